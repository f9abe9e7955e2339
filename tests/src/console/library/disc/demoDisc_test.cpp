// The demo disc's entry script run as the program runs it: exec of "main.cs" from the real disc
// (the source tree's disc/ folder, the default disc), then "onExit".
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"

TEST(DemoDisc, MainRunsThroughExecAndOnExitAfterIt) {
  _StringTable::create();
  FrameAllocator::startUp(3 * 1024 * 1024);
  Con::init();
  Platform::initConsole();
  ResManager::create();
  Con::setVariable("Game::argv0", "PelzorEmu");
  EXPECT_STREQ(Con::executef(2, "exec", "main.cs"), "1");
  EXPECT_EQ(std::string(Con::getVariable("$Demo::started")), "1");
  EXPECT_EQ(std::string(Con::getVariable("$Demo::argument")), "PelzorEmu");
  EXPECT_EQ(std::string(Con::getVariable("$Demo::ran")), "console library disc");
  EXPECT_TRUE(Con::isFunction("onExit"));
  Con::executef(1, "onExit");
  EXPECT_EQ(std::string(Con::getVariable("$Demo::exited")), "1");
  ResManager::destroy();
  Con::shutdown();
}
