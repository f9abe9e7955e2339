// Force fields: the record reader and writer (one layout for both), the index checks of an
// accepted record, the ray cast and the poly list over the field's BSP.
#include "interior/forceField.h"

#include <math.h>

#include <initializer_list>

#include "collision/abstractPolyList.h"
#include "graphics/textureHandle.h"
#include "interior/interior.h"
#include "interior/interior_local.h"
#include "interior/interiorZones.h"
#include "platform/consoleLink.h"
#include "scene/sceneContainer.h"

namespace {

using namespace itrio;

// Used by castRay to sort segment ends: a distance strictly between -0.005 and 0.005 counts as on
// the plane.
constexpr F32 kPlaneEpsilon = 0.005f;
constexpr U16 kNoPlane = 0xFFFF;

// Fields 7 to 10: a normal table and planes naming a normal; written one normal per plane.
template <class IO> void planeVector(IO& io, ForceField& f) {
  planeTable(io, f.planes, false);
}

// Fields 2 to 23 (the version is the caller's).
template <class IO> void record(IO& io, ForceField& f) {
  // The order of these calls is the file layout. Reader and writer both run this function, so
  // moving or adding a field changes both together, and existing files would no longer match.
  io.string(f.name);
  table(io, f.triggers, 1, "triggers", [&](const char*& t) { io.string(t); });
  point(io, f.boundingBox.min);
  point(io, f.boundingBox.max);
  point(io, f.boundingSphere.center);
  io.f32(f.boundingSphere.radius);
  planeVector(io, f);
  table(io, f.points, 12, "points", [&](Point3F& p) { point(io, p); });
  table(io, f.bspNodes, 6, "BSP nodes", [&](ForceField::IBSPNode& n) {
    io.u16(n.planeIndex);
    io.u16(n.frontIndex);
    io.u16(n.backIndex);
  });
  table(io, f.bspSolidLeaves, 6, "solid leaves", [&](ForceField::IBSPLeafSolid& l) {
    io.u32(l.surfaceStart);
    io.u16(l.surfaceCount);
  });
  words(io, f.windings, "windings");
  // The 12 is the size of one entry in the stream: 4 + 1 + 2 + 1 + 4 bytes. It must be kept in
  // step with the fields below, as must the sizes given for the other tables.
  table(io, f.surfaces, 12, "surfaces", [&](ForceField::Surface& s) {
    io.u32(s.windingStart);
    io.u8(s.windingCount);
    io.u16(s.planeIndex);
    io.u8(s.surfaceFlags);
    io.u32(s.fanMask);
  });
  words(io, f.solidLeafSurfaces, "solid-leaf surfaces");
  io.color(f.color);
}

}  // namespace

ForceField::~ForceField() { delete texture; }

// The fields are filled in place, so after a false result the object may hold part of a record.
// The queries must not be run on it, because they index the tables without checks of their own.
bool ForceField::read(Stream& stream) {
  U32 version = 1;
  if (!stream.read(&version))
    return false;
  if (version != 0) {
    Con::errorf("ForceField::read: incompatible file version found.");
    return false;
  }
  BlockIn io(stream, 0);
  io.who = "ForceField::read";
  record(io, *this);
  // The order matters: the indices are checked only once the whole record has been read.
  return io.ok && validate() && streamGood(stream);
}

bool ForceField::write(Stream& stream) const {
  BlockOut io(stream, 0);
  U32 version = 0;
  io.u32(version);
  // The shared function takes a mutable reference because the reader stores through it; the cast
  // lets a const field use the same layout.
  record(io, const_cast<ForceField&>(*this));
  return io.ok;
}

// Handles the plane section alone, with no version before it and no index checks after it.
bool ForceField::readPlaneVector(Stream& stream) {
  BlockIn io(stream, 0);
  io.who = "ForceField::read";
  planeVector(io, *this);
  return io.ok;
}

bool ForceField::writePlaneVector(Stream& stream) const {
  BlockOut io(stream, 0);
  planeVector(io, const_cast<ForceField&>(*this));
  return io.ok;
}

// Follows each index that the walks use: nodes to planes, children and leaves, leaves to surfaces,
// surfaces to windings, and windings to points. Only the first failure is logged, though the scan
// goes on through the tables.
bool ForceField::validate() const {
  bool ok = true;
  auto check = [&](bool good, const char* what) {
    if (!good && ok)
      Con::errorf("ForceField::read: %s index out of range", what);
    ok = ok && good;
  };
  // The sum is taken in 64 bits so it cannot wrap: a start of 4294967295 with a count of 2 gives
  // 4294967297, not 1. An empty run passes whatever its start, as nothing is read through it.
  auto run = [](U64 start, U64 count, U64 size) { return count == 0 || start + count <= size; };
  for (const IBSPNode& n : bspNodes) {
    // The top bit is not part of the index, so a node can name planes 0 to 32767.
    check((n.planeIndex & 0x7FFF) < planes.size(), "BSP plane");
    for (U16 child : {n.frontIndex, n.backIndex}) {
      if (!isLeaf(child))
        check(child < bspNodes.size(), "BSP child");
      else if (isSolidLeaf(child))
        check(leafIndex(child) < bspSolidLeaves.size(), "BSP solid leaf");
    }
  }
  for (const IBSPLeafSolid& l : bspSolidLeaves)
    check(run(l.surfaceStart, l.surfaceCount, solidLeafSurfaces.size()), "solid-leaf surface run");
  for (U32 s : solidLeafSurfaces)
    check(s < surfaces.size(), "solid-leaf surface");
  for (const Surface& s : surfaces) {
    check(run(s.windingStart, s.windingCount, windings.size()), "surface winding run");
    // buildPolyList collects a surface's fan in a fixed array of this many entries.
    check(s.windingCount <= U32(kMaxWindingPoints), "surface winding length");
    check((s.planeIndex & 0x7FFF) < planes.size(), "surface plane");
  }
  for (U32 w : windings)
    check(w < points.size(), "winding point");
  // The walk below uses child indices directly and so needs the range checks to have passed. A
  // field without nodes is valid; both queries return false for it.
  if (!ok || bspNodes.size() == 0)
    return ok;
  // The nodes reached from node 0 form a tree of bounded depth (no node reached twice).
  Vector<U8> seen;
  seen.setSize(bspNodes.size());
  for (U8& s : seen)
    s = 0;
  struct Visit {
    U16 node;
    U32 depth;
  };
  Vector<Visit> stack;
  stack.push_back({0, 1});
  while (stack.size() != 0) {
    const Visit at = stack.last();
    stack.pop_back();
    // A node that names itself or an ancestor as a child comes off the stack a second time and is
    // refused, so the walk ends. Two parents sharing one child are refused too. The root counts as
    // depth 1.
    if (seen[at.node] || at.depth > U32(kMaxBSPDepth)) {
      Con::errorf("ForceField::read: the BSP from node 0 is not a tree of depth %u or less",
                  U32(kMaxBSPDepth));
      return false;
    }
    seen[at.node] = 1;
    for (U16 child : {bspNodes[at.node].frontIndex, bspNodes[at.node].backIndex})
      if (!isLeaf(child))
        stack.push_back({child, at.depth + 1});
  }
  return true;
}

// The values written to out are indices into points. The caller provides the space, as
// buildPolyList does with kMaxWindingPoints entries.
void ForceField::collisionFanFromSurface(const Surface& surface, U32* out, U32* count) const {
  Interior::collisionFan(windings.address() + surface.windingStart, surface.windingCount,
                         surface.fanMask, out, count);
}

// The walks are iterative: the BSP from the file is a tree (validate), at most 16,384 nodes deep.
bool ForceField::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  if (bspNodes.size() == 0)
    return false;
  struct Piece {
    U16 node;
    Point3F a, b;
  };
  Vector<Piece> stack;
  // The stack holds pieces of the segment, with the part nearest the start on top. The first solid
  // leaf taken off is therefore the first one the ray enters, and the search can stop there.
  stack.push_back({0, start, end});
  bool hit = false;
  while (stack.size() != 0 && !hit) {
    const Piece w = stack.last();
    stack.pop_back();
    if (isLeaf(w.node)) {
      if (isSolidLeaf(w.node)) {
        // The piece begins where the ray entered this leaf, so its first end is the hit point. A
        // ray that starts inside a solid leaf hits at its own start. On a miss, info is left
        // untouched.
        info->point = w.a;
        hit = true;
      }
      continue;
    }
    const IBSPNode& n = bspNodes[w.node];
    const PlaneF plane = nodePlane(n.planeIndex);
    const F32 da = plane.distToPlane(w.a), db = plane.distToPlane(w.b);
    const S32 sa = da >= kPlaneEpsilon ? 1 : da <= -kPlaneEpsilon ? -1 : 0;
    const S32 sb = db >= kPlaneEpsilon ? 1 : db <= -kPlaneEpsilon ? -1 : 0;
    // Leaves are skipped here, so a segment running along a plane does not hit a solid leaf
    // directly beneath that node.
    if (sa == 0 && sb == 0) {
      // On the plane: the back child, then the front child, nodes only.
      if (!isLeaf(n.frontIndex))
        stack.push_back({n.frontIndex, w.a, w.b});
      if (!isLeaf(n.backIndex))
        stack.push_back({n.backIndex, w.a, w.b});
    } else if (sa >= 0 && sb >= 0) {
      // An end on the plane goes with the other end's side, so a segment that merely touches the
      // plane is not split.
      stack.push_back({n.frontIndex, w.a, w.b});
    } else if (sa <= 0 && sb <= 0) {
      stack.push_back({n.backIndex, w.a, w.b});
    } else {
      // The segment crosses the plane: the half on a's side first.
      const F32 denom = mDot(Point3F(plane), w.b - w.a);
      // With a at distance 3 and b at -1, denom is -4 and t is 0.75, which puts m three quarters
      // of the way from a to b.
      const F32 t = denom == 0 ? 1e20f : -da / denom;
      const Point3F m = w.a * (1 - t) + w.b * t;
      // The far half is pushed first so that the near half is taken off first; swapping the two
      // would report a farther hit.
      stack.push_back({sa > 0 ? n.backIndex : n.frontIndex, m, w.b});
      stack.push_back({sa > 0 ? n.frontIndex : n.backIndex, w.a, m});
    }
  }
  if (!hit)
    return false;
  // Measured against the original segment, since the t values above are fractions of smaller
  // pieces.
  info->t = itrRayFraction(start, end, info->point);
  return true;
}

bool ForceField::buildPolyList(AbstractPolyList* list, const SphereF& sphere) {
  if (bspNodes.size() == 0)
    return false;
  // Each piece restores the plane stack to its own depth before it continues.
  struct Piece {
    U16 node;
    U32 depth;
  };
  Vector<U16> planeStack;
  Vector<Piece> stack;
  stack.push_back({0, 0});
  while (stack.size() != 0) {
    const Piece w = stack.last();
    stack.pop_back();
    // Drops the planes left by a finished sibling subtree. Both children of a straddled root carry
    // depth 1, so the back child starts again with just the root's plane, however deep the front
    // side went.
    planeStack.setSize(w.depth);
    const U16 node = w.node;
    if (!isLeaf(node)) {
      const IBSPNode& n = bspNodes[node];
      const F32 dist = nodePlane(n.planeIndex).distToPlane(sphere.center);
      // A sphere that reaches the plane needs both sides, and the plane is remembered. Otherwise
      // only the centre's side is followed at unchanged depth, and the plane is not recorded.
      if (fabsf(dist) <= sphere.radius) {
        planeStack.push_back(n.planeIndex);
        stack.push_back({n.backIndex, w.depth + 1});
        stack.push_back({n.frontIndex, w.depth + 1});
      } else {
        stack.push_back({dist > 0 ? n.frontIndex : n.backIndex, w.depth});
      }
      continue;
    }
    if (!isSolidLeaf(node))
      continue;
    const IBSPLeafSolid& leaf = bspSolidLeaves[leafIndex(node)];
    for (U32 k = 0; k < leaf.surfaceCount; k++) {
      const Surface& s = surfaces[solidLeafSurfaces[leaf.surfaceStart + k]];
      // A surface is passed on only if its plane was one the sphere reached on the way to this
      // leaf. The top bit is masked on both sides, so it plays no part in the match.
      bool onStack = false;
      for (U16 p : planeStack)
        onStack |= (p & 0x7FFF) == (s.planeIndex & 0x7FFF);
      if (!onStack)
        continue;
      U32 fan[kMaxWindingPoints], count = 0;
      collisionFanFromSurface(s, fan, &count);
      if (count == 0)
        continue;
      list->begin(0, s.planeIndex);
      // The vertices below are numbered base + i, which relies on the list giving consecutive
      // indices to points added in a row.
      const U32 base = list->addPoint(points[fan[0]]);
      list->vertex(base);
      for (U32 i = 1; i < count; i++) {
        list->addPoint(points[fan[i]]);
        list->vertex(base + i);
      }
      // The polygon's plane is taken from the first three fan points, so they must have been added
      // by now.
      list->plane(base, base + 1, base + 2);
      list->end();
    }
  }
  return !list->isEmpty();
}
