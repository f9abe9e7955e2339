// The shell services that the platform layer calls, in their narrowest working forms until the
// subsystems behind them are built: the drive messages are systemMessages.cpp, the error screen
// wiiErrorScreen.cpp; muting saves and restores the DSP volumes, a message box shows nothing (a
// popup's text function is asked once; the others report that they could not be shown) and never
// takes events. The input layer is wiiInput.cpp; internal flash is flashStream.cpp; the heartbeat,
// the strap reminder and the home-button menu are heartBeat.cpp, strapReminder.cpp and homeMenu.cpp.
#include <stdio.h>

#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "shell/flashStream.h"
#include "shell/shellServices.h"
#include "shell/shell_local.h"
#include "shell/systemMessages.h"
#include "shell/wiiErrorScreen.h"
#include "shell/wiiInput.h"

namespace {
bool sMuted = false;
U16 sSavedMaster = 0, sSavedAuxA = 0, sSavedAuxB = 0, sSavedAuxC = 0;
}  // namespace

namespace {
ShellMessageBoxes sBoxes = {};
}  // namespace

void shellSetMessageBoxes(const ShellMessageBoxes* boxes) {
  sBoxes = boxes ? *boxes : ShellMessageBoxes{};
}

void wiiGuiMessageBoxPopup(const char* title, const char* (*textFunction)()) {
  if (sBoxes.popup)
    sBoxes.popup(title, textFunction);
  else if (textFunction)
    textFunction();
}

S32 wiiGuiMessageBoxOk(const char* title, const char* text) {
  return sBoxes.ok ? sBoxes.ok(title, text) : 0;
}

S32 wiiGuiMessageBoxYesNo(const char* title, const char* text) {
  return sBoxes.yesNo ? sBoxes.yesNo(title, text) : 0;
}

namespace {

void soundOff() {
  if (sMuted)
    return;
  sMuted = true;
  sSavedMaster = AXGetMasterVolume();
  sSavedAuxA = AXGetAuxAReturnVolume();
  sSavedAuxB = AXGetAuxBReturnVolume();
  sSavedAuxC = AXGetAuxCReturnVolume();
  AXSetMasterVolume(0);
  AXSetAuxAReturnVolume(0);
  AXSetAuxBReturnVolume(0);
  AXSetAuxCReturnVolume(0);
}

void soundOn() {
  if (!sMuted)
    return;
  sMuted = false;
  AXSetMasterVolume(sSavedMaster);
  AXSetAuxAReturnVolume(sSavedAuxA);
  AXSetAuxBReturnVolume(sSavedAuxB);
  AXSetAuxCReturnVolume(sSavedAuxC);
}

}  // namespace

bool shellMutedVolumes(U16* master, U16* auxA, U16* auxB, U16* auxC) {
  if (!sMuted)
    return false;
  *master = sSavedMaster;
  *auxA = sSavedAuxA;
  *auxB = sSavedAuxB;
  *auxC = sSavedAuxC;
  return true;
}

namespace {

void heartBeat() { shellHeartBeat(); }

void showStrapReminder() { shellShowStrapReminder(); }

bool guiProcessEvent(Event*) { return false; }

const WiiShellHooks kServices = {systemDvdMessage,  wiiErrorMsgDraw,    soundOff,      soundOn,
                                 flashStreamDeferredInit, heartBeat,       showStrapReminder,
                                 guiProcessEvent,   wiiInputInit,    wiiInputProcess};

}  // namespace

void shellInstallServices() { wiiSetShellHooks(&kServices); }
