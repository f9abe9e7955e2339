// The foliage replicator's culling: 20,000 billboards of 0.5 to 3 units scattered over a disc
// of radius 256, sorted into the quad tree at CullResolution 16 (depth 5), seen from 1,000
// random views (camera inside or near the disc, any heading, a slight pitch, far plane 30 to
// 150). "ours" collects the visible leaves through the tree and keeps each billboard once (by
// its frame serial, as drawing does); "brute" tests every billboard's own box against the same
// five planes. The billboards of ours that pass their own test must be exactly brute's set, else
// the bench exits 1. Prints `foliage cull us: ours A, brute B, ratio R` (microseconds per view;
// target R <= 0.25).
#include <math.h>
#include <stdio.h>

#include <vector>

#include "../benchClock.h"
#include "fx/fxFoliageQuadTree.h"
#include "math/mRandom.h"

int main() {
  constexpr U32 kCount = 20000, kViews = 1000;
  constexpr F32 kRadius = 256.0f;
  MRandomLCG rng(2024);
  std::vector<fxFoliageItem> storage(kCount);
  Vector<fxFoliageItem*> items;
  Box3F world(Point3F(-kRadius - 2, -kRadius - 2, -2), Point3F(kRadius + 2, kRadius + 2, 8), true);
  for (fxFoliageItem& item : storage) {
    const F32 r = kRadius * sqrtf(rng.randF());
    const F32 a = rng.randF(0.0f, 6.2831853f);
    item.transform.setPosition(Point3F(r * cosf(a), r * sinf(a), rng.randF(-1, 1)));
    item.height = rng.randF(0.5f, 3);
    item.width = item.height;
    item.setBox(0.1f, 0.2f);
    items.push_back(&item);
  }
  Vector<fxFoliageQuadrantNode*> nodes;
  fxFoliageTree::Build build;
  build.nodes = &nodes;
  fxFoliageTree::buildTree(build, world, fxFoliageTree::depthFor(U32(kRadius), 16), items);

  const MatrixF identity(true);
  double ours = 0, brute = 0;
  U32 serial = 0, bad = 0;
  std::vector<fxFoliageItem*> kept, seen;
  fxFoliageRenderList list;
  for (U32 view = 0; view < kViews; view++) {
    const Point3F camera(rng.randF(-300, 300), rng.randF(-300, 300), rng.randF(1, 20));
    MatrixF cameraToWorld(Point3F(rng.randF(-0.3f, 0.3f), 0.0f, rng.randF(0.0f, 6.2831853f)));
    cameraToWorld.setPosition(camera);
    list.setupClipPlanes(camera, cameraToWorld, -1, 1, -0.75f, 0.75f, 1, rng.randF(30, 150));

    double t0 = benchNow();
    list.visibleSet.clear();
    list.CompileVisibleSet(nodes[0], identity, false);
    serial++;
    kept.clear();
    for (fxFoliageItem* item : list.visibleSet) {
      if (item->lastFrameSerial == serial)
        continue;
      item->lastFrameSerial = serial;
      kept.push_back(item);
    }
    ours += benchNow() - t0;

    t0 = benchNow();
    seen.clear();
    for (fxFoliageItem* item : items)
      if (list.IsQuadrantVisible(Box3F(item->minCorner, item->maxCorner, true), identity))
        seen.push_back(item);
    brute += benchNow() - t0;

    // Ours, each billboard then tested on its own, is brute's set (both in item order by
    // marking: serial + 1 marks brute's).
    serial++;
    for (fxFoliageItem* item : seen)
      item->lastFrameSerial = serial;
    U32 agreed = 0;
    for (fxFoliageItem* item : kept) {
      const bool own =
          list.IsQuadrantVisible(Box3F(item->minCorner, item->maxCorner, true), identity);
      if (own) {
        agreed += item->lastFrameSerial == serial;
        if (item->lastFrameSerial != serial)
          bad++;
      }
    }
    if (agreed != seen.size())
      bad++;
  }
  for (fxFoliageQuadrantNode* n : nodes)
    delete n;
  const double a = ours / kViews * 1e6, b = brute / kViews * 1e6;
  printf("foliage cull us: ours %.2f, brute %.2f, ratio %.3f\n", a, b, a / b);
  if (bad) {
    printf("foliage cull: %u views disagree with the brute-force set\n", bad);
    return 1;
  }
  return 0;
}
