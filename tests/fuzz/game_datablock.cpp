// The network form of a game datablock from the input: the first byte picks the class
// (ShapeBaseData, StaticShapeData), the rest is read by its unpackData, then the client's preload
// of what arrived (no resource manager: every named shape is missing). Oracles: the texts are at most 255 characters, the received ids lie in 3..1026 or are none,
// a failed preload leaves a terminated message within its 256 bytes, and the datablock packs
// again into the same values.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "game/objects/shapeBase.h"
#include "game/objects/staticShape.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: game_datablock: %s\n", what);
  abort();
}

void checkText(StringTableEntry s, const char* what) {
  if (s && strlen(s) > 255)
    fail(what);
}

void checkId(U32 id, const char* what) {
  if (id != 0 && (id < 3 || id > 1026))
    fail(what);
}

// Equal as bits, so a NaN that arrived compares equal to itself.
bool same(F32 a, F32 b) { return memcmp(&a, &b, sizeof(F32)) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size == 0)
    return 0;
  const bool isStatic = data[0] % 2 == 1;
  // The packet in its own block, so a read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data + 1, data + size);
  BitStream stream(packet.data(), S32(packet.size()));
  ShapeBaseData* block = isStatic ? new StaticShapeData : new ShapeBaseData;
  block->unpackData(&stream);
  checkText(block->shapeName, "shapeFile over 255 characters");
  checkText(block->cloakTexName, "cloakTexture over 255 characters");
  checkText(block->debrisShapeName, "debrisShapeName over 255 characters");
  checkId(block->explosionId, "explosion id");
  checkId(block->underwaterExplosionId, "underwater explosion id");
  checkId(block->debrisId, "debris id");

  // Packing clamps the default field of view into its limits (and stores it back) first.
  U8 out[1200];
  BitStream again(out, sizeof(out));
  block->packData(&again);
  BitStream back(out, sizeof(out));
  ShapeBaseData* copy = isStatic ? new StaticShapeData : new ShapeBaseData;
  copy->unpackData(&back);
  if (isStatic) {
    const StaticShapeData* a = static_cast<StaticShapeData*>(block);
    const StaticShapeData* b = static_cast<StaticShapeData*>(copy);
    if (a->isMovable != b->isMovable || a->noIndividualDamage != b->noIndividualDamage ||
        a->dynamicType != b->dynamicType)
      fail("the static shape fields do not pack into the values they hold");
  }
  if (!same(copy->mass, block->mass) || !same(copy->cameraDefaultFov, block->cameraDefaultFov) ||
      !same(copy->cameraMaxFov, block->cameraMaxFov) || copy->computeCRC != block->computeCRC ||
      copy->mCRC != block->mCRC || strcmp(copy->shapeName, block->shapeName) != 0 ||
      copy->useEyePoint != block->useEyePoint)
    fail("the datablock does not pack into the values it holds");

  char error[256];
  memset(error, 'x', sizeof(error));
  error[0] = 0;
  if (!block->preload(false, error, sizeof(error)) && !memchr(error, 0, sizeof(error)))
    fail("a preload message without its terminator");
  delete copy;
  delete block;
  return 0;
}
