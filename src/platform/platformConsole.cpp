// The platform's console variables.
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"

S32 qvBackgroundSleepTime = 3000;
// Holds a pointer to text, not a buffer; it starts at a literal, so the characters must not be
// written.
const char* qvScriptWatchdogCallback = "";
S32 qvScriptWatchdogRate = 0;
S32 qvScriptWatchdogElapsed = 0;

namespace Platform {

void initConsole() {
  // Each call hands over the address of a global, which stays valid for the whole run.
  Con::addVariable("pref::backgroundSleepTime", TypeS32, &qvBackgroundSleepTime);
  Con::addVariable("pref::timeManagerProcessInterval", TypeS32,
                   &TimeManager::qvTimeManagerProcessInterval);
  Con::addVariable("script::watchdog::callback", TypeString, &qvScriptWatchdogCallback);
  Con::addVariable("script::watchdog::rate", TypeS32, &qvScriptWatchdogRate);
  Con::addVariable("script::watchdog::elapsed", TypeS32, &qvScriptWatchdogElapsed);
}

// Reads the global on every call, so a changed console variable counts from the next call.
S32 getBackgroundSleepTime() { return qvBackgroundSleepTime; }

}  // namespace Platform
