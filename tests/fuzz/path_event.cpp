// Path events into a client path table, and a marker's update. The input is a sequence of
// packets, each a 16-bit little-endian length and that many bytes (the rest of the input is the
// last packet): each is unpacked as a PathManagerEvent and, unless refused, processed on the
// client table; then the table is looked up at a few times along every path. The last packet is
// also read as a Marker's update. Oracles: a refused event leaves the table as it was; every
// entry keeps its four arrays the same length; the lookups stay inside the arrays.
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "scene/pathManager.h"
#include "scene/simPath.h"

namespace {

void checkTable() {
  for (U32 id = 0; id < gClientPathManager->getPathCount(); id++) {
    const PathManager::PathEntry* entry = gClientPathManager->getPath(id);
    const U32 n = entry->positions.size();
    if (entry->rotations.size() != n || entry->msToNext.size() != n ||
        entry->smoothingTypes.size() != n) {
      fprintf(stderr, "fuzz: path_event: entry %u has arrays of different lengths\n", id);
      abort();
    }
    const F64 total = entry->totalTime;
    const F64 times[] = {0, 1, total / 3, total / 2, total, total + 1, -1};
    for (F64 ms : times) {
      Point3F p(0, 0, 0);
      QuatF q(0, 0, 0, 1);
      gClientPathManager->getPathPosition(id, ms, p, q);
    }
    gClientPathManager->getPathTimeBits(id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  Sim::init();
  PathManager::init();
  size_t at = 0;
  std::vector<U8> last;
  while (at < size) {
    size_t length = size - at;
    if (length >= 2) {
      const size_t said = size_t(data[at]) | size_t(data[at + 1]) << 8;
      at += 2;
      length = said < size - at ? said : size - at;
    } else {
      at += length;
      length = 0;
    }
    // Each packet in its own block, so a read outside it is seen by the address sanitizer.
    std::vector<U8> packet(data + at, data + at + length);
    at += length;
    BitStream stream(packet.data(), S32(packet.size()));
    PathManagerEvent* event = new PathManagerEvent;
    event->incRef();
    const U32 before = gClientPathManager->getPathCount();
    event->unpack(nullptr, &stream);
    if (event->mValid) {
      event->process(nullptr);
    } else if (gClientPathManager->getPathCount() != before) {
      fprintf(stderr, "fuzz: path_event: a refused event changed the table\n");
      abort();
    }
    event->decRef();
    checkTable();
    last.swap(packet);
  }
  NetConnection::setLastError("%s", "");

  Marker* marker = new Marker;
  BitStream stream(last.data(), S32(last.size()));
  marker->unpackUpdate(nullptr, &stream);
  delete marker;

  PathManager::destroy();
  Sim::shutdown();
  return 0;
}
