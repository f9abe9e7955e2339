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
#include "scene/sceneContainer_local.h"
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
  U32 seqKey;  // this cast's key, read once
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

// How a walk hands records to the objects' casts: the overflow walk and the general walk share
// one record across all casts (what a cast leaves in it is seen by the next), the single-row walk
// gives each cast a fresh one.
enum class Record { Shared, Fresh };

// The object's own cast into `record`; a nearer hit than the best so far becomes the result.
inline void castInto(CastState& cs, SceneObject* obj, const Point3F& xs, const Point3F& xe,
                     RayInfo* record) {
  if (obj->castRay(xs, xe, record) && record->t < cs.best) {
    *cs.info = *record;
    cs.info->point = cs.start + (cs.end - cs.start) * record->t;
    cs.best = record->t;
  }
}

// Visits one candidate after its walk's box test: the sequence key, then the mask, collision and
// scale tests, then the object's own cast in its unscaled space. `recheckGlobal`: the general
// walk tests the real world box of an object with global bounds too, whose bin copy (the whole
// space) let it through.
template <Record kRecord>
void castOne(CastState& cs, SceneObject* obj, bool recheckGlobal) {
  if (obj->getContainerSeqKey() == cs.seqKey)
    return;
  obj->setContainerSeqKey(cs.seqKey);
  if (recheckGlobal && obj->isGlobalBounds() &&
      !segmentMeetsBox(obj->getWorldBox(), cs.start, cs.end))
    return;
  if (!(cs.mask & obj->getTypeMask()) || !obj->isCollisionEnabled() || hasZeroScale(obj))
    return;
  Point3F xs, xe;
  obj->getWorldTransform().mulP(cs.start, &xs);
  obj->getWorldTransform().mulP(cs.end, &xe);
  xs.convolveInverse(obj->getScale());
  xe.convolveInverse(obj->getScale());
  if constexpr (kRecord == Record::Fresh) {
    RayInfo record;
    castInto(cs, obj, xs, xe, &record);
  } else {
    castInto(cs, obj, xs, xe, &sSharedRay);
  }
}

// A box-tested walk over bins (sceneContainer_local.h). The test runs on the reference's copy of
// the world box, so a candidate the segment misses is never touched (nor marked: it would miss in
// every bin).
//
// `globalPasses`: an object with global bounds is cast even when the segment misses its box
// (the single-row walk); otherwise its real box is tested as any other's. The copy of such an
// object's box in its bin reference is the whole space, so the copy's test always passes it.
template <Record kRecord>
auto castWalk(const Container& container, CastState& cs, bool globalPasses) {
  return sceneContainerWalk::makeBatchedWalk(
      container.getEditCount(),
      [&cs](const SceneObjectRef& ref) { return segmentMeetsBox(ref.box, cs.start, cs.end); },
      [&cs, globalPasses](SceneObject* obj) { castOne<kRecord>(cs, obj, !globalPasses); });
}

}  // namespace

bool Container::castRay(const Point3F& start, const Point3F& end, U32 mask, RayInfo* info) {
  if (!isFinitePoint(start) || !isFinitePoint(end))
    return false;
  CastState cs{start, end, mask, ++smCurrSeqKey, info, 2.0f};
  sSharedRay.material = 0;

  for (const SceneObjectRef* ref = mOverflowBin.nextInBin; ref; ref = ref->nextInBin)
    castOne<Record::Shared>(cs, ref->object, false);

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
    auto batch = castWalk<Record::Fresh>(*this, cs, true);
    if (finite && minX == maxX) {
      for (U32 y = minY; y <= maxY; y++)
        batch.add(getBin(minX, y));
    } else if (finite) {
      for (U32 x = minX; x <= maxX; x++)
        batch.add(getBin(x, minY));
    } else {
      for (U32 y = 0; y < csmNumBins; y++)
        for (U32 x = 0; x < csmNumBins; x++)
          batch.add(getBin(x, y));
    }
    batch.flush();
  } else {
    auto batch = castWalk<Record::Shared>(*this, cs, false);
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
          batch.add(getBin(col, row));
        lo = hi;
        hi = getMin(hi + csmBinSize, x1);
      }
      x0 = x1;
    }
    batch.flush();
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
