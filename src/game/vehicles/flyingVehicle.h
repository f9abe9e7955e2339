// The flying vehicle: a vehicle held above the ground by a hover jet, braked and levelled
// automatically at low speed, resisted by its surfaces sideways and vertically, pushed by a jet
// forward, backward or down and by manoeuvring thrust, and steered by signed-square torques. The
// mission area's flight ceiling (the object named "MissionArea") scales its thrust down above
// the ceiling and switches its jet off there.
//
// The hover jet measures h = (L t - H) / 10 along a ray of L = H + 10 straight down (H the hover
// height, t the hit fraction or 1): at h > 0 it carries the weight times 1 - h / 10 (90 % with
// nothing in reach), at or below the hover height the weight plus jetForce (-h).
//
// `FlyingVehicleData` sets maxSteeringAngle to pi; preload finds the ten jet nodes, keeps the
// planes of the first collision detail and computes maxSpeed = maneuveringForce / minDrag.
// Datablock packet after VehicleData's: 6 references (jet and engine sounds; forward, backward,
// down and trail emitters), 15 F32 (maneuveringForce horizontalSurfaceForce verticalSurfaceForce
// autoInputDamping steeringForce steeringRollForce rollForce autoAngularForce rotationalDrag
// autoLinearForce maxAutoSpeed hoverHeight createHoverHeight minTrailSpeed vertThrustMultiple).
//
// Ghost update after Vehicle's: flag "controlled here and not the first update" (ends the
// update); flag createHeightOn; thrustDirection in 3 bits.
//
// Contrails run only while maxSpeed is a positive finite number (a datablock with neither
// manoeuvring force nor minDrag has none). Jet and contrail emitters still alive at removal are
// told to delete themselves once empty.
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_FLYINGVEHICLE_H
#define KALVO_GAME_VEHICLES_FLYINGVEHICLE_H

#include "game/vehicles/hoverVehicle.h"

class FlyingVehicleData : public VehicleData {
  typedef VehicleData Parent;

public:
  enum Sounds : U32 { JetSound, EngineSound, MaxSounds };
  enum Emitters : U32 { ForwardJetEmitter, BackwardJetEmitter, DownJetEmitter, TrailEmitter,
                        MaxEmitters };
  enum Nodes : U32 { FirstTrailNode = 6, NumTrailNodes = 4, MaxJetNodes = 10 };
  static const char* const sJetNode[MaxJetNodes];

  FlyingVehicleData();
  DECLARE_CONOBJECT(FlyingVehicleData);
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  // The contrails' emission time of a frame of dt at forward speed u: none at or below
  // minTrailSpeed, dt at or above maxSpeed, else dt (u - minTrailSpeed) / maxSpeed; none at all
  // while maxSpeed is not a positive finite number.
  F32 contrailTime(F32 u, F32 dt) const;

  AudioProfile* sound[MaxSounds] = {};
  U32 soundId[MaxSounds] = {};  // held while the datablock is still packed
  ParticleEmitterData* jetEmitter[MaxEmitters] = {};
  U32 jetEmitterId[MaxEmitters] = {};
  F32 minTrailSpeed = 1.0f;
  F32 maneuveringForce = 0.0f;
  F32 horizontalSurfaceForce = 0.0f;
  F32 verticalSurfaceForce = 0.0f;
  F32 autoInputDamping = 1.0f;
  F32 steeringForce = 1.0f;
  F32 steeringRollForce = 1.0f;
  F32 rollForce = 1.0f;
  F32 autoAngularForce = 0.0f;
  F32 rotationalDrag = 0.0f;
  F32 maxAutoSpeed = 0.0f;
  F32 autoLinearForce = 0.0f;
  F32 hoverHeight = 2.0f;
  F32 createHoverHeight = 2.0f;
  F32 vertThrustMultiple = 1.0f;
  F32 maxSpeed = 100.0f;  // set by preload
  S32 jetNode[MaxJetNodes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // The planes of the shape's first collision detail, object space (kept; nothing reads them).
  Vector<PlaneF> collisionPlanes;
};

class FlyingVehicle : public Vehicle {
  typedef Vehicle Parent;

public:
  enum ThrustDirection : S32 { ThrustForward, ThrustBackward, ThrustDown };
  enum JetSequences : U32 { BackActivate, BackMaintain, BottomActivate, BottomMaintain,
                            JetAnimCount };
  static constexpr F32 sFlyingVehicleGravity = -20.0f;
  static constexpr U32 sServerCollisionMask = 0x0103601C;
  static constexpr U32 sClientCollisionMask = 0x0103601C;
  static constexpr F32 kHeightScale = 10.0f;    // of the hover measure
  static constexpr F32 kHoverReduction = 0.1f;  // of the weight per unit of the measure
  static const char* const sJetSequence[JetAnimCount];

  FlyingVehicle();
  ~FlyingVehicle() override;
  DECLARE_CONOBJECT(FlyingVehicle);

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void advanceTime(F32 dt) override;
  void readPacketData(GameConnection* connection, BitStream* stream) override;
  void updateMove(const Move* move) override;
  void updateForces(F32 dt) override;
  U32 getCollisionMask() override {
    return isServerObject() ? sServerCollisionMask : sClientCollisionMask;
  }

  // The hover measure: 0 exactly at the hover height, 1 with nothing within reach, negative
  // below the hover height.
  F32 getHeight();
  void useCreateHeight(bool on);

  // The flight ceiling's factor at height z under ceiling c with range r: 1 up to the ceiling,
  // then 1 - (z - c) / (c + r) but not below 0; 0 above it when r is 0.
  static F32 ceilingFactorAt(F32 z, F32 c, F32 r);
  // The hover jet's upward force for a weight w at measure h.
  static F32 hoverJetForce(F32 w, F32 h, F32 jetForce);

  F32 getCeilingFactor() const { return mCeilingFactor; }
  S32 getThrustDirection() const { return mThrustDirection; }
  bool isCreateHeightOn() const { return mCreateHeightOn; }

private:
  void updateJet(F32 dt);

  FlyingVehicleData* mDataBlock = nullptr;
  U32 mJetSoundHandle = 0;
  U32 mEngineSoundHandle = 0;
  bool mCreateHeightOn = false;
  F32 mCeilingFactor = 1.0f;
  Point2F mThrust = Point2F(0, 0);
  S32 mThrustDirection = ThrustForward;
  TSThread* mJetThread[JetAnimCount] = {};
  S32 mJetSequence[JetAnimCount] = {-1, -1, -1, -1};
  bool mBackMaintainOn = false;
  bool mBottomMaintainOn = false;
  SimObjectPtr<ParticleEmitter> mJetEmitter[FlyingVehicleData::MaxJetNodes];
};

#endif
