// bench_message_vector: "pushBackLine" of N lines of 60 bytes (a "http://" match in every tenth)
// into a message vector watched by a message view 400 px wide (Kalvo Mono 14) in a scroll
// control kept at the bottom, on one core: every append finds the line's matches, wraps it,
// builds its pieces, updates the line sums, resizes the view and scrolls it to the bottom.
// For N = 10^3 and 10^5. Prints
//   append per line N=1000: A us
//   append per line N=100000: B us                (target B <= 20)
//   growth append 100000/1000: G                  (per-line cost ratio, target <= 1.5)
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../benchArenas.h"
#include "../graphics/ratio_reporter.h"
#include "benchGuiEngine.h"
#include "console/console.h"
#include "console/simBase.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/tools/guiMessageVectorCtrl.h"
#include "gui/tools/messageVector.h"

namespace {

struct Engine {
  bool ready = false;
  GuiCanvas* canvas = nullptr;
  GuiScrollCtrl* scroll = nullptr;
  GuiMessageVectorCtrl* view = nullptr;
};

Engine& engine() {
  static Engine e;
  if (e.ready) return e;
  benchGuiStartEngine();
  Con::evaluate(
      "$GUI::fontCacheDirectory = \"fonts\";"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Mono\"; fontSize = 14;"
      "  fontColor = \"230 230 230 255\"; };"
      "new GuiControl(BenchRoot) { extent = \"640 480\";"
      "  new GuiScrollCtrl(BenchScroll) { extent = \"418 300\"; hScrollBar = \"alwaysOff\";"
      "    vScrollBar = \"alwaysOn\";"
      "    new GuiMessageVectorCtrl(BenchView) { position = \"1 1\"; extent = \"400 17\";"
      "      allowedMatches[0] = \"http\"; }; }; };");
  e.canvas = new GuiCanvas;
  Canvas = e.canvas;
  e.canvas->registerObject("Canvas");
  GuiControl* root = nullptr;
  Sim::findObject("BenchRoot", root);
  e.canvas->setContentControl(root);
  Sim::findObject("BenchScroll", e.scroll);
  Sim::findObject("BenchView", e.view);
  if (!e.scroll || !e.view || !e.view->isAwake()) {
    fprintf(stderr, "bench_message_vector: the view did not wake\n");
    exit(1);
  }
  e.ready = true;
  return e;
}

// Line n: 60 bytes; every tenth carries a match.
void lineText(char* buf, size_t size, S32 n) {
  if (n % 10 == 0)
    snprintf(buf, size, "%06d see http://example.org/page/%06d for the news ....", n, n % 1000000);
  else
    snprintf(buf, size, "%06d player %03d says: nothing to see here, carry on please", n, n % 1000);
  buf[60] = 0;
}

void BM_Append(benchmark::State& state) {
  Engine& e = engine();
  const S32 n = S32(state.range(0));
  char text[128];
  for (auto _ : state) {
    state.PauseTiming();
    MessageVector* v = new MessageVector;
    v->registerObject();
    e.view->attach(v);
    state.ResumeTiming();
    for (S32 i = 0; i < n; i++) {
      lineText(text, sizeof(text), i);
      v->pushBackLine(text, i);
    }
    state.PauseTiming();
    if (!e.scroll->isScrolledToBottom() || e.view->getNumMessages() != U32(n)) {
      fprintf(stderr, "bench_message_vector: the view did not follow the vector\n");
      exit(1);
    }
    e.view->detach();
    v->deleteObject();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_Append)->Arg(1000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The arenas faulted in at start, as the game runs (the tests turn it off): otherwise the
  // largest size would pay the host's first touch of its pages.
  setenv("KALVO_PREFAULT", "on", 0);
  benchRestartWithLargeArenas(argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto time = [&](const char* name) {
    auto t = reporter.times.find(name);
    return t == reporter.times.end() ? 0.0 : t->second;
  };
  // Times are in milliseconds per iteration.
  const double a = time("BM_Append/1000/iterations:50") * 1000.0 / 1000;
  const double b = time("BM_Append/100000/iterations:5") * 1000.0 / 100000;
  if (a > 0) printf("append per line N=1000: %.3f us\n", a);
  if (b > 0) printf("append per line N=100000: %.3f us (target <= 20)\n", b);
  if (a > 0 && b > 0) printf("growth append 100000/1000: %.3f (target <= 1.5)\n", b / a);
  benchmark::Shutdown();
  return 0;
}
