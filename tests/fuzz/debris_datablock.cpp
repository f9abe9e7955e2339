// The debris datablocks' network forms from the input's bits: the first byte picks the reader,
// the rest is its input. 0: a DebrisData packet, read by unpackData and the client's preload;
// 1: a FireballAtmosphereData packet; 2: a fireball atmosphere's ghost update into a fresh copy,
// which then takes a few frames of drop timing and launch points. Oracles: texts of at most 255
// characters; ids 0 or in 3..1026; the values read back pack into a packet that a further block
// reads back bit for bit (a fixed point after one transmission).
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "datablockFuzz.h"
#include "fuzzHarness.h"
#include "game/items/debris.h"
#include "game/items/fireballAtmosphere.h"
#include "net/netConnection.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: debris_datablock: %s\n", what);
  abort();
}

bool idOk(U32 id) { return id == 0 || (id >= 3 && id <= 1026); }
bool textOk(const char* text) { return !text || strlen(text) <= 255; }

void checkDebris(const DebrisData& d) {
  if (!textOk(d.textureName) || !textOk(d.shapeName))
    fail("a debris text over 255 characters");
  if (!idOk(d.emitterIDList[0]) || !idOk(d.emitterIDList[1]) || !idOk(d.explosionId))
    fail("a debris id outside 0, 3..1026");
}

void checkFireball(const FireballAtmosphereData& d) {
  if (!idOk(d.fireballId))
    fail("a fireball id outside 0, 3..1026");
}

void atmosphereUpdate(BitStream& in) {
  FireballAtmosphere* atmosphere = new FireballAtmosphere;
  NetConnection::setLastError("%s", "");
  atmosphere->unpackUpdate(nullptr, &in);
  for (U32 i = 0; i < 8; i++) {
    Point3F start, velocity;
    // A launch always heads down: with a positive launch speed its velocity falls.
    const F32 speed = atmosphere->mStartVelocity;
    if (atmosphere->takeDrop(7.5f) && atmosphere->dropFrom(Point3F(0, 0, 0), &start, &velocity) &&
        speed > 0.0f && speed < 1.0e30f && velocity.z > 0.0f)
      fail("a launch without a downward part");
  }
  delete atmosphere;
  NetConnection::setLastError("%s", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size < 1)
    return 0;
  // The packet in its own block, so a read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data + 1, data + size);
  BitStream stream(packet.data(), S32(packet.size()));
  switch (data[0] % 3) {
    case 0:
      fuzz::datablockRoundTrip<DebrisData>(stream, 4096, fail, checkDebris);
      break;
    case 1:
      fuzz::datablockRoundTrip<FireballAtmosphereData>(stream, 4096, fail, checkFireball);
      break;
    default:
      atmosphereUpdate(stream);
      break;
  }
  return 0;
}
