// The shell's services as the platform layer reaches them: forwarders to the installed table.
#include "platform/platformShell.h"

#include "platform/wiiPlatform.h"

namespace {
// Holds a copy of the shell's function table and checks the entry for null on each call, so the
// platform can call these services before the shell has installed anything.
WiiShellHooks gShellHooks = {};
}  // namespace

void wiiSetShellHooks(const WiiShellHooks* hooks) { gShellHooks = hooks ? *hooks : WiiShellHooks{}; }

const char* wiiGetDvdMessage(S32 driveStatus) {
  // Null ends the drive loop in Platform::process, so without this hook the error screen never
  // comes up.
  return gShellHooks.dvdMessage ? gShellHooks.dvdMessage(driveStatus) : nullptr;
}

void wiiErrorMsg(const char* text) {
  if (gShellHooks.errorMessage)
    gShellHooks.errorMessage(text);
}

void volumeSoundOff() {
  if (gShellHooks.soundOff)
    gShellHooks.soundOff();
}

void volumeSoundOn() {
  if (gShellHooks.soundOn)
    gShellHooks.soundOn();
}

void wiiFlashInit() {
  if (gShellHooks.flashInit)
    gShellHooks.flashInit();
  else
    g_needFlashInit = false;
}

void HeartBeat() {
  if (gShellHooks.heartBeat)
    gShellHooks.heartBeat();
}

void wiiShowStrapReminder() {
  if (gShellHooks.showStrapReminder)
    gShellHooks.showStrapReminder();
}

bool wiiGuiProcessEvent(Event* event) {
  return gShellHooks.guiProcessEvent ? gShellHooks.guiProcessEvent(event) : false;
}

void wiiShellInputInit() {
  if (gShellHooks.inputInit)
    gShellHooks.inputInit();
}

void wiiShellInputProcess() {
  if (gShellHooks.inputProcess)
    gShellHooks.inputProcess();
}
