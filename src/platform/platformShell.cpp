// The shell's services as the platform layer reaches them: forwarders to the installed table.
#include "platform/platformShell.h"

#include "platform/wiiPlatform.h"

namespace {
WiiShellHooks gHooks = {};
}  // namespace

void wiiSetShellHooks(const WiiShellHooks* hooks) { gHooks = hooks ? *hooks : WiiShellHooks{}; }

const char* wiiGetDvdMessage(S32 driveStatus) {
  return gHooks.dvdMessage ? gHooks.dvdMessage(driveStatus) : nullptr;
}

void wiiErrorMsg(const char* text) {
  if (gHooks.errorMessage)
    gHooks.errorMessage(text);
}

void volumeSoundOff() {
  if (gHooks.soundOff)
    gHooks.soundOff();
}

void volumeSoundOn() {
  if (gHooks.soundOn)
    gHooks.soundOn();
}

void wiiFlashInit() {
  if (gHooks.flashInit)
    gHooks.flashInit();
  else
    g_needFlashInit = false;
}

void HeartBeat() {
  if (gHooks.heartBeat)
    gHooks.heartBeat();
}

void wiiShowStrapReminder() {
  if (gHooks.showStrapReminder)
    gHooks.showStrapReminder();
}

bool wiiGuiProcessEvent(Event* event) {
  return gHooks.guiProcessEvent ? gHooks.guiProcessEvent(event) : false;
}

void wiiShellInputInit() {
  if (gHooks.inputInit)
    gHooks.inputInit();
}

void wiiShellInputProcess() {
  if (gHooks.inputProcess)
    gHooks.inputProcess();
}
