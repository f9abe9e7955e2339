// The start-up that the game benchmarks on the demo disc share: the large arenas (restarting the
// program when needed), the repository's disc/ as the disc, the string table, the console, the
// network string table, the frame allocator (the shape reader's scratch), the resource manager
// with the shape constructor and the shape instances; the demo arena of ground and crates; the
// best of three runs.
#ifndef KALVO_BENCH_GAME_DEMODISCBENCH_H
#define KALVO_BENCH_GAME_DEMODISCBENCH_H

#include <stdio.h>

#include <string>

#include "../benchArenas.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "net/netStringTable.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

inline void startDemoDiscBench(char** argv) {
  benchRestartWithLargeArenas(argv);
  HostSettings settings = *hostSettings();
  snprintf(settings.disc, sizeof(settings.disc), "%s/disc", KALVO_SOURCE_DIR);
  hostSetSettings(&settings);
  hostDvdRescan();
  _StringTable::create();
  Con::init();
  NetStringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  ResManager::create();
  registerShapeResourceConstructor();
  TSShapeInstance::init();
}

// The server's demo arena: the script `datablocks`, the crate datablock BenchCrate, the demo
// ground as the TSStatic BenchGround at the origin (40 x 40 at z = 0) and nine crates on a
// 3 x 3 grid 8 apart around it.
inline void addDemoArena(const char* datablocks) {
  const std::string script =
      std::string(datablocks) +
      "datablock StaticShapeData(BenchCrate) { shapeFile = \"world/crate.dts\"; };"
      "new TSStatic(BenchGround) { shapeName = \"world/ground.dts\"; };";
  Con::evaluate(script.c_str(), false, nullptr);
  for (S32 i = -1; i <= 1; i++)
    for (S32 j = -1; j <= 1; j++)
      Con::evaluatef("new StaticShape() { dataBlock = BenchCrate; position = \"%d %d 0\"; };",
                     i * 8, j * 8);
}

// Three runs of `run`; the result of the one `faster(again, best)` prefers, its `aboveGround`
// true only when every run's was.
template <class Run, class Faster> auto bestOfThreeRuns(Run run, Faster faster) {
  auto best = run();
  for (U32 rep = 0; rep < 2; rep++) {
    const auto again = run();
    best.aboveGround = best.aboveGround && again.aboveGround;
    if (faster(again, best)) {
      const bool above = best.aboveGround;
      best = again;
      best.aboveGround = above;
    }
  }
  return best;
}

#endif
