// The decal manager's frame over N decals (256, the default limit, and 10^4): one preparation
// (the image, ageing and fading every decal, the sort by datablock after the adds) and the draw
// (the batches of four datablocks, half of them self-illuminated, through the real GL-like
// device). The decals are 0.2-unit quads on a wall 50 units in front of the camera, each added at
// its own virtual millisecond so every preparation fades a part of them. After one warm-up
// frame, the best of three runs, each the mean time of 20 frames; the queue is re-added before
// each run, so each run's first frame sorts.
//
// Prints `decals N=<n>: prepare <ns> ns/decal, frame <ns> ns/decal` per N: the preparation
// alone, and the whole frame (the preparation, building the batches and the device's own work:
// the GPU stand-in executes the draws on this thread). Targets: the preparation at most 50 ns per
// decal at 10^4; the frame's cost per decal at 10^4 no more than at 256 (the batches amortise
// the state changes).
#include <stdio.h>

#include <chrono>
#include <vector>

#include "../../tests/src/graphics/deviceStart.h"
#include "../benchArenas.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mRandom.h"
#include "platform/platform.h"
#include "scene/decalManager.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr U32 kFramesPerRun = 20;

void fill(U32 n, DecalData* const* data) {
  MRandomLCG random(79);
  for (U32 i = 0; i < n; i++) {
    const Point3F at((random.randF() - 0.5f) * 80.0f, 50.0f, (random.randF() - 0.5f) * 60.0f);
    gDecalManager->addDecal(at, Point3F(0, -1, 0), data[random.randI() & 3]);
    Platform::advanceTime(1);
  }
}

struct Figures {
  double prepare;  // ns per decal
  double frame;    // ns per decal
};

Figures runSize(U32 n, DecalData* const* data, SceneState* state) {
  DecalManager::smMaxNumDecals = S32(n);
  static U32 key = 1;
  Figures best = {1e30, 1e30};
  for (U32 run = 0; run < 4; run++) {  // run 0 warms up
    for (U32 k = 0; k < 4; k++)
      gDecalManager->dataDeleted(data[k]);
    fill(n, data);
    double prepare = 0;
    const double t0 = now();
    for (U32 frame = 0; frame < kFramesPerRun; frame++) {
      const double p0 = now();
      gDecalManager->prepRenderImage(state, ++key, 0, false);
      prepare += now() - p0;
      gDecalManager->renderDecal();
    }
    GXDrawDone();
    const double scale = 1e9 / kFramesPerRun / n;
    const Figures f = {prepare * scale, (now() - t0) * scale};
    if (run && f.frame < best.frame)
      best = f;
  }
  printf("decals N=%u: prepare %.0f ns/decal, frame %.0f ns/decal\n", n, best.prepare, best.frame);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  benchRestartWithLargeArenas(argv);
  _StringTable::create();
  Con::init();
  Sim::init();
  deviceStart();
  SceneGraph::createGraphs();
  decalManagerCreate();
  DecalData* data[4];
  for (U32 k = 0; k < 4; k++) {
    data[k] = new DecalData;
    data[k]->sizeX = data[k]->sizeY = 0.1f;
    data[k]->lifeSpan = 1000000;
    data[k]->selfIlluminated = (k & 1) != 0;
  }
  MatrixF modelview(true);
  static FogVolume none[1] = {};
  SceneState* state = new SceneState(nullptr, 1, -1, 1, -0.75, 0.75, 1, 1000,
                                     RectI(0, 0, 640, 480), Point3F(0, 0, 0), modelview, 500,
                                     1000, ColorF{0, 0, 0, 1}, 0, none, TextureHandle(), 1.0f);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000, false);
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  const Figures small = runSize(256, data, state);
  const Figures large = runSize(10000, data, state);
  delete state;
  decalManagerDestroy();
  for (DecalData* d : data)
    delete d;
  SceneGraph::destroyGraphs();
  const bool ok = large.prepare <= 50.0 && large.frame <= small.frame;
  if (!ok)
    printf("decals: over the target\n");
  return ok ? 0 : 1;
}
