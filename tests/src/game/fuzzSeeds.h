// The fuzz corpus's seed writers (disabled tests, run by hand from the checkout): a seed file is
// one selector byte (a ghost class's index, a datablock kind or an event kind), then the bytes of
// the bits that one write puts into a cleared buffer.
#ifndef KALVO_TESTS_GAME_FUZZSEEDS_H
#define KALVO_TESTS_GAME_FUZZSEEDS_H

#include <gtest/gtest.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bitStream.h"
#include "platform/types.h"

struct FuzzSeed {
  const char* path;  // below the corpus folder
  U8 selector;
  std::function<void(BitStream*)> write;
};

// Writes each seed's file below `corpus` (ending in '/') through a buffer of bufferSize bytes; a
// file that cannot be written fails the test, naming its path, and the others are still written.
template <size_t N>
void writeFuzzSeeds(const std::string& corpus, const FuzzSeed (&seeds)[N], U32 bufferSize) {
  for (const FuzzSeed& seed : seeds) {
    std::vector<U8> bytes(bufferSize, 0);
    BitStream out(bytes.data(), bufferSize);
    seed.write(&out);
    const std::string path = corpus + seed.path;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
      ADD_FAILURE() << "could not write " << path;
      continue;
    }
    fputc(seed.selector, f);
    fwrite(bytes.data(), 1, size_t(out.getPosition()), f);
    EXPECT_EQ(fclose(f), 0) << path;
  }
}

#endif
