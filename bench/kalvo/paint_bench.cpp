// The paint projector's per-frame costs, against stated budgets (no peer does this work):
//   measure W=128   one frame's measurements on a 128 x 128 projection: GetFillPercentage(127),
//                   the nine pattern tests (brush and painted masks with the coverage check, and
//                   the tool's texel, for red, green and blue) and one snap of range 8;
//                   budget 20 us
//   measure W=512   the same on a 512 x 512 projection (a 512 mask image); budget 300 us
//   paint step W=128  one brush stroke: the painted mask takes the last stroke, the brush (the
//                   demo brush's coarsest detail) is rasterised from the light, applied to the
//                   coverage and the coverage texture uploaded again; budget 300 us
// The projections carry a realistic frame's paint: a brush stroke and a drawn line. The device
// is the GPU stand-in, started as the program starts it; the disc is a temporary copy of the demo
// disc's paint shapes and pictures with a 512 mask and pattern written by tools/pngWriter.py.
// Prints one line per measure, "<name>: <x> us (budget <b> us)".
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/benchTimes.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/objects/staticShape.h"
#include "graphics/textureManager.h"
#include "graphics/wiiglDevice.h"
#include "kalvo/projection.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "tests/src/graphics/deviceStart.h"

namespace {

std::string gDisc;
StaticShape* gBrush = nullptr;
const Point3F kLight(0, -10, 8);

const char* const kPictures = R"(
import sys
sys.path.insert(0, sys.argv[1] + "/tools")
import pngWriter
d = sys.argv[2]
pngWriter.write(d + "/mask512.png", 512, 512, lambda x, y: (255 if x >= 384 else 0,), grey=True)
pngWriter.write(d + "/pattern512.png", 512, 512, lambda x, y: (255 if x < 256 else 0,
                255 if y < 256 else 0, 0, 255))
)";

bool makeDisc() {
  char tmpl[] = "/tmp/kalvo-bench-paint-XXXXXX";
  gDisc = mkdtemp(tmpl);
  namespace fs = std::filesystem;
  const std::string source = KALVO_SOURCE_DIR;
  fs::create_directories(gDisc + "/kalvo.game");
  fs::copy(source + "/disc/kalvo.game/shapes", gDisc + "/kalvo.game/shapes");
  fs::copy(source + "/disc/kalvo.game/paint", gDisc + "/kalvo.game/paint");
  std::ofstream(gDisc + "/pictures.py") << kPictures;
  const std::string cmd = "/usr/bin/python3 " + gDisc + "/pictures.py " + source + " " + gDisc +
                          "/kalvo.game/paint";
  if (system(cmd.c_str()) != 0)
    return false;
  HostSettings s = *hostSettings();
  snprintf(s.disc, sizeof(s.disc), "%s", gDisc.c_str());
  hostSetSettings(&s);
  hostDvdRescan();
  return true;
}

// A frame's paint: one brush stroke at the light's centre and one line.
void paintAFrame(Projection& p) {
  const F32 w = F32(p.getWidth());
  p.setRadius(8);
  p.setLightMatrices(Point3F(0, 1, 0), kLight);
  p.beginRenderToBitmap();
  p.renderToBitmap(gBrush, gBrush->getRenderTransform(), kLight, Point3F(1, 1, 1));
  p.endRenderToBitmap(255, Additive);
  p.DrawLine(Point3F(w * 0.1f, 0, w * 0.1f), Point3F(w * 0.8f, 0, w * 0.3f), w / 64, 200,
             Additive);
  p.beginRenderToBitmap();
  p.renderToBitmap(gBrush, gBrush->getRenderTransform(), kLight, Point3F(1, 1, 1));
  p.endRenderToBitmap(255, Additive);
}

U32 measureFrame(const Projection& p) {
  const F32 w = F32(p.getWidth());
  U32 sink = p.GetFillPercentage(127);
  for (U8 c = 0; c < 3; c++) {
    sink += p.TestPattern(c, 1, true);
    sink += p.TestPattern(c, 1, false);
    sink += p.TestPattern(c, Point2I(S32(w / 2), S32(w / 2)));
  }
  Point3F out;
  sink += p.SnapPointToPattern(1, Point3F(w * 0.6f, 0, w * 0.6f), out, 8, 1.0f);
  return sink;
}

void BM_Measure(benchmark::State& state) {
  const bool big = state.range(0) == 512;
  Projection p(big ? "kalvo.game/paint/mask512.png" : nullptr, nullptr,
               big ? "kalvo.game/paint/pattern512.png" : "kalvo.game/paint/pattern.png",
               Additive);
  if (p.getWidth() != S32(state.range(0))) {
    state.SkipWithError("the projection is not of the bench's size");
    return;
  }
  paintAFrame(p);
  for (auto _ : state)
    benchmark::DoNotOptimize(measureFrame(p));
}
BENCHMARK(BM_Measure)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_PaintStep(benchmark::State& state) {
  Projection p(nullptr, nullptr, "kalvo.game/paint/pattern.png", Additive);
  p.setRadius(8);
  p.setLightMatrices(Point3F(0, 1, 0), kLight);
  for (auto _ : state) {
    p.beginRenderToBitmap();
    p.renderToBitmap(gBrush, gBrush->getRenderTransform(), kLight, Point3F(1, 1, 1));
    p.endRenderToBitmap(3, Additive);
  }
  if (p.TestPattern(0, 0, true) != 528)
    state.SkipWithError("the brush did not paint its 528 red texels");
}
BENCHMARK(BM_PaintStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  Platform::initConsole();
  if (!makeDisc()) {
    fprintf(stderr, "bench_paint: the pictures could not be written\n");
    return 1;
  }
  deviceStart();
  GL_Init();
  ResManager::create();
  registerShapeResourceConstructor();
  registerBitmapResourceConstructors();
  TextureManager::create();
  TSShapeInstance::init();
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock StaticShapeData(BenchBrush) "
                "{ shapeFile = \"kalvo.game/shapes/brush.dts\"; };"
                "new StaticShape(Brush) { dataBlock = BenchBrush; position = \"0 -2 8\"; };");
  if (!Sim::findObject("Brush", gBrush) || !gBrush->getShapeInstance()) {
    fprintf(stderr, "bench_paint: no brush\n");
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char* run;
    const char* name;
    double budget;
  } lines[] = {{"BM_Measure/128", "measure W=128", 20},
               {"BM_Measure/512", "measure W=512", 300},
               {"BM_PaintStep", "paint step W=128", 300}};
  for (const auto& l : lines)
    if (reporter.times.count(l.run))
      printf("%s: %.1f us (budget %.0f us)\n", l.name, reporter.times[l.run], l.budget);
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  std::filesystem::remove_all(gDisc);
  return 0;
}
