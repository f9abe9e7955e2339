// The graphics benchmarks' reporter: keeps each benchmark's processor time per iteration and
// prints the ratio of two of them (both run on the calling thread; processor time is steadier
// than wall time on a shared machine).
#ifndef BENCH_GRAPHICS_RATIO_REPORTER_H
#define BENCH_GRAPHICS_RATIO_REPORTER_H

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints "label: a/b" when both ran.
  void ratio(const char* label, const char* a, const char* b) const {
    auto x = times.find(a), y = times.find(b);
    if (x != times.end() && y != times.end() && y->second > 0)
      printf("%s: %.3f\n", label, x->second / y->second);
  }
};

#endif
