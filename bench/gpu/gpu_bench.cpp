// The software GPU's throughput: small triangles (setup-bound, triangles/s) and screen-sized
// quads (fill-bound, pixels/s), each also drawn by Mesa's llvmpipe through the shared test helper
// for comparison. The GPU runs a prebuilt command stream on its own context.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/sdk/gd/gdStream.h"
#include "../../tests/sdk/gx/mesaRef.h"
#include "sdk/gd/gpu.h"

namespace {

constexpr int kSmall = 10000;  // triangles per iteration, about 50 pixels each

// Multiplying i by 37 and 53 scatters the triangles without a random generator: i = 1 starts at
// (37, 53). The moduli leave room for the 10 pixel extent, so the largest corner is x 629, y 517,
// inside 640 x 528. Each triangle covers (10 * 10 - 1 * 2) / 2 = 49 pixels.
std::vector<MesaVertex> smallTriangles() {
  std::vector<MesaVertex> v;
  for (int i = 0; i < kSmall; ++i) {
    float x = (float)((i * 37) % 620), y = (float)((i * 53) % 508), z = -0.1f - 0.8f * (float)(i % 97) / 97.0f;
    uint8_t c = (uint8_t)(i * 7);
    v.push_back({{x, y, z}, {c, 255, (uint8_t)(255 - c), 255}});
    v.push_back({{x + 10, y + 1, z}, {255, c, 0, 255}});
    v.push_back({{x + 2, y + 10, z}, {0, c, 255, 255}});
  }
  return v;
}

// Four full-screen layers at z -0.2 to -0.8; with depth always passing, each layer is drawn in
// full whatever the order.
std::vector<MesaVertex> bigQuads() {
  std::vector<MesaVertex> v;
  for (int i = 0; i < 4; ++i) {
    float z = -0.2f * (float)(i + 1);
    v.push_back({{0, 0, z}, {255, 0, 0, 255}});
    v.push_back({{640, 0, z}, {0, 255, 0, 255}});
    v.push_back({{640, 528, z}, {0, 0, 255, 255}});
    v.push_back({{0, 528, z}, {255, 255, 255, 255}});
  }
  return v;
}

// The vertex count goes out as 16 bits: kSmall gives 30,000, and more than 21,845 triangles would
// wrap it.
GdStream streamOf(int prim, const std::vector<MesaVertex>& v) {
  GdStream s;
  s.basicState();
  s.bp(0x40, 1 | (7 << 1) | (1 << 4));  // depth always, with update: every pixel written
  s.prim((u32)prim, (u16)v.size());
  for (const MesaVertex& x : v) {
    s.f32v(x.pos[0]); s.f32v(x.pos[1]); s.f32v(x.pos[2]);
    s.raw(x.color, 4);
  }
  return s;
}

// The stream is built before the timed loop, so only gdRun is measured. A new context per run
// keeps other runs out of the counters, which must be read before gdDestroy.
void runGpu(benchmark::State& state, int prim, const std::vector<MesaVertex>& v) {
  GdGpu* g = gdCreate();
  gdSetReferencePaths(g, state.range(0) != 0);
  GdStream s = streamOf(prim, v);
  for (auto _ : state) gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  state.counters["triangles/s"] = benchmark::Counter((double)gdGetCounters(g)->triangles, benchmark::Counter::kIsRate);
  state.counters["pixels/s"] = benchmark::Counter((double)gdGetCounters(g)->pixels, benchmark::Counter::kIsRate);
  gdDestroy(g);
}

void runMesa(benchmark::State& state, int prim, const std::vector<MesaVertex>& v, double trisPerIter, double pxPerIter) {
  if (!mesaInit()) {
    state.SkipWithError("no software OpenGL context");
    return;
  }
  MesaScene sc = {};
  // Scale and offset pairs from pixels to clip space, y downwards: x 640 gives 2 - 1 = 1, y 528
  // gives -2 + 1 = -1, and z is unchanged.
  float p[6] = {2.0f / 640, -1, -2.0f / 528, 1, 1, 0};
  for (int i = 0; i < 6; ++i) sc.proj[i] = p[i];
  sc.ortho = true;
  float id[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r) for (int c = 0; c < 4; ++c) sc.mtx[r][c] = id[r][c];
  float vp[6] = {0, 0, 640, 528, 0, 1};
  for (int i = 0; i < 6; ++i) sc.viewport[i] = vp[i];
  // The same depth state as streamOf sets, so both sides write every pixel.
  sc.zFunc = 7;
  sc.zUpdate = true;
  for (auto _ : state) mesaDraw(sc, prim, v.data(), (int)v.size());  // ends in glFinish
  state.counters["triangles/s"] = benchmark::Counter(trisPerIter * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pixels/s"] = benchmark::Counter(pxPerIter * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_GpuSmallTriangles(benchmark::State& state) { runGpu(state, 0x90, smallTriangles()); }
void BM_GpuScreenQuads(benchmark::State& state) { runGpu(state, 0x80, bigQuads()); }
void BM_MesaSmallTriangles(benchmark::State& state) { runMesa(state, 0x90, smallTriangles(), kSmall, kSmall * 50.0); }
// Mesa's work is passed in, not counted: 4 quads make 8 triangles and 1,351,680 pixels per
// iteration.
void BM_MesaScreenQuads(benchmark::State& state) { runMesa(state, 0x80, bigQuads(), 8, 4 * 640.0 * 528.0); }

}  // namespace

// Argument: 0 fast paths, 1 the plain reference paths.
BENCHMARK(BM_GpuSmallTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuScreenQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// No Arg here: runMesa never reads state.range, while runGpu needs range(0).
BENCHMARK(BM_MesaSmallTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaScreenQuads)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
