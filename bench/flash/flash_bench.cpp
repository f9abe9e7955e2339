// Saving a 32 KiB profile through FlashStream (open for writing, one write, close: the flash
// stand-in's private copy, flush, rename and directory flush) against saving the same bytes
// directly: write a temporary file, fsync, rename. Both in one temporary flash folder made at run
// time (on the file system of /tmp, or of KALVO_BENCH_DIR when set).
//
// Prints, after the table, the speed of FlashStream relative to the direct save (direct time /
// FlashStream time; the target is at least 0.5).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/benchTimes.h"
#include "sdk/host/host.h"
#include "sdk/nand/nand.h"
#include "shell/flashStream.h"

namespace {

constexpr U32 kProfileSize = 32768;
std::string gBase;
std::vector<U8> gBytes(kProfileSize);

void makeFlash() {
  const char* dir = getenv("KALVO_BENCH_DIR");
  std::string tmpl = std::string(dir ? dir : "/tmp") + "/kalvo-bench-flash-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  gBase = mkdtemp(name.data());
  HostSettings s = *hostSettings();
  snprintf(s.nand, sizeof(s.nand), "%s/nand", gBase.c_str());
  hostSetSettings(&s);
  hostNandReset();
  Vector<FlashStreamEntry> entries;
  entries.push_back(FlashStreamEntry{"prof01.dat", kProfileSize});
  if (!FlashStream::init(entries))
    abort();
  for (U32 i = 0; i < kProfileSize; i++)
    gBytes[i] = U8(i * 13 + 7);
}

void BM_FlashStreamSave(benchmark::State& state) {
  for (auto _ : state) {
    FlashStream s;
    if (!s.open("prof01.dat", Stream::Write) || !s.write(kProfileSize, gBytes.data())) {
      state.SkipWithError("save failed");
      return;
    }
    s.close();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kProfileSize);
}

void BM_DirectSave(benchmark::State& state) {
  std::string path = gBase + "/direct.dat", tmp = path + ".tmp";
  for (auto _ : state) {
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, gBytes.data(), kProfileSize) != (ssize_t)kProfileSize ||
        fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
      state.SkipWithError("direct save failed");
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kProfileSize);
}

}  // namespace

int main(int argc, char** argv) {
  makeFlash();
  benchmark::RegisterBenchmark("FlashStream save", BM_FlashStreamSave)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("direct save", BM_DirectSave)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double flash = reporter.times["FlashStream save"], direct = reporter.times["direct save"];
  if (flash > 0 && direct > 0)
    printf("speed FlashStream / direct save: %.2f (target at least 0.5)\n", direct / flash);
  benchmark::Shutdown();
  system(("rm -rf '" + gBase + "'").c_str());
  return 0;
}
