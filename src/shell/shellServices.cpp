// The shell services that the platform layer calls, in their narrowest working forms until the
// subsystems behind them are built: the drive and controller messages are the English texts, the
// error screen and the strap reminder draw nothing (no graphics yet), muting saves and restores the
// DSP volumes, the home-button menu does not open, a message box shows nothing (its text function
// is asked once) and never takes events. The input layer is wiiInput.cpp.
#include <stdio.h>

#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "shell/shellServices.h"
#include "shell/shell_local.h"
#include "shell/wiiInput.h"

namespace {
bool sMuted = false;
U16 sSavedMaster = 0, sSavedAuxA = 0, sSavedAuxB = 0, sSavedAuxC = 0;
char sDvdMessage[1024];
}  // namespace

void homemenuInit() {}

void homemenuStart() {}

void wiiGuiMessageBoxPopup(const char*, const char* (*textFunction)()) {
  if (textFunction)
    textFunction();
}

const char* wiiGetCONTMessage(S32 key) {
  static const char* const kEnglish[] = {
      "Connect a Nunchuk to the (P1) Wii Remote.",
      "A Nunchuk is required.",
      "Do not insert or remove the External Extension Controller.",
      "The Wii Remote is experiencing an error. Please refer to the Wii Operations Manual for "
      "details.",
      "The Wii Remote memory either contains no data or is corrupted.",
      "Data for a game other than  XXXX is currently in the Wii Remote memory. Overwrite data?",
      "Data for another game is currently in the Wii Remote memory. Overwrite data?",
      "Data for XXXX is already in the Wii Remote memory. Overwrite data?",
      "The battery charge is running low.",
      "Communications with the Wii Remote have been interrupted.",
      "Press the 1 and 2 Buttons simultaneously.",
  };
  return key >= 0 && key <= 10 ? kEnglish[key] : nullptr;
}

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

const WiiShellHooks kServices = {dvdMessage,        errorMessage,    soundOff,      soundOn,
                                 flashInit,         heartBeat,       showStrapReminder,
                                 guiProcessEvent,   wiiInputInit,    wiiInputProcess};

}  // namespace

void shellInstallServices() { wiiSetShellHooks(&kServices); }
