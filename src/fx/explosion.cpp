// Explosion datablocks, the client-only explosion object, calcExplosionCoverage and the shape
// objects' explode entry (explosion.h).
#include "fx/explosion.h"

#include <cstdint>

#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "fx/cameraFXMgr.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "lighting/lightManager.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "sound/audioDataBlock.h"

// Carries an explosion from its datablock to the screen. The datablock's onAdd clamps fields and
// resolves ids, packData and unpackData move it in quantised form, and preload loads the shape. An
// Explosion needs its datablock, transform and initial state before it is registered; its onAdd
// then rolls delay and lifetime, adds camera shake and explodes at once or leaves that to
// processTick. From there ticks count towards mEndingMS while advanceTime feeds emitters and
// animation. Random rolls share one generator. The end of the code answers coverage queries with
// ray casts and starts explosions for shapes.
IMPLEMENT_CO_DATABLOCK_V1(ExplosionData);
IMPLEMENT_CONOBJECT(Explosion);

static DataBlockPtrType<ExplosionData> sTypeExplosionDataPtr(&TypeExplosionDataPtr,
                                                             "TypeExplosionDataPtr",
                                                             "ExplosionData");

namespace ExplosionDebrisHooks {
// Null until debris support is put in place, so launchDebris asks installed() before it goes
// through the table.
const Table* gTable = nullptr;
}

// One generator, built on first use, serves delays, lifetimes, offsets, view angles and debris.
// Adding, removing or reordering a draw therefore changes the results of the draws that follow it.
MRandomLCG& explosionRandom() {
  // 0xDEADBEEF as S32: an explicit seed, so construction order does not matter.
  static MRandomLCG sRandom((S32)0xDEADBEEFu);
  return sRandom;
}

// Returns base plus a whole number from -v to v, both ends included. For base 100 and variance 20
// the span is 41, the remainder is 0..40 and the result is 80..120. A variance of 0 still uses up
// one draw and returns base.
S32 effectRandomSpread(MRandomLCG& rng, S32 base, S32 variance) {
  // A negative variance (the checks only bound it from above) spreads as its magnitude: the
  // span 2v + 1 must not wrap.
  const U32 v = variance < 0 ? U32(0) - U32(variance) : U32(variance);
  const U32 span = 2u * v + 1u;
  return S32(U32(base) - v + rng.randI() % span);
}

// Finds the first key from index 1 on whose time is at least t, and how far t lies between it and
// the key before. Times 0, 0.5, 1 with t = 0.75 give key 2 and f = 0.5. When t is past the last
// key the result is false and the outputs are left untouched.
bool effectKeyAt(const F32* times, U32 count, F32 t, U32* key, F32* f) {
  for (U32 i = 1; i < count; i++) {
    // Written as a negation so that a NaN time or a NaN t skips the key instead of selecting it.
    if (!(times[i] >= t))
      continue;
    // Two keys at the same time give a span of 0; f is then 1, which picks the later key and
    // avoids the division.
    const F32 span = times[i] - times[i - 1];
    *key = i;
    *f = span > 0.0f ? (t - times[i - 1]) / span : 1.0f;
    return true;
  }
  return false;
}

// Failure is not fatal to the effect: it is logged with the datablock's name and returned as null,
// which callers have to expect.
ParticleEmitter* registerEffectEmitter(U32 ownerId, ParticleEmitterData* data,
                                       const SimDataBlock* effect) {
  if (ParticleEmitter* emitter = ParticleEmitter::create(ownerId, data))
    return emitter;
  Con::warnf(ConsoleLogEntry::General, "Could not register emitter for particle of class: %s",
             effect->getName() ? effect->getName() : "");
  return nullptr;
}

// The caller sets its in-scene flag right after this, because effectLeaveClientWorld removes the
// object from the scene and container only when that flag is set.
void effectEnterClientWorld(GameBase* effect, GameConnection* connection) {
  gClientContainer.addObject(effect);
  if (gClientSceneGraph)
    gClientSceneGraph->addObjectToScene(effect);
  gClientProcessList.addObject(effect);  // at the end of the list
  connection->addObject(effect);
}

// An effect whose onAdd failed before it entered the world arrives with the flag false, so nothing
// is removed that was never added. Clearing the flag makes a second call harmless to the scene and
// container.
void effectLeaveClientWorld(GameBase* effect, bool* inScene) {
  if (*inScene) {
    if (gClientSceneGraph)
      gClientSceneGraph->removeObjectFromScene(effect);
    gClientContainer.removeObject(effect);
  }
  *inScene = false;
}

void releaseEffectEmitters(SimObjectPtr<ParticleEmitter>* emitters, U32 count) {
  for (U32 i = 0; i < count; i++) {
    if (ParticleEmitter* e = emitters[i].getObject())
      e->deleteWhenEmpty();  // its particles die out on their own
    // Drops the reference even though the emitter may live on, so the owner cannot feed it again.
    emitters[i] = nullptr;
  }
}

void insertEffectImage(SceneObject* obj, SceneState* state, const void* sortKey) {
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = obj;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Point;
  // The address serves only as a number, cut to 32 bits; effects that share a datablock get the
  // same key.
  image->textureSortKey = U32(uintptr_t(sortKey));
  state->setImageRefPoint(obj, image);
  state->insertRenderImage(image);
}

namespace {

// Keeps a null name away from the %s in the warnings.
const char* explosionName(const SimObject* obj) { return obj->getName() ? obj->getName() : ""; }

// trunc(value x scale) for the packet, a value within a hundredth of a step below the next one
// counting as it: the receiver's value / scale is often just below the step it came from
// (0.53f * 100 is 52.99999), and plain truncation would lose a step at every transmission.
S32 quantiseStep(F32 value, F32 scale) { return S32(value * scale + 0.01f); }

// Shared by the field validator, the packer and the reader, which must agree: 255 steps over
// 0..20, or about 0.08 units a step.
constexpr S32 kLightRadiusBits = 8;
constexpr F32 kLightRadiusMax = 20.0f;

// A datablock reference: the pointer's id when it has one, else the id a packet brought.
void packExplosionRef(BitStream* stream, SimObject* block, U32 id) {
  PACK_DB_ID(stream, block ? block->getId() : id);
}
U32 unpackExplosionRef(BitStream* stream) {
  // Zero is the id that resolveExplosionRef takes as no reference.
  U32 id = 0;
  UNPACK_DB_ID(stream, id);
  return id;
}

// One id resolved as a T when the pointer is unset; the error (with the id for %x) otherwise.
template <class T> void resolveExplosionRef(T*& block, U32 id, const char* error) {
  if (block || id == 0)
    return;
  // An id that belongs to an object of another class fails the cast and is reported like one that
  // does not exist.
  block = dynamic_cast<T*>(Sim::findObject(id));
  if (!block)
    Con::errorf(ConsoleLogEntry::General, error, id);
}

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

ExplosionData::ExplosionData() {
  // The shape objects reach this class as the sim object it is (EffectHooks::explosionObject).
  KALVO_ASSERT(static_cast<SimObject*>(this) == reinterpret_cast<SimObject*>(this),
               "ExplosionData: the sim object must come first");
}

ExplosionData::~ExplosionData() = default;

void ExplosionData::initPersistFields() {
  Parent::initPersistFields();
  typedef ExplosionData E;
  // Static, so that the address given to addFieldV stays valid after this function returns. The
  // limit of 20 is also the largest radius the 8 bits in packData can carry.
  static FRangeValidator sLightRadius(0.0f, kLightRadiusMax);
  // The script name explosionShape sets the file name. The member called explosionShape is the
  // loaded resource, which preload fills in from it.
  addField("explosionShape", TypeFilename, Offset(dtsFileName, E));
  addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, E));
  addField("faceViewer", TypeBool, Offset(faceViewer, E));
  addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, E));
  addField("particleDensity", TypeS32, Offset(particleDensity, E));
  addField("particleRadius", TypeF32, Offset(particleRadius, E));
  addField("explosionScale", TypePoint3F, Offset(explosionScale, E));
  addField("playSpeed", TypeF32, Offset(playSpeed, E));
  addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, E), EC_NUM_EMITTERS, nullptr);
  addField("debris", TypeDebrisDataPtr, Offset(debrisList, E));
  addField("debrisThetaMin", TypeF32, Offset(debrisThetaMin, E));
  addField("debrisThetaMax", TypeF32, Offset(debrisThetaMax, E));
  addField("debrisPhiMin", TypeF32, Offset(debrisPhiMin, E));
  addField("debrisPhiMax", TypeF32, Offset(debrisPhiMax, E));
  addField("debrisNum", TypeS32, Offset(debrisNum, E));
  addField("debrisNumVariance", TypeS32, Offset(debrisNumVariance, E));
  addField("debrisVelocity", TypeF32, Offset(debrisVelocity, E));
  addField("debrisVelocityVariance", TypeF32, Offset(debrisVelocityVariance, E));
  addField("subExplosion", TypeExplosionDataPtr, Offset(explosionList, E), EC_MAX_SUB_EXPLOSIONS,
           nullptr);
  addField("delayMS", TypeS32, Offset(delayMS, E));
  addField("delayVariance", TypeS32, Offset(delayVariance, E));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, E));
  addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, E));
  addField("offset", TypeF32, Offset(offset, E));
  addField("times", TypeF32, Offset(times, E), EC_NUM_TIME_KEYS, nullptr);
  addField("sizes", TypePoint3F, Offset(sizes, E), EC_NUM_TIME_KEYS, nullptr);
  addField("shakeCamera", TypeBool, Offset(shakeCamera, E));
  addField("camShakeFreq", TypePoint3F, Offset(camShakeFreq, E));
  addField("camShakeAmp", TypePoint3F, Offset(camShakeAmp, E));
  addField("camShakeDuration", TypeF32, Offset(camShakeDuration, E));
  addField("camShakeRadius", TypeF32, Offset(camShakeRadius, E));
  addField("camShakeFalloff", TypeF32, Offset(camShakeFalloff, E));
  addFieldV("lightStartRadius", TypeF32, Offset(lightStartRadius, E), &sLightRadius);
  addFieldV("lightEndRadius", TypeF32, Offset(lightEndRadius, E), &sLightRadius);
  addField("lightStartColor", TypeColorF, Offset(lightStartColor, E));
  addField("lightEndColor", TypeColorF, Offset(lightEndColor, E));
}

// Runs for datablocks made from script and for those filled by unpackData. Values out of range are
// warned about and pulled in, and a reference that cannot be resolved is logged and left null;
// neither makes the add fail, so users of the references must test them.
bool ExplosionData::onAdd() {
  if (!Parent::onAdd())
    return false;

  if (!soundProfile && soundProfileId != 0) {
    soundProfile = dynamic_cast<AudioProfile*>(Sim::findObject(soundProfileId));
    if (!soundProfile)
      Con::errorf(ConsoleLogEntry::General,
                  "Error, unable to load sound profile for explosion datablock");
  }
  if (!particleEmitter && particleEmitterId != 0) {
    particleEmitter = dynamic_cast<ParticleEmitterData*>(Sim::findObject(particleEmitterId));
    if (!particleEmitter)
      Con::errorf(ConsoleLogEntry::General,
                  "Error, unable to load particle emitter for explosion datablock");
  }

  const char* name = explosionName(this);
  const auto warn = [name](const char* format) {
    Con::warnf(ConsoleLogEntry::General, format, name);
  };
  // 0.01 is one step of the hundredths used in packData; a component of 0.005 would reach the
  // client as 0. Only the components below the limit are raised.
  if (explosionScale.x < 0.01f || explosionScale.y < 0.01f || explosionScale.z < 0.01f) {
    warn("ExplosionData(%s)::onAdd: ExplosionScale components must be >= 0.01");
    explosionScale.x = getMax(explosionScale.x, 0.01f);
    explosionScale.y = getMax(explosionScale.y, 0.01f);
    explosionScale.z = getMax(explosionScale.z, 0.01f);
  }
  if (debrisThetaMin < 0.0f) {
    warn("ExplosionData(%s) debrisThetaMin < 0.0");
    debrisThetaMin = 0.0f;
  }
  if (debrisThetaMax > 180.0f) {
    warn("ExplosionData(%s) debrisThetaMax > 180.0");
    debrisThetaMax = 180.0f;
  }
  // Has to follow the two outer limits: a minimum of 200 with a maximum of 300 first becomes 180
  // for the maximum and then 180 for the minimum.
  if (debrisThetaMin > debrisThetaMax) {
    warn("ExplosionData(%s) debrisThetaMin > debrisThetaMax");
    debrisThetaMin = debrisThetaMax;
  }
  if (debrisPhiMin < 0.0f) {
    warn("ExplosionData(%s) debrisPhiMin < 0.0");
    debrisPhiMin = 0.0f;
  }
  if (debrisPhiMax > 360.0f) {
    warn("ExplosionData(%s) debrisPhiMax > 360.0");
    debrisPhiMax = 360.0f;
  }
  if (debrisPhiMin > debrisPhiMax) {
    warn("ExplosionData(%s) debrisPhiMin > debrisPhiMax");
    debrisPhiMin = debrisPhiMax;
  }
  // 1000 fits the 10 bits the packet has for the count, which end at 1023.
  if (debrisNum > 1000) {
    warn("ExplosionData(%s) debrisNum > 1000");
    debrisNum = 1000;
  }
  if (debrisNumVariance > 1000) {
    warn("ExplosionData(%s) debrisNumVariance > 1000");
    debrisNumVariance = 1000;
  }
  // One step of the tenths in which the velocity is sent; playSpeed below has its floor at one
  // step of its twentieths for the same effect, so neither limit turns into 0 on the way.
  if (debrisVelocity < 0.1f) {
    warn("ExplosionData(%s) debrisVelocity < 0.1");
    debrisVelocity = 0.1f;
  }
  if (debrisVelocityVariance > 1000.0f) {
    warn("ExplosionData(%s) debrisVelocityVariance > 1000");
    debrisVelocityVariance = 1000.0f;
  }
  if (playSpeed < 0.05f) {
    warn("ExplosionData(%s) playSpeed < 0.05");
    playSpeed = 0.05f;
  }
  if (lifetimeMS < 1) {
    warn("ExplosionData(%s) lifetimeMS < 1");
    lifetimeMS = 1;
  }
  // Keeps the roll from dropping below zero: 100 with a variance of 100 gives 0..200. The delay is
  // held to the same rule below.
  if (lifetimeVariance > lifetimeMS) {
    warn("ExplosionData(%s) lifetimeVariance > lifetimeMS");
    lifetimeVariance = lifetimeMS;
  }
  if (delayMS < 0) {
    warn("ExplosionData(%s) delayMS < 0");
    delayMS = 0;
  }
  if (delayVariance > delayMS) {
    warn("ExplosionData(%s) delayVariance > delayMS");
    delayVariance = delayMS;
  }
  if (offset < 0.0f) {
    warn("ExplosionData(%s) offset < 0.0");
    offset = 0.0f;
  }

  resolveExplosionRef(debrisList, debrisID,
             "ExplosionData::onAdd: Invalid packet, bad datablockId(debris): 0x%x");
  // An unused slot has a null pointer and id 0, which passes without an error.
  for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
    resolveExplosionRef(emitterList[i], emitterIDList[i],
               "ExplosionData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x");
  for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
    resolveExplosionRef(explosionList[i], explosionIDList[i],
               "ExplosionData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x");
  return true;
}

// The order and bit widths here are the packet format and must match unpackData line for line; a
// change on one side alone shifts everything read after it. Most values are rounded to steps, so
// the receiver works with slightly different numbers than the script set.
void ExplosionData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeString(dtsFileName ? dtsFileName : "");
  packExplosionRef(stream, soundProfile, soundProfileId);
  packExplosionRef(stream, particleEmitter, particleEmitterId);
  stream->writeInt(particleDensity, 14);
  stream->write(particleRadius);
  stream->writeFlag(faceViewer);
  // The common unit scale costs a single bit. Otherwise three values in hundredths follow, each up
  // to 655.35.
  if (stream->writeFlag(explosionScale.x != 1.0f || explosionScale.y != 1.0f ||
                        explosionScale.z != 1.0f)) {
    stream->writeInt(quantiseStep(explosionScale.x, 100.0f), 16);
    stream->writeInt(quantiseStep(explosionScale.y, 100.0f), 16);
    stream->writeInt(quantiseStep(explosionScale.z, 100.0f), 16);
  }
  stream->writeInt(quantiseStep(playSpeed, 20.0f), 14);
  // Angles lose their fraction. The limits set in onAdd make them fit: 180 in 8 bits (up to 255)
  // and 360 in 9 bits (up to 511).
  stream->writeInt(S32(debrisThetaMin), 8);
  stream->writeInt(S32(debrisThetaMax), 8);
  stream->writeInt(S32(debrisPhiMin), 9);
  stream->writeInt(S32(debrisPhiMax), 9);
  stream->writeInt(debrisNum, 10);
  stream->writeInt(debrisNumVariance, 10);
  stream->writeInt(quantiseStep(debrisVelocity, 10.0f), 14);
  stream->writeInt(quantiseStep(debrisVelocityVariance, 10.0f), 14);
  // Times travel in units of 32 ms: 1000 becomes 31 and arrives as 992, and anything under 32
  // arrives as 0. Sixteen bits reach a little over 2,097 seconds.
  stream->writeInt(S32(U32(delayMS) >> 5), 16);
  stream->writeInt(S32(U32(delayVariance) >> 5), 16);
  stream->writeInt(S32(U32(lifetimeMS) >> 5), 16);
  stream->writeInt(S32(U32(lifetimeVariance) >> 5), 16);
  stream->write(offset);
  stream->writeFlag(shakeCamera);
  stream->write(camShakeFreq.x);
  stream->write(camShakeFreq.y);
  stream->write(camShakeFreq.z);
  stream->write(camShakeAmp.x);
  stream->write(camShakeAmp.y);
  stream->write(camShakeAmp.z);
  stream->write(camShakeDuration);
  stream->write(camShakeRadius);
  stream->write(camShakeFalloff);
  packExplosionRef(stream, debrisList, debrisID);
  for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
    packExplosionRef(stream, emitterList[i], emitterIDList[i]);
  for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
    packExplosionRef(stream, explosionList[i], explosionIDList[i]);
  // Sends the keys up to and including the first at 1.0 or later, so times 0, 0.5, 1, 1 send
  // three. Without such a key all of them go.
  U32 count = EC_NUM_TIME_KEYS;
  for (U32 i = 0; i < EC_NUM_TIME_KEYS; i++) {
    if (times[i] >= 1.0f) {
      count = i + 1;
      break;
    }
  }
  stream->writeInt(S32(count), 3);
  for (U32 i = 0; i < count; i++)
    stream->writeFloat(times[i], 8);
  // The sizes follow as a block after all the times, in hundredths, and the reader uses the same
  // two loops.
  for (U32 i = 0; i < count; i++) {
    stream->writeInt(quantiseStep(sizes[i].x, 100.0f), 14);
    stream->writeInt(quantiseStep(sizes[i].y, 100.0f), 14);
    stream->writeInt(quantiseStep(sizes[i].z, 100.0f), 14);
  }
  // writeFloat(radius / 20, 8), a step up when the radius sits just below it.
  const F32 steps = F32((1 << kLightRadiusBits) - 1) / kLightRadiusMax;
  // The scale is 255 / 20 = 12.75 steps per unit: a radius of 10 gives 127.5, is sent as 127 and
  // arrives as about 9.96, which packs as 127 again.
  stream->writeInt(quantiseStep(lightStartRadius, steps), kLightRadiusBits);
  stream->writeInt(quantiseStep(lightEndRadius, steps), kLightRadiusBits);
  // Alpha is not sent for either colour, so the receiver keeps the alpha its datablock already
  // has.
  stream->writeFloat(lightStartColor.red, 7);
  stream->writeFloat(lightStartColor.green, 7);
  stream->writeFloat(lightStartColor.blue, 7);
  stream->writeFloat(lightEndColor.red, 7);
  stream->writeFloat(lightEndColor.green, 7);
  stream->writeFloat(lightEndColor.blue, 7);
}

// The references arrive as ids; pointers already set (the local pair re-reads the server's own
// datablock) stay, and pack back as the same ids.
void ExplosionData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  dtsFileName = stream->readSTString();
  soundProfileId = unpackExplosionRef(stream);
  particleEmitterId = unpackExplosionRef(stream);
  particleDensity = stream->readInt(14);
  stream->read(&particleRadius);
  faceViewer = stream->readFlag();
  // A clear flag means unit scale, so an earlier value must not survive when the datablock is
  // unpacked again.
  explosionScale.set(1.0f, 1.0f, 1.0f);
  if (stream->readFlag()) {
    explosionScale.x = F32(stream->readInt(16)) / 100.0f;
    explosionScale.y = F32(stream->readInt(16)) / 100.0f;
    explosionScale.z = F32(stream->readInt(16)) / 100.0f;
  }
  playSpeed = F32(stream->readInt(14)) / 20.0f;
  debrisThetaMin = F32(stream->readInt(8));
  debrisThetaMax = F32(stream->readInt(8));
  debrisPhiMin = F32(stream->readInt(9));
  debrisPhiMax = F32(stream->readInt(9));
  debrisNum = stream->readInt(10);
  debrisNumVariance = stream->readInt(10);
  debrisVelocity = F32(stream->readInt(14)) / 10.0f;
  debrisVelocityVariance = F32(stream->readInt(14)) / 10.0f;
  delayMS = stream->readInt(16) << 5;
  delayVariance = stream->readInt(16) << 5;
  lifetimeMS = stream->readInt(16) << 5;
  lifetimeVariance = stream->readInt(16) << 5;
  stream->read(&offset);
  shakeCamera = stream->readFlag();
  stream->read(&camShakeFreq.x);
  stream->read(&camShakeFreq.y);
  stream->read(&camShakeFreq.z);
  stream->read(&camShakeAmp.x);
  stream->read(&camShakeAmp.y);
  stream->read(&camShakeAmp.z);
  stream->read(&camShakeDuration);
  stream->read(&camShakeRadius);
  stream->read(&camShakeFalloff);
  debrisID = unpackExplosionRef(stream);
  for (U32 i = 0; i < EC_NUM_EMITTERS; i++)
    emitterIDList[i] = unpackExplosionRef(stream);
  for (U32 i = 0; i < EC_MAX_SUB_EXPLOSIONS; i++)
    explosionIDList[i] = unpackExplosionRef(stream);
  // 3 bits can say 0 and 5..7; the writer sends 1..4.
  const U32 count = getMin(U32(stream->readInt(3)), U32(EC_NUM_TIME_KEYS));
  // Keys past the count keep the values they had before the packet.
  for (U32 i = 0; i < count; i++)
    times[i] = stream->readFloat(8);
  for (U32 i = 0; i < count; i++) {
    sizes[i].x = F32(stream->readInt(14)) / 100.0f;
    sizes[i].y = F32(stream->readInt(14)) / 100.0f;
    sizes[i].z = F32(stream->readInt(14)) / 100.0f;
  }
  lightStartRadius = stream->readFloat(kLightRadiusBits) * kLightRadiusMax;
  lightEndRadius = stream->readFloat(kLightRadiusBits) * kLightRadiusMax;
  lightStartColor.red = stream->readFloat(7);
  lightStartColor.green = stream->readFloat(7);
  lightStartColor.blue = stream->readFloat(7);
  lightEndColor.red = stream->readFloat(7);
  lightEndColor.green = stream->readFloat(7);
  lightEndColor.blue = stream->readFloat(7);
}

// False stops the load, with the reason in errorBuffer. A datablock without a file name is valid:
// it gets an empty resource and animation -1, and explode then shows no shape.
bool ExplosionData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  if (!dtsFileName || !dtsFileName[0]) {
    explosionShape = Resource<TSShape>();
    explosionAnimation = -1;
    return true;
  }
  // The old shape is let go before the new load. Without a ResourceManager the resource stays
  // empty and the load is reported as failed.
  explosionShape = Resource<TSShape>();
  Resource<TSShape> loaded;
  if (ResourceManager)
    loaded = ResourceManager->load(dtsFileName);
  explosionShape = loaded;
  if (!explosionShape) {
    dSprintf(errorBuffer, errorSize, "ExplosionData: Couldn't load shape \"%s\"", dtsFileName);
    return false;
  }
  // The index decides whether the shape is used at all, since explode builds an instance only when
  // it is not -1.
  explosionAnimation = explosionShape->findSequence("ambient");
  // Made and dropped at once: this loads the shape's materials ahead of the first explosion.
  delete new TSShapeInstance(explosionShape, !server, nullptr);
  return true;
}

// ---- the explosion -----------------------------------------------------------------------------

Explosion::Explosion() {
  // Drawn once and kept, so a viewer-facing explosion has its own turn about the view direction
  // without changing it from frame to frame.
  mRandAngle = explosionRandom().randF() * M_2PI_F;
  mTypeMask |= ExplosionObjectType;
  // A client-only object: it ticks and draws on the client side, and is never ghosted (a scope
  // query that met it would otherwise send an object no client can make).
  mNetworkFlags = (mNetworkFlags | GhostFlag) & ~U32(GhostableFlag);
}

Explosion::~Explosion() { delete mExplosionInstance; }

// Must be called before registration, because onAdd uses the position and normal for the offset,
// the shake distance and an explosion without delay.
void Explosion::setInitialState(const Point3F& point, const Point3F& normal, F32 fade) {
  setPosition(point);
  mInitialNormal = normal;
  mFade = fade;
  mFog = 0.0f;
}

bool Explosion::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mExplosionData, [&] { return Parent::onNewDataBlock(data); });
}

// False means the explosion was not added and the code that created it has to delete it. The delay
// and lifetime are drawn first, then the offset, and the position is final before the shake
// distance is measured or explode runs.
bool Explosion::onAdd() {
  GameConnection* connection = effectAddStep(this, mExplosionData, [&] { return Parent::onAdd(); });
  if (!connection)
    return false;
  ExplosionData* d = mExplosionData;
  MRandomLCG& rng = explosionRandom();

  // The floor of 0 comes before the conversion: -5 as U32 would be a delay of about 49 days.
  mDelayMS = U32(getMax(effectRandomSpread(rng, d->delayMS, d->delayVariance), 0));
  // Holds only for an explosion without an animated shape; explode replaces it with the length of
  // the animation.
  mEndingMS = U32(getMax(effectRandomSpread(rng, d->lifetimeMS, d->lifetimeVariance), 0));

  // A negligible offset takes no draws. Otherwise a random direction in the half space around the
  // normal is scaled to the offset's length, so an offset of 2 moves the explosion 2 units.
  if (mFabs(d->offset) > 0.001f) {
    Point3F facing = mInitialNormal;
    const MatrixF axes = MathUtils::createOrientFromDir(facing);
    Point3F along;
    along.x = 2.0f * rng.randF() - 1.0f;
    along.y = rng.randF();  // along the normal: the offset never points behind the surface
    along.z = 2.0f * rng.randF() - 1.0f;
    along.normalizeSafe();
    along *= d->offset;
    // Turns the direction from the frame in which y is the normal into world space; adding it to
    // the position before this would ignore the surface.
    axes.mulV(along);
    MatrixF moved = getTransform();
    moved.setPosition(moved.getPosition() + along);
    setTransform(moved);
  }

  if (d->shakeCamera) {
    ShapeBase* control = connection->getControlObject();
    bool eyeOfOther = false;
    // The chain of objects each controls; bounded, so a controlling cycle cannot hang the walk.
    ShapeBase* link = control ? control->getControlObject() : nullptr;
    // Starts from what the player's control object itself controls. One link that answers true
    // from useObjsEyePoint is enough to leave out the shake.
    for (U32 steps = 0; link && steps < 64 && !eyeOfOther; steps++) {
      eyeOfOther = link->useObjsEyePoint();
      link = link->getControlObject();
    }
    if (control && !eyeOfOther) {
      const F32 dist = (control->getPosition() - getPosition()).len();
      // The strict comparison also keeps a radius of 0 out of the division below, since a distance
      // is never less than 0.
      if (dist < d->camShakeRadius) {
        // At the centre this is 1 and the amplitude is full; at half the radius it is 6 and the
        // amplitude is 1/36; near the edge it approaches 1/121.
        const F32 falloff = 1.0f + 10.0f * dist / d->camShakeRadius;
        CameraShake* shake = new CameraShake;
        shake->setDuration(d->camShakeDuration);
        shake->setFrequency(d->camShakeFreq);
        shake->setAmplitude(d->camShakeAmp * (1.0f / (falloff * falloff)));
        shake->setFalloff(d->camShakeFalloff);
        shake->init();
        // The manager owns the shake from here and deletes it when it expires, so it can outlast
        // this explosion.
        gCamFXMgr.addFX(shake);
      }
    }
  }

  // Without a delay everything starts now, before this object enters the world. With one,
  // processTick calls explode later.
  if (mDelayMS == 0 && !explode())
    return false;

  effectEnterClientWorld(this, connection);
  mInScene = true;

  // An explosion with both radii at 0 never joins the light set. The values set here are the
  // starting ones; registerLights recomputes them from the age.
  if (d->lightStartRadius != 0.0f || d->lightEndRadius != 0.0f) {
    mLight.mType = LightInfo::Point;
    mLight.mRadius = d->lightStartRadius;
    mLight.mColor = d->lightStartColor;
    // The set forgets the explosion by itself when it is deleted.
    if (Sim::gLightSet)
      Sim::gLightSet->addObject(this);
  }
  return true;
}

// The emitters are released first so that they can finish on their own after the explosion is
// gone.
void Explosion::onRemove() {
  releaseEffectEmitters(mEmitterList, ExplosionData::EC_NUM_EMITTERS);
  effectLeaveClientWorld(this, &mInScene);
  Parent::onRemove();
}

// Setting mActive first keeps processTick from calling this again. False is returned only when
// there is no connection to the server; a shape, sound or emitter that is absent is simply left
// out.
bool Explosion::explode() {
  mActive = true;
  if (!GameConnection::getConnectionToServer())
    return false;
  ExplosionData* d = mExplosionData;

  launchDebris(mInitialNormal);
  spawnSubExplosions();

  if (d->explosionShape && d->explosionAnimation != -1) {
    mExplosionInstance = new TSShapeInstance(d->explosionShape, true, this);
    mExplosionThread = mExplosionInstance->addThread();
    mExplosionInstance->setSequence(mExplosionThread, d->explosionAnimation, 0.0f);
    mExplosionInstance->setTimeScale(mExplosionThread, d->playSpeed);
    // The clock starts over and the animation's length becomes the lifetime, so a scaled duration
    // of 1.5 seconds ends the explosion 1500 ms from now, whatever was rolled in onAdd.
    mCurrMS = 0;
    mEndingMS = U32(mExplosionInstance->getScaledDuration(mExplosionThread) * 1000.0f);
    Point3F scale = getScale();
    // Multiplies the scale the object already has, component by component, instead of replacing
    // it.
    scale.convolve(d->explosionScale);
    setScale(scale);
    mObjBox = d->explosionShape->bounds;
    // Has to come after both the new scale and the new object box, from which the world box
    // follows.
    resetWorldBox();
  }

  if (d->soundProfile)
    alxPlay(d->soundProfile, &getTransform());

  // A single burst whose particle count follows the fade: a density of 100 at fade 0.5 emits 50.
  // The emitter is told to go at once because nothing feeds it again.
  if (d->particleEmitter) {
    if (ParticleEmitter* burst = registerEffectEmitter(getId(), d->particleEmitter, d)) {
      burst->emitParticles(getPosition(), mInitialNormal, d->particleRadius,
                           Point3F(0.0f, 0.0f, 0.0f), S32(F32(d->particleDensity) * mFade));
      burst->deleteWhenEmpty();
    }
  }

  // These emitters, unlike the burst, are kept and fed by updateEmitters until onRemove. A slot
  // stays null when its emitter could not be made.
  for (U32 i = 0; i < ExplosionData::EC_NUM_EMITTERS; i++) {
    if (!d->emitterList[i])
      continue;
    mEmitterList[i] = registerEffectEmitter(getId(), d->emitterList[i], d);
  }
  return true;
}

// Each piece gets its own direction within the theta and phi limits around the axis, and its own
// speed. A piece that fails to launch is logged and the rest still go.
void Explosion::launchDebris(Point3F& axis) {
  if (!GameConnection::getConnectionToServer() || !mExplosionData->debrisList)
    return;
  ExplosionData* d = mExplosionData;
  MRandomLCG& rng = explosionRandom();
  Point3F start = getPosition();
  start.z += 0.5f;
  // Below 1 (a variance beyond the count) launches nothing; the count is signed throughout.
  const S32 count = effectRandomSpread(rng, d->debrisNum, d->debrisNumVariance);
  for (S32 i = 0; i < count; i++) {
    const Point3F dir = MathUtils::randomDir(axis, d->debrisThetaMin, d->debrisThetaMax,
                                             d->debrisPhiMin, d->debrisPhiMax);
    // The factor runs from -1 to 1, so a velocity of 10 with a variance of 2 gives speeds from 8
    // to 12.
    const F32 speed = d->debrisVelocity + d->debrisVelocityVariance * (2.0f * rng.randF() - 1.0f);
    if (!ExplosionDebrisHooks::installed())
      continue;  // the draws above keep the sequences as they will be with debris
    if (!ExplosionDebrisHooks::gTable->launch(d->debrisList, getTransform(), start, dir * speed))
      Con::warnf(ConsoleLogEntry::General, "Could not register debris for class: %s", explosionName(d));
  }
}

// Each child is an independent explosion with its own delay, lifetime and datablock, at this one's
// place and normal but at full fade. One that cannot be set up is deleted and the others still
// start.
void Explosion::spawnSubExplosions() {
  if (!GameConnection::getConnectionToServer())
    return;
  for (ExplosionData* sub : mExplosionData->explosionList) {
    if (!sub)
      continue;
    Explosion* e = new Explosion;
    const MatrixF transform = getTransform();
    if (!e->onNewDataBlock(sub)) {
      delete e;
      continue;
    }
    e->setTransform(transform);
    e->setInitialState(transform.getPosition(), mInitialNormal, 1.0f);
    // Until registration succeeds the child belongs to this function; afterwards it ends itself
    // through processTick.
    if (!e->registerObject())
      delete e;
  }
}

void Explosion::processTick(const Move* move) {
  Parent::processTick(move);
  // A tick counts as 8 ms. With a delay of 100 the explosion goes off on the 13th tick, at 104.
  mCurrMS += 8;
  // Tested before the delay, so the lifetime has to outlast the delay for explode to run.
  if (mCurrMS >= mEndingMS) {
    deleteObject();
    // Nothing may touch the object after deleteObject.
    return;
  }
  if (mCurrMS > mDelayMS && !mActive)
    explode();
}

// Start and end position are the same because the explosion stands still. The time is cut to whole
// milliseconds, and an emitter that has been deleted meanwhile reads as null and is skipped.
void Explosion::updateEmitters(F32 dt) {
  const Point3F pos = getPosition();
  const U32 ms = U32(dt * 1000.0f);
  for (SimObjectPtr<ParticleEmitter>& emitter : mEmitterList)
    if (ParticleEmitter* e = emitter.getObject())
      e->emitParticles(pos, pos, mInitialNormal, Point3F(0.0f, 0.0f, 0.0f), ms, nullptr);
}

void Explosion::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (dt == 0.0f || !GameConnection::getConnectionToServer())
    return;
  updateEmitters(dt);
  if (mExplosionInstance) {
    // The thread's position is a fraction of the sequence, so time is divided by the duration:
    // 0.02 s at time scale 2 over 1 s advances it by 0.04. A duration of 0 is left alone.
    const F32 duration = mExplosionInstance->getDuration(mExplosionThread);
    if (duration > 0.0f)
      mExplosionInstance->advancePos(
          mExplosionThread, dt * mExplosionInstance->getTimeScale(mExplosionThread) / duration);
  }
}

// A lifetime of 0 is taken as 1 ms to avoid dividing by zero. At 250 of 1000 ms the result is
// 0.25.
F32 Explosion::lifeFraction() const {
  return F32(mCurrMS) / F32(mEndingMS ? mEndingMS : 1u);
}

// Blends the sizes on either side of the current age: 1 and 3 at f = 0.25 give 1.5. effectKeyAt
// never returns key 0, so i - 1 is a valid index. Past the last key the object's own scale is
// used.
Point3F Explosion::currentKeyScale() const {
  const ExplosionData* d = mExplosionData;
  U32 i = 0;
  F32 f = 0.0f;
  if (!effectKeyAt(d->times, ExplosionData::EC_NUM_TIME_KEYS, lifeFraction(), &i, &f))
    return getScale();
  return d->sizes[i - 1] * (1.0f - f) + d->sizes[i] * f;
}

void Explosion::prepModelView(SceneState* state) {
  Point3F facing;
  MatrixF spin(true);
  if (mExplosionData->faceViewer) {
    facing = getPosition() - state->getCameraPosition();
    facing.normalizeSafe();
    spin.set(Point3F(0.0f, mRandAngle, 0.0f));
  } else {
    facing = mInitialNormal;
  }
  // The spin is multiplied on the right, so it turns the model about its own y axis before that
  // axis is pointed along facing. The position is set last, and the scale that follows applies to
  // the model first.
  MatrixF view = MathUtils::createOrientFromDir(facing);
  view.mul(spin);
  view.setPosition(getPosition());
  dglMultMatrix(&view);
  mObjScale = currentKeyScale();
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
}

// Queues the image itself and returns false on every path. The state key limits this to one image
// per pass, even if the object is reached more than once.
bool Explosion::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (!state->isObjectRendered(this))
    return false;
  // Only the shape uses fog, so the lookup is left out when there is none.
  if (mExplosionInstance) {
    const Point3F& camera = state->getCameraPosition();
    const Point3F pos = getPosition();
    mFog = state->getHazeAndFog((pos - camera).len(), pos.z - camera.z);
  } else {
    mFog = 0.0f;
  }
  insertEffectImage(this, state, mExplosionData);
  return false;
}

void Explosion::renderObject(SceneState* state, SceneRenderImage*) {
  if (!mExplosionData)
    return;
  RectI viewport;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  // The viewport is saved before setupObjectProjection and put back at the end, and each matrix
  // push is matched by a pop, so later objects draw with the state they expect.
  dglGetViewport(&viewport);
  state->setupObjectProjection(this);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  prepModelView(state);
  if (mExplosionInstance) {
    mExplosionInstance->animate();
    if (mFade == 1.0f) {
      mExplosionInstance->setupFog(mFog, state->getFogColor());
    } else {
      // For a partly faded shape, fog goes into the alpha instead: fade 0.5 with fog 0.2 gives 0.5
      // x 0.8 = 0.4. Fog is set to 0 here so that it does not count twice.
      mExplosionInstance->setupFog(0.0f, state->getFogColor());
      mExplosionInstance->setAlphaAlways(mFade * (1.0f - mFog));
    }
    mExplosionInstance->render();
  }
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

// Recomputes the light from the explosion's age, blending start to end in a straight line: radii 2
// and 10 at t = 0.25 give 4. Nothing is registered during a scene lighting pass. The manager gets
// the address of the member mLight, not of a local.
void Explosion::registerLights(LightManager* manager, bool lightingScene) {
  if (lightingScene || !mExplosionData || !manager)
    return;
  const ExplosionData* d = mExplosionData;
  const F32 t = lifeFraction();
  mLight.mPos = getRenderTransform().getPosition();
  mLight.mRadius = d->lightStartRadius + t * (d->lightEndRadius - d->lightStartRadius);
  mLight.mColor.red = d->lightStartColor.red + t * (d->lightEndColor.red - d->lightStartColor.red);
  mLight.mColor.green =
      d->lightStartColor.green + t * (d->lightEndColor.green - d->lightStartColor.green);
  mLight.mColor.blue =
      d->lightStartColor.blue + t * (d->lightEndColor.blue - d->lightStartColor.blue);
  mLight.mColor.alpha =
      d->lightStartColor.alpha + t * (d->lightEndColor.alpha - d->lightStartColor.alpha);
  manager->qvRegisterGlobalLight(&mLight);
}

// ---- coverage, hooks ---------------------------------------------------------------------------

ConsoleFunction(calcExplosionCoverage, F32, 4, 4, "") {
  (void)argc;
  // Numbers that the position string does not supply stay 0. The result is 1 for exposed and 0 for
  // covered, with nothing between; an unusable object also yields 1, after a warning.
  Point3F pos(0.0f, 0.0f, 0.0f);
  dSscanf(argv[1], "%g %g %g", &pos.x, &pos.y, &pos.z);
  const U32 mask = U32(dAtoi(argv[3]));
  SceneObject* obj = dynamic_cast<SceneObject*>(Sim::findObject(U32(dAtoi(argv[2]))));
  if (!obj) {
    Con::warnf(ConsoleLogEntry::General, "calcExplosionCoverage: couldn't find object: %s",
               argv[2]);
    return 1.0f;
  }
  Container* container = obj->getContainer();
  if (obj->isClientObject() || !container) {
    Con::warnf(ConsoleLogEntry::General,
               "calcExplosionCoverage: object is on the client, or not in the container system");
    return 1.0f;
  }
  Point3F centre;
  obj->getObjBox().getCenter(&centre);
  // The box centre is in object space, so it is scaled before the transform takes it to the world.
  centre.convolve(obj->getScale());
  obj->getTransform().mulP(centre);

  // Otherwise the rays towards the centre could hit the object itself and count it as its own
  // cover. Every path from here must reach enableCollision.
  obj->disableCollision();
  RayInfo info;
  const Point3F above = pos + Point3F(0.0f, 0.0f, 1.0f);
  F32 coverage = 1.0f;
  // A low wall that blocks the direct ray still gives 1 when the way up one unit and from there to
  // the centre is free.
  if (container->castRay(pos, centre, mask, &info)) {
    // Blocked on the straight line: exposed only when the blast reaches over the cover.
    if (container->castRay(pos, above, mask, &info) || container->castRay(above, centre, mask, &info))
      coverage = 0.0f;
  }
  obj->enableCollision();
  return coverage;
}

// Creates and starts an explosion on behalf of a shape object. False means that the datablock was
// refused or registration failed, and the new object has already been deleted.
bool explosionFromShape(ShapeBase*, ExplosionData* data, const MatrixF& transform,
                        const Point3F& centre, const Point3F& normal) {
  Explosion* e = new Explosion;
  if (!e->onNewDataBlock(data)) {
    delete e;
    return false;
  }
  e->setTransform(transform);
  // Follows setTransform because it sets the position to centre, while the rotation from the
  // transform stays.
  e->setInitialState(centre, normal, 1.0f);
  if (!e->registerObject()) {
    delete e;
    return false;
  }
  return true;
}

// Gives null for a null object or one of another class.
ExplosionData* explosionDataOf(SimObject* obj) { return dynamic_cast<ExplosionData*>(obj); }
