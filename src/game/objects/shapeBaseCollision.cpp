// ShapeBase in collision: ray casts over the line-of-sight details, poly lists and convexes of
// the collision details, and the collision timeouts that deliver "onCollision" at most once per
// pair every 250 ms of sim time (shapeBase.h). Query spaces: castRay works in object space,
// buildPolyList hands the list the object transform and scale, buildConvex takes a world box.
#include "collision/abstractPolyList.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/dataChunker.h"
#include "game/objects/shapeBase.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

// Queries run over the shape's detail levels, posing the instance for a detail with animate before
// testing it or emitting its polygons. Convexes made by buildConvex carry a hull index; their
// support, feature and polygon calls use it to reach the matching collision detail again. Contacts
// take two steps: queueCollision stamps a record in the object's own list, and notifyCollision,
// run at the same sim time, turns fresh records into script callbacks for both sides. Spent
// records go to one free list shared by every ShapeBase, where queueCollision looks before it
// allocates.
ShapeBase::CollisionTimeout* ShapeBase::sFreeTimeoutList = nullptr;

namespace {

constexpr U32 kCollisionTimeout = 250;  // sim milliseconds
constexpr F32 kNoHit = 100000000.0f;

// Records are carved from one chunker and reused through the free list, never freed.
DataChunker& timeoutChunker() {
  static DataChunker* chunker = new DataChunker(DataChunker::ChunkSize);
  return *chunker;
}

}  // namespace

// ---- ray casts and poly lists ------------------------------------------------------------------

bool castRayOverDetails(TSShapeInstance* instance, const Vector<S32>& details,
                        const Point3F& start, const Point3F& end, RayInfo* info,
                        SceneObject* owner) {
  if (!instance)
    return false;
  RayInfo best;
  // Works as a sentinel: if no detail beats it, best.t is still exactly kNoHit after the loop, and
  // info is left untouched.
  best.t = kNoHit;
  for (S32 i = 0; i < S32(details.size()); i++) {
    const S32 dl = details[i];
    instance->animate(dl);
    RayInfo hit;
    hit.flag = info->flag;  // the caller's exact flag: mesh triangles instead of hulls
    // Details may overlap, so the smallest t wins: hits at 0.6 and then 0.4 leave 0.4. On a tie
    // the earlier detail stays.
    if (instance->castRay(start, end, &hit, dl) && hit.t < best.t) {
      best = hit;
      best.object = owner;
    }
  }
  if (best.t == kNoHit)
    return false;
  *info = best;
  return true;
}

bool ShapeBase::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  if (!mShapeData)
    return false;
  return castRayOverDetails(mShapeInstance, mShapeData->LOSDetails, start, end, info, this);
}

bool ShapeBase::buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) {
  if (!mShapeInstance || !mShapeData)
    return false;
  list->setTransform(&mObjToWorld, mObjScale);
  list->setObject(this);
  // Every collision detail, whatever the query box: the list clips for itself.
  for (S32 i = 0; i < S32(mShapeData->collisionDetails.size()); i++) {
    const S32 dl = mShapeData->collisionDetails[i];
    mShapeInstance->animate(dl);
    mShapeInstance->buildPolyList(list, dl);
  }
  // Tells whether the shape has collision details, not whether the list accepted a polygon.
  return !mShapeData->collisionDetails.empty();
}

// ---- convexes ----------------------------------------------------------------------------------

ShapeBaseConvex::ShapeBaseConvex() { mType = ShapeBaseConvexType; }

// An explicitly set transform takes precedence over the object's current one, so the same convex
// can be evaluated at another pose.
const MatrixF& ShapeBaseConvex::getTransform() const {
  return transform ? *transform : mObject->getTransform();
}

Box3F ShapeBaseConvex::getBoundingBox() const {
  return getBoundingBox(getTransform(), shapeBase->getScale());
}

Box3F ShapeBaseConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale) const {
  Box3F scaled = box;
  // The stored box is unscaled. Scale acts along object axes, so it has to be applied before the
  // matrix turns the box into the target space.
  scaled.min.convolve(scale);
  scaled.max.convolve(scale);
  mat.mul(scaled);
  return scaled;
}

namespace {

// Needs at least one vertex, since it reads vertex 0 unconditionally; both callers check the count
// first.
S32 farthestVertex(const TSShape::ConvexHullAccelerator* acc, const Point3F& v) {
  S32 best = 0;
  F32 bestDot = mDot(acc->vertices[0], v);
  for (S32 i = 1; i < acc->vertexCount; i++) {
    const F32 d = mDot(acc->vertices[i], v);
    if (d > bestDot) {  // ties keep the first
      bestDot = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

Point3F hullSupport(const TSShape::ConvexHullAccelerator* acc, const Point3F& v) {
  if (!acc || acc->vertexCount <= 0)
    return Point3F(0, 0, 0);
  return acc->vertices[farthestVertex(acc, v)];
}

void hullFeatures(const TSShape::ConvexHullAccelerator* acc, const MatrixF& mat, const Point3F& n,
                  SceneObject* object, ConvexFeature* cf) {
  cf->material = 0;
  cf->object = object;
  if (!acc || acc->vertexCount <= 0)
    return;
  // Emit list: V, V vertex indices; E, E pairs of positions in that vertex part; F, F entries of
  // (normal index, three positions).
  const U8* emit = acc->featureStrings[farthestVertex(acc, n)];
  // Positions in the emit string count from 0, but cf may already hold vertices from earlier
  // calls, so base shifts them. With base 8, the string 3, 7, 2, 5, 1, 0, 2 appends hull vertices
  // 7, 2 and 5 at indices 8 to 10, then one edge from 8 to 10.
  const S32 base = S32(cf->mVertexList.size());
  const U32 vertexCount = *emit++;
  for (U32 i = 0; i < vertexCount; i++) {
    Point3F p;
    mat.mulP(acc->vertices[*emit++], &p);
    cf->mVertexList.push_back(p);
  }
  const U32 edgeCount = *emit++;
  for (U32 i = 0; i < edgeCount; i++) {
    ConvexFeature::Edge e;
    e.vertex[0] = base + *emit++;
    e.vertex[1] = base + *emit++;
    cf->mEdgeList.push_back(e);
  }
  const U32 faceCount = *emit++;
  for (U32 i = 0; i < faceCount; i++) {
    ConvexFeature::Face f;
    // mulV rotates without translating, as a direction requires; the points above take the full
    // transform through mulP.
    mat.mulV(acc->faceNormals[*emit++], &f.normal);
    for (U32 k = 0; k < 3; k++)
      f.vertex[k] = base + *emit++;
    cf->mFaceList.push_back(f);
  }
}

Point3F ShapeBaseConvex::support(const Point3F& v) const { return hullSupport(accelerator(), v); }

void ShapeBaseConvex::getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) {
  hullFeatures(accelerator(), mat, n, mObject, cf);
}

void ShapeBaseConvex::getPolyList(AbstractPolyList* list) {
  list->setTransform(&getTransform(), shapeBase->getScale());
  list->setObject(shapeBase);
  TSShapeInstance* si = shapeBase->getShapeInstance();
  const ShapeBaseData* data = shapeBase->getShapeData();
  if (!si || !data || hull >= data->collisionDetails.size())
    return;
  const S32 dl = data->collisionDetails[hull];
  si->animate(dl);
  si->buildPolyList(list, dl);
}

// A null result is a normal outcome here: hullSupport then answers with the origin and
// hullFeatures adds no geometry.
TSShape::ConvexHullAccelerator* ShapeBaseConvex::accelerator() const {
  const ShapeBaseData* data = shapeBase->getShapeData();
  TSShape* shape = shapeBase->getShape();
  if (!data || !shape || hull >= data->collisionDetails.size())
    return nullptr;
  return shape->getAccelerator(data->collisionDetails[hull]);
}

// Undoes the object transform in reverse order: first the world-to-object matrix, then the scale.
// At a scale of 2, a local edge at 4 becomes 2, comparable with the unscaled mObjBox. Scale
// components must be positive, as zero cannot be divided by and a negative one would swap min and
// max.
Box3F ShapeBase::worldBoxToObject(const Box3F& box) const {
  Box3F local = box;
  mWorldToObj.mul(local);
  local.min.x /= mObjScale.x;
  local.min.y /= mObjScale.y;
  local.min.z /= mObjScale.z;
  local.max.x /= mObjScale.x;
  local.max.y /= mObjScale.y;
  local.max.z /= mObjScale.z;
  return local;
}

void ShapeBase::buildConvex(const Box3F& box, Convex* convex) {
  if (!mShapeInstance || !mShapeData)
    return;
  // A cheap rejection of the whole object before the per-hull tests below.
  if (!worldBoxToObject(box).isOverlapped(mObjBox))
    return;

  bool collected = false;

  for (U32 i = 0; i < mShapeData->collisionDetails.size() && i < mShapeData->collisionBounds.size();
       i++) {
    Box3F bounds = mShapeData->collisionBounds[i];
    bounds.min.convolve(mObjScale);
    bounds.max.convolve(mObjScale);
    mObjToWorld.mul(bounds);
    if (!bounds.isOverlapped(box))
      continue;
    bool found = false;
    CollisionWorkingList& wl = convex->getWorkingList();
    // The working list is circular with wl as its head, so the walk ends on returning there. A
    // hull already held by this convex is not added twice. The type test must come first, because
    // the casts are valid only for a ShapeBaseConvex.
    for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
      if (itr->mConvex->getType() == ShapeBaseConvexType &&
          static_cast<ShapeBaseConvex*>(itr->mConvex)->shapeBase == this &&
          static_cast<ShapeBaseConvex*>(itr->mConvex)->hull == i) {
        found = true;
        break;
      }
    }
    if (found)
      continue;
    // Unheld convexes are freed only when a new one is made (as TSStatic::buildConvex does).
    if (!collected) {
      // Has to run before the new convex is registered: until addToWorkingList links it, that one
      // would also count as unheld.
      mConvexList.collectGarbage();
      collected = true;
    }
    ShapeBaseConvex* cp = new ShapeBaseConvex;
    cp->mObject = this;
    cp->shapeBase = this;
    cp->hull = i;
    // Kept unscaled, because getBoundingBox applies the scale itself.
    cp->box = mShapeData->collisionBounds[i];
    mConvexList.registerObject(cp);
    convex->addToWorkingList(cp);
  }
}

void ShapeBase::onSceneRemove() {
  // The convexes point back at this object, so they are dropped before the parent takes it out of
  // the scene.
  mConvexList.nukeList();
  Parent::onSceneRemove();
}

// ---- collision timeouts ------------------------------------------------------------------------

void ShapeBase::queueCollision(ShapeBase* other, const Point3F& vector) {
  const U32 now = Sim::getCurrentTime();
  const U32 otherId = other->getId();
  // adr holds the address of the link leading to ptr, so an expired record can be unlinked without
  // a special case for the list head.
  CollisionTimeout** adr = &mTimeoutList;
  CollisionTimeout* ptr = mTimeoutList;
  while (ptr) {
    // Matching goes by id, since notifyCollision clears the object pointer while the record must
    // go on blocking repeats.
    if (ptr->objectNumber == otherId) {
      // The comparison is strict: a contact at 1000 expires at 1250, so one at 1250 is still
      // ignored and one at 1251 renews the record to 1501. An ignored contact does not extend the
      // time.
      if (ptr->expireTime < now) {
        ptr->expireTime = now + kCollisionTimeout;
        ptr->object = other;
        ptr->vector = vector;
      }
      return;
    }
    if (ptr->expireTime < now) {
      // An expired record of another object: back to the free list.
      *adr = ptr->next;
      ptr->next = sFreeTimeoutList;
      sFreeTimeoutList = ptr;
      ptr = *adr;
      continue;
    }
    adr = &ptr->next;
    ptr = ptr->next;
  }
  CollisionTimeout* record = sFreeTimeoutList;
  if (record)
    sFreeTimeoutList = record->next;
  else
    record = static_cast<CollisionTimeout*>(timeoutChunker().alloc(sizeof(CollisionTimeout)));
  // A record from either source may hold old contents, so each field used here is written before
  // it is linked in.
  record->object = other;
  record->objectNumber = otherId;
  record->expireTime = now + kCollisionTimeout;
  record->vector = vector;
  record->next = mTimeoutList;
  mTimeoutList = record;
}

// Delivers only records stamped at the current sim time. One queued at 1000 carries 1250 and
// matches when this runs at 1000; at 1032 the value sought is 1282 and it is passed over.
void ShapeBase::notifyCollision() {
  SimObjectPtr<ShapeBase> self = this;
  const U32 fresh = Sim::getCurrentTime() + kCollisionTimeout;
  for (CollisionTimeout* ptr = mTimeoutList; ptr; ptr = ptr->next) {
    if (ptr->expireTime != fresh || !ptr->object)
      continue;
    SimObjectPtr<ShapeBase> other = ptr->object;
    const Point3F vector = ptr->vector;
    // Cleared before the callbacks, so a nested or repeated call at the same sim time cannot
    // deliver this contact twice. The copies above keep what the second callback needs.
    ptr->object = nullptr;
    onCollision(other, vector);
    // Deleted by the callback (the list went with it), or to be deleted after its tick.
    if (self.isNull() || isDeletedDuringTick())
      return;
    // The first callback may have deleted the other object, in which case its pointer reads null
    // and its side is skipped.
    if (!other.isNull())
      other->onCollision(this, vector);
    if (self.isNull() || isDeletedDuringTick())
      return;
  }
}

// Calls the script method on the datablock, on the non-ghost side only. The count of 5 covers the
// method name and its four string arguments: own id, other id, vector and the vector's length.
void ShapeBase::onCollision(ShapeBase* other, const Point3F& vector) {
  if (isGhost() || !mDataBlock || !other)
    return;
  char selfId[16], otherId[16], vec[64], len[32];
  dSprintf(selfId, sizeof(selfId), "%u", getId());
  dSprintf(otherId, sizeof(otherId), "%u", other->getId());
  dSprintf(vec, sizeof(vec), "%g %g %g", vector.x, vector.y, vector.z);
  dSprintf(len, sizeof(len), "%g", vector.len());
  Con::executef(mDataBlock, 5, "onCollision", selfId, otherId, vec, len);
}

// Moves the records to the shared free list one head at a time, leaving mTimeoutList null, so a
// second call does nothing.
void ShapeBase::releaseCollisionTimeouts() {
  while (CollisionTimeout* ptr = mTimeoutList) {
    mTimeoutList = ptr->next;
    ptr->next = sFreeTimeoutList;
    sFreeTimeoutList = ptr;
  }
}
