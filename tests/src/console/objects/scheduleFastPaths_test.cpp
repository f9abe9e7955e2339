// Scheduled calls of script functions (entered by name from the event queue, their arguments
// texts) with locals reached by slot and by evaluated text: the same results with the
// interpreter's fast paths on and off.
#include <string>

#include "console/codeBlock.h"
#include "objectsTestEnv.h"

namespace {

TEST_F(ObjectsTest, ScheduledCallsGiveThePlainPathsResults) {
  run("function schedLocals(%a, %b) { %c = %a * %b; eval(\"%c = %c + 1; %d = %b;\");"
      "  $schedOut = $schedOut @ %c @ \",\" @ %d @ \",\" @ %e @ \";\"; %e = 1; }");
  const bool saved = Interp::fastPaths();
  std::string results[3];
  for (int i = 0; i < 3; i++) {
    Interp::setFastPaths(i > 0);  // plain, then fast twice (pooled frames, warm tags)
    run("$schedOut = \"\"; schedule(10, 0, schedLocals, 2, 3); schedule(20, 0, schedLocals, \"4\", 0.5);"
        "schedule(30, 0, schedLocals, -1, \"007\"); schedule(40, 0, schedLocals, 5);");
    Sim::advanceTime(50);
    results[i] = Con::getVariable("$schedOut");
  }
  Interp::setFastPaths(saved);
  EXPECT_EQ(results[0], "7,3,;3,0.5,;-6,007,;1,,;");
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

}  // namespace
