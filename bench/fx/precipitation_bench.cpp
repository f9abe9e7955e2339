// 5,000 drops per 640 x 480 frame: a client copy of a Precipitation (box 60 x 60 x 40, stretched
// quads: useTrueBillboards false, collision off) round an observer camera at the origin looking
// along +y (90 degrees across, 4:3), over the real local connection pair. The engine's frame is
// the drops' tick (movement, wrap, the front test) and their interpolation, then the client
// scene's frame (renderScene: the precipitation's translucent image, its quads through the
// device and the GPU stand-in) and the wait for the GPU. Mesa's llvmpipe (one thread) draws the
// same quads, taken from the same drops, with the same blending.
//
// Prints "precip frame fps: F" (tick and drawing), "ratio precip/mesa: R" (the engine's drawing
// over Mesa's) and "precip tick ns: T" (per drop and tick with collision on over a ground of two
// triangles, whose ray each wrapped drop casts). Targets: R <= 1.5 and T <= 400. Best of five.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "../benchArenas.h"
#include "../benchClock.h"
#include "fxBench.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "fx/precipitation.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "net/netInterface.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "precipitation_bench.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"

// The ground of the tick's rays: two triangles spanning 1,000 x 1,000 at z = -10, seen by the
// drops' ray mask as a static TS object (a client-side object, in the client container).
class BenchGround : public SceneObject {
  typedef SceneObject Parent;

public:
  BenchGround() {
    mTypeMask |= 0x1000000;
    mNetworkFlags |= GhostFlag;
  }
  DECLARE_CONOBJECT(BenchGround);
  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    mObjBox = Box3F(Point3F(-500, -500, -11), Point3F(500, 500, -9), true);
    resetWorldBox();
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    Parent::onRemove();
  }
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override {
    static const Point3F kTriangles[2][3] = {
        {{-500, -500, -10}, {500, -500, -10}, {500, 500, -10}},
        {{-500, -500, -10}, {500, 500, -10}, {-500, 500, -10}}};
    for (const auto& tri : kTriangles) {
      // The segment against the triangle's plane (z = -10), then the point inside its edges.
      const F32 dz = end.z - start.z;
      if (dz == 0.0f)
        continue;
      const F32 t = (tri[0].z - start.z) / dz;
      if (t < 0.0f || t > 1.0f)
        continue;
      const Point3F p = start + (end - start) * t;
      bool inside = true;
      for (int e = 0; e < 3 && inside; e++) {
        const Point3F& a = tri[e];
        const Point3F& b = tri[(e + 1) % 3];
        inside = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0.0f;
      }
      if (inside) {
        info->t = t;
        info->normal.set(0, 0, 1);
        info->object = this;
        return true;
      }
    }
    return false;
  }
};
IMPLEMENT_CONOBJECT(BenchGround);

namespace {

constexpr int kFrames = 50;
constexpr int kTicks = 200;


// A 4 x 4 atlas of soft white streaks (alpha falling off from each cell's middle column).
std::vector<uint32_t> dropTexels() {
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const int d = abs(x % 16 - 8);
      const uint32_t a = d >= 4 ? 0 : uint32_t(255 - 60 * d);
      texels[size_t(y * 64 + x)] = (a << 24) | 0xFFFFFFu;
    }
  return texels;
}


// The frame step's game order for `ms`, in 8 ms frames.
void step(U32 ms) {
  while (ms > 0) {
    const U32 frame = ms < 8 ? ms : 8;
    ms -= frame;
    Platform::advanceTime(frame);
    serverProcess(frame);
    GNet->processServer();
    Sim::advanceTime(frame);
    clientProcess(frame);
    GNet->processClient();
  }
}


}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  fxBenchStart(argv, true);
  new DemoNetInterface;

  const std::vector<uint32_t> texels = dropTexels();
  TextureHandle atlas("bench/drops", fxBenchBitmap(texels), PrecipitationData::TextureKind, false);
  Con::evaluate("datablock CameraData(BenchCamData) { mass = 1; };"
                "datablock PrecipitationData(BenchRain) { dropTexture = \"bench/drops\";"
                " dropSize = 0.2; useTrueBillboards = false; };");
  CameraData* camData = nullptr;
  if (!Sim::findObject("BenchCamData", camData)) {
    fprintf(stderr, "bench_precipitation: the datablocks do not declare\n");
    return 1;
  }
  GameConnection* client = new GameConnection;
  client->registerObject();
  const char* error = client->connectLocal();
  GameConnection* server = GameConnection::getLocalClientConnection();
  if (error[0] || !server) {
    fprintf(stderr, "bench_precipitation: no local connection (%s)\n", error);
    return 1;
  }
  Camera* cam = new Camera;
  cam->setDataBlock(camData);
  cam->registerObject();
  cam->setPosition(Point3F(0, 0, 0), Point3F(0, 0, 0));
  server->setControlObject(cam);
  server->activateGhosting();
  Con::evaluate("new Precipitation(BenchPrecip) { dataBlock = BenchRain; numDrops = 5000;"
                " boxWidth = 60; boxHeight = 40; doCollision = false; rotateWithCamVel = false; };");
  Precipitation* precip = nullptr;
  Sim::findObject("BenchPrecip", precip);
  step(500);
  const S32 index = precip ? server->getGhostIndex(precip) : -1;
  Precipitation* ghost =
      index < 0 ? nullptr : dynamic_cast<Precipitation*>(client->resolveGhost(index));
  if (!ghost || ghost->getDropCount() != 5000u) {
    fprintf(stderr, "bench_precipitation: no client copy with 5000 drops\n");
    return 1;
  }

  fxBenchSetView();
  F32 projection[16], modelview[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, projection);
  wiiglGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  void* copyDest = wiiglGpuAlloc(640 * 480 * 2);
  auto tick = [&] {
    ghost->processTick(nullptr);
    ghost->interpolateTick(0.0f);
  };
  U32 lit = 0;
  auto draw = [&](bool check = false) { fxBenchDrawScene(copyDest, check ? &lit : nullptr); };
  std::vector<MesaDropQuad> quads;
  auto gather = [&] {
    quads.clear();
    const Point3F camera(0, 0, 0);
    for (const Raindrop* d = ghost->getDrops(); d; d = d->next) {
      if (!d->toRender)
        continue;
      Point3F right, up;
      ghost->dropAxes(d, camera, Point3F(0, 0, 0), Point3F(0, 0, 0), &right, &up);
      const Point3F& p = d->renderPosition;
      const Point3F c[4] = {p + right + up, p - right + up, p - right - up, p + right - up};
      const Point2F* uv = ghost->dropTexCoords(d->texCoordIndex);
      MesaDropQuad q;
      for (int k = 0; k < 4; k++) {
        q.corner[k][0] = c[k].x;
        q.corner[k][1] = c[k].y;
        q.corner[k][2] = c[k].z;
        q.uv[k][0] = uv[k].x;
        q.uv[k][1] = uv[k].y;
      }
      quads.push_back(q);
    }
  };
  tick();
  deviceClearFrame(GXColor{0, 0, 0, 255});
  draw(true);  // warm-up: pools, the texture
  if (lit < 640 * 480 / 200) {
    fprintf(stderr, "bench_precipitation: the drops cover %u pixels only\n", lit);
    return 1;
  }
  const bool mesa = mesaPrecipStart(texels);
  if (mesa) {
    gather();
    mesaPrecipFrame(projection, modelview, quads);
  }

  const FxBenchBest best = fxBenchBestOfFive(kFrames, tick, draw, [&] {
    double mesaTime = 0;
    if (mesa)
      for (int f = 0; f < kFrames; f++) {
        gather();  // outside the timing
        const double t0 = benchNow();
        mesaPrecipFrame(projection, modelview, quads);
        mesaTime += benchNow() - t0;
      }
    return mesaTime;
  });
  const double bestTick = best.step, bestDraw = best.draw, bestMesa = best.mesa;
  const size_t drawn = quads.size();

  // The tick with collision on over the ground.
  BenchGround* ground = new BenchGround;
  ground->registerObject();
  ghost->doCollision = true;
  double bestCollide = 1e30;
  for (int run = 0; run < 5; run++) {
    const double t0 = benchNow();
    for (int t = 0; t < kTicks; t++)
      ghost->processTick(nullptr);
    const double t1 = benchNow() - t0;
    bestCollide = t1 < bestCollide ? t1 : bestCollide;
  }

  printf("pixels covered: %u, quads drawn: %zu\n", lit, drawn);
  printf("precip frame fps: %.1f\n", kFrames / (bestTick + bestDraw));
  if (mesa)
    printf("ratio precip/mesa: %.3f\n", bestDraw / bestMesa);
  else
    printf("ratio precip/mesa: (no software GL)\n");
  printf("precip tick ns: %.1f\n", bestCollide * 1e9 / (double(kTicks) * 5000.0));

  ground->deleteObject();
  client->deleteObject();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
