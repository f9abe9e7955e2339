// The host's watchdog (the guard). The host asks a running game to stop by pressing its power
// button (a signal, the window's close box, the end of a KALVO_FRAMES run); a game stuck in a
// loop that never looks at the button would then run until killed. One host thread watches two
// deadlines on the host's monotonic clock (never the virtual clock, which a stuck game does not
// move), each the guard's time (KALVO_GUARD_SECONDS) long:
//   - after the first host power press, the process powers off;
//   - in a KALVO_FRAMES run, after the watch began (VIInit) or the last frame was shown.
// Either ends the process with HOST_EXIT_STATUS_GUARD after one line on standard error, so a cut
// run never looks like a game that powered off by itself. A second host power press ends it at
// once the same way (after the exit hooks). The time is host time, so a slow host or a slow
// build stretches a healthy run towards it: the default leaves a wide margin over the longest
// healthy stretch without a frame (a long script loop in the sanitizer build).
#include <stdio.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "sdk/os/os_local.h"

namespace {

constexpr s64 kPollNs = 20 * 1000000;

s64 limitNs() { return (s64)hostSettings()->guardSeconds * 1000000000; }

std::atomic<s64> gPowerPressedNs{0};  // host time of the first host power press; 0: none
std::atomic<s64> gLastFrameNs{0};     // host time of the last frame of a watched run; 0: none
std::once_flag gWatchdogOnce;

s64 hostNowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Never 0, which stands for "not armed".
  return (s64)ts.tv_sec * 1000000000 + ts.tv_nsec + 1;
}

void* watchdog(void*) {
  const s64 limit = limitNs();
  const unsigned seconds = hostSettings()->guardSeconds;
  char why[160];
  for (;;) {
    struct timespec pause = {0, kPollNs};
    nanosleep(&pause, nullptr);
    const s64 now = hostNowNs();
    const s64 pressed = gPowerPressedNs.load(std::memory_order_acquire);
    if (pressed && now - pressed >= limit) {
      snprintf(why, sizeof(why),
               "the power button was pressed %u s ago and the game has not acted on it", seconds);
      hostGuardPowerOff(why);
    }
    const s64 frame = gLastFrameNs.load(std::memory_order_acquire);
    if (frame && now - frame >= limit) {
      snprintf(why, sizeof(why), "no video frame for %u s of a KALVO_FRAMES run", seconds);
      hostGuardPowerOff(why);
    }
  }
  return nullptr;
}

void startWatchdog() {
  std::call_once(gWatchdogOnce, [] {
    if (!hostStartThread(watchdog, nullptr))
      fprintf(stderr, "kalvo: no host thread for the watchdog\n");
  });
}

}  // namespace

extern "C" {

void hostPressPowerFromHost(void) {
  s64 none = 0;
  if (!gPowerPressedNs.compare_exchange_strong(none, hostNowNs(), std::memory_order_acq_rel)) {
    // A second press from the host: the first has not ended the run, and the game's power
    // callback may do nothing at all (the damaged-memory popup disables the buttons for good),
    // so the host powers off now instead of trapping the player until the watchdog.
    hostGuardPowerOff("the power button was pressed again");
  }
  startWatchdog();
  hostPressPower();
}

void hostGuardPowerOff(const char* why) {
  fprintf(stderr, "kalvo: %s: powering off\n", why);
  hostExit(HOST_EXIT_STATUS_GUARD);
}

void hostWatchFrames(void) {
  if (hostSettings()->frames < 0)
    return;
  s64 none = 0;
  gLastFrameNs.compare_exchange_strong(none, hostNowNs(), std::memory_order_acq_rel);
  startWatchdog();
}

void hostFrameShown(void) {
  if (gLastFrameNs.load(std::memory_order_relaxed))
    gLastFrameNs.store(hostNowNs(), std::memory_order_release);
}

}  // extern "C"
