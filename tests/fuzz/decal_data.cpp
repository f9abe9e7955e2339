// A decal datablock's network form into a fresh DecalData (DecalData::unpackData), then its
// server preload and its form packed again. Oracles: the texture name read is at most 255
// characters; the preload's checks leave no negative size.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "scene/decalManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  // The packet in its own block, so a read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data, data + size);
  BitStream stream(packet.data(), S32(packet.size()));
  DecalData* decal = new DecalData;
  decal->unpackData(&stream);
  if (decal->textureName && strlen(decal->textureName) > 255) {
    fprintf(stderr, "fuzz: decal_data: a texture name over 255 characters\n");
    abort();
  }
  char error[256] = "";
  if (decal->preload(true, error, sizeof(error)) && (decal->sizeX < 0 || decal->sizeY < 0)) {
    fprintf(stderr, "fuzz: decal_data: a negative size after preload\n");
    abort();
  }
  U8 out[600];
  BitStream again(out, sizeof(out));
  decal->packData(&again);
  delete decal;
  return 0;
}
