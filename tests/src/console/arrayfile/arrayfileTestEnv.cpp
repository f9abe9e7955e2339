/*
 * Registers one ConsoleDiscEnvironment with GoogleTest during static initialisation, before main
 * runs the tests, and gives them its temporary disc through disc().
 */
#include "arrayfileTestEnv.h"

#include "../consoleDiscEnv.h"
#include "console/arrayObject.h"
#include "console/fileObject.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace aftest {

namespace {

ConsoleDiscEnvironment* const gEnv = static_cast<ConsoleDiscEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ConsoleDiscEnvironment));

}  // namespace

ztest::TempDisc& disc() { return gEnv->disc(); }

}  // namespace aftest
