// A terrain block's ghost update from the input's bits, read by unpackUpdate into a fresh copy and
// into a block that has its file (tools/terWriter.py's "hills" content, written to the fuzz disc
// by the engine's writer), so the holes are applied to the field. Oracles: an update the reader
// takes carries at most 65,536 run pairs and a square size of at least 1 once the file is set;
// it packs and reads back to the same square size, tile flag and runs; the holes are exactly the
// runs' squares, up to the first bad run.
#include <vector>

#include "core/bitStream.h"
#include "core/memStream.h"
#include "fuzzHarness.h"
#include "net/netConnection.h"
#include "scene/sceneGraph.h"
#include "terrain/terrainBlock.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: terrain_ghost: %s\n", what);
  abort();
}

void writeHills() {
  static bool written = false;
  if (written)
    return;
  written = true;
  TerrainFile* file = new TerrainFile;
  file->makeTestHills(0, nullptr);
  std::vector<char> out(1 << 20);
  MemStream stream(U32(out.size()), out.data(), false, true);
  file->write(stream);
  delete file;
  fuzz::writeDiscFile("hills.ter", reinterpret_cast<const uint8_t*>(out.data()),
                      stream.getPosition());
  registerTerrainResourceConstructor();
  ResourceManager->searchPath("");
}

// The bits of `data` read as an update; false when the reader set the connection error.
bool unpack(TerrainBlock* block, const uint8_t* data, size_t size) {
  std::vector<U8> bytes(data, data + size);
  BitStream in(bytes.data(), S32(bytes.size()));
  NetConnection::setLastError("%s", "");
  block->unpackUpdate(nullptr, &in);
  return NetConnection::getLastError()[0] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  writeHills();
  {
    TerrainBlock copy;
    if (unpack(&copy, data, size)) {
      if (copy.getEmptySquareRuns().size() > 65536)
        fail("more than 65,536 run pairs taken");
      std::vector<U8> out(1 << 20);
      BitStream packed(out.data(), S32(out.size()));
      copy.packUpdate(nullptr, TerrainBlock::FullUpdateMask, &packed);
      TerrainBlock again;
      std::vector<U8> bits(out.begin(), out.begin() + packed.getPosition());
      if (!unpack(&again, bits.data(), bits.size()))
        fail("a packed update does not read back");
      if (again.getSquareSize() != copy.getSquareSize() || again.isTiling() != copy.isTiling() ||
          again.getEmptySquareRuns().size() != copy.getEmptySquareRuns().size())
        fail("an update changed in a round trip");
    }
  }

  Sim::init();
  SceneGraph::createGraphs();
  TerrainBlock* block = new TerrainBlock;
  block->setDataField(StringTable->insert("terrainFile"), nullptr, "hills.ter");
  if (!block->registerObject())
    fail("the hills block does not add");
  if (unpack(block, data, size)) {
    if (block->getSquareSize() < 1)
      fail("a square size below 1 taken with the file set");
    const Vector<S32>& runs = block->getEmptySquareRuns();
    std::vector<bool> holes(65536, false);
    for (U32 i = 0; i < runs.size(); i++) {
      const U32 start = U32(runs[i]) & 0xFFFF, length = U32(runs[i]) >> 16;
      if (start + length > 65536)
        break;
      for (U32 k = start; k < start + length; k++)
        holes[k] = true;
    }
    for (U32 k = 0; k < 65536; k++)
      if (((block->getMaterial(k & 255, k >> 8)->flags & SquareMaterial::Empty) != 0) != holes[k])
        fail("a square's hole flag differs from the runs");
    RayInfo info;
    block->castRay(Point3F(10, 10, 1000), Point3F(900, 700, -5), &info);
    F32 h;
    block->getHeight(Point2F(513, 517), &h);
  }
  NetConnection::setLastError("%s", "");
  block->deleteObject();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
