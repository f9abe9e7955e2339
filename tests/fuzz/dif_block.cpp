// One interior detail-level block read from a memory stream by Interior::read, and the same bytes
// as a vehicle-collision block. Oracles: the frame allocator's mark is given back; a block that
// reads is written, that writing reads back, and writing it again gives the same bytes; the hull
// poly lists of an accepted block can be rebuilt (its tables are consistent).
#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "interior/interior.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "dif_block: %s\n", what);
  abort();
}

// The block written into a buffer of the input's size plus room; empty when the write fails.
std::vector<uint8_t> written(const Interior& it, size_t size) {
  std::vector<uint8_t> out(size * 2 + 65536);
  MemStream stream(U32(out.size()), out.data(), false, true);
  if (!it.write(stream))
    return {};
  out.resize(stream.getPosition());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  const U32 mark = FrameAllocator::getWaterMark();
  {
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    Interior vehicle;
    vehicle.readVehicleCollision(stream);
    vehicle.processVehicleHullPolyLists();
  }
  Interior it;
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  const bool ok = it.read(stream);
  if (FrameAllocator::getWaterMark() != mark)
    fail("the frame allocator's mark moved");
  fuzz::verdict(ok);
  if (!ok)
    return 0;
  // Light maps the PNG writer cannot write (palettized images) make the write fail; nothing else.
  const std::vector<uint8_t> first = written(it, size);
  if (!first.empty()) {
    Interior again;
    MemStream back(U32(first.size()), const_cast<uint8_t*>(first.data()), true, false);
    if (!again.read(back))
      fail("the written block does not read back");
    if (written(again, first.size()) != first)
      fail("writing the block read back gives other bytes");
  }
  it.processHullPolyLists();
  return 0;
}
