// What the effects' drawing benches share: the engine's start-up, a 64 x 64 0xAARRGGBB picture as a mipmapped bitmap,
// the 640 x 480 view of a camera at the origin looking along +y (90 degrees across, 4:3), and
// one frame of the client scene through the device and the GPU stand-in with its display copy,
// and the best of five timed runs of frames.
#ifndef KALVO_BENCH_FX_FXBENCH_H
#define KALVO_BENCH_FX_FXBENCH_H

#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "../../tests/src/graphics/deviceStart.h"
#include "../benchArenas.h"
#include "../benchClock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "net/netInterface.h"
#include "net/netStringTable.h"
#include "scene/sceneGraph.h"

// The large arenas (restarting the program when needed), llvmpipe on the calling thread, the
// string table, the frame allocator, the console, the network string table, the network (with
// `network`), the sim, the device, the scene graphs, the resource and texture managers.
inline void fxBenchStart(char** argv, bool network) {
  benchRestartWithLargeArenas(argv);
  setenv("LP_NUM_THREADS", "0", 1);
  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  NetStringTable::create();
  if (network)
    netInit();
  Sim::init();
  deviceStart();
  SceneGraph::createGraphs();
  ResManager::create();
  TextureManager::create();
}

inline GBitmap* fxBenchBitmap(const std::vector<uint32_t>& texels) {
  GBitmap* bitmap = new GBitmap(64, 64, true, GBitmap::RGBA);
  for (U32 y = 0; y < 64; y++)
    for (U32 x = 0; x < 64; x++) {
      const uint32_t t = texels[y * 64 + x];
      U8* p = bitmap->getAddress(x, y);
      p[0] = U8(t >> 16);
      p[1] = U8(t >> 8);
      p[2] = U8(t);
      p[3] = U8(t >> 24);
    }
  bitmap->extrudeMipLevels();
  return bitmap;
}

inline void fxBenchSetView() {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000, false);
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
}

// One frame of the client scene, then the display copy into `copyDest` (640 x 480 x 2 bytes of
// GPU memory) and the wait for the GPU. With `lit`, the pixels the frame drew (not black) are
// counted into it before the copy clears the frame buffer.
inline void fxBenchDrawScene(void* copyDest, U32* lit = nullptr) {
  gClientSceneGraph->renderScene(0xFFFFFFFFu);
  if (lit) {
    GXDrawDone();
    for (u32 y = 0; y < 480; y++)
      for (u32 x = 0; x < 640; x++)
        *lit += (gdPeekColor(hostGxGpu(), x, y) & 0xFFFFFFu) != 0;
  }
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  GXCopyDisp(copyDest, GX_TRUE);
  GXDrawDone();
}

// The least seconds of five runs: `step` and `draw` the summed times of their calls over the
// `frames` frames of a run, `mesa` what one run of the software GL peer took.
struct FxBenchBest {
  double step;
  double draw;
  double mesa;
};

// Five runs; each calls step() then draw() `frames` times, timing the two apart, then mesaRun(),
// which runs the peer's frames and returns their seconds (0 without a peer).
template <class Step, class Draw, class MesaRun>
FxBenchBest fxBenchBestOfFive(int frames, Step step, Draw draw, MesaRun mesaRun) {
  FxBenchBest best{1e30, 1e30, 1e30};
  for (int run = 0; run < 5; run++) {
    double stepTime = 0, drawTime = 0;
    for (int f = 0; f < frames; f++) {
      const double t0 = benchNow();
      step();
      const double t1 = benchNow();
      draw();
      const double t2 = benchNow();
      stepTime += t1 - t0;
      drawTime += t2 - t1;
    }
    const double mesaTime = mesaRun();
    best.step = stepTime < best.step ? stepTime : best.step;
    best.draw = drawTime < best.draw ? drawTime : best.draw;
    best.mesa = mesaTime < best.mesa ? mesaTime : best.mesa;
  }
  return best;
}

#endif
