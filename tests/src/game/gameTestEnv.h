// The fixture of the game framework's C++ tests: the layers up once, then for every test a fresh
// sim with both scene graphs, both process lists back at time 0 and empty, a datablock
// "TickData", and an empty ticker log.
#ifndef KALVO_TESTS_GAME_GAMETESTENV_H
#define KALVO_TESTS_GAME_GAMETESTENV_H

#include <gtest/gtest.h>

#include "gameTestSupport.h"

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
