// The start-up that the game benchmarks on the demo disc share: the large arenas (restarting the
// program when needed), the repository's disc/ as the disc, the string table, the console, the
// network string table, the frame allocator (the shape reader's scratch), the resource manager
// with the shape constructor and the shape instances.
#ifndef KALVO_BENCH_GAME_DEMODISCBENCH_H
#define KALVO_BENCH_GAME_DEMODISCBENCH_H

#include <stdio.h>

#include "../benchArenas.h"
#include "console/console.h"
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

#endif
