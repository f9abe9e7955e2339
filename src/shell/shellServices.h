// Services of the game shell that the platform layer calls: controllers, the home-button menu,
// the console's drive messages and error screen, engine sound muting, save-storage set-up, the
// loading heartbeat and the system message boxes' event filter.
//
// The shell proper is built later; until then these are the narrowest working forms (documented
// with each function), enough for start-up, the drive-error loops and the event filter to run.
#ifndef KALVO_SHELL_SHELLSERVICES_H
#define KALVO_SHELL_SHELLSERVICES_H

#include "platform/types.h"

struct Event;

// Initialises the Wii Remote layer and its four channels. Cannot fail.
void wiiInitControllers();
// Loads the home-button menu data from "HomeButton2" and creates the menu.
void homemenuInit();
// The console's standard text for a drive state in the system language, in a static 1,024-byte
// buffer overwritten by the next call; null for states that show no message (0, 1, 2, 7, 8, 10).
const char* wiiGetDvdMessage(S32 driveStatus);
// Clears the screen, draws `text` centred and presents the frame; " " leaves an empty screen.
void wiiErrorMsg(const char* text);
// Mute and unmute the engine's sound (DSP master and aux returns); both idempotent.
void volumeSoundOff();
void volumeSoundOn();
// Sets up internal flash when `g_needFlashInit` is set (clears it).
void wiiFlashInit();
// The loading heartbeat, called by the disc stream before every read and while it waits.
void HeartBeat();
// The wrist-strap reminder screen (script function "showStrapReminder").
void wiiShowStrapReminder();
// While a system message box is up, takes every event (true); otherwise false.
bool wiiGuiProcessEvent(Event* event);

namespace Input {
void init();
void process();
bool isActive();
void activate();
void deactivate();
}  // namespace Input

#endif
