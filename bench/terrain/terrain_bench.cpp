// Terrain collision queries against peers on the same data: the "hills" field (four round hills of
// 625 units, tools/terWriter.py's "hills", made here by TerrainFile::makeTestHills) at 8 units a
// square, without tile, so the block is its home 256 x 256 squares: 131,072 triangles.
//
// Rays: 10^5 fixed random segments of 100 and of 2,000 units (10% of them vertical) over the
// field; ours is TerrainBlock::castRay (the grid map's quad-tree descent), the peer Embree's
// rtcIntersect1 over the same triangles (the scene built once, before timing). The nearest hit
// must agree for every segment (hit or miss, and t to 0.01 units along it; a hit within 0.001
// units of a triangle's edge may fall to either side): otherwise the bench exits 1.
// Poly lists: 10^4 random boxes of 16 x 16 squares and random height ranges; ours is
// TerrainBlock::buildPolyList (the shared-corner cache), the peer a brute force adding every
// square's two triangles after a raw-height range test; the lists must be identical polygon by
// polygon.
//
// Frame: TerrainRender::buildTextures + renderBlock over the same field (no materials: the
// images are black) on the real device and the GPU stand-in, a 90 degree view 640 x 480 with the
// visible distance 500, from three camera poses, each drawn once first so that its square
// textures are cached; the time of a frame includes waiting for the GPU (GXDrawDone).
//
// Prints "terrain ray<L>: ours <a> us, embree <b> us, ratio <r>, agree <k>/<k>" for L = 100 and
// 2000, "terrain polylist: ours <a> us, brute <b> us, ratio <r>, agree <k>/<k>" and "terrain
// frame: <ms> ms, chunks <n>, vertices <v>" (the mean of the poses, best of three batches of ten
// frames each). Targets: ratio <= 4 at 100 units, <= 8 at 2,000, and <= 1 for poly lists; a frame
// in at most 8 ms in a Release build (a stated limit: the traversal has no like-for-like peer).
// Best of three batches.
//
// Relight: TerrainBlock::relight of the 512 x 512 light map at level 0 under a low sun against an
// Embree occlusion ray from every lexel towards the light; prints "terrain relight: ours <a> ms,
// embree <b> ms, ratio <r>, agree <p>%". Target ratio <= 1 (the sweep touches each lexel once).
//
// Fluid frame: a water surface at 100 over the whole 256 x 256 squares of the hills (8 x 8-square
// blocks), the eye 20 units above it in the valley between the four hills, the frustum open; one
// frame's mesh (quad tree, block builders, vertex set-up) and specular colours, without drawing.
// Prints "fluid frame: <a> ms, <v> vertices, <t> triangles (limit 4 ms)", best of 20 frames.
#include <math.h>
#include <stdio.h>

#include <random>
#include <vector>

#include "../../tests/src/graphics/deviceStart.h"
#include "../../tests/src/terrain/relightPeer.h"
#include "../benchClock.h"
#include "hillsBench.h"
#include "collision/concretePolyList.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "net/netStringTable.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "terrain/fluid.h"
#include "terrain/terrainBlock.h"
#include "terrain/terrainRender.h"
#include "tests/embreeTriangles.h"

using namespace Terrain;

namespace {

constexpr F32 kSquare = 8.0f;
constexpr F32 kField = 256 * kSquare;

struct Segment {
  Point3F a, b;
};

// The block's home squares as Embree triangles, split as the grid map splits them.
EmbreeTriangles* embreeOf(TerrainFile* f) { return relightPeer::triangles(f, kSquare); }

bool nearEdge(const Point3F& p) {
  const F32 fx = p.x / kSquare - floorf(p.x / kSquare), fy = p.y / kSquare - floorf(p.y / kSquare);
  const F32 d = fminf(fminf(fminf(fx, 1 - fx), fminf(fy, 1 - fy)),
                      fminf(fabsf(fx - fy), fabsf(fx + fy - 1)));
  return d * kSquare < 1e-3f;
}

std::vector<Segment> segments(F32 length, U32 count, U32 seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<F32> pos(0.0f, kField), z(0.0f, 700.0f), unit(-1.0f, 1.0f),
      kind(0.0f, 1.0f);
  std::vector<Segment> out;
  while (out.size() < count) {
    Segment s;
    // One draw per statement, so the segments are the same under every compiler.
    s.a.x = pos(rng);
    s.a.y = pos(rng);
    s.a.z = z(rng);
    if (kind(rng) < 0.1f) {
      s.b = s.a - Point3F(0, 0, length);
    } else {
      Point3F d;
      d.x = unit(rng);
      d.y = unit(rng);
      d.z = unit(rng) * 0.6f - 0.2f;
      if (d.lenSquared() < 1e-4f)
        continue;
      d.normalize();
      s.b = s.a + d * length;
    }
    out.push_back(s);
  }
  return out;
}

void rays(TerrainBlock* block, const EmbreeTriangles& embree, F32 length) {
  const std::vector<Segment> segs = segments(length, 100000, U32(length));
  U32 agree = 0;
  std::vector<F32> ours(segs.size(), -1), theirs(segs.size(), -1);
  double bestOurs = 1e30, bestTheirs = 1e30;
  for (int batch = 0; batch < 3; batch++) {
    double t0 = benchNow();
    for (size_t i = 0; i < segs.size(); i++) {
      RayInfo info;
      ours[i] = block->castRay(segs[i].a, segs[i].b, &info) ? info.t : -1;
    }
    double t1 = benchNow();
    for (size_t i = 0; i < segs.size(); i++) {
      F32 t;
      theirs[i] = embree.cast(segs[i].a, segs[i].b, &t) ? t : -1;
    }
    double t2 = benchNow();
    bestOurs = fmin(bestOurs, t1 - t0);
    bestTheirs = fmin(bestTheirs, t2 - t1);
  }
  for (size_t i = 0; i < segs.size(); i++) {
    const Segment& s = segs[i];
    const bool same = (ours[i] < 0) == (theirs[i] < 0) &&
                      (ours[i] < 0 || fabsf(ours[i] - theirs[i]) * length < 0.01f);
    const F32 t = ours[i] >= 0 ? ours[i] : theirs[i];
    if (same || (t >= 0 && nearEdge(s.a + (s.b - s.a) * t)))
      agree++;
    else
      fprintf(stderr, "ray %zu disagrees: ours %g, embree %g (%.9g %.9g %.9g -> %.9g %.9g %.9g)\n", i,
              ours[i], theirs[i], s.a.x, s.a.y, s.a.z, s.b.x, s.b.y, s.b.z);
  }
  const double a = bestOurs / segs.size() * 1e6, b = bestTheirs / segs.size() * 1e6;
  printf("terrain ray%d: ours %.3f us, embree %.3f us, ratio %.2f, agree %u/%zu\n", int(length), a,
         b, a / b, agree, segs.size());
  if (agree != segs.size())
    exit(1);
}

// The light map of a low sun (d = (0.3, -1, -0.5)) at level 0, 512 x 512 lexels: the sweep
// against an Embree occlusion ray from every lexel centre towards the light (the centres made
// before timing), best of three.
void relight(TerrainBlock* block, const EmbreeTriangles& embree) {
  if (!block->lightMap)
    block->lightMap = new GBitmap(TerrainBlock::LightMapSize, TerrainBlock::LightMapSize, false,
                                  GBitmap::RGB5551);
  Con::setIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0);
  const Point3F d(0.3f, -1.0f, -0.5f);
  const std::vector<Point3F> centres = relightPeer::lexelCentres(block);
  std::vector<U8> ours(512 * 512), theirs;
  double bestOurs = 1e30, bestTheirs = 1e30;
  for (int batch = 0; batch < 3; batch++) {
    const double t0 = benchNow();
    block->relight(ColorF{0.8f, 0.8f, 0.8f, 1}, ColorF{0.1f, 0.1f, 0.1f, 1}, d, ours.data());
    const double t1 = benchNow();
    relightPeer::litLexels(embree, centres, d, &theirs);
    const double t2 = benchNow();
    bestOurs = fmin(bestOurs, t1 - t0);
    bestTheirs = fmin(bestTheirs, t2 - t1);
  }
  size_t agree = 0;
  for (size_t i = 0; i < ours.size(); i++)
    agree += ours[i] == theirs[i];
  printf("terrain relight: ours %.3f ms, embree %.3f ms, ratio %.2f, agree %.2f%%\n",
         bestOurs * 1e3, bestTheirs * 1e3, bestOurs / bestTheirs, 100.0 * agree / ours.size());
}

// Every square's two triangles after a raw-height range test, each corner its own point (the
// box's early exits as the engine's).
void brutePolyList(TerrainBlock* block, AbstractPolyList* list, const Box3F& worldBox) {
  TerrainFile* f = block->getFilePtr();
  Box3F box = worldBox;
  block->getWorldTransform().mul(box);
  list->setTransform(&block->getTransform(), block->getScale());
  list->setObject(block);
  const S32 x0 = getMax(S32(floorf(box.min.x / kSquare)), 0);
  const S32 x1 = getMin(S32(ceilf(box.max.x / kSquare)), 256);
  const S32 y0 = getMax(S32(floorf(box.min.y / kSquare)), 0);
  const S32 y1 = getMin(S32(ceilf(box.max.y / kSquare)), 256);
  // The early exits: a box below the field's floor or above its top holds nothing.
  if (box.max.z < -0.5f || box.min.z > f->mGridMap[8]->maxHeight / 32.0f)
    return;
  const U16 zMax = U16(getMin(S32(box.max.z * 32), 65535));
  const U16 zMin = box.min.z < 0 ? 0 : U16(S32(box.min.z * 32));
  for (S32 y = y0; y < y1; y++)
    for (S32 x = x0; x < x1; x++) {
      const U16 h[4] = {f->getHeight(x, y), f->getHeight(x, y + 1), f->getHeight(x + 1, y + 1),
                        f->getHeight(x + 1, y)};
      const U16 lo = getMin(getMin(h[0], h[1]), getMin(h[2], h[3]));
      const U16 hi = getMax(getMax(h[0], h[1]), getMax(h[2], h[3]));
      if (lo > zMax || hi < zMin)
        continue;
      const S32 dx[4] = {0, 0, 1, 1}, dy[4] = {0, 1, 1, 0};
      const bool split = f->mGridMap[0][x + (y << 8)].flags & GridSquare::Split;
      const U32 tris[2][2][3] = {{{1, 2, 3}, {1, 3, 0}}, {{0, 1, 2}, {0, 2, 3}}};
      for (U32 k = 0; k < 2; k++) {
        U32 v[3];
        for (U32 c = 0; c < 3; c++) {
          const U32 corner = tris[split][k][c];
          v[c] = list->addPoint(Point3F((x + dx[corner]) * kSquare, (y + dy[corner]) * kSquare,
                                        h[corner] / 32.0f));
        }
        list->begin(0, ((U32(x) << 16) | U32(y)) * 2 + k);
        for (U32 c = 0; c < 3; c++)
          list->vertex(v[c]);
        list->plane(v[0], v[1], v[2]);
        list->end();
      }
    }
}

bool sameLists(const ConcretePolyList& a, const ConcretePolyList& b) {
  if (a.mPolyList.size() != b.mPolyList.size())
    return false;
  for (U32 i = 0; i < a.mPolyList.size(); i++) {
    const auto& p = a.mPolyList[i];
    const auto& q = b.mPolyList[i];
    if (p.surfaceKey != q.surfaceKey || p.vertexCount != q.vertexCount)
      return false;
    for (U32 v = 0; v < p.vertexCount; v++)
      if (!(a.mVertexList[a.mIndexList[p.vertexStart + v]] ==
            b.mVertexList[b.mIndexList[q.vertexStart + v]]))
        return false;
  }
  return true;
}

void polyLists(TerrainBlock* block) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<F32> pos(-kField / 2, kField / 2 - 16 * kSquare), z(-10.0f, 700.0f);
  std::vector<Box3F> boxes;
  for (U32 i = 0; i < 10000; i++) {
    Point3F lo;
    lo.x = pos(rng);
    lo.y = pos(rng);
    lo.z = z(rng);
    const F32 top = lo.z + z(rng);
    boxes.push_back(Box3F(lo, Point3F(lo.x + 16 * kSquare, lo.y + 16 * kSquare, top), true));
  }
  ConcretePolyList ours, brute;
  double bestOurs = 1e30, bestBrute = 1e30;
  for (int batch = 0; batch < 3; batch++) {
    double t0 = benchNow();
    for (const Box3F& box : boxes) {
      ours.clear();
      block->buildPolyList(&ours, box, SphereF());
    }
    double t1 = benchNow();
    for (const Box3F& box : boxes) {
      brute.clear();
      brutePolyList(block, &brute, box);
    }
    double t2 = benchNow();
    bestOurs = fmin(bestOurs, t1 - t0);
    bestBrute = fmin(bestBrute, t2 - t1);
  }
  U32 agree = 0;
  for (const Box3F& box : boxes) {
    ours.clear();
    brute.clear();
    block->buildPolyList(&ours, box, SphereF());
    brutePolyList(block, &brute, box);
    agree += sameLists(ours, brute);
  }
  const double a = bestOurs / boxes.size() * 1e6, b = bestBrute / boxes.size() * 1e6;
  printf("terrain polylist: ours %.3f us, brute %.3f us, ratio %.2f, agree %u/%zu\n", a, b, a / b,
         agree, boxes.size());
  if (agree != boxes.size())
    exit(1);
}

// One frame of the block's two render images from a camera (world space, pitch and yaw).
void drawFrame(TerrainBlock* block, const Point3F& camera, F32 pitch, F32 yaw) {
  MatrixF cam(Point3F(pitch, 0, yaw), camera);
  MatrixF view = cam;
  view.inverse();
  static FogVolume none[1] = {};
  SceneState state(nullptr, 1, -1, 1, -0.75, 0.75, 1, 2000, RectI(0, 0, 640, 480), camera, view,
                   400, 500, ColorF{0.5f, 0.5f, 0.5f, 1}, 0, none, TextureHandle(), 1.0f);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 2000);
  wiiglMatrixMode(GL_MODELVIEW);
  view.mul(block->getRenderTransform());
  dglLoadMatrix(&view);
  TerrainRender::buildTextures(block, &state);
  TerrainRender::renderBlock(block, &state);
  GXDrawDone();
}

void frames() {
  deviceStart();
  TextureManager::create();
  TerrainRender::init();
  TerrainFile* plain = new TerrainFile;
  plain->makeTestHills(0, nullptr);
  ResourceManager->add("bench/hillsPlain.ter", plain, true);
  TerrainBlock* block = new TerrainBlock;
  block->setDataField(StringTable->insert("terrainFile"), nullptr, "bench/hillsPlain.ter");
  if (!block->registerObject()) {
    fprintf(stderr, "bench_terrain: the drawn block does not add\n");
    exit(1);
  }
  block->buildMaterialMap();
  struct Pose {
    Point3F camera;
    F32 pitch, yaw;
  } poses[3] = {{Point3F(-512, -1100, 150), -0.1f, 0.0f},   // grazing towards a hill
                {Point3F(0, 0, 300), -0.6f, 0.8f},          // over the valley between hills
                {Point3F(-300, -700, 700), -1.2f, -0.4f}};  // high above the field
  U32 chunks = 0, vertices = 0;
  for (const Pose& p : poses) {
    drawFrame(block, p.camera, p.pitch, p.yaw);
    chunks += TerrainRender::mChunkCount;
    vertices += TerrainRender::mVertexCount;
  }
  double best = 1e30;
  for (int batch = 0; batch < 3; batch++) {
    const double t0 = benchNow();
    for (int i = 0; i < 10; i++)
      for (const Pose& p : poses)
        drawFrame(block, p.camera, p.pitch, p.yaw);
    best = fmin(best, (benchNow() - t0) / 30.0);
  }
  printf("terrain frame: %.3f ms, chunks %u, vertices %u\n", best * 1e3, chunks / 3, vertices / 3);
  block->deleteObject();
  TerrainRender::shutdown();
}

}  // namespace

void fluidFrame(TerrainFile* file) {
  fluid surface;
  F32 x = 0, y = 0, width = kField, height = kField, opacity = 0.75f, env = 0.4f;
  surface.SetInfo(x, y, width, height, 100.0f, 1.0f, opacity, env, 0, true, 50, 60, 0.5f, 0, 0,
                  0.1f, 0.05f, 0.5f, ColorF{1, 1, 1, 1}, 6, true, U32(kField), U32(kSquare));
  surface.SetTerrainData(file->mHeightMap);
  surface.SetEyePosition(kField / 2, kField / 2, 120.0f);
  double best = 1e30;
  bool submerged = false;
  for (int frame = 0; frame < 20; frame++) {
    const double t0 = benchNow();
    surface.BuildFrame(F32(frame) * 0.016f, submerged);
    best = fmin(best, benchNow() - t0);
  }
  printf("fluid frame: %.3f ms, %u vertices, %u triangles (limit 4 ms)\n", best * 1e3,
         fluid::getVertexCount(), fluid::getIndexCount() / 3);
}

int main() {
  TerrainFile* file = startHillsBench();
  TerrainBlock* block = newHillsBlock();
  block->setDataField(StringTable->insert("tile"), nullptr, "0");
  if (!block->registerObject()) {
    fprintf(stderr, "bench_terrain: the block does not add\n");
    return 1;
  }
  {
    EmbreeTriangles* embree = embreeOf(file);
    rays(block, *embree, 100.0f);
    rays(block, *embree, 2000.0f);
    relight(block, *embree);
    delete embree;
  }
  polyLists(block);
  frames();
  fluidFrame(file);
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  ResManager::destroy();
  return 0;
}
