// One ".ter" file read from a memory stream by constructTerrainFile. Oracles: a file the reader
// takes has version 1..3 and the layout's size at least; its names are packed to the front with a
// map for each (versions 2 and 3); the grid map holds the field (every level-0 square's range is
// its four corners', every coarser one its children's); it writes and reads back to the same
// heights, base materials and names.
#include <string.h>

#include <algorithm>
#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "terrain/terrainFile.h"

using namespace Terrain;

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: terrain_file: %s\n", what);
  abort();
}

TerrainFile* read(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  return static_cast<TerrainFile*>(constructTerrainFile(stream));
}

void check(const TerrainFile& f, U8 version, size_t size) {
  if (version < 1 || version > 3)
    fail("a version outside 1..3 taken");
  if (size < NamesOffset + 8)
    fail("a file shorter than its layout taken");
  bool ended = false;
  for (U32 m = 0; m < MaterialGroups; m++) {
    const bool named = f.mMaterialFileName[m] && f.mMaterialFileName[m][0];
    if (named && ended)
      fail("a name after an unused slot");
    ended = ended || !named;
    if (named && version > 1 && !f.mMaterialAlphaMap[m])
      fail("a name without its map");
  }
  for (U32 y = 0; y < BlockSize; y++)
    for (U32 x = 0; x < BlockSize; x++) {
      const U16 h[4] = {f.getHeight(x, y), f.getHeight(x + 1, y), f.getHeight(x, y + 1),
                        f.getHeight(x + 1, y + 1)};
      const GridSquare& sq = f.mGridMap[0][x + (y << 8)];
      if (sq.minHeight != std::min({h[0], h[1], h[2], h[3]}) ||
          sq.maxHeight != std::max({h[0], h[1], h[2], h[3]}))
        fail("a level-0 square's range is not its corners'");
    }
  for (U32 L = 1; L < GridLevels; L++) {
    const U32 side = BlockSize >> L;
    for (U32 j = 0; j < side; j++)
      for (U32 i = 0; i < side; i++) {
        U16 lo = 0xFFFF, hi = 0;
        for (U32 c = 0; c < 4; c++) {
          const GridSquare& child = f.mGridMap[L - 1][(2 * i + (c & 1)) + (2 * j + (c >> 1)) * side * 2];
          lo = std::min(lo, child.minHeight);
          hi = std::max(hi, child.maxHeight);
        }
        const GridSquare& sq = f.mGridMap[L][i + j * side];
        if (sq.minHeight != lo || sq.maxHeight != hi)
          fail("a square's range is not its children's");
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  TerrainFile* file = read(data, size);
  if (!file)
    return 0;
  check(*file, size ? data[0] : 0, size);
  std::vector<uint8_t> out(1 << 20);
  MemStream stream(U32(out.size()), out.data(), false, true);
  if (!file->write(stream))
    fail("a file does not write");
  TerrainFile* back = read(out.data(), stream.getPosition());
  if (!back)
    fail("a written file does not read back");
  if (memcmp(back->mHeightMap, file->mHeightMap, sizeof(file->mHeightMap)) ||
      memcmp(back->mBaseMaterialMap, file->mBaseMaterialMap, sizeof(file->mBaseMaterialMap)))
    fail("heights or materials changed in a round trip");
  for (U32 m = 0; m < MaterialGroups; m++) {
    const char* a = file->mMaterialFileName[m] ? file->mMaterialFileName[m] : "";
    const char* b = back->mMaterialFileName[m] ? back->mMaterialFileName[m] : "";
    if (strcmp(a, b))
      fail("a name changed in a round trip");
  }
  delete back;
  delete file;
  return 0;
}
