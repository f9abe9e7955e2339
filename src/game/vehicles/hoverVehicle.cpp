// HoverVehicleData and HoverVehicle: fields, preload, packet, moves, the stabilizer force model,
// the ghost update and the client's sounds, jet animation and particles (hoverVehicle.h).
#include "game/vehicles/hoverVehicle.h"

#include <math.h>

#include <initializer_list>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/items/item.h"
#include "graphics/materialPropertyMap.h"
#include "math/mathTypes.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// Simulates and draws a vehicle carried by two spring-like stabilizers, one at the front and one
// at the back of its box. `updateMove` splits the input into four thrusts and a direction, and
// `updateForces` casts the stabilizer rays and sums springs, thrust, drag and alignment into the
// rigid body. Along the way it leaves `mThrustLevel` and `mFloating` behind, which `advanceTime`
// later turns into engine gain and the float sound. The `vehicleJets` functions at the end hold
// the thread, nozzle and sound handling that the flying vehicle shares. `preload` must run before
// the datablock is used, since it limits values that later serve as divisors.
IMPLEMENT_CO_DATABLOCK_V1(HoverVehicleData);
IMPLEMENT_CO_NETOBJECT_V1(HoverVehicle);

using rigidSim::packRef;

// Two nodes for each row of `kHoverJets`, starting at 0, 2 and 4. Slots 2 and 3 share a name and
// so resolve to the same node.
const char* const HoverVehicleData::sJetNode[MaxJetNodes] = {
    "JetNozzle0", "JetNozzle1", "JetNozzleX", "JetNozzleX", "JetNozzle2", "JetNozzle3"};
// Activate first, maintain second: `vehicleJets::animate` relies on this order.
const char* const HoverVehicle::sJetSequence[2] = {"activateBack", "maintainBack"};

namespace {

// The nozzle group of each thrust direction: its first nozzle (two nozzles each) and emitter.
struct JetActivation {
  U32 firstNozzle;
  U32 emitter;
};
// Indexed by thrust direction, as the loop in `updateJet` compares its counter with
// `mThrustDirection`.
const JetActivation kHoverJets[HoverVehicleData::NumThrustDirections] = {
    {0, 0}, {2, 1}, {4, 2}};

// A datablock reference read from the packet: the id, or 0 for none.
U32 readHoverRef(BitStream* stream) {
  // Must start at 0, because the macro leaves the variable alone when the packet holds no
  // reference.
  U32 id = 0;
  UNPACK_DB_ID(stream, id);
  return id;
}

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

HoverVehicleData::HoverVehicleData() = default;

// `maxThrustSpeed` and the nozzle indices are left out because `preload` derives them. A new field
// also has to be added to `packData` and `unpackData`, at the same place in both.
void HoverVehicleData::initPersistFields() {
  Parent::initPersistFields();
  typedef HoverVehicleData H;
  addField("dragForce", TypeF32, Offset(dragForce, H));
  addField("vertFactor", TypeF32, Offset(vertFactor, H));
  addField("floatingThrustFactor", TypeF32, Offset(floatingThrustFactor, H));
  addField("mainThrustForce", TypeF32, Offset(mainThrustForce, H));
  addField("reverseThrustForce", TypeF32, Offset(reverseThrustForce, H));
  addField("strafeThrustForce", TypeF32, Offset(strafeThrustForce, H));
  addField("turboFactor", TypeF32, Offset(turboFactor, H));
  addField("stabLenMin", TypeF32, Offset(stabLenMin, H));
  addField("stabLenMax", TypeF32, Offset(stabLenMax, H));
  addField("stabSpringConstant", TypeF32, Offset(stabSpringConstant, H));
  addField("stabDampingConstant", TypeF32, Offset(stabDampingConstant, H));
  addField("gyroDrag", TypeF32, Offset(gyroDrag, H));
  addField("normalForce", TypeF32, Offset(normalForce, H));
  addField("restorativeForce", TypeF32, Offset(restorativeForce, H));
  addField("steeringForce", TypeF32, Offset(steeringForce, H));
  addField("rollForce", TypeF32, Offset(rollForce, H));
  addField("pitchForce", TypeF32, Offset(pitchForce, H));
  addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], H));
  addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], H));
  addField("floatSound", TypeAudioProfilePtr, Offset(sound[FloatSound], H));
  addField("dustTrailEmitter", TypeParticleEmitterDataPtr, Offset(dustTrailEmitter, H));
  addField("dustTrailOffset", TypePoint3F, Offset(dustTrailOffset, H));
  addField("triggerTrailHeight", TypeF32, Offset(triggerTrailHeight, H));
  addField("dustTrailFreqMod", TypeF32, Offset(dustTrailFreqMod, H));
  addField("floatingGravMag", TypeF32, Offset(floatingGravMag, H));
  addField("brakingForce", TypeF32, Offset(brakingForce, H));
  addField("brakingActivationSpeed", TypeF32, Offset(brakingActivationSpeed, H));
  // The other jet emitter slots have no script field here; `updateNozzles` returns at once for a
  // slot that holds null.
  addField("forwardJetEmitter", TypeParticleEmitterDataPtr, Offset(jetEmitter[0], H));
}

bool HoverVehicleData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;

  // A NaN fails each test below and takes the smallest drag, resp. the lower end.
  if (!(dragForce > kMinDragForce)) {
    Con::warnf("HoverVehicleData::preload: dragForce must be at least 0.01");
    // This has to happen before `maxThrustSpeed` is computed below, since the drag is its divisor.
    dragForce = kMinDragForce;
  }
  if (!(vertFactor >= 0.0f && vertFactor <= 1.0f)) {
    Con::warnf("HoverVehicleData::preload: vert factor must be [0, 1]");
    // A factor of 1.5 becomes 1, while -0.2 and NaN both become 0, because NaN is not greater than
    // 1.
    vertFactor = vertFactor > 1.0f ? 1.0f : 0.0f;
  }
  if (!(floatingThrustFactor >= 0.0f && floatingThrustFactor <= 1.0f)) {
    Con::warnf("HoverVehicleData::preload: floatingThrustFactor must be [0, 1]");
    floatingThrustFactor = floatingThrustFactor > 1.0f ? 1.0f : 0.0f;
  }
  // A main force of 30, a strafe force of 20 and a drag of 5 give 10. Reverse thrust and turbo do
  // not count toward it; the stabilizer length uses this value as its upper speed.
  maxThrustSpeed = (mainThrustForce + strafeThrustForce) / dragForce;
  // A hover vehicle's centre of mass is always its origin.
  massCenter.set(0, 0, 0);

  // Sounds and jet emitters are resolved on the client alone, whereas the dust emitter below is
  // resolved on both sides.
  if (!server) {
    vehicleJets::resolveIds(sound, soundId, MaxSounds);
    vehicleJets::resolveIds(jetEmitter, jetEmitterId, NumThrustDirections);
  }
  rigidSim::resolveEmitter(dustTrailEmitter, dustTrailEmitterId, "HoverVehicleData",
                           "dustTrailEmitter");

  // A missing shape gives -1, the value `updateNozzles` skips.
  for (U32 i = 0; i < MaxJetNodes; i++)
    jetNode[i] = bool(shape) ? shape->findNode(sJetNode[i]) : -1;
  return true;
}

F32 HoverVehicleData::stabilizerLength(F32 speed) const {
  // Without thrust the length would be 0 / 0: the stabilizers then keep their rest length.
  if (!(maxThrustSpeed > 0.0f))
    return stabLenMin;
  const F32 s = speed < maxThrustSpeed ? speed : maxThrustSpeed;
  // Grows in a straight line with speed: lengths 2 to 4 with a `maxThrustSpeed` of 10 give 2 at
  // rest, 2 + 2 * (1 - 5 / 10) = 3 at speed 5, and 4 from speed 10 on, where the clamp above holds
  // it.
  return stabLenMin + (stabLenMax - stabLenMin) * (1.0f - (maxThrustSpeed - s) / maxThrustSpeed);
}

F32 HoverVehicleData::engineGain(F32 thrustLevel) const {
  const F32 m = mainThrustForce + strafeThrustForce;
  // Without thrust the engine idles.
  if (!(m > 0.0f))
    return 0.25f;
  // The gain runs from 0.25 to 1: half of m gives 0.25 + 0.75 * 0.5 = 0.625. The level can exceed
  // m, for instance through a strong reverse thrust, so it is capped to keep the gain at 1.
  return 0.25f + 0.75f * (thrustLevel < m ? thrustLevel : m) / m;
}

// Order is the wire format: 22 floats, the sound, jet and dust references, then three more floats.
// `unpackData` has to follow any change made here.
void HoverVehicleData::packData(BitStream* stream) {
  Parent::packData(stream);
  const F32 values[] = {dragForce,         vertFactor,         floatingThrustFactor,
                        mainThrustForce,   reverseThrustForce, strafeThrustForce,
                        turboFactor,       stabLenMin,         stabLenMax,
                        stabSpringConstant, stabDampingConstant, gyroDrag,
                        normalForce,       restorativeForce,   steeringForce,
                        rollForce,         pitchForce,         dustTrailOffset.x,
                        dustTrailOffset.y, dustTrailOffset.z,  triggerTrailHeight,
                        dustTrailFreqMod};
  for (F32 v : values)
    stream->write(v);
  // While the datablock is still packed, its sounds and jet emitters are known by id, so the id is
  // sent and the pointer withheld.
  for (U32 i = 0; i < MaxSounds; i++)
    packRef(stream, packed ? nullptr : sound[i], packed ? soundId[i] : 0);
  for (U32 i = 0; i < NumThrustDirections; i++)
    packRef(stream, packed ? nullptr : jetEmitter[i], packed ? jetEmitterId[i] : 0);
  packRef(stream, dustTrailEmitter, dustTrailEmitterId);
  stream->write(floatingGravMag);
  stream->write(brakingForce);
  stream->write(brakingActivationSpeed);
}

void HoverVehicleData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  // Mirrors the `values` array of `packData` entry for entry, with the dust offset as three
  // separate floats.
  F32* const values[] = {&dragForce,         &vertFactor,         &floatingThrustFactor,
                         &mainThrustForce,   &reverseThrustForce, &strafeThrustForce,
                         &turboFactor,       &stabLenMin,         &stabLenMax,
                         &stabSpringConstant, &stabDampingConstant, &gyroDrag,
                         &normalForce,       &restorativeForce,   &steeringForce,
                         &rollForce,         &pitchForce,         &dustTrailOffset.x,
                         &dustTrailOffset.y, &dustTrailOffset.z,  &triggerTrailHeight,
                         &dustTrailFreqMod};
  for (F32* v : values)
    stream->read(v);
  // Sounds and jet emitters wait as ids for the client's preload.
  for (U32 i = 0; i < MaxSounds; i++) {
    // The old pointer is dropped so that it cannot stay paired with an id that now names something
    // else.
    sound[i] = nullptr;
    soundId[i] = readHoverRef(stream);
  }
  for (U32 i = 0; i < NumThrustDirections; i++) {
    jetEmitter[i] = nullptr;
    jetEmitterId[i] = readHoverRef(stream);
  }
  UNPACK_DB_ID(stream, dustTrailEmitterId);  // a clear flag leaves the id
  stream->read(&floatingGravMag);
  stream->read(&brakingForce);
  stream->read(&brakingActivationSpeed);
}

// ---- object: life cycle ------------------------------------------------------------------------

HoverVehicle::HoverVehicle() = default;

HoverVehicle::~HoverVehicle() = default;

bool HoverVehicle::onAdd() {
  if (!Parent::onAdd())
    return false;
  addToScene();
  if (isClientObject()) {
    if (mDataBlock->dustTrailEmitter) {
      ParticleEmitter* e = new ParticleEmitter(getId());
      // The emitter is kept only if both steps succeed. On failure it is deleted here, and
      // `updateDustTrail` then finds no emitter and does nothing.
      if (e->onNewDataBlock(mDataBlock->dustTrailEmitter) && e->registerObject()) {
        mDustTrailEmitter = e;
      } else {
        Con::warnf(ConsoleLogEntry::General, "Could not register dust emitter for class: %s",
                   mDataBlock->getName());
        delete e;
      }
    }
    if (mShapeInstance) {
      TSShape* shape = mShapeInstance->getShape();
      for (U32 i = 0; i < 2; i++)
        mJetSequence[i] = shape->findSequence(sJetSequence[i]);
      // The thread waits at position 0 with time scale 0 until `animate` runs it. The maintain
      // thread is created later, at the moment the activate sequence has finished.
      if (mJetSequence[0] != -1) {
        mJetThread[0] = mShapeInstance->addThread();
        mShapeInstance->setSequence(mJetThread[0], mJetSequence[0], 0.0f);
        mShapeInstance->setTimeScale(mJetThread[0], 0.0f);
      }
    }
  }
  // Last, so the script callback meets a vehicle that is already in the scene.
  if (isServerObject())
    scriptOnAdd();
  return true;
}

void HoverVehicle::onRemove() {
  if (isServerObject())
    scriptOnRemove();
  removeFromScene();
  // Loops would go on playing after the vehicle left the scene, so they are stopped here; each
  // handle is also reset to 0.
  for (U32* handle : {&mJetSoundHandle, &mEngineSoundHandle, &mFloatSoundHandle})
    vehicleJets::stopSound(handle);
  // Live particles fade out on their own.
  vehicleJets::releaseEmitters(mJetEmitters, HoverVehicleData::MaxJetNodes);
  if (mDustTrailEmitter) {
    // The emitter deletes itself once its particles are gone, so the vehicle gives up its pointer
    // right after the call.
    mDustTrailEmitter->deleteWhenEmpty();
    mDustTrailEmitter = nullptr;
  }
  Parent::onRemove();
}

bool HoverVehicle::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDataBlock, [&] { return Parent::onNewDataBlock(data); });
}

// ---- moves and forces --------------------------------------------------------------------------

void HoverVehicle::updateMove(const Move* move) {
  Parent::updateMove(move);
  // The signed throttle is split into two values that are not negative, at most one of them above
  // 0: -0.4 gives forward 0 and backward 0.4. The sideways move is split the same way.
  mForwardThrust = mThrottle > 0.0f ? mThrottle : 0.0f;
  mBackwardThrust = mThrottle < 0.0f ? -mThrottle : 0.0f;
  mLeftThrust = move->x < 0.0f ? -move->x : 0.0f;
  mRightThrust = move->x > 0.0f ? move->x : 0.0f;
  // Taken from the move and not from the throttle. It selects jet animation and particles, while
  // the forces use the four thrust values.
  mThrustDirection = move->y > 0.0f ? ThrustForward : (move->y < 0.0f ? ThrustBackward : ThrustNone);
}

F32 HoverVehicle::getBaseStabilizerLength() const {
  return mDataBlock->stabilizerLength(mRigid.linearVelocity.len());
}

// The ray is twice the stabilizer's length, so t = 0.5 is the ground exactly at rest length. With
// length 3, t = 0.25 gives a compression of 1.5 and a full normal factor. At t = 0.75 the spring
// is slack but the factor is still 0.5, so alignment with the ground fades out gradually up to the
// end of the ray.
void HoverVehicle::stabilizerContact(F32 t, F32 length, F32* compression, F32* normalFactor) {
  *compression = t <= 0.5f ? (1.0f - 2.0f * t) * length : 0.0f;
  *normalFactor = t < 0.5f ? 1.0f : 1.0f - 2.0f * (t - 0.5f);
}

void HoverVehicle::updateForces(F32 dt) {
  const HoverVehicleData& d = *mDataBlock;
  MatrixF mat(true);
  mRigid.getTransform(&mat);
  Point3F xv, yv, zv;
  mat.getColumn(0, &xv);
  mat.getColumn(1, &yv);
  mat.getColumn(2, &zv);
  const Point3F& vel = mRigid.linearVelocity;

  const Point3F weight(0, 0, sHoverVehicleGravity * mRigid.mass * mGravityMod);
  mRigid.atRest = false;
  // Gravity is not included yet, because its strength depends on whether a ray below finds ground.
  Point3F force(0, 0, 0);

  // A sum of magnitudes for `engineGain`, in which left and right add up instead of cancelling. It
  // is taken before turbo, so jetting does not raise the engine's gain.
  mThrustLevel = mForwardThrust * d.mainThrustForce + mBackwardThrust * d.reverseThrustForce +
                 (mLeftThrust + mRightThrust) * d.strafeThrustForce;
  Point3F thrust(d.strafeThrustForce * (mRightThrust - mLeftThrust),
                 d.mainThrustForce * mForwardThrust - d.reverseThrustForce * mBackwardThrust, 0);
  // The thrust was put together in the vehicle's own axes, x to the right and y forward, and is
  // rotated into world space here without a translation.
  mat.mulV(thrust);
  if (mJetting)
    thrust *= d.turboFactor;

  const F32 length = getBaseStabilizerLength();
  // Points along the vehicle's own down axis, so the rays tilt with the body.
  Point3F extension(0, 0, -length);
  mat.mulV(extension);

  // The stabilizers at the front and the back of the object box, level with its centre.
  Point3F centre;
  mObjBox.getCenter(&centre);
  Point3F points[2] = {Point3F(centre.x, mObjBox.max.y, centre.z),
                       Point3F(centre.x, mObjBox.min.y, centre.z)};
  F32 compression[2] = {0, 0};
  F32 normalFactor[2] = {0, 0};
  bool contact[2] = {false, false};
  Point3F normal[2] = {Point3F(0, 0, 1), Point3F(0, 0, 1)};
  // The two flags differ. A ray that hits beyond rest length ends free fall but leaves the vehicle
  // floating, since nothing is compressed. Under water without a hit it is the other way round:
  // free fall stays set while the compression ends floating.
  mFloating = true;
  bool freeFall = true;
  Container* container = getContainer();
  for (U32 i = 0; i < 2; i++) {
    mat.mulP(points[i]);
    RayInfo hit;
    if (container &&
        container->castRay(points[i], points[i] + extension * 2.0f, sStabilizerMask, &hit)) {
      // A single hit by either ray is enough to restore normal gravity.
      freeFall = false;
      stabilizerContact(hit.t, length, &compression[i], &normalFactor[i]);
      contact[i] = true;
      normal[i] = hit.normal;
    }
    // Under water a stabilizer is fully compressed whatever its ray found.
    if (pointInWater(points[i]))
      compression[i] = length;
  }

  // Normalising removes the length, leaving the direction in which both springs push.
  Point3F up = -extension;
  up.normalizeSafe();
  for (U32 i = 0; i < 2; i++) {
    // The exact comparison works because `stabilizerContact` returns a plain 0 for ground beyond
    // rest length.
    if (compression[i] == 0.0f)
      continue;
    mFloating = false;
    // Applied once per compressed stabilizer: a constant of 30 and a compression of 1.5 add 45
    // along the up axis.
    force += up * (d.stabSpringConstant * compression[i]);
    const F32 along = mDot(up, vel);
    // Damping is limited in one direction only. Rising at 5 it pulls down with just 0.7 times the
    // constant, while falling at 5 it pushes up with the full 5 times, so landings are cushioned
    // without holding the vehicle down on the rebound.
    force += up * (-d.stabDampingConstant * (along < 0.7f ? along : 0.7f));
  }

  // `floatingGravMag` scales gravity only while neither ray found anything.
  force += freeFall ? weight * d.floatingGravMag : weight;

  // Coasting brake.
  const F32 speed = vel.len();
  // Dividing by speed gives the brake a constant size: velocity (3, 4, 0) with a braking force of
  // 100 yields (60, 80, 0) against the motion. The test for zero speed protects that division.
  if (mThrottle == 0.0f && mLeftThrust == 0.0f && mRightThrust == 0.0f && speed != 0.0f &&
      speed < d.brakingActivationSpeed)
    force -= vel * (d.brakingForce / speed);

  Point3F torque = -mRigid.angularMomentum * d.gyroDrag;

  // Ground alignment: turn the up axis toward the ground's normal (or upright in the air).
  auto align = [&](const Point3F& target, F32 strength) {
    // The cross product is an axis that turns the up vector toward the target, and its length
    // shrinks with the angle. Differences too small to matter are skipped, which avoids constant
    // tiny corrections.
    if ((zv - target).lenSquared() > 0.00001f)
      torque += mCross(zv, target) * strength;
  };
  if (contact[0] && contact[1]) {
    const F32 dot = mDot(normal[0], normal[1]);
    // Nearly parallel normals have a cross product close to zero and thus no usable axis, so the
    // front normal stands for both.
    if (dot > 0.999f) {
      align(normal[0], d.normalForce * normalFactor[0]);
    } else {
      Point3F axis = mCross(normal[0], normal[1]);
      axis.normalizeSafe();
      // The turn between the two normals is shared out by their factors: normals 30 degrees apart
      // with factors 1 and 0.5 give 30 * 1 / 1.5 = 20 degrees.
      const F32 angle = mAcos(dot) * normalFactor[0] / (normalFactor[0] + normalFactor[1]);
      Point3F between;
      QuatF(AngAxisF(axis, angle)).mulP(normal[1], &between);
      // Half the sum is the mean of the two factors, so the same pair pulls with 0.75 of
      // `normalForce`.
      align(between, d.normalForce * 0.5f * (normalFactor[0] + normalFactor[1]));
    }
  } else if (contact[0] || contact[1]) {
    // With one stabilizer in contact, its normal alone sets the target, weakened by its own
    // factor.
    const U32 i = contact[0] ? 0 : 1;
    align(normal[i], d.normalForce * normalFactor[i]);
  } else {
    align(Point3F(0, 0, 1), d.restorativeForce);
  }

  // Steering: yaw about the up axis, roll into the turn, pitch from the move's pitch.
  auto unit = [](Point3F v) {
    v.normalizeSafe();
    return v;
  };
  // For the vehicle's perpendicular axes these three products are the up axis, minus the forward
  // axis and the right axis. The second one therefore reverses its sign, and the roll torque ends
  // up about plus the forward axis.
  torque -= unit(mCross(xv, yv)) * (mSteering.x * d.steeringForce);
  torque -= unit(mCross(xv, zv)) * (mSteering.x * d.rollForce);
  torque -= unit(mCross(yv, zv)) * (mSteering.y * d.pitchForce);

  // In the air the horizontal drag drops to a quarter: a drag of 5 at a sideways speed of 8 gives
  // 40 on the stabilizers and 10 while floating. The vertical part uses `vertFactor` in both
  // cases.
  const F32 horizontal = mFloating ? 0.25f : 1.0f;
  force -= Point3F(vel.x * horizontal, vel.y * horizontal, vel.z * d.vertFactor) * d.dragForce;

  force += mFloating ? thrust * d.floatingThrustFactor : thrust;

  force += mAppliedForce;
  // The opposite sign of the weight above, so a buoyancy of 1 cancels unscaled gravity exactly.
  force += Point3F(0, 0, -mBuoyancy * sHoverVehicleGravity * mRigid.mass * mGravityMod);
  force -= vel * mRigid.linearDrag(mDrag, dt);
  torque -= mRigid.angularMomentum * Rigid::angularDrag(mDrag, dt);

  // Both values replace those of the previous step, so any further force must be added to the
  // locals above.
  mRigid.force = force;
  mRigid.torque = torque;
}

// ---- ghost update ------------------------------------------------------------------------------

U32 HoverVehicle::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Written on each update, for the driver's client too, so the read in `unpackUpdate` needs no
  // condition.
  stream->writeInt(mThrustDirection, 3);
  return retMask;
}

void HoverVehicle::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // Values past the last direction (a damaged update) count as no direction.
  const S32 direction = stream->readInt(3);
  // Three bits can deliver up to 7; the limit keeps the value inside the enumeration.
  mThrustDirection = direction <= ThrustNone ? direction : ThrustNone;
}

// ---- client: sounds, jets, dust ----------------------------------------------------------------

void HoverVehicle::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (!mDataBlock)
    return;
  // When jetting ends, or without a sound in the datablock, this same call stops the loop.
  vehicleJets::loopSound(*this, mJetting, mDataBlock->sound[HoverVehicleData::JetSound],
                         &mJetSoundHandle);
  vehicleJets::loopSound(*this, true, mDataBlock->sound[HoverVehicleData::EngineSound],
                         &mEngineSoundHandle);
  // Follows the call that may have just created the handle, so a restarted engine gets its gain in
  // the same frame.
  if (mEngineSoundHandle)
    alxSourcef(mEngineSoundHandle, AL_GAIN_LINEAR, mDataBlock->engineGain(mThrustLevel));
  vehicleJets::loopSound(*this, mFloating, mDataBlock->sound[HoverVehicleData::FloatSound],
                         &mFloatSoundHandle);
  updateJet(dt);
  updateDustTrail(dt);
}

void HoverVehicle::updateJet(F32 dt) {
  // A shape without "activateBack" has neither jet animation nor jet particles.
  if (!mJetThread[0] || !mShapeInstance)
    return;
  // Runs on forward thrust even without jetting, whereas the particles below need both.
  vehicleJets::animate(mShapeInstance, mJetThread, mJetSequence, &mJetMaintaining,
                       mThrustDirection == ThrustForward, dt);
  // Directions that are not active are passed through as well, so that their emitters are
  // released.
  for (U32 k = 0; k < HoverVehicleData::NumThrustDirections; k++)
    vehicleJets::updateNozzles(*this, mJetEmitters, mDataBlock->jetNode,
                               mJetting && mThrustDirection == S32(k), dt,
                               mDataBlock->jetEmitter[kHoverJets[k].emitter],
                               kHoverJets[k].firstNozzle, 2);
}

void HoverVehicle::updateDustTrail(F32 dt) {
  if (!mDustTrailEmitter || !getContainer())
    return;
  const Point3F start = getPosition();
  const Point3F end = start - Point3F(0, 0, mDataBlock->triggerTrailHeight);
  RayInfo hit;
  // The ray tests terrain alone, so no dust rises over other objects or above
  // `triggerTrailHeight`.
  if (!getContainer()->castRay(start, end, TerrainObjectType, &hit))
    return;
  const Point3F v = getVelocity();
  const F32 speed = v.len();
  // The negated test also turns away a NaN speed, and it keeps the division of `v` by `speed`
  // below well defined.
  if (!(speed > 2.0f))
    return;
  MaterialPropertyMap* map = nullptr;
  if (!Sim::findObject("MaterialPropertyMap", map))
    return;
  const MaterialPropertyMap::MapEntry* entry = map->getMapEntryFromIndex(S32(hit.material));
  if (!entry)
    return;
  // The first two colours come from the terrain material under the hit; the last two are white
  // with alpha 0, so the dust ends fully transparent.
  const ColorF colors[4] = {entry->colors[0], entry->colors[1], ColorF{1, 1, 1, 0},
                            ColorF{1, 1, 1, 0}};
  mDustTrailEmitter->setColors(colors);
  const Point3F point = hit.point + mDataBlock->dustTrailOffset;
  // Emission time grows with speed: a frame of 0.032 at speed 20 with a `dustTrailFreqMod` of 2
  // passes on 0.32, ten times the frame.
  const U32 ms = vehicleJets::emissionMs(dt * speed / mDataBlock->dustTrailFreqMod);
  mDustTrailEmitter->emitParticles(point, true, v / speed, v, ms);
}

// ---- shared client work of the jet vehicles -----------------------------------------------------

namespace vehicleJets {

// A two-state machine over a thread pair. While on, the activate thread plays forward to its end
// and the maintain thread then takes over; when switched off, the maintain thread is destroyed and
// the activate thread runs backward. `maintaining` is true exactly while `threads[1]` exists, and
// the caller has to keep it between frames.
void animate(TSShapeInstance* si, TSThread* threads[2], const S32 seqs[2], bool* maintaining,
             bool on, F32 dt) {
  if (!si || !threads[0])
    return;
  if (!(*maintaining && on)) {
    if (*maintaining) {
      // The activate thread was parked at 0 during the maintain phase, so it is put back to its
      // end before it plays in reverse.
      si->setPos(threads[0], 1.0f);
      si->destroyThread(threads[1]);
      threads[1] = nullptr;
      *maintaining = false;
    }
    si->setTimeScale(threads[0], on ? 1.0f : -1.0f);
    si->advanceTime(dt, threads[0]);
  }
  // Without a maintain sequence this never applies, and the activate thread alone plays in both
  // directions.
  if (seqs[1] != -1 && !*maintaining && si->getPos(threads[0]) >= 1.0f) {
    // The activate thread is reset and frozen so that it adds no motion of its own under the
    // maintain sequence.
    si->setPos(threads[0], 0.0f);
    si->setTimeScale(threads[0], 0.0f);
    threads[1] = si->addThread();
    si->setSequence(threads[1], seqs[1], 0.0f);
    si->setTimeScale(threads[1], 1.0f);
    *maintaining = true;
  }
  // Tested anew rather than as an else, so a maintain thread started just above already advances
  // in this frame.
  if (*maintaining)
    si->advanceTime(dt, threads[1]);
}

// Covers the slots from `first` to `first + count - 1`, with `nodes` and `emitters` sharing the
// same index. Emitters are made on first use and released as soon as the jet is inactive, so calls
// are expected on each frame, in the inactive state too.
void updateNozzles(ShapeBase& owner, SimObjectPtr<ParticleEmitter>* emitters, const S32* nodes,
                   bool active, F32 time, ParticleEmitterData* emitterData, U32 first, U32 count) {
  if (!emitterData)
    return;
  if (!active) {
    releaseEmitters(emitters + first, count);
    return;
  }
  TSShapeInstance* si = owner.getShapeInstance();
  for (U32 j = first; j < first + count; j++) {
    const S32 node = nodes[j];
    // Skips nodes the shape does not have and indices beyond the instance's transforms; the
    // remaining nozzles still emit.
    if (node == -1 || !si || node >= S32(si->mNodeTransforms.size()))
      continue;
    if (emitters[j].isNull()) {
      ParticleEmitter* e = new ParticleEmitter(owner.getId());
      // A failed emitter is deleted and its slot stays null, so the next active frame tries again.
      if (!e->onNewDataBlock(emitterData) || !e->registerObject()) {
        delete e;
        continue;
      }
      emitters[j] = e;
    }
    MatrixF m(true);
    // The render transform is used, so the particles start where the vehicle is drawn. Column 3 of
    // the product is the nozzle's position and column 1 the axis along which it emits.
    m.mul(owner.getRenderTransform(), si->mNodeTransforms[node]);
    Point3F pos, axis;
    m.getColumn(3, &pos);
    m.getColumn(1, &axis);
    emitters[j]->emitParticles(pos, true, axis, owner.getVelocity(),
                               emissionMs(time));
  }
}

void releaseEmitters(SimObjectPtr<ParticleEmitter>* emitters, U32 count) {
  for (U32 i = 0; i < count; i++)
    if (!emitters[i].isNull()) {
      emitters[i]->deleteWhenEmpty();
      // The emitter lives on until it is empty, but the slot is free at once, so a jet fired again
      // gets a new emitter.
      emitters[i] = nullptr;
    }
}

void loopSound(const ShapeBase& owner, bool on, AudioProfile* profile, U32* handle) {
  if (!on || !profile) {
    stopSound(handle);
    return;
  }
  // Starts the loop on the first call and again whenever the sound has ended by itself; a loop
  // already playing keeps its handle.
  if (!*handle || !alxIsPlaying(*handle))
    *handle = alxPlay(profile, &owner.getTransform());
  if (*handle)
    alxSourceMatrixF(*handle, &owner.getTransform());
}

// A handle of 0 means no sound, and resetting it makes repeated calls harmless.
void stopSound(U32* handle) {
  if (*handle) {
    alxStop(*handle);
    *handle = 0;
  }
}

}  // namespace vehicleJets
