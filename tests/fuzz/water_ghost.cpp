// A water block's ghost update from the input's bits, read by unpackUpdate into a fresh block.
// Oracles: an update the reader takes has a finite, non-negative scale; a liquid type outside
// 0..7 is none of water, lava and quicksand; the block packs and reads back to the same bits;
// and the queries on what it took (submersion, the ray cast on the top face, the depth alphas)
// answer without a fault. Nothing the reader allocates depends on a received size: the wet map
// is at most 257 x 257 corners whatever the scale.
#include <math.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "net/netConnection.h"
#include "scene/sceneContainer.h"
#include "terrain/waterBlock.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: water_ghost: %s\n", what);
  abort();
}

// The bits of `data` read as an update; false when the reader set the connection error.
bool unpack(WaterBlock* block, const uint8_t* data, size_t size) {
  std::vector<U8> bytes(data, data + size);
  BitStream in(bytes.data(), S32(bytes.size()));
  NetConnection::setLastError("%s", "");
  block->unpackUpdate(nullptr, &in);
  return NetConnection::getLastError()[0] == 0;
}

std::vector<U8> pack(WaterBlock* block) {
  std::vector<U8> out(4096, 0);
  BitStream packed(out.data(), S32(out.size()));
  block->packUpdate(nullptr, 0, &packed);
  out.resize(size_t((packed.getBitPosition() + 7) >> 3));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  WaterBlock copy;
  if (!unpack(&copy, data, size))
    return 0;
  const Point3F scale = copy.getScale();
  if (!isfinite(scale.x) || !isfinite(scale.y) || !isfinite(scale.z) || scale.x < 0 ||
      scale.y < 0 || scale.z < 0)
    fail("a bad scale taken");
  const U32 type = copy.getLiquidType();
  const int kinds = int(WaterBlock::isWater(type)) + int(WaterBlock::isLava(type)) +
                    int(WaterBlock::isQuicksand(type));
  if (kinds != (type <= 7 ? 1 : 0))
    fail("a liquid type answered as the wrong number of kinds");
  if (copy.getFluid().getSizeX() > 256 || copy.getFluid().getSizeY() > 256)
    fail("a region wider than 256 squares");

  const std::vector<U8> first = pack(&copy);
  WaterBlock again;
  if (!unpack(&again, first.data(), first.size()))
    fail("a packed update does not read back");
  if (pack(&again) != first)
    fail("an update changed in a round trip");

  const Point3F p = copy.getPosition();
  copy.isPointSubmerged(p + Point3F(1, 1, 0));
  copy.isPointSubmerged(Point3F(p.x + scale.x * 0.5f, p.y + scale.y * 0.5f, p.z));
  RayInfo info;
  copy.castRay(Point3F(0.5f, 0.5f, 2), Point3F(0.5f, 0.5f, 0), &info);
  copy.depthAlpha(false, p.z, true);
  copy.depthAlpha(false, p.z - 1000, false);
  NetConnection::setLastError("%s", "");
  return 0;
}
