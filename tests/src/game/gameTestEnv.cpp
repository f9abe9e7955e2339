#include "gameTestEnv.h"

#include "console/console.h"
#include "core/iTickable.h"
#include "scene/sceneGraph.h"
#include "../net/netTestSupport.h"

void GameTest::SetUp() {
  netTestStartOnce();
  Sim::init();
  SceneGraph::createGraphs();
  gServerProcessList.resetTime();
  gClientProcessList.resetTime();
  ITickable::resetTimes();
  TestTicker::log.clear();
  data = datablock("TickData");
  ASSERT_NE(data, nullptr);
}

void GameTest::TearDown() {
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  EXPECT_EQ(gServerProcessList.count(), 0u) << "server objects left on the list";
  EXPECT_EQ(gClientProcessList.count(), 0u) << "client objects left on the list";
}

TestTicker* GameTest::ticker(S32 tag, bool client) {
  TestTicker* t = new TestTicker;
  t->tag = tag;
  if (client)
    t->makeClientObject();
  t->setDataBlock(data);
  adopt(t);
  return t;
}

GameBaseData* GameTest::datablock(const char* name, const char* fields) {
  // A datablock body needs at least one field.
  Con::evaluatef("datablock GameBaseData(%s) { %s };", name, fields[0] ? fields : "category = \"\";");
  GameBaseData* db = nullptr;
  Sim::findObject(name, db);
  return db;
}
