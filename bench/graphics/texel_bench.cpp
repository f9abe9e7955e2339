// bench_texels: one generated 1024 x 1024 RGBA8 picture into RGB565, RGB5A3, IA8, I8 and RGBA8
// tiles (summed) against Mesa's glTexImage2D of the same picture into GL_RGB5, GL_RGBA4,
// GL_LUMINANCE8_ALPHA8, GL_LUMINANCE8 and GL_RGBA8 on llvmpipe (single-threaded); and the CMPR
// encoder against libsquish's DXT1 range fit on the same picture. Prints the two ratios of
// processor time per iteration; the target of both is at most 1.0.
#include <benchmark/benchmark.h>
#include <squish.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/texelTiles.h"
#include "platform/memory.h"
#include "ratio_reporter.h"
#include "texel_bench.h"

namespace {

const U32 kTileFormats[5] = {4, 5, 3, 1, 6};  // RGB565, RGB5A3, IA8, I8, RGBA8

U8* mem2(U32 bytes) { return static_cast<U8*>(_wiiAllocFromMem2(bytes, 0, __FILE__, __LINE__)); }

// A picture with smooth regions, edges and varied alpha, so every value rule is exercised.
U8* makePicture() {
  U8* p = mem2(kTexelSide * kTexelSide * 4);
  for (int y = 0; y < kTexelSide; ++y)
    for (int x = 0; x < kTexelSide; ++x) {
      U8* t = p + ((size_t)y * kTexelSide + x) * 4;
      t[0] = (U8)(x >> 2);
      t[1] = (U8)(y >> 2);
      t[2] = (U8)((x ^ y) & 0xFF);
      t[3] = (U8)(((x / 64 + y / 64) & 1) ? 255 : (x + y) >> 3);
    }
  return p;
}


TWiiglTexture makeTarget(U32 fmt) {
  TWiiglTexture t = {};
  t.flags = WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA;
  t.width = t.height = kTexelSide;
  t.gxFormat = fmt;
  t.dataSize = wiiglCalculateTextureSize(&t);
  t.data = mem2(t.dataSize);
  return t;
}

void BM_Tiles(benchmark::State& state) {
  std::vector<TWiiglTexture> targets;
  for (U32 f : kTileFormats) targets.push_back(makeTarget(f));
  const U8* pic = texelPicture();
  for (auto _ : state) {
    for (TWiiglTexture& t : targets) swizzleTexture(&t, pic, 0);
    benchmark::ClobberMemory();
  }
  state.counters["texels/s"] = benchmark::Counter(
      5.0 * kTexelSide * kTexelSide * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_MesaTexImage(benchmark::State& state) {
  if (!mesaTexelsStart()) {
    state.SkipWithError("no software OpenGL context");
    return;
  }
  const U8* pic = texelPicture();
  for (auto _ : state) mesaTexels(pic);
  state.counters["texels/s"] = benchmark::Counter(
      5.0 * kTexelSide * kTexelSide * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Cmpr(benchmark::State& state) {
  TWiiglTexture t = makeTarget(14);
  const U8* pic = texelPicture();
  for (auto _ : state) {
    swizzleTexture(&t, pic, 0);
    benchmark::ClobberMemory();
  }
}

// Block by block through squish::Compress (CompressImage spreads over OpenMP threads, which the
// processor time of this thread would not count).
void BM_Squish(benchmark::State& state) {
  std::vector<U8> out(squish::GetStorageRequirements(kTexelSide, kTexelSide, squish::kDxt1));
  const U8* pic = texelPicture();
  for (auto _ : state) {
    U8* dst = out.data();
    for (int by = 0; by < kTexelSide; by += 4)
      for (int bx = 0; bx < kTexelSide; bx += 4, dst += 8) {
        U8 block[64];
        for (int r = 0; r < 4; ++r)
          memcpy(block + r * 16, pic + ((size_t)(by + r) * kTexelSide + bx) * 4, 16);
        squish::Compress(block, dst, squish::kDxt1 | squish::kColourRangeFit);
      }
    benchmark::ClobberMemory();
  }
}

}  // namespace

const uint8_t* texelPicture() {
  static const U8* p = makePicture();
  return p;
}

BENCHMARK(BM_Tiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaTexImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cmpr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Squish)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "0", 1);  // llvmpipe on the calling thread
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.ratio("ratio tiles/mesa", "BM_Tiles", "BM_MesaTexImage");
  reporter.ratio("ratio cmpr/squish", "BM_Cmpr", "BM_Squish");
  benchmark::Shutdown();
  return 0;
}
