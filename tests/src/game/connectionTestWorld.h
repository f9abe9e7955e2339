// The set-up the game connection, camera and demo tests share: a net interface, the resource
// manager over "base" with the shape loader, and the move state reset.
#ifndef KALVO_TESTS_GAME_CONNECTIONTESTWORLD_H
#define KALVO_TESTS_GAME_CONNECTIONTESTWORLD_H

#include <gtest/gtest.h>

#include "../net/netTestSupport.h"
#include "core/resManager.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "gameTestSupport.h"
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

// The local client and server pair with a camera of the datablock "CamData" at `at` as the
// control object (adopted by the test), ghosting on, after 400 ms of game steps.
inline void connectCameraPair(const Point3F& at, GameConnection** client,
                              GameConnection** server) {
  *client = new GameConnection;
  (*client)->registerObject();
  ASSERT_STREQ((*client)->connectLocal(), "");
  *server = GameConnection::getLocalClientConnection();
  ASSERT_NE(*server, nullptr);
  CameraData* camData = nullptr;
  ASSERT_TRUE(Sim::findObject("CamData", camData));
  Camera* cam = new Camera;
  cam->setDataBlock(camData);
  adopt(cam);
  cam->setPosition(at, Point3F(0, 0, 0));
  (*server)->setControlObject(cam);
  (*server)->activateGhosting();
  gameStep(400);
}

#endif
