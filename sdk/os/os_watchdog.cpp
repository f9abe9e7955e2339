// The host's watchdog. The host asks a running game to stop by pressing its power button (a
// signal, the window's close box, the end of a KALVO_FRAMES run); a game stuck in a loop that
// never looks at the button would then run until killed. One host thread watches two deadlines
// on the host's monotonic clock (never the virtual clock, which a stuck game does not move):
//   - 3 s after the first host power press, the process powers off;
//   - in a KALVO_FRAMES run, 3 s after the watch began (VIInit) or the last frame was shown.
// Either ends the process with the power-off status, after one line on standard error. A second
// host power press ends it at once the same way (after the exit hooks).
#include <stdio.h>
#include <time.h>

#include <atomic>
#include <mutex>

#include "sdk/os/os_local.h"

namespace {

constexpr s64 kLimitNs = (s64)HOST_WATCHDOG_MS * 1000000;
constexpr s64 kPollNs = 20 * 1000000;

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
  for (;;) {
    struct timespec pause = {0, kPollNs};
    nanosleep(&pause, nullptr);
    const s64 now = hostNowNs();
    const s64 pressed = gPowerPressedNs.load(std::memory_order_acquire);
    if (pressed && now - pressed >= kLimitNs) {
      fprintf(stderr, "kalvo: the power button was pressed %d s ago and the game has not acted on "
                      "it: powering off\n", HOST_WATCHDOG_MS / 1000);
      hostExit(OS_EXIT_STATUS_POWER_OFF);
    }
    const s64 frame = gLastFrameNs.load(std::memory_order_acquire);
    if (frame && now - frame >= kLimitNs) {
      fprintf(stderr, "kalvo: no video frame for %d s of a KALVO_FRAMES run: powering off\n",
              HOST_WATCHDOG_MS / 1000);
      hostExit(OS_EXIT_STATUS_POWER_OFF);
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
    fprintf(stderr, "kalvo: the power button was pressed again: powering off\n");
    hostExit(OS_EXIT_STATUS_POWER_OFF);
  }
  startWatchdog();
  hostPressPower();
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
