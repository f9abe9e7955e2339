// The set-up the vehicle tests share: the demo crate (2 x 2 x 2 on z = 0 round its origin, one
// collision hull) as the test vehicle's shape, the demo ground (its top at z = 0) as a static
// three-space object, the demo player, vehicle blockers, a tap on the console's print lines, and the resource
// manager over "base". Ticks are called directly.
#ifndef KALVO_TESTS_GAME_VEHICLES_VEHICLETESTWORLD_H
#define KALVO_TESTS_GAME_VEHICLES_VEHICLETESTWORLD_H

#include <stdio.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/moveManager.h"
#include "game/objects/tsStatic.h"
#include "game/vehicles/vehicleBlocker.h"
#include "net/netInterface.h"
#include "platform/consoleLink.h"
#include "shapes/tsShape.h"
#include "../../net/netTestSupport.h"
#include "../gameTestEnv.h"
#include "../shapeDiscFolder.h"
#include "testVehicle.h"

class VehicleTest : public GameTest {
protected:
  static void SetUpTestSuite() {
    if (FrameAllocator::getHighWaterMark() == 0)  // the shape reader's scratch space
      FrameAllocator::startUp(3 * 1024 * 1024);
    sDisc = new ShapeDiscFolder({"crate.dts", "crate_wood.png", "ground.dts", "ground_grass.png",
                                 "player.dts", "player_suit.png", "player_head.png"});
    hostDvdRescan();
  }
  static void TearDownTestSuite() {
    delete sDisc;
    sDisc = nullptr;
  }
  void SetUp() override {
    GameTest::SetUp();
    ResManager::create();
    registerShapeResourceConstructor();
    ResourceManager->searchPath("base");
    sLines.clear();
    mSavedTap = Con::getPrintTap();
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { sLines.push_back(line); });
  }
  void TearDown() override {
    Con::setPrintTap(mSavedTap);
    GameTest::TearDown();
    ResManager::destroy();
  }

  // `datablock TestVehicleData(<name>) { shapeFile = crate; <fields> };`, or null.
  static TestVehicleData* vehicleData(const char* name, const char* fields = "") {
    Con::evaluatef("datablock TestVehicleData(%s) { shapeFile = \"base/world/crate.dts\"; %s };",
                   name, fields);
    TestVehicleData* db = nullptr;
    Sim::findObject(name, db);
    return db;
  }
  // A registered test vehicle at pos (a client copy when client is set).
  static TestVehicle* vehicle(VehicleData* data, const Point3F& pos, bool client = false) {
    TestVehicle* v = new TestVehicle;
    if (client)
      v->makeClientObject();
    v->setDataBlock(data);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    v->setTransform(mat);
    adopt(v);
    return v;
  }
  static TSStatic* ground() {
    TSStatic* obj = new TSStatic;
    obj->setDataField(StringTable->insert("shapeName"), nullptr, "base/world/ground.dts");
    EXPECT_TRUE(obj->registerObject());
    Sim::getRootGroup()->addObject(obj);
    return obj;
  }
  static VehicleBlocker* blocker(const Point3F& pos, const char* dimensions) {
    VehicleBlocker* b = new VehicleBlocker;
    b->setDataField(StringTable->insert("dimensions"), nullptr, dimensions);
    MatrixF mat(true);
    mat.setColumn(3, pos);
    b->setTransform(mat);
    EXPECT_TRUE(b->registerObject());
    Sim::getRootGroup()->addObject(b);
    return b;
  }
  // The local client and its server connection over the demo interface, the move queue emptied.
  static void connectLocalPair(GameConnection** client, GameConnection** server) {
    if (!GNet)
      new DemoNetInterface;
    MoveManager::reset();
    *client = new GameConnection;
    (*client)->registerObject();
    ASSERT_STREQ((*client)->connectLocal(), "");
    *server = GameConnection::getLocalClientConnection();
  }
  static void ticks(GameBase* obj, U32 n, const Move* move = nullptr) {
    for (U32 i = 0; i < n; i++)
      obj->processTick(move);
  }
  static U32 printed(const char* text) {
    U32 n = 0;
    for (const std::string& line : sLines)
      n += line.find(text) != std::string::npos;
    return n;
  }

  static ShapeDiscFolder* sDisc;
  static std::vector<std::string> sLines;
  Con::PrintTap mSavedTap = nullptr;
};

#endif
