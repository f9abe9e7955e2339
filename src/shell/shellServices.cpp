// The shell services that the platform layer calls, in their narrowest working forms until the
// subsystems behind them are built: the drive and controller messages are the English texts, the
// error screen and the strap reminder draw nothing (no graphics yet), muting saves and restores the
// DSP volumes, the home-button menu does not open, a message box shows nothing (a popup's text
// function is asked once; the others report that they could not be shown) and never takes events.
// The input layer is wiiInput.cpp; internal flash is flashStream.cpp.
#include <stdio.h>

#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "shell/flashStream.h"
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

namespace {
ShellMessageBoxes sBoxes = {};
char sNandMessage[1024];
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

const char* wiiGetNANDMessage(S32 key) {
  static const char* const kEnglish[] = {
      "Saving. Please do not touch the POWER Button or RESET.",
      "There is not enough available space in the Wii System Memory.\nCreate %d blocks of free "
      "space by either moving data to an SD Card or deleting data on the Data Management Screen.",
      "Continue without saving",
      "Return to the Data Management Screen",
      "There is not enough available space in the Wii System Memory.\nEither move data to an SD "
      "Card or delete data on the Data Management Screen.",
      "Continue without saving",
      "Return to the Data Management Screen",
      "There is not enough available space in the Wii System Memory.\n<%d> blocks of available "
      "memory are required to save <file type 1>.\n<%d> blocks are required to save <file type "
      "2>.",
      "There is no more available space in the Wii System Memory.\nPlease refer to the Wii "
      "Operations Manual for details.",
      "There is no more available space in the Wii System Memory.\nPlease refer to the Wii "
      "Operations Manual for details.",
      "The %s file cannot be used because the data is corrupted.",
      "Continue without saving/loading",
      "Delete file",
      "The Wii System Memory has been damaged. Please refer to the Wii Operations Manual for "
      "details.",
  };
  if (key == 10)
    snprintf(sNandMessage, sizeof(sNandMessage), kEnglish[10], getTitleName());
  else
    snprintf(sNandMessage, sizeof(sNandMessage), "%s",
             key >= 0 && key <= 13 ? kEnglish[key] : "Unknown NAND error.");
  return sNandMessage;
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
                                 flashStreamDeferredInit, heartBeat,       showStrapReminder,
                                 guiProcessEvent,   wiiInputInit,    wiiInputProcess};

}  // namespace

void shellInstallServices() { wiiSetShellHooks(&kServices); }
