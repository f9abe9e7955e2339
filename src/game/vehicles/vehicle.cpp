// Vehicle: life cycle, the tick, integration sub-steps, impacts and resting contacts, triggers,
// water callbacks and the client's dust, damage smoke and froth (vehicle.h).
#include "game/vehicles/vehicle.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/items/item.h"
#include "game/mission/trigger.h"
#include "game/player/player.h"
#include "graphics/materialPropertyMap.h"
#include "scene/sceneContainer.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// Simulates a vehicle on server and client and drives its client effects. processTick finishes a
// pending warp or picks a move, updateMove turns that into steering, throttle and jetting, and
// updatePos then runs once per sub-step over a shared working set. A sub-step gathers forces,
// resolves contacts and integrates mRigid; afterwards the server runs callbacks and the client
// plays sounds. The pose reaches the scene object only after the last sub-step, through mDelta.
// Callbacks can delete the vehicle, so the tick checks for that before going on. advanceTime
// separately feeds the dust, smoke and froth emitters.
IMPLEMENT_CONOBJECT(Vehicle);

// rigidSim::findTriggers builds its own mask from the same three types, so a change here does not
// reach that search.
const U32 Vehicle::sTriggerMask =
    U32(TriggerObjectType) | U32(ItemObjectType) | U32(CorpseObjectType);
// Running totals over all vehicles: one counts updatePos calls, the other the ticks that get as
// far as building a working set.
U32 Vehicle::sSubSteps = 0;
U32 Vehicle::sWorkingSetBuilds = 0;

using rigidSim::kTickSec;

Vehicle::Vehicle() {
  mTypeMask |= VehicleObjectType;
  // The body starts still and upright whatever its constructor left.
  rigidSim::initBody(&mRigid, &mCollisionList, &mContacts);
}

Vehicle::~Vehicle() = default;

void Vehicle::initPersistFields() {
  Parent::initPersistFields();
  addField("disableMove", TypeBool, Offset(mDisableMove, Vehicle));
}

bool Vehicle::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Copies mObjToWorld, so the object's transform must be in place by now; later moves go through
  // setTransform.
  rigidSim::startBody(&mRigid, &mDelta, mObjToWorld);
  if (isClientObject())
    createEmitters();
  rigidSim::initConvex(&mConvex, this, mObjBox, mObjScale);
  return true;
}

void Vehicle::onRemove() {
  // Listed by hand: an emitter member added to createEmitters must be added here too, or it is not
  // released.
  ParticleEmitter** slots[] = {&mDustEmitter,       &mDamageEmitters[0], &mDamageEmitters[1],
                               &mDamageEmitters[2], &mSplashEmitters[0], &mSplashEmitters[1]};
  rigidSim::releaseEffects(slots, sizeof(slots) / sizeof(slots[0]), &mWaterWakeHandle);
  Parent::onRemove();
}

void Vehicle::createEmitters() {
  struct Slot {
    ParticleEmitterData* data;
    ParticleEmitter** emitter;
    const char* message;
  };
  const char* const dust = "Could not register dust emitter for class: %s";
  const char* const damage = "Could not register damage emitter for class: %s";
  const char* const splash = "Could not register splash emitter for class: %s";
  // Pairs each datablock entry with the member that receives its emitter. Entries the datablock
  // leaves empty are skipped by createEmitter.
  const Slot slots[] = {
      {mDataBlock->dustEmitter, &mDustEmitter, dust},
      {mDataBlock->damageEmitter[0], &mDamageEmitters[0], damage},
      {mDataBlock->damageEmitter[1], &mDamageEmitters[1], damage},
      {mDataBlock->damageEmitter[2], &mDamageEmitters[2], damage},
      {mDataBlock->splashEmitter[0], &mSplashEmitters[0], splash},
      {mDataBlock->splashEmitter[1], &mSplashEmitters[1], splash},
  };
  for (const Slot& s : slots)
    rigidSim::createEmitter(getId(), s.data, s.emitter, s.message, mDataBlock->getName());
}

bool Vehicle::onNewDataBlock(GameBaseData* data) {
  // Assigned before the checks, so a datablock of another type leaves mDataBlock null. processTick
  // and advanceTime test for that.
  mDataBlock = dynamic_cast<VehicleData*>(data);
  if (!mDataBlock || !Parent::onNewDataBlock(data))
    return false;
  rigidSim::setupBody(&mRigid, mDataBlock->mass, mDataBlock->bodyFriction,
                      mDataBlock->bodyRestitution, mDataBlock->massCenter);
  return true;
}

// ---- transform and body access -----------------------------------------------------------------

void Vehicle::setTransform(const MatrixF& mat) {
  // Moves the body along with the object; otherwise the next tick would put the object back at the
  // body's old place.
  mRigid.setTransform(mat);
  Parent::setTransform(mat);
  // A resting body skips collision and integration, so it has to be woken or it would hang at its
  // new place. The old contacts do not apply there.
  mRigid.atRest = false;
  mContacts.count = 0;
}

void Vehicle::setPosition(const Point3F& pos, const QuatF& rot) {
  // Calls the SceneObject version on purpose: Vehicle::setTransform would reset the body's pose
  // and wake it on every tick.
  SceneObject::setTransform(rigidSim::poseMatrix(pos, rot));
}

void Vehicle::setRenderPosition(const Point3F& pos, const QuatF& rot) {
  SceneObject::setRenderTransform(rigidSim::poseMatrix(pos, rot));
}

Point3F Vehicle::getVelocity() const { return mRigid.linearVelocity; }

void Vehicle::applyImpulse(const Point3F& pos, const Point3F& impulse) {
  // Turns the world position into an arm from the centre of mass. A hit exactly there has a zero
  // arm and so adds no spin.
  mRigid.applyImpulse(pos - mRigid.worldCenterOfMass, impulse);
}

void Vehicle::setEnergyLevel(F32 energy) {
  Parent::setEnergyLevel(energy);
  // Marks the energy as changed for the next ghost update.
  setMaskBits(EnergyMask);
}

void Vehicle::disableCollision() {
  // Passengers and other mounted objects go along, so that queries made for the vehicle do not hit
  // them. Each call needs its matching enableCollision.
  Parent::disableCollision();
  for (S32 i = 0; i < getMountedObjectCount(); i++)
    if (ShapeBase* obj = getMountedObject(i))
      obj->disableCollision();
}

void Vehicle::enableCollision() {
  Parent::enableCollision();
  for (S32 i = 0; i < getMountedObjectCount(); i++)
    if (ShapeBase* obj = getMountedObject(i))
      obj->enableCollision();
}

// ---- the tick ----------------------------------------------------------------------------------

void Vehicle::processTick(const Move* move) {
  Parent::processTick(move);
  if (isDeletedDuringTick() || !mDataBlock)
    return;

  Move aiMove = NullMove;
  // On the server an AI move replaces whatever move was passed in. aiMove lives to the end of this
  // function, so the pointer stays valid.
  if (isServerObject() && getAIMove(&aiMove))
    move = &aiMove;

  // A warp tick only slides the object toward the received state: no move is applied, no forces
  // act and the body itself stays untouched.
  if (mDelta.warpCount < mDelta.warpTicks) {
    rigidSim::warpStep(mDelta, getPosition());
    setPosition(mDelta.pos, mDelta.newRot);
    return;
  }

  if (!move) {
    if (isGhost()) {
      // A ghost without news runs on its last move until its prediction ticks are used up.
      if (mPredictionCount-- <= 0)
        return;
      move = &mDelta.move;
    } else {
      // updateMove recognises this case by the address, so it must be NullMove itself and not a
      // copy.
      move = &NullMove;
    }
  }

  updateMove(move);
  if (isDeletedDuringTick())
    return;

  // updateMove has already stored the move in mDelta, hence the argument. The call must come
  // before the first sub-step changes the body.
  rigidSim::beginTick(mDelta, mRigid, mDelta.move);

  // A negative count is refused by preload; a received one is taken as none.
  const S32 steps = rigidSim::subSteps(mDataBlock->integration);
  sWorkingSetBuilds++;
  rigidSim::buildWorkingSet(*this, mConvex, mRigid, getCollisionMask());
  // With four steps each one gets 0.002 s. With none the loop is skipped, so nothing is divided by
  // zero and the body keeps its pose.
  for (S32 i = 0; i < steps; i++) {
    updatePos(kTickSec / F32(steps));
    if (isDeletedDuringTick())
      return;
  }

  rigidSim::endTick(mDelta, mRigid);
  // Only now does the object follow the body; until here its transform is the one from before the
  // sub-steps.
  setPosition(mDelta.pos, mDelta.newRot);
  setMaskBits(PositionMask);
  updateContainer();
}

void Vehicle::updateMove(const Move* move) {
  // Kept so that a ghost without news can repeat it. In that case move already points here and the
  // copy changes nothing.
  mDelta.move = *move;

  if (getDamageState() == Enabled) {
    setImageTriggerState(0, move->trigger[0]);
    setImageTriggerState(1, move->trigger[1]);
  }

  // Disabling moves freezes the throttle at its last value; steering, image triggers and jets
  // still follow the move.
  if (!mDisableMove)
    mThrottle = move->y;

  const F32 max = mDataBlock->maxSteeringAngle;
  // Compares addresses, not contents. Only a tick without a move centres the steering; a real move
  // with zero yaw and pitch keeps the previous angles.
  if (move == &NullMove) {
    mSteering.set(0, 0);
  } else {
    if (move->yaw != 0.0f)
      mSteering.x = move->yaw > max ? max : (move->yaw < -max ? -max : move->yaw);
    if (move->pitch != 0.0f)
      mSteering.y = move->pitch > max ? max : (move->pitch < -max ? -max : move->pitch);
  }

  if (move->trigger[3]) {
    // Starting needs minJetEnergy, going on needs only what is left. With a minimum of 10 and a
    // drain of 3, energy runs 10, 7, 4, 1, 0; jetting then ends and cannot restart until the level
    // is back at 10.
    if (!mJetting && getEnergyLevel() >= mDataBlock->minJetEnergy)
      mJetting = true;
    if (mJetting) {
      F32 energy = getEnergyLevel() - mDataBlock->jetEnergyDrain;
      if (energy < 0.0f) {
        energy = 0.0f;
        mJetting = false;
      }
      setEnergyLevel(energy);
    }
  } else {
    mJetting = false;
  }
}

void Vehicle::updatePos(F32 dt) {
  sSubSteps++;
  // Saved before forces and impulses act, so that the speed change below covers the whole
  // sub-step.
  const Point3F origVelocity = mRigid.linearVelocity;

  // Forces belong to one sub-step; left in place, they would add up over the tick.
  mRigid.clearForces();
  updateForces(dt);

  bool collided = false;
  if (!mRigid.atRest) {
    collided = updateCollision(dt);
    // Runs after the contacts are resolved and may put the body to rest, which is why atRest is
    // tested again before integrating.
    rigidSim::restTest(mRigid, mCollisionList, &mRestCount, sVehicleGravity, dt);
  }

  if (!mRigid.atRest)
    mRigid.integrate(dt);

  const F32 speedChange = (mRigid.linearVelocity - origVelocity).len();
  if (isServerObject()) {
    // Trigger, collision and impact callbacks can each delete the vehicle, so every stage is
    // followed by a check before members are used again.
    rigidSim::findTriggers(*this, mConvex);
    if (isDeletedDuringTick())
      return;
    notifyCollision();
    if (isDeletedDuringTick())
      return;

    if (collided && speedChange > mDataBlock->minImpactSpeed) {
      onImpact(mRigid.linearVelocity - origVelocity);
      if (isDeletedDuringTick())
        return;
    }

    liquidCallbacks(&mInLiquid);
  } else {
    if (collided) {
      AudioProfile* sound = rigidSim::impactSound(
          speedChange, mDataBlock->softImpactSpeed, mDataBlock->hardImpactSpeed,
          mDataBlock->bodySound[VehicleData::SoftImpactSound],
          mDataBlock->bodySound[VehicleData::HardImpactSound]);
      if (sound)
        alxPlay(sound, &getTransform());
    }

    const VehicleData& d = *mDataBlock;
    // The order is fixed by waterSound: exit first, then the entries from soft to hard.
    const F32 speeds[] = {d.exitSplashSoundVelocity, d.softSplashSoundVelocity,
                          d.mediumSplashSoundVelocity, d.hardSplashSoundVelocity};
    if (AudioProfile* splash = rigidSim::waterSound(&mInLiquid, mWaterCoverage,
                                                    mRigid.linearVelocity.len(), speeds,
                                                    d.waterSound))
      alxPlay(splash, &getTransform());
  }
}

bool Vehicle::updateCollision(F32 dt) {
  rigidSim::queryHull(mConvex, mRigid, getScale(), mDataBlock->collisionTol, &mCollisionList,
                      &mHullTransform);
  // Impulses come first, so a contact whose approach they have stopped can be held as a resting
  // one in the same sub-step.
  const bool collided = resolveCollision(mRigid, mCollisionList);
  resolveContacts(mRigid, mCollisionList, dt);
  return collided;
}

bool Vehicle::resolveCollision(Rigid& rigid, CollisionList& list) {
  return rigidSim::resolveCollision(*this, rigid, list, tolerances());
}

bool Vehicle::resolveContacts(Rigid& rigid, CollisionList& list, F32 dt) {
  rigidSim::resolveContacts(rigid, list, tolerances(), dt);
  return true;
}

bool Vehicle::resolveDisplacement(Rigid& rigid, CollisionState* state, F32 dt) {
  // The state names its two sides in no fixed order, so the side that is not this vehicle is
  // picked.
  SceneObject* obj = state->a->getObject() == this ? state->b->getObject() : state->a->getObject();
  if (!obj || !obj->isDisplacable() || !(obj->getTypeMask() & ShapeBaseObjectType))
    return false;
  ShapeBase* other = static_cast<ShapeBase*>(obj);
  const F32 otherMass = other->getMass();
  // Offers the other object slightly more than the vehicle's own momentum. Mass 200 at speed 3
  // gives 660, which moves an object of mass 100 at 6.6.
  Point3F p = rigid.linearVelocity * rigid.mass * 1.1f;
  const Point3F p0 = other->getMomentum();
  Point3F u = p / otherMass;
  Point3F mine, theirs;
  getWorldBox().getCenter(&mine);
  other->getWorldBox().getCenter(&theirs);
  const Point3F toOther = theirs - mine;
  // When the vehicle moves away from the other object or would barely push it, a push of speed 1
  // straight away from the vehicle's centre is used instead.
  if (mDot(mine - theirs, p) >= 0.0f || u.len() < 0.01f) {
    Point3F dir = toOther;
    dir.normalizeSafe();
    p = dir * otherMass;
    u = p / otherMass;
  }
  other->setMomentum(p);
  if (other->displaceObject(u * 1.1f * dt)) {
    // The other object's velocity before the push minus the one it was given.
    queueCollision(other, (p0 - p) / otherMass);
    return true;
  }
  return false;
}

// ---- triggers, items and corpses ---------------------------------------------------------------

void Vehicle::findCallbackOf(SceneObject* obj) { rigidSim::findCallback(*this, obj); }

// ---- client effects ----------------------------------------------------------------------------

void Vehicle::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (!mDataBlock)
    return;
  updateLiftoffDust(dt);
  updateDamageSmoke(dt);
  updateFroth(dt);
  // The chase camera trails the motion: at a steady velocity v it settles at
  // -v cameraLag / cameraDecay.
  mCameraOffset -= (mRigid.linearVelocity * mDataBlock->cameraLag +
                    mCameraOffset * mDataBlock->cameraDecay) * dt;
}

void Vehicle::updateLiftoffDust(F32 dt) {
  if (!mDustEmitter || !getContainer())
    return;
  const Point3F start = getPosition();
  // Dust appears only while terrain lies within triggerDustHeight straight below the vehicle.
  const Point3F end = start - Point3F(0, 0, mDataBlock->triggerDustHeight);
  RayInfo hit;
  if (!getContainer()->castRay(start, end, TerrainObjectType, &hit))
    return;
  MaterialPropertyMap* map = nullptr;
  if (Sim::findObject("MaterialPropertyMap", map))
    if (const MaterialPropertyMap::MapEntry* entry = map->getMapEntryFromIndex(hit.material)) {
      // The map supplies two colours; transparent white fills the other two of the four. Without a
      // map or an entry the emitter keeps the colours it had.
      const ColorF colors[4] = {entry->colors[0], entry->colors[1], ColorF{1, 1, 1, 0},
                                ColorF{1, 1, 1, 0}};
      mDustEmitter->setColors(colors);
    }
  const Point3F point = hit.point + Point3F(0, 0, mDataBlock->dustHeight);
  // emitParticles takes whole milliseconds here, so a frame of 0.016 s passes 16.
  mDustEmitter->emitParticles(point, point, hit.normal, getVelocity(), U32(dt * 1000.0f), nullptr);
}

void Vehicle::updateDamageSmoke(F32 dt) {
  const F32 maxDamage = mDataBlock->maxDamage;
  // A zero maxDamage counts as undamaged, which avoids the division.
  const F32 d = maxDamage != 0.0f ? getDamageLevel() / maxDamage : 0.0f;
  // Checked from the highest level down, and the break after the first one reached keeps lower
  // levels from emitting as well.
  for (S32 level = VehicleData::NumDamageLevels - 1; level >= 0; level--) {
    if (!(d >= mDataBlock->damageLevelTolerance[level]))
      continue;
    for (S32 i = 0; i < S32(VehicleData::NumDamageEmitterAreas) &&
                    F32(i) < mDataBlock->numDmgEmitterAreas;
         i++) {
      Point3F point;
      // The offsets are in object space. Each point is tested on its own, so a half-sunk vehicle
      // can smoke at one end and bubble at the other.
      getTransform().mulP(mDataBlock->damageEmitterOffset[i], &point);
      ParticleEmitter* e =
          pointInWater(point) ? mDamageEmitters[VehicleData::BubbleEmitter] : mDamageEmitters[i];
      if (e)
        e->emitParticles(point, point, Point3F(0, 0, 1), getVelocity(), U32(dt * 1000.0f),
                         nullptr);
    }
    break;
  }
}

bool Vehicle::collidingWithWater(Point3F* waterHit) {
  if (!getContainer())
    return false;
  const Point3F pos = getPosition();
  const F32 height = fabsf(mObjBox.max.z - mObjBox.min.z);
  RayInfo hit;
  // Casts down from one object height above the position, so water is found only if its surface
  // lies in between. For height 2 and z 5, a surface at 6 is hit and one at 8 is not.
  if (!getContainer()->castRay(pos + Point3F(0, 0, height), pos, WaterObjectType, &hit))
    return false;
  *waterHit = hit.point;
  return true;
}

void Vehicle::updateFroth(F32 dt) {
  const Point3F v = getVelocity();
  Point3F hit;
  if (!collidingWithWater(&hit)) {
    // Out of the water the wake loop must end here, and clearing the handle lets it start again on
    // the next entry.
    if (mWaterWakeHandle) {
      alxStop(mWaterWakeHandle);
      mWaterWakeHandle = 0;
    }
    return;
  }
  F32 speed = v.len();
  if (speed < mDataBlock->splashVelEpsilon)
    speed = 0.0f;
  // The fraction is dropped: 0.016 s at speed 10 with a splashFreqMod of 300 gives 48, while a
  // speed below splashVelEpsilon gives 0.
  const U32 count = U32(dt * speed * mDataBlock->splashFreqMod);
  // Started once and then kept; the handle prevents a new loop each frame, and the matrix call
  // below moves the sound with the vehicle.
  if (!mWaterWakeHandle && mDataBlock->waterSound[VehicleData::Wake])
    mWaterWakeHandle = alxPlay(mDataBlock->waterSound[VehicleData::Wake], &getTransform());
  if (mWaterWakeHandle)
    alxSourceMatrixF(mWaterWakeHandle, &getTransform());
  for (ParticleEmitter* e : mSplashEmitters)
    if (e)
      e->emitParticles(hit, hit, Point3F(0, 0, 1), v, count, nullptr);
}
