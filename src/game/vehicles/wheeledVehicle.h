// The wheeled vehicle: a vehicle that rolls on up to eight sprung wheels.
//
// `WheeledVehicleTire` (one tire: shape, radius, friction and the deflection model's
// coefficients), `WheeledVehicleSpring` (one suspension spring) and `WheeledVehicleData` (the
// engine, brakes, wheel speed limit, sounds and tire dust; at preload the hubs "hub0".."hub7" of
// the shape, their "spring%d" sequences and the "steering" and "brakelight" sequences) are in
// wheeledVehicleData.cpp. Scripts give each wheel of an object a tire and a spring
// (setWheelTire, setWheelSpring): a wheel without both takes no part in anything, and so does one
// whose spring has no positive length (the contact ray and the damping divide by it).
//
// Packets after the parents' (F32: 32 bits; a reference: a flag and, when set, the id - 3 in 10
// bits):
//   tire: string shapeFile (at most 255 characters), 11 F32 mass staticFriction kineticFriction
//     restitution radius lateralForce lateralDamping lateralRelaxation longitudinalForce
//     longitudinalDamping longitudinalRelaxation;
//   spring: 4 F32 length force damping antiSwayForce;
//   vehicle: ref tireEmitter, 4 refs jet engine squeal and wheel-impact sound, 4 F32
//     maxWheelSpeed engineTorque engineBrake brakeTorque.
//
// `WheeledVehicle` (wheeledVehicle.cpp: contacts, forces, moves, script methods;
// wheeledVehicleNet.cpp: ghost update, control-object state, the client's frame update with its
// sounds and dust, collision boxes and drawing). Each sub-step casts one ray per used wheel from
// the hub down the body's z axis for the spring length plus the tire radius, then turns spring,
// bottoming-out, damping, anti-sway, tire deflection, engine torque, brakes, jet, buoyancy, drag
// and gravity (-20 along world z) into the body's momentum.
//
// Ghost update after Vehicle's:
//   flag WheelMask [per wheel: flag "tire and spring" [10-bit tire id - 3, 10-bit spring id - 3,
//   flag powered, F32 steering]]; flag "controlled here and not the first update" (ends the
//   update); flag braking; flag PositionMask [per wheel: 3 F32 spinVelocity
//   longitudinalDeflection lateralDeflection].
// Control-object state after Vehicle's: flag braking, per wheel 3 F32 (as above) and flag
//   slipping.
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_WHEELEDVEHICLE_H
#define KALVO_GAME_VEHICLES_WHEELEDVEHICLE_H

#include "game/vehicles/vehicle.h"

class TSThread;

class WheeledVehicleTire : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  WheeledVehicleTire();
  ~WheeledVehicleTire() override;
  DECLARE_CONOBJECT(WheeledVehicleTire);
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  StringTableEntry shapeName;
  F32 mass = 1.0f;  // sent only; the simulation does not read it
  F32 kineticFriction = 0.5f;
  F32 staticFriction = 1.0f;
  F32 restitution = 1.0f;  // sent only
  F32 lateralForce = 10.0f;
  F32 lateralDamping = 1.0f;
  F32 lateralRelaxation = 1.0f;
  F32 longitudinalForce = 10.0f;
  F32 longitudinalDamping = 1.0f;
  F32 longitudinalRelaxation = 1.0f;
  Resource<TSShape> shape;
  F32 radius = 0.6f;  // world units; half the shape's z extent once the shape loads
};

class WheeledVehicleSpring : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  DECLARE_CONOBJECT(WheeledVehicleSpring);
  static void initPersistFields();

  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  F32 length = 1.0f;  // travel below the hub, world units
  F32 force = 10.0f;  // at full compression
  F32 damping = 1.0f;
  F32 antiSwayForce = 1.0f;
};

class WheeledVehicleData : public VehicleData {
  typedef VehicleData Parent;

public:
  enum Constants : U32 { MaxWheels = 8 };
  enum Sounds : U32 { JetSound, EngineSound, SquealSound, WheelImpactSound, MaxSounds };
  struct Wheel {
    S32 opposite = -1;              // the partner on the other side, -1 if none
    Point3F pos = Point3F(0, 0, 0);  // hub, object space (position 0 of its spring sequence)
    S32 springNode = -1;
    S32 springSequence = -1;  // -1: none, or it does not move the hub
    F32 springLength = 0;     // the hub's drop over the spring sequence, object units
  };

  WheeledVehicleData();
  DECLARE_CONOBJECT(WheeledVehicleData);
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  // The partner search of preload for wheel w among the earlier wheels: the first whose hub y
  // lies within 0.5 takes this wheel as its opposite, and this wheel becomes its mirror image
  // (x negated). True when a partner was found.
  bool mirrorWheel(Wheel* w);

  AudioProfile* sound[MaxSounds] = {};
  U32 soundId[MaxSounds] = {};  // held while the datablock is still packed
  ParticleEmitterData* tireEmitter = nullptr;
  U32 tireEmitterId = 0;
  F32 maxWheelSpeed = 40.0f;  // wheel surface speed at which the engine torque reaches zero
  F32 engineTorque = 1.0f;
  F32 engineBrake = 1.0f;
  F32 brakeTorque = 1.0f;
  Wheel wheel[MaxWheels];
  S32 wheelCount = 0;
  S32 brakeLightSequence = -1;
  S32 steeringSequence = -1;
};

class WheeledVehicle : public Vehicle {
  typedef Vehicle Parent;

public:
  enum MaskBits : U32 { WheelMask = 0x10000000 };
  static constexpr U32 sClientCollisionMask = 0x0103600C;
  static constexpr F32 sWheeledVehicleGravity = -20.0f;
  static constexpr F32 sMinSquealVolume = 0.05f;
  static constexpr F32 sIdleEngineVolume = 0.2f;

  struct Wheel {
    WheeledVehicleTire* tire = nullptr;
    WheeledVehicleSpring* spring = nullptr;
    const WheeledVehicleData::Wheel* data = nullptr;
    F32 extension = 1.0f;     // 1 hanging at full travel, 0 fully compressed
    F32 spinVelocity = 0;     // radians per second, positive rolling forward
    F32 spinPosition = 0;     // turns, in [0, 1)
    F32 longitudinalDeflection = 0;
    F32 lateralDeflection = 0;
    bool contact = false;
    Point3F contactNormal = Point3F(0, 0, 1);
    U32 contactMaterial = 0;
    Point3F contactPoint = Point3F(0, 0, 0);
    SceneObject* contactObject = nullptr;
    TSShapeInstance* shapeInstance = nullptr;  // the tire's (client)
    TSThread* springThread = nullptr;
    F32 steering = 0;  // share of the vehicle's steering angle, -1..1
    bool powered = true;
    bool slipping = false;
    F32 torqueScale = 0;  // share of the engine torque taken in the last step, 0..1
    F32 slip = 0;         // how far friction cut the tire force back, 0 grip .. 1
    ParticleEmitter* emitter = nullptr;
    // Takes part in the simulation: a tire and a spring of positive length.
    bool used() const { return tire && spring && spring->length > 0.0f; }
  };

  WheeledVehicle();
  ~WheeledVehicle() override;
  DECLARE_CONOBJECT(WheeledVehicle);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool buildPolyList(AbstractPolyList* polyList, const Box3F& box, const SphereF& sphere) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZone) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void advanceTime(F32 dt) override;
  void writePacketData(GameConnection* connection, BitStream* stream) override;
  void readPacketData(GameConnection* connection, BitStream* stream) override;
  void renderImage(SceneState* state, SceneRenderImage* image) override;
  void updateMove(const Move* move) override;
  void updateForces(F32 dt) override;
  U32 getCollisionMask() override { return sClientCollisionMask; }

  // The contact search of every used wheel, from the render transform or the body's.
  void extendWheels(bool useRenderTransform);
  S32 getWheelCount() const { return mDataBlock ? mDataBlock->wheelCount : 0; }
  // The native setters: the index is not checked (the script methods check it).
  void setWheelSteering(S32 index, F32 value);
  void setWheelPowered(S32 index, bool powered);
  void setWheelTire(S32 index, WheeledVehicleTire* tire);
  void setWheelSpring(S32 index, WheeledVehicleSpring* spring);

  // The client's frame steps, in the order advanceTime runs them.
  void updateSquealSound(F32 level);
  void updateEngineSound(F32 level);
  void updateJetSound();
  void updateWheelThreads();
  void updateWheelParticles(F32 dt);
  // The sound levels of the summed slip and torque shares of the used wheels.
  F32 squealLevel(F32 slipSum) const;
  F32 engineLevel(F32 torqueSum) const;
  static F32 enginePitch(F32 level);
  // The steering thread's position for steering angle s.
  F32 steeringThreadPos(F32 s) const;

  // The wheel records, readable from outside (the object shadows place the tires from them).
  const Wheel& getWheel(S32 index) const { return mWheels[index]; }
  Wheel& getWheel(S32 index) { return mWheels[index]; }
  WheeledVehicleData* getWheeledData() const { return mDataBlock; }
  bool isBraking() const { return mBraking; }
  TSThread* getSteeringThread() const { return mSteeringThread; }
  TSThread* getBrakeLightThread() const { return mBrakeLightThread; }
  U32 getSoundHandle(U32 slot) const {
    return slot == 0 ? mJetSoundHandle : (slot == 1 ? mEngineSoundHandle : mSquealSoundHandle);
  }
  // The tire's transform in object space: at the sprung hub, steered, spun, facing outward.
  MatrixF tireTransform(const Wheel& wheel) const;

protected:
  void releaseWheels();

  WheeledVehicleData* mDataBlock = nullptr;
  bool mBraking = false;
  TSThread* mBrakeLightThread = nullptr;
  U32 mJetSoundHandle = 0;
  U32 mEngineSoundHandle = 0;
  U32 mSquealSoundHandle = 0;
  Wheel mWheels[WheeledVehicleData::MaxWheels];
  TSThread* mSteeringThread = nullptr;
};

// Installs the wheel hook table of the object shadows (set-up).
void wheeledVehicleInstallShadowHooks();

#endif
