// A pathed interior's readers on the input's bytes: its ghost update into a fresh client copy
// (twice, the second as a later update), its datablock record into a fresh datablock, and its
// file block. Oracles: no fault; a datablock record the block took packs and reads back to the
// same sound ids; a file block read whole writes back.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "core/memStream.h"
#include "fuzzHarness.h"
#include "interior/pathedInterior.h"

namespace {

class FuzzDoor : public PathedInterior {
public:
  FuzzDoor() { mNetworkFlags |= GhostFlag; }
};

void fail(const char* what) {
  fprintf(stderr, "fuzz: pathed_interior: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);  // never empty; the stream's end stays at `size`
  {
    FuzzDoor copy;
    BitStream in(bytes.data(), S32(size));
    copy.unpackUpdate(nullptr, &in);
    copy.unpackUpdate(nullptr, &in);
  }
  {
    PathedInteriorData block;
    BitStream in(bytes.data(), S32(size));
    block.unpackData(&in);
    std::vector<U8> out(256, 0);
    BitStream packed(out.data(), S32(out.size()));
    block.packData(&packed);
    PathedInteriorData again;
    BitStream back(out.data(), S32(out.size()));
    again.unpackData(&back);
    if (memcmp(block.soundIds, again.soundIds, sizeof block.soundIds) != 0)
      fail("a datablock record changed in a round trip");
  }
  {
    PathedInterior door;
    MemStream in(U32(size), bytes.data(), true, false);
    if (door.readPI(in)) {
      // Names are interned (case folded, cut at a NUL), so only the writer's success is checked.
      std::vector<U8> out(in.getPosition() + 16, 0);
      MemStream written(U32(out.size()), out.data(), false, true);
      if (!door.writePI(written))
        fail("a file block read whole does not write back");
    }
  }
  return 0;
}
