// Items in motion over the demo ground and crates: the server's per-tick cost of processTick.
//
// 256 items on the demo crate shape (disc/world/crate.dts, 2 x 2 x 2) bounce with elasticity 0.8
// over the demo ground (40 x 40 at z = 0) among nine crates; between ticks, outside the timing,
// an item that came to rest or left the ground is thrown again from a spot over the ground, so
// every timed tick moves all 256. No peer: the item's box sweep (a ray, then up to three swept
// steps of its box against the cached working list) is its own scheme.
//
// Prints `items N=256: <t> ms per tick (limit 2 ms)`, the rebuilds of the working list per tick,
// and their share of the tick: the rebuild count of the timed ticks times the cost of one
// rebuild, measured apart on the same items. Best of three runs. Exit status 1 when an item
// ends below the ground it was thrown over.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "../benchClock.h"
#include "demoDiscBench.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/items/item.h"
#include "math/mRandom.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

constexpr U32 kItems = 256;
constexpr U32 kWarmTicks = 50;
constexpr U32 kTimedTicks = 500;
constexpr double kLimitMs = 2.0;

class BenchItem : public Item {
public:
  // One rebuild of the working list, as a tick does when the swept box leaves the cached one.
  void rebuildWorkingSet() {
    mWorkingQueryBox.min.x = -1.0e9f;
    updateWorkingCollisionSet(sCollisionMask, 0.008f);
  }
};

void throwItem(BenchItem* it, MRandomLCG& rnd) {
  MatrixF mat(true);
  mat.setColumn(3, Point3F(rnd.randF(-16, 16), rnd.randF(-16, 16), rnd.randF(1, 6)));
  it->setTransform(mat);
  it->setVelocity(Point3F(rnd.randF(-6, 6), rnd.randF(-6, 6), rnd.randF(-4, 8)));
}

struct Result {
  double msPerTick;
  double rebuildsPerTick;
  double rebuildShare;
  bool aboveGround;
};

Result run() {
  Sim::init();
  SceneGraph::createGraphs();
  addDemoArena("datablock ItemData(BenchItemData) { shapeFile = \"world/crate.dts\";"
               " elasticity = 0.8; friction = 0.2; };");
  ItemData* data = nullptr;
  Sim::findObject("BenchItemData", data);
  if (!data) {
    printf("the item datablock is missing\n");
    exit(1);
  }
  MRandomLCG rnd(1);
  std::vector<BenchItem*> items;
  for (U32 i = 0; i < kItems; i++) {
    BenchItem* it = new BenchItem;
    it->setDataBlock(data);
    it->registerObject();
    throwItem(it, rnd);
    items.push_back(it);
  }

  auto tickAll = [&](bool timed, double* seconds) {
    for (BenchItem* it : items) {
      const Point3F p = it->getPosition();
      if (it->isAtRest() || p.x < -19 || p.x > 19 || p.y < -19 || p.y > 19)
        throwItem(it, rnd);
    }
    const double start = timed ? benchNow() : 0;
    for (BenchItem* it : items)
      it->processTick(nullptr);
    if (timed)
      *seconds += benchNow() - start;
  };
  double seconds = 0;
  for (U32 t = 0; t < kWarmTicks; t++)
    tickAll(false, &seconds);
  const U32 rebuildsBefore = Item::sWorkingSetRebuilds;
  for (U32 t = 0; t < kTimedTicks; t++)
    tickAll(true, &seconds);
  const U32 rebuilds = Item::sWorkingSetRebuilds - rebuildsBefore;

  // The cost of one rebuild, on the same items where they are now.
  const U32 rounds = 20;
  const double start = benchNow();
  for (U32 r = 0; r < rounds; r++)
    for (BenchItem* it : items)
      it->rebuildWorkingSet();
  const double perRebuild = (benchNow() - start) / double(rounds * kItems);

  Result res;
  res.msPerTick = seconds * 1000.0 / kTimedTicks;
  res.rebuildsPerTick = double(rebuilds) / kTimedTicks;
  res.rebuildShare = seconds > 0 ? perRebuild * rebuilds / seconds : 0;
  res.aboveGround = true;
  for (BenchItem* it : items)
    res.aboveGround = res.aboveGround && it->getPosition().z > -0.01f;
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return res;
}

}  // namespace

int main(int, char** argv) {
  startDemoDiscBench(argv);

  const Result best = bestOfThreeRuns(
      run, [](const Result& a, const Result& b) { return a.msPerTick < b.msPerTick; });
  printf("items N=%u: %.3f ms per tick (limit %.0f ms)%s\n", kItems, best.msPerTick, kLimitMs,
         best.msPerTick > kLimitMs ? ": over the limit" : "");
  printf("working-list rebuilds: %.1f per tick, %.0f%% of the tick\n", best.rebuildsPerTick,
         best.rebuildShare * 100.0);
  if (!best.aboveGround)
    printf("an item ended below the ground\n");
  return best.aboveGround ? 0 : 1;
}
