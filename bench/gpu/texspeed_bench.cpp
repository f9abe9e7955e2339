// Textured fill rate of the software GPU by format, filter and stage count: one 640 x 528 screen
// quad per iteration, its 256 x 256 texture (random tiles, a full mip chain) repeating 3 times
// across the screen, so it is slightly minified. Stage 0 modulates the texel by the vertex colour;
// a second stage adds a constant times the texel's alpha. Arguments: format (GX number), filter
// (0 near, 1 bilinear, 2 trilinear), stages (1, 2), path (0 fast, 1 reference). Prints Mpx/s.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/sdk/gd/arenaAlloc.h"
#include "../../tests/sdk/gd/gdStream.h"
#include "sdk/gd/gpu.h"

namespace {

constexpr u32 kSize = 256, kLevels = 9;

// Physical address of the random tiles of a 256 x 256 mip chain in format fmt (made once each).
u32 benchImage(u32 fmt) {
  static u32 phys[16];
  if (phys[fmt]) return phys[fmt];
  u32 bytes = (u32)gdTextureBytes(fmt, kSize, kSize, kLevels);
  u8* img = (u8*)testArenaAlloc(bytes);
  u32 seed = 7 + fmt;
  for (u32 i = 0; i < bytes; ++i) img[i] = (u8)((seed = seed * 1664525u + 1013904223u) >> 24);
  phys[fmt] = OSCachedToPhysical(img);
  return phys[fmt];
}

// The draw state of a case: format, filter, stage count as in the arguments.
void textureState(GdStream& s, u32 fmt, u32 filter, u32 stages) {
  s.basicState();
  s.bp(0x40, 1 | (7 << 1) | (1 << 4));  // depth always, with update
  s.vertexTexCoord();
  s.bp(0x00, 1u | (1u << 4) | ((stages - 1) << 10));
  s.bp(0x28, (1u << 6) | ((1u << 6) << 12));
  s.bp(0x30, kSize - 1); s.bp(0x31, kSize - 1);
  const u32 minFilter[3] = {0, 1, 5};
  s.bp(0x80, 1u | (1u << 2) | ((filter ? 1u : 0u) << 4) | (minFilter[filter] << 5) | (1u << 8));
  s.bp(0x84, 128u << 8);
  s.bp(0x88, (kSize - 1) | ((kSize - 1) << 10) | (fmt << 20));
  s.bp(0x94, benchImage(fmt) >> 5);
  s.bp(0xC0, 15u | (10u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, (7u << 4) | (5u << 7) | (4u << 10) | (7u << 13) | (1u << 19));
  s.bp(0xC1, 0u | (9u << 4) | (14u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD1, (0u << 4) | (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  s.bp(0xF6, (0x0Cu << 14));
  s.bp(0xE0, 40u | (1u << 23)); s.bp(0xE1, 80u | (60u << 12) | (1u << 23));
}

void BM_TexturedFill(benchmark::State& state) {
  u32 fmt = (u32)state.range(0), filter = (u32)state.range(1), stages = (u32)state.range(2);
  GdGpu* g = gdCreate();
  gdSetReferencePaths(g, state.range(3) != 0);
  GdStream s;
  textureState(s, fmt, filter, stages);
  const f32 pos[4][2] = {{0, 0}, {640, 0}, {640, 528}, {0, 528}};
  const u8 col[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  s.prim(0x80, 4);
  for (int i = 0; i < 4; ++i) {
    s.f32v(pos[i][0]); s.f32v(pos[i][1]); s.f32v(-0.5f);
    s.raw(col[i], 4);
    s.f32v(pos[i][0] / 640 * 3); s.f32v(pos[i][1] / 528 * 3);
  }
  for (auto _ : state) gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  state.counters["Mpx/s"] = benchmark::Counter((double)gdGetCounters(g)->pixels * 1e-6, benchmark::Counter::kIsRate);
  gdDestroy(g);
}

// 10,000 small triangles (about 50 pixels each, most quads partly covered), trilinear RGBA8,
// one stage: the cost of setup and partial quads.
void BM_TexturedSmallTriangles(benchmark::State& state) {
  GdGpu* g = gdCreate();
  gdSetReferencePaths(g, state.range(0) != 0);
  GdStream s;
  textureState(s, 6, 2, 1);
  s.prim(0x90, 30000);
  for (int i = 0; i < 10000; ++i) {
    f32 x = (f32)((i * 37) % 620), y = (f32)((i * 53) % 508), z = -0.1f - 0.8f * (f32)(i % 97) / 97.0f;
    const f32 p[3][2] = {{x, y}, {x + 10, y + 1}, {x + 2, y + 10}};
    for (const auto& v : p) {
      s.f32v(v[0]); s.f32v(v[1]); s.f32v(z);
      s.u32v(0xFFFFFFFFu - (u32)i * 0x010203u);
      s.f32v(v[0] / 640 * 3); s.f32v(v[1] / 528 * 3);
    }
  }
  for (auto _ : state) gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  state.counters["Mpx/s"] = benchmark::Counter((double)gdGetCounters(g)->pixels * 1e-6, benchmark::Counter::kIsRate);
  state.counters["Mtri/s"] = benchmark::Counter((double)gdGetCounters(g)->triangles * 1e-6, benchmark::Counter::kIsRate);
  gdDestroy(g);
}

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"fmt", "filter", "stages", "ref"});
  for (int ref = 0; ref < 2; ++ref) {
    for (int filter = 0; filter < 3; ++filter)
      for (int stages = 1; stages <= 2; ++stages) b->Args({6, filter, stages, ref});
    for (int fmt : {4, 0, 14}) b->Args({fmt, 2, 2, ref});
  }
}

}  // namespace

BENCHMARK(BM_TexturedFill)->Apply(cases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedSmallTriangles)->ArgName("ref")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
