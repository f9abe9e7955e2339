// The software GPU's throughput: small triangles (setup-bound, triangles/s) and screen-sized
// quads (fill-bound, pixels/s), each also drawn by Mesa's llvmpipe through the shared test helper
// for comparison. The GPU runs a prebuilt command stream on its own context.
#include <benchmark/benchmark.h>

#include <vector>

#include "../../tests/sdk/gd/arenaAlloc.h"
#include "../../tests/sdk/gd/gdStream.h"
#include "../../tests/sdk/gx/mesaRef.h"
#include "sdk/gd/gpu.h"

namespace {

// Each triangle takes three vertices and streamOf casts the vertex count to u16, so this can rise
// to 21845 (65535 vertices) before the count wraps.
constexpr int kSmall = 10000;  // triangles per iteration, about 50 pixels each

// The multipliers scatter the triangles, while the moduli keep each one on the 640 x 528 screen: x
// ends at 619 + 10 = 629 and y at 507 + 10 = 517. The corner offsets (0, 0), (10, 1) and (2, 10)
// give an area of (10 x 10 - 1 x 2) / 2 = 49 pixels.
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

// Corners go round the perimeter, as a quad primitive needs. The depths differ, but with the depth
// test always passing no quad hides another, so one pass fills 4 x 640 x 528 = 1,351,680 pixels.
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

// The vertex loop must write position, then colour, in the layout that the state set before it
// describes: 12 + 4 = 16 bytes a vertex.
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

// The stream is built before the timed loop, so only gdRun is measured. Each call makes its own
// context, and the rates come from that context's counters rather than from nominal sizes. The
// benchmark must be registered with an Arg, because range(0) picks the paths.
void runGpu(benchmark::State& state, int prim, const std::vector<MesaVertex>& v) {
  GdGpu* g = gdCreate();
  gdSetReferencePaths(g, state.range(0) != 0);
  GdStream s = streamOf(prim, v);
  for (auto _ : state) gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  state.counters["triangles/s"] = benchmark::Counter((double)gdGetCounters(g)->triangles, benchmark::Counter::kIsRate);
  state.counters["pixels/s"] = benchmark::Counter((double)gdGetCounters(g)->pixels, benchmark::Counter::kIsRate);
  gdDestroy(g);
}

// Pixel-space orthographic scene, depth always passing with update (as the GPU streams draw).
MesaScene pixelScene() {
  // Pairs of scale and offset for x, y and z. x = 640 gives 2 - 1 = 1; y = 528 gives -2 + 1 = -1,
  // so y runs down the screen; z passes unchanged.
  MesaScene sc = {};
  float p[6] = {2.0f / 640, -1, -2.0f / 528, 1, 1, 0};
  for (int i = 0; i < 6; ++i) sc.proj[i] = p[i];
  sc.ortho = true;
  float id[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r) for (int c = 0; c < 4; ++c) sc.mtx[r][c] = id[r][c];
  float vp[6] = {0, 0, 640, 528, 0, 1};
  for (int i = 0; i < 6; ++i) sc.viewport[i] = vp[i];
  sc.zFunc = 7;
  sc.zUpdate = true;
  return sc;
}

// The caller supplies the triangles and pixels of one iteration, which are multiplied by the
// iteration count; nothing is counted while drawing.
void runMesa(benchmark::State& state, int prim, const std::vector<MesaVertex>& v, double trisPerIter, double pxPerIter) {
  if (!mesaInit()) {
    state.SkipWithError("no software OpenGL context");
    return;
  }
  MesaScene sc = pixelScene();
  for (auto _ : state) mesaDraw(sc, prim, v.data(), (int)v.size());  // ends in glFinish
  state.counters["triangles/s"] = benchmark::Counter(trisPerIter * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["pixels/s"] = benchmark::Counter(pxPerIter * state.iterations(), benchmark::Counter::kIsRate);
}

// A 256 x 256 RGBA8 texture with its mips (random texels): 0xAARRGGBB levels, and its tiles in
// arena memory.
struct BenchTexture {
  std::vector<std::vector<uint32_t>> levels;
  // Zero means not built yet; benchTexture tests it.
  u32 phys = 0;
};
// Built on the first call and kept for the life of the process, so both textured benchmarks sample
// the same texels. The fixed seed repeats them from run to run.
const BenchTexture& benchTexture() {
  static BenchTexture t;
  if (t.phys) return t;
  u32 seed = 99, bytes = 0;
  for (u32 w = 256; w >= 1; w /= 2) {
    std::vector<uint32_t> l(w * w);
    for (auto& c : l) c = (seed = seed * 1664525u + 1013904223u);
    t.levels.push_back(l);
    // Tiles are 4 x 4 texels of 4 bytes, and sizes round up, so the 2 x 2 and 1 x 1 levels still
    // take a whole 64-byte tile. The nine levels need 349,632 bytes.
    bytes += ((w + 3) / 4) * ((w + 3) / 4) * 64;
  }
  u8* img = (u8*)testArenaAlloc(bytes);
  u8* out = img;
  for (size_t n = 0, w = 256; n < t.levels.size(); ++n, w /= 2)
    for (u32 ty = 0; ty < (w + 3) / 4; ++ty)
      for (u32 tx = 0; tx < (w + 3) / 4; ++tx, out += 64)
        for (u32 i = 0; i < 16; ++i) {
          // Texel 6 of a tile is column 2, row 1. Positions outside a level smaller than a tile
          // are padded with 0.
          u32 x = tx * 4 + i % 4, y = ty * 4 + i / 4;
          u32 c = x < w && y < w ? t.levels[n][y * w + x] : 0;
          // A tile holds 16 alpha-red pairs, then 16 green-blue pairs: texel 1 has alpha and red
          // at bytes 2 and 3, green and blue at 34 and 35.
          out[2 * i] = (u8)(c >> 24); out[2 * i + 1] = (u8)(c >> 16);
          out[32 + 2 * i] = (u8)(c >> 8); out[33 + 2 * i] = (u8)c;
        }
  t.phys = OSCachedToPhysical(img);
  return t;
}

// Screen quads textured with trilinear filtering (coordinates repeating 3 times, so the
// 256 x 256 texture is minified) and two stages: texel x colour, then + a constant x texel alpha.
void BM_GpuTexturedQuads(benchmark::State& state) {
  const BenchTexture& tex = benchTexture();
  GdGpu* g = gdCreate();
  gdSetReferencePaths(g, state.range(0) != 0);
  GdStream s;
  s.basicState();
  s.bp(0x40, 1 | (7 << 1) | (1 << 4));
  // Vertices here carry two texture floats after the colour, 24 bytes instead of 16, so the format
  // must change together with the vertex loop below.
  s.cp(0x60, 1);
  s.cp(0x70, 1u | (4u << 1) | (1u << 13) | (5u << 14) | (1u << 21) | (4u << 22));
  u32 one = 1, gen = 5u << 7, post = 61, mi = 60u << 6;
  s.xf(0x103F, &one, 1);
  s.xf(0x1040, &gen, 1);
  s.xf(0x1050, &post, 1);
  s.xf(0x1018, &mi, 1);
  const f32 id[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  // A matrix row is four floats, so row 60, which mi selects, starts at 240. The identity leaves
  // the coordinates as sent.
  s.xff(60 * 4, id, 8);
  s.bp(0x00, 1u | (1u << 4) | (1u << 10));
  s.bp(0x28, (1u << 6) | ((1u << 6) << 12));
  s.bp(0x30, 255); s.bp(0x31, 255);
  s.bp(0x80, 1u | (1u << 2) | (1u << 4) | (5u << 5) | (1u << 8));
  s.bp(0x84, 128u << 8);
  s.bp(0x88, 255u | (255u << 10) | (6u << 20));
  // The address is given in units of 32 bytes; the shift drops the low five bits, so the image
  // must be 32-byte aligned.
  s.bp(0x94, tex.phys >> 5);
  // A stage computes d + a x (1 - c) + b x c, with d in the lowest four bits, then c, b and a.
  // Here a and d are 15, zero, which leaves b x c.
  s.bp(0xC0, 15u | (10u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, (7u << 4) | (5u << 7) | (4u << 10) | (7u << 13) | (1u << 19));
  // Here d is 0, the previous stage's result, so this stage adds its product to the first one's.
  s.bp(0xC1, 0u | (9u << 4) | (14u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD1, (0u << 4) | (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  s.bp(0xF6, (0x0Cu << 14));
  s.bp(0xE0, 40u | (1u << 23)); s.bp(0xE1, 80u | (60u << 12) | (1u << 23));
  std::vector<MesaVertex> q = bigQuads();
  s.prim(0x80, (u16)q.size());
  for (size_t i = 0; i < q.size(); ++i) {
    s.f32v(q[i].pos[0]); s.f32v(q[i].pos[1]); s.f32v(q[i].pos[2]);
    s.raw(q[i].color, 4);
    // Three repeats span 768 texels, so a pixel steps 1.2 texels across and about 1.45 down, which
    // puts the filter between the first two levels.
    s.f32v(q[i].pos[0] / 640 * 3); s.f32v(q[i].pos[1] / 528 * 3);
  }
  for (auto _ : state) gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  state.counters["pixels/s"] = benchmark::Counter((double)gdGetCounters(g)->pixels, benchmark::Counter::kIsRate);
  gdDestroy(g);
}

// The same texture and coordinates in llvmpipe, one unit modulating (its fixed-function
// counterpart of the first stage).
void BM_MesaTexturedQuads(benchmark::State& state) {
  if (!mesaInit()) {
    state.SkipWithError("no software OpenGL context");
    return;
  }
  const BenchTexture& tex = benchTexture();
  MesaScene sc = pixelScene();
  MesaTexUnit u = {};
  // Mesa takes the linear levels, not the tiled copy.
  u.levels = tex.levels;
  u.w = u.h = 256;
  u.minFilter = 0x2703;  // GL_LINEAR_MIPMAP_LINEAR
  u.magFilter = 0x2601;  // GL_LINEAR
  u.wrapS = u.wrapT = 0x2901;  // GL_REPEAT
  u.envMode = 0x2100;    // GL_MODULATE
  std::vector<MesaVertex> q = bigQuads();
  std::vector<MesaTexVertex> v;
  for (const MesaVertex& x : q)
    v.push_back({{x.pos[0], x.pos[1], x.pos[2]}, {x.color[0], x.color[1], x.color[2], x.color[3]},
                 {{x.pos[0] / 640 * 3, x.pos[1] / 528 * 3}, {0, 0}}});
  for (auto _ : state) mesaDrawTextured(sc, 0x80, v.data(), (int)v.size(), &u, 1);
  state.counters["pixels/s"] = benchmark::Counter(4 * 640.0 * 528.0 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_GpuSmallTriangles(benchmark::State& state) { runGpu(state, 0x90, smallTriangles()); }
void BM_GpuScreenQuads(benchmark::State& state) { runGpu(state, 0x80, bigQuads()); }
// 50 rounds the exact area of 49 pixels.
void BM_MesaSmallTriangles(benchmark::State& state) { runMesa(state, 0x90, smallTriangles(), kSmall, kSmall * 50.0); }
// Four quads count as eight triangles.
void BM_MesaScreenQuads(benchmark::State& state) { runMesa(state, 0x80, bigQuads(), 8, 4 * 640.0 * 528.0); }

}  // namespace

// Argument: 0 fast paths, 1 the plain reference paths.
BENCHMARK(BM_GpuSmallTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuScreenQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// No Arg here, since runMesa never reads range(0).
BENCHMARK(BM_MesaSmallTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaScreenQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GpuTexturedQuads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaTexturedQuads)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
