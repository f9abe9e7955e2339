// Reading every member of a 64 MiB zip volume through the resource manager (stored and deflated
// members, opened with openStream and read to their end) against `unzip -p` of the same volume
// writing every member to /dev/null. The volume is made by Debian's zip in a temporary disc
// folder at run time; the program re-runs itself with a MEM2 arena large enough for the
// preloaded volume (each opened member preloads its volume).
//
// Prints, after the table, the resource manager's time divided by unzip's.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace {

std::string gDisc;
std::vector<std::string> gMembers;  // resource paths
U64 gTotalBytes = 0;

// 52 members of 1 MiB that do not compress (zip stores them) and 24 of 2 MiB of text that
// deflates to about a quarter: about 64 MiB of volume.
void makeVolume() {
  char tmpl[] = "/tmp/kalvo-bench-zip-XXXXXX";
  gDisc = mkdtemp(tmpl);
  const std::string src = gDisc + "/src";
  std::filesystem::create_directories(src + "/text");
  std::filesystem::create_directories(src + "/bin");
  U32 x = 12345;
  for (int i = 0; i < 52; i++) {
    std::string data(1 << 20, '\0');
    for (char& c : data) {
      x = x * 1664525u + 1013904223u;
      c = char(x >> 24);
    }
    std::ofstream(src + "/bin/r" + std::to_string(i) + ".bin", std::ios::binary) << data;
  }
  for (int i = 0; i < 24; i++) {
    std::string data;
    data.reserve(2 << 20);
    while (data.size() < (2u << 20)) {
      x = x * 1664525u + 1013904223u;
      data += "word" + std::to_string(x >> 20) + ((x >> 8) & 1 ? " " : "\n");
    }
    data.resize(2 << 20);
    std::ofstream(src + "/text/t" + std::to_string(i) + ".txt", std::ios::binary) << data;
  }
  const std::string cmd = "cd '" + src + "' && zip -q -r ../volume.zip bin text";
  if (system(cmd.c_str()) != 0) abort();
  std::filesystem::remove_all(src);
  printf("volume: %.1f MiB\n", double(std::filesystem::file_size(gDisc + "/volume.zip")) / (1 << 20));

  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", gDisc.c_str());
  hostSetSettings(&s);
  hostDvdRescan();

  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  ResManager::create();
  ResourceManager->searchPath("/");
  const char* path = nullptr;
  for (ResourceObject* o = ResourceManager->findMatch("volume/*", &path); o;
       o = ResourceManager->findMatch("volume/*", &path, o)) {
    gMembers.push_back(path);
    gTotalBytes += o->fileSize;
  }
}

std::vector<U8>& sink() {
  static std::vector<U8> buf(64 << 10);
  return buf;
}

void BM_ResourceManager(benchmark::State& state) {
  for (auto _ : state) {
    U64 total = 0;
    for (const std::string& m : gMembers) {
      Stream* s = ResourceManager->openStream(m.c_str());
      if (!s) {
        state.SkipWithError("open failed");
        return;
      }
      const U32 size = ResourceManager->getSize(m.c_str());
      U32 done = 0;
      while (done < size) {
        const U32 n = std::min<U32>(U32(sink().size()), size - done);
        if (!s->read(n, sink().data())) break;
        done += n;
      }
      total += done;
      ResourceManager->closeStream(s);
    }
    if (total != gTotalBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(sink().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gTotalBytes));
}

void BM_UnzipP(benchmark::State& state) {
  const std::string cmd = "unzip -p '" + gDisc + "/volume.zip' > /dev/null";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gTotalBytes));
}

// Keeps each run's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The preloaded volume needs 64 MiB of MEM2; the arenas are sized by the first allocation,
  // which happens before main, so the setting must be in the environment from the start.
  if (!getenv("KALVO_MEM2_MB")) {
    setenv("KALVO_MEM2_MB", "192", 1);
    execv("/proc/self/exe", argv);
    perror("execv");
    return 1;
  }
  makeVolume();
  printf("members: %zu, %.1f MiB uncompressed\n", gMembers.size(), double(gTotalBytes) / (1 << 20));
  benchmark::RegisterBenchmark("ResourceManager/members", BM_ResourceManager)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("unzip -p", BM_UnzipP)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double unzip = reporter.times["unzip -p"];
  if (unzip > 0 && reporter.times.count("ResourceManager/members"))
    printf("ratio ResourceManager / unzip -p: %.2f\n", reporter.times["ResourceManager/members"] / unzip);
  benchmark::Shutdown();
  ResManager::destroy();
  std::filesystem::remove_all(gDisc);
  return 0;
}
