// Test support: fuzz seeds made from real objects' wire forms and checked against the ones under
// tests/fuzz. The including target defines KALVO_FUZZ_DIR (that folder).
#ifndef KALVO_TESTS_FX_WIRESEED_H
#define KALVO_TESTS_FX_WIRESEED_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bitStream.h"

namespace wireseed {

// The bytes of one seed: the selector byte (the class the fuzz target makes), then what `pack`
// writes into a zeroed stream of 4 KiB.
template <class F> std::vector<U8> seed(U8 selector, F pack) {
  std::vector<U8> buf(4096, 0);
  BitStream out(buf.data(), S32(buf.size()));
  pack(out);
  buf.resize(out.getPosition());
  buf.insert(buf.begin(), selector);
  return buf;
}

// The seed file `path` under tests/fuzz holds `bytes`; with KALVO_WRITE_SEEDS set it is written
// instead.
inline void checkSeed(const char* path, const std::vector<U8>& bytes) {
  const std::string file = std::string(KALVO_FUZZ_DIR) + "/" + path;
  if (getenv("KALVO_WRITE_SEEDS")) {
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr) << file;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return;
  }
  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr) << file << " (KALVO_WRITE_SEEDS=1 writes it)";
  std::vector<U8> have(bytes.size() + 16);
  have.resize(fread(have.data(), 1, have.size(), f));
  fclose(f);
  EXPECT_EQ(have, bytes) << file << " is not today's wire form (KALVO_WRITE_SEEDS=1 rewrites it)";
}

}  // namespace wireseed

#endif  // KALVO_TESTS_FX_WIRESEED_H
