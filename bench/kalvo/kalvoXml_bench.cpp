// Loading an order of 16 tasks of 8 steps (1 + 16 + 128 files, 145 loads) from a temporary disc
// through KalvoOrder::load, against TinyXML parsing the same 145 texts from memory: the loader's
// own cost is the disc stream, the buffer and the records. Also one step lookup in a gameplay list
// of 32 fields, as a script asks per frame.
//
// Prints, after the table, the load time divided by the parse-only time.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "bench/benchTimes.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "kalvo/kalvoOrder.h"
#include "platform/platform.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace {

// The load check in BM_LoadOrder expects exactly kTasks * kSteps = 128 steps, and the files are
// generated from the same two constants, so both follow a change here.
constexpr U32 kTasks = 16;
constexpr U32 kSteps = 8;
constexpr U32 kFields = 32;
std::string gDisc;
std::vector<std::string> gTexts;  // every file's text, order file first

// Writes one file below the temporary disc and keeps the same bytes in gTexts, so that
// BM_ParseOnly parses exactly what BM_LoadOrder reads. Each path must be written once, since a
// repeat would replace the file but add a second text.
void putFile(const std::string& rel, const std::string& text) {
  const std::filesystem::path p = std::filesystem::path(gDisc) / rel;
  std::filesystem::create_directories(p.parent_path());
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before anything reads it.
  std::ofstream(p, std::ios::binary) << text;
  gTexts.push_back(text);
}

// Each value is t * 1000 + s * 10 + f: task 2, step 3, field 17 gives 2047. Values can repeat
// between steps (step 0 field 10 and step 1 field 0 both add 10), but keys are unique within the
// gameplay list.
std::string stepText(U32 t, U32 s) {
  std::string text = "<?xml version=\"1.0\"?>\n<step>\n  <tool>brush</tool>\n  <gameplay>\n";
  for (U32 f = 0; f < kFields; f++)
    text += "    <variable key=\"key" + std::to_string(f) + "\" value=\"" +
            std::to_string(t * 1000 + s * 10 + f) + "\"/>\n";
  // "time" follows the kFields generated keys, so the gameplay list holds 33 variables.
  text += "    <variable key=\"time\" value=\"5\"/>\n  </gameplay>\n  <visual>\n"
          "    <variable key=\"radius\" value=\"8\"/>\n    <variable key=\"radius_wii\" "
          "value=\"6\"/>\n  </visual>\n</step>\n";
  return text;
}

void makeDisc() {
  // mkdtemp replaces the X's in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/kalvo-bench-xml-XXXXXX";
  gDisc = mkdtemp(tmpl);
  std::string order = "<?xml version=\"1.0\"?>\n<order>\n  <building>theater</building>\n"
                      "  <name>$Bench::id</name>\n  <tasks>\n";
  for (U32 t = 0; t < kTasks; t++)
    order += "    <task>tasks/t" + std::to_string(t) + ".xml</task>\n";
  putFile("kalvo.game/data/encargos/theater.xml", order + "  </tasks>\n</order>\n");
  for (U32 t = 0; t < kTasks; t++) {
    std::string task = "<?xml version=\"1.0\"?>\n<task>\n  <name>$Bench::id</name>\n"
                       "  <score>100</score>\n  <briefing>\n    <descriptions>\n"
                       "      <description color=\"255 128 0\">$Bench::id</description>\n"
                       "    </descriptions>\n  </briefing>\n  <steps>\n";
    for (U32 s = 0; s < kSteps; s++)
      task += "    <step>steps/t" + std::to_string(t) + "_" + std::to_string(s) + ".xml</step>\n";
    putFile("kalvo.game/data/tasks/t" + std::to_string(t) + ".xml", task + "  </steps>\n</task>\n");
    for (U32 s = 0; s < kSteps; s++)
      putFile("kalvo.game/data/steps/t" + std::to_string(t) + "_" + std::to_string(s) + ".xml",
              stepText(t, s));
  }
  // Starts from a copy of the current settings, so only the disc path changes.
  HostSettings hs = *hostSettings();
  snprintf(hs.disc, sizeof(hs.disc), "%s", gDisc.c_str());
  hostSetSettings(&hs);
  // The rescan comes after the files are written and the path is set, so that it sees the finished
  // tree.
  hostDvdRescan();
}

void BM_LoadOrder(benchmark::State& state) {
  KalvoOrder order;
  for (auto _ : state) {
    // The same order object is loaded on every iteration, so the exact count would also catch
    // steps left over from the previous load.
    if (!order.load("theater") || order.totalStepCount() != kTasks * kSteps) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(gTexts.size()));
}

void BM_ParseOnly(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& text : gTexts) {
      // A new document per text puts its construction and destruction inside the timing.
      TiXmlDocument doc;
      doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
      benchmark::DoNotOptimize(doc.FirstChild());
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(gTexts.size()));
}

void BM_StepLookup(benchmark::State& state) {
  KalvoOrder order;
  // Loading and choosing the step stay outside the loop, so only the lookup is timed.
  order.load("theater");
  order.setStepCurrent(3);
  for (auto _ : state)
    benchmark::DoNotOptimize(order.lookupStep(&KalvoOrder::Step::gameplay, "key17"));
}

// This and BM_ParseOnly share a unit because main divides one time by the other.
BENCHMARK(BM_LoadOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepLookup);

}  // namespace

int main(int argc, char** argv) {
  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  Platform::initConsole();
  // The order and task files give $Bench::id as their names and descriptions, so it has a value
  // before the first load.
  Con::setVariable("$Bench::id", "7");
  makeDisc();
  benchmark::Initialize(&argc, argv);
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark filter on the command line can leave either one out, and then there is no ratio to
  // print.
  if (reporter.times.count("BM_LoadOrder") && reporter.times.count("BM_ParseOnly"))
    printf("load / parse only: %.2f\n",
           reporter.times["BM_LoadOrder"] / reporter.times["BM_ParseOnly"]);
  Con::shutdown();
  std::filesystem::remove_all(gDisc);
  return 0;
}
