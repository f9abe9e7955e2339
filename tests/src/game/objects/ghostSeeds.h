// Test support: ghost fuzz seeds made from real objects' first updates.
#ifndef TESTS_SRC_GAME_OBJECTS_GHOSTSEEDS_H
#define TESTS_SRC_GAME_OBJECTS_GHOSTSEEDS_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../gameGhostFuzzDriver.h"

// Each (name, bytes) seed of `seeds` is written to $KALVO_WRITE_FUZZ_SEEDS/name when that folder
// is set, then fed to the ghost fuzz driver, which must take it (its reason named otherwise).
template <class Seeds> void writeAndFeedGhostSeeds(const Seeds& seeds) {
  if (const char* dir = getenv("KALVO_WRITE_FUZZ_SEEDS"))
    for (const auto& [name, seed] : seeds) {
      FILE* f = fopen((std::string(dir) + "/" + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fwrite(seed.data(), 1, seed.size(), f);
      fclose(f);
    }
  for (const auto& [name, seed] : seeds) {
    std::string why;
    EXPECT_TRUE(GameGhostFuzzDriver::feed(reinterpret_cast<const U8*>(seed.data()), seed.size(),
                                          &why))
        << name << ": " << why;
  }
}

#endif  // TESTS_SRC_GAME_OBJECTS_GHOSTSEEDS_H
