// renderScene over N client objects in view (10^3 and 10^4): the whole frame of the scene layer
// (the root state, the fog texture, the traversal with the container query, the potential
// render list and every object's preparation, the sort, the translucent BSP and the draw walk)
// on objects whose renderObject draws nothing, so the figure is the scene layer's own cost.
//
// The objects are 1-unit boxes on a jittered grid inside the view of a camera at the origin
// looking along +y (90 degrees across, 4:3), 10 to 90 units away: 70% opaque with sort keys,
// 20% translucent point images, 10% translucent late images. After one warm-up frame, the best
// of three runs, each the mean time of 10 frames.
//
// Prints `frame N=<n>: <ns> ns/object` per N. Targets: at most 1,000 ns per object at 10^4, and
// the 10^4 figure at most 1.2 x the 10^3 one.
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
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class BenchBox : public SceneObject {
public:
  void place(const Point3F& pos, U32 kind, U32 key) {
    mNetworkFlags |= GhostFlag;
    mTypeMask = 1;
    mObjBox = Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
    MatrixF mat(true);
    mat.setPosition(pos);
    setTransform(mat);
    setRenderTransform(mat);
    mKind = kind;
    mKey = key;
    addToScene();
  }
  bool prepRenderImage(SceneState* state, U32 key, U32, bool) override {
    if (isLastState(state, key))
      return false;
    setLastState(state, key);
    if (!state->isObjectRendered(this))
      return false;
    SceneRenderImage* image = new SceneRenderImage;
    image->obj = this;
    image->textureSortKey = mKey;
    if (mKind == 1) {
      image->isTranslucent = true;
      image->sortType = SceneRenderImage::Point;
      state->setImageRefPoint(this, image);
    } else if (mKind == 2) {
      image->isTranslucent = true;
      image->sortType = SceneRenderImage::EndSort;
    }
    state->insertRenderImage(image);
    return false;
  }
  void renderObject(SceneState*, SceneRenderImage*) override { sDrawn++; }
  U32 mKind = 0;
  U32 mKey = 0;
  static U32 sDrawn;
};
U32 BenchBox::sDrawn = 0;

void setView() {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000, false);
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
}

// A run is the mean of this many frames; the figure is the best of three runs.
constexpr U32 kFramesPerRun = 10;

bool runSize(U32 n) {
  MRandomLCG random(12345);
  std::vector<BenchBox*> boxes(n);
  for (U32 i = 0; i < n; i++) {
    const F32 y = 10.0f + 80.0f * random.randF();
    const F32 x = (random.randF() * 1.6f - 0.8f) * y;
    const F32 z = (random.randF() * 1.2f - 0.6f) * y;
    const F32 r = random.randF();
    boxes[i] = new BenchBox;
    boxes[i]->place(Point3F(x, y, z), r < 0.7f ? 0 : (r < 0.9f ? 1 : 2), random.randI() & 1023);
  }
  setView();
  gClientSceneGraph->renderScene(1);  // warm-up: pools, the fog texture
  double best = 1e30;
  bool allDrawn = true;
  for (U32 run = 0; run < 3; run++) {
    const double t0 = now();
    for (U32 frame = 0; frame < kFramesPerRun; frame++) {
      BenchBox::sDrawn = 0;
      gClientSceneGraph->renderScene(1);
      allDrawn = allDrawn && BenchBox::sDrawn == n;
    }
    const double t = (now() - t0) / kFramesPerRun;
    best = t < best ? t : best;
  }
  printf("frame N=%u: %.0f ns/object%s\n", n, best * 1e9 / n,
         allDrawn ? "" : " (not every object was drawn)");
  for (BenchBox* b : boxes) {
    b->removeFromScene();
    delete b;
  }
  return allDrawn;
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
  bool ok = true;
  for (U32 n : {1000u, 10000u})
    ok = runSize(n) && ok;
  SceneGraph::destroyGraphs();
  return ok ? 0 : 1;
}
