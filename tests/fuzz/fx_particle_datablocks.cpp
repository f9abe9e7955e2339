// The network forms of the effects' datablocks from the input's bits: the first byte picks the
// class (its value modulo 16: ParticleData, ParticleEmitterData, ParticleEmitterNodeData,
// fxLightData, an fxLight update after an fxLightData, an fxSunLight update, LightningData,
// WeatherLightningData, PrecipitationData; 9 to 15 fold back modulo 8), the rest is the packet, read by unpackData and then the client's preload
// (the particle classes and the storms), or by unpackData and unpackUpdate (the lights). Oracles:
// every text is at most 255 characters; an emitter's id count never exceeds what the packet's
// bits could hold (a larger count is a read error with no ids kept); a storm's received sound ids
// are -1 or datablock ids, and the weather storm's names come out of preload sorted; a second
// packet of the values read back gives the same values (the unit floats within one step: their
// writer truncates; keys after the first at time 1 are not sent). A packet that claims more
// texture names than slots is refused. The lights: a second fxLightData packet is the first bit
// for bit; the animation step of what arrived ends within a bounded number of operations whatever
// its times and keys (every cycle position folds into its cycle in one step, also over a pause of
// 2^32 - 1 ms), so each channel's position ends inside its cycle. A PrecipitationData packet
// read back and sent again is the first bit for bit.
#include <string.h>

#include <type_traits>
#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "fx/fxLight.h"
#include "fx/fxSunLight.h"
#include "fx/lightning.h"
#include "fx/particleEmitterNode.h"
#include "fx/precipitation.h"
#include "fx/weatherLightning.h"
#include "net/netConnection.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: fx_particle_datablocks: %s\n", what);
  abort();
}

// Within one step of an n-bit unit float scaled to `range`: the writer truncates, so a value
// read back may pack one step lower (or snap to 0, as a tiny gravity does).
bool near(F32 a, F32 b, F32 range, S32 bits) {
  const F32 step = range / F32((1u << bits) - 1);
  return (a != a && b != b) || (a - b <= 1.01f * step && b - a <= 1.01f * step) ||
         (b == 0.0f && a > -0.01f - step && a < 0.01f + step);
}

// Equal, or both not a number (a raw float travels as itself; -0 equals the default 0 and is not
// sent).
bool sameBits(F32 a, F32 b) { return a == b || (a != a && b != b); }

bool sameParticle(const ParticleData& a, const ParticleData& b) {
  if (!near(a.dragCoefficient, b.dragCoefficient, 5, 10) || !sameBits(a.windCoefficient, b.windCoefficient) ||
      !near(a.gravityCoefficient, b.gravityCoefficient, 20, 12) ||
      !near(a.inheritedVelFactor, b.inheritedVelFactor, 1, 9) ||
      !sameBits(a.constantAcceleration, b.constantAcceleration) || a.lifetimeMS != b.lifetimeMS ||
      a.lifetimeVarianceMS != b.lifetimeVarianceMS || a.spinRandomMin != b.spinRandomMin ||
      a.spinRandomMax != b.spinRandomMax || a.useInvAlpha != b.useInvAlpha ||
      a.allowLighting != b.allowLighting || !sameBits(a.spinSpeed, b.spinSpeed))
    return false;
  // Keys after the first whose time reaches 1 are never sent, and a key time beyond 1 (a default
// 2) wraps on the wire: only the keys sent with times in range compare.
  U32 keys = 3;
  for (U32 i = 0; i < 3; i++)
    if (a.times[i] >= 1.0f) {
      keys = i;
      break;
    }
  for (U32 i = 0; i <= keys; i++)
    if (a.times[i] <= 1.0f && (!near(a.sizes[i], b.sizes[i], 50, 14) || !near(a.times[i], b.times[i], 1, 8) ||
        !near(a.colors[i].red, b.colors[i].red, 1, 7) ||
        !near(a.colors[i].alpha, b.colors[i].alpha, 1, 7)))
      return false;
  for (U32 i = 0; i < ParticleData::PDC_MAX_TEX; i++) {
    const char* x = a.animTexName[i];
    const char* y = b.animTexName[i];
    if ((x && strlen(x) > 255) || (!x) != (!y) || (x && strcmp(x, y) != 0))
      return false;
  }
  return true;
}

bool sameIds(const Vector<U32>& a, const Vector<U32>& b) {
  if (a.size() != b.size())
    return false;
  for (U32 i = 0; i < a.size(); i++)
    if (a[i] != b[i])
      return false;
  return true;
}

bool sameEmitter(const ParticleEmitterData& a, const ParticleEmitterData& b) {
  return a.ejectionPeriodMS == b.ejectionPeriodMS && a.periodVarianceMS == b.periodVarianceMS &&
         a.ejectionVelocity == b.ejectionVelocity && a.velocityVariance == b.velocityVariance &&
         a.ejectionOffset == b.ejectionOffset && a.thetaMin == b.thetaMin &&
         a.thetaMax == b.thetaMax && a.phiReferenceVel == b.phiReferenceVel &&
         a.phiVariance == b.phiVariance && a.overrideAdvance == b.overrideAdvance &&
         a.orientOnVelocity == b.orientOnVelocity && a.lifetimeMS == b.lifetimeMS &&
         a.lifetimeVarianceMS == b.lifetimeVarianceMS && a.useEmitterSizes == b.useEmitterSizes &&
         sameIds(a.dataBlockIds, b.dataBlockIds);
}

bool sameNode(const ParticleEmitterNodeData& a, const ParticleEmitterNodeData& b) {
  return memcmp(&a.timeMultiple, &b.timeMultiple, sizeof(F32)) == 0;
}

// A received sound id is -1 or a datablock id; the second packet is written from the (never
// resolved) pointers, so its ids are all -1.
bool sameSounds(const S32* a, const S32* b, U32 count) {
  for (U32 i = 0; i < count; i++)
    if ((a[i] != -1 && (a[i] < S32(FirstDataBlockId) || a[i] > S32(LastDataBlockId))) || b[i] != -1)
      return false;
  return true;
}

bool sameNames(const StringTableEntry* a, const StringTableEntry* b, U32 count) {
  for (U32 i = 0; i < count; i++) {
    const char* x = a[i] ? a[i] : "";
    const char* y = b[i] ? b[i] : "";
    if (strlen(x) > 255 || strcmp(x, y) != 0)
      return false;
  }
  return true;
}

bool sameLightning(const LightningData& a, const LightningData& b) {
  return sameSounds(a.thunderSoundDbIds, b.thunderSoundDbIds, LightningData::MaxThunders) &&
         sameSounds(&a.strikeSoundDbId, &b.strikeSoundDbId, 1) &&
         sameNames(a.strikeTextures, b.strikeTextures, LightningData::MaxTextures);
}

// The names as preload sorted them: non-empty first, case-insensitively ascending.
bool sortedNames(const StringTableEntry* names, U32 count) {
  for (U32 i = 1; i < count; i++) {
    const bool prev = names[i - 1] && names[i - 1][0];
    const bool cur = names[i] && names[i][0];
    if ((!prev && cur) || (prev && cur && dStricmp(names[i - 1], names[i]) > 0))
      return false;
  }
  return true;
}

bool sameWeather(const WeatherLightningData& a, const WeatherLightningData& b) {
  typedef WeatherLightningData W;
  return sameSounds(a.thunderSoundDbIds, b.thunderSoundDbIds, W::MaxThunders) &&
         sameSounds(&a.strikeSoundDbId, &b.strikeSoundDbId, 1) &&
         sortedNames(a.strikeTextures, W::MaxStrikeTextures) &&
         sameNames(a.strikeTextures, b.strikeTextures, W::MaxStrikeTextures) &&
         sameNames(a.flashTextures, b.flashTextures, W::MaxFlashTextures) &&
         sameNames(a.fuzzyTextures, b.fuzzyTextures, W::MaxFuzzyTextures);
}

// Unpacks the input, preloads as a client, packs the values and reads them into a second block.
template <class T>
void roundTrip(BitStream& in, S32 packetBits, bool (*same)(const T&, const T&)) {
  T* block = new T;
  NetConnection::setLastError("%s", "");
  block->unpackData(&in);
  if constexpr (std::is_same_v<T, ParticleEmitterData>) {
    if (U64(block->dataBlockIds.size()) * 32 > U64(packetBits))
      fail("more ids kept than the packet could hold");
  }
  char error[256] = "";
  block->preload(false, error, sizeof(error));
  if (strlen(error) > 255)
    fail("an error text over 255 characters");
  std::vector<U8> out(8192);
  BitStream again(out.data(), S32(out.size()));
  block->packData(&again);
  T* second = new T;
  BitStream back(out.data(), S32(out.size()));
  second->unpackData(&back);
  if (!same(*block, *second))
    fail("a second packet changed the values");
  delete second;
  delete block;
  NetConnection::setLastError("%s", "");
}

// Light copies as the ghost stream makes them.
class FuzzLight : public fxLight {
public:
  FuzzLight(fxLightData* data) {
    mNetworkFlags = GhostFlag;
    mLightData = data;
  }
};
class FuzzSun : public fxSunLight {
public:
  FuzzSun() { mNetworkFlags = GhostFlag; }
};

// The fuzz clock: steps of the input's choosing, up to the whole 32-bit range.
U32 sFuzzNow = 0;
const FxKeys::Clock kFuzzClock = {[] { return sFuzzNow; }, [] { return sFuzzNow; }};

// A cycle position inside its cycle: 0 .. time (0 for a time that is not above 0).
bool inCycle(F32 elapsed, F32 time) {
  return elapsed >= 0.0f && (time > 0.0f ? elapsed <= time : elapsed == 0.0f);
}

void lightDatablock(BitStream& in) {
  fxLightData block;
  block.unpackData(&in);
  std::vector<U8> a(4096), b(4096);
  BitStream first(a.data(), S32(a.size()));
  block.packData(&first);
  fxLightData second;
  BitStream back(a.data(), S32(a.size()));
  second.unpackData(&back);
  BitStream again(b.data(), S32(b.size()));
  second.packData(&again);
  if (first.getBitPosition() != again.getBitPosition() || memcmp(a.data(), b.data(), a.size()))
    fail("a second fxLightData packet differs");
}

void lightUpdate(BitStream& in, U32 pause) {
  fxLightData block;
  block.unpackData(&in);
  FuzzLight light(&block);
  light.unpackUpdate(nullptr, &in);
  for (U32 step : {0u, 16u, pause}) {
    sFuzzNow += step;
    light.registerLights(nullptr, false);
    const F32 times[] = {block.mColourTime, block.mBrightnessTime, block.mRadiusTime,
                         block.mOffsetTime, block.mRotationTime};
    for (U32 c = 0; c < fxLight::ChannelCount; c++)
      if (!inCycle(light.getElapsed(fxLight::Channel(c)), times[c]))
        fail("an fxLight channel outside its cycle");
  }
}

void sunUpdate(BitStream& in, U32 pause) {
  FuzzSun sun;
  sun.unpackUpdate(nullptr, &in);
  for (F32 seconds : {0.0f, 0.016f, F32(pause) / 1000.0f}) {
    sun.AnimateSun(seconds);
    const bool on[] = {sun.mUseColour, sun.mUseBrightness, sun.mUseRotation,
                       sun.mUseSize,   sun.mUseAzimuth,    sun.mUseElevation};
    const F32 times[] = {sun.mColourTime, sun.mBrightnessTime, sun.mRotationTime,
                         sun.mSizeTime,   sun.mAzimuthTime,    sun.mElevationTime};
    for (U32 c = 0; c < fxSunLight::ChannelCount; c++)
      if (on[c] && !inCycle(sun.getElapsed(fxSunLight::Channel(c)), times[c]))
        fail("an fxSunLight channel outside its cycle");
  }
}

void precipDatablock(BitStream& in) {
  PrecipitationData block;
  block.unpackData(&in);
  std::vector<U8> a(4096), b(4096);
  BitStream first(a.data(), S32(a.size()));
  block.packData(&first);
  PrecipitationData second;
  BitStream back(a.data(), S32(a.size()));
  second.unpackData(&back);
  BitStream again(b.data(), S32(b.size()));
  second.packData(&again);
  if (first.getBitPosition() != again.getBitPosition() || memcmp(a.data(), b.data(), a.size()))
    fail("a second PrecipitationData packet differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size < 1)
    return 0;
  // The packet in its own block, so a read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data + 1, data + size);
  BitStream stream(packet.data(), S32(packet.size()));
  const S32 bits = S32(packet.size() * 8);
  // The pause of the lights' last step: the last four bytes, when there are four.
  U32 pause = 0xFFFFFFFFu;
  if (size >= 5)
    memcpy(&pause, data + size - 4, 4);
  FxKeys::installClock(&kFuzzClock);
  const U32 kind = data[0] % 16u;
  switch (kind <= 8 ? kind : kind % 8u) {
    case 0: roundTrip<ParticleData>(stream, bits, sameParticle); break;
    case 1: roundTrip<ParticleEmitterData>(stream, bits, sameEmitter); break;
    case 2: roundTrip<ParticleEmitterNodeData>(stream, bits, sameNode); break;
    case 3: lightDatablock(stream); break;
    case 4: lightUpdate(stream, pause); break;
    case 5: sunUpdate(stream, pause); break;
    case 6: roundTrip<LightningData>(stream, bits, sameLightning); break;
    case 7: roundTrip<WeatherLightningData>(stream, bits, sameWeather); break;
    default: precipDatablock(stream); break;
  }
  FxKeys::installClock(nullptr);
  return 0;
}
