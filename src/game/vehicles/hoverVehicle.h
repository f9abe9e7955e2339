// The hover vehicle: a vehicle that floats on two stabilizer rays cast down from the front and
// the back of its object box, springs up from what they hit, turns to lie parallel to the ground
// and is pushed by thrust forward, backward and to both sides. Steering yaws about the up axis
// with a roll into the turn; the move's pitch pitches it.
//
// `HoverVehicleData::preload` raises a dragForce of 0.01 or less to 0.01 and clamps vertFactor
// and floatingThrustFactor into [0, 1] (each with a warning), computes maxThrustSpeed =
// (mainThrustForce + strafeThrustForce) / dragForce and forces massCenter to the origin.
// Datablock packet after VehicleData's: 22 F32 (dragForce vertFactor floatingThrustFactor
// mainThrustForce reverseThrustForce strafeThrustForce turboFactor stabLenMin stabLenMax
// stabSpringConstant stabDampingConstant gyroDrag normalForce restorativeForce steeringForce
// rollForce pitchForce dustTrailOffset x y z triggerTrailHeight dustTrailFreqMod), 7 references
// (jet, engine and float sounds, three jet emitters, the dust trail emitter), 3 F32
// (floatingGravMag brakingForce brakingActivationSpeed).
//
// Ghost update after Vehicle's: thrustDirection in 3 bits, in every update.
//
// A datablock without thrust (maxThrustSpeed 0) keeps its stabilizers at stabLenMin and plays
// the engine loop at its idle gain 0.25. Jet and dust-trail emitters still alive at removal are
// told to delete themselves once empty.
//
// Main thread only.
#ifndef KALVO_GAME_VEHICLES_HOVERVEHICLE_H
#define KALVO_GAME_VEHICLES_HOVERVEHICLE_H

#include "console/simBase.h"
#include "game/vehicles/vehicle.h"

class TSShapeInstance;
class TSThread;

// What the hover and flying vehicles' clients share: jet animation, nozzle emitters and loops.
namespace vehicleJets {

// One jet's animation over its activate and maintain sequences (seqs[0], seqs[1], -1 when the
// shape lacks one) and their threads: while the jet is off, or not yet maintaining, the activate
// thread plays forward when on and backward when off (a maintaining jet that turns off jumps it
// to its end first and drops the maintain thread); once it reaches its end with the jet on, it
// parks at 0 and the maintain thread loops. Nothing without an activate thread.
void animate(TSShapeInstance* si, TSThread* threads[2], const S32 seqs[2], bool* maintaining,
             bool on, F32 dt);
// Nozzles first .. first + count - 1 of emitterData (nothing without it): while active each
// nozzle with a node (-1: none) gets its emitter, made on first use, and emits from the node's
// world position along its y axis with the owner's velocity for time seconds; when not active
// their emitters are told to delete themselves once empty and dropped.
void updateNozzles(ShapeBase& owner, SimObjectPtr<ParticleEmitter>* emitters, const S32* nodes,
                   bool active, F32 time, ParticleEmitterData* emitterData, U32 first, U32 count);
// Hands every live emitter of the array to deleteWhenEmpty and drops it.
void releaseEmitters(SimObjectPtr<ParticleEmitter>* emitters, U32 count);
// One client loop: while on (with a profile) started when silent and moved to the owner;
// otherwise stopped and its handle cleared.
void loopSound(const ShapeBase& owner, bool on, AudioProfile* profile, U32* handle);
// An emission time in whole milliseconds: 0 for a negative or undefined time, at most 4e9.
inline U32 emissionMs(F32 seconds) {
  const F32 ms = seconds * 1000.0f;
  return ms > 0.0f ? (ms < 4.0e9f ? U32(ms) : 4000000000u) : 0u;
}
// Stops a loop if one plays and clears its handle.
void stopSound(U32* handle);
// The client's preload of received references: each slot whose id is set becomes the datablock
// of type T with that id (none if there is no such datablock), and every id is cleared.
template <class T> void resolveIds(T** slots, U32* ids, U32 count) {
  for (U32 i = 0; i < count; i++) {
    if (ids[i] != 0)
      slots[i] = dynamic_cast<T*>(Sim::findObject(ids[i]));
    ids[i] = 0;
  }
}

}  // namespace vehicleJets

class HoverVehicleData : public VehicleData {
  typedef VehicleData Parent;

public:
  enum Sounds : U32 { JetSound, EngineSound, FloatSound, MaxSounds };
  enum Jets : U32 { NumThrustDirections = 3, MaxJetNodes = 6 };
  static const char* const sJetNode[MaxJetNodes];
  static constexpr F32 kMinDragForce = 0.01f;

  HoverVehicleData();
  DECLARE_CONOBJECT(HoverVehicleData);
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  // Stabilizer length at a speed: stabLenMin at rest growing linearly to stabLenMax at
  // maxThrustSpeed and above; stabLenMin when the datablock has no thrust at all.
  F32 stabilizerLength(F32 speed) const;
  // The engine loop's linear gain for a thrust level: 0.25 idle to 1.0 at full thrust.
  F32 engineGain(F32 thrustLevel) const;

  AudioProfile* sound[MaxSounds] = {};
  U32 soundId[MaxSounds] = {};  // held while the datablock is still packed
  ParticleEmitterData* jetEmitter[NumThrustDirections] = {};
  U32 jetEmitterId[NumThrustDirections] = {};
  S32 jetNode[MaxJetNodes] = {-1, -1, -1, -1, -1, -1};
  F32 dragForce = 0.0f;
  F32 vertFactor = 0.25f;
  F32 floatingThrustFactor = 0.15f;
  F32 mainThrustForce = 0.0f;
  F32 reverseThrustForce = 0.0f;
  F32 strafeThrustForce = 0.0f;
  F32 turboFactor = 1.0f;
  F32 stabLenMin = 0.5f;
  F32 stabLenMax = 2.0f;
  F32 stabSpringConstant = 30.0f;
  F32 stabDampingConstant = 10.0f;
  F32 gyroDrag = 10.0f;
  F32 normalForce = 30.0f;
  F32 restorativeForce = 10.0f;
  F32 steeringForce = 25.0f;
  F32 rollForce = 2.5f;
  F32 pitchForce = 2.5f;
  F32 floatingGravMag = 1.0f;
  F32 brakingForce = 0.0f;
  F32 brakingActivationSpeed = 0.0f;
  ParticleEmitterData* dustTrailEmitter = nullptr;
  U32 dustTrailEmitterId = 0;
  Point3F dustTrailOffset = Point3F(0, 0, 0);
  F32 triggerTrailHeight = 2.5f;
  F32 dustTrailFreqMod = 15.0f;
  F32 maxThrustSpeed = 0.0f;  // set by preload
};

class HoverVehicle : public Vehicle {
  typedef Vehicle Parent;

public:
  enum ThrustDirection : S32 { ThrustForward, ThrustBackward, ThrustNone };
  static constexpr F32 sHoverVehicleGravity = -20.0f;
  static constexpr U32 sCollisionMask = 0x0103600C;
  static constexpr U32 sStabilizerMask = 0x1C;  // terrain, interiors, water
  static const char* const sJetSequence[2];

  HoverVehicle();
  ~HoverVehicle() override;
  DECLARE_CONOBJECT(HoverVehicle);

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void advanceTime(F32 dt) override;
  void updateMove(const Move* move) override;
  void updateForces(F32 dt) override;
  U32 getCollisionMask() override { return sCollisionMask; }

  F32 getBaseStabilizerLength() const;
  // A stabilizer ray's hit at fraction t of its 2 L length: the compression ((1 - 2t) L up to
  // half the ray, then none) and the ground alignment's normal factor (1 up to half the ray,
  // falling to 0 at its end).
  static void stabilizerContact(F32 t, F32 length, F32* compression, F32* normalFactor);

  bool isFloating() const { return mFloating; }
  F32 getThrustLevel() const { return mThrustLevel; }
  S32 getThrustDirection() const { return mThrustDirection; }
  S32 getJetSequence(U32 i) const { return mJetSequence[i]; }
  U32 getEngineSoundHandle() const { return mEngineSoundHandle; }

private:
  void updateJet(F32 dt);
  void updateDustTrail(F32 dt);

  HoverVehicleData* mDataBlock = nullptr;
  ParticleEmitter* mDustTrailEmitter = nullptr;
  bool mFloating = false;
  F32 mThrustLevel = 0.0f;
  F32 mForwardThrust = 0.0f;
  F32 mBackwardThrust = 0.0f;
  F32 mLeftThrust = 0.0f;
  F32 mRightThrust = 0.0f;
  U32 mJetSoundHandle = 0;
  U32 mEngineSoundHandle = 0;
  U32 mFloatSoundHandle = 0;
  S32 mThrustDirection = ThrustForward;
  TSThread* mJetThread[2] = {};
  S32 mJetSequence[2] = {-1, -1};
  bool mJetMaintaining = false;
  SimObjectPtr<ParticleEmitter> mJetEmitters[HoverVehicleData::MaxJetNodes];
};

#endif
