// RigidShape: life cycle, the tick, its forces, client effects, the ghost update and the
// control-object state (rigidShape.h).
#include "game/vehicles/rigidShape.h"

#include <math.h>

#include "console/console.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "scene/sceneContainer.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// Simulates a free rigid body on server and client and keeps the scene transform, sounds and
// emitters in step with it. processTick either plays one warp step or runs updatePos one or more
// times; each run gathers forces in updateForces, resolves contacts, integrates mRigid and then
// raises script callbacks on the server or plays sounds on a client. mRigid holds the physical
// state, while mDelta holds the poses that interpolateTick blends for rendering. Each network
// writer has a reader that must take the same values in the same order.
IMPLEMENT_CO_NETOBJECT_V1(RigidShape);

using rigidSim::kTickSec;

RigidShape::RigidShape() {
  mTypeMask |= VehicleObjectType;
  // The body starts still and upright whatever its constructor left.
  rigidSim::initBody(&mRigid, &mCollisionList, &mContacts);
}

RigidShape::~RigidShape() = default;

// startBody takes its pose from mObjToWorld, so the transform has to be set before registration.
// The script callback comes last, when the body, convex and scene entry all exist.
bool RigidShape::onAdd() {
  if (!Parent::onAdd() || !mDataBlock)
    return false;
  rigidSim::startBody(&mRigid, &mDelta, mObjToWorld);
  if (isClientObject()) {
    const char* const splash = "Could not register splash emitter for class: %s";
    createEmitter(mDataBlock->dustEmitter, &mDustEmitter,
                  "Could not register dust emitter for class: %s");
    createEmitter(mDataBlock->splashEmitter[0], &mSplashEmitters[0], splash);
    createEmitter(mDataBlock->splashEmitter[1], &mSplashEmitters[1], splash);
  }
  rigidSim::initConvex(&mConvex, this, mObjBox, mObjScale);
  addToScene();
  if (isClientObject())
    createEmitter(mDataBlock->dustTrailEmitter, &mTrailEmitter,
                  "Could not register dust emitter for class: %s");
  if (isServerObject())
    scriptOnAdd();
  return true;
}

// Undoes onAdd from the outside in: script runs first, while the object is still in the scene and
// its emitters still exist.
void RigidShape::onRemove() {
  if (isServerObject())
    scriptOnRemove();
  removeFromScene();
  ParticleEmitter** slots[] = {&mDustEmitter, &mSplashEmitters[0], &mSplashEmitters[1],
                               &mTrailEmitter};
  rigidSim::releaseEffects(slots, sizeof(slots) / sizeof(slots[0]), &mWaterWakeHandle);
  Parent::onRemove();
}

// Reads the datablock's name for the message, so it may run only after onAdd has checked
// mDataBlock.
void RigidShape::createEmitter(ParticleEmitterData* data, ParticleEmitter** slot,
                               const char* message) {
  rigidSim::createEmitter(getId(), data, slot, message, mDataBlock->getName());
}

bool RigidShape::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDataBlock, [&] {
    if (!Parent::onNewDataBlock(data))
      return false;
    // Reads through mDataBlock, not data, so the member must already hold the new block here.
    rigidSim::setupBody(&mRigid, mDataBlock->mass, mDataBlock->bodyFriction,
                        mDataBlock->bodyRestitution, mDataBlock->massCenter);
    return true;
  });
}

// ---- transform and body access -----------------------------------------------------------------

void RigidShape::setTransform(const MatrixF& mat) {
  mRigid.setTransform(mat);
  Parent::setTransform(mat);
  mRigid.atRest = false;
  // Contacts found at the old place say nothing about the new one.
  mContacts.count = 0;
}

// Moves only the scene object. Going through RigidShape::setTransform instead would write the pose
// back into mRigid, wake it and clear the contacts on every tick.
void RigidShape::setPosition(const Point3F& pos, const QuatF& rot) {
  SceneObject::setTransform(rigidSim::poseMatrix(pos, rot));
}

Point3F RigidShape::getVelocity() const { return mRigid.linearVelocity; }

void RigidShape::applyImpulse(const Point3F& pos, const Point3F& impulse) {
  // The body wants an arm from its centre of mass, not a world point: with the centre at (0,0,5),
  // a hit at (1,0,5) becomes (1,0,0).
  mRigid.applyImpulse(mRigid.getOriginVector(pos), impulse);
}

// The energy is not carried in the ghost update: EnergyMask is marked for whoever reads it.
void RigidShape::setEnergyLevel(F32 energy) {
  Parent::setEnergyLevel(energy);
  setMaskBits(EnergyMask);
}

void RigidShape::reset() {
  mRigid.clearForces();
  mRigid.setAtRest();
}

void RigidShape::freezeSim(bool frozen) {
  // Momenta are left alone, so a thawed body carries on with the motion it had.
  mFrozen = frozen;
  setMaskBits(FreezeMask);
}

void RigidShape::getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) {
  *min = mDataBlock->cameraMinDist;
  *max = mDataBlock->cameraMaxDist;
  offset->set(0, 0, mDataBlock->cameraOffset);
  rot->identity();
}

void RigidShape::getCameraTransform(F32* pos, MatrixF* mat) {
  rigidSim::chaseCamera(*this, mDataBlock->cameraRoll, mCameraOffset, pos, mat);
}

void RigidShape::renderImage(SceneState* state, SceneRenderImage* image) {
  Parent::renderImage(state, image);
  if (gShowBoundingBox && mDataBlock)
    rigidSim::drawDebug(*this, mDataBlock->massCenter, mCollisionList);
}

// ---- the tick ----------------------------------------------------------------------------------

void RigidShape::processTick(const Move* move) {
  Parent::processTick(move);
  if (isDeletedDuringTick() || !mDataBlock)
    return;

  // While a warp is running the tick only shifts the visible pose towards the received one; mRigid
  // is not simulated and no prediction tick is used up.
  if (mDelta.warpCount < mDelta.warpTicks) {
    rigidSim::warpStep(mDelta, getPosition());
    setPosition(mDelta.pos, mDelta.newRot);
    return;
  }

  // A ghost's count of 2 allows two more ticks, which see 2 and 1; the next sees 0 and returns. A
  // tick that comes with a move leaves the count alone.
  if (!move) {
    if (isGhost()) {
      // A ghost without news replays its last move until its prediction ticks are used up.
      if (mPredictionCount-- <= 0)
        return;
      move = &mDelta.move;
    } else {
      move = &NullMove;
    }
  }

  // During a replay *move is mDelta.move itself, so beginTick is handed a reference into the delta
  // it also receives.
  rigidSim::beginTick(mDelta, mRigid, *move);
  rigidSim::buildWorkingSet(*this, mConvex, mRigid, sCollisionMask);
  const S32 steps = rigidSim::subSteps(mDataBlock->integration);
  for (S32 i = 0; i < steps; i++) {
    updatePos(kTickSec / F32(steps));
    // A script callback inside updatePos may have deleted the object, so neither the next sub-step
    // nor the code after the loop may run.
    if (isDeletedDuringTick())
      return;
  }

  rigidSim::endTick(mDelta, mRigid);
  setPosition(mDelta.pos, mDelta.newRot);
  setMaskBits(PositionMask);
  updateContainer();
}

// Overwrites force and torque with the sum for this sub-step. Gravity and buoyancy scale with
// mass: at mass 200 and modifier 1 gravity is -4000, and a buoyancy of 0.5 gives back 2000, so a
// buoyancy of 1 floats the body exactly.
void RigidShape::updateForces(F32 dt) {
  const F32 g = sRigidShapeGravity;
  // Each sub-step starts awake, so restTest has to decide again whether the body sleeps.
  mRigid.atRest = false;
  const Point3F& v = mRigid.linearVelocity;
  Point3F force(0, 0, g * mRigid.mass * mGravityMod);
  // With vertFactor 0.25 a velocity of (10,0,-8) is braked as if it were (10,0,-2), so falling is
  // damped less than sliding.
  force -= Point3F(v.x, v.y, v.z * mDataBlock->vertFactor) * mDataBlock->dragForce;
  force += mAppliedForce;
  force += Point3F(0, 0, -mBuoyancy * g * mRigid.mass * mGravityMod);
  // The cap depends on dt, so it must be the sub-step's length, not the tick's. For a step of
  // 0.008 s an angular drag of 200 is cut to 125, which just stops the spin.
  force -= v * mRigid.linearDrag(mDrag, dt);
  mRigid.force = force;
  mRigid.torque = -mRigid.angularMomentum * Rigid::angularDrag(mDrag, dt);
}

void RigidShape::updatePos(F32 dt) {
  // A copy, since the passes below change the velocity and the difference is needed afterwards.
  const Point3F origVelocity = mRigid.linearVelocity;
  mRigid.clearForces();
  updateForces(dt);

  bool collided = false;
  // Impacts are resolved before resting contacts and the rest test, and all three use the contact
  // list that queryHull fills from the working set built in processTick.
  if (!mRigid.atRest && !mFrozen) {
    rigidSim::queryHull(mConvex, mRigid, getScale(), mDataBlock->collisionTol, &mCollisionList,
                        &mHullTransform);
    collided = rigidSim::resolveCollision(*this, mRigid, mCollisionList, tolerances());
    rigidSim::resolveContacts(mRigid, mCollisionList, tolerances(), dt);
    rigidSim::restTest(mRigid, mCollisionList, &mRestCount, sRigidShapeGravity, dt);
  }
  // Tested again because restTest may just have put the body to sleep.
  if (!mRigid.atRest && !mFrozen)
    mRigid.integrate(dt);

  // Covers the whole sub-step, gravity included, so it counts as an impact only together with
  // collided. Falling at 30 and leaving at 9 upwards gives 39, above the default minImpactSpeed of
  // 25.
  const Point3F change = mRigid.linearVelocity - origVelocity;
  if (isServerObject()) {
    rigidSim::findTriggers(*this, mConvex);
    // Every call that can reach script is followed by this test, as the object may be gone when it
    // returns.
    if (isDeletedDuringTick())
      return;
    notifyCollision();
    if (isDeletedDuringTick())
      return;
    if (collided && change.len() > mDataBlock->minImpactSpeed) {
      onImpact(change);
      if (isDeletedDuringTick())
        return;
    }
    liquidCallbacks(&mInLiquid);
  } else {
    clientSounds(collided, change.len());
  }
}

void RigidShape::clientSounds(bool collided, F32 speedChange) {
  const RigidShapeData& d = *mDataBlock;
  if (collided)
    if (AudioProfile* sound =
            rigidSim::impactSound(speedChange, d.softImpactSpeed, d.hardImpactSpeed,
                                  d.bodySound[RigidShapeData::SoftImpactSound],
                                  d.bodySound[RigidShapeData::HardImpactSound]))
      alxPlay(sound, &getTransform());

  const F32 speeds[] = {d.exitSplashSoundVelocity, d.softSplashSoundVelocity,
                        d.mediumSplashSoundVelocity, d.hardSplashSoundVelocity};
  // On a client mInLiquid is updated here; on the server liquidCallbacks does it, so one flag
  // serves both sides.
  if (AudioProfile* splash = rigidSim::waterSound(&mInLiquid, mWaterCoverage, getVelocity().len(),
                                                  speeds, d.waterSound))
    alxPlay(splash, &getTransform());
}

// ---- client frames -----------------------------------------------------------------------------

void RigidShape::interpolateTick(F32 dt) {
  Parent::interpolateTick(dt);
  Point3F pos;
  QuatF rot;
  rigidSim::interpolate(mDelta, dt, &pos, &rot);
  SceneObject::setRenderTransform(rigidSim::poseMatrix(pos, rot));
}

// Runs per frame, not per tick. At steady velocity the camera offset settles at -velocity *
// cameraLag / cameraDecay: lag 0.5, decay 2 and speed 10 leave it 2.5 units behind.
void RigidShape::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (!mDataBlock)
    return;
  updateFroth(dt);
  // The chase camera trails the motion.
  mCameraOffset -= (mCameraOffset * mDataBlock->cameraDecay +
                    mRigid.linearVelocity * mDataBlock->cameraLag) * dt;
}

void RigidShape::updateFroth(F32 dt) {
  Point3F hit;
  const Point3F pos = getPosition();
  // The ray falls from one box height above the origin down to the origin, so it hits only while
  // the water surface lies between the two. A body clear of the water or well below it makes no
  // froth, and its wake sound stops.
  const F32 height = fabsf(mObjBox.max.z - mObjBox.min.z);
  RayInfo ray;
  if (!getContainer() ||
      !getContainer()->castRay(pos + Point3F(0, 0, height), pos, WaterObjectType, &ray)) {
    if (mWaterWakeHandle) {
      alxStop(mWaterWakeHandle);
      mWaterWakeHandle = 0;
    }
    return;
  }
  hit = ray.point;
  const Point3F v = getVelocity();
  F32 speed = v.len();
  if (speed < mDataBlock->splashVelEpsilon)
    speed = 0.0f;
  // At dt 0.02, speed 5 and splashFreqMod 300 this is 30. Below splashVelEpsilon it is 0, though
  // the emitters are still called.
  const U32 slice = U32(dt * speed * mDataBlock->splashFreqMod);
  AudioProfile* wake = mDataBlock->waterSound[RigidShapeData::Wake];
  if (!mWaterWakeHandle && wake)
    mWaterWakeHandle = alxPlay(wake, &getTransform());
  if (mWaterWakeHandle)
    alxSourceMatrixF(mWaterWakeHandle, &getTransform());
  for (ParticleEmitter* e : mSplashEmitters)
    if (e)
      e->emitParticles(hit, hit, Point3F(0, 0, 1), v, slice, nullptr);
}

// ---- ghost update and control-object state ------------------------------------------------------

U32 RigidShape::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  // The parent's mask is returned on every path, so state it could not send stays marked.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The controlling client predicts the rest from its control-object state.
  if (stream->writeFlag(getControllingClient() &&
                        static_cast<NetConnection*>(getControllingClient()) == connection &&
                        !(mask & InitialUpdateMask)))
    return retMask;
  // Sent whatever the mask says, because ghosts replay this move while they predict.
  mDelta.move.pack(stream);
  if (stream->writeFlag(mask & PositionMask))
    rigidSim::packBody(stream, mRigid);
  if (stream->writeFlag(mask & FreezeMask))
    stream->writeFlag(mFrozen);
  return retMask;
}

void RigidShape::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag())
    return;
  mDelta.move.unpack(stream);
  if (stream->readFlag()) {
    // Before registration there is no earlier pose to warp from, so the object is placed directly
    // and onAdd later starts the body from that transform.
    const bool added = isProperlyAdded();
    rigidSim::receiveBody(stream, &mRigid, &mDelta, &mPredictionCount, added);
    if (!added)
      setPosition(mRigid.position, mRigid.orientation);
  }
  if (stream->readFlag())
    mFrozen = stream->readFlag();
}

void RigidShape::writePacketData(GameConnection* connection, BitStream* stream) {
  Parent::writePacketData(connection, stream);
  rigidSim::writeState(stream, mRigid);
  stream->writeFlag(mContacts.count == 0);
  stream->writeFlag(mFrozen);
  // Both ends must set the same point after the state, since later compressed positions are coded
  // relative to it.
  stream->setCompressionPoint(mRigid.position);
}

void RigidShape::readPacketData(GameConnection* connection, BitStream* stream) {
  Parent::readPacketData(connection, stream);
  rigidSim::readState(stream, &mRigid);
  if (stream->readFlag())
    mContacts.count = 0;
  // The tensor comes first: it depends on the received orientation, and updateVelocity uses it to
  // turn angular momentum into angular velocity.
  mRigid.updateInertialTensor();
  mRigid.updateVelocity();
  mRigid.updateCenterOfMass();
  mFrozen = stream->readFlag();
  stream->setCompressionPoint(mRigid.position);
}

// ---- script interface --------------------------------------------------------------------------

ConsoleMethod(RigidShape, reset, void, 2, 2, "") { object->reset(); }

// The argument counts include the method name and the object, so the first script argument is
// argv[2].
ConsoleMethod(RigidShape, freezeSim, void, 3, 3, "") { object->freezeSim(dAtob(argv[2])); }
