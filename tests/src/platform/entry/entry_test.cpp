// The console entry: start-up order, the shutdown state machine and its exits, the panic and
// protection reports, the time manager and the platform's script functions.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/graphicsHooks.h"
#include "platform/platformShell.h"
#include "kalvo/entry/kalvoEntry.h"
#include "platform/memory.h"
#include "platform/wiiPlatform.h"
#include "sdk/ai/ai.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/pad/pad.h"
#include "sdk/vi/vi.h"
#include "sdk/wpad/wpad.h"



namespace {

// The program's one game object for these tests: records what it is handed.
class TestGame : public GameInterface {
public:
  int mainCalls = 0;
  std::vector<std::string> args;
  bool consoleReadyAtMain = false;
  std::vector<U32> timeEvents;

  int main(int argc, const char** argv) override {
    mainCalls++;
    for (int i = 0; i < argc; i++)
      args.push_back(argv[i]);
    // Every console service must be up before the game object runs.
    consoleReadyAtMain = AXIsInit() && AICheckInit() && hostPadIsInit() && LCIsEnabled() &&
                         WPADIsInit() && hostWpadAllocator() != nullptr &&
                         Con::getConsumerCount() > 0;
    return 7;
  }
  void postEvent(Event& e) override {
    if (e.type == 3)
      timeEvents.push_back(static_cast<TimeEvent&>(e).elapsedTime);
  }
};

TestGame gTestGame;

S32 callIntFunction(const char* name) {
  ConsoleConstructor* c = ConsoleConstructor::findEntered(nullptr, name);
  EXPECT_NE(c, nullptr) << name;
  if (!c || !c->intCallback)
    return -1;
  const char* argv[] = {name};
  return c->intCallback(nullptr, 1, argv);
}

int axFrames = 0;
bool gStarted = false;

// Tests also run one by one (CTest runs each in its own process): those that need the console's
// handlers and callbacks start it themselves.
void startOnce() {
  if (!gStarted) {
    gStarted = true;
    wiiConsoleMain();
  }
}

// The start-up runs once a process, and other tests of this binary start the console too (in
// any order when shuffled): the checks run in a fresh process of their own, where nothing has
// started yet. The language reads 1 until main stores the system language.
void checkStartUp() {
  HostSettings s = *hostSettings();
  s.language = 3;
  hostSetSettings(&s);
  EXPECT_EQ(callIntFunction("getLanguageCode"), 1);
  EXPECT_EQ(wiiGetDvdMessage(11), nullptr) << "no shell services before the start-up";

  ASSERT_FALSE(gStarted);
  gStarted = true;
  EXPECT_EQ(wiiConsoleMain(), 7);
  // The start-up handed the shell's services to the platform layer first.
  ASSERT_NE(wiiGetDvdMessage(11), nullptr);
  // ... in the system language that the start-up read (French here).
  EXPECT_NE(strstr(wiiGetDvdMessage(11), "Impossible de lire le disque"), nullptr);
  EXPECT_EQ(gTestGame.mainCalls, 1);
  ASSERT_EQ(gTestGame.args.size(), 1u);
  EXPECT_EQ(gTestGame.args[0], "PelzorEmu");
  EXPECT_TRUE(gTestGame.consoleReadyAtMain);
  EXPECT_EQ(g_wiiLanguage, 3);
  EXPECT_EQ(callIntFunction("getLanguageCode"), 3);

  // The movie player sits in front of the DSP's audio callback and chains to it.
  AXRegisterCallback([] { axFrames++; });
  AIDCallback current = AIRegisterDMACallback(nullptr);
  AIRegisterDMACallback(current);
  ASSERT_NE(current, nullptr);
  current();
  EXPECT_EQ(axFrames, 1);

  // The reset and power callbacks are the platform's.
  EXPECT_EQ(OSSetResetCallback(_resetButton), (OSResetCallback)_resetButton);
  EXPECT_EQ(OSSetPowerCallback(_powerButton), (OSPowerCallback)_powerButton);
  s.language = 1;
  hostSetSettings(&s);
  EXPECT_STREQ(getTitleName(), "Gadro");
}

// Runs the start-up checks in the calling process and prints each failure to standard error (a
// death test's child reports nothing else to the parent); 0 when all passed.
int checkStartUpAndReport() {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    checkStartUp();
  }
  int failed = 0;
  for (int i = 0; i < results.size(); i++) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    if (!r.failed())
      continue;
    failed++;
    fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "", r.line_number(),
            r.message());
  }
  fprintf(stderr, "start-up checks: %s\n", failed ? "failed" : "passed");
  return failed ? 1 : 0;
}

TEST(Entry, StartsTheConsoleInOrderAndReturnsTheGameResult) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(checkStartUpAndReport()), ::testing::ExitedWithCode(0),
              "start-up checks: passed");
}

// Prints what the stop sequence left behind, so a death test can match it.
void reportStopState() {
  fprintf(stderr, "stopped: black=%d ax=%d motor=%u%u%u%u\n", hostViIsBlack(), AXIsInit(),
          hostWpadMotor(0), hostWpadMotor(1), hostWpadMotor(2), hostWpadMotor(3));
}

void pressAndAct(const char* presses) {
  hostAddExitHook(reportStopState);
  AXInit();
  for (const char* p = presses; *p; p++) {
    WPADControlMotor(p - presses, WPAD_MOTOR_RUMBLE);
    if (*p == 'r') hostPressReset();
    if (*p == 'p') hostPressPower();
  }
  checkShutdownState();
  fprintf(stderr, "still running\n");
  exit(99);
}

TEST(Shutdown, RequestsEndInTheirExitsAfterTheStopSequence) {
  // A forked child inherits whatever lock a host thread held at the fork (the sanitizer's
  // allocator among them) and can hang on it: each death test runs in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OSSetResetCallback(_resetButton);
  OSSetPowerCallback(_powerButton);
  struct Case {
    const char* presses;
    int status;
  } cases[] = {
      {"p", OS_EXIT_STATUS_POWER_OFF},
      {"r", OS_EXIT_STATUS_RESTART},
      {"rp", OS_EXIT_STATUS_POWER_OFF},  // power overrides a pending reset
      {"pr", OS_EXIT_STATUS_POWER_OFF},  // and a later reset does not undo it
      {"rr", OS_EXIT_STATUS_RESTART},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(pressAndAct(c.presses), ::testing::ExitedWithCode(c.status),
                "stopped: black=1 ax=0 motor=0000")
        << c.presses;
  EXPECT_EXIT(pressAndAct(""), ::testing::ExitedWithCode(99), "still running");
}

// The graphics device's part of the stop sequence is the table it installed; without one the
// sequence stops the rest and the report's token reads 0.
TEST(Shutdown, StopSequenceRunsTheInstalledGraphicsHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OSSetPowerCallback(_powerButton);
  static const GraphicsHooks::Table hooks = {[] { fprintf(stderr, "graphics stopped\n"); },
                                              [] { return U16(0x8001); }};
  GraphicsHooks::install(&hooks);
  EXPECT_EQ(GraphicsHooks::lastSyncToken(), 0x8001);
  EXPECT_EXIT(pressAndAct("p"), ::testing::ExitedWithCode(OS_EXIT_STATUS_POWER_OFF),
              "graphics stopped\n(.|\n)*stopped: black=1 ax=0");
  GraphicsHooks::install(nullptr);
  EXPECT_EQ(GraphicsHooks::lastSyncToken(), 0);
  EXPECT_EXIT(pressAndAct("p"), ::testing::ExitedWithCode(OS_EXIT_STATUS_POWER_OFF),
              "stopped: black=1 ax=0");
}

TEST(Shutdown, PlatformProcessActsOnAPendingPower) {
  // A forked child inherits whatever lock a host thread held at the fork (the sanitizer's
  // allocator among them) and can hang on it: each death test runs in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  startOnce();
  EXPECT_EXIT(
      {
        hostPressPower();
        Platform::process();
        exit(99);
      },
      ::testing::ExitedWithCode(OS_EXIT_STATUS_POWER_OFF), "");
}

TEST(Diagnostics, PanicPrintsMessageFileLineFramesAndHeap) {
  // A forked child inherits whatever lock a host thread held at the fork (the sanitizer's
  // allocator among them) and can hang on it: each death test runs in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The heap report needs the arena heaps, which start-up creates (in a host-heap build no
  // allocation creates them on the way).
  wiiAllocInit();
  EXPECT_EXIT(OSPanic("some/file.cpp", 42, "bad value %d%%", 7),
              ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT),
              "bad value 7% in \"some/file.cpp\" on line 42\\.\n\nAddress:      Back Chain    LR "
              "Save\n0x[0-9a-f]+:   0x[0-9a-f]+    0x[0-9a-f]+\n(.|\n)*MEM1 Heap - ");
  // The message is text: a format directive inside the expanded text is not expanded again.
  EXPECT_EXIT(OSPanic("f", 1, "%s", "100%d"), ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT),
              "100%d in \"f\" on line 1\\.");
  // Long messages are cut to the buffer, never overrun it.
  std::string huge(5000, 'x');
  EXPECT_EXIT(OSPanic("f", 2, "%s", huge.c_str()), ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT),
              "xxxx");
}

TEST(Diagnostics, ProtectionErrorReportsRegistersCauseAndHalts) {
  // A forked child inherits whatever lock a host thread held at the fork (the sanitizer's
  // allocator among them) and can hang on it: each death test runs in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    u32 dsisr;
    const char* cause;
  } cases[] = {{1, "Cause is OS_PROTECT0_BIT"}, {4, "Cause is OS_PROTECT2_BIT"},
               {16, "Cause is OS_PROTECT_ADDRERR_BIT"}, {3, "Unkown cause: 00000003"}};
  // The start-up has swapped frames by now (the home-button menu's set-up starts the graphics),
  // so the last sync token is whatever those left.
  startOnce();
  for (const Case& c : cases) {
    char dsisr[16];
    snprintf(dsisr, sizeof(dsisr), "%08x", c.dsisr);
    EXPECT_EXIT(hostRaiseError(OS_ERROR_PROTECTION, c.dsisr, 0xBEEF),
                ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT),
                std::string("Context 0x[0-9a-f]+ -+\nr0   = (.|\n)*DSISR= 0x") + dsisr +
                    "(.|\n)*DAR  = 0x0000beef(.|\n)*attempted to access "
                    "invalid address 0x0000beef(.|\n)*last wiigl sync [0-9]+\n" + c.cause +
                    "(.|\n)*\\*\\*\\* Halt")
        << c.dsisr;
  }
  EXPECT_EXIT(hostRaiseError(OS_ERROR_DSI, 0, 0), ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT),
              "ERROR in \".*kalvoEntry.cpp\" on line");
}

// Recursion the compiler cannot turn into a loop: every frame keeps a live buffer, and the bound
// (far beyond any host stack) is only known at run time.
volatile int gOverflowDepth = 1 << 30;
__attribute__((noinline)) int overflowStack(int depth) {
  volatile char frame[1024];
  frame[0] = (char)depth;
  if (depth >= gOverflowDepth)
    return frame[0];
  return overflowStack(depth + 1) + frame[0];
}

void* overflowOnThread(void*) {
  overflowStack(0);
  return nullptr;
}

// A host stack overflow still reaches the data-storage handler, which prints the panic report:
// on the main thread and on a console thread, each on its alternate signal stack.
TEST(Diagnostics, StackOverflowPrintsThePanicReport) {
  // A forked child inherits whatever lock a host thread held at the fork (the sanitizer's
  // allocator among them) and can hang on it: each death test runs in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  startOnce();
  const char* report = "ERROR in \".*kalvoEntry.cpp\" on line [0-9]+\\.\n\nAddress: ";
  EXPECT_EXIT(overflowStack(0), ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT), report);
  EXPECT_EXIT(
      {
        static OSThread thread;
        OSCreateThread(&thread, overflowOnThread, nullptr, nullptr, 0, 16, 0);
        OSResumeThread(&thread);
        OSJoinThread(&thread, nullptr);
        exit(99);
      },
      ::testing::ExitedWithCode(OS_EXIT_STATUS_HALT), report);
}

TEST(Diagnostics, ConsoleConsumerFormatsByLevel) {
  struct Case {
    ConsoleLogEntry::Level level;
    const char* expected;
  } cases[] = {{ConsoleLogEntry::Warning, "** WARNING - text\n"},
               {ConsoleLogEntry::Error, "** ERROR - text\n"},
               {ConsoleLogEntry::Normal, "text\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    wiiConsoleConsumer(c.level, "text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
}

TEST(TimeManager, PostsOnEveryPassOrAfterTheInterval) {
  hostSetVirtualClock(TRUE);
  const S64 ticksPerMs = OS_TIMER_CLOCK / 1000;
  TimeManager::resetForTest(OSGetTime() / ticksPerMs);
  gTestGame.timeEvents.clear();

  TimeManager::qvTimeManagerProcessInterval = 0;
  TimeManager::process();
  hostAdvanceMilliseconds(5);
  TimeManager::process();
  ASSERT_EQ(gTestGame.timeEvents.size(), 2u);
  EXPECT_EQ(gTestGame.timeEvents[0], 0u);
  EXPECT_EQ(gTestGame.timeEvents[1], 5u);

  TimeManager::qvTimeManagerProcessInterval = 100;
  hostAdvanceMilliseconds(60);
  TimeManager::process();
  hostAdvanceMilliseconds(39);
  TimeManager::process();
  EXPECT_EQ(gTestGame.timeEvents.size(), 2u) << "nothing before 100 ms";
  hostAdvanceMilliseconds(1);
  TimeManager::process();
  ASSERT_EQ(gTestGame.timeEvents.size(), 3u);
  EXPECT_EQ(gTestGame.timeEvents[2], 100u) << "the event carries the whole elapsed time";
  TimeManager::qvTimeManagerProcessInterval = 0;
}

TEST(ScriptFunctions, FlashInitAndHeartBeatFlags) {
  const char* argv[] = {"x"};
  g_needFlashInit = false;
  ConsoleConstructor::findEntered(nullptr, "FlashStreamInit")->voidCallback(nullptr, 1, argv);
  EXPECT_TRUE(g_needFlashInit);
  ConsoleConstructor::findEntered(nullptr, "enableHeartBeat")->voidCallback(nullptr, 1, argv);
  EXPECT_TRUE(_heartbeatEnabled);
  ConsoleConstructor::findEntered(nullptr, "disableHeartBeat")->voidCallback(nullptr, 1, argv);
  EXPECT_FALSE(_heartbeatEnabled);
  ConsoleConstructor* strap = ConsoleConstructor::findEntered(nullptr, "showStrapReminder");
  ASSERT_NE(strap, nullptr);
  EXPECT_EQ(strap->minArgs, 1);
  EXPECT_EQ(strap->maxArgs, 1);
}

TEST(Allocator, WiiRemoteAllocatorTakesMem2FromTheTop) {
  void* p = wpadAlloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(OSCachedToPhysical(p), OS_MEM2_PHYSICAL_BASE);
  EXPECT_EQ(wpadFree(p), 1);
}

}  // namespace
