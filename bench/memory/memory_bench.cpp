// Small-block allocation: the engine's dMalloc/dFree (unit heaps behind the host allocator lock)
// against the host's malloc/free, on the same workload of script-node-sized blocks, in one run.
// Prints the ratio of the host's time to the engine's (above 1: the engine is faster).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "platform/memory.h"

namespace {

constexpr int kBatch = 512;

// A fixed mix of sizes between 1 and 512 bytes and a fixed free order, so both sides do the same.
struct Workload {
  dsize_t sizes[kBatch];
  int order[kBatch];
  Workload() {
    U32 seed = 2024;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int i = 0; i < kBatch; i++) {
      U32 r = next() % 100;
      sizes[i] = r < 50 ? 1 + next() % 32 : r < 80 ? 33 + next() % 96 : 129 + next() % 384;
      order[i] = i;
    }
    for (int i = kBatch - 1; i > 0; i--) {
      int j = static_cast<int>(next() % (i + 1));
      int t = order[i];
      order[i] = order[j];
      order[j] = t;
    }
  }
};
const Workload gWork;

template <void* (*Alloc)(dsize_t), void (*Free)(void*)>
void runBatch(benchmark::State& state) {
  void* blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; i++) {
      blocks[i] = Alloc(gWork.sizes[i]);
      static_cast<U8*>(blocks[i])[0] = 1;
    }
    benchmark::DoNotOptimize(blocks);
    for (int i = 0; i < kBatch; i++)
      Free(blocks[gWork.order[i]]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void* engineAlloc(dsize_t size) { return dMalloc(size); }
void engineFree(void* p) { dFree(p); }
void* hostAlloc(dsize_t size) { return malloc(size); }
void hostFree(void* p) { free(p); }

void BM_EngineSmallBlocks(benchmark::State& state) { runBatch<engineAlloc, engineFree>(state); }
void BM_HostMallocFree(benchmark::State& state) { runBatch<hostAlloc, hostFree>(state); }
BENCHMARK(BM_EngineSmallBlocks);
BENCHMARK(BM_HostMallocFree);

// Keeps each run's time per iteration so the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto engine = reporter.times.find("BM_EngineSmallBlocks");
  auto host = reporter.times.find("BM_HostMallocFree");
  if (engine != reporter.times.end() && host != reporter.times.end() && engine->second > 0)
    printf("small-block dMalloc/dFree vs host malloc/free: host time / engine time = %.2f\n",
           host->second / engine->second);
  benchmark::Shutdown();
  return 0;
}
