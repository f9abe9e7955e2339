// Services of the game shell that the platform layer calls: the console's drive messages and
// error screen, engine sound muting, save-storage set-up, the loading heartbeat, the wrist-strap
// reminder, the system message boxes' event filter and the input layer's steps.
//
// The shell sits above the platform, so it hands these over as one table that the program
// installs at start-up (`wiiSetShellHooks`); the functions below forward to it. Until a table is
// installed (and for any entry left null) each does the least: no drive message, nothing drawn,
// no muting, flash set-up only clears `g_needFlashInit`, no heartbeat, no message box taking
// events.
#ifndef KALVO_PLATFORM_PLATFORMSHELL_H
#define KALVO_PLATFORM_PLATFORMSHELL_H

#include "platform/types.h"

struct Event;

struct WiiShellHooks {
  const char* (*dvdMessage)(S32 driveStatus);
  void (*errorMessage)(const char* text);
  void (*soundOff)();
  void (*soundOn)();
  void (*flashInit)();
  void (*heartBeat)();
  void (*showStrapReminder)();
  bool (*guiProcessEvent)(Event* event);
  void (*inputInit)();
  void (*inputProcess)();
};

// Installs the shell's table (copied); null goes back to the defaults above.
void wiiSetShellHooks(const WiiShellHooks* hooks);

// The console's standard text for a drive state in the system language, in a static buffer
// overwritten by the next call; null for states that show no message (0, 1, 2, 7, 8, 10).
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
// The shell's input layer: its start-up (from Platform::init) and its per-pass reading of the
// remotes (from Platform::process). Nothing until installed.
void wiiShellInputInit();
void wiiShellInputProcess();

#endif
