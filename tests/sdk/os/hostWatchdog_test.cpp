// The host's watchdog: a game that ignores the host's power press, or a frame-limited run whose
// frames stop, is powered off after the guard's time of host time (3 s here) with the guard's
// own status; a run that keeps showing frames is not.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>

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

// Each test's child sets the guard's time it reads.
void guardSeconds(u32 seconds) {
  HostSettings s = *hostSettings();
  s.guardSeconds = seconds;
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
        guardSeconds(3);
        OSSetPowerCallback([] {});  // stores the press, as the game does, and nothing acts on it
        raise(SIGTERM);
        spinForever();
      },
      ::testing::ExitedWithCode(HOST_EXIT_STATUS_GUARD),
      "the power button was pressed 3 s ago and the game has not acted on it");
}

// Buttons that do nothing (the damaged-memory popup disables them) never trap the host: a second
// host press ends the process at once, and a frame limit's press that the game has not acted on
// a second of console time later (frames shown or not), after the exit hooks, with the guard's
// status; the frame limit presses only once, so the message says what happened.
TEST_F(HostWatchdog, AnUnservedPressEndsTheRunWithoutWaitingForTheGuard) {
  struct Case {
    const char* what;
    void (*run)();
    const char* message;
  } cases[] = {
      {"two signals 0.4 s apart (signals within 250 ms are one press)",
       [] {
         raise(SIGTERM);
         struct timespec apart = {0, 400 * 1000000};
         nanosleep(&apart, nullptr);
         raise(SIGTERM);
         spinForever();
       },
       "the power button was pressed again: powering off\nexit hook ran"},
      {"the frame limit, frames going on",
       [] {
         limitFrames(2);
         startShowingFrames();
         for (;;)
           VIWaitForRetrace();
       },
       "the game has not acted on the power press of KALVO_FRAMES=2 for 1 s of console time: "
       "powering off\nexit hook ran"},
      {"the frame limit, without frames",
       [] {
         limitFrames(1);
         startShowingFrames();
         VIWaitForRetrace();
         VIWaitForRetrace();
         VISetBlack(TRUE);
         VIFlush();
         for (;;)
           VIWaitForRetrace();
       },
       "the game has not acted on the power press of KALVO_FRAMES=1 for 1 s of console time: "
       "powering off\nexit hook ran"},
  };
  for (const Case& c : cases) {
    const double start = hostSeconds();
    EXPECT_EXIT(
        {
          guardSeconds(3);
          OSSetPowerCallback([] {});
          OSSetResetCallback([] {});
          hostAddExitHook([] { fprintf(stderr, "exit hook ran\n"); });
          c.run();
        },
        ::testing::ExitedWithCode(HOST_EXIT_STATUS_GUARD), c.message)
        << c.what;
    EXPECT_LT(hostSeconds() - start, 2.5) << c.what << ": ended by the press, not the watchdog";
  }
}

// The frame limit's press is one press: a game that acts on it at its next frame ends the run
// itself, however many frames it shows before it acts, with its own status.
TEST_F(HostWatchdog, TheFrameLimitPressesOnce) {
  EXPECT_EXIT(
      {
        guardSeconds(3);
        static std::atomic<int> presses{0};
        OSSetPowerCallback([] { presses++; });
        limitFrames(0);
        startShowingFrames();
        for (int i = 0; i < 30; i++)
          VIWaitForRetrace();
        fprintf(stderr, "presses %d\n", presses.load());
        fflush(stderr);
        _exit(presses.load() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "presses 1");
}

TEST_F(HostWatchdog, AFrameLimitedRunWithoutFramesPowersOff) {
  EXPECT_EXIT(
      {
        guardSeconds(3);
        limitFrames(1000000);
        VIInit();
        spinForever();
      },
      ::testing::ExitedWithCode(HOST_EXIT_STATUS_GUARD),
      "no video frame for 3 s of a KALVO_FRAMES run: powering off");
}

// Shows a frame at every retrace for 3.5 s of host time, then ends with status 7.
[[noreturn]] void showFramesThenEnd() {
  guardSeconds(3);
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
