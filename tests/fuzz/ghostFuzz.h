// Shared pieces of the ghost-update fuzz targets: a receiving connection whose ghost table
// holds two objects of the target's own, the read of one update into a fresh client copy, and
// the short run of that copy once it is added.
#ifndef KALVO_TESTS_FUZZ_GHOSTFUZZ_H
#define KALVO_TESTS_FUZZ_GHOSTFUZZ_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "core/bitStream.h"
#include "net/netConnection.h"

namespace fuzz {

// A receiving connection with two ghosts of its own in its table: `plain` at index 1, `shape`
// at index 2. The table is emptied again before the connection goes, so the caller keeps them.
struct GhostTableConnection : NetConnection {
  GhostTableConnection(NetObject* plain, NetObject* shape) {
    setGhostTo(true);
    mLocalGhostTable[1] = plain;
    mLocalGhostTable[2] = shape;
  }
  ~GhostTableConnection() override { mLocalGhostTable[1] = mLocalGhostTable[2] = nullptr; }
};

// Reads the input as one update of `ghost` from `connection`, the last error cleared first.
template <class Ghost>
void readGhostUpdate(Ghost* ghost, NetConnection* connection, const uint8_t* data, size_t size) {
  std::vector<U8> bytes(data, data + size);
  bytes.resize(size + 1, 0);  // never empty; the stream's end stays at `size`
  BitStream in(bytes.data(), S32(size));
  NetConnection::setLastError("%s", "");
  ghost->unpackUpdate(connection, &in);
}

// Adds the copy when it has a datablock and the read left no error, runs it four ticks (with a
// 4 ms frame of advanceTime after each when `advance`), then removes it; deletes it otherwise.
template <class Ghost> void runGhostAndDelete(Ghost* ghost, bool advance) {
  if (ghost->getDataBlock() && NetConnection::getLastError()[0] == 0 && ghost->registerObject()) {
    for (U32 i = 0; i < 4; i++) {
      ghost->processTick(nullptr);
      ghost->interpolateTick(0.5f);
      if (advance)
        ghost->advanceTime(0.004f);
    }
    ghost->deleteObject();
  } else {
    delete ghost;
  }
}

}  // namespace fuzz

#endif  // KALVO_TESTS_FUZZ_GHOSTFUZZ_H
