// A console reporter that also keeps each run's adjusted real time per iteration by name, so a
// benchmark can print its ratios after the table.
#ifndef KALVO_BENCH_BENCHTIMES_H
#define KALVO_BENCH_BENCHTIMES_H

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class TimesReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

#endif
