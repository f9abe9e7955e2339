// The player character: a biped shape object driven one 8 ms tick at a time by moves, and its
// datablock.
//
// `PlayerData` (playerData.cpp) holds the character's movement limits, jump and recovery rules,
// box and damage-location shares, sounds and effects, and the action list that `preload` builds
// from the shape: the 8 table actions ("root" ... "land") in table order, each with the shape's
// sequence of that name or -1, then every other sequence of the shape in index order, at most
// MaxExtraActions of them. Each entry carries its ground motion measured over one second of the
// sequence (`getGroundInfo`). Datablock packet after ShapeBaseData's (F32 and S32: 32 bits, least
// significant byte first; a reference: a flag and, when set, the id - 3 in 10 bits):
//   flag renderFirstPerson; 15 F32 minLookAngle maxLookAngle maxFreelookAngle maxTimeScale
//   maxStepHeight runForce runEnergyDrain minRunEnergy maxForwardSpeed maxBackwardSpeed
//   maxSideSpeed maxUnderwaterForwardSpeed maxUnderwaterBackwardSpeed maxUnderwaterSideSpeed
//   runSurfaceAngle; S32 recoverDelay; 7 F32 recoverRunForceScale jumpForce jumpEnergyDrain
//   minJumpEnergy minJumpSpeed maxJumpSpeed jumpSurfaceAngle; jumpDelay in 7 bits; 6 F32
//   horizMaxSpeed horizResistSpeed horizResistFactor upMaxSpeed upResistSpeed upResistFactor;
//   9 F32 splashVelocity splashAngle splashFreqMod splashVelEpsilon bubbleEmitTime
//   mediumSplashSoundVelocity hardSplashSoundVelocity exitSplashSoundVelocity
//   footstepSplashHeight; F32 minImpactSpeed; 18 sound references; 3 F32 boundingBox;
//   reference footPuffEmitter; S32 footPuffNumParts; F32 footPuffRadius; reference decalData;
//   F32 decalOffset; references dustEmitter, splash, splashEmitter 0..2; F32
//   groundImpactMinSpeed; 3 F32 groundImpactShakeFreq; 3 F32 groundImpactShakeAmp; F32
//   groundImpactShakeDuration groundImpactShakeFalloff.
// The client computes the action list from its own copy of the shape; pickupRadius, the head
// bounds and the height shares stay on the server.
//
// `Player` (player.cpp: life cycle, tick, states, damage; playerCollision.cpp: the box the world
// collides with) is the object. It keeps its share of each move (free look, and trigger 2 while
// mounted) and passes the rest to its control object; a client copy replays its last move for
// at most Player::maxPredictionTicks ticks without news from the server. Speeds are in world
// units per second, angles in radians, per-tick values per 8 ms tick.
//
// playerMove.cpp turns each tick's move into rotation and velocity; playerPos.cpp sweeps the box
// along it and finds the ground, triggers, items and the mission area. playerAnim.cpp animates
// the body; playerNet.cpp carries its state to client copies; playerRender.cpp plays its
// footstep and landing sounds. Still to come in this folder: view, rendering and water.
//
// Main thread only.
#ifndef KALVO_GAME_PLAYER_PLAYER_H
#define KALVO_GAME_PLAYER_PLAYER_H

#include "collision/boxConvex.h"
#include "game/moveManager.h"
#include "game/objects/shapeBase.h"

class AudioProfile;
class DecalData;
class ParticleEmitterData;
class SplashData;
class TSThread;
class TSShapeInstance;

// Object type of a dead player (its PlayerObjectType bit is then cleared).
constexpr U32 CorpseObjectType = 0x100000;

struct ActionAnimation {
  const char* name = nullptr;  // the table's text, or the shape's interned name
  S32 sequence = -1;           // -1: the shape has no sequence of that name
  Point3F direction = Point3F(0, 0, 0);  // unit ground motion in the character's frame
  F32 groundSpeed = 0;                   // ground distance per second of the sequence
  bool scalesWithVelocity = false;
  bool isDeath = false;
};

class PlayerData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  enum Constants : U32 {
    RecoverDelayBits = 7,
    JumpDelayBits = 7,
    MaxDelay = (1u << 7) - 1,  // 127: both delays travel in 7 bits
    NumSplashEmitters = 3,
    NumSpineNodes = 6,
    NumRecoilSequences = 3,
  };
  enum Actions : U32 {
    RootAnim,
    RunForwardAnim,
    BackBackwardAnim,
    SideLeftAnim,
    FallAnim,
    JumpAnim,
    StandJumpAnim,
    LandAnim,
    NumTableActionAnims = 8,
    ActionAnimBits = 9,
    NullAnimation = (1u << ActionAnimBits) - 1,  // 511, ActionNone
    NumActionAnims = 520,
    // The list stops at 511 entries so that no index reaches NullAnimation or leaves the 9-bit
    // field; the sequences after that many are left out with a warning.
    MaxActionAnims = NullAnimation,
    MaxExtraActions = MaxActionAnims - NumTableActionAnims,
  };
  enum Sounds : U32 {
    FootSoft, FootHard, FootMetal, FootSnow, FootShallowSplash, FootWading,
    FootUnderWater, FootBubbles, MoveBubbles, WaterBreath, ImpactSoft, ImpactHard,
    ImpactMetal, ImpactSnow, ImpactWaterEasy, ImpactWaterMedium, ImpactWaterHard, ExitWater,
    MaxSounds,
  };

  struct ActionAnimationDef {
    const char* name;
    Point3F direction;
  };
  static const ActionAnimationDef ActionAnimationList[NumTableActionAnims];
  static const char* const sSpineNodeNames[NumSpineNodes];
  static const char* const sRecoilSequenceNames[NumRecoilSequences];

  PlayerData();
  DECLARE_CONOBJECT(PlayerData);
  static void initPersistFields();

  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  // Measures one action over one second of its sequence on a spare instance and thread.
  void getGroundInfo(TSShapeInstance* instance, TSThread* thread, ActionAnimation* action);
  bool isTableSequence(S32 sequence) const;
  static bool isJumpAction(U32 action) { return action == JumpAnim || action == StandJumpAnim; }

  // ---- script fields ----
  bool renderFirstPerson = true;
  F32 pickupRadius = 0.0f;
  F32 minLookAngle = -1.4f;
  F32 maxLookAngle = 1.4f;
  F32 maxFreelookAngle = 3.0f;
  F32 maxTimeScale = 1.5f;
  F32 maxStepHeight = 1.0f;
  F32 runForce = 360.0f;
  F32 runEnergyDrain = 0.0f;
  F32 minRunEnergy = 0.0f;
  F32 maxForwardSpeed = 10.0f;
  F32 maxBackwardSpeed = 10.0f;
  F32 maxSideSpeed = 10.0f;
  F32 maxUnderwaterForwardSpeed = 10.0f;
  F32 maxUnderwaterBackwardSpeed = 10.0f;
  F32 maxUnderwaterSideSpeed = 10.0f;
  F32 runSurfaceAngle = 80.0f;  // degrees from level
  F32 minImpactSpeed = 25.0f;
  S32 recoverDelay = 30;  // ticks, 0..127
  F32 recoverRunForceScale = 1.0f;
  F32 jumpForce = 75.0f;
  F32 jumpEnergyDrain = 0.0f;
  F32 minJumpEnergy = 0.0f;
  F32 minJumpSpeed = 500.0f;
  F32 maxJumpSpeed = 1000.0f;
  F32 jumpSurfaceAngle = 78.0f;  // degrees from level
  S32 jumpDelay = 30;            // ticks, 0..127
  Point3F boundingBox = Point3F(1.0f, 1.0f, 2.3f);  // x width, y depth, z height
  F32 boxHeadPercentage = 0.85f;
  F32 boxTorsoPercentage = 0.55f;
  S32 boxHeadLeftPercentage = 0;
  S32 boxHeadRightPercentage = 1;
  S32 boxHeadBackPercentage = 0;
  S32 boxHeadFrontPercentage = 1;
  F32 horizMaxSpeed = 80.0f;
  F32 horizResistSpeed = 38.0f;
  F32 horizResistFactor = 1.0f;
  F32 upMaxSpeed = 80.0f;
  F32 upResistSpeed = 38.0f;
  F32 upResistFactor = 1.0f;
  DecalData* decalData = nullptr;
  F32 decalOffset = 0.0f;
  ParticleEmitterData* footPuffEmitter = nullptr;
  S32 footPuffNumParts = 15;
  F32 footPuffRadius = 0.25f;
  ParticleEmitterData* dustEmitter = nullptr;
  AudioProfile* sound[MaxSounds] = {};
  F32 mediumSplashSoundVelocity = 2.0f;
  F32 hardSplashSoundVelocity = 3.0f;
  F32 exitSplashSoundVelocity = 2.0f;
  SplashData* splash = nullptr;
  F32 splashVelocity = 1.0f;
  F32 splashAngle = 45.0f;  // degrees
  F32 splashFreqMod = 300.0f;
  F32 splashVelEpsilon = 0.25f;
  F32 bubbleEmitTime = 0.4f;  // seconds
  ParticleEmitterData* splashEmitterList[NumSplashEmitters] = {};
  F32 footstepSplashHeight = 0.1f;
  F32 groundImpactMinSpeed = 10.0f;
  Point3F groundImpactShakeFreq = Point3F(10.0f, 10.0f, 10.0f);
  Point3F groundImpactShakeAmp = Point3F(20.0f, 20.0f, 20.0f);
  F32 groundImpactShakeDuration = 1.0f;
  F32 groundImpactShakeFalloff = 10.0f;

  // ---- filled by preload or unpackData ----
  ActionAnimation actionList[NumActionAnims];
  U32 actionCount = 0;
  U32 lookAction = 0;
  S32 spineNode[NumSpineNodes] = {-1, -1, -1, -1, -1, -1};
  S32 recoilSequence[NumRecoilSequences] = {-1, -1, -1};
  F32 runSurfaceCos = 0;
  F32 jumpSurfaceCos = 0;
  // Ids received by unpackData, resolved by the client's preload. A sound slot of a datablock
  // that is still packed holds its id here.
  U32 soundId[MaxSounds] = {};
  U32 footPuffID = 0;
  U32 decalID = 0;
  U32 dustID = 0;
  U32 splashID = 0;
  U32 splashEmitterIDList[NumSplashEmitters] = {};
};

class Player : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum ActionState : U32 { StateNone, StateMove, StateRecover };
  enum MaskBits : U32 {
    ActionMask = Parent::NextFreeShapeMask << 0,
    MoveMask = Parent::NextFreeShapeMask << 1,
    ImpactMask = Parent::NextFreeShapeMask << 2,
    NextFreeMask = Parent::NextFreeShapeMask << 3,
  };

  struct Range {
    Range(F32 lo, F32 hi) : min(lo), max(hi), delta(hi - lo) {}
    F32 min, max, delta;
  };

  struct ContactInfo {
    ContactInfo() { clear(); }
    void clear() {
      contacted = jumpSurface = runSurface = false;
      contactNormal.set(1, 1, 1);
    }
    bool contacted, jumpSurface, runSurface;
    Point3F contactNormal;
  };

  struct Death {
    Death() { clear(); }
    void clear() {
      lastThreadPos = 0;
      groundMotion.set(0, 0, 0);
      sinkDepth = 0;
      groundNormal.set(0, 0, 1);
    }
    void initFall() {
      groundNormal.set(0, 0, 1);
      sinkDepth = 0;
    }
    // The transform that lays the body on the ground below loc (heading curZ, half box width
    // boxRad), or null when none applies. dt < 0 is a tick: only then are the normal and sink
    // kept. The result lives in one static matrix each call overwrites.
    MatrixF* fallToGround(F32 dt, const Point3F& loc, F32 curZ, F32 boxRad);
    bool haveVelocity() const { return groundMotion.x != 0 || groundMotion.y != 0; }
    Point3F getPosAdd() {
      const Point3F add = groundMotion;
      groundMotion.set(0, 0, 0);
      return add;
    }
    F32 lastThreadPos;
    Point3F groundMotion;
    Point3F groundNormal;
    F32 sinkDepth;
  };

  struct PlayerInterp {
    F32 dt = 1.0f;
    Point3F pos = Point3F(0, 0, 100);
    Point3F rot = Point3F(0, 0, 0);
    Point3F head = Point3F(0, 0, 0);
    Point3F posVec = Point3F(0, 0, 0);
    Point3F rotVec = Point3F(0, 0, 0);
    Point3F headVec = Point3F(0, 0, 0);
    S32 warpTicks = 0;
    Point3F warpOffset = Point3F(0, 0, 0);
    Point3F warpRotOffset = Point3F(0, 0, 0);
    S32 predictionTicksLeft = 30;
  };

  struct PlayerActionAnim {
    U32 action = PlayerData::NullAnimation;
    TSThread* thread = nullptr;
    S32 delayTicks = 0;
    bool forward = true;
    bool firstPerson = false;
    bool waitForEnd = false;
    bool holdAtEnd = false;
    bool animateOnServer = false;
    bool atEnd = false;
  };

  struct ArmAnim {
    U32 action = PlayerData::NullAnimation;
    TSThread* thread = nullptr;
  };

  Player();
  DECLARE_CONOBJECT(Player);
  ~Player() override;
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void onScaleChanged() override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 dt) override;
  void advanceTime(F32 dt) override;
  void setControllingClient(GameConnection* client) override;
  void onCameraScopeQuery(NetConnection* connection, CameraScopeQuery* query) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  Point3F getVelocity() const override { return mVelocity; }
  void setVelocity(const Point3F& vel) override;
  void updateDamageLevel() override;
  void updateDamageState() override;

  // ---- control object ----
  ShapeBase* getControlObject() override { return mControlObject; }
  void setControlObject(ShapeBase* obj) override;

  // ---- placement ----
  // Keeps only the heading (the rotation about z) of mat; the client snaps to the new place.
  void setTransform(const MatrixF& mat) override;
  using SceneObject::setPosition;
  // Placed at pos turned by rot.z (on the mount's node while mounted); mBodyRot = rot.
  void setPosition(const Point3F& pos, const Point3F& rot);
  void setRenderPosition(const Point3F& pos, const Point3F& rot, F32 dt);

  // ---- collision (playerCollision.cpp) ----
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  bool buildPolyList(AbstractPolyList* list, const Box3F& box, const SphereF& sphere) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  void updateWorkingCollisionSet();
  // The reach of one tick at velocity vel: (|vel| x TickSec + 0.08) x 1.1 + 0.1, in double.
  static F32 workingSetMargin(const Point3F& vel);
  const Box3F& getWorkingQueryBox() const { return mWorkingQueryBox; }
  OrthoBoxConvex& getConvex() { return mConvex; }

  // ---- states ----
  void setState(ActionState state, U32 recoverTicks = 0);
  void updateState();
  ActionState getState() const { return mState; }
  const char* getStateName() const;
  void getDamageLocation(const Point3F& point, const char*& vertical, const char*& quadrant);
  PlayerData* getPlayerData() const { return mDataBlock; }

  // ---- animation (playerAnim.cpp) ----
  // Node animation states of the spine: rotation and position held by the code, or animated.
  static constexpr U32 kSpineHeld = 15;
  static constexpr U32 kSpineAnimated = 0;
  static constexpr F32 sAnimationTransitionTime = 0.25f;  // seconds
  static constexpr S32 sMountPendingTickWait = 416;       // ticks a seated ghost waits for its mount
  // "Sitting" or "Scoutroot" in any case.
  static bool isSeatedPose(const char* name);

  // False for an action without a sequence, without an arm thread, or already playing there.
  virtual bool setArmThread(U32 action);
  // The first action from index 1 on named so (ignoring case); false when none is.
  bool setArmThread(const char* name);
  // An index at or above the datablock's actionCount starts nothing (520 or more is reported).
  virtual void setActionThread(U32 action, bool forward, bool hold, bool wait, bool firstPerson,
                               bool forceSet);
  // By name from index 1 on (ignoring case), forward and not forced; raises ActionMask. False
  // when no action has the name.
  bool setActionThread(const char* name, bool hold, bool wait, bool firstPerson);
  // The end test, footsteps (client), the mount wait, picking the next action and its playback
  // speed. Per tick on the server, per frame on a client.
  virtual void updateActionThread();
  // The movement action from the velocity in object space (StateMove and Enabled only).
  virtual void pickActionAnimation();
  // The arm, head and head-side threads follow mHeadRot.
  void updateLookAnimation();
  bool inDeathAnim() const;
  bool inSittingAnim() const;
  // The ground motion of the death animation since the last tick, without storing it; returns
  // the thread's current position.
  F32 deathDelta(Point3F& out);
  void updateDeathOffsets();
  // Advances the action and recoil threads by dt seconds and sets the spine nodes as a client.
  void updateAnimation(F32 dt);
  void updateAnimationTree(bool firstPerson);
  void onImageRecoil(U32 imageSlot, S32 state) override;
  void onUnmount(ShapeBase* obj, S32 node) override;
  // The foot that came down: puff and footprint on terrain, then the footstep sound.
  void footstep(bool leftFoot);
  // A foot puff of footPuffNumParts particles at p in the surface's two colours fading to
  // white; the emitter deletes itself when empty.
  void footPuff(const Point3F& p, const ColorF colors[2]);
  // Moves from towards to by at most rate.
  static void accel(F32& from, F32 to, F32 rate);
  const Death& getDeath() const { return mDeath; }
  // ---- view, rendering, sounds and water (playerRender.cpp) ----
  // Once at the player's transform: by the surface kind on dry land (0 soft, 1 hard, 2 metal,
  // 3 snow, else hard), shallow or wading by the water coverage, and under water the left foot
  // only.
  void playFootstepSound(bool leftFoot, S32 kind);
  // The landing sound of the surface under the probe point (dry land only); clears
  // mImpactSoundPending in every case.
  void playImpactSound();

  void getEyeTransform(MatrixF* mat) override;
  // Multiplied by the camera effects' transform for this program's control player.
  void getCameraTransform(F32* pos, MatrixF* mat) override;
  void getRenderEyeTransform(MatrixF* mat) override;
  // The image's retraction point pulled in to what stands between it and the image (while
  // alive); along the look direction during table actions.
  void getMuzzleTransform(U32 slot, MatrixF* mat) override;
  void getRenderMuzzleTransform(U32 slot, MatrixF* mat) override;
  void getMuzzlePointAI(U32 slot, Point3F* point);
  // The vehicle's answer while the player drives what it is mounted on.
  void getCameraParameters(F32* min, F32* max, Point3F* offset, MatrixF* rot) override;
  // mImagePushBack: the share of image 0's image-to-retraction segment that is blocked.
  void calcClassRenderData() override;
  F32 getImagePushBack() const { return mImagePushBack; }
  void renderImage(SceneState* state, SceneRenderImage* image) override;
  void renderMountedImage(SceneState* state, SceneRenderImage* image) override;
  // This program's control player seen from its own eyes.
  bool viewedInFirstPerson();
  // The body (and its shadow) is drawn unless seen in first person without renderFirstPerson
  // and $pref::Player::renderMyPlayer.
  bool drawsBody();
  // The debug boxes, in world space: the working list's query box and the collision box at the
  // render transform and scale. Drawn (yellow, white) without a shape instance or while
  // GameBase::gShowBoundingBox is on.
  void debugBoxes(Box3F* query, Box3F* body) const;
  bool pointInWater(const Point3F& point);
  bool collidingWithWater(Point3F* out);
  void createSplash(const Point3F& pos, F32 speed);
  // Whether entering water along the unit direction splashes.
  static bool splashesAt(const Point3F& direction, F32 splashAngle);
  // Per frame on a client, in this order before mLastPos moves on.
  void updateSplash();
  void updateFroth(F32 dt);
  void updateWaterSounds(F32 dt);
  U32 getMovingBubblesHandle() const { return mMovingBubblesHandle; }
  U32 getWaterBreathHandle() const { return mWaterBreathHandle; }

  // The AI player answers with its own move; a plain player has none.
  virtual bool getAIMove(Move*) { return false; }

  // ---- movement (playerMove.cpp) ----
  // One tick of a move: head and body rotation, running along the ground, jumps, gravity, zone
  // forces, speed limits, buoyancy and drag, the falling and in-liquid flags with their
  // callbacks (server), and the water-exit sound (client). A callback may mark the player
  // deleted (GameBase::isDeletedDuringTick): the rest of the tick is then left out.
  void updateMove(const Move* move);
  bool canJump();
  // Whether the player, mounted at oldMat, can be placed at mat: no ray of the move mask between
  // the two positions and nothing of it inside the object box at mat.
  bool checkDismountPosition(const MatrixF& oldMat, const MatrixF& mat);

  // ---- position update and contacts (playerPos.cpp) ----
  // Moves the player along mVelocity for time seconds, sweeping its unrotated box through the
  // working list; true when it covered at least 0.001 x its speed on entry (so at rest, and
  // always when mounted).
  bool updatePos(F32 time);
  // Whether this is the client copy that this program's connection to the server controls.
  bool isOwnControlObject();
  // A ground impact at speed bd (over groundImpactMinSpeed) shakes the camera: a CameraShake
  // handed to gCamFXMgr.
  void shakeOnImpact(F32 bd);
  // Lifts *pos onto a step ahead (static objects only); lowers *maxStep by the height climbed.
  bool step(Point3F* pos, F32* maxStep, F32 time);
  // Run and jump surfaces under the feet and the flattest normal found (left as given when none);
  // hands the player to the triggers of its working list and queues collisions with overlapping
  // items and corpses.
  void findContact(bool* run, bool* jump, Point3F* contactNormal);
  // The "onEnterMissionArea" / "onLeaveMissionArea" callbacks on each crossing of the rectangle
  // of the object named "MissionArea" (edges inside). Server only.
  void checkMissionArea();
  // Six outward clip planes on the faces of box, in the order x-min, y-max, x-max, y-min, z-min,
  // z-max (the layout of every box volume the player clips against).
  static void setBoxPlanes(Vector<PlaneF>* planes, const Box3F& box);
  const ContactInfo& getContactCache() const { return mContactCache; }
  bool isFalling() const { return mFalling; }
  bool inMissionArea() const { return mInMissionArea; }
  bool inLiquid() const { return mInLiquid; }
  S32 getJumpDelay() const { return mJumpDelay; }
  U32 getTicksSinceJumpContact() const { return mTicksSinceJumpContact; }
  S32 getImpactSoundPending() const { return mImpactSoundPending; }

  // The displacement interface through which pushing vehicles move the player. No vehicle
  // calls it yet: Vehicle::resolveDisplacement is kept for the kinds and the base never calls
  // it, so a vehicle stops at a player's box (or passes it) without pushing it.
  bool isDisplacable() const override { return true; }
  Point3F getMomentum() const override { return mVelocity * mMass; }
  void setMomentum(const Point3F& momentum) override;
  F32 getMass() const override { return mMass; }
  // Moves along mVelocity for the time that covers |displacement|; refuses (velocity zeroed) at
  // rest or beyond 16 nested displacements. A callback of the move that deletes the player
  // takes effect at its end: the player is then gone and the answer is false.
  bool displaceObject(const Point3F& displacement) override;
  void applyImpulse(const Point3F& pos, const Point3F& impulse) override;

  const Move& getLastMove() const { return mLastMove; }
  const PlayerInterp& getInterp() const { return mInterp; }
  PlayerInterp& interp() { return mInterp; }
  const PlayerActionAnim& getActionAnim() const { return mActionAnim; }
  const ArmAnim& getArmAnim() const { return mArmAnim; }
  S32 getRecoverTicks() const { return mRecoverTicks; }
  U32 getReverseTicks() const { return mReverseTicks; }
  const Point3F& getHeadRotation() const { return mHeadRot; }
  void setHeadRotation(const Point3F& rot) { mHeadRot = rot; }
  // The body's rotation: z is its heading (yaw) in radians.
  const Point3F& getBodyRotation() const { return mBodyRot; }

  static Range mArmRange;
  static Range mHeadVRange;
  static F32 mGravity;
  static const U32 sCollisionMoveMask;
  static U32 sServerCollisionContactMask;
  static U32 sClientCollisionContactMask;
  static bool sRenderMyPlayer;
  static bool sRenderMyItems;
  static F32 sMinWarpTicks;
  static S32 sMaxWarpTicks;
  static S32 sMaxPredictionTicks;
  // Sweeps of one updatePos, and the constants of the contact rules.
  static const U32 sMoveRetryCount;
  static const F32 sVerticalStepDot;
  static const F32 sNormalElasticity;
  static const F32 sMinFaceDistance;
  static const F32 sTractionDistance;
  static const F32 sFallingThreshold;
  static U32 sBalance;  // nesting depth of displaceObject

  // ---- network state (playerNet.cpp) ----
  void writePacketData(GameConnection* connection, BitStream* stream) override;
  void readPacketData(GameConnection* connection, BitStream* stream) override;
  // The client's correction towards a received position and heading: a warp over
  // 1..maxWarpTicks ticks, or a blend within the current tick when it is small (registered
  // copies with the warp allowed).
  void planWarp(const Point3F& pos, const Point3F& rot, F32 oldSpeed);
  // The 6-bit free-look turn sent: mHeadRot.z / maxLookAngle within [-1, 1].
  F32 headTurnShare() const;

protected:

  void* mFrothEmitters[PlayerData::NumSplashEmitters] = {};  // effect hook handles, client only
  F32 mBubbleTimeLeft = 10.0f;
  Move mLastMove;
  PlayerInterp mInterp;
  Point3F mHeadRot = Point3F(0, 0, 0);
  Point3F mBodyRot = Point3F(0, 0, 0);
  Point3F mVelocity = Point3F(0, 0, 0);
  S32 mImpactSoundPending = 0;
  S32 mMountWaitTicks = 0;
  ActionState mState = StateMove;
  bool mFalling = false;
  S32 mJumpDelay = 0;
  S32 mTicksOffGround = 0;
  Point3F mJumpNormal = Point3F(0, 0, 1);
  U32 mTicksSinceJumpContact = 0;
  F32 mImagePushBack = 0;
  U32 mMovingBubblesHandle = 0;
  U32 mWaterBreathHandle = 0;
  SimObjectPtr<ShapeBase> mControlObject;
  PlayerActionAnim mActionAnim;
  ArmAnim mArmAnim;
  TSThread* mHeadVThread = nullptr;
  TSThread* mHeadHThread = nullptr;
  TSThread* mRecoilThread = nullptr;
  bool mInMissionArea = true;
  S32 mRecoverTicks = 0;
  U32 mReverseTicks = 0;
  bool mInLiquid = false;
  PlayerData* mDataBlock = nullptr;
  Point3F mLastPos = Point3F(0, 0, 0);
  Point3F mLastFrothPos = Point3F(0, 0, 0);
  ContactInfo mContactCache;
  Death mDeath;
  OrthoBoxConvex mConvex;
  Box3F mWorkingQueryBox;
  Box3F mScaledBox;
  bool mWarnedBadVelocity = false;  // a non-finite velocity was reported once

private:
  // A rotation about z by heading at pos, or on the mount's node while mounted (its render
  // transform when render is set).
  MatrixF placement(const Point3F& pos, F32 heading, bool render);

  F32 mStateDamage = 0;  // the damage level the damage state last followed

  // Advances a thread of the instance by one tick (server animation) or by dt seconds.
  void advanceThreadBy(TSThread* thread, F32 seconds);
  void eyeTransform(const MatrixF& objToWorld, MatrixF* mat);
  void muzzleTransform(U32 slot, bool render, MatrixF* mat);
  void setSpineNodeState(U32 state);
};

#endif
