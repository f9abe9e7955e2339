// Asserts, the platform console variables, the excluded directories and the character sets.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <stdio.h>

#include "console/console.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"

namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts the console once in this process (asserts log only while it is active). For the
// death tests' children, which end with the process.
void startConsole() {
  // Returning early makes repeated calls harmless: ScopedConsole can run while a console is up
  // without the string table or the console being set up twice.
  if (Con::isActive())
    return;
  // The string table is created before Con::init, the same order the console link test follows.
  _StringTable::create();
  Con::init();
}

// The console for one test of the test process itself: stopped again at the end, so no later
// test (the console link's, which needs it stopped) finds it running.
struct ScopedConsole {
  // The member initializer reads isActive before the body starts the console. Read afterwards, it
  // would see an active console, started would be false and nothing would stop it at the end of
  // the test.
  ScopedConsole() : started(!Con::isActive()) { startConsole(); }
  ~ScopedConsole() {
    // Only the object that found the console stopped shuts it down, so one built while a console
    // is running leaves that console alone.
    if (started)
      Con::shutdown();
  }
  // A copy would carry the same started flag and shut the console down a second time, so copying
  // is ruled out.
  ScopedConsole(const ScopedConsole&) = delete;
  ScopedConsole& operator=(const ScopedConsole&) = delete;
  bool started;
};

// Console print lines reach standard error in the death-test child, marked "LOG:".
void tapToStderr(ConsoleLogEntry::Level level, const char* line) {
  // The numeric level follows LOG directly, so a fatal assert, logged at level 2, gives a line
  // beginning "LOG2:Fatal-ISV:", which the matchers below look for.
  fprintf(stderr, "LOG%d:%s\n", int(level), line);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so these children are
// started before the ordinary tests here touch the console or install a reporter.
class PlatformAssertDeathTest : public ::testing::Test {
protected:
  void SetUp() override {
    // In the threadsafe style the child starts the test program afresh and runs the chosen test
    // again up to its death statement. SetUp therefore runs in the child as well, which is how the
    // tap gets installed there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Con::setPrintTap(tapToStderr);
  }
  void TearDown() override {
    // What a death statement does stays in its child, so the parent only has its own tap to
    // remove. The destroy also covers a reporter left in this process, since
    // WarningsReportAndReturn expects to start with none.
    Con::setPrintTap(nullptr);
    PlatformAssert::destroy();
  }
};

// Both patterns must be found in the same captured standard error: the first is the console line
// passed on by the tap, the second the alert. The path is matched loosely because __FILE__ depends
// on how the build names the source.
TEST_F(PlatformAssertDeathTest, ReportsAsConsoleErrorAndAlertThenStops) {
  EXPECT_DEATH(
      {
        startConsole();
        PlatformAssert::create();
        AssertFatal(1 + 1 == 3, "arithmetic is broken");
      },
      AllOf(ContainsRegex("LOG2:Fatal-ISV: \\(.*platformAssert_test.cpp @ [0-9]+\\) arithmetic is broken"),
            ContainsRegex("AlertOK - Title: Fatal-ISV: \\(.*platformAssert_test.cpp @ [0-9]+\\), "
                          "Message: arithmetic is broken")));
}

// The variable is set after the console starts and before the assert. The log line must still
// appear and the process must still die; only the alert is dropped.
TEST_F(PlatformAssertDeathTest, DisableAssertsStopsAfterTheLogLine) {
  EXPECT_DEATH(
      {
        startConsole();
        PlatformAssert::create();
        Con::setBoolVariable("$FP::DisableAsserts", true);
        AssertFatal(false, "quiet stop");
      },
      AllOf(HasSubstr("LOG2:Fatal-ISV: ("), HasSubstr(") quiet stop"), Not(HasSubstr("AlertOK"))));
}

// SetUp has installed the tap, and a tap receives prints even with no console running. The missing
// LOG therefore shows that the assert itself skipped the console, not that nobody was listening.
TEST_F(PlatformAssertDeathTest, InactiveConsoleGetsNoLogLine) {
  EXPECT_DEATH(
      {
        PlatformAssert::create();
        AssertFatal(false, "before the console");
      },
      AllOf(HasSubstr("AlertOK - Title: Fatal-ISV: ("), Not(HasSubstr("LOG"))));
}

// No reporter is created here, so the text has to come from the assert's own fallback. The
// newlines in the pattern require it to stand on a line by itself.
TEST_F(PlatformAssertDeathTest, WithoutReporterPrintsTheLineAndStops) {
  EXPECT_DEATH(AssertFatal(false, "no reporter"),
               AllOf(ContainsRegex("\nFatal-ISV: \\(.*platformAssert_test.cpp @ [0-9]+\\) no reporter\n"),
                     Not(HasSubstr("LOG")), Not(HasSubstr("AlertOK"))));
}

// A reporter whose report raises a second assert: that one stops at once, unreported.
class NestingReporter : public PlatformAssert {
public:
  // This override takes the place of the alert, so the inner assert is raised while the outer one
  // is still being reported.
  bool displayMessageBox(const char* title, const char* message, bool retry) override {
    AssertFatal(false, "inner assert");
    return false;
  }
};

// The outer text is logged before the message box is asked for, so it appears. The inner text must
// be missing altogether, neither logged nor printed.
TEST_F(PlatformAssertDeathTest, AssertDuringReportStopsAtOnce) {
  EXPECT_DEATH(
      {
        startConsole();
        PlatformAssert::create(new NestingReporter);
        AssertFatal(false, "outer assert");
      },
      AllOf(HasSubstr(") outer assert"), Not(HasSubstr("inner assert"))));
}

// Calling processAssert directly gives a fixed file and line, so the whole alert can be matched as
// plain text. The process must end even though AlertRetry returns true.
TEST_F(PlatformAssertDeathTest, FatalTypeUsesTheRetryAlert) {
  EXPECT_DEATH(
      {
        PlatformAssert::create();
        PlatformAssert::processAssert(PlatformAssert::Fatal, "f.cpp", 7, "retry me");
      },
      HasSubstr("AlertRetry - Title: Fatal: (f.cpp @ 7), Message: retry me"));
}

// The valid indexes run from 0 to 18, so 19 is the first one past the end.
TEST_F(PlatformAssertDeathTest, UnknownCharSetAsserts) {
  EXPECT_DEATH(
      {
        PlatformAssert::create();
        getCharSetName(19);
      },
      HasSubstr("getCharSetName - unknown charset! Update table in platformString!"));
}

TEST(PlatformAssert, WarningsReportAndReturn) {
  EXPECT_FALSE(PlatformAssert::processingAssert()) << "none installed";
  ScopedConsole console;
  PlatformAssert::create();
  PlatformAssert* installed = PlatformAssert::platformAssert;
  ASSERT_NE(installed, nullptr);
  // The second create passes no reporter, and the pointer saved above shows that the installed one
  // is neither replaced nor cleared.
  PlatformAssert::create(nullptr);
  EXPECT_EQ(PlatformAssert::platformAssert, installed) << "a second create keeps the first";

  // A tap is a plain function pointer, so its lambda cannot capture locals and writes to statics
  // instead. They outlive the test, hence the clear for a repeated run.
  static std::string gLog;
  static int gLevel;
  gLog.clear();
  Con::setPrintTap([](ConsoleLogEntry::Level level, const char* line) {
    gLevel = level;
    gLog = line;
  });
  testing::internal::CaptureStderr();
  EXPECT_TRUE(PlatformAssert::processAssert(PlatformAssert::Warning, "w.cpp", 12, "just a warning"));
  std::string out = testing::internal::GetCapturedStderr();
  Con::setPrintTap(nullptr);
  EXPECT_EQ(gLog, "Warning: (w.cpp @ 12) just a warning");
  EXPECT_EQ(gLevel, ConsoleLogEntry::Warning);
  EXPECT_EQ(out, "") << "a warning shows no alert";
  // With a reporter still installed, this checks that the in-progress state ended with the
  // warning; the check after destroy covers having no reporter.
  EXPECT_FALSE(PlatformAssert::processingAssert());

  PlatformAssert::destroy();
  EXPECT_EQ(PlatformAssert::platformAssert, nullptr);
  EXPECT_FALSE(PlatformAssert::processingAssert());

  EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::Unknown), "Unknown");
  EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::FatalISV), "Fatal-ISV");
  EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::Fatal), "Fatal");
  EXPECT_STREQ(PlatformAssert::typeName(PlatformAssert::Warning), "Warning");
}

TEST(PlatformCharSet, NineteenNames) {
  // The position in this list is the character set's index, so the order matters: "hangeul" is 3
  // and "hangul" is a separate entry, 4.
  const char* const want[] = {"ansi",    "symbol",      "shiftjis", "hangeul",    "hangul",
                              "gb2312",  "chinesebig5", "oem",      "johab",      "hebrew",
                              "arabic",  "greek",       "turkish",  "vietnamese", "thai",
                              "easteurope", "russian",  "mac",      "baltic"};
  for (U32 i = 0; i < 19; i++)
    EXPECT_STREQ(getCharSetName(i), want[i]) << "index " << i;
}

TEST(PlatformExclude, ExactCaseSensitiveNames) {
  Platform::addExcludedDirectory("CVS");
  char temp[] = ".svn";
  Platform::addExcludedDirectory(temp);
  temp[1] = 'X';  // the list keeps its own copy
  struct Case {
    const char* name;
    bool want;
  };
  // "cvs" would match if case were folded, while "CV" and "CVS2" would match if only a prefix were
  // compared. ".svn" and ".Xvn" together show that the change to temp did not reach the list.
  const Case cases[] = {{"CVS", true}, {".svn", true}, {"cvs", false}, {"CVS2", false},
                        {"CV", false}, {".Xvn", false}, {"", false}};
  for (const Case& c : cases)
    EXPECT_EQ(Platform::isExcludedDirectory(c.name), c.want) << "\"" << c.name << "\"";
  Platform::clearExcludedDirectories();
  EXPECT_FALSE(Platform::isExcludedDirectory("CVS"));
  EXPECT_FALSE(Platform::isExcludedDirectory(".svn"));
  Platform::addExcludedDirectory("again");
  EXPECT_TRUE(Platform::isExcludedDirectory("again"));
  // The list is shared by the whole process, so it is emptied again for whatever test comes next.
  Platform::clearExcludedDirectories();
}

TEST(PlatformConsoleVariables, BoundWithDefaults) {
  ScopedConsole console;
  Platform::initConsole();
  EXPECT_EQ(Con::getIntVariable("pref::backgroundSleepTime"), 3000);
  EXPECT_EQ(Platform::getBackgroundSleepTime(), 3000);
  // The fallback of -1 tells a bound variable holding 0 from one that does not exist.
  EXPECT_EQ(Con::getIntVariable("$pref::timeManagerProcessInterval", -1), 0);
  EXPECT_EQ(Con::getIntVariable("script::watchdog::rate", -1), 0);
  EXPECT_EQ(Con::getIntVariable("script::watchdog::elapsed", -1), 0);
  EXPECT_STREQ(Con::getVariable("script::watchdog::callback"), "");

  Con::setVariable("pref::backgroundSleepTime", "250");
  EXPECT_EQ(Platform::getBackgroundSleepTime(), 250);
  Con::setIntVariable("script::watchdog::rate", 4);
  EXPECT_EQ(qvScriptWatchdogRate, 4);
  // The native variables outlive this console, so the defaults are put back for later tests.
  Con::setVariable("pref::backgroundSleepTime", "3000");
  Con::setIntVariable("script::watchdog::rate", 0);
}

}  // namespace
