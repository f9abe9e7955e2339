// The mission volumes' shared parts (missionVolume.h): the polyhedron text type, the inside test,
// the box convex, the box ray cast and the wire form.
#include "game/mission/missionVolume.h"

#include "collision/boxConvex.h"
#include "core/bitStream.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/sceneObject.h"

// Gives triggers and physical zones one implementation of their volume. Text from a field goes
// through parse, which builds points, planes and edges together, and format recovers the twelve
// numbers from the edges. An owner puts the planes into its tester with loadTester, and contains
// reuses that tester for each query, so the base transform has to follow the owner when it moves
// or changes scale. write and read mirror each other value by value, so a change to one needs the
// same change in the other.
S32 TypeTriggerPolyhedron = -1;

namespace {

// Edges as (vertex, vertex; face, face), in the order the text reader builds them.
const U32 kEdges[12][4] = {{0, 1, 0, 1}, {1, 5, 0, 4}, {5, 3, 0, 3}, {3, 0, 0, 2},
                           {3, 6, 3, 2}, {6, 2, 2, 5}, {2, 0, 2, 1}, {1, 4, 4, 1},
                           {4, 2, 1, 5}, {4, 7, 4, 5}, {5, 7, 3, 4}, {7, 6, 3, 5}};

class ConsoleTriggerPolyhedron final : public ConsoleBaseType {
public:
  ConsoleTriggerPolyhedron()
      : ConsoleBaseType(S32(sizeof(Polyhedron)), &TypeTriggerPolyhedron, "TypeTriggerPolyhedron") {}
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc > 1) {
      Con::printf("(TypeTriggerPolyhedron) multiple args not supported for polyhedra");
      return;
    }
    if (argc < 1 || !MissionVolume::parse(argv[0], static_cast<Polyhedron*>(data)))
      Con::printf("Bad polyhedron!");
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    // The buffer is ample: the longest F32 takes 48 characters with sign, point and seven
    // decimals, so 12 * 48 plus 11 spaces is 587 of 1023.
    char* ret = Con::getReturnBuffer(MissionVolume::MaxTextLength + 1);
    MissionVolume::format(*static_cast<const Polyhedron*>(data), ret,
                          MissionVolume::MaxTextLength + 1);
    return ret;
  }
  const char* getTypeClassName() override { return "TriggerPolyhedron"; }
};

// The constructor receives the address of TypeTriggerPolyhedron. That variable has a constant
// initialiser, set before any constructor runs, so the -1 cannot overwrite an id stored there.
ConsoleTriggerPolyhedron gConsoleTriggerPolyhedron;

// Bits still to read: the read limit is a whole number of bytes, so the bytes left after the
// rounded-up position plus the bits of the current byte are exact.
U32 bitsLeft(BitStream* stream) {
  // With 13 bits read the position rounds up to byte 2, and the second term adds the 16 - 13 = 3
  // bits left in the current byte. Signed arithmetic lets a position past the end come out
  // negative and count as 0.
  const S64 bits = S64(stream->getReadByteSize()) * 8 +
                   (S64(stream->getPosition()) * 8 - stream->getBitPosition());
  return bits > 0 ? U32(bits) : 0;
}

// A received count, or false when the packet cannot hold that many records of `recordBits`.
bool readCount(BitStream* stream, U32 recordBits, U32* count) {
  if (!stream->read(count))
    return false;
  // Ten points need 10 * 96 = 960 bits, so with 959 left the count is refused before the caller
  // sizes its list.
  return *count <= MissionVolume::MaxWireCount && U64(*count) * recordBits <= bitsLeft(stream);
}

}  // namespace

namespace MissionVolume {

bool parse(const char* text, Polyhedron* out) {
  Point3F o, a, b, c;
  if (dSscanf(text, "%g %g %g %g %g %g %g %g %g %g %g %g", &o.x, &o.y, &o.z, &a.x, &a.y, &a.z,
              &b.x, &b.y, &b.z, &c.x, &c.y, &c.z) != 12)
    return false;

  // The order of points and planes is fixed: kEdges names both by index, so reordering either one
  // breaks the edges.
  out->pointList.setSize(8);
  Point3F* p = out->pointList.address();
  p[0] = o;
  p[1] = o + a;
  p[2] = o + b;
  p[3] = o + c;
  p[4] = o + a + b;
  p[5] = o + a + c;
  p[6] = o + b + c;
  p[7] = o + a + b + c;

  // Planes 0..2 through point 0, 3..5 through point 7.
  const Point3F normals[6] = {mCross(c, a), mCross(a, b), mCross(b, c),
                              mCross(b, a), mCross(c, b), mCross(a, c)};
  out->planeList.setSize(6);
  for (U32 i = 0; i < 6; i++) {
    Point3F n = normals[i];
    n.normalize();
    // The corner fixes d. With o at 0 0 0 and a, b, c as 1 0 0, 0 -1 0, 0 0 1, plane 3 is b x a =
    // 0 0 1 through point 7 (1 -1 1), so d is -1 and z - 1 <= 0 holds below the top face.
    const Point3F& through = i < 3 ? p[0] : p[7];
    out->planeList[i] = PlaneF(n.x, n.y, n.z, -mDot(n, through));
  }

  out->edgeList.setSize(12);
  for (U32 i = 0; i < 12; i++) {
    Polyhedron::Edge& e = out->edgeList[i];
    e.vertex[0] = kEdges[i][0];
    e.vertex[1] = kEdges[i][1];
    e.face[0] = kEdges[i][2];
    e.face[1] = kEdges[i][3];
  }
  return true;
}

void format(const Polyhedron& poly, char* buffer, U32 size) {
  // The corner and the first three edge vectors from point 0 (zeros for what is missing); an
  // edge naming a point that is not there counts as none.
  const U32 points = poly.pointList.size();
  const Point3F origin = points ? poly.pointList[0] : Point3F(0, 0, 0);
  Point3F vec[3] = {Point3F(0, 0, 0), Point3F(0, 0, 0), Point3F(0, 0, 0)};
  U32 found = 0;
  // In a reader-built volume the edges at point 0 are found in the order 0 (to point 1, vector a),
  // 3 (to point 3, c) and 6 (to point 2, b), so vec holds a, c, b.
  for (U32 i = 0; i < poly.edgeList.size() && found < 3; i++) {
    const Polyhedron::Edge& e = poly.edgeList[i];
    U32 other = points;
    if (e.vertex[0] == 0)
      other = e.vertex[1];
    else if (e.vertex[1] == 0)
      other = e.vertex[0];
    if (other < points)
      vec[found++] = poly.pointList[other] - origin;
  }
  // The second and third vectors found are written swapped: for a reader-built volume that
  // gives back o, a, b, c.
  dSprintf(buffer, size,
           "%7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f %7.7f", origin.x,
           origin.y, origin.z, vec[0].x, vec[0].y, vec[0].z, vec[2].x, vec[2].y, vec[2].z,
           vec[1].x, vec[1].y, vec[1].z);
}

Box3F objectBox(const Polyhedron& poly) {
  if (poly.pointList.empty())
    return Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  // Starts inside out, so that the first point sets both corners.
  Box3F box(1e10f, 1e10f, 1e10f, -1e10f, -1e10f, -1e10f);
  for (const Point3F& p : poly.pointList) {
    box.min.setMin(p);
    box.max.setMax(p);
  }
  return box;
}

// The scale is undone after the world transform. For an unrotated owner at x 10 with x scale 2,
// world x 14 becomes 4 and then 2. No scale component may be zero, since each one is a divisor.
MatrixF baseTransform(const MatrixF& worldToObj, const Point3F& scale) {
  MatrixF inverseScale(true);
  inverseScale.scale(Point3F(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z));
  MatrixF base;
  base.mul(inverseScale, worldToObj);
  return base;
}

void loadTester(EarlyOutPolyList* tester, const Polyhedron& poly, const SceneObject* owner) {
  // The base transform set here is a snapshot of the owner's transform and scale, so later moves
  // have to refresh it.
  tester->clear();
  tester->mPlaneList = poly.planeList;
  tester->setBaseTransform(baseTransform(owner->getWorldTransform(), owner->getScale()));
}

bool contains(EarlyOutPolyList* tester, const Polyhedron& poly, const SceneObject* owner,
              SceneObject* obj) {
  if (poly.pointList.empty())
    return false;
  // Drops the polygons of the previous query. The planes and base transform from loadTester must
  // still be in place, as nothing here sets them.
  tester->clear();
  const Box3F& box = owner->getWorldBox();
  Point3F centre;
  box.getCenter(&centre);
  // Half the diagonal, so the sphere encloses the box: half sizes 1, 1, 0.5 give radius 1.5.
  const SphereF sphere(centre, (box.max - centre).len());
  obj->buildPolyList(tester, box, sphere);
  return !tester->isEmpty();
}

void buildBoxConvex(SceneObject* owner, Convex* convexList, const Box3F& box, Convex* convex) {
  convexList->collectGarbage();
  Box3F local = box;
  owner->getWorldTransform().mul(local);
  // The object box is unscaled, so the query box is divided by the scale too: at x scale 2 a local
  // edge at 4 is compared as 2.
  local.min.convolveInverse(owner->getScale());
  local.max.convolveInverse(owner->getScale());
  const Box3F& objBox = owner->getObjBox();
  if (!local.isOverlapped(objBox))
    return;
  CollisionWorkingList& wl = convex->getWorkingList();
  // The list is a ring that ends at its head. An entry for this owner ends the call, so repeated
  // queries add no second convex.
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext)
    if (itr->mConvex->getType() == BoxConvexType && itr->mConvex->getObject() == owner)
      return;
  BoxConvex* cp = new BoxConvex;
  cp->init(owner);
  objBox.getCenter(&cp->mCenter);
  cp->mSize = (objBox.max - objBox.min) * 0.5f;
  // The convex goes into two lists: the owner's, which the owner empties with nukeList in
  // onRemove, and the working list of the convex that asked.
  convexList->registerObject(cp);
  convex->addToWorkingList(cp);
}

bool castRayBox(SceneObject* owner, const Point3F& start, const Point3F& end, RayInfo* info) {
  F32 tmin;
  Point3F faceNormal;
  if (!owner->getObjBox().collideLine(start, end, &tmin, &faceNormal))
    return false;
  // The reported normal is the reversed ray, not the face that was hit. A ray with no component
  // larger than 0.01 in size keeps its short vector, which avoids dividing by a length near zero.
  Point3F normal = start - end;
  if (!(normal.x * normal.x <= 0.0001f && normal.y * normal.y <= 0.0001f &&
        normal.z * normal.z <= 0.0001f) &&
      normal.len() > 0.0001f)
    normal.normalize();
  owner->getTransform().mulV(normal);
  info->normal = normal;
  info->t = tmin;
  info->object = owner;
  info->point = start + (end - start) * tmin;
  info->material = 0;
  return true;
}

// A volume built by parse takes 102 four-byte values: 3 for scale, 3 counts, 24 for points, 24 for
// planes and 48 for edges, 408 bytes in all.
void write(BitStream* stream, const Point3F& scale, const Polyhedron& poly) {
  stream->write(scale.x);
  stream->write(scale.y);
  stream->write(scale.z);
  stream->write(poly.pointList.size());
  for (const Point3F& p : poly.pointList) {
    stream->write(p.x);
    stream->write(p.y);
    stream->write(p.z);
  }
  stream->write(poly.planeList.size());
  for (const PlaneF& p : poly.planeList) {
    stream->write(p.x);
    stream->write(p.y);
    stream->write(p.z);
    stream->write(p.d);
  }
  stream->write(poly.edgeList.size());
  for (const Polyhedron::Edge& e : poly.edgeList) {
    stream->write(e.face[0]);
    stream->write(e.face[1]);
    stream->write(e.vertex[0]);
    stream->write(e.vertex[1]);
  }
}

bool read(BitStream* stream, Point3F* scale, Polyhedron* out) {
  stream->read(&scale->x);
  stream->read(&scale->y);
  stream->read(&scale->z);
  // Collects the volume locally until all checks have passed. The scale goes straight to the
  // caller and may have changed even when the result is false.
  Polyhedron poly;
  U32 count = 0;
  bool ok = readCount(stream, 3 * 32, &count);
  if (ok) {
    poly.pointList.setSize(count);
    for (Point3F& p : poly.pointList) {
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
    }
    ok = readCount(stream, 4 * 32, &count);
  }
  if (ok) {
    poly.planeList.setSize(count);
    for (PlaneF& p : poly.planeList) {
      stream->read(&p.x);
      stream->read(&p.y);
      stream->read(&p.z);
      stream->read(&p.d);
    }
    ok = readCount(stream, 4 * 32, &count);
  }
  if (ok) {
    poly.edgeList.setSize(count);
    for (Polyhedron::Edge& e : poly.edgeList) {
      stream->read(&e.face[0]);
      stream->read(&e.face[1]);
      stream->read(&e.vertex[0]);
      stream->read(&e.vertex[1]);
      // Points and planes are complete by now, so the indexes can be checked against their final
      // counts. Once one edge fails, ok stays false.
      ok = ok && e.face[0] < poly.planeList.size() && e.face[1] < poly.planeList.size() &&
           e.vertex[0] < poly.pointList.size() && e.vertex[1] < poly.pointList.size();
    }
  }
  if (!ok || stream->getError()) {
    NetConnection::setLastError("Invalid packet (polyhedron).");
    return false;
  }
  *out = poly;
  return true;
}

}  // namespace MissionVolume
