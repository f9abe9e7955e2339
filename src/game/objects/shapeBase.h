// Shape objects: the networked game objects that show a three-space shape, and their datablock.
//
// `ShapeBaseData` (shapeBaseData.cpp) names the shape and holds the object's limits (mass, drag,
// damage and energy, camera distances and field of view); `preload` loads the shape and finds the
// nodes and details the object uses (eye, camera, 32 mount points, collision and line-of-sight
// details). The datablock packet (packData/unpackData):
//   flag computeCRC [U32 CRC], flags shadowEnable shadowCanMove shadowCanAnimate, strings
//   shapeFile cloakTexture, then mass drag density maxEnergy cameraMaxDist cameraMinDist
//   cameraDefaultFov cameraMinFov cameraMaxFov each as a flag (differs from a default datablock)
//   and the F32, string debrisShapeName, flag observeThroughObject, reference debris, flags emap
//   isInvincible renderWhenDestroyed, references explosion underwaterExplosion, flags
//   inheritEnergyFromMount firstPersonOnly useEyePoint. F32 and U32: four bytes little-endian;
//   strings at most 255 characters; a reference is a flag and the id - 3 in 10 bits.
//
// `ShapeBase` (shapeBase.cpp, shapeBaseMount.cpp, shapeBaseThreads.cpp): energy, damage and the
// three damage states with their script callbacks, fade, cloak, flash and white-out, names and
// skins, objects mounted on nodes, the eye and third-person camera, four script animation
// threads and four sound slots. Per-tick amounts are per 8 ms tick; per-frame code takes seconds.
// Script callbacks run on the server object only, as methods of the datablock with the object
// first. Main thread only.
#ifndef KALVO_GAME_OBJECTS_SHAPEBASE_H
#define KALVO_GAME_OBJECTS_SHAPEBASE_H

#include "collision/convex.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "game/objects/effectData.h"
#include "game/objects/objectShadows.h"
#include "game/objects/shapeImage.h"
#include "graphics/textureHandle.h"
#include "math/mEase.h"
#include "net/netStringTable.h"
#include "scene/lightInfo.h"
#include "scene/sceneState.h"
#include "shapes/tsShape.h"

class AudioProfile;
class Container;
class TSShape;
class TSShapeInstance;
class TSThread;

enum ShapeObjectTypes : U32 {
  StaticObjectType = 0x1,
  InteriorObjectType = 0x8,
  WaterObjectType = 0x10,
  ShapeBaseObjectType = 0x800,
  StaticShapeObjectType = 0x2000,
  PhysicalZoneObjectType = 0x800000,
  StaticTSObjectType = 0x1000000,
  StaticRenderedObjectType = 0x4000000,
};

// The shape check of a datablock's preload that asks for one (`computeCRC`): the server notes the
// loaded shape's CRC in `crc`; a client compares it with the server's and fails with "Shape "%s"
// does not match version on server." in the error buffer. True when there is nothing to check.
bool checkShapeCRC(const Resource<TSShape>& shape, const char* shapeName, bool computeCRC,
                   bool server, U32& crc, char* errorBuffer, U32 errorSize);

class ShapeBaseData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum Constants : U32 {
    NumMountPoints = 32,
    AIRepairNode = 31,
    NumHudRenderImages = 8,
  };

  ShapeBaseData();
  DECLARE_CONOBJECT(ShapeBaseData);
  ~ShapeBaseData() override;
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  // Whether the shape fits at the transform: no polygon of interiors or static shapes of the
  // server container inside its bounds shrunk to 90 %. False without a loaded shape.
  bool checkDeployPos(const MatrixF& transform) const;
  // The transform standing on a surface with that normal at that point.
  static MatrixF getDeployTransform(const Point3F& pos, const Point3F& normal);

  // ---- script fields ----
  bool shadowEnable = false;
  bool shadowCanMove = false;
  bool shadowCanAnimate = false;
  StringTableEntry shapeName;
  StringTableEntry cloakTexName;
  bool emap = false;
  ExplosionData* explosion = nullptr;
  ExplosionData* underwaterExplosion = nullptr;
  DebrisData* debris = nullptr;
  bool renderWhenDestroyed = true;
  StringTableEntry debrisShapeName = nullptr;
  F32 mass = 1.0f;
  F32 drag = 0.0f;
  F32 density = 1.0f;
  F32 maxEnergy = 0.0f;
  F32 maxDamage = 1.0f;
  F32 disabledLevel = 1.0f;
  F32 destroyedLevel = 1.0f;
  F32 repairRate = 0.0033f;
  bool inheritEnergyFromMount = false;
  bool isInvincible = false;
  F32 cameraMaxDist = 0.0f;
  F32 cameraMinDist = 0.2f;
  F32 cameraDefaultFov = 90.0f;
  F32 cameraMinFov = 5.0f;
  F32 cameraMaxFov = 120.0f;
  bool firstPersonOnly = false;
  bool useEyePoint = false;
  bool observeThroughObject = false;
  StringTableEntry hudImageNameFriendly[NumHudRenderImages] = {};
  StringTableEntry hudImageNameEnemy[NumHudRenderImages] = {};
  bool hudRenderCenter[NumHudRenderImages] = {};
  bool hudRenderModulated[NumHudRenderImages] = {};
  bool hudRenderAlways[NumHudRenderImages] = {};
  bool hudRenderDistance[NumHudRenderImages] = {};
  bool hudRenderName[NumHudRenderImages] = {};
  bool aiAvoidThis = false;
  bool computeCRC = false;

  // ---- filled by preload or unpackData ----
  Resource<TSShape> shape;
  U32 mCRC = 0;
  Resource<TSShape> debrisShape;
  U32 explosionId = 0;
  U32 underwaterExplosionId = 0;
  U32 debrisId = 0;
  S32 eyeNode = -1;
  S32 cameraNode = -1;
  S32 shadowNode = -1;
  S32 mountPointNode[NumMountPoints];
  S32 debrisDetail = -1;
  S32 damageSequence = -1;
  S32 hulkSequence = -1;  // the sequence "Visibility"
  Vector<S32> collisionDetails;
  Vector<Box3F> collisionBounds;
  Vector<S32> LOSDetails;
  TextureHandle hudImageFriendly[NumHudRenderImages];
  TextureHandle hudImageEnemy[NumHudRenderImages];
  F32 genericShadowLevel = 2.0f;
  F32 noShadowLevel = 2.0f;
};

// The default-constructed datablock against which packData decides what it sends and from which
// unpackData takes what was not sent.
const ShapeBaseData& gShapeBaseDataProto();

class ShapeBase;

// The collision and line-of-sight details of a shape: every detail name is lower-cased in the
// shape's name table; a name containing "collision-" lists detail i as a collision detail and, as
// its line-of-sight detail, the detail named "LOS-<i + 9>" (found without case) or else i itself;
// then every "los-" detail not listed yet is appended once.
void findCollisionDetails(TSShape* shape, Vector<S32>* collisionDetails, Vector<S32>* losDetails);

// The hull accelerator's vertex farthest along v (the first of equal ones); (0, 0, 0) without one.
Point3F hullSupport(const TSShape::ConvexHullAccelerator* acc, const Point3F& v);
// The features of the accelerator's vertex farthest along n, carried by mat into cf (its emit
// list: vertices, edges, faces with their normals), with material 0 and the given object.
void hullFeatures(const TSShape::ConvexHullAccelerator* acc, const MatrixF& mat, const Point3F& n,
                  SceneObject* object, ConvexFeature* cf);

// The convex volume of one collision detail of one shape object (convex type 4): support and
// features come from the shape's hull accelerator of that detail, in object space.
class ShapeBaseConvex : public Convex {
public:
  ShapeBaseConvex();
  const MatrixF& getTransform() const override;
  Box3F getBoundingBox() const override;
  Box3F getBoundingBox(const MatrixF& mat, const Point3F& scale) const override;
  Point3F support(const Point3F& v) const override;
  void getFeatures(const MatrixF& mat, const Point3F& n, ConvexFeature* cf) override;
  void getPolyList(AbstractPolyList* list) override;

  ShapeBase* shapeBase = nullptr;
  const MatrixF* nodeTransform = nullptr;
  const MatrixF* transform = nullptr;  // null: the object's transform
  U32 hull = 0;                        // position in the datablock's collision detail list
  Box3F box;                           // that detail's collision bounds, object space

private:
  TSShape::ConvexHullAccelerator* accelerator() const;
};

// The nearest hit of a segment (object space) over the given line-of-sight details of a shape
// instance, each detail animated first; the hit names the owner. The ray record's exact flag is
// passed on to each detail. False without an instance or a hit.
bool castRayOverDetails(TSShapeInstance* instance, const Vector<S32>& details,
                        const Point3F& start, const Point3F& end, RayInfo* info,
                        SceneObject* owner);

class ShapeBase : public GameBase {
  typedef GameBase Parent;

public:
  enum DamageState : U32 { Enabled, Disabled, Destroyed, NumDamageStates };
  // The shadow node handed to the object-shadow record for the whole shape (-1).
  static constexpr U32 ShadowWholeShape = 0xFFFFFFFFu;
  enum Constants : U32 {
    MaxSoundThreads = 4,
    MaxScriptThreads = 4,
    MaxSequenceIndex = 63,  // 6 bits on the wire
    NumMoveTriggers = 6,
    MaxMountedImages = 4,
    MaxImageEmitters = 3,
    MaxImageStateDepth = 31,  // nested state entries before a loop is cut
    MaxImageReadyDepth = 5,
    sAudioTimeout = 500,  // sim milliseconds a one-shot sound is sent to clients
  };
  // Ghost-update bits of this class, above those of GameBase.
  enum MaskBits : U32 {
    NameMask = 0x20,
    DamageMask = 0x40,
    NoWarpMask = 0x80,
    MountedMask = 0x100,
    TintMask = 0x200,
    CloakMask = 0x400,
    ShieldMask = 0x800,
    InvincibleMask = 0x1000,
    SkinMask = 0x2000,
    SoundMaskN = 0x4000,    // 4 bits, one per sound slot
    ThreadMaskN = 0x40000,  // 4 bits, one per thread slot
    ImageMaskN = 0x400000,  // 4 bits, one per image slot
    SoundMask = SoundMaskN * 0xF,
    ThreadMask = ThreadMaskN * 0xF,
    ImageMask = ImageMaskN * 0xF,
    // Bits that open the shape object's part of the update, and those of its "other" section.
    ShapeUpdateMask = 0x3FFFF60,
    OtherMask = NameMask | TintMask | CloakMask | ShieldMask | InvincibleMask | SkinMask,
    NextFreeShapeMask = 0x4000000,
  };

  struct Sound {
    bool play = false;
    U32 timeout = 0;
    AudioProfile* profile = nullptr;  // a client copy holds the profile's id until it plays
    U32 sound = 0;
  };

  struct Thread {
    // Null, or a live thread of mShapeInstance: every handle is cleared or remade whenever the
    // instance is replaced (onNewDataBlock), so the update paths call the thread directly rather
    // than through the instance's ownership scan. The damage and hulk threads keep the same rule.
    TSThread* thread = nullptr;
    U32 state = Stop;
    S32 sequence = -1;
    bool atEnd = false;
    bool forward = true;
    EaseF ease;
    bool loop = false;
    F32 startPos = 0;
    F32 endPos = 1;
    F32 pendingPos = -1;  // taken by the next update of a playing thread; -1 none
    F32 speed = 1;
    bool posChanged = false;
    enum State : U32 { Play, Stop, Pause };
  };

  // One image slot: the mounted image datablock, its state machine, shape instance, threads,
  // sound, emitters and light. An empty slot has no image; the pending image is InvalidImagePtr
  // while nothing is pending.
  struct MountedImage {
    struct ImageEmitter {
      S32 node = -1;
      F32 time = 0;     // seconds of emission left
      void* emitter = nullptr;  // the emitter hook's handle, null when none
      ParticleEmitterData* data = nullptr;  // what that emitter emits
    };
    MountedImage();
    ~MountedImage();
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    ShapeBaseImageData* dataBlock = nullptr;
    ShapeBaseImageData::StateData* state = nullptr;
    ShapeBaseImageData* nextImage;
    StringHandle skinNameHandle;
    StringHandle nextSkinNameHandle;
    bool loaded = false;
    bool nextLoaded = false;
    F32 delayTime = 0;
    U32 fireCount = 0;
    bool triggerDown = false;
    bool ammo = false;
    bool target = false;
    bool wet = false;
    TSShapeInstance* shapeInstance = nullptr;
    TSThread* ambientThread = nullptr;
    TSThread* visThread = nullptr;
    TSThread* animThread = nullptr;
    TSThread* flashThread = nullptr;
    TSThread* spinThread = nullptr;
    U32 lightStart = 0;
    LightInfo light;
    bool animLoopingSound = false;
    U32 animSound = 0;
    ImageEmitter emitter[MaxImageEmitters];
  };

  ShapeBase();
  DECLARE_CONOBJECT(ShapeBase);
  ~ShapeBase() override;
  static void initPersistFields();
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject* object) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void advanceTime(F32 dt) override;
  void setVelocity(const Point3F&) override {}

  // ---- collision (shapeBaseCollision.cpp) ----
  struct CollisionTimeout {
    CollisionTimeout* next;
    ShapeBase* object;  // cleared once delivered
    U32 objectNumber;
    U32 expireTime;  // sim milliseconds
    Point3F vector;
  };
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  void onSceneRemove() override;
  // A collision with other: ignored while a record of the pair is younger than 250 ms.
  void queueCollision(ShapeBase* other, const Point3F& vector);
  // Delivers the collisions recorded at the current sim time, to both objects.
  void notifyCollision();
  virtual void onCollision(ShapeBase* other, const Point3F& vector);
  static CollisionTimeout* sFreeTimeoutList;

  // ---- drawing (shapeBaseRender.cpp) ----
  // Client copies only. Queues, once per state key and start zone, a solid image (sort type 3)
  // when nothing makes the object see-through, and a translucent one (sort type 4) unless the
  // object is fully opaque and mounted: an unmounted object always has one, in which its shadow
  // is drawn. Always false.
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  // The shape with cloak, environment map, fog and tint; the shadow from a translucent image.
  virtual void renderImage(SceneState* state, SceneRenderImage* image);
  virtual void renderShadow(F32 distance, F32 fogAmount);
  // Hook after the images are queued.
  virtual void calcClassRenderData() {}
  // The six faces of the cube centre + extent x [-1, 1]^3 as line loops, corners coloured by
  // the debug table, without face culling.
  // A box of half size extent round centre as line loops, coloured by corner, or all in `colour`.
  static void wireCube(const Point3F& extent, const Point3F& centre,
                       const ColorF* colour = nullptr);
  // Whether this object is the control object of this process's client connection or carries
  // it: such an object takes its detail with screen error 0.001 and is drawn through any fog.
  bool isClientControlOrCarrier() const;
  // Distance to the camera and fog amount of the last preparation (drawing reads them).
  F32 getRenderDistance() const { return mRenderDistance; }
  F32 getRenderFogAmount() const { return mRenderFogAmount; }

  // ---- networking (shapeBaseNet.cpp) ----
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void writePacketData(GameConnection* connection, BitStream* stream) override;
  void readPacketData(GameConnection* connection, BitStream* stream) override;
  U32 getPacketDataChecksum(GameConnection* connection) override;
  F32 getUpdatePriority(CameraScopeQuery* query, U32 mask, S32 skips) override;
  void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) override;
  // Asks at once for the lines a ghost update reads, which are cold on an object updated every
  // few ticks among many.
  void prefetchNetState() const;
  // The render frame stamped by the last ghost update read (0 before any).
  U32 getLastRenderFrame() const { return mLastRenderFrame; }
  static void incRenderFrame() { sLastRenderFrame++; }
  bool didRenderLastRender() const { return mLastRenderFrame == sLastRenderFrame; }

  // ---- damage and energy ----
  virtual void updateDamageLevel();
  virtual void updateDamageState();
  virtual void blowUp();
  virtual void onImpact(SceneObject* obj, const Point3F& vec);
  virtual void onImpact(const Point3F& vec);
  virtual void setEnergyLevel(F32 energy);
  F32 getEnergyLevel() const;
  F32 getEnergyValue() const;
  void setRechargeRate(F32 rate) { mRechargeRate = rate; }
  F32 getRechargeRate() const { return mRechargeRate; }
  void setDamageLevel(F32 damage);
  void applyDamage(F32 amount);
  void applyRepair(F32 amount);
  F32 getDamageLevel() const { return mDamage; }
  F32 getDamageValue() const;
  F32 getRepairReserve() const { return mRepairReserve; }
  void setRepairRate(F32 rate) { mRepairRate = rate; }
  F32 getRepairRate() const { return mRepairRate; }
  const Point3F& getDamageDir() const { return mDamageDir; }
  // Pushes on the object; a plain shape object does not move (moving subclasses override).
  virtual void applyImpulse(const Point3F&, const Point3F&) {}
  void setDamageState(DamageState state);
  bool setDamageState(const char* name);
  DamageState getDamageState() const { return mDamageState; }
  const char* getDamageStateName() const;
  bool isInvincible() const;
  void setDamageDir(const Point3F& dir) { mDamageDir = dir; }

  // ---- container modifiers ----
  void updateContainer();
  // Server objects: "onEnterLiquid" (object, coverage, liquid type) on the datablock when the
  // object got wet, "onLeaveLiquid" (object, liquid type) when it dried; *inLiquid follows.
  void liquidCallbacks(bool* inLiquid);
  bool pointInWater(const Point3F& point) const;
  F32 getWaterCoverage() const { return mWaterCoverage; }
  F32 getDrag() const { return mDrag; }
  F32 getBuoyancy() const { return mBuoyancy; }
  F32 getGravityMod() const { return mGravityMod; }
  const Point3F& getAppliedForce() const { return mAppliedForce; }
  S32 getLiquidType() const { return mLiquidType; }
  F32 getLiquidHeight() const { return mLiquidHeight; }

  // ---- flash, white-out, invincibility, cloak, fade, hidden, tint ----
  virtual F32 getDamageFlash() const { return mDamageFlash; }
  virtual void setDamageFlash(F32 amount);
  virtual F32 getWhiteOut() const { return mWhiteOut; }
  virtual void setWhiteOut(F32 amount);
  virtual F32 getInvincibleEffect() const { return mInvincibleEffect; }
  virtual void setupInvincibleEffect(F32 time, F32 speed);
  virtual void updateInvincibleEffect(F32 dt);
  void setCloakedState(bool cloaked);
  bool getCloakedState() const { return mCloaked; }
  F32 getCloakLevel() const { return mCloakLevel; }
  void startFade(F32 time, F32 delay, bool fadeOut);
  F32 getFadeVal() const { return mFadeVal; }
  bool isFading() const { return mFading; }
  virtual void setHidden(bool hidden);
  bool isHidden() const { return mHidden; }
  void setTintColor(const ColorF& color);
  const ColorF& getTintColor() const { return mTintColor; }

  // ---- names and skins (net string table handles) ----
  void setShapeName(const char* text);
  void setSkinName(const char* text);
  U32 getShapeNameHandle() const { return mShapeNameHandle; }
  U32 getSkinNameHandle() const { return mSkinNameHandle; }

  TSShape* getShape() const;
  TSShapeInstance* getShapeInstance() const { return mShapeInstance; }
  ShapeBaseData* getShapeData() const { return mShapeData; }

  // ---- mounting, eye and camera (shapeBaseMount.cpp) ----
  virtual void mountObject(ShapeBase* obj, U32 node);
  void unmountObject(ShapeBase* obj);
  void unmount();
  virtual void onMount(ShapeBase* obj, S32 node);
  virtual void onUnmount(ShapeBase* obj, S32 node);
  S32 getMountedObjectCount() const;
  ShapeBase* getMountedObject(S32 idx) const;
  S32 getMountedObjectNode(S32 idx) const;
  ShapeBase* getMountNodeObject(S32 node) const;
  ShapeBase* getObjectMount() const { return mMount.object; }
  U32 getMountNode() const { return mMount.node; }
  Point3F getAIRepairPoint();
  // The node's transform in world space: object transform times the node transform (the object
  // transform alone when the node is absent).
  virtual void getMountTransform(U32 node, MatrixF* mat);
  virtual void getEyeTransform(MatrixF* mat);
  virtual void getRenderEyeTransform(MatrixF* mat);
  virtual void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot);
  virtual void getCameraTransform(F32* pos, MatrixF* mat);
  virtual F32 getCameraFov() const { return mCameraFov; }
  virtual F32 getDefaultCameraFov() const;
  virtual void setCameraFov(F32 fov);
  virtual bool isValidCameraFov(F32 fov) const;
  virtual void setControllingObject(ShapeBase* obj);
  virtual ShapeBase* getControlObject() { return nullptr; }
  virtual void setControlObject(ShapeBase*) {}
  ShapeBase* getControllingObject() const { return mControllingObject; }
  bool isFirstPerson() const;
  bool onlyFirstPerson() const;
  bool useObjsEyePoint() const;

  // ---- script threads and sound slots (shapeBaseThreads.cpp) ----
  bool setThreadSequence(U32 slot, S32 seq, bool reset = true);
  void updateThread(Thread& st);
  bool stopThread(U32 slot);
  bool pauseThread(U32 slot);
  bool playThread(U32 slot);
  bool playThread(U32 slot, const char* name, F32 pos, bool loop);
  bool setThreadDir(U32 slot, bool forward);
  bool setThreadSpeed(U32 slot, F32 speed);
  bool setThreadPos(U32 slot, F32 pos);
  bool replayThread(U32 slot, F32 pos = -1);
  bool setThreadStartPos(U32 slot, F32 pos);
  bool setThreadStopPos(U32 slot, F32 pos);
  bool setThreadEase(U32 slot, const EaseF& ease);
  virtual void advanceThreads(F32 dt);
  virtual void onEndSequence(U32 slot);
  void playAudio(U32 slot, AudioProfile* profile);
  void stopAudio(U32 slot);
  void updateAudioState(Sound& s);
  void updateServerAudio();
  void updateAudioPos();
  const Thread& getScriptThread(U32 slot) const { return mScriptThread[slot]; }
  const Sound& getSoundSlot(U32 slot) const { return mSoundThread[slot]; }
  // "%g %g %g %g %g %g %g" into buffer: the object position plus the node's translation in
  // object space, then the node's rotation as axis and angle; false (buffer empty) without it.
  bool getNodeTransformText(const char* name, char* buffer, U32 size);

  // ---- mounted images (shapeBaseImage.cpp) ----
  virtual bool mountImage(ShapeBaseImageData* image, U32 slot, bool loaded, StringHandle skinTag);
  virtual bool unmountImage(U32 slot);
  virtual void setImage(U32 slot, ShapeBaseImageData* image, StringHandle skinTag, bool loaded,
                        bool ammo, bool triggerDown, bool target);
  void resetImageSlot(U32 slot);
  ShapeBaseImageData* getMountedImage(U32 slot) const { return mMountedImageList[slot].dataBlock; }
  MountedImage* getImageStruct(U32 slot) { return &mMountedImageList[slot]; }
  ShapeBaseImageData* getPendingImage(U32 slot) const;
  bool isImageFiring(U32 slot) const;
  bool isImageReady(U32 slot, S32 state = -1, U32 depth = 0) const;
  bool isImageMounted(const ShapeBaseImageData* image) const;
  S32 getMountSlot(const ShapeBaseImageData* image) const;
  StringHandle getImageSkinTag(U32 slot) const;
  const char* getImageState(U32 slot) const;
  U32 getImageFireState(U32 slot) const;
  void setImageAmmoState(U32 slot, bool ammo);
  bool getImageAmmoState(U32 slot) const;
  void setImageWetState(U32 slot, bool wet);
  bool getImageWetState(U32 slot) const;
  void setImageLoadedState(U32 slot, bool loaded);
  bool getImageLoadedState(U32 slot) const;
  void setImageTriggerState(U32 slot, bool down);
  bool getImageTriggerState(U32 slot) const;
  void setImageState(U32 slot, U32 state, bool force = false);
  void updateImageState(U32 slot, F32 dt);
  void scriptCallback(U32 slot, const char* method);
  virtual void onImageRecoil(U32, S32) {}
  void updateMass();
  U32 getImageFireCount(U32 slot) const { return mMountedImageList[slot].fireCount; }
  // Whether some slot holds an image that casts a light.
  bool hasImageLight() const;
  // The image record of the ghost update (shapeBaseNet.cpp's image section).
  void packImageRecord(NetConnection* connection, U32 slot, bool initial, BitStream* stream);
  // False, with the connection's error set, for a bad image datablock id.
  bool unpackImageRecord(NetConnection* connection, U32 slot, BitStream* stream);

  // ---- image transforms, effects and lights (shapeBaseImageFx.cpp) ----
  void updateImageAnimation(U32 slot, F32 dt);
  void startImageEmitter(MountedImage& image, const ShapeBaseImageData::StateData& state);
  virtual void ejectShellCasing(U32 slot);
  virtual void getRenderMountTransform(U32 mountPoint, MatrixF* mat);
  virtual void getImageTransform(U32 slot, MatrixF* mat);
  virtual void getImageTransform(U32 slot, S32 node, MatrixF* mat);
  virtual void getImageTransform(U32 slot, const char* nodeName, MatrixF* mat);
  virtual void getRenderImageTransform(U32 slot, MatrixF* mat);
  virtual void getRenderImageTransform(U32 slot, S32 node, MatrixF* mat);
  virtual void getRenderImageTransform(U32 slot, const char* nodeName, MatrixF* mat);
  virtual void getMuzzleTransform(U32 slot, MatrixF* mat);
  virtual void getRenderMuzzleTransform(U32 slot, MatrixF* mat);
  virtual void getRetractionTransform(U32 slot, MatrixF* mat);
  virtual void getRenderRetractionTransform(U32 slot, MatrixF* mat);
  virtual void getMuzzleVector(U32 slot, Point3F* vec);
  virtual void getRenderMuzzleVector(U32 slot, Point3F* vec);
  void getMuzzlePoint(U32 slot, Point3F* point);
  virtual void getRenderMuzzlePoint(U32 slot, Point3F* point);
  bool getCorrectedAim(const MatrixF& muzzleMat, Point3F* result);
  S32 getNodeIndex(U32 slot, const char* nodeName) const;
  // Registers the lights of the images with a light through the lighting seam.
  void registerLights(LightManager* manager, bool lightingScene) override;
  void registerImageLights(U32 slot, LightManager* manager, bool lightingScene,
                           const Point3F& position, U32 startTime);
  U32 getWeaponLightTime() const { return mLightTime; }
  // The mounted image's drawing (shapeBaseRender.cpp).
  virtual void renderMountedImage(SceneState* state, SceneRenderImage* image);
  void mountPointTransform(U32 mountPoint, bool render, MatrixF* mat);
  void imageTransform(U32 slot, S32 node, bool render, MatrixF* mat);
  // Chooses the details of the mounted images and queues their render images.
  void queueMountedImages(SceneState* state);

  bool animateOnServer = false;

  static F32 sDamageFlashDec;
  static F32 sWhiteoutDec;
  static bool gRenderEnvMaps;
  static U32 sLastRenderFrame;
  static F32 sWaterCoverage;
  static S32 sWaterType;
  static F32 sWaterHeight;
  static F32 sWaterDensity;
  static F32 sWaterViscosity;
  static const char* const sDamageStateName[NumDamageStates];

protected:
  ShapeBaseData* mShapeData = nullptr;
  ShapeBase* mControllingObject = nullptr;
  bool mTrigger[NumMoveTriggers] = {};
  Sound mSoundThread[MaxSoundThreads];
  Thread mScriptThread[MaxScriptThreads];
  MountedImage mMountedImageList[MaxMountedImages];
  U32 mImageStateDepth = 0;  // nested setImageState entries (the loop guard)

  F32 mInvincibleCount = 0, mInvincibleTime = 0, mInvincibleSpeed = 0, mInvincibleDelta = 0,
      mInvincibleEffect = 0, mInvincibleFade = 0.1f;
  bool mInvincibleOn = false;
  qvObjectShadows mShadows;  // the object-shadow record (drawn on the client)

  TSShapeInstance* mShapeInstance = nullptr;
  U32 mSkinNameHandle = 0;
  U32 mShapeNameHandle = 0;

  F32 mEnergy = 0;
  F32 mRechargeRate = 0;
  F32 mMass = 1, mOneOverMass = 1;
  F32 mDrag = 0, mBuoyancy = 0;
  S32 mLiquidType = 0;
  F32 mLiquidHeight = 0;
  F32 mWaterCoverage = 0;
  Point3F mAppliedForce = Point3F(0, 0, 0);
  F32 mGravityMod = 1;
  F32 mDamageFlash = 0;
  F32 mWhiteOut = 0;
  U32 mLightTime = 0;
  Point3F mShieldNormal = Point3F(0, 0, 1);

  struct MountInfo {
    ShapeBase* list = nullptr;    // first object mounted on this one
    ShapeBase* object = nullptr;  // the object this one is mounted on
    ShapeBase* link = nullptr;    // next object mounted on the same object
    U32 node = ~0u;
  } mMount;

  ColorF mTintColor = ColorF{1, 1, 1, 1};
  F32 mDamage = 0;
  F32 mRepairRate = 0;
  F32 mRepairReserve = 0;
  DamageState mDamageState = Enabled;
  // Threads of mShapeInstance, remade with it: the rule of Thread::thread.
  TSThread* mDamageThread = nullptr;
  TSThread* mHulkThread = nullptr;
  Point3F mDamageDir = Point3F(0, 0, 1);

  bool mCloaked = false;
  F32 mCloakLevel = 0;
  TextureHandle mCloakTexture;
  bool mHidden = false;
  bool mFadeOut = true;
  bool mFading = false;
  F32 mFadeVal = 1;
  F32 mFadeElapsedTime = 0, mFadeTime = 1, mFadeDelay = 0;
  F32 mCameraFov = 90;
  bool mIsControlled = false;
  U32 mLastRenderFrame = 0;
  U32 mSkinHash = 0;
  // The scene state key and start zone last prepared (prepRenderImage runs once for both).
  U32 mLastRenderKey = 0;
  U32 mLastRenderZone = 0;
  F32 mRenderDistance = 0;
  F32 mRenderFogAmount = 0;

  Convex mConvexList;  // head of this object's convexes
  CollisionTimeout* mTimeoutList = nullptr;
  void releaseCollisionTimeouts();

  // The container of the object's scene, or of its side when it is in none.
  Container* sideContainer() const;
  // A world box in unscaled object space: through the world-to-object transform, each corner
  // divided by the scale.
  Box3F worldBoxToObject(const Box3F& box) const;

private:
  void setNameHandle(U32* handle, const char* text, U32 mask);
  // Play, stop or pause: false without a sequence or when the slot is in that state already.
  bool setThreadState(U32 slot, U32 state);
  void scriptDamageCallback(const char* name, F32 delta);
  // Moves a shape thread to pos by advancing it the difference (its triggers and cycle count
  // see the move).
  void moveThreadTo(TSThread* thread, F32 pos);
};

// The render image of one mounted image: the carrier and the image slot.
struct ShapeImageRenderImage : public SceneRenderImage {
  ShapeBase* shapeBase = nullptr;
  U32 index = 0;
};

// Installs the 3D view's getShape and castShapeRay world services (the game's set-up).
void shapeBaseInstallViewServices();

#endif
