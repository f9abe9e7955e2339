// The network forms of the explosion and splash datablocks from the input's bits: the first byte
// picks the class (even: ExplosionData, odd: SplashData), the rest is the packet, read by
// unpackData and then the client's preload. Oracles: every text is at most 255 characters; every
// id is 0 or in 3..1026 (ten bits plus 3); a splash keeps a segment count in 1..1000 whatever the
// packet says (a count outside is a read error); the values read back pack into a packet that a
// further block reads into the very same packet (the wire form is a fixed point after one
// transmission) and keeps the integer, id and text values exactly.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "datablockFuzz.h"
#include "fuzzHarness.h"
#include "fx/explosion.h"
#include "fx/splash.h"
#include "net/netConnection.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: fx_explosion_datablocks: %s\n", what);
  abort();
}

bool idOk(U32 id) { return id == 0 || (id >= 3 && id <= 1026); }

bool textOk(const char* text) { return !text || strlen(text) <= 255; }

bool sameText(const char* a, const char* b) {
  return (!a || !a[0]) ? (!b || !b[0]) : (b && strcmp(a, b) == 0);
}

void checkExplosion(const ExplosionData& a) {
  if (!textOk(a.dtsFileName))
    fail("an explosion shape name over 255 characters");
  bool ids = idOk(a.soundProfileId) && idOk(a.particleEmitterId) && idOk(a.debrisID);
  for (U32 id : a.emitterIDList)
    ids = ids && idOk(id);
  for (U32 id : a.explosionIDList)
    ids = ids && idOk(id);
  if (!ids)
    fail("an explosion id outside 0, 3..1026");
}

bool sameExplosion(const ExplosionData& a, const ExplosionData& b) {
  if (!sameText(a.dtsFileName, b.dtsFileName) || a.soundProfileId != b.soundProfileId ||
      a.particleEmitterId != b.particleEmitterId || a.debrisID != b.debrisID ||
      a.particleDensity != b.particleDensity || a.faceViewer != b.faceViewer ||
      a.debrisNum != b.debrisNum || a.debrisNumVariance != b.debrisNumVariance ||
      a.delayMS != b.delayMS || a.delayVariance != b.delayVariance ||
      a.lifetimeMS != b.lifetimeMS || a.lifetimeVariance != b.lifetimeVariance ||
      a.shakeCamera != b.shakeCamera)
    return false;
  for (U32 i = 0; i < ExplosionData::EC_NUM_EMITTERS; i++)
    if (a.emitterIDList[i] != b.emitterIDList[i])
      return false;
  for (U32 i = 0; i < ExplosionData::EC_MAX_SUB_EXPLOSIONS; i++)
    if (a.explosionIDList[i] != b.explosionIDList[i])
      return false;
  return true;
}

void checkSplash(const SplashData& a) {
  if (!textOk(a.textureName[0]) || !textOk(a.textureName[1]))
    fail("a splash texture name over 255 characters");
  bool ids = idOk(a.explosionId);
  for (U32 id : a.emitterIDList)
    ids = ids && idOk(id);
  if (!ids)
    fail("a splash id outside 0, 3..1026");
  if (a.numSegments < 1 || a.numSegments > SplashData::MaxSegments)
    fail("a splash segment count outside 1..1000");
}

bool sameSplash(const SplashData& a, const SplashData& b) {
  if (a.delayMS != b.delayMS || a.delayVariance != b.delayVariance ||
      a.lifetimeMS != b.lifetimeMS || a.lifetimeVariance != b.lifetimeVariance ||
      a.numSegments != b.numSegments || a.explosionId != b.explosionId ||
      !sameText(a.textureName[0], b.textureName[0]) ||
      !sameText(a.textureName[1], b.textureName[1]))
    return false;
  for (U32 i = 0; i < SplashData::NUM_EMITTERS; i++)
    if (a.emitterIDList[i] != b.emitterIDList[i])
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size < 1)
    return 0;
  // The packet in its own block, so a read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data + 1, data + size);
  BitStream stream(packet.data(), S32(packet.size()));
  if (data[0] % 2 == 0)
    fuzz::datablockRoundTrip<ExplosionData>(stream, 8192, fail, checkExplosion, sameExplosion);
  else
    fuzz::datablockRoundTrip<SplashData>(stream, 8192, fail, checkSplash, sameSplash);
  return 0;
}
