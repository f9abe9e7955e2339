// The narrowest working forms of the shell services until the shell is built: controllers and the
// home-button menu start the SDK libraries only, the drive messages are the English texts, the
// error screen and the strap reminder draw nothing (no graphics yet), muting saves and restores the
// DSP volumes, and no message box ever takes events.
#include <stdio.h>

#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "sdk/wpad/wpad.h"
#include "shell/shellServices.h"

namespace {
bool sMuted = false;
U16 sSavedMaster = 0, sSavedAuxA = 0, sSavedAuxB = 0, sSavedAuxC = 0;
char sDvdMessage[1024];
}  // namespace

void wiiInitControllers() { WPADInit(); }

void homemenuInit() {}

namespace {

const char* dvdMessage(S32 driveStatus) {
  switch (driveStatus) {
    case 0: case 1: case 2: case 7: case 8: case 10:
      return nullptr;
    case -1:
      snprintf(sDvdMessage, sizeof(sDvdMessage), "%s",
               "   An error has occurred.\n\n   Press the EJECT Button, remove the Disc,\n   and "
               "turn off the power to the console.\n   Please refer to the Wii Operations Manual\n"
               "   for details.");
      return sDvdMessage;
    case 4: case 6:
      snprintf(sDvdMessage, sizeof(sDvdMessage), "Please insert the %s Disc.", getTitleName());
      return sDvdMessage;
    case 11:
      snprintf(sDvdMessage, sizeof(sDvdMessage), "%s",
               "   The Disc could not be read.\n   Please refer to the Wii Operations Manual\n"
               "   for details.");
      return sDvdMessage;
    default:
      snprintf(sDvdMessage, sizeof(sDvdMessage), "%s", "Unknown Dvd error.");
      return sDvdMessage;
  }
}

void errorMessage(const char*) {}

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

void flashInit() { g_needFlashInit = false; }

void heartBeat() {
  if (!_heartbeatEnabled)
    return;
  if (Platform::getRealMilliseconds() - _heartbeat <= 500)
    return;
  checkShutdownState();
  _heartbeat += 500;
  // "updateLoadingBar();" is evaluated here once the script console exists.
}

void showStrapReminder() {}

bool guiProcessEvent(Event*) { return false; }

const WiiShellHooks kServices = {dvdMessage, errorMessage, soundOff, soundOn,
                                 flashInit,  heartBeat,    showStrapReminder, guiProcessEvent};

}  // namespace

void shellInstallServices() { wiiSetShellHooks(&kServices); }
