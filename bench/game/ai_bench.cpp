// One server tick of 64 AI players walking to destinations among static boxes: each player's
// getAIMove (the turn, the walk in the body frame, the stuck test), its line-of-sight ray to an
// aim object and the player's own tick (move, swept position update).
//
// The floor is eight demo grounds (disc/world/ground.dts, 40 x 40 at z = 0) side by side along x.
// 64 lanes run along y, 4 units apart; in 50 of the gaps between them stand four demo crates
// (2 x 2 x 2, 200 in all) that the players pass within half a unit of. Each player walks from
// y = -18 towards y = 18 and aims at the player of the next lane, whose line the crates cut now
// and then (so both line-of-sight callbacks run). Between runs of ticks, outside the timing, the
// players are put back at their start. Ticks are the player's processTick, as the server's
// process list runs it for a player no connection drives.
//
// Prints `ai players N=64: <t> us per tick`, best of three runs, with the limit (no peer exists):
// 1,500 us in the Release build, a fifth of the 8 ms tick. Exit status 1 when a player did not
// walk (its state or position says it never left its start).
#include <stdio.h>
#include <stdlib.h>

#include "../benchClock.h"
#include "demoDiscBench.h"
#include "console/console.h"
#include "game/ai/aiPlayer.h"
#include "scene/sceneGraph.h"

namespace {

constexpr U32 kPlayers = 64;
constexpr U32 kBoxGaps = 50;
constexpr F32 kLaneSpacing = 4.0f;
constexpr F32 kFirstLane = -126.0f;
constexpr U32 kWarmTicks = 50;
constexpr U32 kTimedTicks = 1000;
constexpr U32 kTicksPerWalk = 250;  // 2 s of walking, then back to the start
constexpr double kLimitUs = 1500.0;

struct Result {
  double tickUs;
  bool walked;
};

Point3F laneStart(U32 i) { return Point3F(kFirstLane + kLaneSpacing * F32(i), -18, 0); }

Result run() {
  Sim::init();
  SceneGraph::createGraphs();
  Con::evaluate("datablock PlayerData(BenchAIData) { shapeFile = \"world/player.dts\";"
                " mass = 9; maxForwardSpeed = 10; };"
                "datablock StaticShapeData(BenchCrate) { shapeFile = \"world/crate.dts\"; };"
                "function BenchAIData::onReachDestination(%db, %obj) {}"
                "function BenchAIData::onMoveStuck(%db, %obj) {}"
                "function BenchAIData::onTargetEnterLOS(%db, %obj) {}"
                "function BenchAIData::onTargetExitLOS(%db, %obj) {}",
                false, nullptr);
  for (S32 g = 0; g < 8; g++)
    Con::evaluatef("new TSStatic() { shapeName = \"world/ground.dts\"; position = \"%d 0 0\"; };",
                   -140 + 40 * g);
  for (U32 gap = 0; gap < kBoxGaps; gap++)
    for (S32 row = 0; row < 4; row++)
      Con::evaluatef("new StaticShape() { dataBlock = BenchCrate; position = \"%g %d 0\"; };",
                     kFirstLane + kLaneSpacing * (F32(gap) + 0.5f), -12 + 8 * row);
  PlayerData* data = nullptr;
  Sim::findObject("BenchAIData", data);
  if (!data) {
    printf("the player datablock is missing\n");
    exit(1);
  }
  AIPlayer* players[kPlayers];
  for (U32 i = 0; i < kPlayers; i++) {
    players[i] = new AIPlayer;
    players[i]->setDataBlock(data);
    MatrixF mat(true);
    mat.setColumn(3, laneStart(i));
    players[i]->setTransform(mat);
    if (!players[i]->registerObject()) {
      printf("an AI player was refused\n");
      exit(1);
    }
  }
  auto restart = [&]() {
    for (U32 i = 0; i < kPlayers; i++) {
      MatrixF mat(true);
      mat.setColumn(3, laneStart(i));
      players[i]->setTransform(mat);
      players[i]->setVelocity(Point3F(0, 0, 0));
      Point3F dest = laneStart(i);
      dest.y = 18;
      players[i]->setMoveDestination(dest, true);
      players[i]->setAimObject(players[(i + 1) % kPlayers]);
    }
  };

  Result res;
  res.walked = true;
  double seconds = 0;
  for (U32 t = 0; t < kWarmTicks + kTimedTicks; t++) {
    if (t % kTicksPerWalk == 0) {
      if (t > 0)
        for (U32 i = 0; i < kPlayers; i++)
          res.walked = res.walked && players[i]->getPosition().y > laneStart(i).y + 5;
      restart();
    }
    const double t0 = benchNow();
    for (U32 i = 0; i < kPlayers; i++)
      players[i]->processTick(nullptr);
    if (t >= kWarmTicks)
      seconds += benchNow() - t0;
  }
  res.tickUs = seconds * 1e6 / kTimedTicks;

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
    best.walked = best.walked && again.walked;
    if (again.tickUs < best.tickUs)
      best.tickUs = again.tickUs;
  }
  printf("ai players N=%u: %.1f us per tick (limit %.0f us)%s\n", kPlayers, best.tickUs, kLimitUs,
         best.tickUs > kLimitUs ? ": over the limit" : "");
  if (!best.walked)
    printf("an AI player did not walk\n");
  return best.walked ? 0 : 1;
}
