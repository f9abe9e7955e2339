// A test double of the shell's screen and sound services, installed in the platform layer before
// any test runs, so the drive-message rules can be observed
// (the real seams draw on the screen). The drive itself is the real disc stand-in.
#include "shellDouble.h"

#include <stdio.h>

#include "platform/wiiPlatform.h"
#include "platform/platformShell.h"

ShellLog gShell;

namespace {

const char* dvdMessage(S32 driveStatus) {
  static char text[64];
  gShell.messageQueries++;
  if (gShell.pressResetOnMessage && driveStatus != 0 && driveStatus != 1)
    g_shutdownState = WII_SHUTDOWN_RESET;
  switch (driveStatus) {
    case 0: case 1: case 2: case 7: case 8: case 10: return nullptr;
    default:
      snprintf(text, sizeof(text), "drive message %d", driveStatus);
      return text;
  }
}

void errorMessage(const char* text) { gShell.drawn.push_back(text); }
void soundOff() { gShell.muted = true; gShell.muteCalls++; }
void soundOn() { gShell.muted = false; }
void heartBeat() { gShell.heartbeats++; }
bool guiProcessEvent(Event*) { return gShell.boxTakesEvents; }

// The rest of the services keep the platform's defaults.
struct Install {
  Install() {
    WiiShellHooks hooks = {};
    hooks.dvdMessage = dvdMessage;
    hooks.errorMessage = errorMessage;
    hooks.soundOff = soundOff;
    hooks.soundOn = soundOn;
    hooks.heartBeat = heartBeat;
    hooks.guiProcessEvent = guiProcessEvent;
    wiiSetShellHooks(&hooks);
  }
} sInstall;

}  // namespace
