// The container's ray cast and box sweep, and the two script functions over the server
// container (sceneContainer.h). Objects cast in their unscaled object space; the container carries the
// segment in and the hit point and normal out.
#include <math.h>

#include "collision/earlyOutPolyList.h"
#include "console/console.h"
#include "math/mMathFn.h"
#include "math/mPlane.h"
#include "math/mPlaneTransformer.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

namespace {

// The record shared by the overflow walk and the general walk (one cast at a time).
RayInfo sSharedRay;

// The object-space segment is start and end through the world-to-object transform, divided by
// the scale; a zero scale component would make it infinite or NaN.
inline bool hasZeroScale(const SceneObject* obj) {
  const Point3F& s = obj->getScale();
  return s.x == 0.0f || s.y == 0.0f || s.z == 0.0f;
}

inline bool isFinitePoint(const Point3F& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

struct CastState {
  Point3F start;
  Point3F end;
  U32 mask;
  RayInfo* info;
  F32 best;
};

// Box3F::collideLine(start, end) written out here with the same operations (so the same
// verdicts): it runs for every reference the walk meets, and most fail the first comparison.
inline bool segmentMeetsBox(const Box3F& box, const Point3F& start, const Point3F& end) {
  F32 st = 0.0f, et = 1.0f;
  for (S32 i = 0; i < 3; ++i) {
    const F32 s = (&start.x)[i], e = (&end.x)[i];
    const F32 lo = (&box.min.x)[i], hi = (&box.max.x)[i];
    F32 fst, fet;
    if (s < e) {
      if (s > hi || e < lo)
        return false;
      const F32 dt = e - s;
      fst = s < lo ? (lo - s) / dt : 0.0f;
      fet = e > hi ? (hi - s) / dt : 1.0f;
    } else {
      if (e > hi || s < lo)
        return false;
      const F32 dt = e - s;
      fst = s > hi ? (hi - s) / dt : 0.0f;
      fet = e < lo ? (lo - s) / dt : 1.0f;
    }
    if (fst > st)
      st = fst;
    if (fet < et)
      et = fet;
    if (et < st)
      return false;
  }
  return true;
}

// Visits one candidate: the sequence key, the optional world-box test, the mask, collision and
// scale tests, then the object's own cast in its unscaled space. The box is tested first: it
// shares the cache line of the sequence key, and none of the tests has a side effect.
void castOne(CastState& cs, SceneObject* obj, bool boxTest, bool globalPasses, RayInfo* record) {
  if (obj->getContainerSeqKey() == Container::smCurrSeqKey)
    return;
  obj->setContainerSeqKey(Container::smCurrSeqKey);
  if (boxTest && !segmentMeetsBox(obj->getWorldBox(), cs.start, cs.end) &&
      !(globalPasses && obj->isGlobalBounds()))
    return;
  if (!(cs.mask & obj->getTypeMask()) || !obj->isCollisionEnabled() || hasZeroScale(obj))
    return;
  Point3F xs, xe;
  obj->getWorldTransform().mulP(cs.start, &xs);
  obj->getWorldTransform().mulP(cs.end, &xe);
  xs.convolveInverse(obj->getScale());
  xe.convolveInverse(obj->getScale());
  if (obj->castRay(xs, xe, record) && record->t < cs.best) {
    *cs.info = *record;
    cs.info->point = cs.start + (cs.end - cs.start) * record->t;
    cs.best = record->t;
  }
}

void castBin(CastState& cs, const SceneObjectRef* head, bool globalPasses, bool freshRecord) {
  for (const SceneObjectRef* ref = head->nextInBin; ref; ref = ref->nextInBin) {
    if (freshRecord) {
      RayInfo record;
      castOne(cs, ref->object, true, globalPasses, &record);
    } else {
      castOne(cs, ref->object, true, globalPasses, &sSharedRay);
    }
  }
}

}  // namespace

bool Container::castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info) {
  if (!isFinitePoint(start) || !isFinitePoint(end))
    return false;
  smCurrSeqKey++;
  CastState cs{start, end, mask, info, 2.0f};
  sSharedRay.material = 0;

  for (const SceneObjectRef* ref = mOverflowBin.nextInBin; ref; ref = ref->nextInBin)
    castOne(cs, ref->object, false, false, &sSharedRay);

  const bool startFirst = start.x <= end.x;
  const Point3F& a = startFirst ? start : end;
  const Point3F& b = startFirst ? end : start;
  // A segment longer than 16 wrap periods in x is walked over every bin once (bins 0..15 each
  // way): its slices would only revisit the same bins.
  const bool finite = b.x - a.x <= 16.0f * csmTotalBinSize;
  U32 minX, maxX, minY, maxY;
  getBinRange(a.x, b.x, minX, maxX);
  getBinRange(getMin(a.y, b.y), getMax(a.y, b.y), minY, maxY);

  if (!finite || (mFabs(b.x - a.x) < csmTotalBinSize && minX == maxX) ||
      (mFabs(b.y - a.y) < csmTotalBinSize && minY == maxY)) {
    if (finite && minX == maxX) {
      for (U32 y = minY; y <= maxY; y++)
        castBin(cs, getBin(minX, y), true, true);
    } else if (finite) {
      for (U32 x = minX; x <= maxX; x++)
        castBin(cs, getBin(x, minY), true, true);
    } else {
      for (U32 y = 0; y < csmNumBins; y++)
        for (U32 x = 0; x < csmNumBins; x++)
          castBin(cs, getBin(x, y), true, true);
    }
  } else {
    const F32 dx = b.x - a.x;
    const F32 dy = b.y - a.y;
    F32 x0 = a.x;
    while (x0 != b.x) {
      F32 x1 = getMin(x0 + csmTotalBinSize, b.x);
      if (x1 <= x0)
        x1 = b.x;  // x0 so large that adding a period does not move it
      U32 sliceMin, sliceMax;
      getBinRange(x0, x1, sliceMin, sliceMax);
      F32 lo = x0;
      F32 hi = x0 >= 0.0f ? x0 + (csmBinSize - mFmod(x0, csmBinSize))
                          : x0 - mFmod(x0, csmBinSize);
      const F32 ya = a.y + (x0 - a.x) / dx * dy;
      const F32 yb = a.y + (x1 - a.x) / dx * dy;
      for (U32 col = sliceMin; col <= sliceMax; col++) {
        F32 f0 = (hi - x0) / (x1 - x0);
        if (f0 > 1.0f)
          f0 = 1.0f;
        const F32 f1 = (lo - x0) / (x1 - x0);
        const F32 y0 = ya + (yb - ya) * f1;
        const F32 y1 = ya + (yb - ya) * f0;
        U32 rowMin, rowMax;
        getBinRange(getMin(y0, y1), getMax(y0, y1), rowMin, rowMax);
        for (U32 row = rowMin; row <= rowMax; row++)
          castBin(cs, getBin(col, row), false, false);
        lo = hi;
        hi = getMin(hi + csmBinSize, x1);
      }
      x0 = x1;
    }
  }

  if (cs.best == 2.0f)
    return false;
  const SceneObject* hit = info->object;
  if (hit) {
    const PlaneF normalPlane(info->normal.x, info->normal.y, info->normal.z, 0.0f);
    PlaneF world;
    mTransformPlane(hit->getTransform(), hit->getScale(), normalPlane, &world);
    info->normal.set(world.x, world.y, world.z);
  }
  return true;
}

bool Container::collideBox(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info) {
  F32 best = 2.0f;
  for (Link* walk = mStart.next; walk != &mEnd; walk = walk->next) {
    SceneObject* obj = static_cast<SceneObject*>(walk);
    if (!(mask & obj->getTypeMask()) || !obj->isCollisionEnabled() || hasZeroScale(obj))
      continue;
    Point3F xs, xe;
    obj->getWorldTransform().mulP(start, &xs);
    obj->getWorldTransform().mulP(end, &xe);
    xs.convolveInverse(obj->getScale());
    xe.convolveInverse(obj->getScale());
    RayInfo record;
    if (obj->collideBox(xs, xe, &record) && record.t < best) {
      *info = record;
      info->point = start + (end - start) * record.t;
      best = record.t;
    }
  }
  return best != 2.0f;
}

// ---- Script functions --------------------------------------------------------------------------

ConsoleFunction(containerRayCast, const char*, 4, 5, "(start, end, mask, [exempt])") {
  Point3F start(0, 0, 0), end(0, 0, 0);
  dSscanf(argv[1], "%g %g %g", &start.x, &start.y, &start.z);
  dSscanf(argv[2], "%g %g %g", &end.x, &end.y, &end.z);
  const U32 mask = U32(dAtoi(argv[3]));
  SceneObject* exempt = nullptr;
  if (argc > 4)
    exempt = dynamic_cast<SceneObject*>(Sim::findObject(U32(dAtoi(argv[4]))));
  if (exempt)
    exempt->disableCollision();
  RayInfo info;
  const bool hit = gServerContainer.castRay(start, end, mask, &info);
  if (exempt)
    exempt->enableCollision();
  char* ret = Con::getReturnBuffer(256);
  if (hit && info.object)
    dSprintf(ret, 256, "%d %g %g %g %g %g %g", S32(info.object->getId()), info.point.x,
             info.point.y, info.point.z, info.normal.x, info.normal.y, info.normal.z);
  else
    dSprintf(ret, 256, "0");
  return ret;
}

ConsoleFunction(containerBoxEmpty, bool, 4, 6, "(mask, center, xRadius, [yRadius], [zRadius])") {
  const U32 mask = U32(dAtoi(argv[1]));
  Point3F center(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &center.x, &center.y, &center.z);
  const F32 rx = dAtof(argv[3]);
  const F32 ry = argc > 4 ? dAtof(argv[4]) : rx;
  const F32 rz = argc > 5 ? dAtof(argv[5]) : rx;
  const Box3F box(center - Point3F(rx, ry, rz), center + Point3F(rx, ry, rz), true);

  // The box's faces, outward; the list tests polygons, so a box wholly inside a larger object
  // is empty.
  EarlyOutPolyList polyList;
  static const Point3F kNormals[6] = {Point3F(-1, 0, 0), Point3F(0, 1, 0),  Point3F(1, 0, 0),
                                      Point3F(0, -1, 0), Point3F(0, 0, -1), Point3F(0, 0, 1)};
  const Point3F* through[6] = {&box.min, &box.max, &box.max, &box.min, &box.min, &box.max};
  for (U32 i = 0; i < 6; i++)
    polyList.mPlaneList.push_back(
        PlaneF(kNormals[i].x, kNormals[i].y, kNormals[i].z, -mDot(kNormals[i], *through[i])));
  PolyQueryInfo info{&polyList, box, SphereF(), nullptr};
  box.getCenter(&info.sphereQuery.center);
  info.sphereQuery.radius = (box.max - info.sphereQuery.center).len();
  gServerContainer.findObjects(box, mask, buildCallback, &info);
  return polyList.isEmpty();
}
