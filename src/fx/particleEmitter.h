// Particle emitters: the `ParticleEmitterData` datablock, the client-only `ParticleEmitter` game
// object that throws particles of the pool (particle.h) and ages them, and `ParticleSource`, the
// shape over which a node spreads its emission points.
//
// ParticleEmitterData packet (the bases write nothing): period and its variance in 10 bits each;
// trunc(100 v) of ejectionVelocity in 16 bits and of velocityVariance in 14; ejectionOffset flag
// (differs from 0) + 16 bits of trunc(100 v); thetaMin, thetaMax in 8 bits; phiReferenceVel and
// phiVariance each a flag (differs from 0 / 360) + 9 bits; the flags overrideAdvance,
// cameraOrientedParticles, worldOrientedParticles, a reserved 0, orientOnVelocity; lifetime and
// variance >> 5 in 10 bits each; useEmitterSizes, useEmitterColors; the id count and the ids as
// raw 32-bit values. A count that the packet's remaining bits cannot hold is a read error
// (nothing allocated, the connection's error set).
//
// An emitter is never moved: its transform stays the identity, so its particles, object box and
// world box are in world coordinates. It enters the client scene graph, the client container and
// the client process list only once it holds a particle. Main thread only.
#ifndef KALVO_FX_PARTICLEEMITTER_H
#define KALVO_FX_PARTICLEEMITTER_H

#include "fx/particle.h"
#include "game/gameBase.h"
#include "math/mMatrix.h"

class ParticleEmitterData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  ParticleEmitterData();
  DECLARE_CONOBJECT(ParticleEmitterData);
  static void initPersistFields();

  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  // The field checks and the resolution of `particles` (warnings name the datablock).
  bool loadParameters();
  // dataBlocks rebuilt from dataBlockIds; always true.
  bool reload();

  S32 ejectionPeriodMS = 100;
  S32 periodVarianceMS = 0;
  F32 ejectionVelocity = 2.0f;
  F32 velocityVariance = 1.0f;
  F32 ejectionOffset = 0.0f;
  F32 thetaMin = 0.0f;
  F32 thetaMax = 90.0f;
  F32 phiReferenceVel = 0.0f;
  F32 phiVariance = 360.0f;
  bool overrideAdvance = false;
  bool cameraOrientedParticles = false;
  bool worldOrientedParticles = false;
  bool reserved = false;  // travels in the packet; nothing sets or reads it
  bool orientOnVelocity = true;
  StringTableEntry particleString = nullptr;  // field `particles`
  S32 lifetimeMS = 0;
  S32 lifetimeVarianceMS = 0;
  bool useEmitterSizes = false;
  bool useEmitterColors = false;
  Vector<ParticleData*> dataBlocks;
  Vector<U32> dataBlockIds;
};

// A source shape: an offset from the emission point, rotated by the rotation part of
// `transform`. Types: 0 point, 1 line, 2 rectangle, 3 box, 4 circle, 5 sphere; others: point.
struct ParticleSource {
  enum { Point = 0, Line, Rectangle, Box, Circle, Sphere };
  S32 type = Point;
  F32 param1 = 0.0f;
  F32 param2 = 0.0f;
  F32 param3 = 0.0f;
  MatrixF transform = MatrixF(true);
  Point3F Generate() const;
};

class ParticleEmitter : public GameBase {
  typedef GameBase Parent;

public:
  explicit ParticleEmitter(U32 ownerId = 0);
  ~ParticleEmitter() override;
  // A registered emitter on data owned by ownerId; null (nothing left behind) without data or
  // when the datablock or the registration is refused. The caller says so where it must.
  static ParticleEmitter* create(U32 ownerId, ParticleEmitterData* data);

  bool onAdd() override;
  void onRemove() override;
  void setTransform(const MatrixF& mat) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void advanceTime(F32 dt) override;

  // The point form: from the last emission point (when asked and known) to `point`.
  void emitParticles(const Point3F& point, bool useLastPosition, const Point3F& axis,
                     const Point3F& velocity, U32 milliseconds);
  // The segment form over a slice of `milliseconds`; `source` may be null.
  void emitParticles(const Point3F& start, const Point3F& end, const Point3F& axis,
                     const Point3F& velocity, U32 milliseconds, const ParticleSource* source);
  // The burst form: exactly `count` particles around `point`, not advanced.
  void emitParticles(const Point3F& point, const Point3F& normal, F32 radius,
                     const Point3F& velocity, S32 count);

  void setSizes(const F32 sizes[4]);
  void setColors(const ColorF colors[4]);
  // The emitter deletes itself once its last particle has died (at once when it has none).
  void deleteWhenEmpty();

  ParticleEmitterData* getEmitterData() const { return mDataBlock; }
  const F32* getSizes() const { return mSizes; }
  const ColorF* getColors() const { return mColors; }
  Particle* getParticles() const { return mParticleListHead; }
  U32 getParticleCount() const;
  U32 getNextParticleTime() const { return mNextParticleTime; }
  U32 getInternalClock() const { return mInternalClock; }
  U32 getOwnerId() const { return mOwnerId; }
  bool isInScene() const { return mInScene; }
  bool isDeleteOnTick() const { return mDeleteOnTick; }

private:
  void addParticle(const Point3F& pos, const Point3F& axis, const Point3F& velocity,
                   const Point3F& axisx);
  // Advances the newest particle by `ms` (freed at once when that is more than its life).
  void advanceNewest(U32 ms);
  void updateBBox();
  void enterScene();
  void releaseParticles();
  void setupParticleLighting(bool allowLighting);
  void resetParticleLighting();

  U32 mOwnerId;
  bool mParticleLighting = false;
  bool mLightingState = false;
  TextureHandle mLightingTexture;
  ParticleEmitterData* mDataBlock = nullptr;
  bool mBoxDirty = true;
  Particle* mParticleListHead = nullptr;
  U32 mInternalClock = 0;
  U32 mNextParticleTime = 0;
  Point3F mLastPosition = Point3F(0.0f, 0.0f, 0.0f);
  bool mHasLastPosition = false;
  bool mDeleteWhenEmpty = false;
  bool mDeleteOnTick = false;
  S32 mLifetimeMS = 0;
  S32 mElapsedTimeMS = 0;
  bool mInScene = false;
  F32 mSizes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  ColorF mColors[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
};

// The texture slot a particle of kind `d` shows at `ageMs`: frame trunc(0.001 age fps) mod
// numFrames when animated, else 0; -1 for an animated kind without any texture (no frame).
S32 particleTextureSlot(const ParticleData& d, U32 ageMs);
// A billboard's turn in radians: spin (degrees per second) times age (milliseconds).
F32 particleSpinAngle(F32 spinSpeed, U32 ageMs);

// Installs the shape objects' effect entries (EffectHooks: emitters and explosions) and the sky's
// wind entry.
void particleEmittersInstallHooks();

#endif
