// The unit-test harness: summary plurals, margins, UnitPrint on standard output, runs of a
// registered test, and the script entry that runs nothing.
#include <string>

#include "chunksTestEnv.h"
#include "console/unitTest.h"

using namespace UnitTesting;

namespace {

// Reports two failures and one warning per run, the numbers that the expected lines and counts
// below rest on.
class TwoFailures : public UnitTest {
public:
  void run() override {
    fail("first");
    fail("second");
    warn("careful");
  }
};

TEST(UnitTestHarness, StatsUsePluralsAndCountTests) {
  {
    PrintCapture capture;
    TestRun run;
    run.printStats();
    EXPECT_EQ(capture.lines, std::vector<std::string>{"-- 0 tests run (with 0 sub-tests)"});
  }
  TwoFailures test;
  // The registration keeps a pointer to the test, so it is declared after it: locals are destroyed
  // in reverse order, and the entry leaves the list while the test still exists.
  DynamicTestRegistration reg("TwoFailures", &test);
  EXPECT_EQ(TestRegistry::_list, &reg);
  PrintCapture capture;
  TestRun run;
  run.test(&reg);
  run.printStats();
  const std::vector<std::string> expected = {
      "-- Testing: TwoFailures", "** Failed: first", "** Failed: second", "** Warning: careful",
      "-- 1 test run (with 0 sub-tests)", "** 2 reported failures"};
  EXPECT_EQ(capture.lines, expected);
  EXPECT_EQ(UnitMargin::Current(), BottomMargin) << "the run pops what it pushed";
  // The registration keeps its test object: a second run uses the same, living object.
  TestRun again;
  again.test(&reg);
  // The count lives in the test object and is not reset between runs: 2 failures from each of two
  // runs make 4.
  EXPECT_EQ(test._failCount, 4);

  struct Case {
    S32 tests, failures, warnings;
    std::vector<std::string> lines;
  };
  // Failures hide warnings in the summary: 1 failure with 5 warnings mentions only the failure.
  // Warnings are reported when there are no failures, and the last line form appears when both are
  // zero.
  const std::vector<Case> cases = {
      {1, 2, 0, {"-- 1 test run (with 0 sub-tests)", "** 2 reported failures"}},
      {1, 1, 5, {"-- 1 test run (with 0 sub-tests)", "** 1 reported failure"}},
      {3, 0, 1, {"-- 3 tests run (with 0 sub-tests)", "** 1 reported warning"}},
      {1, 0, 0, {"-- 1 test run (with 0 sub-tests)", "-- No reported failures"}},
  };
  for (const Case& c : cases) {
    PrintCapture lines;
    TestRun r;
    r._testCount = c.tests;
    r._failCount = c.failures;
    r._warningCount = c.warnings;
    r.printStats();
    EXPECT_EQ(lines.lines, c.lines) << c.tests << " tests, " << c.failures << " failures";
  }
}

TEST(UnitTestHarness, DynamicRegistrationUnlinksItself) {
  TwoFailures a, b;
  // The list may already hold other registrations, so the end state is compared with this head and
  // not with null.
  TestRegistry* before = TestRegistry::_list;
  {
    DynamicTestRegistration first("a", &a);
    {
      DynamicTestRegistration second("b", &b);
      EXPECT_EQ(TestRegistry::_list, &second);
      EXPECT_EQ(second.getNext(), &first);
    }
    EXPECT_EQ(TestRegistry::_list, &first);
  }
  EXPECT_EQ(TestRegistry::_list, before);
}

TEST(UnitTestHarness, MarginsAndUnitPrint) {
  EXPECT_EQ(UnitMargin::Current(), 3);
  UnitMargin::Push(200);
  EXPECT_EQ(UnitMargin::Current(), 128) << "a push of 200 is kept as 128";
  UnitMargin::Pop();
  UnitMargin::Push(5);
  ::testing::internal::CaptureStdout();
  // A trailing backslash is dropped and holds back the line break, so the next call continues the
  // line without a new margin. Otherwise each call ends its line itself, which is why the text
  // ending in "\n" leaves an empty line, printed without the margin of 5 spaces.
  UnitPrint("one\\");
  UnitPrint(" and more");
  UnitPrint("two\nthree\n");
  UnitPrint("four");
  const std::string longText(20000, 'x');
  UnitPrint(longText.c_str());
  const std::string out = ::testing::internal::GetCapturedStdout();
  UnitMargin::Pop();
  EXPECT_EQ(out, "     one and more\n     two\n     three\n\n     four\n     " + longText + "\n");
  // Pops stop at the bottom; pushes stop when the stack is full.
  UnitMargin::Pop();
  EXPECT_EQ(UnitMargin::Current(), 3);
  for (int i = 0; i < 40; i++)
    UnitMargin::Push(i);
  // The values 0 to 30 are kept and 31 to 39 are dropped, so 30 stays on top. Of the 40 pops that
  // follow, the 9 beyond the stored entries change nothing.
  EXPECT_EQ(UnitMargin::Current(), 30) << "31 pushes fit above the bottom entry";
  for (int i = 0; i < 40; i++)
    UnitMargin::Pop();
  EXPECT_EQ(UnitMargin::Current(), 3);
}

TEST(UnitTestHarness, ScriptEntryRunsNothing) {
  for (int argc : {1, 2}) {
    PrintCapture capture;
    ::testing::internal::CaptureStdout();
    // With a count of 1 the extra "SomeTest" is not passed on, so one loop covers the call with
    // and without an argument.
    Con::executef(argc, "unitTest_runTests", "SomeTest");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(capture.lines.empty()) << argc - 1 << " arguments";
  }
}

}  // namespace
