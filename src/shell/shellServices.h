// Services of the game shell that the platform layer calls (the drive messages and error screen,
// muting, save-storage set-up, the heartbeat, the strap reminder and the message boxes' event
// filter, declared in platform/platformShell.h), handed over as one table at start-up, and the
// shell's own start-up steps: controllers and the home-button menu.
//
// Services whose subsystems are not built yet are the narrowest working forms (documented in
// shellServices.cpp), enough for start-up, the drive-error loops and the event filter to run.
#ifndef KALVO_SHELL_SHELLSERVICES_H
#define KALVO_SHELL_SHELLSERVICES_H

#include "platform/types.h"

// Installs the shell's services in the platform layer (wiiSetShellHooks) and the save banner's
// picture source (flashSetPictureSource).
void shellInstallServices();
// Starts the remote libraries (waiting at most 1 s of console time for them), sets the connect
// callbacks and reads which channels have a remote; channels at or above `wiiMoteCount` are
// disconnected. Called at start-up and when the home-button menu closes. Cannot fail.
void wiiInitControllers();
// Loads the home-button menu data from "HomeButton2" and creates the menu.
void homemenuInit();

// Answers for the OK, yes/no and popup boxes that a test installs instead of the real boxes
// (copied; null goes back to the real boxes, wiiGuiBoxes.cpp). The shipped program installs none.
struct ShellMessageBoxes {
  S32 (*ok)(const char* title, const char* text);
  S32 (*yesNo)(const char* title, const char* text);
  void (*popup)(const char* title, const char* (*textFunction)());
};
void shellSetMessageBoxes(const ShellMessageBoxes* boxes);

#endif
