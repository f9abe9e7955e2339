// A test double of the shell's screen and sound seams, so the drive-message rules can be observed
// (the real seams draw on the screen). The drive itself is the real disc stand-in.
#include "shellDouble.h"

#include <stdio.h>

#include "platform/wiiPlatform.h"
#include "shell/shellServices.h"

ShellLog gShell;

const char* wiiGetDvdMessage(S32 driveStatus) {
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

void wiiErrorMsg(const char* text) { gShell.drawn.push_back(text); }
void volumeSoundOff() { gShell.muted = true; gShell.muteCalls++; }
void volumeSoundOn() { gShell.muted = false; }
void HeartBeat() { gShell.heartbeats++; }
bool wiiGuiProcessEvent(Event*) { return gShell.boxTakesEvents; }

// The rest of the shell's seams, inert: the platform step links against them.
void wiiInitControllers() {}
void homemenuInit() {}
void wiiFlashInit() { g_needFlashInit = false; }
void wiiShowStrapReminder() {}
namespace Input {
void init() {}
void process() {}
bool isActive() { return false; }
void activate() {}
void deactivate() {}
}  // namespace Input
