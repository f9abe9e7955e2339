// The rigid shape: a free body with a three-space shape that falls, tumbles, bounces off the
// world, floats, is pushed by physical zones and takes impulses, and can be frozen from script.
// It runs the vehicles' integration scheme (rigidSim.h) with its own forces, takes no input from
// moves and has no steering, jets, mounting or damage smoke.
//
// `RigidShapeData` (rigidShapeData.cpp): body restitution and friction, impact speeds and sounds,
// integration and contact tolerances, camera, water sounds and splashes, the drag of its own force
// model and client emitters. Several fields (minRollSpeed, minDrag, maxDrag, massBox, the dust
// heights, the four forces, the dust trail settings) are stored and packed but read by nothing.
// Preload refuses a mass that is not a positive finite number, clamps `integration` into 0..32,
// raises `dragForce` to at least 0.01 (a value of 0.01 warns too), clamps `vertFactor` into 0..1
// (each with a warning) and always sets `massCenter` back to the origin. Datablock packet after
// ShapeBaseData's (F32 and S32: 32 bits; a reference: a flag and, when set, the id - 3 in 10 bits):
//   2 F32 bodyRestitution bodyFriction; 2 refs soft/hard impact sound (the stored id when the
//   block was itself received); 6 F32 minImpactSpeed softImpactSpeed hardImpactSpeed
//   minRollSpeed maxDrag minDrag; S32 integration; 8 F32 collisionTol contactTol massCenter
//   massBox; flag cameraRoll, 3 F32 cameraLag cameraDecay cameraOffset; 2 F32 triggerDustHeight
//   dustHeight; 4 F32 splash sound velocities; 5 refs water sounds; 3 refs dust and splash x2
//   emitters; 2 F32 splashFreqMod splashVelEpsilon; 6 F32 dragForce vertFactor normalForce
//   restorativeForce rollForce pitchForce; 5 F32 dustTrailOffset triggerTrailHeight
//   dustTrailFreqMod; 1 ref dust trail emitter.
//
// `RigidShape` (rigidShape.cpp): every tick rebuilds the working collision set once and runs
// `integration` sub-steps of 8 ms / n: gravity (-20 z, times the mass and the zone's gravity
// modifier), drag (z scaled by vertFactor), zone force, buoyancy and water drag; hull contacts,
// impact passes, resting contacts and the rest test, then integration, all skipped while frozen
// (the velocity is kept). The server searches triggers and items, calls "onImpact" above
// minImpactSpeed and "onEnterLiquid" at any coverage above 0, "onLeaveLiquid" at 0; a client plays
// impact sounds and enters water at coverage 0.8. A callback that deletes the shape ends the tick
// at once (GameBase::isDeletedDuringTick).
//
// Ghost update after ShapeBase's: flag "controlled here and not the first update" (ends the
// update); the last Move; flag PositionMask [compressed position (0.01), 4 F32 orientation,
// 3 + 3 F32 momenta, flag atRest]; flag FreezeMask [flag frozen]. setEnergyLevel marks
// EnergyMask, which the update does not read: the energy is not carried to clients.
// Control-object state after ShapeBase's: 3 F32 position, 4 F32 orientation, 3 + 3 F32 momenta,
// flags atRest, contacts empty, frozen; the compression point is then the body's position.
// A client ghost predicts at most 30 ticks after each position update and warps over at most 3.
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_RIGIDSHAPE_H
#define KALVO_GAME_VEHICLES_RIGIDSHAPE_H

#include "game/vehicles/rigidSim.h"

class AudioProfile;
class ParticleEmitter;
class ParticleEmitterData;

class RigidShapeData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  enum Constants : U32 {
    MaxIntegration = 32,  // sub-steps per tick that preload allows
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
  static constexpr F32 kMinDragForce = 0.01f;

  RigidShapeData();
  DECLARE_CONOBJECT(RigidShapeData);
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
  ParticleEmitterData* dustEmitter = nullptr;
  U32 dustEmitterId = 0;
  F32 triggerDustHeight = 3.0f;
  F32 dustHeight = 1.0f;
  ParticleEmitterData* splashEmitter[NumSplashEmitters] = {};
  U32 splashEmitterIds[NumSplashEmitters] = {};
  F32 splashFreqMod = 300.0f;
  F32 splashVelEpsilon = 0.5f;
  F32 dragForce = 0.0f;
  F32 vertFactor = 0.25f;
  F32 normalForce = 30.0f;
  F32 restorativeForce = 10.0f;
  F32 rollForce = 2.5f;
  F32 pitchForce = 2.5f;
  ParticleEmitterData* dustTrailEmitter = nullptr;
  U32 dustTrailEmitterId = 0;
  Point3F dustTrailOffset = Point3F(0, 0, 0);
  F32 triggerTrailHeight = 2.5f;
  F32 dustTrailFreqMod = 15.0f;
};

class RigidShape : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum MaskBits : U32 {
    PositionMask = 0x04000000,
    EnergyMask = 0x08000000,
    FreezeMask = 0x10000000,
  };
  static constexpr F32 sRigidShapeGravity = -20.0f;
  // Terrain, interiors, static shapes, players, vehicles, vehicle blockers, static TS objects.
  static constexpr U32 sCollisionMask = 0x0103600C;

  RigidShape();
  ~RigidShape() override;
  DECLARE_CONOBJECT(RigidShape);

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  Point3F getVelocity() const override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 dt) override;
  void advanceTime(F32 dt) override;
  void writePacketData(GameConnection* connection, BitStream* stream) override;
  void readPacketData(GameConnection* connection, BitStream* stream) override;
  void setEnergyLevel(F32 energy) override;
  void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
  void getCameraTransform(F32* pos, MatrixF* mat) override;
  void applyImpulse(const Point3F& pos, const Point3F& impulse) override;
  void renderImage(SceneState* state, SceneRenderImage* image) override;

  U32 getCollisionMask() const { return sCollisionMask; }
  // Clears the accumulated forces and puts the body to rest.
  void reset();
  void freezeSim(bool frozen);
  bool isFrozen() const { return mFrozen; }

  void updatePos(F32 dt);
  void updateForces(F32 dt);

  RigidShapeData* getRigidShapeData() const { return mDataBlock; }
  const Rigid& getRigid() const { return mRigid; }
  Rigid& getRigid() { return mRigid; }
  const VehicleDelta& getDelta() const { return mDelta; }
  S32 getPredictionCount() const { return mPredictionCount; }
  S32 getRestCount() const { return mRestCount; }
  bool isInLiquid() const { return mInLiquid; }
  const CollisionList& getCollisionList() const { return mCollisionList; }
  const Point3F& getCameraLagOffset() const { return mCameraOffset; }
  // Makes the object a client copy before it is registered (tests).
  void makeClientObject() { mNetworkFlags = GhostFlag; }
  // Sets the container's water coverage and liquid type as a water block would (tests).
  void setWaterState(F32 coverage, S32 type) {
    mWaterCoverage = coverage;
    mLiquidType = type;
  }

private:
  rigidSim::Tolerances tolerances() const {
    return {mDataBlock->collisionTol, mDataBlock->contactTol};
  }
  void setPosition(const Point3F& pos, const QuatF& rot);
  void createEmitter(ParticleEmitterData* data, ParticleEmitter** slot, const char* message);
  void clientSounds(bool collided, F32 speedChange);
  void updateFroth(F32 dt);

  RigidShapeData* mDataBlock = nullptr;
  ParticleEmitter* mTrailEmitter = nullptr;
  VehicleDelta mDelta;
  S32 mPredictionCount = 0;
  bool mInLiquid = false;
  U32 mWaterWakeHandle = 0;
  Point3F mCameraOffset = Point3F(0, 0, 0);
  bool mFrozen = false;
  CollisionList mCollisionList;
  CollisionList mContacts;  // only ever cleared
  Rigid mRigid;
  ShapeBaseConvex mConvex;
  MatrixF mHullTransform;  // the body's transform while the hull is queried
  S32 mRestCount = 0;
  ParticleEmitter* mDustEmitter = nullptr;
  ParticleEmitter* mSplashEmitters[RigidShapeData::NumSplashEmitters] = {};
};

#endif
