// Shared set-up of the datablock, script-object and persistence tests: the string table and the
// console start once per binary; every test gets a fresh sim and fresh datablock counters.
#ifndef KALVO_TESTS_CONSOLE_OBJECTS_OBJECTSTESTENV_H
#define KALVO_TESTS_CONSOLE_OBJECTS_OBJECTSTESTENV_H

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "console/simDatablock.h"
#include "core/stream.h"
#include "../stringStream.h"

class ObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SimDataBlock::sNextObjectId = FirstDataBlockId;
    SimDataBlock::sNextModifiedKey = 0;
    Sim::init();
  }
  void TearDown() override { Sim::shutdown(); }
  static std::string run(const char* text) { return Con::evaluate(text, false, "objects.cs"); }
};

#endif
