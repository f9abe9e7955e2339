// The relight's sun pass (TerrainProxy::lightVector) over the 256 x 256 hills at 8 units a square
// (four round hills of 625 units, the content of tools/terWriter.py's "hills", made here by
// TerrainFile::makeTestHills), the sun at azimuth 30 and elevation 35, with four static boxes
// (4 x 4 x 12, on the valley floor) casting: their shadow volumes in the tree and their squares
// marked, as the proxy's light step does. At generate level 0 and level 2; each figure the best of
// three passes. Prints `sun pass level <n>: <x> ms (limit ...)` and the squares the boxes marked; the level 0 limit (1,500 ms) is
// stated, as no peer exists for this march.
#include <stdio.h>

#include "../benchClock.h"
#include "../terrain/hillsBench.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/gBitmap.h"
#include "lighting/relightProxies.h"
#include "net/netStringTable.h"
#include "scene/sceneGraph.h"
#include "terrain/sun.h"
#include "terrain/terrainBlock.h"

namespace {

// The boxes' shadows as the light step builds them for a static shape: the faces toward the sun
// into the tree, the squares they may cover marked.
U32 gMarked = 0;

void castBoxes(SceneLighting::TerrainProxy& proxy, const LightInfo& light, const Point3F& origin) {
  gMarked = 0;
  const Point3F corners[4] = {Point3F(300, 300, 0), Point3F(1700, 300, 0), Point3F(300, 1700, 0),
                              Point3F(1000, 1000, 0)};
  for (const Point3F& c : corners) {
    MatrixF at(true);
    at.setPosition(origin + c);
    const Box3F box(Point3F(-2, -2, 0), Point3F(2, 2, 12), true);
    Vector<PlaneF> planes;
    relightBoxShadowPlanes(box, at, Point3F(1, 1, 1), &light, planes);
    Vector<U16> squares;
    if (proxy.getShadowedSquares(planes, squares))
      for (U16 s : squares)
        proxy.squareShadowMask.set(s);
    gMarked += squares.size();
    // The four side faces and the lid, as polygons facing away from the sun.
    for (U32 f = 0; f < 5; f++) {
      static const U32 kFaces[5][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {1, 5, 7, 3}};
      ShadowVolumeBSP::SVPoly* poly = proxy.shadowVolumeTree->createPoly();
      for (U32 k = 0; k < 4; k++) {
        const U32 i = kFaces[f][k];
        Point3F p((i & 4) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                  (i & 1) ? box.max.z : box.min.z);
        at.mulP(p);
        poly->mWinding[poly->mWindingCount++] = p;
      }
      Point3F n;
      mCross(poly->mWinding[0] - poly->mWinding[1], poly->mWinding[2] - poly->mWinding[1], &n);
      n.normalize();
      if (mDot(n, light.mDirection) >= 0.0f) {  // turned away from the sun
        proxy.shadowVolumeTree->recyclePoly(poly);
        continue;
      }
      poly->mPlane = PlaneF(-n.x, -n.y, -n.z, mDot(poly->mWinding[1], n));
      proxy.shadowVolumeTree->buildPolyVolume(poly, &light);
      proxy.shadowVolumeTree->insertPoly(&proxy.shadowVolumeTree->root, poly);
    }
  }
}

double sunPass(TerrainBlock* block, const LightInfo& light, S32 level) {
  Con::setIntVariable("$pref::sceneLighting::terrainGenerateLevel", level);
  double best = 1e30;
  for (int run = 0; run < 3; run++) {
    SceneLighting::TerrainProxy proxy(block);
    proxy.init();
    LightInfo sun = light;
    proxy.preLight(&sun);
    proxy.shadowVolumeTree = new ShadowVolumeBSP;
    castBoxes(proxy, sun, block->getPosition());
    const double t0 = benchNow();
    proxy.lightVector(&sun);
    const double t = benchNow() - t0;
    best = t < best ? t : best;
  }
  return best * 1e3;
}

}  // namespace

int main() {
  startHillsBench();
  TerrainBlock* block = newHillsBlock();
  if (!block->registerObject()) {
    fprintf(stderr, "bench_terrain_relight: the block does not add\n");
    return 1;
  }
  block->lightMap = new GBitmap(512, 512, false, GBitmap::RGB5551);
  LightInfo light;
  light.mType = LightInfo::Vector;
  light.mDirection = Sun::lightDirection(30, 35);
  light.mColor = ColorF{0.7f, 0.5f, 0.2f, 1};
  light.mAmbient = ColorF{0.2f, 0.3f, 0.1f, 1};
  printf("sun pass level 0: %.1f ms (limit 1500)\n", sunPass(block, light, 0));
  printf("squares marked by the boxes: %u\n", gMarked);
  printf("sun pass level 2: %.1f ms (no limit: 16 times the samples)\n", sunPass(block, light, 2));
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  ResManager::destroy();
  return 0;
}
