/*
 * Builds a fresh sim and scene graphs for each test and tears them down again. The process lists,
 * tick times and ticker log are shared globals, so SetUp resets them after the sim is up and
 * before the first datablock is made. Tests then add tickers that share that datablock.
 */
#include "gameTestEnv.h"

#include "console/console.h"
#include "core/iTickable.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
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

// The counts are read last, once the sim has shut down, so an object still listed then fails the
// test.
void GameTest::TearDown() {
  Sim::shutdown();
  SceneGraph::destroyGraphs();
  EXPECT_EQ(gServerProcessList.count(), 0u) << "server objects left on the list";
  EXPECT_EQ(gClientProcessList.count(), 0u) << "client objects left on the list";
}

TestTicker* GameTest::ticker(S32 tag, bool client) {
  TestTicker* t = new TestTicker;
  t->tag = tag;
  // The ghost flag has to be set before adopt registers the object.
  if (client)
    t->makeClientObject();
  t->setDataBlock(data);
  adopt(t);
  return t;
}

// Returns null if the script left no such datablock; SetUp asserts on that.
GameBaseData* GameTest::datablock(const char* name, const char* fields) {
  // A datablock body needs at least one field.
  Con::evaluatef("datablock GameBaseData(%s) { %s };", name, fields[0] ? fields : "category = \"\";");
  GameBaseData* db = nullptr;
  Sim::findObject(name, db);
  return db;
}

SceneState* viewState(const Point3F& cam, SceneGraph* graph, F32 farPlane, F32 fogDistance,
                      F32 visibleDistance) {
  MatrixF modelview(true);
  // Translation only: a camera at (0, 0, 5) gives position (0, 0, -5).
  modelview.setPosition(-cam);
  static FogVolume none[1] = {};
  SceneState* s = new SceneState(nullptr, graph->getZoneEnd(), -1, 1, -0.75, 0.75, 1, farPlane,
                                 RectI(0, 0, 640, 480), cam, modelview, fogDistance,
                                 visibleDistance, ColorF{0, 0, 0, 1}, 0, none, TextureHandle(),
                                 1.0f);
  // Each zone gets the base zone's whole view, with no portal narrowing it.
  for (U32 z = 0; z < s->getNumZones(); z++) {
    SceneState::ZoneState& zs = s->getZoneState(z);
    for (U32 k = 0; k < 4; k++)
      zs.frustum[k] = s->getBaseZoneState().frustum[k];
    zs.viewport = s->getBaseZoneState().viewport;
    zs.render = true;
  }
  return s;
}
