// One player's swept position update per tick: walking and sliding along a row of boxes, and at
// rest.
//
// The server's container holds 1,000 static shapes on the demo crate (disc/world/crate.dts,
// 2 x 2 x 2): a row of 100 side by side along y whose faces are at x = 0.6, and 900 more in a
// grid away from it. A player (the demo player's box, 1 x 1 x 2.3) starts at the row's first
// crate and is pushed at (2, 10, 0) units per second, so every tick sweeps into the row's faces
// and slides along them; at the row's end it is put back. The working list is refreshed before
// each update, outside the timing, as the tick does it first. Then the same player at rest.
//
// Prints `player updatePos: walk <a> us, rest <b> us` per tick, best of three runs, with the
// limits (no peer exists: 64 players must fit well inside one 8 ms tick): walk 15 us and rest
// 1 us in the Release build. Exit status 1 when the walk left the row's side.
#include <stdio.h>
#include <stdlib.h>

#include "../benchClock.h"
#include "demoDiscBench.h"
#include "console/console.h"
#include "game/player/player.h"
#include "scene/sceneGraph.h"

namespace {

constexpr U32 kRow = 100;
constexpr U32 kGrid = 30;  // 30 x 30 more crates
constexpr U32 kWarmTicks = 100;
constexpr U32 kTimedTicks = 2000;
constexpr double kWalkLimitUs = 15.0;
constexpr double kRestLimitUs = 1.0;
constexpr F32 kTick = 0.008f;

struct Result {
  double walkUs;
  double restUs;
  bool besideTheRow;
};

Result run() {
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock PlayerData(BenchPlayerData) { shapeFile = \"world/player.dts\";"
                " mass = 9; };"
                "datablock StaticShapeData(BenchCrate) { shapeFile = \"world/crate.dts\"; };",
                false, nullptr);
  for (U32 i = 0; i < kRow; i++)
    Con::evaluatef("new StaticShape() { dataBlock = BenchCrate; position = \"1.6 %u 0\"; };",
                   i * 2);
  for (U32 i = 0; i < kGrid; i++)
    for (U32 j = 0; j < kGrid; j++)
      Con::evaluatef("new StaticShape() { dataBlock = BenchCrate; position = \"%u %u 0\"; };",
                     20 + i * 4, j * 4);
  PlayerData* data = nullptr;
  Sim::findObject("BenchPlayerData", data);
  if (!data) {
    printf("the player datablock is missing\n");
    exit(1);
  }
  Player* p = new Player;
  p->setDataBlock(data);
  p->registerObject();

  const Point3F start(0, 0, 0.5f);
  auto place = [&](const Point3F& pos) {
    MatrixF mat(true);
    mat.setColumn(3, pos);
    p->setTransform(mat);
  };
  place(start);
  Result res;
  res.besideTheRow = true;

  double seconds = 0;
  for (U32 t = 0; t < kWarmTicks + kTimedTicks; t++) {
    if (p->getPosition().y > F32(kRow * 2 - 4))
      place(start);
    p->setVelocity(Point3F(2, 10, 0));
    p->updateWorkingCollisionSet();
    const double t0 = benchNow();
    p->updatePos(kTick);
    if (t >= kWarmTicks)
      seconds += benchNow() - t0;
    res.besideTheRow = res.besideTheRow && p->getPosition().x < 0.6f - 0.5f + 1e-3f;
  }
  res.walkUs = seconds * 1e6 / kTimedTicks;

  p->setVelocity(Point3F(0, 0, 0));
  p->updateWorkingCollisionSet();
  seconds = 0;
  for (U32 t = 0; t < kTimedTicks; t++) {
    const double t0 = benchNow();
    p->updatePos(kTick);
    seconds += benchNow() - t0;
  }
  res.restUs = seconds * 1e6 / kTimedTicks;

  Sim::shutdown();
  SceneGraph::destroyGraphs();
  return res;
}

}  // namespace

int main(int, char** argv) {
  startDemoDiscBench(argv);

  Result best = run();
  for (U32 rep = 0; rep < 2; rep++) {
    const Result again = run();
    best.besideTheRow = best.besideTheRow && again.besideTheRow;
    if (again.walkUs < best.walkUs)
      best.walkUs = again.walkUs;
    if (again.restUs < best.restUs)
      best.restUs = again.restUs;
  }
  printf("player updatePos: walk %.2f us, rest %.3f us (limits %.0f us and %.0f us)%s\n",
         best.walkUs, best.restUs, kWalkLimitUs, kRestLimitUs,
         best.walkUs > kWalkLimitUs || best.restUs > kRestLimitUs ? ": over the limit" : "");
  if (!best.besideTheRow)
    printf("the player went into the row\n");
  return best.besideTheRow ? 0 : 1;
}
