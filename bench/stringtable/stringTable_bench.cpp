// Interning: StringTable::insert and lookup of 100,000 identifiers against a
// std::unordered_map<std::string> holding the same keys, in one run. Prints the ratio of the map's
// time to the table's for each (above 1: the table is faster).
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/stringTable.h"

namespace {

constexpr int kKeys = 100000;

// Script-like identifiers: namespaces, fields, globals and object names of varied length.
const std::vector<std::string>& keys() {
  // Built once, on the first call, and shared by the benchmarks, so the table and the map get the
  // same strings in the same order.
  static std::vector<std::string> k = [] {
    static const char* const stems[] = {"onWake", "Player", "pref::Net::PacketSize", "gui",
                                        "setProcessTicks", "DataBlockGroup", "x", "fxLight"};
    std::vector<std::string> out;
    out.reserve(kKeys);
    U32 seed = 12345;
    for (int i = 0; i < kKeys; i++) {
      // The seed wraps modulo 2^32, so the keys are the same on each run. Its top three bits pick
      // one of the eight stems and bit 8 adds "Ctrl"; the index i keeps the keys distinct. The
      // first step gives 87628868, whose top bits and bit 8 are 0: "onWake_0".
      seed = seed * 1664525u + 1013904223u;
      out.push_back(std::string(stems[seed >> 29]) + "_" + std::to_string(i) +
                    (seed & 0x100 ? "Ctrl" : ""));
    }
    return out;
  }();
  return k;
}

void BM_StringTableInsert(benchmark::State& state) {
  const std::vector<std::string>& k = keys();
  for (auto _ : state) {
    // Creation and teardown are inside the timed loop, so each iteration fills an empty table. The
    // map's benchmark pays for the same two steps through its local variable.
    _StringTable::create();
    for (const std::string& s : k)
      benchmark::DoNotOptimize(StringTable->insert(s.c_str()));
    _StringTable::destroy();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMapInsert(benchmark::State& state) {
  const std::vector<std::string>& k = keys();
  for (auto _ : state) {
    std::unordered_map<std::string, const char*> map;
    for (const std::string& s : k)
      benchmark::DoNotOptimize(map.emplace(s, nullptr).first);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StringTableLookup(benchmark::State& state) {
  const std::vector<std::string>& k = keys();
  // The table is filled before the loop, so only lookups are timed, and each of them finds its
  // key.
  _StringTable::create();
  for (const std::string& s : k)
    StringTable->insert(s.c_str());
  for (auto _ : state)
    for (const std::string& s : k)
      benchmark::DoNotOptimize(StringTable->lookup(s.c_str()));
  _StringTable::destroy();
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_UnorderedMapLookup(benchmark::State& state) {
  const std::vector<std::string>& k = keys();
  std::unordered_map<std::string, const char*> map;
  for (const std::string& s : k)
    map.emplace(s, nullptr);
  for (auto _ : state)
    for (const std::string& s : k)
      benchmark::DoNotOptimize(map.find(s));
  state.SetItemsProcessed(state.iterations() * kKeys);
}

// The registered names are the strings that main passes to printRatio; renaming a function or
// adding arguments here changes the name and silently drops its ratio.
BENCHMARK(BM_StringTableInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringTableLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Aggregate rows and runs without iterations are skipped. With repetitions the last one wins,
  // since each overwrites the entry of its name. The times are in the benchmark's own unit, which
  // cancels in the ratio only while both sides use the same one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

// Prints nothing when either time is absent, as when a filter leaves a benchmark out. A map time
// of 12 ms against 8 ms for the table prints 1.50.
void printRatio(const RatioReporter& r, const char* what, const char* table, const char* map) {
  auto t = r.times.find(table);
  auto m = r.times.find(map);
  if (t != r.times.end() && m != r.times.end() && t->second > 0)
    printf("%s of %d identifiers: unordered_map time / StringTable time = %.2f\n", what, kKeys,
           m->second / t->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Makes the keys now, so that their construction does not fall into the first benchmark's time.
  keys();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatio(reporter, "insert", "BM_StringTableInsert", "BM_UnorderedMapInsert");
  printRatio(reporter, "lookup", "BM_StringTableLookup", "BM_UnorderedMapLookup");
  benchmark::Shutdown();
  return 0;
}
