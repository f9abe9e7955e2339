// FlyingVehicleData and FlyingVehicle: fields, preload, packet, moves and the flight ceiling, the
// force model with its hover jet, the ghost update, the control-object packet and the client's
// jet animation, jet and contrail particles and loops (flyingVehicle.h).
#include "game/vehicles/flyingVehicle.h"

#include <math.h>

#include "collision/planeExtractorPolyList.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/mission/missionArea.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// Simulates and draws a vehicle that hangs on a hover jet. On each move `updateMove` turns the
// input into steering, thrust, a thrust direction and the ceiling factor; `updateForces` then
// reads those members to build the rigid body's force and torque from zero. The thrust direction
// and the hover-height switch also travel in the ghost update, and on clients `updateJet` uses the
// direction and `mJetting` to run jet threads, particles and sound through the shared
// `vehicleJets` helpers. The datablock must have been through `preload` first, because node
// indices, resolved references and `maxSpeed` are derived there.
IMPLEMENT_CO_DATABLOCK_V1(FlyingVehicleData);
IMPLEMENT_CO_NETOBJECT_V1(FlyingVehicle);

// The order is fixed by the index users: two nodes for each entry of `kFlyingJets`, starting at 0,
// 2 and 4, then the four contrail nodes from `FirstTrailNode`. Slots 2 and 3 share a name, so both
// resolve to the same node and the backward jet emits twice from it.
const char* const FlyingVehicleData::sJetNode[MaxJetNodes] = {
    "JetNozzle0", "JetNozzle1", "JetNozzleX", "JetNozzleX", "JetNozzle2",
    "JetNozzle3", "contrail0",  "contrail1",  "contrail2",  "contrail3"};
// Each activate sequence must stand directly before its maintain sequence: `updateJet` passes the
// address of the activate slot and `vehicleJets::animate` takes the next slot as the maintain one.
const char* const FlyingVehicle::sJetSequence[JetAnimCount] = {"activateBack", "maintainBack",
                                                               "activateBot", "maintainBot"};

namespace {

// The jet of each thrust direction: its first of two nodes and its emitter.
struct FlyingJet {
  U32 firstNode;
  U32 emitter;
};
// Indexed by `ThrustDirection`, so the rows must stay in the order forward, backward, down.
const FlyingJet kFlyingJets[3] = {{0, FlyingVehicleData::ForwardJetEmitter},
                                  {2, FlyingVehicleData::BackwardJetEmitter},
                                  {4, FlyingVehicleData::DownJetEmitter}};

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

FlyingVehicleData::FlyingVehicleData() { maxSteeringAngle = 3.1415927f; }

// `maxSpeed`, the jet node indices and the collision planes are not script fields, since `preload`
// derives them. A field added here also needs a place in both `packData` and `unpackData` to reach
// clients.
void FlyingVehicleData::initPersistFields() {
  Parent::initPersistFields();
  typedef FlyingVehicleData F;
  addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], F));
  addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], F));
  addField("maneuveringForce", TypeF32, Offset(maneuveringForce, F));
  addField("horizontalSurfaceForce", TypeF32, Offset(horizontalSurfaceForce, F));
  addField("verticalSurfaceForce", TypeF32, Offset(verticalSurfaceForce, F));
  addField("autoInputDamping", TypeF32, Offset(autoInputDamping, F));
  addField("steeringForce", TypeF32, Offset(steeringForce, F));
  addField("steeringRollForce", TypeF32, Offset(steeringRollForce, F));
  addField("rollForce", TypeF32, Offset(rollForce, F));
  addField("autoAngularForce", TypeF32, Offset(autoAngularForce, F));
  addField("rotationalDrag", TypeF32, Offset(rotationalDrag, F));
  addField("autoLinearForce", TypeF32, Offset(autoLinearForce, F));
  addField("maxAutoSpeed", TypeF32, Offset(maxAutoSpeed, F));
  addField("hoverHeight", TypeF32, Offset(hoverHeight, F));
  addField("createHoverHeight", TypeF32, Offset(createHoverHeight, F));
  addField("forwardJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[ForwardJetEmitter], F));
  addField("backwardJetEmitter", TypeParticleEmitterDataPtr,
           Offset(jetEmitter[BackwardJetEmitter], F));
  addField("downJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[DownJetEmitter], F));
  addField("trailEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[TrailEmitter], F));
  addField("minTrailSpeed", TypeF32, Offset(minTrailSpeed, F));
  addField("vertThrustMultiple", TypeF32, Offset(vertThrustMultiple, F));
}

bool FlyingVehicleData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;

  // Unresolvable ids leave their slot empty without a message.
  if (!server) {
    vehicleJets::resolveIds(sound, soundId, MaxSounds);
    vehicleJets::resolveIds(jetEmitter, jetEmitterId, MaxEmitters);
  }

  // Cleared first so that a second preload does not append the same planes again.
  collisionPlanes.clear();
  if (bool(shape)) {
    if (collisionDetails.size() > 0) {
      TSShapeInstance instance(shape, false, nullptr);
      // The instance is posed at the collision detail before its polygons are collected; the
      // extractor writes the planes straight into `collisionPlanes`.
      instance.animate(collisionDetails[0]);
      PlaneExtractorPolyList planes;
      planes.mPlaneList = &collisionPlanes;
      const MatrixF identity(true);
      planes.setTransform(&identity, Point3F(1, 1, 1));
      instance.buildPolyList(&planes, collisionDetails[0]);
    }
    for (U32 i = 0; i < MaxJetNodes; i++)
      jetNode[i] = shape->findNode(sJetNode[i]);
  } else {
    for (S32& node : jetNode)
      node = -1;
  }
  // This is the speed where manoeuvring thrust and `minDrag` balance: a force of 3000 against a
  // drag of 60 gives 50. A zero `minDrag` gives infinity or NaN, which `contrailTime` tests for.
  maxSpeed = maneuveringForce / minDrag;
  return true;
}

F32 FlyingVehicleData::contrailTime(F32 u, F32 dt) const {
  // maneuveringForce / minDrag with both at 0 is no speed at all: no contrails then.
  if (!(maxSpeed > 0.0f) || !isfinite(maxSpeed))
    return 0.0f;
  // Written as a negated test so that a NaN speed also ends here.
  if (!(u > minTrailSpeed))  // at or below the trail speed (or no speed at all)
    return 0.0f;
  // The slice jumps at this point: with `maxSpeed` 50, `minTrailSpeed` 10 and a frame of 0.032, a
  // speed of 30 gives 0.032 * 20 / 50 = 0.0128, speeds just under 50 approach 0.0256, and 50
  // itself gives the whole 0.032.
  if (u >= maxSpeed)
    return dt;
  // Never more than the frame: a negative minTrailSpeed would stretch the slice past it.
  const F32 time = dt * (u - minTrailSpeed) / maxSpeed;
  // For example, `minTrailSpeed` -25 at speed 40 with `maxSpeed` 50 would give 65 / 50 = 1.3
  // frames, which is cut to one.
  return time < dt ? time : dt;
}

// The write order is the wire format and must match `unpackData` item for item. While the
// datablock is still packed its references exist as ids, so the ids are sent in place of the
// pointers.
void FlyingVehicleData::packData(BitStream* stream) {
  Parent::packData(stream);
  for (U32 i = 0; i < MaxSounds; i++)
    rigidSim::packRef(stream, packed ? nullptr : sound[i], packed ? soundId[i] : 0);
  for (U32 i = 0; i < MaxEmitters; i++)
    rigidSim::packRef(stream, packed ? nullptr : jetEmitter[i], packed ? jetEmitterId[i] : 0);
  const F32 values[] = {maneuveringForce, horizontalSurfaceForce, verticalSurfaceForce,
                        autoInputDamping, steeringForce,          steeringRollForce,
                        rollForce,        autoAngularForce,       rotationalDrag,
                        autoLinearForce,  maxAutoSpeed,           hoverHeight,
                        createHoverHeight, minTrailSpeed,         vertThrustMultiple};
  for (F32 v : values)
    stream->write(v);
}

void FlyingVehicleData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  // References wait as ids for the client's preload.
  for (U32 i = 0; i < MaxSounds; i++) {
    // Pointer and id are both reset before reading, because a reference sent as "none" leaves the
    // id variable untouched and a value from an earlier unpack would survive.
    sound[i] = nullptr;
    soundId[i] = 0;
    UNPACK_DB_ID(stream, soundId[i]);
  }
  for (U32 i = 0; i < MaxEmitters; i++) {
    jetEmitter[i] = nullptr;
    jetEmitterId[i] = 0;
    UNPACK_DB_ID(stream, jetEmitterId[i]);
  }
  // Same members in the same order as the `values` array of `packData`; swapping two here would
  // silently exchange their values on clients.
  F32* const values[] = {&maneuveringForce, &horizontalSurfaceForce, &verticalSurfaceForce,
                         &autoInputDamping, &steeringForce,          &steeringRollForce,
                         &rollForce,        &autoAngularForce,       &rotationalDrag,
                         &autoLinearForce,  &maxAutoSpeed,           &hoverHeight,
                         &createHoverHeight, &minTrailSpeed,         &vertThrustMultiple};
  for (F32* v : values)
    stream->read(v);
}

// ---- object: life cycle ------------------------------------------------------------------------

FlyingVehicle::FlyingVehicle() = default;

// The loops end here, while `onRemove` lets go of the emitters. `stopSound` skips a handle of 0,
// so a vehicle that never played anything needs no test.
FlyingVehicle::~FlyingVehicle() {
  vehicleJets::stopSound(&mJetSoundHandle);
  vehicleJets::stopSound(&mEngineSoundHandle);
}

bool FlyingVehicle::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The scene comes before the script callback, so scripts see a vehicle already in the scene;
  // `onRemove` undoes the steps in reverse and calls its script while the vehicle is still there.
  addToScene();
  if (isServerObject())
    scriptOnAdd();
  return true;
}

void FlyingVehicle::onRemove() {
  if (isServerObject())
    scriptOnRemove();
  removeFromScene();
  // Live particles fade out on their own.
  vehicleJets::releaseEmitters(mJetEmitter, FlyingVehicleData::MaxJetNodes);
  Parent::onRemove();
}

bool FlyingVehicle::onNewDataBlock(GameBaseData* data) {
  // A datablock of another class casts to null and is refused before the parent sees it.
  mDataBlock = dynamic_cast<FlyingVehicleData*>(data);
  if (!mDataBlock || !Parent::onNewDataBlock(data))
    return false;
  // Loops started from the previous datablock are stopped first; otherwise the new engine handle
  // would overwrite the old one and leave its sound with no owner.
  vehicleJets::stopSound(&mJetSoundHandle);
  vehicleJets::stopSound(&mEngineSoundHandle);
  if (isClientObject() && mDataBlock->sound[FlyingVehicleData::EngineSound])
    mEngineSoundHandle =
        alxPlay(mDataBlock->sound[FlyingVehicleData::EngineSound], &getTransform());

  // The activate threads now; the maintain threads when a jet first holds.
  mBackMaintainOn = mBottomMaintainOn = false;
  // Without a shape instance, or when the shape lacks a sequence, the index stays -1 and no thread
  // is made. The activate threads start at position 0 with time scale 0, so they rest until
  // `animate` drives them.
  for (U32 i = 0; i < JetAnimCount; i++) {
    mJetThread[i] = nullptr;
    mJetSequence[i] = mShapeInstance ? mShapeInstance->getShape()->findSequence(sJetSequence[i])
                                     : -1;
    if (mJetSequence[i] != -1 && (i == BackActivate || i == BottomActivate)) {
      mJetThread[i] = mShapeInstance->addThread();
      mShapeInstance->setSequence(mJetThread[i], mJetSequence[i], 0.0f);
      mShapeInstance->setTimeScale(mJetThread[i], 0.0f);
    }
  }
  scriptOnNewDataBlock();
  return true;
}

// The initial-update bit is what carries the switch to the driver: `packUpdate` ends early for the
// controlling client unless that bit is set.
void FlyingVehicle::useCreateHeight(bool on) {
  mCreateHeightOn = on;
  setMaskBits(InitialUpdateMask);
}

// ---- moves and forces --------------------------------------------------------------------------

F32 FlyingVehicle::ceilingFactorAt(F32 z, F32 c, F32 r) {
  // The negated test sends a NaN height to factor 1, the same as a height at or below the ceiling.
  if (!(z > c))
    return 1.0f;
  if (r == 0.0f)
    return 0.0f;
  // The divisor is ceiling plus range, so thrust fades to zero at 2c + r rather than at c + r.
  // With c = 300 and r = 100, z = 400 gives 1 - 100 / 400 = 0.75 and z = 700 gives 0.
  const F32 f = 1.0f - (z - c) / (c + r);
  return f > 0.0f ? f : 0.0f;
}

F32 FlyingVehicle::hoverJetForce(F32 w, F32 h, F32 jetForce) {
  // With a weight of 2000, h = 1 gives 2000 - 0.1 * 2000 = 1800, so the vehicle slowly sinks. At h
  // = -0.2 and a jet force of 3000 the result is 2000 + 600 = 2600, which lifts it back.
  return h > 0.0f ? w - kHoverReduction * w * h : w + jetForce * -h;
}

void FlyingVehicle::updateMove(const Move* move) {
  Parent::updateMove(move);
  if (move == &NullMove)
    mSteering.set(0, 0);
  // Below `maxAutoSpeed` the steering is scaled once per move; a damping of 0.9 turns 0.5 into
  // 0.45, and the default of 1 changes nothing.
  if (mRigid.linearVelocity.len() < mDataBlock->maxAutoSpeed)
    mSteering *= mDataBlock->autoInputDamping;

  // Starting from 1 means a mission without the named area has no ceiling. `ceilingFactorAt`
  // returns exactly 1 at or below the ceiling, which the comparison at the end of this method
  // relies on.
  mCeilingFactor = 1.0f;
  MissionArea* area = nullptr;
  if (Sim::findObject("MissionArea", area))
    mCeilingFactor = ceilingFactorAt(mRigid.position.z, area->getFlightCeiling(),
                                     area->getFlightCeilingRange());

  mThrust.set(move->x, move->y);
  // With no forward or backward input the direction is down, so a jet fired alone lifts the
  // vehicle.
  if (move->y != 0.0f)
    mThrustDirection = move->y > 0.0f ? ThrustForward : ThrustBackward;
  else
    mThrustDirection = ThrustDown;
  // Above the ceiling the jet is off; the energy it took this tick stays spent.
  if (mCeilingFactor != 1.0f)
    mJetting = false;
}

// With a hover height of 2 the ray is 12 long. A hit at t = 0.5 gives (6 - 2) / 10 = 0.4, a hit 2
// units down gives 0, and no hit or no container leaves t at 1 and gives 1.
F32 FlyingVehicle::getHeight() {
  const F32 hover = mCreateHeightOn ? mDataBlock->createHoverHeight : mDataBlock->hoverHeight;
  const F32 reach = hover + kHeightScale;
  const Point3F start = getPosition();
  const Point3F end = start - Point3F(0, 0, reach);
  F32 t = 1.0f;
  if (Container* container = getContainer()) {
    // The ray starts inside the vehicle, so its own collision is switched off for the cast and
    // must be restored whether or not something was hit.
    disableCollision();
    RayInfo hit;
    if (container->castRay(start, end, sServerCollisionMask, &hit))
      t = hit.t;
    enableCollision();
  }
  return (reach * t - hover) / kHeightScale;
}

void FlyingVehicle::updateForces(F32 dt) {
  const FlyingVehicleData& d = *mDataBlock;
  MatrixF mat(true);
  mRigid.getTransform(&mat);
  Point3F xv, yv, zv;
  mat.getColumn(0, &xv);
  mat.getColumn(1, &yv);
  mat.getColumn(2, &zv);
  const Point3F& v = mRigid.linearVelocity;
  const F32 speed = v.len();
  const F32 m = mRigid.mass;
  const F32 g = sFlyingVehicleGravity;
  const F32 k = mCeilingFactor;

  // Cleared on each step so the body does not count as resting, since the hover jet and gravity
  // have to keep balancing each other.
  mRigid.atRest = false;
  Point3F force(0, 0, g * m * mGravityMod);
  Point3F torque(0, 0, 0);

  force -= v * d.minDrag;
  torque -= mRigid.angularMomentum * Rigid::angularDrag(d.rotationalDrag, dt);

  // Automatic stabilisation: level the nose and brake forward and sideways motion.
  if (speed < d.maxAutoSpeed) {
    // The strength falls linearly from 1 at rest to 0 at `maxAutoSpeed`: at speed 5 of 15 it is
    // 2/3. Entering this branch with a speed of 0 or more implies a positive `maxAutoSpeed`, so
    // the division is defined.
    const F32 a = 1.0f - speed / d.maxAutoSpeed;
    // `yv.z` is positive with the nose up, and the torque about minus the x axis then turns it
    // down.
    torque -= xv * (d.autoAngularForce * a * yv.z);
    const F32 l = d.autoLinearForce * a;
    force -= yv * (l * mDot(yv, v));
    force -= xv * (l * mDot(xv, v));
  }

  // Gravity is negative, so the first argument is the weight as a positive number. The push
  // follows the vehicle's own up axis, so a tilted vehicle is also driven sideways.
  force += zv * hoverJetForce(-g * m * mGravityMod, getHeight(), d.jetForce);

  // Total speed times the component along the axis makes the resistance grow with the square of
  // speed: speed 20 with 5 of it sideways and a coefficient of 2 gives 200.
  force -= xv * (speed * mDot(xv, v) * d.horizontalSurfaceForce);
  force -= zv * (speed * mDot(zv, v) * d.verticalSurfaceForce);

  if (mJetting) {
    if (mThrustDirection == ThrustForward)
      force += yv * (d.jetForce * k);
    else if (mThrustDirection == ThrustBackward)
      force -= yv * (d.jetForce * k);
    else
      force += zv * (d.jetForce * d.vertThrustMultiple * k);
  }

  // Manoeuvring thrust needs no jet and so keeps working above the ceiling, weakened by the
  // ceiling factor.
  force += yv * (mThrust.y * d.maneuveringForce * k);
  force += xv * (mThrust.x * d.maneuveringForce * k);

  // Signed squares of the steering angles' shares of their maximum.
  const F32 max = d.maxSteeringAngle;
  const F32 p = max != 0.0f ? mSteering.x / max : 0.0f;
  const F32 q = max != 0.0f ? mSteering.y / max : 0.0f;
  // Multiplying by the absolute value squares the share but keeps its sign: -0.5 becomes -0.25,
  // while full deflection stays 1, so small inputs steer gently.
  const F32 ps = p * fabsf(p);
  const F32 qs = q * fabsf(q);
  torque -= xv * (qs * d.steeringForce);
  torque -= zv * (ps * d.steeringForce);
  torque += yv * (ps * d.steeringRollForce);

  // Levels the roll and banks against sideways speed. Unlike the nose levelling above, it works at
  // any speed.
  torque += yv * (d.autoAngularForce * xv.z - d.rollForce * mDot(xv, v));

  force += mAppliedForce;
  // Gravity's negative sign makes this an upward force: buoyancy 0.5 on a mass of 100 with a
  // gravity modifier of 1 adds 1000.
  force -= Point3F(0, 0, mBuoyancy * g * m * mGravityMod);
  force -= v * mRigid.linearDrag(mDrag, dt);

  // Assigned rather than added, so whatever must act during this step has to be summed into the
  // locals before this point.
  mRigid.force = force;
  mRigid.torque = torque;
}

// ---- network -----------------------------------------------------------------------------------

U32 FlyingVehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The driver's own client keeps its own values.
  if (stream->writeFlag(getControllingClient() &&
                        static_cast<NetConnection*>(getControllingClient()) == connection &&
                        !(mask & InitialUpdateMask)))
    return retMask;
  // From here on the fields must match the reads in `unpackUpdate`. Three bits hold 0 to 7 while
  // the directions use 0 to 2, hence the check on the receiving side.
  stream->writeFlag(mCreateHeightOn);
  stream->writeInt(mThrustDirection, 3);
  return retMask;
}

void FlyingVehicle::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // The sender wrote nothing after a set flag, so reading further would consume bits that belong
  // to the next data.
  if (stream->readFlag())
    return;
  mCreateHeightOn = stream->readFlag();
  // Values past the last direction (a damaged update) count as the downward jet.
  const S32 direction = stream->readInt(3);
  mThrustDirection = direction <= ThrustDown ? direction : ThrustDown;
}

void FlyingVehicle::readPacketData(GameConnection* connection, BitStream* stream) {
  Parent::readPacketData(connection, stream);
  // The parent has read a new rigid body state; the object's transform and the `mDelta` pose are
  // brought to it, so that neither keeps the pose from before the packet.
  setPosition(mRigid.position, mRigid.orientation);
  mDelta.pos = mRigid.position;
  mDelta.newRot = mRigid.orientation;
}

// ---- client: jets, contrails, loops ------------------------------------------------------------

void FlyingVehicle::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (!mDataBlock)
    return;
  // The loop is started in `onNewDataBlock`; here it just follows the vehicle at full gain.
  if (mEngineSoundHandle) {
    alxSourceMatrixF(mEngineSoundHandle, &getTransform());
    alxSourcef(mEngineSoundHandle, AL_GAIN_LINEAR, 1.0f);
  }
  updateJet(dt);
}

void FlyingVehicle::updateJet(F32 dt) {
  // The back pair follows the thrust direction alone, whether or not the jet fires, while the
  // bottom pair also needs `mJetting`, since down is the direction chosen without any input.
  vehicleJets::animate(mShapeInstance, &mJetThread[BackActivate], &mJetSequence[BackActivate],
                       &mBackMaintainOn, mThrustDirection == ThrustForward, dt);
  vehicleJets::animate(mShapeInstance, &mJetThread[BottomActivate],
                       &mJetSequence[BottomActivate], &mBottomMaintainOn,
                       mThrustDirection == ThrustDown && mJetting, dt);

  // All three directions are visited on each call, because the inactive ones need the call too:
  // that is where `updateNozzles` releases their emitters.
  for (U32 dir = 0; dir < 3; dir++)
    vehicleJets::updateNozzles(*this, mJetEmitter, mDataBlock->jetNode,
                               mJetting && mThrustDirection == S32(dir), dt,
                               mDataBlock->jetEmitter[kFlyingJets[dir].emitter],
                               kFlyingJets[dir].firstNode, 2);

  Point3F forward;
  getTransform().getColumn(1, &forward);
  // The absolute value lets a vehicle flying backward leave trails as well. A slice of 0 marks the
  // trail as inactive below, which releases its emitters.
  const F32 trail = mDataBlock->contrailTime(fabsf(mDot(forward, getVelocity())), dt);
  vehicleJets::updateNozzles(*this, mJetEmitter, mDataBlock->jetNode, trail != 0.0f, trail,
                             mDataBlock->jetEmitter[FlyingVehicleData::TrailEmitter],
                             FlyingVehicleData::FirstTrailNode, FlyingVehicleData::NumTrailNodes);

  if (mDataBlock->sound[FlyingVehicleData::JetSound])
    vehicleJets::loopSound(*this, mJetting, mDataBlock->sound[FlyingVehicleData::JetSound],
                           &mJetSoundHandle);
}

// The count of 3 includes the method name and the object, so the script's one argument is
// `argv[2]`.
ConsoleMethod(FlyingVehicle, useCreateHeight, void, 3, 3, "") {
  object->useCreateHeight(dAtob(argv[2]));
}
