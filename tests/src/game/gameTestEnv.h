// The fixture of the game framework's C++ tests: the layers up once, then for every test a fresh
// sim with both scene graphs, both process lists back at time 0 and empty, a datablock
// "TickData", and an empty ticker log.
#ifndef KALVO_TESTS_GAME_GAMETESTENV_H
#define KALVO_TESTS_GAME_GAMETESTENV_H

#include <gtest/gtest.h>

#include "gameTestSupport.h"

class SceneGraph;
class SceneState;

// A scene state over every zone of `graph`, all rendered, for a camera at `cam` looking along +y
// (z up) with the view 2 wide and 1.5 high at distance 1, far plane `farPlane`, haze from
// `fogDistance` to `visibleDistance`. The caller deletes it.
SceneState* viewState(const Point3F& cam, SceneGraph* graph, F32 farPlane, F32 fogDistance,
                      F32 visibleDistance);

class GameTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A registered TestTicker in the root group (a ghost on the client list when client is set).
  TestTicker* ticker(S32 tag, bool client = false);
  // A datablock made by script: `datablock GameBaseData(<name>) { <fields> };`.
  static GameBaseData* datablock(const char* name, const char* fields = "");  // no fields: category = ""

  GameBaseData* data = nullptr;
};

#endif
