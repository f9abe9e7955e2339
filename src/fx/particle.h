// Particles: the `ParticleData` datablock (one kind of particle), the pooled `Particle` record,
// the global pool `PEngine` and the per-particle step.
//
// Pool: blocks of 512 records, one allocation each, kept until `ParticleEngine::destroy`; the
// free list is last in, first out, and `allocateParticle` hands out a cleared record. The pool
// exists from `ParticleEngine::init` to `ParticleEngine::destroy` (null outside).
//
// Randomness: one Park-Miller generator seeded with 1 serves every particle and emitter draw
// (`particleRandom()`); randF is its 31-bit value times 2^-31, in (0, 1].
//
// ParticleData packet (the base writes nothing): drag writeFloat(d / 5, 10); wind flag + F32;
// gravity writeSignedFloat(g / 10, 12) (|read| < 0.01 becomes 0); inheritedVelFactor
// writeFloat(9); constantAcceleration flag + F32; lifetime and variance >> 5 in 10 bits each;
// spinSpeed flag + F32; spin range flag + two 11-bit (value + 1000); useInvAlpha; 2-bit key count
// k (first key among 0..2 whose time >= 1, else 3), then k + 1 keys of colour 4 x writeFloat(7),
// writeFloat(size / 50, 14), writeFloat(time, 8); a 6-bit count of the leading texture names and
// the names (255 characters at most); allowLighting. Main thread only.
#ifndef KALVO_FX_PARTICLE_H
#define KALVO_FX_PARTICLE_H

#include "core/stream.h"
#include "core/tVector.h"
#include "game/gameBase.h"
#include "graphics/textureHandle.h"
#include "math/mPoint.h"
#include "math/mRandom.h"

class ParticleEmitter;
struct Particle;

class ParticleData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  enum { PDC_NUM_KEYS = 4, PDC_MAX_TEX = 50 };
  static constexpr TextureHandleType TextureKind = 4;  // mip-mapped, held, low detail

  ParticleData();
  ~ParticleData() override;
  DECLARE_CONOBJECT(ParticleData);
  static void initPersistFields();

  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  // The field checks, in their order (warnings name the datablock); false on the first that
  // refuses it.
  bool loadParameters();
  // Loads the textures of every set slot and counts them in numFrames; false when one is missing
  // (its name in the error buffer).
  bool reload(char* errorBuffer, U32 errorSize);
  // The birth set-up that depends on the kind: inherited velocity, acceleration, life, spin.
  void initializeParticle(Particle* p, const Point3F& inheritVelocity);

  F32 dragCoefficient = 0.0f;
  F32 windCoefficient = 1.0f;
  F32 gravityCoefficient = 0.0f;
  F32 inheritedVelFactor = 0.0f;
  F32 constantAcceleration = 0.0f;
  S32 lifetimeMS = 1000;
  S32 lifetimeVarianceMS = 0;
  F32 spinSpeed = 0.0f;
  F32 spinRandomMin = 0.0f;
  F32 spinRandomMax = 0.0f;
  bool useInvAlpha = false;
  bool animateTexture = false;
  bool allowLighting = false;
  U32 numFrames = 1;
  S32 framesPerSec = 1;
  ColorF colors[PDC_NUM_KEYS];
  F32 sizes[PDC_NUM_KEYS];
  F32 times[PDC_NUM_KEYS];
  StringTableEntry animTexName[PDC_MAX_TEX];  // slot 0 is also the field `textureName`
  TextureHandle textureList[PDC_MAX_TEX];
};

// One pooled particle; every field is zero when handed out.
struct Particle {
  Point3F pos;
  Point3F vel;
  Point3F acc;
  Point3F orientDir;
  U32 totalLifetime;
  ParticleData* dataBlock;
  Particle* next;
  U32 currentAge;
  Particle* nextInFreeList;
  ParticleEmitter* currentOwner;
  ColorF color;
  F32 size;
  F32 spinSpeed;
};

class PEngine {
public:
  enum { BlockSize = 512 };
  ~PEngine();
  Particle* allocateParticle(ParticleEmitter* owner);
  void releaseParticle(Particle* p) {
    p->nextInFreeList = mFreeList;
    mFreeList = p;
  }
  void updateParticles(Particle* first, ParticleEmitter& emitter, U32 ms);
  static void updateSingleParticle(Particle* p, ParticleEmitter& emitter, U32 ms);
  U32 blockCount() const { return mBlocks.size(); }

private:
  Vector<Particle*> mBlocks;
  Particle* mFreeList = nullptr;
};

namespace ParticleEngine {
void init();
void destroy();
PEngine* pool();  // null before init and after destroy
void setWindVelocity(const Point3F& wind);
const Point3F& windVelocity();
}  // namespace ParticleEngine

// The generator of particles and emitters (seeded 1 at start-up) and that of emission sources
// (also seeded 1); tests reseed them.
MRandomLCG& particleRandom();
MRandomLCG& sourceRandom();

#endif
