// The run budget that harnesses of untrusted scripts set: an endless loop and an exponential
// recursion end with the run error, later runs are refused until the budget is set again, and
// unbounded (0) is the default that changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "console/codeBlock.h"
#include "interpTestEnv.h"

namespace {

TEST(RunBudget, EndlessScriptsStopAndLaterRunsWaitForANewBudget) {
  struct Case {
    const char* script;
    const char* what;
  };
  for (const Case& c : {Case{"$rb::n = 0; while (1) { $rb::n++; }", "endless loop"},
                        Case{"for ($rb::n = 0; $rb::n > -1; $rb::n++) {}", "endless counted loop"},
                        Case{"function rbF(%d) { $rb::n++; if (%d < 30) { rbF(%d + 1); rbF(%d + 1); } }"
                             "$rb::n = 0; rbF(0);",
                             "exponential recursion"}}) {
    PrintCapture cap;
    Interp::setRunBudget(5000);
    runScript(c.script);
    const int turns = atoi(Con::getVariable("$rb::n"));
    EXPECT_GT(turns, 100) << c.what;
    EXPECT_LT(turns, 5000) << c.what;
    EXPECT_TRUE(cap.contains("Script run budget spent: the run ends here.")) << c.what;
    runScript("$rb::after = 1;");
    EXPECT_STREQ(Con::getVariable("$rb::after"), "") << c.what << ": refused until a new budget";
    Interp::setRunBudget(0);
    runScript("$rb::after = 1;");
    EXPECT_STREQ(Con::getVariable("$rb::after"), "1") << c.what << ": unbounded again";
    Con::setVariable("$rb::after", "");
  }
}

}  // namespace
