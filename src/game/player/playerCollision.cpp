// The player's answers to the world's collision queries, and the upkeep of its working list
// (player.h). Rays, poly lists and convexes all see the object box, axis-aligned in the world at
// the player's position whatever its heading: the shape never collides as a mesh.
#include "collision/abstractPolyList.h"
#include "game/player/player.h"
#include "scene/sceneContainer.h"

// Terrain, interiors, water, static shapes, players, vehicles, physical zones and static
// three-space objects block movement; the server also gathers triggers, items and corpses.
const U32 Player::sCollisionMoveMask = 0x0181601C;
U32 Player::sServerCollisionContactMask = Player::sCollisionMoveMask | 0x00108020;
U32 Player::sClientCollisionContactMask = Player::sCollisionMoveMask | 0x00800000;

namespace {

// The poly-list transform: identity rotation, only the translation is written.
MatrixF IMat(true);

constexpr F64 kWorkingTickSec = 0.008;  // one tick, in seconds

}  // namespace

bool Player::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  if (mDamageState != Enabled)
    return false;
  // Slab test against the object box, both points in object space.
  F32 first;
  Point3F faceNormal;
  if (!mObjBox.collideLine(start, end, &first, &faceNormal))
    return false;
  // The normal is the ray's reverse direction, not the face's.
  Point3F normal = start - end;
  if (!(mFabs(normal.x) <= 0.01f && mFabs(normal.y) <= 0.01f && mFabs(normal.z) <= 0.01f))
    normal.normalize();
  mObjToWorld.mulV(normal, &info->normal);
  info->t = first;
  info->object = this;
  info->point = start + (end - start) * first;
  info->material = 0;
  return true;
}

bool Player::buildPolyList(AbstractPolyList* list, const Box3F&, const SphereF&) {
  IMat.setColumn(3, getPosition());
  list->setTransform(&IMat, Point3F(1.0f, 1.0f, 1.0f));
  list->setObject(this);
  list->addBox(mObjBox);
  return true;
}

void Player::buildConvex(const Box3F& box, Convex* convex) {
  if (!mShapeInstance)
    return;
  mConvexList.collectGarbage();

  if (!worldBoxToObject(box).isOverlapped(mObjBox))
    return;

  CollisionWorkingList& wl = convex->getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext)
    if (itr->mConvex->getType() == BoxConvexType && itr->mConvex->getObject() == this)
      return;

  OrthoBoxConvex* cp = new OrthoBoxConvex;
  mConvexList.registerObject(cp);
  convex->addToWorkingList(cp);
  cp->init(this);
  cp->mCenter.set(F32((F64(mObjBox.min.x) + mObjBox.max.x) * 0.5),
                  F32((F64(mObjBox.min.y) + mObjBox.max.y) * 0.5),
                  F32((F64(mObjBox.min.z) + mObjBox.max.z) * 0.5));
  cp->mSize.set((mObjBox.max.x - mObjBox.min.x) * 0.5f, (mObjBox.max.y - mObjBox.min.y) * 0.5f,
                (mObjBox.max.z - mObjBox.min.z) * 0.5f);
}

F32 Player::workingSetMargin(const Point3F& vel) {
  // One tick of travel plus 10 units per second of possible speed-up over one tick.
  const F64 reach = F64((vel * F32(kWorkingTickSec)).len()) + 0.08;
  return F32(reach * 1.1 + 0.1);
}

void Player::updateWorkingCollisionSet() {
  const F32 l = workingSetMargin(mVelocity);
  Box3F grown = mConvex.getBoundingBox(getTransform(), getScale());
  grown.min -= Point3F(l, l, l);
  grown.max += Point3F(l, l, l);
  if (mWorkingQueryBox.min.x > -1.0e9f && mWorkingQueryBox.isContained(grown))
    return;
  // Three times the margin beyond the convex's own box, so most ticks reuse the list.
  mWorkingQueryBox = grown;
  mWorkingQueryBox.min -= Point3F(2 * l, 2 * l, 2 * l);
  mWorkingQueryBox.max += Point3F(2 * l, 2 * l, 2 * l);
  disableCollision();
  mConvex.updateWorkingList(mWorkingQueryBox,
                            isGhost() ? sClientCollisionContactMask : sServerCollisionContactMask);
  enableCollision();
}
