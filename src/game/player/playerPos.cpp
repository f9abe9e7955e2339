// Player position update and contacts: the swept box move with steps, impacts, bounces and the
// crease slide, the ground search with triggers, items and corpses, the mission area, and the
// displacement interface of pushing vehicles (player.h). Distances in world units, times in
// seconds.
#include <math.h>

#include "collision/clippedPolyList.h"
#include "collision/earlyOutPolyList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "console/console.h"
#include "fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "game/items/item.h"
#include "game/mission/missionArea.h"
#include "game/mission/physicalZone.h"
#include "game/mission/trigger.h"
#include "game/player/player.h"
#include "math/mMathFn.h"

const U32 Player::sMoveRetryCount = 5;
const F32 Player::sVerticalStepDot = 0.173f;
const F32 Player::sNormalElasticity = 0.01f;
const F32 Player::sMinFaceDistance = 0.01f;
const F32 Player::sTractionDistance = 0.03f;
U32 Player::sBalance = 0;

namespace {

constexpr U32 kMaxBalance = 16;        // nested displacements beyond which a push is refused
constexpr F32 kBackOff = 0.01f;        // distance kept from a surface hit
constexpr F32 kSearchMargin = 0.1f;    // added around the swept search box
constexpr U32 kMaxTickZones = 16;      // distinct physical zones remembered in one update

// The scratch of updatePos, made on first use and shared by every player of both sides: rebuilt
// at each use, so one sweep must not start inside another.
struct SweepScratch {
  Polyhedron box;
  ExtrudedPolyList solid;
  ExtrudedPolyList zones;
  EarlyOutPolyList earlyOut;
  SweepScratch() {
    box.buildBox(MatrixF(true), Box3F(0, 0, 0, 1, 1, 1));
    Player::setBoxPlanes(&earlyOut.mPlaneList, Box3F(0, 0, 0, 1, 1, 1));
  }
};

SweepScratch& sweepScratch() {
  static SweepScratch* scratch = new SweepScratch;
  return *scratch;
}

Box3F moved(const Box3F& box, const Point3F& by) { return Box3F(box.min + by, box.max + by, true); }

bool isStill(const Point3F& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

}  // namespace

void Player::setBoxPlanes(Vector<PlaneF>* planes, const Box3F& box) {
  planes->setSize(6);
  (*planes)[0] = PlaneF(-1, 0, 0, box.min.x);
  (*planes)[1] = PlaneF(0, 1, 0, -box.max.y);
  (*planes)[2] = PlaneF(1, 0, 0, -box.max.x);
  (*planes)[3] = PlaneF(0, -1, 0, box.min.y);
  (*planes)[4] = PlaneF(0, 0, -1, box.min.z);
  (*planes)[5] = PlaneF(0, 0, 1, -box.max.z);
}

bool Player::updatePos(F32 time) {
  const Point3F initialPosition = getPosition();
  mInterp.posVec = initialPosition;

  if (mMount.object) {
    mVelocity = mMount.object->getVelocity();
    SceneObject::setTransform(placement(initialPosition, mBodyRot.z, false));
    setMaskBits(MoveMask);
    return true;
  }

  F32 totalMotion = 0;
  const F32 initialSpeed = mVelocity.len();
  Point3F start = initialPosition;
  F32 maxStep = mDataBlock->maxStepHeight;
  const F32 scaleZ = getScale().z;
  Point3F firstNormal(0, 0, 0);
  // The zones whose velocity modifier this update applied: a zone list names a zone once per
  // face it touches, and each sweep would meet it again.
  SceneObject* zonesApplied[kMaxTickZones];
  U32 zoneCount = 0;

  U32 count = 0;
  if (!isStill(mVelocity) || mDeath.haveVelocity()) {
    SweepScratch& scratch = sweepScratch();
    CollisionList solidCollisions;
    CollisionList zoneCollisions;
    CollisionWorkingList& wl = mConvex.getWorkingList();
    const Point3F objExtent = mObjBox.max - mObjBox.min;

    for (; count < sMoveRetryCount; count++) {
      if (isStill(mVelocity) && !mDeath.haveVelocity())
        break;
      Point3F end = start + mVelocity * time;
      if (mDeath.haveVelocity()) {
        Point3F add = mDeath.getPosAdd();
        getTransform().mulV(add);
        end += add;
      }
      const Point3F distance = end - start;

      // A short step into empty space needs no sweep.
      if (mFabs(distance.x) < objExtent.x && mFabs(distance.y) < objExtent.y &&
          mFabs(distance.z) < objExtent.z) {
        const Box3F endBox = moved(mScaledBox, end);
        EarlyOutPolyList& early = scratch.earlyOut;
        early.clear();
        early.mNormal.set(0, 0, 0);
        setBoxPlanes(&early.mPlaneList, endBox);
        for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl && early.isEmpty();
             itr = itr->wLink.mNext) {
          Convex* c = itr->mConvex;
          if ((c->getObject()->getTypeMask() & sCollisionMoveMask) &&
              c->getBoundingBox().isOverlapped(endBox))
            c->getPolyList(&early);
        }
        if (early.isEmpty()) {
          totalMotion += distance.len();
          start = end;
          break;
        }
      }

      // The sweep of the unrotated box along the whole distance.
      const Box3F startBox = moved(mScaledBox, start);
      scratch.box.moveBox(startBox);
      Box3F search = startBox;
      const Point3F reach = mVelocity * time;
      for (U32 i = 0; i < 3; i++) {
        search.min[i] = getMin(search.min[i], search.min[i] + reach[i] - kSearchMargin);
        search.max[i] = getMax(search.max[i], search.max[i] + reach[i] + kSearchMargin);
      }
      scratch.solid.extrude(scratch.box, distance);
      scratch.solid.setVelocity(mVelocity);
      scratch.solid.setCollisionList(&solidCollisions);
      scratch.zones.extrude(scratch.box, distance);
      scratch.zones.setVelocity(mVelocity);
      scratch.zones.setCollisionList(&zoneCollisions);
      for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
        Convex* c = itr->mConvex;
        const U32 type = c->getObject()->getTypeMask();
        if ((type & sCollisionMoveMask) && c->getBoundingBox().isOverlapped(search))
          c->getPolyList((type & PhysicalZoneObjectType) ? &scratch.zones : &scratch.solid);
      }
      scratch.solid.adjustCollisionTime();
      scratch.zones.adjustCollisionTime();

      for (S32 i = 0; i < zoneCollisions.count; i++) {
        SceneObject* obj = zoneCollisions.collision[i].object;
        bool seen = false;
        for (U32 z = 0; z < zoneCount && !seen; z++)
          seen = zonesApplied[z] == obj;
        if (seen)
          continue;
        if (zoneCount < kMaxTickZones)
          zonesApplied[zoneCount++] = obj;
        const PhysicalZone* zone = static_cast<const PhysicalZone*>(obj);
        if (zone->isActive())
          mVelocity *= zone->getVelocityMod();
      }

      if (solidCollisions.count == 0 || !(solidCollisions.t < 1.0f)) {
        totalMotion += distance.len();
        start = end;
        break;
      }

      // Up to the contact, backed off a little.
      const F32 speed = mVelocity.len();
      const F32 dt = time * getMin(solidCollisions.t, 1.0f);
      start += mVelocity * dt;
      time -= dt;
      totalMotion += speed * dt;
      mFalling = false;
      if (speed > 0) {
        const F32 b = getMin(kBackOff / speed, dt);
        start -= mVelocity * b;
        totalMotion -= speed * b;
      }

      // A wall low enough to step over: climb it and keep the velocity.
      bool climbed = false;
      if (solidCollisions.maxHeight < start.z + mDataBlock->maxStepHeight * scaleZ)
        for (S32 i = 0; i < solidCollisions.count; i++)
          if (mFabs(solidCollisions.collision[i].normal.z) < sVerticalStepDot) {
            climbed = step(&start, &maxStep, time);
            break;
          }
      if (climbed)
        continue;

      // The surface most facing the motion; the earlier one on ties.
      const Collision* hit = &solidCollisions.collision[0];
      for (S32 i = 1; i < solidCollisions.count; i++)
        if (solidCollisions.collision[i].faceDot > hit->faceDot)
          hit = &solidCollisions.collision[i];
      const Point3F n = hit->normal;
      SceneObject* const hitObject = hit->object;
      const F32 bd = -mDot(mVelocity, n);

      if (bd > mDataBlock->groundImpactMinSpeed && isOwnControlObject())
        shakeOnImpact(bd);
      if (bd > mDataBlock->minImpactSpeed && mMountWaitTicks == 0) {
        if (isServerObject()) {
          onImpact(hitObject, n * bd);
          if (isDeletedDuringTick())
            return false;
        }
        if (mDamageState == Enabled && mState != StateRecover) {
          const F64 value = F64(bd) - mDataBlock->minImpactSpeed;
          const F64 range = F64(mDataBlock->minImpactSpeed) * 0.9;
          U32 recover = U32(mDataBlock->recoverDelay);
          if (value < range)
            recover = 1 + U32(floor(recover * value / range));
          setState(StateRecover, recover);
        }
      }
      if (isServerObject() && bd > mDataBlock->minImpactSpeed / 3.0f) {
        mImpactSoundPending = 1;
        setMaskBits(ImpactMask);
      }

      const Point3F dv = n * (bd + sNormalElasticity);
      mVelocity += dv;
      if (count == 0) {
        firstNormal = n;
      } else if (count == 1 && mDot(dv, firstNormal) < 0 && mDot(n, firstNormal) < 0) {
        // Two surfaces facing each other: run along their crease at the same speed.
        Point3F crease;
        mCross(n, firstNormal, &crease);
        F32 len = crease.len();
        if (len != 0) {
          if (mDot(crease, mVelocity) < 0)
            len = -len;
          mVelocity = crease * (mVelocity.len() / len);
        }
      }

      if (isServerObject() && (hitObject->getTypeMask() & ShapeBaseObjectType)) {
        ShapeBase* shape = static_cast<ShapeBase*>(hitObject);
        queueCollision(shape, mVelocity - shape->getVelocity());
      }
    }
  }

  // No free path within the sweeps: back where the tick began, at rest.
  if (count == sMoveRetryCount) {
    start = initialPosition;
    mVelocity.set(0, 0, 0);
  }

  if (isGhost()) {
    mInterp.pos = start;
    mInterp.posVec = mInterp.posVec - start;
    mInterp.dt = 1.0f;
  }

  setPosition(start, mBodyRot);
  setMaskBits(MoveMask);
  updateContainer();

  if (isServerObject()) {
    notifyCollision();
    if (isDeletedDuringTick())
      return false;
    checkMissionArea();
  }
  return totalMotion >= 0.001f * initialSpeed;
}

bool Player::isOwnControlObject() {
  if (!isGhost())
    return false;
  const GameConnection* connection = GameConnection::getConnectionToServer();
  return connection && connection->getControlObject() == this;
}

void Player::shakeOnImpact(F32 bd) {
  const PlayerData* db = mDataBlock;
  // The shake grows with the speed beyond the threshold, in units of the hard-impact speed; a
  // datablock without a hard-impact speed gives none (the amplitude would be infinite).
  if (!(db->minImpactSpeed > 0))
    return;
  CameraShake* shake = new CameraShake;
  shake->setDuration(db->groundImpactShakeDuration);
  shake->setFrequency(db->groundImpactShakeFreq);
  shake->setAmplitude(db->groundImpactShakeAmp *
                      ((bd - db->groundImpactMinSpeed) / db->minImpactSpeed));
  shake->setFalloff(db->groundImpactShakeFalloff);
  shake->init();
  gCamFXMgr.addFX(shake);
}

bool Player::step(Point3F* pos, F32* maxStep, F32 time) {
  const Point3F offset = mVelocity * time + *pos;
  Box3F box(mObjBox.min + offset, mObjBox.max + offset, true);
  box.max.z += mDataBlock->maxStepHeight * getScale().z + sMinFaceDistance;

  ClippedPolyList list;
  setBoxPlanes(&list.mPlaneList, box);
  CollisionWorkingList& wl = mConvex.getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
    Convex* c = itr->mConvex;
    if ((c->getObject()->getTypeMask() & StaticObjectType) &&
        c->getBoundingBox().isOverlapped(box))
      c->getPolyList(&list);
  }

  // The box reaches a whole step above the head, so it also meets what hangs over the step (a
  // doorway's lintel): a polygon wholly above the head is no step to stand on, only a ceiling
  // the lifted head must stay under.
  const F32 head = box.max.z - (mDataBlock->maxStepHeight * getScale().z + sMinFaceDistance);
  F32 height = pos->z - sMinFaceDistance;
  F32 ceiling = box.max.z;
  for (const ClippedPolyList::Poly& poly : list.mPolyList) {
    F32 low = 1.0e30f, high = -1.0e30f;
    for (U32 i = poly.vertexStart; i < poly.vertexStart + poly.vertexCount; i++) {
      const F32 z = list.mVertexList[list.mIndexList[i]].point.z;
      low = getMin(low, z);
      high = getMax(high, z);
    }
    if (low >= head)
      ceiling = getMin(ceiling, low);
    else
      height = getMax(height, high + sMinFaceDistance);
  }
  if (height > pos->z && height - pos->z < *maxStep && head + (height - pos->z) <= ceiling) {
    *maxStep -= height - pos->z;
    pos->z = height;
    return true;
  }
  return false;
}

void Player::findContact(bool* run, bool* jump, Point3F* contactNormal) {
  const Point3F pos = getPosition();
  Box3F slab(pos + mScaledBox.min, pos + mScaledBox.max, true);
  slab.min.z -= sTractionDistance;
  slab.max.z = pos.z + mScaledBox.min.z + sTractionDistance;

  static ClippedPolyList list;
  static const MatrixF identity(true);
  list.clear();
  list.setObject(nullptr);
  list.setBaseTransform(identity);
  list.setTransform(&identity, Point3F(1, 1, 1));
  list.mNormal.set(0, 0, 0);
  list.setInterestNormal(Point3F(0, 0, -1));
  setBoxPlanes(&list.mPlaneList, slab);

  // The ghost of a server-driven player (no client, or an AI one) takes the server's answer: in
  // the one process both sit in the same memory.
  const Player* server = nullptr;
  if (isGhost())
    if (const Player* p = dynamic_cast<const Player*>(getServerObject())) {
      const GameConnection* client = p->getControllingClient();
      if (!client || client->isAIControlled())
        server = p;
    }

  const U32 contactMask = isGhost() ? sClientCollisionContactMask : sServerCollisionContactMask;
  const Box3F& worldBox = getWorldBox();
  CollisionWorkingList& wl = mConvex.getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
    Convex* c = itr->mConvex;
    SceneObject* obj = c->getObject();
    const U32 type = obj->getTypeMask();
    if (type & TriggerObjectType) {
      static_cast<Trigger*>(obj)->potentialEnterObject(this);
      if (isDeletedDuringTick())
        return;
    } else if (type & CorpseObjectType) {
      ShapeBase* corpse = static_cast<ShapeBase*>(obj);
      if (corpse->getWorldBox().isOverlapped(worldBox))
        queueCollision(corpse, getVelocity() - corpse->getVelocity());
    } else if (type & ItemObjectType) {
      Item* item = static_cast<Item*>(obj);
      if (item->getWorldBox().isOverlapped(worldBox) && item->getCollisionObject() != this)
        queueCollision(item, getVelocity() - item->getVelocity());
    } else if ((type & contactMask) && !(type & PhysicalZoneObjectType)) {
      if (!server && c->getBoundingBox().isOverlapped(slab))
        c->getPolyList(&list);
    }
  }

  if (server) {
    *jump = server->mContactCache.jumpSurface;
    *run = server->mContactCache.runSurface;
    if (server->mContactCache.contacted)
      *contactNormal = server->mContactCache.contactNormal;
    return;
  }

  mContactCache.clear();
  if (list.isEmpty()) {
    *run = *jump = false;
    return;
  }
  // The flattest face wins; the first among equals.
  F32 best = -1.0f;
  Point3F normal(1, 1, 1);
  for (const ClippedPolyList::Poly& poly : list.mPolyList)
    if (poly.plane.z > best) {
      best = poly.plane.z;
      normal = poly.plane;
    }
  *contactNormal = normal;
  *run = best > mDataBlock->runSurfaceCos;
  *jump = best > mDataBlock->jumpSurfaceCos;
  mContactCache.contacted = true;
  mContactCache.contactNormal = normal;
  mContactCache.runSurface = *run;
  mContactCache.jumpSurface = *jump;
}

void Player::checkMissionArea() {
  MissionArea* area = dynamic_cast<MissionArea*>(Sim::findObject("MissionArea"));
  if (!area)
    return;
  const RectI& r = area->getArea();
  const Point3F pos = getPosition();
  const F32 x = F32(r.point.x), y = F32(r.point.y);
  const bool outside = pos.x < x || pos.x > x + F32(r.extent.x) || pos.y < y ||
                       pos.y > y + F32(r.extent.y);
  if (outside && mInMissionArea) {
    mInMissionArea = false;
    Con::executef(mDataBlock, 2, "onLeaveMissionArea", scriptThis());
  } else if (!outside && !mInMissionArea) {
    mInMissionArea = true;
    Con::executef(mDataBlock, 2, "onEnterMissionArea", scriptThis());
  }
}

// ---- displacement ------------------------------------------------------------------------------

void Player::setMomentum(const Point3F& momentum) {
  const F64 inverse = 1.0 / F64(mMass);
  mVelocity = momentum * F32(inverse);
}

bool Player::displaceObject(const Point3F& displacement) {
  const F32 speed = mVelocity.len();
  if (speed < 0.001f || sBalance > kMaxBalance) {
    mVelocity.set(0, 0, 0);
    return false;
  }
  // The pusher has set the velocity: move along it for the time that covers the displacement.
  const F32 dt = displacement.len() / speed;
  // The pusher's tick, not this player's: a callback of the move that deletes the player is held
  // until the move is over.
  holdDelete();
  sBalance++;
  const bool result = updatePos(dt);
  sBalance--;
  mInterp.pos = getPosition();
  mInterp.posVec.set(0, 0, 0);
  return releaseDelete() && result;
}

void Player::applyImpulse(const Point3F&, const Point3F& impulse) {
  setVelocity(mVelocity + impulse / mMass);
}
