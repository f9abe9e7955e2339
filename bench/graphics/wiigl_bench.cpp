// bench_wiigl: recording a display list of 1,000 indexed draws of 24 vertices (positions and
// colours), with a blend, depth or model-view change every tenth draw, through the GL-like device
// and through Mesa's glNewList(GL_COMPILE) on llvmpipe (single-threaded). Prints the ratio of the
// two recording times (processor time per recording); the target is at most 1.0.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "graphics/wiigl.h"
#include "platform/memory.h"
#include "ratio_reporter.h"
#include "wiigl_bench.h"

namespace {

// Fills three arrays that are never freed. Positions form a 16-wide grid with depths 0 to -4, and
// colour bytes wrap at 256, so vertex 100 gets 600 mod 256 = 88 as its alpha.
BenchGeometry makeGeometry() {
  float* p = static_cast<float*>(_wiiAllocFromMem2(kBenchPoolSize * 12, 0, __FILE__, __LINE__));
  uint8_t* c = static_cast<uint8_t*>(_wiiAllocFromMem2(kBenchPoolSize * 4, 0, __FILE__, __LINE__));
  uint16_t* idx = static_cast<uint16_t*>(
      _wiiAllocFromMem2(kBenchPools * kBenchVertices * 2, 0, __FILE__, __LINE__));
  for (int i = 0; i < kBenchPoolSize; ++i) {
    p[3 * i] = (float)(i % 16);
    p[3 * i + 1] = (float)(i / 16);
    p[3 * i + 2] = -(float)(i % 5);
    for (int k = 0; k < 4; ++k) c[4 * i + k] = (uint8_t)(i * (k + 3));
  }
  // Each run starts 13 vertices after the previous one and steps by 7. As 7 and 256 share no
  // factor, the 24 indices in a run are distinct; run 15 ends at (195 + 161) % 256 = 100.
  for (int r = 0; r < kBenchPools; ++r)
    for (int v = 0; v < kBenchVertices; ++v)
      idx[r * kBenchVertices + v] = (uint16_t)((r * 13 + v * 7) % kBenchPoolSize);
  return BenchGeometry{p, c, idx};
}

// Built once, on the first call, so both benchmarks read the same arrays.
const BenchGeometry& geometry() {
  static BenchGeometry g = makeGeometry();
  return g;
}

// The calls up to the end of the list mirror mesaRecord one for one; change both together or the
// ratio no longer compares equal work.
void wiiglRecord(GLuint list, const BenchGeometry& g) {
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  wiiglVertexPointer(3, GL_FLOAT, 0, g.positions);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, g.colors);
  wiiglNewList(list, WIIGL_LIST_FLUSH_ONCE);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglEnable(GL_DEPTH_TEST);
  for (int d = 0; d < kBenchDraws; ++d) {
    if (d % 10 == 0) {
      // Draws 0, 10 and 20 change blend, depth function and matrix in turn. The parity of d / 30
      // flips the first two each round: draw 0 enables blending, draw 30 disables it, draw 60
      // enables it again.
      switch ((d / 10) % 3) {
        case 0: (d / 30) % 2 ? wiiglDisable(GL_BLEND) : wiiglEnable(GL_BLEND); break;
        case 1: wiiglDepthFunc((d / 30) % 2 ? GL_LESS : GL_LEQUAL); break;
        default: wiiglTranslatef(0.01f, 0, 0); break;
      }
    }
    wiiglDrawElements(GL_TRIANGLES, kBenchVertices, GL_UNSIGNED_SHORT,
                      g.indices + (d % kBenchPools) * kBenchVertices);
  }
  wiiglEndList();
}

void BM_WiiglRecord(benchmark::State& state) {
  wiiglInit();
  // Every iteration records into this one list.
  GLuint list = wiiglGenLists(1);
  for (auto _ : state) wiiglRecord(list, geometry());
  state.counters["draws/s"] =
      benchmark::Counter((double)kBenchDraws * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_MesaRecord(benchmark::State& state) {
  // Without a context or list name the run is skipped before its timing loop.
  if (!mesaRecordStart()) {
    state.SkipWithError("no software OpenGL context");
    return;
  }
  for (auto _ : state) mesaRecord(geometry());
  state.counters["draws/s"] =
      benchmark::Counter((double)kBenchDraws * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_WiiglRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MesaRecord)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Must be set before mesaRecordStart creates the context during the run.
  setenv("LP_NUM_THREADS", "0", 1);  // llvmpipe on the calling thread
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both names must match the registered functions.
  reporter.ratio("ratio wiigl/mesa record", "BM_WiiglRecord", "BM_MesaRecord");
  benchmark::Shutdown();
  return 0;
}
