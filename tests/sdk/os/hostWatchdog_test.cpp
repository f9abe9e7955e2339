// The host's watchdog: a game that ignores the host's power press, or a frame-limited run whose
// frames stop, is powered off after 3 s of host time; a run that keeps showing frames is not.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "../gd/arenaAlloc.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"

namespace {

double hostSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A game stuck in a loop that never looks at the buttons.
[[noreturn]] void spinForever() {
  volatile unsigned long n = 0;
  for (;;)
    n = n + 1;
}

void limitFrames(s64 frames) {
  HostSettings s = *hostSettings();
  s.frames = frames;
  hostSetSettings(&s);
}

// The virtual clock and a video buffer shown from the next retrace on.
void startShowingFrames() {
  hostSetVirtualClock(TRUE);
  VIInit();
  // A frame buffer must lie inside an arena (640 x 528 covers every TV setting).
  void* frameBuffer = testArenaAlloc(640 * 2 * 528);
  VISetNextFrameBuffer(frameBuffer);
  VISetBlack(FALSE);
  VIFlush();
}

// Each death test runs in a freshly started copy of the program: a fork of this process would
// inherit the state of the sdk threads that earlier tests started (the retrace thread, the
// clocks) without the threads themselves, and could wait for them forever.
class HostWatchdog : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(HostWatchdog, AnIgnoredHostPowerPressPowersOff) {
  EXPECT_EXIT(
      {
        OSSetPowerCallback([] {});  // stores the press, as the game does, and nothing acts on it
        raise(SIGTERM);
        spinForever();
      },
      ::testing::ExitedWithCode(OS_EXIT_STATUS_POWER_OFF),
      "the power button was pressed 3 s ago and the game has not acted on it");
}

// Buttons that do nothing (the damaged-memory popup disables them) never trap the host: the
// second host press ends the process at once, after the exit hooks.
TEST_F(HostWatchdog, ASecondHostPowerPressPowersOffAtOnce) {
  struct Case {
    const char* what;
    void (*run)();
  } cases[] = {
      {"two signals 0.4 s apart (signals within 250 ms are one press)",
       [] {
         raise(SIGTERM);
         struct timespec apart = {0, 400 * 1000000};
         nanosleep(&apart, nullptr);
         raise(SIGTERM);
         spinForever();
       }},
      {"the frame limit, a frame later",
       [] {
         limitFrames(2);
         startShowingFrames();
         for (;;)
           VIWaitForRetrace();
       }},
      {"the frame limit, a second of console time later, without frames",
       [] {
         limitFrames(1);
         startShowingFrames();
         VIWaitForRetrace();
         VIWaitForRetrace();
         VISetBlack(TRUE);
         VIFlush();
         for (;;)
           VIWaitForRetrace();
       }},
  };
  for (const Case& c : cases) {
    const double start = hostSeconds();
    EXPECT_EXIT(
        {
          OSSetPowerCallback([] {});
          OSSetResetCallback([] {});
          hostAddExitHook([] { fprintf(stderr, "exit hook ran\n"); });
          c.run();
        },
        ::testing::ExitedWithCode(OS_EXIT_STATUS_POWER_OFF),
        "the power button was pressed again: powering off\nexit hook ran")
        << c.what;
    EXPECT_LT(hostSeconds() - start, 2.5) << c.what << ": ended by the press, not the watchdog";
  }
}

TEST_F(HostWatchdog, AFrameLimitedRunWithoutFramesPowersOff) {
  EXPECT_EXIT(
      {
        limitFrames(1000000);
        VIInit();
        spinForever();
      },
      ::testing::ExitedWithCode(OS_EXIT_STATUS_POWER_OFF), "no video frame for 3 s");
}

// Shows a frame at every retrace for 3.5 s of host time, then ends with status 7.
[[noreturn]] void showFramesThenEnd() {
  limitFrames(1000000000);
  startShowingFrames();
  const double start = hostSeconds();
  while (hostSeconds() - start < 3.5) {
    VIWaitForRetrace();
    struct timespec pause = {0, 5000000};
    nanosleep(&pause, nullptr);
  }
  exit(7);
}

TEST_F(HostWatchdog, FramesShownKeepTheRunGoing) {
  EXPECT_EXIT(showFramesThenEnd(), ::testing::ExitedWithCode(7), "");
}

}  // namespace
