// The per-frame platform step, the time manager, and the platform's own script functions.
#include "platform/consoleLink.h"
#include "platform/event.h"
#include "platform/gameInterface.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/dvd/dvd.h"
#include "sdk/os/os.h"
#include "sdk/sc/sc.h"


namespace TimeManager {
S32 qvTimeManagerProcessInterval = 0;
// The clock reading of the last posted event, ms. The first pass of the main loop takes the
// first reading, so its frame carries no time: the console's clock starts far above zero and
// start-up is not game time, and a first frame of up to 1,024 ms would fire a second of sim
// events in one step, all at one real time and ahead of the ticks that should come between.
static S64 sLast = 0;
static bool sStarted = false;
void resetForTest(S64 last) {
  sLast = last;
  sStarted = true;
}

void process() {
  const S64 ticksPerMs = OS_TIMER_CLOCK / 1000;
  S64 now = OSGetTime() / ticksPerMs;
  if (!sStarted) {
    sStarted = true;
    sLast = now;
  }
  S64 elapsed = now - sLast;
  if (elapsed >= (S64)qvTimeManagerProcessInterval) {
    TimeEvent event;
    event.elapsedTime = (U32)elapsed;
    Game->postEvent(event);
    sLast = now;
  }
}
}  // namespace TimeManager

const char* getTitleName() { return SCGetLanguage() == SC_LANG_ENGLISH ? "Gadro" : "Kalvo Party"; }

namespace Platform {

void init() {
  Con::setVariable("$platform", "wii");
  Con::setVariable("$region", "eu");
  Input::init();
}

void shutdown() {}

void process() {
  // The drive loop: while the drive state has a message, the error screen stays up with sound
  // muted and the clock frozen. A pending reset or power request is served inside it, except on
  // the fatal error, which the player must switch off. Sound and clock are given back only when
  // this loop took them: a message box or menu that runs this step keeps its own mute and freeze.
  bool blocked = false;
  for (;;) {
    S32 status = DVDGetDriveStatus();
    const char* message = wiiGetDvdMessage(status);
    if (!message)
      break;
    blocked = true;
    volumeSoundOff();
    wiiFreezeTime();
    wiiErrorMsg(message);
    if (status != DVD_STATE_FATAL_ERROR)
      checkShutdownState();
  }
  if (blocked) {
    volumeSoundOn();
    wiiUnfreezeTime();
  }
  Input::process();
  checkShutdownState();
  if (g_needFlashInit)
    wiiFlashInit();
}

void postQuitMessage(U32) { OSPanic(__FILE__, __LINE__, "Platform::postQuitMessage"); }

void forceShutdown(S32) { OSPanic(__FILE__, __LINE__, "Platform::forceShutdown"); }

void debugBreak() {
  wiiDumpHeap();
  __builtin_trap();
}

}  // namespace Platform

ConsoleFunction(getLanguageCode, S32, 1, 1, "") { return g_wiiLanguage; }

ConsoleFunction(FlashStreamInit, void, 1, 1, "") { g_needFlashInit = true; }

ConsoleFunction(enableHeartBeat, void, 1, 1, "") {
  _heartbeat = Platform::getRealMilliseconds();
  _heartbeatEnabled = true;
}

ConsoleFunction(disableHeartBeat, void, 1, 1, "") { _heartbeatEnabled = false; }

ConsoleFunction(showStrapReminder, void, 1, 1, "") { wiiShowStrapReminder(); }
