// The vehicle base: one rigid body under forces that a vehicle kind supplies, its datablock, and
// its network, camera and mounting side.
//
// `VehicleData` (vehicleData.cpp) is the shared description of every vehicle kind: body mass
// properties and contact coefficients, impact speeds, camera behaviour, jet energy, dust, damage
// smoke and water effects, impact and water sounds. Preload clamps `integration` into 0..32 and
// `numDmgEmitterAreas` into 0..2 (each with a warning) and refuses a `mass` that is not a positive
// finite number. Datablock packet after ShapeBaseData's (F32 and S32: 32 bits, least significant
// byte first; a reference: a flag and, when set, the id - 3 in 10 bits):
//   2 F32 bodyRestitution bodyFriction; 2 refs soft/hard impact sound; 7 F32 minImpactSpeed
//   softImpactSpeed hardImpactSpeed minRollSpeed maxSteeringAngle maxDrag minDrag; S32
//   integration; 11 F32 collisionTol contactTol massCenter massBox jetForce jetEnergyDrain
//   minJetEnergy; flag cameraRoll, 3 F32 cameraLag cameraDecay cameraOffset; 3 F32
//   triggerDustHeight dustHeight numDmgEmitterAreas; 4 F32 splash sound velocities; 5 refs water
//   sounds; 6 refs dust, damage x3, splash x2 emitters; 8 F32 damageEmitterOffset[2]
//   damageLevelTolerance[2]; 4 F32 splashFreqMod splashVelEpsilon collDamageThresholdVel
//   collDamageMultiplier.
//
// `Vehicle` (vehicle.cpp: life cycle, tick, integration sub-steps, contacts, client effects;
// vehicleNet.cpp: ghost update, control-object state, warping, chase camera, mounting, debug
// drawing) applies no force of its own, not even gravity: a kind supplies every force through
// updateForces and the set of objects it collides with through getCollisionMask. Each tick
// builds the working collision set once, then runs `integration` sub-steps of 8 ms / n: forces,
// hull contacts, impact passes (at most kMaxImpactPasses a sub-step), resting contacts as a
// damped spring with capped friction, the rest test, integration. Speeds in world units per
// second, angles in radians.
//
// Ghost update after ShapeBase's:
//   flag jetting; flag "controlled here and not the first update" (ends the update); steering x
//   and y as 9-bit unit floats of (a + max) / (2 max); the last Move; flag PositionMask
//   [compressed position (0.01), 4 F32 orientation x y z w, 3 F32 linear and 3 F32 angular
//   momentum, flag atRest]; flag energy for a passenger's client [8-bit unit energy value].
// Control-object state after ShapeBase's: 2 F32 steering, 3 F32 position, 4 F32 orientation,
// 3 + 3 F32 momenta, flags atRest, contacts empty, disableMove; the compression point is then
// the body's position.
//
// A client ghost runs its last received move for at most 30 ticks after each position update,
// then freezes until the next one; a correction warps over at most 3 ticks.
//
// A callback that deletes the vehicle during its tick ("onImpact", "onEnterLiquid",
// "onLeaveLiquid", a trigger's "onEnterTrigger") ends the tick at once (GameBase::runTick).
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_VEHICLE_H
#define KALVO_GAME_VEHICLES_VEHICLE_H

#include "collision/collision.h"
#include "game/moveManager.h"
#include "game/objects/shapeBase.h"
#include "game/vehicles/rigid.h"
#include "game/vehicles/rigidSim.h"

class AudioProfile;
class ParticleEmitter;
class ParticleEmitterData;

constexpr U32 VehicleBlockerObjectType = 0x20000;

class VehicleData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  enum Constants : U32 {
    MaxIntegration = 32,  // sub-steps per tick that preload allows
    NumDamageEmitterAreas = 2,
    NumDamageLevels = 2,
    NumDamageEmitters = 3,  // one per level, then the one used under water
    BubbleEmitter = 2,
    NumSplashEmitters = 2,
  };
  enum BodySounds : U32 { SoftImpactSound, HardImpactSound, MaxBodySounds };
  enum WaterSounds : U32 {
    ExitWater,
    ImpactSoft,
    ImpactMedium,
    ImpactHard,
    Wake,
    MaxWaterSounds,
  };

  VehicleData();
  DECLARE_CONOBJECT(VehicleData);
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  AudioProfile* bodySound[MaxBodySounds] = {};
  U32 bodySoundId[MaxBodySounds] = {};  // held while the datablock is still packed
  F32 bodyRestitution = 1.0f;
  F32 bodyFriction = 0.0f;
  AudioProfile* waterSound[MaxWaterSounds] = {};
  F32 exitSplashSoundVelocity = 2.0f;
  F32 softSplashSoundVelocity = 1.0f;
  F32 mediumSplashSoundVelocity = 2.0f;
  F32 hardSplashSoundVelocity = 3.0f;
  F32 minImpactSpeed = 25.0f;
  F32 softImpactSpeed = 25.0f;
  F32 hardImpactSpeed = 50.0f;
  F32 minRollSpeed = 0.0f;
  F32 maxSteeringAngle = 0.785f;
  F32 collDamageThresholdVel = 20.0f;
  F32 collDamageMultiplier = 0.05f;
  bool cameraRoll = true;
  F32 cameraLag = 0.0f;
  F32 cameraDecay = 0.0f;
  F32 cameraOffset = 0.0f;
  F32 minDrag = 0.0f;
  F32 maxDrag = 0.0f;
  S32 integration = 1;
  F32 collisionTol = 0.1f;
  F32 contactTol = 0.1f;
  Point3F massCenter = Point3F(0, 0, 0);
  Point3F massBox = Point3F(0, 0, 0);
  F32 jetForce = 500.0f;
  F32 jetEnergyDrain = 0.8f;
  F32 minJetEnergy = 1.0f;
  ParticleEmitterData* dustEmitter = nullptr;
  U32 dustEmitterId = 0;
  F32 triggerDustHeight = 3.0f;
  F32 dustHeight = 1.0f;
  ParticleEmitterData* damageEmitter[NumDamageEmitters] = {};
  Point3F damageEmitterOffset[NumDamageEmitterAreas] = {Point3F(0, 0, 0), Point3F(0, 0, 0)};
  U32 damageEmitterIds[NumDamageEmitters] = {};
  F32 damageLevelTolerance[NumDamageLevels] = {};
  F32 numDmgEmitterAreas = 0.0f;
  ParticleEmitterData* splashEmitter[NumSplashEmitters] = {};
  U32 splashEmitterIds[NumSplashEmitters] = {};
  F32 splashFreqMod = 300.0f;
  F32 splashVelEpsilon = 0.5f;
};

class Vehicle : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum MaskBits : U32 {
    PositionMask = 0x04000000,
    EnergyMask = 0x08000000,
  };
  static constexpr F32 sVehicleGravity = -20.0f;
  static constexpr F32 sRestTol = rigidSim::kRestTol;
  static constexpr S32 sRestCount = rigidSim::kRestCount;
  static constexpr S32 sMaxPredictionTicks = rigidSim::kMaxPredictionTicks;
  static constexpr F32 sMaxWarpTicks = rigidSim::kMaxWarpTicks;
  static constexpr U32 sSteeringBits = 9;
  static constexpr U32 kMaxImpactPasses = rigidSim::kMaxImpactPasses;
  static const U32 sTriggerMask;

  Vehicle();
  ~Vehicle() override;
  DECLARE_CONOBJECT(Vehicle);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void disableCollision() override;
  void enableCollision() override;
  void setTransform(const MatrixF& mat) override;
  Point3F getVelocity() const override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 dt) override;
  void advanceTime(F32 dt) override;
  void writePacketData(GameConnection* connection, BitStream* stream) override;
  void readPacketData(GameConnection* connection, BitStream* stream) override;
  void setEnergyLevel(F32 energy) override;
  void mountObject(ShapeBase* obj, U32 node) override;
  void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
  void getCameraTransform(F32* pos, MatrixF* mat) override;
  void applyImpulse(const Point3F& pos, const Point3F& impulse) override;
  void renderImage(SceneState* state, SceneRenderImage* image) override;
  void renderMountedImage(SceneState* state, SceneRenderImage* image) override;

  // The kinds' operations.
  virtual void updateMove(const Move* move);
  virtual void updateForces(F32 dt) {}
  virtual U32 getCollisionMask() { return 0; }
  virtual bool getAIMove(Move* move) { return false; }

  // The point's velocity, the point taken as the arm from the centre of mass.
  void getVelocity(const Point3F& r, Point3F* v) const { mRigid.getVelocity(r, v); }
  using Parent::setPosition;
  void setPosition(const Point3F& pos, const QuatF& rot);
  void setRenderPosition(const Point3F& pos, const QuatF& rot);
  bool collidingWithWater(Point3F* waterHit);
  // Pushes the other object of a collision state out of the way (kept for the kinds; the base
  // never calls it).
  bool resolveDisplacement(Rigid& rigid, CollisionState* state, F32 dt);

  VehicleData* getVehicleData() const { return mDataBlock; }
  const Rigid& getRigid() const { return mRigid; }
  Rigid& getRigid() { return mRigid; }
  const VehicleDelta& getDelta() const { return mDelta; }
  const Point2F& getSteering() const { return mSteering; }
  F32 getThrottle() const { return mThrottle; }
  bool isJetting() const { return mJetting; }
  S32 getRestCount() const { return mRestCount; }
  S32 getPredictionCount() const { return mPredictionCount; }
  const Point3F& getCameraLagOffset() const { return mCameraOffset; }
  const CollisionList& getCollisionList() const { return mCollisionList; }
  // Sub-steps run and working-set rebuilds since the program started (test and bench counters).
  static U32 sSubSteps;
  static U32 sWorkingSetBuilds;

  // One steering angle in the ghost update's 9-bit form and back.
  // One object the trigger search found (checkTriggers).
  void findCallbackOf(SceneObject* obj);

  static F32 packSteering(F32 angle, F32 max);
  static F32 unpackSteering(F32 unit, F32 max);

protected:
  void updatePos(F32 dt);
  bool updateCollision(F32 dt);
  bool resolveCollision(Rigid& rigid, CollisionList& list);
  bool resolveContacts(Rigid& rigid, CollisionList& list, F32 dt);
  void updateLiftoffDust(F32 dt);
  void updateDamageSmoke(F32 dt);
  void updateFroth(F32 dt);
  void createEmitters();

  VehicleDelta mDelta;
  S32 mPredictionCount = 0;
  VehicleData* mDataBlock = nullptr;
  bool mInLiquid = false;
  U32 mWaterWakeHandle = 0;
  Point3F mCameraOffset = Point3F(0, 0, 0);
  Point2F mSteering = Point2F(0, 0);
  F32 mThrottle = 0.0f;
  bool mJetting = false;
  bool mDisableMove = false;
  CollisionList mCollisionList;
  CollisionList mContacts;
  Rigid mRigid;
  ShapeBaseConvex mConvex;
  MatrixF mHullTransform;  // the body's transform while the hull is queried
  rigidSim::Tolerances tolerances() const {
    return {mDataBlock->collisionTol, mDataBlock->contactTol};
  }
  S32 mRestCount = 0;
  ParticleEmitter* mDustEmitter = nullptr;
  ParticleEmitter* mDamageEmitters[VehicleData::NumDamageEmitters] = {};
  ParticleEmitter* mSplashEmitters[VehicleData::NumSplashEmitters] = {};
};

#endif
