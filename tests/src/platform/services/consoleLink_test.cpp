// The console link seen from below the console: before the console starts, prints reach only a
// test tap, variable requests wait in the pending table and calls are neutral; the console's start
// enters what waited, and a shutdown makes requests wait again.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

namespace {

std::vector<std::string> gLines;
void collect(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

S32 gBound = 17;

TEST(ConsoleLink, RequestsWaitUntilTheConsoleStartsAndAfterItStops) {
  ASSERT_FALSE(Con::isActive());
  _StringTable::create();

  Con::setPrintTap(collect);
  Processor::init();  // a platform print, with no console running
  Con::setPrintTap(nullptr);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "Processor Init:");

  Con::addVariable("link::bound", TypeS32, &gBound);
  Con::setVariable("link::text", "waiting");
  Con::setVariable("$link::bound", "99");  // a bound name keeps its native value
  EXPECT_STREQ(Con::getVariable("$LINK::text"), "waiting") << "names ignore case and the $";
  EXPECT_STREQ(Con::getVariable("link::bound"), "") << "a binding has no text before the start";
  EXPECT_STREQ(Con::executef(1, "echo"), "");
  EXPECT_STREQ(Con::evaluate("$link::ran = 1;"), "");
  char* space = Con::getReturnBuffer(10000);
  ASSERT_NE(space, nullptr);
  memset(space, 'x', 10000);  // the whole request is usable (AddressSanitizer checks it)

  Con::init();
  EXPECT_TRUE(Con::isActive());
  EXPECT_EQ(Con::getIntVariable("link::bound"), 17);
  EXPECT_STREQ(Con::getVariable("link::text"), "waiting");
  EXPECT_STREQ(Con::getVariable("link::ran"), "") << "nothing ran before the start";
  Con::evaluate("$link::ran = $link::bound + 1;");
  EXPECT_EQ(Con::getIntVariable("link::ran"), 18);

  Con::shutdown();
  EXPECT_FALSE(Con::isActive());
  Con::setVariable("link::later", "set while stopped");
  EXPECT_STREQ(Con::getVariable("link::later"), "set while stopped");
  EXPECT_STREQ(Con::evaluate("$link::stopped = 1; return 5;"), "") << "a stopped console runs nothing";
  Con::init();
  EXPECT_STREQ(Con::getVariable("link::later"), "set while stopped");
  EXPECT_STREQ(Con::getVariable("link::stopped"), "");
  Con::shutdown();
}

}  // namespace
