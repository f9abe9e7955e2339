// Reading a 64 MiB disc file through FileStream, in block mode and preloaded, against reading the
// same host file with read(2). The file is written to a temporary disc folder at run time; the
// program re-runs itself with a MEM2 arena large enough for the preloaded whole-file buffer.
//
// Prints, after the table, the time of each FileStream mode divided by the read(2) time.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/fileStream.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

#include "bench/benchTimes.h"

namespace {

constexpr U32 kFileSize = 64u << 20;
constexpr U32 kChunk = 64u << 10;  // what a streaming reader asks for at a time
std::string gDisc;

void makeDisc() {
  char tmpl[] = "/tmp/kalvo-bench-disc-XXXXXX";
  gDisc = mkdtemp(tmpl);
  std::string path = gDisc + "/big.bin";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<U8> block(1 << 20);
  for (size_t i = 0; i < block.size(); i++)
    block[i] = U8(i * 7 + 3);
  for (U32 done = 0; done < kFileSize; done += U32(block.size()))
    if (write(fd, block.data(), block.size()) != ssize_t(block.size()))
      abort();
  close(fd);
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", gDisc.c_str());
  hostSetSettings(&s);
  hostDvdRescan();
}

void removeDisc() {
  unlink((gDisc + "/big.bin").c_str());
  rmdir(gDisc.c_str());
}

std::vector<U8>& sink() {
  static std::vector<U8> buf(kChunk);
  return buf;
}

void readFileStream(benchmark::State& state, bool preload) {
  for (auto _ : state) {
    FileStream s;
    if (!s.open("big.bin", Stream::Read, preload)) {
      state.SkipWithError("open failed");
      return;
    }
    U64 total = 0;
    while (s.getStatus() == Stream::Ok) {
      U32 before = s.getPosition();
      if (!s.read(kChunk, sink().data()))
        break;
      total += s.getPosition() - before;
    }
    if (total != kFileSize)
      state.SkipWithError("short read");
    benchmark::DoNotOptimize(sink().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}

void BM_FileStreamBlocks(benchmark::State& state) { readFileStream(state, false); }
void BM_FileStreamPreloaded(benchmark::State& state) { readFileStream(state, true); }

void BM_HostRead(benchmark::State& state) {
  std::string path = gDisc + "/big.bin";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    U64 total = 0;
    ssize_t n;
    while ((n = read(fd, sink().data(), kChunk)) > 0)
      total += U64(n);
    close(fd);
    if (total != kFileSize)
      state.SkipWithError("short read");
    benchmark::DoNotOptimize(sink().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}

}  // namespace

int main(int argc, char** argv) {
  // The preloaded buffer needs 64 MiB of MEM2; the arenas are sized by the first allocation,
  // which happens before main, so the setting must be in the environment from the start.
  if (!getenv("KALVO_MEM2_MB")) {
    setenv("KALVO_MEM2_MB", "160", 1);
    execv("/proc/self/exe", argv);
    perror("execv");
    return 1;
  }
  makeDisc();
  benchmark::RegisterBenchmark("FileStream/blocks", BM_FileStreamBlocks)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("FileStream/preloaded", BM_FileStreamPreloaded)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("read(2)", BM_HostRead)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double host = reporter.times["read(2)"];
  if (host > 0) {
    for (const char* name : {"FileStream/blocks", "FileStream/preloaded"})
      if (reporter.times.count(name))
        printf("ratio %s / read(2): %.2f\n", name, reporter.times[name] / host);
  }
  benchmark::Shutdown();
  removeDisc();
  return 0;
}
