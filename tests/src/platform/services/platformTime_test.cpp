// The real clock with its freeze, the virtual clock, the console clock, the calendar and sleeping,
// driven by the stand-in's virtual clock.
#include <gtest/gtest.h>

#include "console/consoleConstructor.h"
#include "platform/platform.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace {

constexpr OSTime kTicksPerMs = OS_TIMER_CLOCK / 1000;

class PlatformClock : public ::testing::Test {
protected:
  void SetUp() override { hostSetVirtualClock(TRUE); }
};

// One test owns the first reading of the real clock in this process.
TEST_F(PlatformClock, RealClockStartsAtZeroAndSkipsFrozenSpans) {
  EXPECT_EQ(Platform::getRealMilliseconds(), 0u) << "the first reading";
  hostAdvanceMilliseconds(100);
  EXPECT_EQ(Platform::getRealMilliseconds(), 100u);
  hostAdvanceMilliseconds(900);
  ASSERT_EQ(Platform::getRealMilliseconds(), 1000u);

  wiiFreezeTime();
  hostAdvanceMilliseconds(2000);
  EXPECT_EQ(Platform::getRealMilliseconds(), 3000u) << "readings are not held while frozen";
  wiiFreezeTime();  // does not nest: keeps the first start
  hostAdvanceMilliseconds(3000);
  wiiUnfreezeTime();
  EXPECT_EQ(Platform::getRealMilliseconds(), 1000u) << "the frozen 5,000 ms are skipped";
  hostAdvanceMilliseconds(30);
  EXPECT_EQ(Platform::getRealMilliseconds(), 1030u);

  wiiUnfreezeTime();  // not frozen: nothing
  hostAdvanceMilliseconds(5);
  EXPECT_EQ(Platform::getRealMilliseconds(), 1035u);

  // Sub-millisecond ticks do not round up.
  hostAdvanceTicks(kTicksPerMs - 1);
  EXPECT_EQ(Platform::getRealMilliseconds(), 1035u);
}

TEST_F(PlatformClock, VirtualClockAdvancesOnlyByAdvanceTime) {
  U32 start = Platform::getVirtualMilliseconds();
  hostAdvanceMilliseconds(500);
  EXPECT_EQ(Platform::getVirtualMilliseconds(), start);
  Platform::advanceTime(32);
  Platform::advanceTime(0);
  Platform::advanceTime(1);
  EXPECT_EQ(Platform::getVirtualMilliseconds(), start + 33);
}

TEST_F(PlatformClock, ConsoleSecondsAndLongSleeps) {
  EXPECT_EQ(Platform::getTime(), U32(OSGetTime() / OS_TIMER_CLOCK));

  // 100 s is 6,075,000,000 ticks: more than a 32-bit product can hold.
  struct Case {
    U32 ms;
  };
  const Case cases[] = {{0}, {1}, {16}, {100000}, {3600000}};
  for (const Case& c : cases) {
    OSTime before = OSGetTime();
    Platform::sleep(c.ms);
    EXPECT_EQ(OSGetTime() - before, OSTime(c.ms) * kTicksPerMs) << "sleep(" << c.ms << ")";
  }
}

TEST_F(PlatformClock, LocalTimeFromTheConsoleCalendar) {
  // 2010-02-15 13:07:09, a Monday: 45 days after 2010-01-01 (the stand-in's virtual start).
  const OSTime target =
      (OSTime(315532800 + 86400) + 45 * 86400 + 13 * 3600 + 7 * 60 + 9) * OS_TIMER_CLOCK;
  ASSERT_LE(OSGetTime(), target) << "the virtual clock has already passed the test date";
  hostAdvanceTicks(target - OSGetTime());

  Platform::LocalTime t;
  memset(&t, 0xAB, sizeof(t));
  Platform::getLocalTime(t);
  EXPECT_EQ(t.year, 110) << "years since 1900";
  EXPECT_EQ(t.month, 1) << "January is 0";
  EXPECT_EQ(t.monthDay, 15);
  EXPECT_EQ(t.weekDay, 1);
  EXPECT_EQ(t.yearDay, 45);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 7);
  EXPECT_EQ(t.second, 9);
  EXPECT_FALSE(t.isDst);

  // The script functions read the same calendar, with the full year.
  struct Fn {
    const char* name;
    S32 want;
  };
  const Fn fns[] = {{"getSecond", 9}, {"getMinute", 7},   {"getHour", 13},
                    {"getDayOfMonth", 15}, {"getMonth", 1}, {"getYear", 2010}};
  for (const Fn& f : fns) {
    ConsoleConstructor* c = ConsoleConstructor::findEntered(nullptr, f.name);
    ASSERT_NE(c, nullptr) << f.name;
    ASSERT_NE(c->intCallback, nullptr) << f.name;
    EXPECT_EQ(c->minArgs, 0) << f.name;
    EXPECT_EQ(c->maxArgs, 0) << f.name;
    EXPECT_STREQ(c->usage, "") << f.name;
    const char* argv[] = {f.name};
    EXPECT_EQ(c->intCallback(nullptr, 1, argv), f.want) << f.name;
  }
}

}  // namespace
