// InteriorInstance's zones, point queries and collision (interiorInstance.h), all answered from
// detail level 0. Object space here is the interior's own: a world point through the
// world-to-object transform, then divided by the scale per axis.
#include <math.h>

#include "collision/abstractPolyList.h"
#include "collision/convex.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "game/gameBase.h"
#include "game/objects/shapeBase.h"
#include "interior/interior.h"
#include "interior/interiorConvex.h"
#include "interior/interiorInstance.h"
#include "platform/platformAssert.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"

namespace {

// Distance, in unscaled interior units, at which the centre of a portal fan stops counting. It is
// the default handed over with the script variable Interior::insideDistanceFalloff.
constexpr F32 kDefaultInsideFalloff = 10.0f;
constexpr F32 kPointInsideDepth = 2000.0f;
constexpr U32 kMaxOutsidePortals = 256;

// Restores the frame allocator's mark when it leaves scope.
struct FrameMark {
  // Taken on construction, so a FrameMark has to be declared before the allocations it is meant to
  // release. The early returns then need no cleanup.
  U32 mark = FrameAllocator::getWaterMark();
  ~FrameMark() { FrameAllocator::setWaterMark(mark); }
};

F32 clamp01(F32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

bool InteriorInstance::onSceneAdd(SceneGraph* graph) {
  if (!Parent::onSceneAdd(graph))
    return false;
  const Interior* it = getDetailLevel(0);
  if (it && it->getNumZones() > 1) {
    // The reader refuses more zones than the scoping table holds.
    AssertFatal(it->getNumZones() <= kMaxScopeZones, "InteriorInstance: too many zones");
    // Interior zone 0 is the outside and gets no scene zone, hence the minus one: an interior with
    // 4 zones registers 3, and its zones 1 to 3 become mZoneRangeStart to mZoneRangeStart + 2.
    graph->registerZones(this, it->getNumZones() - 1);
  }
  return true;
}

void InteriorInstance::onSceneRemove() {
  if (isManagingZones())
    getSceneGraph()->unregisterZones(this);
  Parent::onSceneRemove();
}

// Maps a world point to a scene zone number. With a range start of 10, interior zone 3 gives 12.
// Outside points, negative zones and interiors that manage no zones all give 0, so callers must
// test for 0 before subtracting mZoneRangeStart.
U32 InteriorInstance::getPointZone(const Point3F& p) {
  const Interior* it = getDetailLevel(0);
  if (!it || it->getNumZones() == 0)
    return 0;
  Point3F osPoint;
  mWorldToObj.mulP(p, &osPoint);
  osPoint.convolveInverse(mObjScale);
  const S32 zone = it->getZoneForPoint(osPoint);
  if (zone <= 0 || !isManagingZones())
    return 0;
  return U32(zone) + mZoneRangeStart - 1;
}

// Returns whether the object also reaches outside, while the zones it touches go to the array,
// which needs room for kMaxOverlapZones entries. An interior without managed zones still answers
// the outside question but reports no zones.
bool InteriorInstance::getOverlappingZones(SceneObject* obj, U32* zones, U32* numZones) {
  *numZones = 0;
  const Interior* it = getDetailLevel(0);
  if (!it)
    return false;
  MatrixF xform(true);
  // The factors apply to a point from last to first: the object's scale, its transform, the
  // world-to-object transform, then the division by this instance's scale. The object's own box
  // can thus be tested directly against the interior.
  xform.scale(Point3F(1.0f / mObjScale.x, 1.0f / mObjScale.y, 1.0f / mObjScale.z));
  xform.mul(mWorldToObj);
  xform.mul(obj->getTransform());
  xform.scale(obj->getScale());

  FrameMark mark;
  U16* found = static_cast<U16*>(FrameAllocator::alloc(sizeof(U16) * (it->getNumZones() + 1)));
  U32 count = 0;
  const bool outside = it->scanZones(obj->getObjBox(), xform, found, &count);
  if (count > kMaxOverlapZones) {
    Con::warnf("Too many zones returned for query on %s.  Returning first %d",
               mInteriorFileName ? mInteriorFileName : "", S32(kMaxOverlapZones));
    count = kMaxOverlapZones;
  }
  if (!isManagingZones())
    return outside;
  for (U32 i = 0; i < count; i++)
    zones[i] = U32(found[i]) + mZoneRangeStart - 1;
  *numZones = count;
  return outside;
}

U32 InteriorInstance::getSurfaceZone(U32 surface, Interior* interior) const {
  // An interior that manages no zones has no range: its surfaces lie in the zone it stands in.
  const S32 zone = surface < interior->surfaceZone.size() ? interior->surfaceZone[surface] : -1;
  // A surface index past the table counts as -1 and so falls through to the first zone the
  // instance stands in.
  if (zone > -1 && isManagingZones())
    return U32(zone) + mZoneRangeStart;
  return getNumCurrZones() != 0 ? getCurrZone(0) : 0;
}

// Writes 1 for deep inside and 0 for outside, with a fade near openings. It fails only without a
// detail level 0, and then leaves scale unwritten.
bool InteriorInstance::getPointInsideScale(const Point3F& point, F32* scale) const {
  const Interior* it = getDetailLevel(0);
  if (!it)
    return false;
  Point3F p;
  mWorldToObj.mulP(point, &p);
  p.convolveInverse(mObjScale);
  const S32 zone = it->getZoneForPoint(p);
  if (zone == -1) {
    *scale = 1.0f;
    return true;
  }
  if (zone == 0) {
    *scale = 0.0f;
    return true;
  }
  const Interior::Zone& z = it->zones[U32(zone)];
  U32 outsidePortals = 0;
  F32 sum = 0.0f;
  const F32 falloff = Con::getFloatVariable("Interior::insideDistanceFalloff",
                                            kDefaultInsideFalloff);
  for (U32 k = 0; k < z.portalCount && outsidePortals < kMaxOutsidePortals; k++) {
    const Interior::Portal& portal = it->portals[it->zonePortalList[z.portalStart + k]];
    // Only portals with zone 0 on one side lead outside; those between two inner zones do not
    // lower the result.
    if (portal.zoneFront != 0 && portal.zoneBack != 0)
      continue;
    outsidePortals++;
    for (U32 f = 0; f < portal.triFanCount; f++) {
      const Interior::TriFan& fan = it->windingIndices[portal.triFanStart + f];
      if (fan.windingCount == 0)
        continue;
      Point3F centre(0, 0, 0);
      for (U32 w = 0; w < fan.windingCount; w++)
        centre += it->getPoint(it->windings[fan.windingStart + w]);
      centre /= F32(fan.windingCount);
      // With a falloff of 10, a fan centre 4 units away adds 0.6 and one 7 units away adds 0.3,
      // leaving a scale of 0.1. The sum can pass 1 when several openings are near, so it is
      // clamped afterwards.
      sum += 1.0f - clamp01((centre - p).len() / falloff);
    }
  }
  *scale = outsidePortals == 0 ? 1.0f : 1.0f - clamp01(sum);
  return true;
}

// Accepts one "x y z" string or three numbers, then casts a ray straight down and judges the point
// by the first interior surface hit. No hit means not inside.
ConsoleFunction(isPointInside, bool, 2, 4, "") {
  Point3F point(0, 0, 0);
  if (argc == 2) {
    dSscanf(argv[1], "%g %g %g", &point.x, &point.y, &point.z);
  } else if (argc == 4) {
    point.set(dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]));
  } else {
    // Two arguments pass the registered range of 2 to 4, which counts the function name, and end
    // up here.
    Con::errorf("cIsPointInside: invalid parameters");
    return false;
  }
  RayInfo hit;
  if (!gClientContainer.castRay(point, point - Point3F(0, 0, kPointInsideDepth),
                                InteriorObjectType, &hit))
    return false;
  if (hit.face == -1) {
    Con::errorf("cIsPointInside: failed to find hit face on interior");
    return false;
  }
  InteriorInstance* inst = dynamic_cast<InteriorInstance*>(hit.object);
  const Interior* it = inst ? inst->getDetailLevel(0) : nullptr;
  if (!it) {
    Con::errorf("cIsPointInside: invalid interior on collision");
    return false;
  }
  if (hit.face < 0 || U32(hit.face) >= it->surfaces.size())
    return false;
  return (it->surfaces[U32(hit.face)].surfaceFlags & Interior::SurfaceOutsideVisible) == 0;
}

// The ray goes to the interior untransformed, so both ends must already be in its object space.
// The object field is set even on a miss.
bool InteriorInstance::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  info->object = this;
  const Interior* it = getDetailLevel(0);
  if (!it || !it->castRay(start, end, info))
    return false;
  // A negated axis normal carries negative zeros, which scripts would print as "-0".
  info->normal += Point3F(0, 0, 0);
  return true;
}

bool InteriorInstance::buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF&) {
  Interior* it = getDetailLevel(0);
  if (!it)
    return false;
  // Transform and object are set before the interior adds its polygons, which it finds from the
  // world-space box.
  list->setTransform(&mObjToWorld, mObjScale);
  list->setObject(this);
  return it->buildPolyList(list, box, mWorldToObj, mObjScale);
}

// Puts one InteriorConvex per hull touching the world box on the asker's working list, skipping
// hulls already there so that repeated calls add no duplicates.
void InteriorInstance::buildConvex(const Box3F& box, Convex* convex) {
  Interior* it = getDetailLevel(0);
  if (!it)
    return;
  mConvexList->collectGarbage();

  Box3F local = box;
  mWorldToObj.mul(local);
  local.min.convolveInverse(mObjScale);
  local.max.convolveInverse(mObjScale);
  // A negative scale component swaps that axis's bounds.
  for (U32 axis = 0; axis < 3; axis++)
    if ((&local.min.x)[axis] > (&local.max.x)[axis]) {
      // With a scale of -2, bounds of 4 to 6 become -2 to -3, and the swap restores -3 to -2.
      // Unswapped bounds would fail the overlap tests.
      const F32 t = (&local.min.x)[axis];
      (&local.min.x)[axis] = (&local.max.x)[axis];
      (&local.max.x)[axis] = t;
    }
  if (!local.isOverlapped(mObjBox))
    return;

  const SceneObject* asker = convex->getObject();
  // Vehicles get the dedicated hulls only if the interior has some; otherwise they collide with
  // the ordinary ones.
  const bool vehicle = asker && (asker->getTypeMask() & VehicleObjectType) &&
                       !it->vehicleConvexHulls.empty();
  const U32 hullCount = vehicle ? it->vehicleConvexHulls.size() : it->convexHulls.size();

  FrameMark mark;
  U16* hulls = static_cast<U16*>(FrameAllocator::alloc(sizeof(U16) * (hullCount + 1)));
  U32 count = 0;
  const bool any = vehicle ? it->getIntersectingVehicleHulls(local, hulls, &count)
                           : it->getIntersectingHulls(local, hulls, &count);
  if (!any)
    return;

  CollisionWorkingList& wl = convex->getWorkingList();
  for (U32 i = 0; i < count; i++) {
    // Vehicle hulls take negative ids, 0 becoming -1 and 3 becoming -4, so the two kinds never
    // share an id. The plus one is needed because 0 has no negative.
    const S32 id = vehicle ? -(S32(hulls[i]) + 1) : S32(hulls[i]);
    bool present = false;
    // The working list is circular with wl as its head, so the walk ends on returning to it.
    for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl && !present;
         itr = itr->wLink.mNext) {
      const Convex* c = itr->mConvex;
      // The type test comes first because it is what permits the cast to InteriorConvex.
      present = c->getType() == InteriorConvexType && c->getObject() == this &&
                static_cast<const InteriorConvex*>(c)->hullId == id;
    }
    if (present)
      continue;
    const Interior::ConvexHull& h =
        vehicle ? it->vehicleConvexHulls[hulls[i]] : it->convexHulls[hulls[i]];
    InteriorConvex* cp = new InteriorConvex;
    mConvexList->registerObject(cp);
    convex->addToWorkingList(cp);
    cp->mObject = this;
    cp->pInterior = it;
    cp->hullId = id;
    // These are the hull's bounds in the interior's own space, without the instance's scale or
    // transform.
    cp->box = Box3F(Point3F(h.minX, h.minY, h.minZ), Point3F(h.maxX, h.maxY, h.maxZ), true);
  }
}
