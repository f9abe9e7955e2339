// Splashes: the `SplashData` datablock and the `Splash` object, the water effect left where a
// projectile or a player enters water. A splash throws rings of points upward from a small
// circle round its position, `ejectionFreq` rings a second until its ending time; the points
// fall under gravity, each ring fading in over the first half of its `ringLifetime` and out over
// the second, and consecutive rings are joined by additive textured quad strips.
//
// A splash made directly on the client (the usual way: players and projectiles entering water)
// has no emitters and no follow-up explosion and deletes itself `ringLifetime` seconds after its
// end, once its last rings are done. A ghost of a server splash also starts its emitters and
// explosion; it stops making rings at its end and goes when its server copy goes. Either lives
// in the client container, scene graph, at the end of the client process list and in the
// connection to the server, which owns it.
//
// SplashData packet, after the base datablock's (f32 and s32 four bytes little-endian; an id is
// a flag and, when set, the id - 3 in 10 bits): scale x, y, z f32 | delayMS, delayVariance,
// lifetimeMS, lifetimeVariance s32 | width f32 | numSegments s32 (1..1000, else the packet is
// refused) | velocity, height, acceleration, texWrap, texFactor, ejectionFreq, ejectionAngle,
// ringLifetime, startRadius f32 | explosion id | 3 emitter ids | 4 colours as 4 bytes (x 255
// rounded) | 4 times f32 | 2 texture names (255 characters at most).
// Ghost update, after GameBase's: flag (mask bit 0x2, the initial update) + position x, y, z f32.
//
// Randomness: one generator (splashRandom(), seeded 0xDEADBEEF) for the ending time. Main thread
// only.
#ifndef KALVO_FX_SPLASH_H
#define KALVO_FX_SPLASH_H

#include "core/tVector.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "game/gameBase.h"
#include "graphics/textureHandle.h"
#include "math/mRandom.h"

class AudioProfile;

class SplashData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum : U32 { NUM_EMITTERS = 3, NUM_TIME_KEYS = 4, NUM_TEX = 2 };
  // Points of a ring are numSegments + 1; a packet asking for more is refused.
  enum : S32 { MaxSegments = 1000 };
  static constexpr TextureHandleType TextureKind = 4;

  SplashData();
  ~SplashData() override;
  DECLARE_CONOBJECT(SplashData);
  static void initPersistFields();

  void packData(BitStream* stream) override;
  // A numSegments outside 1..1000 is a read error (the connection's error set).
  void unpackData(BitStream* stream) override;
  // Resolves the emitters (client) and the explosion, and loads the textures (client); always
  // true once the base accepts it.
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  AudioProfile* soundProfile = nullptr;  // neither sent nor used by the splash
  Point3F scale = Point3F(1, 1, 1);
  ParticleEmitterData* emitterList[NUM_EMITTERS] = {};
  S32 delayMS = 0;
  S32 delayVariance = 0;
  S32 lifetimeMS = 1000;
  S32 lifetimeVariance = 0;
  F32 width = 4.0f;
  S32 numSegments = 10;
  F32 velocity = 5.0f;
  F32 height = 0.0f;
  F32 acceleration = 0.0f;
  F32 times[NUM_TIME_KEYS] = {0.0f, 1.0f, 1.0f, 1.0f};
  ColorF colors[NUM_TIME_KEYS] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  StringTableEntry textureName[NUM_TEX] = {};
  F32 texWrap = 1.0f;
  F32 texFactor = 3.0f;
  F32 ejectionFreq = 5.0f;
  F32 ejectionAngle = 45.0f;
  F32 ringLifetime = 1.0f;
  F32 startRadius = 0.5f;
  ExplosionData* explosion = nullptr;

  U32 emitterIDList[NUM_EMITTERS] = {};
  U32 explosionId = 0;
  TextureHandle textureHandle[NUM_TEX];
};

struct SplashRingPoint {
  Point3F position;
  Point3F velocity;
};

struct SplashRing {
  Vector<SplashRingPoint> points;  // numSegments + 1, in angle order
  ColorF color = {0, 0, 0, 1};
  F32 lifetime = 0.0f;  // seconds
  F32 elapsedTime = 0.0f;
  F32 v = 0.0f;  // texture coordinate along the strips
  bool isActive() const { return elapsedTime < lifetime; }
};

class Splash : public GameBase {
  typedef GameBase Parent;

public:
  Splash();
  ~Splash() override;
  DECLARE_CONOBJECT(Splash);

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void advanceTime(F32 dt) override;

  // The initial position and normal (fade is not used).
  void setInitialState(const Point3F& point, const Point3F& normal, F32 fade = 1.0f);

  SplashData* getSplashData() const { return mSplashData; }
  U32 getRingCount() const { return mRingList.size(); }
  const SplashRing* getRing(U32 i) const { return i < mRingList.size() ? mRingList[i] : nullptr; }
  bool isEnded() const { return mDead; }
  U32 getElapsedMS() const { return mElapsedTime; }
  U32 getEndingMS() const { return mEndingTime; }
  const Point3F& getInitialPosition() const { return mInitialPosition; }
  ParticleEmitter* getEmitter(U32 slot) const {
    return slot < SplashData::NUM_EMITTERS ? mEmitterList[slot].getObject() : nullptr;
  }
  // The alpha a ring is drawn with at its age: 2t in its first half, 1 - t after.
  static F32 ringAlpha(const SplashRing& ring);
  // The vertex pairs of the strip joining two rings (0 when either has no point): one per point
  // of the first and the closing pair.
  static U32 segmentPairs(const SplashRing& ring, const SplashRing& next);

private:
  void updateColor();
  void updateEmitters(F32 dt);
  void updateRings(F32 dt);
  void updateRing(SplashRing* ring, F32 dt);
  void emitRings(F32 dt);
  // A new ring at the splash's position; null when numSegments is outside 1..1000.
  SplashRing* createRing();
  void render();
  void renderSegment(SplashRing* ring, SplashRing* next);
  void clearRings();

  SplashData* mSplashData = nullptr;
  SimObjectPtr<ParticleEmitter> mEmitterList[SplashData::NUM_EMITTERS];
  Vector<SplashRing*> mRingList;  // oldest first; each ring owned
  U32 mElapsedTime = 0;
  U32 mEndingTime = 1000;
  F32 mTimeSinceLastRing = 0.0f;
  bool mDead = false;
  F32 mTotalElapsed = 0.0f;
  Point3F mInitialPosition = Point3F(0, 0, 0);
  Point3F mInitialNormal = Point3F(0, 0, 1);
  bool mInScene = false;
};

// The generator of splash draws (seeded 0xDEADBEEF at start-up); tests reseed it.
MRandomLCG& splashRandom();

#endif
