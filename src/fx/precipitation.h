// Precipitation: the rain or snow of a mission. A `Precipitation` object is made on the server
// and ghosted to every client (always in scope). The server copy holds only the settings and
// relays script control (`setPercentage`, `modifyStorm`); each client copy simulates a population
// of drops in a box that follows the camera, wraps drops that leave it, finds where each drop
// will hit the world with one ray cast per wrap, turns hits into short splashes from a 2 x 2
// atlas and plays the datablock's ambient sound. Drops are drawn as quads from a 4 x 4 atlas,
// facing the view (`useTrueBillboards`) or stretched along their fall.
//
// Units: fall speeds and turbulence steps are per 8 ms tick; the wind (the current sky's, when
// its windEffectPrecipitation is set) is divided by a drop's mass and added once a tick. Random
// choices draw from Platform::getRandom; the storm runs on Platform::getVirtualMilliseconds.
//
// Limits the wire cannot be trusted with: a box size <= 0 or not finite is refused (the old
// value stays, one warning), and a client never holds more than kMaxDrops drops whatever
// numDrops x percentage x $pref::precipitationDensity gives (NaN: none).
//
// Wire forms (the datablock's and the update's) are written where they are read, in
// precipitation.cpp. Main thread only.
#ifndef KALVO_FX_PRECIPITATION_H
#define KALVO_FX_PRECIPITATION_H

#include "game/gameBase.h"
#include "graphics/textureHandle.h"
#include "math/mPoint.h"

class AudioProfile;

extern S32 TypePrecipitationDataPtr;

class PrecipitationData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  static constexpr TextureHandleType TextureKind = 4;

  PrecipitationData() = default;
  DECLARE_CONOBJECT(PrecipitationData);
  static void initPersistFields();
  // Resolves a received sound id ("Error, unable to load sound profile for precipitation
  // datablock" when it names no AudioProfile); always true once the base accepts it.
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  AudioProfile* soundProfile = nullptr;
  StringTableEntry dropTexture = nullptr;
  StringTableEntry splashTexture = nullptr;
  F32 dropSize = 0.5f;    // half-size of a drop quad
  F32 splashSize = 0.5f;  // half-size of a splash quad
  S32 splashMS = 250;
  bool useTrueBillboards = true;
  S32 soundProfileId = 0;  // a received reference (id), 0 for none
};

// One drop of a client copy. Drops form a singly linked list through `next`; splashing drops
// also form a doubly linked list through `splashOlder`/`splashNewer`, newest first.
struct Raindrop {
  F32 velocity = 0.0f;  // fall per tick
  Point3F position = Point3F(0, 0, 0);
  Point3F renderPosition = Point3F(0, 0, 0);
  F32 turbulencePhase = 0.0f;
  F32 mass = 1.0f;
  U32 texCoordIndex = 0;  // 0..15 in the drop atlas
  bool toRender = false;
  bool valid = true;  // false once the drop has reached its hit point
  Point3F hitPos = Point3F(0, 0, 0);
  Raindrop* splashOlder = nullptr;
  Raindrop* splashNewer = nullptr;
  U32 splashStart = 0;  // virtual milliseconds
  U32 splashFrame = 0;  // 0..3 in the splash atlas
  Raindrop* next = nullptr;
};

class Precipitation : public GameBase {
  typedef GameBase Parent;

public:
  enum PrecipMasks : U32 { DataMask = 0x20, PercentageMask = 0x40, StormMask = 0x80 };
  // What the drops' rays stop at: terrain, interiors, water, static shapes, static TS objects.
  static constexpr U32 kDropRayMask = 0x100201C;
  // The most drops a client holds.
  static constexpr U32 kMaxDrops = 100000;
  // The hit position of a drop that hits nothing.
  static constexpr F32 kNoHitZ = -1000.0f;

  Precipitation();
  ~Precipitation() override;
  DECLARE_CONOBJECT(Precipitation);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 delta) override;

  // Stored unclamped; the server marks the percentage for sending.
  void setPercentage(F32 percentage);
  // The target clamped to 0..1; the server marks the storm for sending, a client starts it now.
  void modifyStorm(F32 percentage, U32 ms);

  // The drop count a client aims at: trunc(density x numDrops x percentage), 0..kMaxDrops.
  static U32 dropTarget(F32 density, S32 numDrops, F32 percentage);
  // One axis of the wrap: `value` brought into [min, min + size] by whole sizes, as repeated
  // adds or subtracts would (size > 0).
  static F32 wrapAxis(F32 value, F32 min, F32 size);
  // A box size the object accepts: finite and above 0.
  static bool validBoxSize(F32 size) { return size > 0.0f && size <= 3.0e38f; }
  // The storm's percentage at `now`, from `start` at `startMs` to `target` over `durationMs`;
  // `done` says the storm has reached its target (at once for a duration of 0).
  static F32 stormPercentage(F32 start, F32 target, U32 startMs, U32 durationMs, U32 now,
                             bool* done);

  // Client: the list brought to the current target (kept from the front, new drops appended).
  void fillDropList();
  // The wind on the drops: the negated wind of the client scene graph's current sky when that
  // sky moves precipitation, else zero.
  static Point3F getWindVelocity();

  // The quad corners of the drops and splashes (u right, v down the atlas), four per entry.
  const Point2F* dropTexCoords(U32 index) const { return mDropCoords[index & 15]; }
  const Point2F* splashTexCoords(U32 frame) const { return mSplashCoords[frame & 3]; }
  // A drop's quad axes for a camera at `camera` moving at `camVel`: stretched along the fall
  // (the billboard form takes the view's rows instead). Both already scaled by dropSize.
  void dropAxes(const Raindrop* drop, const Point3F& camera, const Point3F& camVel,
                const Point3F& wind, Point3F* right, Point3F* up) const;

  Raindrop* getDrops() const { return mDropHead; }
  Raindrop* getSplashes() const { return mSplashHead; }
  U32 getDropCount() const { return mDropCount; }
  F32 getPercentage() const { return mPercentage; }
  bool isStormActive() const { return mStormActive; }
  F32 getStormTarget() const { return mStormTarget; }
  U32 getStormDuration() const { return mStormDuration; }
  PrecipitationData* getPrecipData() const { return mDataBlock; }
  U32 getSoundHandle() const { return mSoundHandle; }

  F32 minSpeed = 1.5f;
  F32 maxSpeed = 2.0f;
  F32 minMass = 0.75f;
  F32 maxMass = 0.85f;
  F32 maxTurbulence = 0.1f;
  F32 turbulenceSpeed = 0.2f;
  bool rotateWithCamVel = true;
  bool useTurbulence = false;
  S32 numDrops = 5000;
  F32 boxWidth = 200.0f;
  F32 boxHeight = 100.0f;
  bool doCollision = true;

private:
  void spawnDrop(Raindrop* drop);
  void spawnNewDrop(Raindrop* drop);
  // Into the box from (minX, minY, minZ); a respawn below it. Recomputes the cut-off on change.
  void wrapDrop(Raindrop* drop, const Point3F& boxMin);
  void findDropCutoff(Raindrop* drop);
  void createSplash(Raindrop* drop);
  void destroySplash(Raindrop* drop);
  void deleteDrops();
  void loadTextures();
  void startSound();
  // The box sizes, refused when not validBoxSize: the old value is kept with one warning.
  void checkBoxSizes(F32 oldWidth, F32 oldHeight);
  void renderPrecip(SceneState* state);
  void renderSplashes(SceneState* state);

  PrecipitationData* mDataBlock = nullptr;
  Raindrop* mDropHead = nullptr;
  U32 mDropCount = 0;  // the length of the drop list
  Raindrop* mSplashHead = nullptr;
  Point2F mDropCoords[16][4];
  Point2F mSplashCoords[4][4];
  U32 mSoundHandle = 0;
  TextureHandle mDropHandle;
  TextureHandle mSplashHandle;
  F32 mPercentage = 1.0f;
  bool mStormActive = false;
  U32 mStormStart = 0;
  U32 mStormDuration = 0;
  F32 mStormStartPct = 0.0f;
  F32 mStormTarget = 0.0f;
  Point3F mWind = Point3F(0, 0, 0);  // the tick's wind, used again by interpolation and drawing
};

#endif
