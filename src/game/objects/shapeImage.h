// Mounted images: `ShapeBaseImageData`, the datablock of a shape carried at a mount point of a
// shape object, with a state machine of up to 31 named states (index 0 is the state a newly
// mounted image enters). The slots that run the machine are in shapeBaseImage.cpp; transforms,
// effects and lights in shapeBaseImageFx.cpp.
//
// Datablock packet (packData/unpackData; F32/S32/U32 are four bytes little-endian, a reference is
// the id - 3 in 10 bits, strings at most 255 characters):
//   flag computeCRC [U32 CRC], flag emap, string shapeFile, S32 mountPoint, flag offset-is-
//   identity [affine offset], flag eye-is-identity [affine eye offset], flags correctMuzzleVector
//   firstPerson, F32 mass, flag usesEnergy, F32 minEnergy, flag has-flash, flag [projectile],
//   flag cloakable, lightType in 2 bits [F32 radius, S32 time, colour as four 7-bit floats],
//   3 x F32 shellExitDir, F32 shellExitVariance, F32 shellVelocity, flag [casing], then the 31
//   state records: flag name present (clear: nothing more), string name, 11 transitions as
//   index + 1 in 5 bits, flag [F32 timeout], flags wait fire eject scale direction, flag [F32
//   drain], loaded spin recoil in 3 bits each, flag [sequence in 16 bits signed], flag [visibility
//   sequence, 16 bits], flags flash and ignore-loaded, flag [emitter ref, F32 time, S32 node],
//   flag [sound ref].
// Main thread only.
#ifndef KALVO_GAME_OBJECTS_SHAPEIMAGE_H
#define KALVO_GAME_OBJECTS_SHAPEIMAGE_H

#include "console/consoleTypes.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "game/objects/effectData.h"
#include "math/mMatrix.h"
#include "shapes/tsShape.h"

class AudioProfile;

extern EnumTable EnumLoadedState;
extern EnumTable EnumSpinState;
extern EnumTable EnumRecoilState;
extern EnumTable gImageLightTypeTable;

class ShapeBaseImageData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum Constants : U32 {
    MaxStates = 31,
    NumStateBits = 5,
    MaxSequenceNameLength = 100,  // of a "_vis" flash sequence's base name
  };
  enum LightType : S32 { NoLight, ConstantLight, PulsingLight, WeaponFireLight, NumLightTypes };

  struct StateData {
    enum LoadedState : S32 { IgnoreLoaded, Loaded, NotLoaded, NumLoadedBits = 3 };
    enum SpinState : S32 { IgnoreSpin, NoSpin, SpinUp, SpinDown, FullSpin, NumSpinBits = 3 };
    enum RecoilState : S32 { NoRecoil, LightRecoil, MediumRecoil, HeavyRecoil, NumRecoilBits = 3 };
    struct Transition {
      S32 loaded[2] = {-1, -1};   // [0] on NotLoaded, [1] on Loaded
      S32 ammo[2] = {-1, -1};     // NoAmmo, Ammo
      S32 target[2] = {-1, -1};   // NoTarget, Target
      S32 trigger[2] = {-1, -1};  // TriggerUp, TriggerDown
      S32 wet[2] = {-1, -1};      // NotWet, Wet
      S32 timeout = -1;
    };

    StringTableEntry name = nullptr;
    Transition transition;
    bool ignoreLoadedForReady = false;
    bool fire = false;
    bool ejectShell = false;
    bool allowImageChange = true;
    bool scaleAnimation = true;
    bool direction = true;
    bool waitForTimeout = true;
    F32 timeoutValue = 0;
    F32 energyDrain = 0;
    S32 loaded = IgnoreLoaded;
    S32 spin = IgnoreSpin;
    S32 recoil = NoRecoil;
    bool flashSequence = false;
    S32 sequence = -1;
    S32 sequenceVis = -1;
    const char* script = nullptr;
    ParticleEmitterData* emitter = nullptr;
    AudioProfile* sound = nullptr;
    F32 emitterTime = 0;
    S32 emitterNode = -1;
  };

  ShapeBaseImageData();
  DECLARE_CONOBJECT(ShapeBaseImageData);
  ~ShapeBaseImageData() override;
  static void initPersistFields();

  bool onAdd() override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  // Index of the state of that name (case ignored); -1 for none or empty; a name matching no
  // state logs and gives 0.
  S32 lookupState(const char* name);

  // ---- script fields, one element per state for the arrays ----
  StringTableEntry stateName[MaxStates] = {};
  StringTableEntry stateTransitionLoaded[MaxStates] = {};
  StringTableEntry stateTransitionNotLoaded[MaxStates] = {};
  StringTableEntry stateTransitionAmmo[MaxStates] = {};
  StringTableEntry stateTransitionNoAmmo[MaxStates] = {};
  StringTableEntry stateTransitionTarget[MaxStates] = {};
  StringTableEntry stateTransitionNoTarget[MaxStates] = {};
  StringTableEntry stateTransitionWet[MaxStates] = {};
  StringTableEntry stateTransitionNotWet[MaxStates] = {};
  StringTableEntry stateTransitionTriggerUp[MaxStates] = {};
  StringTableEntry stateTransitionTriggerDown[MaxStates] = {};
  StringTableEntry stateTransitionTimeout[MaxStates] = {};
  F32 stateTimeoutValue[MaxStates];
  bool stateWaitForTimeout[MaxStates];
  bool stateFire[MaxStates];
  bool stateEjectShell[MaxStates];
  F32 stateEnergyDrain[MaxStates];
  bool stateAllowImageChange[MaxStates];
  bool stateScaleAnimation[MaxStates];
  bool stateDirection[MaxStates];
  S32 stateLoaded[MaxStates];
  S32 stateSpin[MaxStates];
  S32 stateRecoil[MaxStates];
  StringTableEntry stateSequence[MaxStates] = {};
  bool stateSequenceRandomFlash[MaxStates];
  bool stateIgnoreLoadedForReady[MaxStates];
  AudioProfile* stateSound[MaxStates] = {};
  StringTableEntry stateScript[MaxStates] = {};
  ParticleEmitterData* stateEmitter[MaxStates] = {};
  F32 stateEmitterTime[MaxStates];
  StringTableEntry stateEmitterNode[MaxStates] = {};

  bool emap = false;
  bool correctMuzzleVector = true;
  bool firstPerson = true;
  bool useEyeOffset = false;
  StringTableEntry shapeName = nullptr;
  U32 mountPoint = 0;
  MatrixF mountOffset;
  MatrixF eyeOffset;
  ProjectileData* projectile = nullptr;
  F32 mass = 0;
  bool usesEnergy = false;
  F32 minEnergy = 2.0f;
  bool accuFire = false;
  bool cloakable = true;
  S32 lightType = NoLight;
  ColorF lightColor = ColorF{1, 1, 1, 1};
  S32 lightTime = 1000;
  F32 lightRadius = 10.0f;

  // ---- filled by onAdd, preload or unpackData ----
  Resource<TSShape> shape;
  U32 mCRC = 0;
  bool computeCRC = false;
  MatrixF mountTransform;
  S32 retractNode = -1;
  S32 muzzleNode = -1;
  S32 ejectNode = -1;
  S32 spinSequence = -1;
  S32 ambientSequence = -1;
  bool isAnimated = false;
  bool hasFlash = false;
  S32 fireState = -1;
  DebrisData* casing = nullptr;
  U32 casingID = 0;
  Point3F shellExitDir = Point3F(1, 0, 1);
  F32 shellExitVariance = 20.0f;
  F32 shellVelocity = 1.0f;
  StateData state[MaxStates];
  bool statesLoaded = false;

  // Received datablock ids (id, 0 for none) until a client's preload resolves them.
  U32 projectileId = 0;
  U32 stateEmitterId[MaxStates] = {};
  U32 stateSoundId[MaxStates] = {};
};

// A record with every default, against which the packet decides what it sends.
extern const ShapeBaseImageData::StateData gDefaultStateData;
// The pending image of a slot with nothing pending: neither none nor any datablock.
extern ShapeBaseImageData* const InvalidImagePtr;

extern S32 TypeShapeBaseImageDataPtr;

#endif
