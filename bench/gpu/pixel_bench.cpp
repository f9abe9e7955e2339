// The pixel engine's fill rate: four screen-sized, half-transparent Gouraud quads per iteration
// under each kind of per-draw kernel (none, blend, blend with fog and dither, alpha test with late
// depth, logic op), on the fast and the reference path; Mesa's llvmpipe blending the same quads
// for comparison.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/sdk/gd/gdStream.h"
#include "../../tests/sdk/gx/gxTestUtil.h"
#include "../../tests/sdk/gx/mesaPixel.h"
#include "sdk/gd/gpu.h"

namespace {

std::vector<MesaVertex> quads() {
  std::vector<MesaVertex> v;
  for (int i = 0; i < 4; ++i) {
    float z = -0.2f * (float)(i + 1);
    v.push_back({{0, 0, z}, {255, 0, 0, 40}});
    v.push_back({{640, 0, z}, {0, 255, 0, 128}});
    v.push_back({{640, 528, z}, {0, 0, 255, 255}});
    v.push_back({{0, 528, z}, {255, 255, 255, 200}});
  }
  return v;
}

// Pixel-engine set-ups by number (the benchmark's first argument).
void pixelState(GdStream& s, int kind) {
  switch (kind) {
    case 1:  // blend source alpha over the EFB
      s.bp(0x41, 0x19 | (4u << 8) | (5u << 5));
      break;
    case 2: {  // blend, orthographic linear fog, dither in RGBA6
      s.bp(0x43, 1 | (1u << 6));
      s.bp(0x41, 0x1D | (4u << 8) | (5u << 5));
      const f32 p[4] = {0.1f, 0.9f, 0.0f, 1.0f};
      for (int i = 0; i < 4; ++i) {
        u32 w;
        memcpy(&w, &p[i], 4);
        s.bp(0xEE + i, w >> 8);
      }
      s.bp(0xE8, 10);
      s.bp(0xF2, 0x808080);
      break;
    }
    case 3:  // alpha test (alpha > 100) with depth after it
      s.bp(0x43, 0);
      s.bp(0xF3, 100 | (4u << 16) | (7u << 19));
      break;
    case 4:  // logic op XOR
      s.bp(0x41, 0x1A | (6u << 12));
      break;
    default:
      break;
  }
}

void BM_GpuPixelEngine(benchmark::State& state) {
  GdGpu* g = gdCreate();
  gdSetReferencePaths(g, state.range(1) != 0);
  std::vector<MesaVertex> v = quads();
  GdStream s;
  s.basicState();
  s.bp(0x40, 1 | (7 << 1) | (1 << 4));  // depth always, with update: every pixel reaches the kernel
  pixelState(s, (int)state.range(0));
  s.prim(0x80, (u16)v.size());
  for (const MesaVertex& x : v) {
    s.f32v(x.pos[0]); s.f32v(x.pos[1]); s.f32v(x.pos[2]);
    s.raw(x.color, 4);
  }
  for (auto _ : state) gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  state.counters["pixels/s"] = benchmark::Counter(4.0 * 640 * 528 * state.iterations(), benchmark::Counter::kIsRate);
  gdDestroy(g);
}

void BM_MesaBlend(benchmark::State& state) {
  if (!mesaInit()) {
    state.SkipWithError("no software OpenGL context");
    return;
  }
  MesaScene sc = gxTestOrtho();
  sc.zFunc = 7;
  std::vector<MesaVertex> v = quads();
  mesaSetPixelState({7, 0, 1, 4, 5});
  for (auto _ : state) mesaDraw(sc, 0x80, v.data(), (int)v.size());  // ends in glFinish
  mesaSetPixelState({7, 0, 0, 1, 0});
  state.counters["pixels/s"] = benchmark::Counter(4.0 * 640 * 528 * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// Arguments: pixel-engine set-up (0 none, 1 blend, 2 blend + fog + dither, 3 alpha test + late
// depth, 4 logic op), reference path (0 fast, 1 reference).
BENCHMARK(BM_GpuPixelEngine)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaBlend)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
