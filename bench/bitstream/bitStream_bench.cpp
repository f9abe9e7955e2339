// Packs and unpacks 10 million mixed values (flags, ranged integers, quantised floats and coded
// strings) through a BitStream, and copies the same number of payload bytes with memcpy, in one
// run. Prints each throughput and the time ratios (bit stream / memcpy, so the ratio is how many
// times slower bit packing is than moving the packed bytes as a block).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bitStream.h"

namespace {

constexpr S32 kValues = 10 * 1000 * 1000;
constexpr U32 kRangeEnd = 100000;
constexpr S32 kFloatBits = 12;

const char* const kWords[] = {"player",    "playerData", "Camera",       "datablock", "shape",
                              "GameBase",  "onAdd",      "serverCmdUse", "a",         "mission",
                              "clientCmd", "paint",      "brushRed",     "theater",   "Ghost",
                              "x"};
constexpr S32 kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// The kind of value i: flags, ranged integers and floats in a fixed mix, a string every eighth.
inline S32 kindOf(S32 i) {
  static const S32 kinds[8] = {0, 1, 0, 1, 2, 1, 2, 3};
  return kinds[i & 7];
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The value stream, regenerated identically for packing and unpacking so that the engine's
// arenas only hold the packed bytes.
struct Values {
  U32 seed = 12345;
  U32 next() { return seed = seed * 1664525u + 1013904223u; }
};

void BM_PackUnpack(benchmark::State& state) {
  // Bound per eight values: 2 flags, 3 x 17-bit integers, 2 x 12-bit floats and one string of at
  // most 12 characters (9 + 96 bits): 182 bits.
  std::vector<U8> buffer(size_t(kValues) / 8 * 23 + 1024);
  double packTime = 0, unpackTime = 0, copyTime = 0;
  U32 payload = 0;
  U64 checksum = 0;

  for (auto _ : state) {
    BitStream out(buffer.data(), S32(buffer.size()));
    Values gen;
    auto t0 = std::chrono::steady_clock::now();
    for (S32 i = 0; i < kValues; i++) {
      const U32 v = gen.next();
      switch (kindOf(i)) {
      case 0: out.writeFlag(v & 1); break;
      case 1: out.writeRangedU32(v % (kRangeEnd + 1), 0, kRangeEnd); break;
      case 2: out.writeFloat(F32(v >> 8) / F32(1 << 24), kFloatBits); break;
      default: out.writeString(kWords[v % kWordCount]); break;
      }
    }
    packTime = seconds(t0);
    if (out.getError())
      state.SkipWithError("the pack buffer was too small");
    payload = out.getPosition();

    // Unpacking checks every exact value against the regenerated stream.
    BitStream in(buffer.data(), S32(payload));
    Values check;
    U32 mismatches = 0;
    char text[256];
    t0 = std::chrono::steady_clock::now();
    for (S32 i = 0; i < kValues; i++) {
      const U32 v = check.next();
      switch (kindOf(i)) {
      case 0: mismatches += in.readFlag() != bool(v & 1); break;
      case 1: mismatches += in.readRangedU32(0, kRangeEnd) != v % (kRangeEnd + 1); break;
      case 2: checksum += U64(in.readFloat(kFloatBits) * 4096.0f); break;
      default:
        in.readString(text);
        mismatches += std::strcmp(text, kWords[v % kWordCount]) != 0;
        break;
      }
    }
    unpackTime = seconds(t0);
    if (in.getError() || in.getPosition() != payload || mismatches)
      state.SkipWithError("unpacking did not give back what was packed");

    // The same payload moved as bytes; the best of several copies, so cache warm-up does not
    // count against memcpy.
    std::vector<U8> dest(payload);
    copyTime = 1e30;
    for (S32 r = 0; r < 10; r++) {
      t0 = std::chrono::steady_clock::now();
      std::memcpy(dest.data(), buffer.data(), payload);
      benchmark::DoNotOptimize(dest.data());
      benchmark::ClobberMemory();
      copyTime = std::min(copyTime, seconds(t0));
    }
  }
  benchmark::DoNotOptimize(checksum);

  const double mb = payload / 1e6;
  state.counters["pack_ratio"] = packTime / copyTime;
  state.counters["unpack_ratio"] = unpackTime / copyTime;
  printf("payload: %d mixed values in %u bytes\n", kValues, payload);
  printf("pack:   %.3f s, %.1f M values/s, %.1f MB/s\n", packTime, kValues / packTime / 1e6,
         mb / packTime);
  printf("unpack: %.3f s, %.1f M values/s, %.1f MB/s\n", unpackTime, kValues / unpackTime / 1e6,
         mb / unpackTime);
  printf("memcpy: %.5f s, %.1f MB/s\n", copyTime, mb / copyTime);
  printf("ratio bit stream / memcpy: pack %.1f, unpack %.1f\n", packTime / copyTime,
         unpackTime / copyTime);
}

} // namespace

BENCHMARK(BM_PackUnpack)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
