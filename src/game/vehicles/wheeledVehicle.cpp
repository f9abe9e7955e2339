// WheeledVehicle: life cycle, moves, the wheels' contact search and forces, the script methods
// and the object shadows' wheel hooks (wheeledVehicle.h).
#include <math.h>

#include <initializer_list>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "fx/particleEmitter.h"
#include "game/vehicles/wheeledVehicle.h"
#include "lighting/objectShadows.h"
#include "math/mMathFn.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"

IMPLEMENT_CO_NETOBJECT_V1(WheeledVehicle);

WheeledVehicle::WheeledVehicle() = default;

WheeledVehicle::~WheeledVehicle() {
  // Covers an object destroyed without onRemove; after releaseWheels the pointers are already null
  // and the delete does nothing.
  for (Wheel& wheel : mWheels) {
    delete wheel.shapeInstance;
    wheel.shapeInstance = nullptr;
  }
}

void WheeledVehicle::initPersistFields() { Parent::initPersistFields(); }

bool WheeledVehicle::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The vehicle is in the scene before the server's script callback runs, so scripts see a placed
  // object.
  addToScene();
  if (isServerObject())
    scriptOnAdd();
  return true;
}

// The wheel count comes from the current datablock, so this must run before mDataBlock is replaced
// or cleared.
void WheeledVehicle::releaseWheels() {
  for (S32 i = 0; i < getWheelCount(); i++) {
    Wheel& wheel = mWheels[i];
    if (wheel.emitter) {
      // The emitter is left to delete itself once its particles are gone, so dust already in the
      // air does not vanish. Clearing the pointer ends the vehicle's use of it.
      wheel.emitter->deleteWhenEmpty();
      wheel.emitter = nullptr;
    }
    delete wheel.shapeInstance;
    wheel.shapeInstance = nullptr;
  }
}

void WheeledVehicle::onRemove() {
  releaseWheels();
  // A zero handle means no sound is playing; clearing it after the stop keeps a handle from being
  // stopped twice.
  for (U32* handle : {&mJetSoundHandle, &mEngineSoundHandle, &mSquealSoundHandle})
    if (*handle) {
      alxStop(*handle);
      *handle = 0;
    }
  if (isServerObject())
    scriptOnRemove();
  // Teardown runs in the reverse order of onAdd: script callback, scene, then parent.
  removeFromScene();
  Parent::onRemove();
}

bool WheeledVehicle::onNewDataBlock(GameBaseData* data) {
  // The old datablock still supplies the wheel count here, so its emitters and tire shapes are
  // released before the switch.
  if (mDataBlock)
    releaseWheels();
  // A datablock of another class gives null and fails the test below.
  mDataBlock = dynamic_cast<WheeledVehicleData*>(data);
  if (!mDataBlock || !Parent::onNewDataBlock(data)) {
    // With the pointer null, getWheelCount returns 0 and the wheel loops have nothing to visit.
    mDataBlock = nullptr;
    return false;
  }

  // The mass box counts only when all three sides are positive: (2, 4, 0) falls back to the
  // extents of the object box.
  const Point3F& box = mDataBlock->massBox;
  if (box.x > 0.0f && box.y > 0.0f && box.z > 0.0f)
    mRigid.setObjectInertia(box);
  else
    mRigid.setObjectInertia(mObjBox.max - mObjBox.min);

  // The threads of the previous shape instance went with it (ShapeBase::onNewDataBlock).
  for (S32 i = 0; i < mDataBlock->wheelCount; i++) {
    Wheel& wheel = mWheels[i];
    wheel.data = &mDataBlock->wheel[i];
    // Without tire and spring used() is false, so the wheel stays out of the simulation until both
    // are assigned again.
    wheel.tire = nullptr;
    wheel.spring = nullptr;
    wheel.contact = false;
    wheel.contactObject = nullptr;
    wheel.spinVelocity = wheel.spinPosition = wheel.slip = 0.0f;
    wheel.extension = 1.0f;
    wheel.springThread = nullptr;
    wheel.emitter = nullptr;
    // Hubs ahead of the origin (y is the forward axis) take the full steering angle; on a new
    // object the others stay at 0.
    if (wheel.data->pos.y > 0.0f)
      wheel.steering = 1.0f;
    if (wheel.data->springSequence != -1 && mShapeInstance) {
      wheel.springThread = mShapeInstance->addThread();
      mShapeInstance->setSequence(wheel.springThread, wheel.data->springSequence, 0.0f);
    }
    if (mDataBlock->tireEmitter) {
      ParticleEmitter* e = new ParticleEmitter(getId());
      // registerObject is tried only if the emitter accepts its datablock. When either fails the
      // emitter is deleted, wheel.emitter stays null and the vehicle carries on without dust for
      // this wheel.
      if (e->onNewDataBlock(mDataBlock->tireEmitter) && e->registerObject()) {
        wheel.emitter = e;
      } else {
        Con::warnf(ConsoleLogEntry::General, "Could not register tire emitter for class: %s",
                   mDataBlock->getName());
        delete e;
      }
    }
  }
  // Null marks a missing sequence or shape; updateMove tests mBrakeLightThread before touching it.
  mSteeringThread = mBrakeLightThread = nullptr;
  if (mShapeInstance && mDataBlock->steeringSequence != -1) {
    mSteeringThread = mShapeInstance->addThread();
    mShapeInstance->setSequence(mSteeringThread, mDataBlock->steeringSequence, 0.0f);
  }
  if (mShapeInstance && mDataBlock->brakeLightSequence != -1) {
    mBrakeLightThread = mShapeInstance->addThread();
    mShapeInstance->setSequence(mBrakeLightThread, mDataBlock->brakeLightSequence, 0.0f);
  }

  // Sounds started under the previous datablock end before the new engine sound takes over its
  // handle.
  for (U32* handle : {&mJetSoundHandle, &mEngineSoundHandle, &mSquealSoundHandle})
    if (*handle) {
      alxStop(*handle);
      *handle = 0;
    }
  if (isClientObject() && mDataBlock->sound[WheeledVehicleData::EngineSound])
    mEngineSoundHandle =
        alxPlay(mDataBlock->sound[WheeledVehicleData::EngineSound], &getTransform());

  // The callback comes last: tires and springs that a script assigns in it would be wiped by the
  // wheel loop above if it ran earlier.
  scriptOnNewDataBlock();
  return true;
}

void WheeledVehicle::processTick(const Move* move) { Parent::processTick(move); }

void WheeledVehicle::updateMove(const Move* move) {
  Parent::updateMove(move);
  // Trigger 2 is the brake. The flag is kept because updateForces picks between braking and engine
  // torque by it.
  mBraking = move->trigger[2];
  // The brake light plays to its end while the brake is held and back when released.
  if (mBrakeLightThread)
    mShapeInstance->setTimeScale(mBrakeLightThread, mBraking ? 1.0f : -1.0f);
}

// ---- the wheels --------------------------------------------------------------------------------

void WheeledVehicle::setWheelSteering(S32 index, F32 value) {
  // The share is clamped, so 1.5 is stored as 1, and -1 steers the wheel fully against the others.
  // The mask bit queues the wheel state for the ghost update.
  mWheels[index].steering = mClampF(value, -1.0f, 1.0f);
  setMaskBits(WheelMask);
}

void WheeledVehicle::setWheelPowered(S32 index, bool powered) {
  mWheels[index].powered = powered;
  setMaskBits(WheelMask);
}

// A null tire takes the wheel out of the simulation through used().
void WheeledVehicle::setWheelTire(S32 index, WheeledVehicleTire* tire) {
  mWheels[index].tire = tire;
  setMaskBits(WheelMask);
}

// A null spring, or one without positive length, makes used() false as well.
void WheeledVehicle::setWheelSpring(S32 index, WheeledVehicleSpring* spring) {
  mWheels[index].spring = spring;
  setMaskBits(WheelMask);
}

void WheeledVehicle::extendWheels(bool useRenderTransform) {
  // Without a datablock or container no ray can be cast, and the wheels keep their last contact
  // state.
  if (!mDataBlock || !getContainer())
    return;
  // The vehicle's own collision is off while the rays run, or they could hit its own hull. Any
  // exit added before enableCollision below must restore it.
  disableCollision();
  MatrixF body;
  if (useRenderTransform)
    body = getRenderTransform();
  else
    mRigid.getTransform(&body);
  // Players are taken out of the mask, so a wheel never finds its contact on one.
  const U32 mask = sClientCollisionMask & ~U32(PlayerObjectType);
  for (S32 i = 0; i < mDataBlock->wheelCount; i++) {
    Wheel& wheel = mWheels[i];
    if (!wheel.used())
      continue;
    // Full travel is the starting value, so a wheel whose ray misses hangs at 1.
    wheel.extension = 1.0f;
    Point3F start, down;
    // The hub is transformed as a point, the spring direction as a vector without translation;
    // down is as long as the spring.
    body.mulP(wheel.data->pos, &start);
    body.mulV(Point3F(0, 0, -wheel.spring->length), &down);
    // The ray runs for the spring length plus the tire radius; ts is the radius's share of it.
    const F32 q = wheel.tire->radius / wheel.spring->length;
    // With spring length 1 and radius 0.5, q is 0.5, the ray is 1.5 long and ts is 1/3.
    const Point3F end = start + down * (1.0f + q);
    const F32 ts = q / (1.0f + q);
    RayInfo hit;
    if (getContainer()->castRay(start, end, mask, &hit)) {
      wheel.contact = true;
      // Continuing that example, a hit at t = 2/3 lies 1 unit below the hub; less the radius, half
      // the travel is left, and (2/3 - 1/3) / (2/3) = 0.5. A hit nearer than the radius counts as
      // fully compressed.
      wheel.extension = hit.t < ts ? 0.0f : (hit.t - ts) / (1.0f - ts);
      wheel.contactNormal = hit.normal;
      wheel.contactPoint = hit.point;
      wheel.contactMaterial = hit.material;
      wheel.contactObject = hit.object;
    } else {
      // Normal, point, material and object are not reset, so they describe the ground only while
      // contact is set.
      wheel.contact = false;
      wheel.slipping = true;  // a wheel in the air lands with kinetic friction
    }
  }
  enableCollision();
}

void WheeledVehicle::updateForces(F32 dt) {
  // All extensions must be fresh before the loop, because anti-sway reads the opposite wheel's
  // value as well as its own.
  extendWheels(false);
  const S32 count = getWheelCount();
  // Without wheels there is nothing for the spin to work against.
  const F32 m = count > 0 ? mMass / F32(count) : 0.0f;

  MatrixF body;
  mRigid.getTransform(&body);
  Point3F bx, by, bz;
  body.getColumn(0, &bx);
  body.getColumn(1, &by);
  body.getColumn(2, &bz);

  const F32 s = mSteering.x;
  // Squaring with the sign kept softens small inputs: 0.1 turns the wheels by 0.01 and 0.5 by
  // 0.25. The minus sign fits the rotation used for heading below.
  const F32 a = -(s * mFabs(s));
  const F32 sinA = mSin(a), cosA = mCos(a);

  F32 engine = 0.0f, brake = 0.0f;
  // Braking overrides the throttle. Here brake is the spin speed a wheel may lose in this step,
  // while engine is a torque that is integrated later.
  if (mBraking) {
    brake = m > 0.0f ? dt * mDataBlock->brakeTorque / m : 0.0f;
  } else if (mThrottle != 0.0f) {
    engine = mDataBlock->engineTorque * mThrottle;
    // The jet doubles engine torque only when driving forward, not in reverse.
    if (mThrottle > 0.0f && mJetting)
      engine *= 2.0f;
  } else {
    brake = m > 0.0f ? dt * mDataBlock->engineBrake / m : 0.0f;
  }

  Point3F force(0, 0, 0), torque(0, 0, 0);
  for (S32 i = 0; i < count; i++) {
    Wheel& wheel = mWheels[i];
    if (!wheel.used())
      continue;
    const WheeledVehicleTire& tire = *wheel.tire;
    const WheeledVehicleSpring& spring = *wheel.spring;
    F32 fy = 0.0f;
    if (wheel.contact) {
      Point3F hub;
      body.mulP(wheel.data->pos, &hub);
      // The arm from the body's origin to the hub gives the hub's own velocity, which includes the
      // body's rotation.
      const Point3F r = mRigid.getOriginVector(hub);
      Point3F v;
      mRigid.getVelocity(r, &v);

      // Linear in compression: a force of 100 at extension 0.25 pushes with 75.
      const F32 fs = spring.force * (1.0f - wheel.extension);
      // Bottomed out and not moving up: stop the hub's fall with an impulse.
      if (wheel.extension == 0.0f && -v.z >= 0.0f) {
        const F32 j = mRigid.getZeroImpulse(r, Point3F(0, 0, 1));
        force += Point3F(0, 0, 1) * (j * -v.z * (1.0f + mRigid.restitution));
      }
      // Positive while the hub moves down along the body's z axis: damping 10, length 0.5 and a
      // fall of 2 give 40. The clamp leaves rebound undamped, so this term never pulls the body
      // down.
      F32 fd = spring.damping * -(mDot(bz, v) / spring.length);
      if (fd < 0.0f)
        fd = 0.0f;
      F32 fa = 0.0f;
      const S32 other = wheel.data->opposite;
      if (other != -1 && other < count && mWheels[other].contact) {
        // Only the more compressed wheel of a pair gets extra lift, which counters roll: extension
        // 0.2 against the partner's 0.6 with a force of 50 adds 20. The partner's own value would
        // be negative and becomes 0.
        fa = spring.antiSwayForce * (mWheels[other].extension - wheel.extension);
        if (fa < 0.0f)
          fa = 0.0f;
      }
      const F32 fz = fs + fd + fa;
      // The lift acts along the body's z axis, not the contact normal, and turns the body through
      // the hub's arm.
      const Point3F lift = bz * fz;
      force += lift;
      torque += mCross(r, lift);

      // This is the axle direction, turned by the wheel's share of the steering. Crossing it with
      // the normal gives tireY, the rolling direction in the contact plane; crossing back gives
      // tireX, the sideways one. For an unsteered wheel only cosA scales the axle, and normalizing
      // removes that.
      const Point3F heading = bx * cosA + by * sinA * wheel.steering;
      Point3F tireY = mCross(wheel.contactNormal, heading);
      tireY.normalizeSafe();
      Point3F tireX = mCross(tireY, wheel.contactNormal);
      tireX.normalizeSafe();

      const Point3F rc = mRigid.getOriginVector(wheel.contactPoint);
      Point3F vc;
      mRigid.getVelocity(rc, &vc);
      const F32 vx = mDot(tireX, vc);
      const F32 vy = mDot(tireY, vc);
      const F32 spin = mFabs(wheel.spinVelocity);

      // The speed of the tire surface over the ground: spin 10 at radius 0.5 against a ground
      // speed of 4 slips by 1.
      const F32 u = wheel.spinVelocity * tire.radius - vy;
      // The deflection grows with the slip and relaxes faster the faster the wheel turns. Its rate
      // also feeds the damping term of the force.
      const F32 dDy = u - wheel.longitudinalDeflection * tire.longitudinalRelaxation * spin;
      wheel.longitudinalDeflection += dDy * dt;
      fy = tire.longitudinalForce * wheel.longitudinalDeflection + tire.longitudinalDamping * dDy;

      // Sideways the same model runs on the ground speed alone; the negative sign below makes the
      // force oppose the slide.
      const F32 dDx = vx - wheel.lateralDeflection * tire.lateralRelaxation * spin;
      wheel.lateralDeflection += dDx * dt;
      F32 fx = -(tire.lateralForce * wheel.lateralDeflection + tire.lateralDamping * dDx);

      const F32 n = fz > 0.0f ? fz : 0.0f;
      // The flag is from the previous step, so a sliding wheel must fall under the kinetic limit
      // before it grips with static friction again.
      const F32 mu = wheel.slipping ? tire.kineticFriction : tire.staticFriction;
      const F32 limit = n * mu;
      const F32 total = fx * fx + fy * fy;
      // Both forces share one friction limit. For fx 30, fy 40 and limit 25, total is 2500 against
      // 625, so k is 0.5, the forces become 15 and 20 and slip is 0.5. The deflections shrink too,
      // so they do not wind up while sliding. The total is above zero here, so the division holds.
      if (total > limit * limit) {
        const F32 k = mSqrt(limit * limit / total);
        wheel.longitudinalDeflection *= k;
        wheel.lateralDeflection *= k;
        fy *= k;
        fx *= k;
        wheel.slip = 1.0f - k;
        wheel.slipping = true;
      } else {
        wheel.slipping = false;
        wheel.slip = 0.0f;
      }

      const Point3F t = tireY * fy + tireX * fx;
      // Tire forces turn the body about the sprung wheel centre, which is the hub lowered by the
      // current extension, not about the contact point.
      const Point3F p = hub - bz * (spring.length * wheel.extension);
      torque += mCross(mRigid.getOriginVector(p), t);
      force += t;
    } else {
      // In the air fy stays 0, so only engine and brake change the spin, while both deflections
      // fade at a rate set by the spin.
      wheel.slip = 0.0f;
      const F32 spin = mFabs(wheel.spinVelocity);
      wheel.longitudinalDeflection +=
          dt * (-tire.longitudinalRelaxation * spin * wheel.longitudinalDeflection);
      wheel.lateralDeflection += dt * (-tire.lateralRelaxation * spin * wheel.lateralDeflection);
    }

    if (wheel.powered) {
      // Engine torque falls off linearly with spin: at maxWheelSpeed 40 and radius 0.5 the limit
      // is 80 radians per second, so a spin of 60 leaves 0.25. Above the limit the share is 0, not
      // negative.
      const F32 maxSpin = mDataBlock->maxWheelSpeed / tire.radius;
      const F32 spin = mFabs(wheel.spinVelocity);
      wheel.torqueScale = spin > maxSpin ? 0.0f : 1.0f - spin / maxSpin;
    } else {
      wheel.torqueScale = 0.0f;
    }
    // The engine speeds the wheel up and the road's reaction fy slows it. The wheel's share of the
    // vehicle mass stands in for its inertia.
    if (m > 0.0f)
      wheel.spinVelocity += dt * (wheel.torqueScale * engine - fy * tire.radius) / m;
    // A brake stronger than the remaining spin stops the wheel instead of reversing it: spin 3
    // with brake 5 ends at 0.
    if (brake > mFabs(wheel.spinVelocity))
      wheel.spinVelocity = 0.0f;
    else
      wheel.spinVelocity += wheel.spinVelocity > 0.0f ? -brake : brake;
  }

  if (mJetting)
    force += by * mDataBlock->jetForce;
  // Gravity is negative, so this points up; a buoyancy of 1 cancels the weight exactly.
  force += Point3F(0, 0, -mBuoyancy * sWheeledVehicleGravity * mRigid.mass);
  force -= mRigid.linearVelocity * mRigid.linearDrag(mDrag, dt);
  torque -= mRigid.angularMomentum * Rigid::angularDrag(mDrag, dt);

  // Any force but gravity wakes the body; gravity alone never does.
  if (mRigid.atRest && (force.len() != 0.0f || torque.len() != 0.0f))
    mRigid.atRest = false;
  // Gravity is added only after the wake test, which would otherwise see it as a force and never
  // let the body rest.
  force += Point3F(0, 0, sWheeledVehicleGravity * mRigid.mass);

  mRigid.linearMomentum += force * dt;
  mRigid.angularMomentum += torque * dt;
  // Velocities follow from the momenta, so they are refreshed after both have changed.
  mRigid.updateVelocity();
  mRigid.force.set(0, 0, 0);
  mRigid.torque.set(0, 0, 0);
  // Runs last, since gravity has by now gone into the momentum of a resting body too.
  if (mRigid.atRest)
    mRigid.setAtRest();
}

// ---- script methods ----------------------------------------------------------------------------

namespace {

bool wheelIndexOk(WheeledVehicle* object, S32 index, const char* method) {
  // Guards the native setters, which index mWheels unchecked. Without a datablock the count is 0
  // and every index is refused.
  if (index >= 0 && index < object->getWheelCount())
    return true;
  Con::warnf("%s: wheel index out of bounds, vehicle has %d hubs", method,
             object->getWheelCount());
  return false;
}

// setWheelTire and setWheelSpring: the datablock by name or id and of the right class, then the
// index.
template <class Block>
bool setWheelPart(WheeledVehicle* object, const char** argv, const char* method, const char* kind,
                  void (WheeledVehicle::*set)(S32, Block*)) {
  Block* block = nullptr;
  // A missing object and one of the wrong class fail alike, and the wheel index is not looked at
  // in either case.
  if (!Sim::findObject(argv[3], block)) {
    Con::warnf("%s: %s datablock does not exist (or is not a %s)", method, argv[3], kind);
    return false;
  }
  const S32 index = dAtoi(argv[2]);
  if (!wheelIndexOk(object, index, method))
    return false;
  (object->*set)(index, block);
  return true;
}

}  // namespace

ConsoleMethod(WheeledVehicle, setWheelSteering, bool, 4, 4, "") {
  const S32 index = dAtoi(argv[2]);
  if (!wheelIndexOk(object, index, "setWheelSteering"))
    return false;
  // Values outside -1..1 are not refused; the native setter clamps them.
  object->setWheelSteering(index, F32(dAtof(argv[3])));
  return true;
}

ConsoleMethod(WheeledVehicle, setWheelPowered, bool, 4, 4, "") {
  const S32 index = dAtoi(argv[2]);
  if (!wheelIndexOk(object, index, "setWheelPowered"))
    return false;
  object->setWheelPowered(index, dAtob(argv[3]));
  return true;
}

ConsoleMethod(WheeledVehicle, setWheelTire, bool, 4, 4, "") {
  return setWheelPart(object, argv, "setWheelTire", "tire", &WheeledVehicle::setWheelTire);
}

ConsoleMethod(WheeledVehicle, setWheelSpring, bool, 4, 4, "") {
  return setWheelPart(object, argv, "setWheelSpring", "spring", &WheeledVehicle::setWheelSpring);
}

// Counts the datablock's hubs, including those without a tire or spring.
ConsoleMethod(WheeledVehicle, getWheelCount, S32, 2, 2, "") { return object->getWheelCount(); }

// ---- the object shadows' wheels ----------------------------------------------------------------

namespace {

S32 shadowWheelCount(SceneObject* obj) {
  WheeledVehicle* vehicle = dynamic_cast<WheeledVehicle*>(obj);
  // -1 tells another kind of object apart from a wheeled vehicle without wheels, which gives 0.
  return vehicle ? vehicle->getWheelCount() : -1;
}

// The record the shadows place a tire from, as renderImage places it.
WheeledShadowHooks::Wheel shadowRecord(const WheeledVehicle::Wheel& wheel) {
  WheeledShadowHooks::Wheel out;
  // The pointer is only lent: the wheel keeps ownership, and releaseWheels deletes the instance.
  out.tire = wheel.shapeInstance;
  if (wheel.data)
    out.hardPoint = wheel.data->pos;
  // Without a spring the length is 0, so the extension has no travel to scale.
  out.springLength = wheel.spring ? wheel.spring->length : 0.0f;
  out.extension = wheel.extension;
  out.spin = wheel.spinPosition;
  out.steering = wheel.steering;
  return out;
}

bool shadowWheel(SceneObject* obj, U32 index, WheeledShadowHooks::Wheel* out) {
  WheeledVehicle* vehicle = dynamic_cast<WheeledVehicle*>(obj);
  // When this returns false, *out is left as it was.
  if (!vehicle || S32(index) >= vehicle->getWheelCount())
    return false;
  *out = shadowRecord(vehicle->getWheel(S32(index)));
  return true;
}

F32 shadowSteering(SceneObject* obj) {
  WheeledVehicle* vehicle = dynamic_cast<WheeledVehicle*>(obj);
  // The unscaled vehicle angle; each wheel's share travels separately in its record.
  return vehicle ? vehicle->getSteering().x : 0.0f;
}

// Static storage, because install receives the table's address.
const WheeledShadowHooks::Table kShadowHooks = {shadowWheelCount, shadowWheel, shadowSteering};

}  // namespace

MatrixF WheeledVehicle::tireTransform(const Wheel& wheel) const {
  // Built from the same record as the shadows' wheels, so a drawn tire and its shadow work from
  // the same values. The identity matrix keeps the result in object space.
  return qvTireTransform(MatrixF(true), shadowRecord(wheel), mSteering.x);
}

void wheeledVehicleInstallShadowHooks() { WheeledShadowHooks::install(&kShadowHooks); }
