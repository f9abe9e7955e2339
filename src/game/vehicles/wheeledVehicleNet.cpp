// WheeledVehicle facing the network and the viewer: the ghost update, the control-object state,
// the client's frame update (wheel spin, sounds, threads, tire dust), the wheels' collision boxes
// and the tire drawing (wheeledVehicle.h).
#include <math.h>

#include "collision/abstractPolyList.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/vehicles/wheeledVehicle.h"
#include "graphics/dgl.h"
#include "graphics/materialPropertyMap.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "net/netConnection.h"
#include "scene/sceneState.h"
#include "shapes/detailManager.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/device/wiial.h"
#include "terrain/terrainBlock.h"

namespace {

// Sends a wheeled vehicle's wheel state to clients and turns it into what the viewer sees and
// hears. packUpdate and unpackUpdate form the pair for ghosts, writePacketData and readPacketData
// the pair for the controlling client, and each reader follows its writer field by field. The
// wheel count is not sent, so both ends must already agree on it. Between updates advanceTime
// spins the wheels and sums their slip and torque for the sounds, while spring threads and dust
// follow the single wheels. Collision and drawing place the tires relative to the vehicle's
// transform.
constexpr U32 kDataBlockIdBits = 10;
// Ids are sent less this base, so 3 goes out as 0 and ten bits reach up to id 1026.
constexpr U32 kFirstDataBlockId = 3;
constexpr U32 kTerrainObjectType = 0x4;  // dust rises only from terrain

}  // namespace

// ---- ghost update ------------------------------------------------------------------------------

U32 WheeledVehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  const S32 count = getWheelCount();

  if (stream->writeFlag(mask & WheelMask))
    for (S32 i = 0; i < count; i++) {
      const Wheel& wheel = mWheels[i];
      if (stream->writeFlag(wheel.tire && wheel.spring)) {
        stream->writeInt(S32(wheel.tire->getId() - kFirstDataBlockId), kDataBlockIdBits);
        stream->writeInt(S32(wheel.spring->getId() - kFirstDataBlockId), kDataBlockIdBits);
        stream->writeFlag(wheel.powered);
        stream->write(wheel.steering);
      }
    }

  // The driver's own client has the rest from its control-object state.
  if (stream->writeFlag(getControllingClient() &&
                        static_cast<NetConnection*>(getControllingClient()) == connection &&
                        !(mask & InitialUpdateMask)))
    return retMask;

  // Reached for clients other than the driver's, and for the driver's own on the initial update.
  // The brake flag depends on no mask bit.
  stream->writeFlag(mBraking);
  if (stream->writeFlag(mask & PositionMask))
    for (S32 i = 0; i < count; i++) {
      const Wheel& wheel = mWheels[i];
      stream->write(wheel.spinVelocity);
      stream->write(wheel.longitudinalDeflection);
      stream->write(wheel.lateralDeflection);
    }
  return retMask;
}

void WheeledVehicle::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  const S32 count = getWheelCount();

  if (stream->readFlag())
    for (S32 i = 0; i < count; i++) {
      Wheel& wheel = mWheels[i];
      if (!stream->readFlag())
        continue;
      const U32 tireId = U32(stream->readInt(kDataBlockIdBits)) + kFirstDataBlockId;
      const U32 springId = U32(stream->readInt(kDataBlockIdBits)) + kFirstDataBlockId;
      WheeledVehicleTire* tire = nullptr;
      WheeledVehicleSpring* spring = nullptr;
      // Both ids must resolve before the wheel is touched. Otherwise the connection's error is set
      // and reading stops, with the rest of this update still in the stream.
      if (!Sim::findObject(tireId, tire) || !Sim::findObject(springId, spring)) {
        NetConnection::setLastError("Invalid packet WheeledVehicle::unpackUpdate()");
        return;
      }
      wheel.tire = tire;
      wheel.spring = spring;
      wheel.powered = stream->readFlag();
      stream->read(&wheel.steering);
      // The wheel owns its instance, so the old one is deleted on each wheel update, even if the
      // tire is the same. A tire with no shape leaves null, which the drawing code skips.
      delete wheel.shapeInstance;
      wheel.shapeInstance = bool(tire->shape) ? new TSShapeInstance(tire->shape, true, nullptr)
                                              : nullptr;
    }

  if (stream->readFlag())
    return;
  mBraking = stream->readFlag();
  if (stream->readFlag())
    for (S32 i = 0; i < count; i++) {
      Wheel& wheel = mWheels[i];
      stream->read(&wheel.spinVelocity);
      stream->read(&wheel.longitudinalDeflection);
      stream->read(&wheel.lateralDeflection);
    }
}

// ---- control-object state ----------------------------------------------------------------------

void WheeledVehicle::writePacketData(GameConnection* connection, BitStream* stream) {
  Parent::writePacketData(connection, stream);
  // No mask applies here: braking and the wheels are written in full, along with slipping, which
  // the ghost update leaves out.
  stream->writeFlag(mBraking);
  for (S32 i = 0; i < getWheelCount(); i++) {
    const Wheel& wheel = mWheels[i];
    stream->write(wheel.spinVelocity);
    stream->write(wheel.longitudinalDeflection);
    stream->write(wheel.lateralDeflection);
    stream->writeFlag(wheel.slipping);
  }
}

void WheeledVehicle::readPacketData(GameConnection* connection, BitStream* stream) {
  Parent::readPacketData(connection, stream);
  mBraking = stream->readFlag();
  for (S32 i = 0; i < getWheelCount(); i++) {
    Wheel& wheel = mWheels[i];
    stream->read(&wheel.spinVelocity);
    stream->read(&wheel.longitudinalDeflection);
    stream->read(&wheel.lateralDeflection);
    wheel.slipping = stream->readFlag();
  }
  // Applies the position and rotation now in mRigid to the object, and gives mDelta the same
  // values so that they agree.
  setPosition(mRigid.position, mRigid.orientation);
  mDelta.pos = mRigid.position;
  mDelta.newRot = mRigid.orientation;
}

// ---- the client's frame ------------------------------------------------------------------------

F32 WheeledVehicle::squealLevel(F32 slipSum) const {
  const S32 count = getWheelCount();
  // Wheels without a tire or spring add nothing to the sum but still count: a sum of 2 over 4
  // wheels gives 0.5.
  return count > 0 ? slipSum / F32(count) : 0.0f;
}

F32 WheeledVehicle::engineLevel(F32 torqueSum) const {
  const S32 count = getWheelCount();
  // The level falls as the average torque scale rises. If sIdleEngineVolume were 0.2, a sum of 1
  // over 4 wheels would give share 0.25 and level 0.2 + 0.8 * 0.75 = 0.8, and share 1 would give
  // 0.2.
  const F32 share = count > 0 ? torqueSum / F32(count) : 0.0f;
  return sIdleEngineVolume + (1.0f - sIdleEngineVolume) * (1.0f - share);
}

F32 WheeledVehicle::enginePitch(F32 level) {
  const F32 pitch = 1.3f * (level - sIdleEngineVolume);
  return pitch < 0.4f ? 0.4f : pitch;
}

F32 WheeledVehicle::steeringThreadPos(F32 s) const {
  // The middle, 0.5, is straight ahead and also the answer when there is no limit to divide by.
  // Squaring s but keeping its sign softens small angles: with a limit of 0.5, s = 0.5 gives 0.25,
  // s = 0.1 gives 0.49 and s = -0.5 gives 0.75.
  const F32 max = mDataBlock ? mDataBlock->maxSteeringAngle : 0.0f;
  return max != 0.0f ? 0.5f - 0.5f * (s * mFabs(s) / max) : 0.5f;
}

void WheeledVehicle::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (!mDataBlock)
    return;
  extendWheels(false);

  F32 slipSum = 0.0f, torqueSum = 0.0f;
  for (S32 i = 0; i < getWheelCount(); i++) {
    Wheel& wheel = mWheels[i];
    if (!wheel.tire || !wheel.spring)
      continue;
    // spinPosition counts turns, hence the division by 2 pi. Taking off the floor wraps it in both
    // directions: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    wheel.spinPosition += wheel.spinVelocity * dt / M_2PI_F;
    wheel.spinPosition -= mFloor(wheel.spinPosition);
    slipSum += wheel.slip;
    torqueSum += wheel.torqueScale;
  }
  updateSquealSound(squealLevel(slipSum));
  updateEngineSound(engineLevel(torqueSum));
  updateJetSound();
  updateWheelThreads();
  updateWheelParticles(dt);

  if (mSteeringThread) {
    // advancePos moves by a distance, so the current position is subtracted to land on the target.
    const F32 target = steeringThreadPos(mSteering.x);
    mShapeInstance->advancePos(mSteeringThread, target - mShapeInstance->getPos(mSteeringThread));
  }
  if (mBrakeLightThread) {
    // Turns seconds into a fraction of the sequence: dt 0.03 at time scale 1 over 0.6 seconds
    // advances 0.05.
    const F32 duration = mShapeInstance->getDuration(mBrakeLightThread);
    if (duration > 0.0f)
      mShapeInstance->advancePos(mBrakeLightThread,
                                 mShapeInstance->getTimeScale(mBrakeLightThread) * dt / duration);
  }
}

void WheeledVehicle::updateSquealSound(F32 level) {
  AudioProfile* squeal = mDataBlock ? mDataBlock->sound[WheeledVehicleData::SquealSound] : nullptr;
  if (!squeal)
    return;
  // Below the threshold the source is stopped and its handle cleared, so the next loud enough
  // frame starts a new one.
  if (level < sMinSquealVolume) {
    if (mSquealSoundHandle) {
      alxStop(mSquealSoundHandle);
      mSquealSoundHandle = 0;
    }
    return;
  }
  if (!mSquealSoundHandle || !alxIsPlaying(mSquealSoundHandle))
    mSquealSoundHandle = alxPlay(squeal, &getTransform());
  alxSourceMatrixF(mSquealSoundHandle, &getTransform());
  alxSourcef(mSquealSoundHandle, AL_GAIN_LINEAR, level);
}

void WheeledVehicle::updateEngineSound(F32 level) {
  // Only adjusts a source that is already playing; unlike the squeal and jet sounds, it is not
  // started here.
  if (!mEngineSoundHandle || !alxIsPlaying(mEngineSoundHandle))
    return;
  alxSourceMatrixF(mEngineSoundHandle, &getTransform());
  alxSourcef(mEngineSoundHandle, AL_GAIN_LINEAR, level);
  alxSourcef(mEngineSoundHandle, AL_PITCH, enginePitch(level));
}

void WheeledVehicle::updateJetSound() {
  AudioProfile* jet = mDataBlock ? mDataBlock->sound[WheeledVehicleData::JetSound] : nullptr;
  if (!jet)
    return;
  if (!mJetting) {
    if (mJetSoundHandle) {
      alxStop(mJetSoundHandle);
      mJetSoundHandle = 0;
    }
    return;
  }
  if (!mJetSoundHandle || !alxIsPlaying(mJetSoundHandle))
    mJetSoundHandle = alxPlay(jet, &getTransform());
  alxSourceMatrixF(mJetSoundHandle, &getTransform());
}

void WheeledVehicle::updateWheelThreads() {
  for (S32 i = 0; i < getWheelCount(); i++) {
    Wheel& wheel = mWheels[i];
    if (!wheel.tire || !wheel.spring || !wheel.springThread)
      continue;
    const F32 travel = wheel.extension * wheel.spring->length;
    // Extension 0.6 on a spring of length 0.5 is 0.3 of travel, and over a springLength of 0.4
    // that gives position 0.75. Longer travel holds the end pose, 1.
    const F32 target = travel > wheel.data->springLength ? 1.0f : travel / wheel.data->springLength;
    mShapeInstance->advancePos(wheel.springThread,
                               target - mShapeInstance->getPos(wheel.springThread));
  }
}

void WheeledVehicle::updateWheelParticles(F32 dt) {
  extendWheels(true);
  const Point3F v = getVelocity();
  const F32 speed = v.len();
  // Also guards the divisions by speed and maxWheelSpeed below. The datablock is not tested here,
  // because advanceTime returns early without one.
  if (speed <= 1.0f || mDataBlock->maxWheelSpeed <= 0.0f)
    return;
  MaterialPropertyMap* map = nullptr;
  Sim::findObject("MaterialPropertyMap", map);
  const Point3F axis = v / speed;
  for (S32 i = 0; i < getWheelCount(); i++) {
    Wheel& wheel = mWheels[i];
    if (!wheel.tire || !wheel.spring || !wheel.emitter || !wheel.contact ||
        !wheel.contactObject || !(wheel.contactObject->getTypeMask() & kTerrainObjectType))
      continue;
    // Dust takes the colours of the terrain's first material.
    TerrainBlock* terrain = dynamic_cast<TerrainBlock*>(wheel.contactObject);
    const S32 index = terrain ? terrain->getMaterialPropertyIndex(0) : -1;
    const MaterialPropertyMap::MapEntry* entry =
        map && index != -1 ? map->getMapEntryFromIndex(index) : nullptr;
    if (entry) {
      const ColorF colors[4] = {entry->colors[0], entry->colors[1], ColorF{1, 1, 1, 0},
                                ColorF{1, 1, 1, 0}};
      wheel.emitter->setColors(colors);
    }
    // Slip 0.5 at speed 20, with maxWheelSpeed 40 and dt 0.032, gives 0.5 * 32 * 0.5 = 8 ms. The
    // cast drops fractions.
    const U32 ms = U32(wheel.slip * 1000.0f * dt * speed / mDataBlock->maxWheelSpeed);
    wheel.emitter->emitParticles(wheel.contactPoint, true, axis, v, ms);
  }
}

// ---- collision polygons ------------------------------------------------------------------------

bool WheeledVehicle::buildPolyList(AbstractPolyList* polyList, const Box3F& box,
                                   const SphereF& sphere) {
  Parent::buildPolyList(polyList, box, sphere);
  const MatrixF& mat = getTransform();
  for (S32 i = 0; i < getWheelCount(); i++) {
    const Wheel& wheel = mWheels[i];
    if (!wheel.tire || !wheel.spring)
      continue;
    const F32 r = wheel.tire->radius;
    Point3F hub, down;
    mat.mulP(wheel.data->pos, &hub);
    mat.mulV(Point3F(0, 0, -wheel.spring->length), &down);
    MatrixF at = mat;
    // Lowers the box from the mounting point along the vehicle's own down direction. Only the
    // translation column changes, so steering and spin do not turn the box.
    at.setColumn(3, hub + down * wheel.extension);
    polyList->setTransform(&at, Point3F(1, 1, 1));
    polyList->addBox(Box3F(Point3F(-0.5f * r, -r, -r), Point3F(0.5f * r, r, r)));
  }
  // Also true when the list holds only the body's polygons from Parent.
  return !polyList->isEmpty();
}

// ---- drawing -----------------------------------------------------------------------------------

bool WheeledVehicle::prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                                     bool modifyBaseZone) {
  const bool result = Parent::prepRenderImage(state, stateKey, startZone, modifyBaseZone);
  // The tires share the body's distance and, for the player's own vehicle, its detail.
  if (!didRenderLastRender())
    return result;
  // smScreenError is a static shared by shape instances, so it is put back after the loop;
  // otherwise the small value would affect later detail choices.
  const F32 savedError = TSShapeInstance::smScreenError;
  if (isClientControlOrCarrier())
    TSShapeInstance::smScreenError = 0.001f;
  // The largest axis decides: a scale of (1, 2, 1) gives 0.5.
  const F32 largest = getMax(getMax(mObjScale.x, mObjScale.y), mObjScale.z);
  const F32 invScale = largest != 0.0f ? 1.0f / largest : 1.0f;
  for (S32 i = 0; i < getWheelCount(); i++)
    if (mWheels[i].shapeInstance)
      DetailManager::selectPotentialDetails(mWheels[i].shapeInstance, getRenderDistance(),
                                            invScale);
  TSShapeInstance::smScreenError = savedError;
  return result;
}

void WheeledVehicle::renderImage(SceneState* state, SceneRenderImage* image) {
  Parent::renderImage(state, image);
  wiiglMatrixMode(GL_MODELVIEW);
  // The vehicle's transform is pushed once, and each tire multiplies its own on top between an
  // inner push and pop, so one tire's placement does not carry into the next. Skipped wheels leave
  // before the inner push, which keeps the stack balanced.
  wiiglPushMatrix();
  dglMultMatrix(&getRenderTransform());
  for (S32 i = 0; i < getWheelCount(); i++) {
    const Wheel& wheel = mWheels[i];
    if (!wheel.shapeInstance || !DetailManager::selectCurrentDetail(wheel.shapeInstance))
      continue;
    const MatrixF tire = tireTransform(wheel);
    wiiglPushMatrix();
    dglMultMatrix(&tire);
    wheel.shapeInstance->animate();
    wheel.shapeInstance->render();
    wiiglPopMatrix();
  }
  wiiglPopMatrix();
}
