// Shared set-up of the object-model tests: the string table and the console are started once for
// the binary; every test gets a fresh sim (Sim::init in SetUp, Sim::shutdown in TearDown), so ids
// start at 1043 in each test.
#ifndef KALVO_TESTS_CONSOLE_SIM_SIMTESTENV_H
#define KALVO_TESTS_CONSOLE_SIM_SIMTESTENV_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "../printCapture.h"

class SimTest : public ::testing::Test {
protected:
  void SetUp() override { Sim::init(); }
  void TearDown() override { Sim::shutdown(); }

  // A registered plain object, optionally named, added to the root group like a script object.
  static SimObject* makeObject(const char* name = nullptr) {
    SimObject* obj = new SimObject;
    EXPECT_TRUE(obj->registerObject(name));
    Sim::getRootGroup()->addObject(obj);
    return obj;
  }
  static StringTableEntry st(const char* s) { return StringTable->insert(s); }
};


#endif
