// The set-up the game connection, camera and demo tests share: a net interface, the resource
// manager over "base" with the shape loader, and the move state reset.
#ifndef KALVO_TESTS_GAME_CONNECTIONTESTWORLD_H
#define KALVO_TESTS_GAME_CONNECTIONTESTWORLD_H

#include "core/resManager.h"
#include "game/moveManager.h"
#include "net/netInterface.h"
#include "shapes/tsShape.h"

inline void startConnectionTestWorld() {
  if (!GNet)
    new DemoNetInterface;
  ResManager::create();
  registerShapeResourceConstructor();
  ResourceManager->searchPath("base");
  MoveManager::reset();
}

#endif
