// qvLightObject: the lighting system's placed light. It is an fxLight (fields, key animation,
// flare, editor icon) that fills a complete LightInfo record of its own at every registration:
// static or dynamic, point or spot, with its lighting model, shadow settings, zones, a mount on
// another object and optionally a colour averaged over the particles of an emitter node.
//
// Registration (registerLights): nothing unless `Enable` and the datablock's `LightOn`. A dynamic
// light registers outside a static relight only; a static light during a relight, and besides
// every frame when `EffectsDTSObjects` is set. During a relight the datablock's five animation
// switches are off (the bake sees the unanimated light) and restored afterwards. The colour
// passes the mission lighting filter of the light's zone; a black result registers nothing.
//
// Datablock stream (qvLightObjectData, after fxLightData's; "byte" 8 bits holding 0 or 1,
// "float" 4 little-endian bytes, "string" at most 255 characters read back interned):
//    1 StaticLight, SpotLight byte           2 SpotAngle float
//    3 AdvancedLightingModel, EffectsDTSObjects, CastsShadows byte
//    4 ShadowFadeScale, ShadowRangeMin, ShadowRangeMax float
//    5 DiffuseRestrictZone, AmbientRestrictZone byte
//    6 LocalAmbientAmount float              7 SmoothSpotLight, DoubleSidedAmbient byte
//    8 LightingModelName string              9 UseNormals byte
//   10 MountPoint 32 bits signed            11 the mount transform (affine transform)
//
// Ghost update (after fxLight's): flag for the configuration bit (1), then
// ParticleColorAttenuation; flag for the particle bit (4), then "node known" and its 12-bit ghost
// index; flag for the attachment bit (8), then "object known" and its 12-bit ghost index. The
// server decides the indexes per connection while packing (the node is made scope-always until it
// has one) and processTick marks the bits again until both are known.
//
// Ghost indexes are resolved on the client, lazily and checked: an index that resolves to nothing
// or to an object of another class is ignored and tried again at the next registration. Both
// objects are held through SimObjectPtr, so a deleted one reads as null and the light stays at
// its own transform. `SpotAngle` outside (0, 180] is clamped with a warning naming the datablock.
//
// qvUniversalStaticLight(Data) add nothing but their console class names. Main thread only.
#ifndef KALVO_LIGHTING_OBJECTS_LIGHTOBJECT_H
#define KALVO_LIGHTING_OBJECTS_LIGHTOBJECT_H

#include "fx/fxLight.h"

class ParticleEmitter;
class ParticleEmitterNode;

class qvLightObjectData : public fxLightData {
  typedef fxLightData Parent;

public:
  qvLightObjectData();
  ~qvLightObjectData() override;
  DECLARE_CONOBJECT(qvLightObjectData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  // Clamps SpotAngle into (0, 180] (NaN becomes the default 1); warns naming the block when
  // `warn` and the value changed.
  void clampSpotAngle(bool warn);

  bool mStaticLight = false;
  bool mSpotLight = false;
  F32 mSpotAngle = 1.0f;  // full cone angle, degrees
  bool mAdvancedLightingModel = true;
  bool mEffectsDTSObjects = true;
  bool mCastsShadows = true;
  F32 mShadowRangeMin = 0.0f;
  F32 mShadowRangeMax = 50.0f;
  F32 mShadowFadeScale = 1.5f;
  bool mDiffuseRestrictZone = false;
  bool mAmbientRestrictZone = false;
  F32 mLocalAmbientAmount = 0.0f;
  bool mSmoothSpotLight = false;
  bool mDoubleSidedAmbient = false;
  StringTableEntry mLightingModelName = nullptr;  // interned; "" selects by the switch above
  bool mUseNormals = true;
  S32 mMountPoint = 0;
  MatrixF mMountTransform = MatrixF(true);  // MountPosition and MountRotation edit it
};

class qvLightObject : public fxLight {
  typedef fxLight Parent;

public:
  enum : U32 {
    qvConfigChangeMask = 0x1,  // fxLight's configuration bit
    qvParticleMask = 0x4,
    qvAttachmentMask = 0x8,
  };

  // The datablock's five animation switches, saved around a static relight.
  struct qvAnimateState {
    bool colour = false, brightness = false, radius = false, offsets = false, rotation = false;
    void qvCopyState(const qvLightObjectData* data);
    static void qvDisableState(qvLightObjectData* data);
    void qvRestoreState(qvLightObjectData* data) const;
  };

  qvLightObject();
  ~qvLightObject() override;
  DECLARE_CONOBJECT(qvLightObject);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  void registerLights(LightManager* manager, bool staticLighting) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void calculateLightPosition() override;
  virtual GameBase* getAttachedObject() { return mAttachedObject; }

  // Server only: the light ticks after `obj` and its client copy follows obj's mount.
  void attachToObject(GameBase* obj);
  void detachFromObject();
  // Server, while packing: the emitter node's and the attached object's ghost indexes on
  // `connection` (-1 when unknown); a node without an index is made scope-always.
  void qvCalculateParticleSystemInfo(NetConnection* connection);

  // The record of a static group light: this light when it is enabled and its datablock has
  // StaticLight and LightOn, else null.
  LightInfo* groupLight();

  qvLightObjectData* getObjectData() const { return mDataBlock; }
  const LightInfo& getLightRecord() const { return mLightRecord; }
  S32 getZone() const { return mZone; }
  S32 getEmitterIndex() const { return mEmitterIndex; }
  S32 getAttachedIndex() const { return mAttachedIndex; }
  bool isAttached() const { return mAttached; }
  // The cone's guide lines of the last renderObject (0 when none were drawn), for tests.
  U32 getLastConeLines() const { return mLastConeLines; }

  F32 mParticleColorAttenuation = 1.0f;
  StringTableEntry mParticleEmitterName = nullptr;  // interned; "" = none

  // The average colour of the emitter's particles: (0, 0, 0, 1) plus every particle's colour,
  // over the count when there is at least one.
  static ColorF collectiveColor(const ParticleEmitter* emitter);

protected:
  // The named emitter node on the server, or null.
  ParticleEmitterNode* findEmitterNode() const;
  // The particle colour step of registerLights (the emitter resolved once, checked).
  void applyParticleColour();

  qvLightObjectData* mDataBlock = nullptr;
  LightInfo mLightRecord;
  bool mEmitterFound = false;
  S32 mEmitterIndex = -1;
  S32 mAttachedIndex = -1;
  SimObjectPtr<ParticleEmitter> mEmitter;
  SimObjectPtr<GameBase> mAttachedObject;
  S32 mZone = -1;
  U32 mLastConeLines = 0;
};

class qvUniversalStaticLightData : public qvLightObjectData {
  typedef qvLightObjectData Parent;

public:
  ~qvUniversalStaticLightData() override;
  DECLARE_CONOBJECT(qvUniversalStaticLightData);
};

class qvUniversalStaticLight : public qvLightObject {
  typedef qvLightObject Parent;

public:
  ~qvUniversalStaticLight() override;
  DECLARE_CONOBJECT(qvUniversalStaticLight);
};

// Installs the light objects' answers in the lighting system's hook table (the group lights and
// the scene's "is a light object" question). Called once at start-up.
void lightObjectsInstallHooks();

#endif
