// The table of shell services that the platform layer calls (it lies below the shell): the drive
// messages are systemMessages.cpp, the error screen wiiErrorScreen.cpp; muting saves and restores
// the DSP volumes here; the message boxes and their event filter are wiiGuiBoxes.cpp. The input layer is wiiInput.cpp; internal flash is flashStream.cpp (the banner's pictures flashPictures.cpp); the heartbeat,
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

const WiiShellHooks kServices = {systemDvdMessage,  wiiErrorMsgDraw,    soundOff,      soundOn,
                                 flashStreamDeferredInit, heartBeat,       showStrapReminder,
                                 shellGuiProcessEvent, wiiInputInit,  wiiInputProcess};

}  // namespace

void shellInstallServices() {
  wiiSetShellHooks(&kServices);
  // The save banner's pictures come from the texture manager (graphics lies below the shell).
  flashSetPictureSource(&flashTexturePictures());
}
