// 10,000 particles per 640 x 480 frame: 500 emitters of 20 additive billboards with one 64 x 64
// texture, on a 25 x 20 grid 30 units in front of a camera at the origin looking along +y (90
// degrees across, 4:3). The engine's frame is the particles' step (every emitter's advanceTime
// of 1/60 s: ageing, drag, wind, gravity, keys) and the client scene's frame (renderScene: the
// emitters' translucent images, their billboards through the device and the GPU stand-in), then
// the wait for the GPU. Mesa's llvmpipe (one thread) draws the same quads, built from the same
// particles, with the same blending.
//
// Prints "particle frame fps: F" (step and drawing), "ratio particles/mesa: R" (the engine's
// drawing over Mesa's) and "particle step ns: S" (per particle, update and ageing alone).
// Targets: R <= 1.5 and S <= 60. Best of five runs of 50 frames each.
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
#include "fx/particle.h"
#include "fx/particleEmitter.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "net/netStringTable.h"
#include "particles_bench.h"
#include "scene/sceneGraph.h"

namespace {

constexpr int kColumns = 25, kRows = 20, kPerEmitter = 20;
constexpr int kFrames = 50;
constexpr F32 kStep = 1.0f / 60.0f;

// A soft white disc: alpha falls from 255 at the centre to 0 at the edge.
std::vector<uint32_t> sparkTexels() {
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const float dx = (x + 0.5f - 32) / 32, dy = (y + 0.5f - 32) / 32;
      const float d = 1.0f - (dx * dx + dy * dy);
      const uint32_t a = d <= 0 ? 0 : uint32_t(d * 255.0f);
      texels[size_t(y * 64 + x)] = (a << 24) | 0xFFFFFFu;
    }
  return texels;
}



}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  fxBenchStart(argv, false);
  particleEmittersInstallHooks();
  ParticleEngine::init();

  Con::evaluate("datablock ParticleData(BenchSpark) { lifetimeMS = 30000; dragCoefficient = 0.5;"
                " gravityCoefficient = 0.01; inheritedVelFactor = 0;"
                " colors[0] = \"1 0.6 0.2 1\"; colors[1] = \"1 0.3 0.1 0.5\";"
                " sizes[0] = 1.0; sizes[1] = 0.8; times[0] = 0; times[1] = 1; };"
                "datablock ParticleEmitterData(BenchEmitter) { particles = \"BenchSpark\";"
                " ejectionPeriodMS = 100; ejectionVelocity = 0.2; velocityVariance = 0; };");
  ParticleData* spark = nullptr;
  ParticleEmitterData* data = nullptr;
  if (!Sim::findObject("BenchSpark", spark) || !Sim::findObject("BenchEmitter", data)) {
    fprintf(stderr, "bench_particles: the datablocks do not declare\n");
    return 1;
  }
  const std::vector<uint32_t> texels = sparkTexels();
  spark->textureList[0] =
      TextureHandle("bench/spark", fxBenchBitmap(texels), ParticleData::TextureKind, false);

  std::vector<ParticleEmitter*> emitters;
  for (int row = 0; row < kRows; row++)
    for (int col = 0; col < kColumns; col++) {
      ParticleEmitter* e = new ParticleEmitter(0);
      if (!e->onNewDataBlock(data) || !e->registerObject()) {
        fprintf(stderr, "bench_particles: an emitter does not register\n");
        return 1;
      }
      const Point3F at(-20.0f + 40.0f * F32(col) / (kColumns - 1), 30.0f,
                       -14.0f + 28.0f * F32(row) / (kRows - 1));
      e->emitParticles(at, Point3F(0, -1, 0), 0.6f, Point3F(0, 0, 0), kPerEmitter);
      e->processTick(nullptr);  // the box round the new particles, as the next tick makes it
      emitters.push_back(e);
    }
  U32 count = 0;
  for (ParticleEmitter* e : emitters)
    count += e->getParticleCount();
  if (count != U32(kColumns * kRows * kPerEmitter)) {
    fprintf(stderr, "bench_particles: %u particles instead of %d\n", count,
            kColumns * kRows * kPerEmitter);
    return 1;
  }

  fxBenchSetView();
  F32 projection[16];
  wiiglGetFloatv(GL_PROJECTION_MATRIX, projection);
  void* copyDest = wiiglGpuAlloc(640 * 480 * 2);
  auto step = [&] {
    for (ParticleEmitter* e : emitters)
      e->advanceTime(kStep);
  };
  U32 lit = 0;  // pixels the warm-up frame drew (the frame buffer before its copy)
  auto draw = [&](bool check = false) { fxBenchDrawScene(copyDest, check ? &lit : nullptr); };
  std::vector<MesaParticle> quads(count);
  auto gather = [&] {
    size_t i = 0;
    for (ParticleEmitter* e : emitters)
      for (const Particle* p = e->getParticles(); p; p = p->next) {
        MesaParticle& q = quads[i++];
        q.pos[0] = p->pos.x;
        q.pos[1] = p->pos.y;
        q.pos[2] = p->pos.z;
        q.half = p->size * 0.5f;
        q.color[0] = p->color.red;
        q.color[1] = p->color.green;
        q.color[2] = p->color.blue;
        q.color[3] = p->color.alpha;
      }
  };
  step();  // a new particle's colour and size come with its first update
  deviceClearFrame(GXColor{0, 0, 0, 255});  // depth starts at the far end, as after a frame
  draw(true);  // warm-up: pools, textures, the fog texture
  if (lit < 640 * 480 / 20) {
    fprintf(stderr, "bench_particles: the particles cover %u pixels only\n", lit);
    return 1;
  }
  const bool mesa = mesaParticlesStart(texels);
  if (mesa) {
    gather();
    mesaParticlesFrame(projection, quads);
  }

  const FxBenchBest best = fxBenchBestOfFive(kFrames, step, draw, [&] {
    if (!mesa)
      return 0.0;
    const double t0 = benchNow();
    for (int f = 0; f < kFrames; f++) {
      gather();
      mesaParticlesFrame(projection, quads);
    }
    return benchNow() - t0;
  });
  const double bestStep = best.step, bestDraw = best.draw, bestMesa = best.mesa;
  printf("pixels covered: %u\n", lit);
  printf("particle frame fps: %.1f\n", kFrames / (bestStep + bestDraw));
  if (mesa)
    printf("ratio particles/mesa: %.3f\n", bestDraw / bestMesa);
  else
    printf("ratio particles/mesa: (no software GL)\n");
  printf("particle step ns: %.1f\n", bestStep * 1e9 / (double(kFrames) * count));

  for (ParticleEmitter* e : emitters)
    e->deleteObject();
  ParticleEngine::destroy();
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return 0;
}
