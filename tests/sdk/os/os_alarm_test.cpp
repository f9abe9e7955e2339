// Alarms on the virtual clock (due order, reproducible) and on the real clock (the timer thread).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace {

std::vector<std::pair<int, OSTime>> gRuns;  // (alarm, due time) in the order they ran
OSAlarm gA, gB;
bool gHeldLock = true;

void record(OSAlarm* alarm, OSContext*) {
  // The handler runs with the interrupt lock: taking it again reports it was already held.
  const BOOL level = OSDisableInterrupts();
  gHeldLock = gHeldLock && !level;
  OSRestoreInterrupts(level);
  gRuns.push_back({alarm == &gA ? 0 : 1, alarm->fire - alarm->period});
}

TEST(OSAlarm, VirtualClockRunsDueAlarmsInDueOrder) {
  hostSetVirtualClock(TRUE);
  const OSTime ms = OSMillisecondsToTicks(1);
  const OSTime t0 = OSGetTime();
  OSCreateAlarm(&gA);
  OSCreateAlarm(&gB);
  OSSetPeriodicAlarm(&gA, t0 + 10 * ms, 10 * ms, record);
  OSSetPeriodicAlarm(&gB, t0 + 15 * ms, 15 * ms, record);
  hostAdvanceTicks(9 * ms);
  EXPECT_TRUE(gRuns.empty());
  hostAdvanceTicks(26 * ms);  // to 35 ms in one move
  const std::vector<std::pair<int, OSTime>> expected = {
      {0, t0 + 10 * ms}, {1, t0 + 15 * ms}, {0, t0 + 20 * ms}, {0, t0 + 30 * ms},
      {1, t0 + 30 * ms}};
  EXPECT_EQ(gRuns, expected) << "equal due times run in the order the alarms were set";
  EXPECT_TRUE(gHeldLock);
  OSCancelAlarm(&gA);
  OSCancelAlarm(&gA);  // not set: nothing
  gRuns.clear();
  hostAdvanceTicks(15 * ms);
  EXPECT_EQ(gRuns, (std::vector<std::pair<int, OSTime>>{{1, t0 + 45 * ms}}));
  // Setting a set alarm moves it; a start in the past runs at the next move.
  OSSetPeriodicAlarm(&gB, t0, 100 * ms, record);
  gRuns.clear();
  hostAdvanceTicks(1);
  EXPECT_EQ(gRuns, (std::vector<std::pair<int, OSTime>>{{1, t0}}));
  OSCancelAlarm(&gB);
  OSSetPeriodicAlarm(&gB, t0, 0, record);  // no period: not set
  EXPECT_EQ(gB.set, 0u);
}

std::atomic<int> gRealRuns{0};
std::atomic<bool> gOtherThread{true};
std::thread::id gMain;

TEST(OSAlarm, RealClockRunsOnTheTimerThreadUntilCancelled) {
  hostSetVirtualClock(FALSE);
  gMain = std::this_thread::get_id();
  static OSAlarm alarm;
  OSCreateAlarm(&alarm);
  OSSetPeriodicAlarm(&alarm, OSGetTime(), OSMillisecondsToTicks(2), [](OSAlarm*, OSContext*) {
    gRealRuns++;
    gOtherThread = gOtherThread && std::this_thread::get_id() != gMain;
  });
  for (int i = 0; i < 200 && gRealRuns < 5; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  OSCancelAlarm(&alarm);
  const int after = gRealRuns;
  EXPECT_GE(after, 5);
  EXPECT_TRUE(gOtherThread);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gRealRuns, after) << "no run after the cancel returned";
  hostSetVirtualClock(TRUE);
}

}  // namespace
