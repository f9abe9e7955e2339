// Particle datablocks, the pool and the per-particle step (particle.h).
#include "fx/particle.h"

#include <cstring>

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "graphics/textureManager.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

// Describes a kind of particle as a datablock, hands out pooled particle records, and moves,
// colours and sizes them at each step. Script values pass through loadParameters, which corrects
// or refuses them, and then through packData and unpackData, whose reads must follow the writes
// field by field. An emitter takes a cleared record from the pool, sets its velocity and lets
// initializeParticle derive the rest; updateSingleParticle later advances it from the same
// datablock. The pool, the wind and the two random generators are shared globals, and
// ParticleEngine::init has to run before a record can be allocated.
IMPLEMENT_CO_DATABLOCK_V1(ParticleData);

namespace {

PEngine* gPool = nullptr;
Point3F gWind(0.0f, 0.0f, 0.0f);
MRandomLCG gParticleRandom(1);
MRandomLCG gSourceRandom(1);


// The defaults the packet's "differs" flags compare against.
constexpr F32 kDefaultWind = 1.0f;
constexpr F32 kDefaultConstantAcceleration = 0.0f;
constexpr F32 kDefaultSpin = 0.0f;
constexpr F32 kDefaultSpinMin = 0.0f;
constexpr F32 kDefaultSpinMax = 0.0f;

const char* particleName(const SimObject* obj) { return obj->getName() ? obj->getName() : ""; }

bool outsideSpin(F32 v) { return v > 10000.0f || v < -10000.0f; }

}  // namespace

MRandomLCG& particleRandom() { return gParticleRandom; }
MRandomLCG& sourceRandom() { return gSourceRandom; }

// ---- datablock ---------------------------------------------------------------------------------

ParticleData::ParticleData() {
  for (U32 i = 0; i < PDC_NUM_KEYS; i++) {
    colors[i] = {1, 1, 1, 1};
    sizes[i] = 1.0f;
  }
  times[0] = 0.0f;
  times[1] = 1.0f;
  times[2] = times[3] = 2.0f;
  for (StringTableEntry& name : animTexName)
    name = nullptr;
}

ParticleData::~ParticleData() = default;

void ParticleData::initPersistFields() {
  Parent::initPersistFields();
  typedef ParticleData P;
  addField("dragCoefficient", TypeF32, Offset(dragCoefficient, P));
  addField("windCoefficient", TypeF32, Offset(windCoefficient, P));
  addField("gravityCoefficient", TypeF32, Offset(gravityCoefficient, P));
  addField("inheritedVelFactor", TypeF32, Offset(inheritedVelFactor, P));
  addField("constantAcceleration", TypeF32, Offset(constantAcceleration, P));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, P));
  addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, P));
  addField("spinSpeed", TypeF32, Offset(spinSpeed, P));
  addField("spinRandomMin", TypeF32, Offset(spinRandomMin, P));
  addField("spinRandomMax", TypeF32, Offset(spinRandomMax, P));
  addField("useInvAlpha", TypeBool, Offset(useInvAlpha, P));
  addField("animateTexture", TypeBool, Offset(animateTexture, P));
  addField("framesPerSec", TypeS32, Offset(framesPerSec, P));
  addField("textureName", TypeFilename, Offset(animTexName, P));
  addField("animTexName", TypeFilename, Offset(animTexName, P), PDC_MAX_TEX, nullptr);
  addField("colors", TypeColorF, Offset(colors, P), PDC_NUM_KEYS, nullptr);
  addField("sizes", TypeF32, Offset(sizes, P), PDC_NUM_KEYS, nullptr);
  addField("times", TypeF32, Offset(times, P), PDC_NUM_KEYS, nullptr);
  addField("allowLighting", TypeBool, Offset(allowLighting, P));
}

bool ParticleData::onAdd() {
  return Parent::onAdd() && loadParameters();
}

bool ParticleData::loadParameters() {
  const char* name = particleName(this);
  if (dragCoefficient < 0.0f) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) drag coeff less than 0", name);
    dragCoefficient = 0.0f;
  }
  if (lifetimeMS < 1) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) lifetime < 1 ms", name);
    lifetimeMS = 1;
  }
  // Runs once the lifetime is at least 1, so the shortest life drawn, lifetime minus variance, is
  // still 1 ms and the age division has a non-zero divisor. For example, 1000 with a variance of
  // 1000 becomes 999, giving lives of 1 to 1999 ms.
  if (lifetimeVarianceMS >= lifetimeMS) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) lifetimeVariance >= lifetime", name);
    lifetimeVarianceMS = lifetimeMS - 1;
  }
  if (outsideSpin(spinSpeed)) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) spinSpeed invalid", name);
    return false;
  }
  if (outsideSpin(spinRandomMin)) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) spinRandomMin invalid", name);
    spinRandomMin = -360.0f;
    return false;
  }
  if (spinRandomMin > spinRandomMax) {
    Con::warnf(ConsoleLogEntry::General,
               "ParticleData(%s) spinRandomMin greater than spinRandomMax", name);
    spinRandomMin = spinRandomMax - (spinRandomMin - spinRandomMax);
    return false;
  }
  if (outsideSpin(spinRandomMax)) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) spinRandomMax invalid", name);
    spinRandomMax = 360.0f;
    return false;
  }
  if (numFrames > PDC_MAX_TEX) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) numFrames invalid", name);
    numFrames = PDC_MAX_TEX;
    return false;
  }
  // The cast turns a negative rate into a huge unsigned number, so this one test refuses both -1
  // and 201.
  if (U32(framesPerSec) > 200) {
    Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) framesPerSec invalid", name);
    framesPerSec = 20;
    return false;
  }
  // updateSingleParticle searches the keys in ascending order from 0, so the first is pinned and a
  // smaller time is raised to its predecessor: 0, 0.5, 0.3, 1 becomes 0, 0.5, 0.5, 1.
  times[0] = 0.0f;
  for (U32 i = 1; i < PDC_NUM_KEYS; i++)
    if (times[i] < times[i - 1]) {
      Con::warnf(ConsoleLogEntry::General, "ParticleData(%s) times[%u] < times[%u]", name, i,
                 i - 1);
      times[i] = times[i - 1];
    }
  return true;
}

bool ParticleData::reload(char* errorBuffer, U32 errorSize) {
  bool ok = true;
  // Counted afresh, or each reload would add to the last total. Unset slots are skipped without
  // ending the loop, and a slot whose texture is missing still counts.
  numFrames = 0;
  for (U32 i = 0; i < PDC_MAX_TEX; i++) {
    if (!animTexName[i] || !animTexName[i][0])
      continue;
    textureList[i] = TextureHandle(animTexName[i], ParticleData::TextureKind, false);
    if (!textureList[i].isValid()) {
      dSprintf(errorBuffer, errorSize, "Missing particle texture: %s", animTexName[i]);
      ok = false;
    }
    numFrames++;
  }
  return ok;
}

bool ParticleData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // A server stops here with success, so textures are loaded on the client side only.
  return server || reload(errorBuffer, errorSize);
}

void ParticleData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeFloat(dragCoefficient / 5.0f, 10);
  if (stream->writeFlag(windCoefficient != kDefaultWind))
    stream->write(windCoefficient);
  stream->writeSignedFloat(gravityCoefficient / 10.0f, 12);
  stream->writeFloat(inheritedVelFactor, 9);
  if (stream->writeFlag(constantAcceleration != kDefaultConstantAcceleration))
    stream->write(constantAcceleration);
  // Sent in units of 32 ms, which rounds down: 1000 becomes 31 and is read back as 992. Ten bits
  // reach 1023 units, or 32736 ms.
  stream->writeInt(lifetimeMS >> 5, 10);
  stream->writeInt(lifetimeVarianceMS >> 5, 10);
  if (stream->writeFlag(spinSpeed != kDefaultSpin))
    stream->write(spinSpeed);
  // One flag covers both ends, so changing either sends the pair. Adding 1000 makes negatives
  // storable and the cast drops fractions: -360.5 becomes 639 and returns as -361. The 11 bits
  // span -1000 to 1047.
  if (stream->writeFlag(spinRandomMin != kDefaultSpinMin || spinRandomMax != kDefaultSpinMax)) {
    stream->writeInt(S32(spinRandomMin + 1000.0f), 11);
    stream->writeInt(S32(spinRandomMax + 1000.0f), 11);
  }
  stream->writeFlag(useInvAlpha);
  // Holds the index of the last key to send, not the number of keys. The default times 0, 1, 2, 2
  // give 1, so two keys travel; a key beyond time 1 would not be reached within a life.
  S32 count = 3;
  for (S32 i = 0; i < 3; i++)
    if (times[i] >= 1.0f) {
      count = i;
      break;
    }
  stream->writeInt(count, 2);
  for (S32 i = 0; i <= count; i++) {
    stream->writeFloat(colors[i].red, 7);
    stream->writeFloat(colors[i].green, 7);
    stream->writeFloat(colors[i].blue, 7);
    stream->writeFloat(colors[i].alpha, 7);
    stream->writeFloat(sizes[i] / 50.0f, 14);
    stream->writeFloat(times[i], 8);
  }
  S32 names = 0;
  while (names < PDC_MAX_TEX && animTexName[names])
    names++;
  // The count has 6 bits: at most 50 names ever fit.
  stream->writeInt(names, 6);
  for (S32 i = 0; i < names; i++)
    stream->writeString(animTexName[i], 255);
  stream->writeFlag(allowLighting);
}

void ParticleData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  dragCoefficient = stream->readFloat(10) * 5.0f;
  // Each optional field is first set to the constant the writer compared against, since a clear
  // flag means that value; without this an earlier value would survive.
  windCoefficient = kDefaultWind;
  if (stream->readFlag())
    stream->read(&windCoefficient);
  gravityCoefficient = stream->readSignedFloat(12) * 10.0f;
  if (gravityCoefficient > -0.01f && gravityCoefficient < 0.01f)
    gravityCoefficient = 0.0f;
  inheritedVelFactor = stream->readFloat(9);
  constantAcceleration = kDefaultConstantAcceleration;
  if (stream->readFlag())
    stream->read(&constantAcceleration);
  lifetimeMS = stream->readInt(10) << 5;
  lifetimeVarianceMS = stream->readInt(10) << 5;
  spinSpeed = kDefaultSpin;
  if (stream->readFlag())
    stream->read(&spinSpeed);
  spinRandomMin = kDefaultSpinMin;
  spinRandomMax = kDefaultSpinMax;
  if (stream->readFlag()) {
    spinRandomMin = F32(stream->readInt(11) - 1000);
    spinRandomMax = F32(stream->readInt(11) - 1000);
  }
  useInvAlpha = stream->readFlag();
  const S32 count = stream->readInt(2);
  for (S32 i = 0; i <= count; i++) {
    colors[i].red = stream->readFloat(7);
    colors[i].green = stream->readFloat(7);
    colors[i].blue = stream->readFloat(7);
    colors[i].alpha = stream->readFloat(7);
    sizes[i] = stream->readFloat(14) * 50.0f;
    times[i] = stream->readFloat(8);
  }
  const S32 names = stream->readInt(6);
  for (S32 i = 0; i < PDC_MAX_TEX; i++)
    animTexName[i] = i < names ? stream->readSTString() : nullptr;
  // The 6-bit count can claim more names than there are slots: a peer's fault. The extra names
  // are read past (so the rest of the packet stays in step) and the packet is refused.
  if (names > PDC_MAX_TEX) {
    char scratch[256];
    for (S32 i = PDC_MAX_TEX; i < names; i++)
      stream->readString(scratch);
    NetConnection::setLastError("Invalid packet (ParticleData).");
  }
  allowLighting = stream->readFlag();
}

// The caller must have set p->vel already: the inherited share is added to it and the sum is then
// scaled into the acceleration, so the order of these lines matters.
void ParticleData::initializeParticle(Particle* p, const Point3F& inheritVelocity) {
  p->dataBlock = this;
  p->vel += inheritVelocity * inheritedVelFactor;
  p->acc = p->vel * constantAcceleration;
  p->totalLifetime = U32(lifetimeMS);
  if (lifetimeVarianceMS != 0) {
    // For a lifetime of 1000 and a variance of 100 the spread is 201: a remainder of 0 to 200,
    // less 100, gives 900 to 1100. The unsigned subtraction may wrap below zero, and the addition
    // wraps it back.
    const U32 spread = 2u * U32(lifetimeVarianceMS) + 1u;
    p->totalLifetime += (gParticleRandom.randI() % spread) - U32(lifetimeVarianceMS);
  }
  // Ordered here as well, so a reversed pair gives the same range: 90 and -90 draw from -90 to 90
  // around spinSpeed.
  const F32 lo = spinRandomMin < spinRandomMax ? spinRandomMin : spinRandomMax;
  const F32 hi = spinRandomMin < spinRandomMax ? spinRandomMax : spinRandomMin;
  p->spinSpeed = spinSpeed + lo + (hi - lo) * gParticleRandom.randF();
}

ConsoleMethod(ParticleData, reload, void, 2, 2, "") {
  (void)argc;
  (void)argv;
  object->loadParameters();
  char errorBuffer[256] = "";
  object->reload(errorBuffer, sizeof(errorBuffer));
}

// ---- pool --------------------------------------------------------------------------------------

PEngine::~PEngine() {
  mFreeList = nullptr;
  for (Particle* block : mBlocks)
    delete[] block;
}

Particle* PEngine::allocateParticle(ParticleEmitter* owner) {
  if (!mFreeList) {
    // A new block is threaded in address order, so records come out as block[0], block[1] and so
    // on until a release puts another in front.
    Particle* block = new Particle[BlockSize];
    mBlocks.push_back(block);
    for (U32 i = 0; i + 1 < BlockSize; i++)
      block[i].nextInFreeList = &block[i + 1];
    block[BlockSize - 1].nextInFreeList = nullptr;
    mFreeList = block;
  }
  Particle* p = mFreeList;
  // The link must be read before the memset below wipes it.
  mFreeList = p->nextInFreeList;
  std::memset(static_cast<void*>(p), 0, sizeof(Particle));
  p->currentOwner = owner;
  return p;
}

void PEngine::updateParticles(Particle* first, ParticleEmitter& emitter, U32 ms) {
  for (Particle* p = first; p; p = p->next)
    updateSingleParticle(p, emitter, ms);
}

void PEngine::updateSingleParticle(Particle* p, ParticleEmitter& emitter, U32 ms) {
  const ParticleData* d = p->dataBlock;
  const F32 t = F32(ms) / 1000.0f;
  const Point3F a = p->acc - p->vel * d->dragCoefficient - gWind * d->windCoefficient +
                    Point3F(0.0f, 0.0f, -9.81f) * d->gravityCoefficient;
  // The position uses the velocity just updated. From rest, with a gravity coefficient of 1 and no
  // other force, 100 ms give a vertical speed of -0.981 and a drop of 0.0981.
  p->vel += a * t;
  p->pos += p->vel * t;

  const F32 f = F32(p->currentAge) / F32(p->totalLifetime);
  for (U32 i = 1; i < ParticleData::PDC_NUM_KEYS; i++) {
    // Keys before the age fraction are passed over, so i ends the interval that holds it. With
    // times 0, 0.5, 1 and f at 0.75, i is 2 and the weight is 0.25 / 0.5 = 0.5.
    if (d->times[i] < f)
      continue;
    const ParticleEmitterData* ed = emitter.getEmitterData();
    // The emitter can replace the colours or the sizes, each by its own switch, but the key times
    // stay those of the particle datablock.
    const ColorF* colors = ed && ed->useEmitterColors ? emitter.getColors() : d->colors;
    const F32* sizes = ed && ed->useEmitterSizes ? emitter.getSizes() : d->sizes;
    const F32 span = d->times[i] - d->times[i - 1];
    // Equal key times met exactly would weigh 0/0: the later key applies.
    const F32 w = span > 0.0f ? (f - d->times[i - 1]) / span : 1.0f;
    const F32 u = 1.0f - w;
    const ColorF& c0 = colors[i - 1];
    const ColorF& c1 = colors[i];
    p->color = {c0.red * u + c1.red * w, c0.green * u + c1.green * w, c0.blue * u + c1.blue * w,
                c0.alpha * u + c1.alpha * w};
    p->size = sizes[i - 1] * u + sizes[i] * w;
    return;
  }
  // Reached when the last key time lies below the age fraction, such as 0.6 with f at 0.8: key 3
  // then holds for the rest of the life.
  p->color = d->colors[3];
  p->size = d->sizes[3];
}

namespace ParticleEngine {
void init() {
  if (!gPool)
    gPool = new PEngine;
}
void destroy() {
  delete gPool;
  // Emitters test pool() for null before they emit or release, so the pointer must not outlive the
  // object.
  gPool = nullptr;
}
PEngine* pool() { return gPool; }
void setWindVelocity(const Point3F& wind) { gWind = wind; }
const Point3F& windVelocity() { return gWind; }
}  // namespace ParticleEngine
