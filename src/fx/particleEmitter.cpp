// Particle emitter datablocks, emission, ageing and the shape objects' emitter entries
// (particleEmitter.h). Drawing is particleRender.cpp.
#include "fx/particleEmitter.h"

#include <cstdint>

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "fx/explosion.h"
#include "game/objects/effectData.h"
#include "game/objects/shapeBase.h"
#include "game/processList.h"
#include "math/mMathFn.h"
#include "math/mQuat.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/simPath.h"

// Turns stretches of time and space into particles, ages them, and connects shape objects to
// emitters through hook tables. A datablock names its particle kinds in a string, which
// loadParameters resolves to ids; the ids travel in the packet, and reload turns them back into
// pointers. The emitParticles overloads create records through addParticle, which pushes them on a
// singly linked list that advanceTime ages and empties. An emitter joins the scene once it holds a
// particle, and processTick refreshes its box and carries out a deletion that advanceTime or
// deleteWhenEmpty asked for.
IMPLEMENT_CO_DATABLOCK_V1(ParticleEmitterData);


namespace {

constexpr F32 kDefaultOffset = 0.0f;
constexpr F32 kDefaultPhiReference = 0.0f;
constexpr F32 kDefaultPhiVariance = 360.0f;
constexpr U32 kMaxParticleString = 255;

const char* nameOf(const SimObject* obj) { return obj->getName() ? obj->getName() : ""; }

// Bits still to read: the read limit is a whole number of bytes, so the bytes left after the
// rounded-up position plus the unread bits of the current byte are exact.
U64 bitsLeft(BitStream* stream) {
  // With 100 readable bytes and a bit position of 13, the byte position rounds up to 2: the 98
  // bytes left give 784 bits, and 16 - 13 = 3 more make 787. A negative sum counts as 0.
  const S64 bits = S64(stream->getReadByteSize()) * 8 +
                   (S64(stream->getPosition()) * 8 - stream->getBitPosition());
  return bits > 0 ? U64(bits) : 0;
}

// Hundredths of a speed or distance for the packet. The reader's value / 100 is often just below
// the hundredth it came from (3.33f * 100 is 332.99997): truncating that would lose a hundredth
// at every transmission, so a value within 0.01 hundredths of the next one counts as it (above
// the float spacing of the largest, 65535).
S32 hundredths(F32 value) { return S32(value * 100.0f + 0.01f); }

// One period: the base plus a random spread when it has one.
S32 drawSpread(S32 base, S32 variance) {
  if (variance == 0)
    return base;
  // A base of 100 and a variance of 20 give a spread of 41, so the result runs from 80 to 120
  // inclusive.
  const U32 spread = 2u * U32(variance) + 1u;
  return base + S32(particleRandom().randI() % spread) - variance;
}

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

ParticleEmitterData::ParticleEmitterData() = default;

void ParticleEmitterData::initPersistFields() {
  Parent::initPersistFields();
  typedef ParticleEmitterData E;
  addField("ejectionPeriodMS", TypeS32, Offset(ejectionPeriodMS, E));
  addField("periodVarianceMS", TypeS32, Offset(periodVarianceMS, E));
  addField("ejectionVelocity", TypeF32, Offset(ejectionVelocity, E));
  addField("velocityVariance", TypeF32, Offset(velocityVariance, E));
  addField("ejectionOffset", TypeF32, Offset(ejectionOffset, E));
  addField("thetaMin", TypeF32, Offset(thetaMin, E));
  addField("thetaMax", TypeF32, Offset(thetaMax, E));
  addField("phiReferenceVel", TypeF32, Offset(phiReferenceVel, E));
  addField("phiVariance", TypeF32, Offset(phiVariance, E));
  addField("overrideAdvance", TypeBool, Offset(overrideAdvance, E));
  addField("cameraOrientedParticles", TypeBool, Offset(cameraOrientedParticles, E));
  addField("worldOrientedParticles", TypeBool, Offset(worldOrientedParticles, E));
  addField("orientOnVelocity", TypeBool, Offset(orientOnVelocity, E));
  addField("particles", TypeString, Offset(particleString, E));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, E));
  addField("lifetimeVarianceMS", TypeS32, Offset(lifetimeVarianceMS, E));
  addField("useEmitterSizes", TypeBool, Offset(useEmitterSizes, E));
  addField("useEmitterColors", TypeBool, Offset(useEmitterColors, E));
}

bool ParticleEmitterData::onAdd() { return Parent::onAdd() && loadParameters(); }

bool ParticleEmitterData::loadParameters() {
  const char* name = nameOf(this);
  if (ejectionPeriodMS < 1) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) period < 1 ms", name);
    ejectionPeriodMS = 1;
  }
  // Keeps each drawn period at 1 ms or more, which the emission loop needs to make progress: 10
  // with a variance of 10 becomes 9, giving 1 to 19.
  if (periodVarianceMS >= ejectionPeriodMS) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) periodVariance >= period",
               name);
    periodVarianceMS = ejectionPeriodMS - 1;
  }
  if (ejectionVelocity < 0.0f) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) ejectionVelocity < 0.0f", name);
    ejectionVelocity = 0.0f;
  }
  if (velocityVariance > ejectionVelocity) {
    Con::warnf(ConsoleLogEntry::General,
               "ParticleEmitterData(%s) velocityVariance > ejectionVelocity", name);
    velocityVariance = ejectionVelocity;
  }
  if (ejectionOffset < 0.0f) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) ejectionOffset < 0", name);
    ejectionOffset = 0.0f;
  }
  if (thetaMin < 0.0f) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) thetaMin < 0.0", name);
    thetaMin = 0.0f;
  }
  if (thetaMax > 180.0f) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) thetaMax > 180.0", name);
    thetaMax = 180.0f;
  }
  if (thetaMin > thetaMax) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) thetaMin > thetaMax", name);
    thetaMin = thetaMax;
  }
  if (phiVariance < 0.0f || phiVariance > 360.0f) {
    Con::warnf(ConsoleLogEntry::General, "ParticleEmitterData(%s) invalid phiVariance", name);
    phiVariance = phiVariance < 0.0f ? 0.0f : 360.0f;
  }
  if ((!particleString && dataBlockIds.empty()) || (particleString && !particleString[0])) {
    Con::warnf(ConsoleLogEntry::General,
               "ParticleEmitterData(%s) no particleString, invalid datablock", name);
    return false;
  }
  // This limit also makes the copy into words fit: 255 characters and the terminator.
  if (particleString && dStrlen(particleString) > kMaxParticleString) {
    Con::errorf(ConsoleLogEntry::General,
                "ParticleEmitterData(%s) particle string too long [> 255 chars]", name);
    return false;
  }
  if (U32(lifetimeVarianceMS) > U32(lifetimeMS)) {
    Con::warnf(ConsoleLogEntry::General,
               "ParticleEmitterData(%s) lifetimeVarianceMS >= lifetimeMS", name);
    lifetimeVarianceMS = lifetimeMS;
  }
  if (!particleString)
    return true;  // a client copy: the ids came with the packet

  // Words separated by spaces and tabs.
  char words[kMaxParticleString + 1];
  dStrcpy(words, particleString);
  Vector<const char*> found;
  for (char* p = words; *p;) {
    // Zeroing separators here also terminates the word found in the previous round; the pointers
    // in found are used only after the loop, when each word has its end.
    while (*p == ' ' || *p == '\t')
      *p++ = 0;
    if (!*p)
      break;
    found.push_back(p);
    while (*p && *p != ' ' && *p != '\t')
      p++;
  }
  if (found.empty()) {
    Con::warnf(ConsoleLogEntry::General,
               "ParticleEmitterData(%s) invalid particles string.  No datablocks found", name);
    return false;
  }
  // Both lists are rebuilt together so that equal indexes mean the same datablock. A word that
  // cannot be resolved is left out, and a repeated one is kept twice, which doubles its chance in
  // addParticle.
  dataBlocks.clear();
  dataBlockIds.clear();
  for (const char* word : found) {
    ParticleData* data = dynamic_cast<ParticleData*>(Sim::findObject(word));
    if (!data) {
      Con::warnf(ConsoleLogEntry::General,
                 "ParticleEmitterData(%s) unable to find particle datablock: %s", name, word);
      continue;
    }
    dataBlocks.push_back(data);
    dataBlockIds.push_back(data->getId());
  }
  if (dataBlocks.empty()) {
    Con::warnf(ConsoleLogEntry::General,
               "ParticleEmitterData(%s) unable to find any particle datablocks", name);
    return false;
  }
  return true;
}

// Looks the pointers up again from the ids, as needed after unpackData, which fills in ids only.
// An id that is not found shortens dataBlocks without failing the load, so emission has to cope
// with an empty list.
bool ParticleEmitterData::reload() {
  dataBlocks.clear();
  for (U32 id : dataBlockIds) {
    ParticleData* data = dynamic_cast<ParticleData*>(Sim::findObject(id));
    if (data)
      dataBlocks.push_back(data);
    else
      Con::warnf(ConsoleLogEntry::General,
                 "ParticleEmitterData(%s) unable to find particle datablock: %d", nameOf(this),
                 S32(id));
  }
  return true;
}

bool ParticleEmitterData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  return reload();
}

void ParticleEmitterData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeInt(ejectionPeriodMS, 10);
  stream->writeInt(periodVarianceMS, 10);
  // Velocities and offsets travel as hundredths: 16 bits reach 655.35, and the 14 bits of the
  // variance reach 163.83. The angles below lose their fraction, so 22.7 degrees arrives as 22.
  stream->writeInt(hundredths(ejectionVelocity), 16);
  stream->writeInt(hundredths(velocityVariance), 14);
  if (stream->writeFlag(ejectionOffset != kDefaultOffset))
    stream->writeInt(hundredths(ejectionOffset), 16);
  stream->writeInt(S32(U32(thetaMin)), 8);
  stream->writeInt(S32(U32(thetaMax)), 8);
  if (stream->writeFlag(phiReferenceVel != kDefaultPhiReference))
    stream->writeInt(S32(U32(phiReferenceVel)), 9);
  if (stream->writeFlag(phiVariance != kDefaultPhiVariance))
    stream->writeInt(S32(U32(phiVariance)), 9);
  stream->writeFlag(overrideAdvance);
  stream->writeFlag(cameraOrientedParticles);
  stream->writeFlag(worldOrientedParticles);
  stream->writeFlag(reserved);
  stream->writeFlag(orientOnVelocity);
  stream->writeInt(S32(U32(lifetimeMS) >> 5), 10);
  stream->writeInt(S32(U32(lifetimeVarianceMS) >> 5), 10);
  stream->writeFlag(useEmitterSizes);
  stream->writeFlag(useEmitterColors);
  stream->write(U32(dataBlockIds.size()));
  for (U32 id : dataBlockIds)
    stream->write(id);
}

void ParticleEmitterData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  ejectionPeriodMS = stream->readInt(10);
  periodVarianceMS = stream->readInt(10);
  ejectionVelocity = F32(stream->readInt(16)) / 100.0f;
  velocityVariance = F32(stream->readInt(14)) / 100.0f;
  ejectionOffset = kDefaultOffset;
  if (stream->readFlag())
    ejectionOffset = F32(stream->readInt(16)) / 100.0f;
  thetaMin = F32(stream->readInt(8));
  thetaMax = F32(stream->readInt(8));
  phiReferenceVel = kDefaultPhiReference;
  if (stream->readFlag())
    phiReferenceVel = F32(stream->readInt(9));
  phiVariance = kDefaultPhiVariance;
  if (stream->readFlag())
    phiVariance = F32(stream->readInt(9));
  overrideAdvance = stream->readFlag();
  cameraOrientedParticles = stream->readFlag();
  worldOrientedParticles = stream->readFlag();
  reserved = stream->readFlag();
  orientOnVelocity = stream->readFlag();
  lifetimeMS = stream->readInt(10) << 5;
  lifetimeVarianceMS = stream->readInt(10) << 5;
  useEmitterSizes = stream->readFlag();
  useEmitterColors = stream->readFlag();
  U32 count = 0;
  stream->read(&count);
  // Cleared first, so a refused packet leaves no old ids behind. The check below multiplies in 64
  // bits because a count of 134217728 times 32 would wrap to 0 in 32 bits and pass.
  dataBlockIds.clear();
  // The count comes from the peer: ids the packet cannot hold are a read error, checked before
  // anything is allocated for them.
  if (stream->getError() || U64(count) * 32 > bitsLeft(stream)) {
    NetConnection::setLastError("Invalid packet (ParticleEmitterData).");
    return;
  }
  dataBlockIds.setSize(count);
  for (U32 i = 0; i < count; i++)
    stream->read(&dataBlockIds[i]);
}

ConsoleMethod(ParticleEmitterData, reload, void, 2, 2, "") {
  (void)argc;
  (void)argv;
  object->loadParameters();
  object->reload();
}

// ---- source shapes -----------------------------------------------------------------------------

Point3F ParticleSource::Generate() const {
  MRandomLCG& rng = sourceRandom();
  // randF lies in (0, 1], so this gives values above -1 and up to 1. A param1 of 3 spreads a line
  // from -3 to 3, which makes the parameters half-lengths.
  const auto unit = [&rng]() { return 2.0f * (rng.randF() - 0.5f); };
  Point3F offset(0.0f, 0.0f, 0.0f);
  switch (type) {
    case Line:
      offset.x = param1 * unit();
      break;
    case Rectangle:
      offset.x = param1 * unit();
      offset.y = param2 * unit();
      break;
    case Box:
      offset.x = param1 * unit();
      offset.y = param2 * unit();
      offset.z = param3 * unit();
      break;
    case Circle: {
      // The radius is drawn evenly, not the area, so points gather toward the centre: about half
      // of them fall within half the radius, which is a quarter of the disc.
      const F32 radius = param1 * rng.randF();
      const F32 angle = 2.0f * F32(M_PI) * rng.randF();
      offset.set(radius * mCos(angle), radius * mSin(angle), 0.0f);
      break;
    }
    case Sphere: {
      offset.x = unit();
      offset.y = unit();
      offset.z = unit();
      const F32 length = param1 * rng.randF();
      offset.normalizeSafe();
      offset *= length;
      break;
    }
    default:
      return offset;
  }
  // Turns the offset as a vector, without the transform's translation; the caller adds the
  // position.
  transform.mulV(offset);
  return offset;
}

// ---- emitter -----------------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter(U32 ownerId) : mOwnerId(ownerId) {
  // A client-only object: it ticks and draws on the client side.
  mNetworkFlags |= GhostFlag;
}

ParticleEmitter::~ParticleEmitter() = default;

ParticleEmitter* ParticleEmitter::create(U32 ownerId, ParticleEmitterData* data) {
  if (!data)
    return nullptr;
  ParticleEmitter* e = new ParticleEmitter(ownerId);
  // The datablock must be in place before registration, since onAdd reads mDataBlock. If either
  // step fails, the emitter is freed here and the caller gets null; on success it is already
  // registered.
  if (e->onNewDataBlock(data) && e->registerObject())
    return e;
  delete e;
  return nullptr;
}

bool ParticleEmitter::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Without particles there is nothing to tick, so the emitter stays off the process list until
  // enterScene or deleteWhenEmpty adds it.
  plUnlink();
  mLifetimeMS = drawSpread(mDataBlock->lifetimeMS, mDataBlock->lifetimeVarianceMS);
  mObjBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  resetWorldBox();
  mLightingInfo.mDirty = true;
  return true;
}

void ParticleEmitter::releaseParticles() {
  PEngine* pool = ParticleEngine::pool();
  // Once the pool is destroyed its blocks are gone, so the list must not be walked.
  if (!pool)
    return;
  while (Particle* p = mParticleListHead) {
    mParticleListHead = p->next;
    pool->releaseParticle(p);
  }
}

void ParticleEmitter::onRemove() {
  mLightingTexture = TextureHandle();
  releaseParticles();
  if (mInScene) {
    gClientContainer.removeObject(this);
    if (gClientSceneGraph)
      gClientSceneGraph->removeObjectFromScene(this);
    mInScene = false;
  }
  Parent::onRemove();
}

bool ParticleEmitter::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDataBlock, [&] { return Parent::onNewDataBlock(data); });
}

void ParticleEmitter::setTransform(const MatrixF& mat) {
  if (gEditingMission)
    mLightingInfo.mDirty = true;
  // processTick applies the transform again when this flag is set, so clearing it here makes that
  // happen once after an emission rather than on every tick.
  mBoxDirty = false;
  Parent::setTransform(mat);
}

void ParticleEmitter::setSizes(const F32 sizes[4]) {
  for (U32 i = 0; i < 4; i++)
    mSizes[i] = sizes[i];
}

void ParticleEmitter::setColors(const ColorF colors[4]) {
  for (U32 i = 0; i < 4; i++)
    mColors[i] = colors[i];
}

U32 ParticleEmitter::getParticleCount() const {
  U32 n = 0;
  for (const Particle* p = mParticleListHead; p; p = p->next)
    n++;
  return n;
}

void ParticleEmitter::deleteWhenEmpty() {
  // With particles left, only this mark is set, and advanceTime requests the deletion when the
  // last one dies.
  mDeleteWhenEmpty = true;
  // An emitter that holds no particle is on no list that would ever age it: it goes at the next
  // tick of the client process list.
  if (!mParticleListHead && isProperlyAdded() && !mDeleteOnTick) {
    mDeleteOnTick = true;
    if (!mInScene)
      gClientProcessList.addObject(this);
  }
}

void ParticleEmitter::enterScene() {
  // Called after an emission, which may have left no living particle. Once mInScene is set, later
  // calls do nothing, so the emitter is not added twice. Joining the process list is what gets
  // processTick called.
  if (!mParticleListHead || mInScene)
    return;
  if (gClientSceneGraph)
    gClientSceneGraph->addObjectToScene(this);
  gClientContainer.addObject(this);
  gClientProcessList.addObject(this);
  mInScene = true;
}

void ParticleEmitter::updateBBox() {
  // The list must not be empty, as the head is read without a test; emitOne calls this after
  // adding a particle and before advanceNewest, which may release it.
  Particle* p = mParticleListHead;
  Box3F box(p->pos - Point3F(0.5f, 0.5f, 0.5f), p->pos + Point3F(0.5f, 0.5f, 0.5f), true);
  for (p = p->next; p; p = p->next) {
    box.min.setMin(p->pos);
    box.max.setMax(p->pos);
  }
  mObjBox = box;
}

// Gives a particle born part-way through an interval the motion it has missed: born at 10 of 32
// ms, it moves for 22. This relies on addParticle putting the newest at the head. currentAge stays
// 0, as ageing belongs to advanceTime.
void ParticleEmitter::advanceNewest(U32 ms) {
  Particle* p = mParticleListHead;
  if (!p || ms == 0)
    return;
  if (ms > p->totalLifetime) {
    mParticleListHead = p->next;
    ParticleEngine::pool()->releaseParticle(p);
    return;
  }
  PEngine::updateSingleParticle(p, *this, ms);
}

void ParticleEmitter::addParticle(const Point3F& pos, const Point3F& axis,
                                  const Point3F& velocity, const Point3F& axisx) {
  MRandomLCG& rng = particleRandom();
  Particle* p = ParticleEngine::pool()->allocateParticle(this);
  p->next = mParticleListHead;
  mParticleListHead = p;

  const F32 theta = mDataBlock->thetaMin + (mDataBlock->thetaMax - mDataBlock->thetaMin) * rng.randF();
  // The first term sweeps the direction around the axis with time: 90 degrees per second at a
  // clock of 2000 ms adds 180, on top of the random part.
  const F32 phi = (F32(mInternalClock) / 1000.0f) * mDataBlock->phiReferenceVel +
                  mDataBlock->phiVariance * rng.randF();
  MatrixF tilt, turn;
  AngAxisF(axisx, mDegToRad(theta)).setMatrix(&tilt);
  AngAxisF(axis, mDegToRad(phi)).setMatrix(&turn);
  Point3F dir;
  // Tilt first, then turn: turning the axis about itself would change nothing, so the other order
  // would lose phi.
  tilt.mulV(axis, &dir);
  turn.mulV(dir);
  const F32 speed =
      mDataBlock->ejectionVelocity + mDataBlock->velocityVariance * (2.0f * rng.randF() - 1.0f);
  p->pos = pos + dir * mDataBlock->ejectionOffset;
  p->vel = dir * speed;
  p->orientDir = dir;
  p->acc.set(0.0f, 0.0f, 0.0f);
  p->currentAge = 0;

  const U32 kinds = mDataBlock->dataBlocks.size();
  // Splits (0, 1] into equal shares: with 3 kinds, a draw of 0.5 gives ceil(1.5) - 1 = 1. The
  // clamps catch the ends, but there must be at least one kind, which the callers check first.
  S32 index = S32(mCeil(rng.randF() * F32(kinds))) - 1;
  if (index < 0)
    index = 0;
  if (index >= S32(kinds))
    index = S32(kinds) - 1;
  // Comes last because it adds to the velocity set above and derives the acceleration from the
  // sum.
  mDataBlock->dataBlocks[index]->initializeParticle(p, velocity);
}

void ParticleEmitter::emitParticles(const Point3F& point, bool useLastPosition,
                                    const Point3F& axis, const Point3F& velocity,
                                    U32 milliseconds) {
  // Past its lifetime the emitter makes no more particles, while those still alive go on ageing in
  // advanceTime.
  if (mLifetimeMS > 0 && mElapsedTimeMS > mLifetimeMS)
    return;
  // Starting from the last end point spreads the particles along the path travelled instead of
  // clumping them at each call's point. When no last position is held, as after a burst, start and
  // end coincide.
  const Point3F start = useLastPosition && mHasLastPosition ? mLastPosition : point;
  emitParticles(start, point, axis, velocity, milliseconds, nullptr);
}

void ParticleEmitter::emitParticles(const Point3F& start, const Point3F& end,
                                    const Point3F& axis, const Point3F& velocity,
                                    U32 milliseconds, const ParticleSource* source) {
  if (mLifetimeMS > 0 && mElapsedTimeMS > mLifetimeMS)
    return;
  // A datablock whose particles all failed to resolve on this side has nothing to emit.
  if (!mDataBlock || mDataBlock->dataBlocks.empty() || !ParticleEngine::pool())
    return;
  const U32 n = milliseconds;
  // The cross product with a parallel vector is zero and has no direction, so an axis close to
  // vertical, such as (0, 0, 1), is crossed with the y axis instead.
  Point3F axisx = mFabs(axis.z) < 0.9f ? mCross(axis, Point3F(0.0f, 0.0f, 1.0f))
                                       : mCross(axis, Point3F(0.0f, 1.0f, 0.0f));
  axisx.normalize();
  const auto place = [&](U32 at) {
    // Places a particle by its moment within the interval: at 25 of 100 ms it sits a quarter of
    // the way along. The test avoids dividing by zero when no time has passed.
    Point3F pos = start + (end - start) * (n ? F32(at) / F32(n) : 0.0f);
    if (source)
      pos += source->Generate();
    return pos;
  };
  bool emitted = false;
  const auto emitOne = [&](U32 at) {
    addParticle(place(at), axis, velocity, axisx);
    updateBBox();
    emitted = true;
  };

  U32 currTime = 0;
  if (mNextParticleTime != 0) {
    // Still waiting from an earlier call: due in 40 ms with 32 passing, 8 remain. The clock and
    // the last position move on even though nothing is emitted.
    if (mNextParticleTime > n) {
      mNextParticleTime -= n;
      mInternalClock += n;
      mLastPosition = end;
      mHasLastPosition = true;
      return;
    }
    currTime = mNextParticleTime;
    mInternalClock += currTime;
    emitOne(currTime);
    advanceNewest(n - currTime);  // whatever overrideAdvance says
    mNextParticleTime = 0;
  }
  while (currTime < n) {
    const U32 period = U32(drawSpread(mDataBlock->ejectionPeriodMS, mDataBlock->periodVarianceMS));
    if (currTime + period > n) {
      // Carries the rest of the period over, so the rate does not depend on how time is cut into
      // calls. With a period of 10 and n of 32, particles come at 10, 20 and 30, and 40 - 32 = 8
      // is left. The clock gains the last 2 ms, so the call adds exactly n to it.
      mNextParticleTime = currTime + period - n;
      mInternalClock += n - currTime;
      break;
    }
    currTime += period;
    mInternalClock += period;
    emitOne(currTime);
    if (!mDataBlock->overrideAdvance)
      advanceNewest(n - currTime);
  }
  if (emitted)
    mBoxDirty = true;
  enterScene();
  mLastPosition = end;
  mHasLastPosition = true;
}

void ParticleEmitter::emitParticles(const Point3F& point, const Point3F& normal, F32 radius,
                                    const Point3F& velocity, S32 count) {
  if (mLifetimeMS > 0 && mElapsedTimeMS > mLifetimeMS)
    return;
  if (!mDataBlock || mDataBlock->dataBlocks.empty() || !ParticleEngine::pool())
    return;
  MRandomLCG& rng = particleRandom();
  const bool flat = normal.x * normal.x <= 0.0001f && normal.y * normal.y <= 0.0001f &&
                    normal.z * normal.z <= 0.0001f;
  const Point3F axis = flat ? Point3F(0.0f, 0.0f, 1.0f) : normal;
  Point3F axisx = mFabs(axis.z) < 0.98f ? mCross(axis, Point3F(0.0f, 0.0f, 1.0f))
                                        : mCross(axis, Point3F(0.0f, 1.0f, 0.0f));
  axisx.normalize();
  Point3F axisy = mCross(axis, axisx);
  axisy.normalize();
  for (S32 i = 0; i < count; i++) {
    // Sideways factors run from -1 to just below 1, but rz stays above 0, so with a radius of 2
    // the particles start in a box 4 wide and 2 high on the normal's side of the point.
    const F32 ry = 1.0f - 2.0f * rng.randF();
    const F32 rx = 1.0f - 2.0f * rng.randF();
    const F32 rz = rng.randF();
    const Point3F offset = axisy * (radius * ry) + axisx * (radius * rx) + axis * (radius * rz);
    Point3F dir = offset;
    dir.normalizeSafe();
    addParticle(point + offset, dir, velocity, axis);
  }
  mObjBox = Box3F(point - Point3F(radius, radius, radius), point + Point3F(radius, radius, radius),
                  true);
  resetWorldBox();
  enterScene();
  // A burst is not part of a trail, so the next timed emission starts at its own point.
  mHasLastPosition = false;
}

void ParticleEmitter::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  // Seconds become whole milliseconds, truncated; a step shorter than 1 ms ages and moves nothing.
  mElapsedTimeMS += S32(dt * 1000.0f);
  const U32 n = U32(dt * 1000.0f);
  if (n == 0)
    return;
  PEngine* pool = ParticleEngine::pool();
  // link is the address of the pointer that leads to p, so the head and later particles unlink
  // alike. The dead leave before the update below, so the age fraction there stays under 1.
  for (Particle** link = &mParticleListHead; *link;) {
    Particle* p = *link;
    p->currentAge += n;
    if (p->currentAge >= p->totalLifetime) {
      *link = p->next;
      if (pool)
        pool->releaseParticle(p);
    } else {
      link = &p->next;
    }
  }
  if (!mParticleListHead && mDeleteWhenEmpty) {
    // Only a request: deleteObject is left to processTick, so the object outlives the call it is
    // in.
    mDeleteOnTick = true;
    return;
  }
  if (pool)
    pool->updateParticles(mParticleListHead, *this, n);
}

void ParticleEmitter::processTick(const Move*) {
  if (mBoxDirty) {
    setTransform(getTransform());
    resetWorldBox();
  }
  // Kept last, since the members must not be used after the deletion.
  if (mDeleteOnTick)
    deleteObject();
}

// ---- the shape objects' entries ----------------------------------------------------------------

namespace {

// Handles are object ids: a deleted emitter is found no more, so a stale handle is harmless.
void* handleOf(ParticleEmitter* e) { return reinterpret_cast<void*>(uintptr_t(e->getId())); }
ParticleEmitter* emitterOf(void* handle) {
  return dynamic_cast<ParticleEmitter*>(Sim::findObject(U32(uintptr_t(handle))));
}

void* createEmitter(ShapeBase* carrier, ParticleEmitterData* data) {
  ParticleEmitter* e = ParticleEmitter::create(carrier ? carrier->getId() : 0, data);
  if (!e)
    return nullptr;
  // In the carrier's group (a ghost's is its connection), which deletes what is left of it.
  if (carrier && carrier->getGroup())
    carrier->getGroup()->addObject(e);
  return handleOf(e);
}

bool emitterAlive(void* handle) { return emitterOf(handle) != nullptr; }

void emitFromImage(void* handle, const Point3F& point, const Point3F& axis,
                   const Point3F& velocity, U32 ms) {
  // Passing true joins this point to the last one, so a moving carrier leaves a continuous trail.
  if (ParticleEmitter* e = emitterOf(handle))
    e->emitParticles(point, true, axis, velocity, ms);
}

void finishEmitter(void* handle) {
  if (ParticleEmitter* e = emitterOf(handle))
    e->deleteWhenEmpty();
}

ParticleEmitterData* asEmitterData(SimObject* obj) {
  return dynamic_cast<ParticleEmitterData*>(obj);
}

// Filled by position, so the order must match the members of EffectHooks::Table.
const EffectHooks::Table kEffectHooks = {explosionFromShape, createEmitter,  emitterAlive,
                                         emitFromImage,      finishEmitter,  asEmitterData,
                                         explosionDataOf};
const WindHooks::Table kWindHooks = {ParticleEngine::setWindVelocity};

}  // namespace

void particleEmittersInstallHooks() {
  EffectHooks::install(&kEffectHooks);
  WindHooks::install(&kWindHooks);
}
