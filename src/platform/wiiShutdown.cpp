// Reset and power buttons, the shutdown state and the console's exits.
#include "platform/graphicsHooks.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "sdk/vi/vi.h"
#include "sdk/wpad/wpad.h"

// Turns a stored button request into one of the console's exits. checkShutdownState reads the
// state and picks the exit; every exit runs wiiStopSequence first, so rumble, sound and picture
// are stopped before the call that ends the program.
volatile S32 g_shutdownState = WII_SHUTDOWN_NONE;

namespace GraphicsHooks {
const Table* gTable = nullptr;
}  // namespace GraphicsHooks

// Interrupt time: store the request and nothing else.
void _resetButton() {
  if (g_shutdownState == WII_SHUTDOWN_NONE)
    g_shutdownState = WII_SHUTDOWN_RESET;
}

void _powerButton() { g_shutdownState = WII_SHUTDOWN_POWER; }

S32 checkShutdownStateHBM() { return g_shutdownState; }

void wiiStopSequence() {
  for (S32 chan = 0; chan < 4; chan++)
    WPADControlMotor(chan, WPAD_MOTOR_STOP);
  GraphicsHooks::stop();
  AXRegisterCallback(nullptr);
  AXQuit();
  VISetBlack(TRUE);
  VIFlush();
  // VIFlush only queues the black setting for the next retrace, so without this wait the exit
  // could begin with the old picture still showing.
  VIWaitForRetrace();
}

void checkShutdownState() {
  // No case needs a break: wiiShutdown and wiiRestart are noreturn, so power can't run on into
  // reset.
  switch (g_shutdownState) {
    case WII_SHUTDOWN_POWER: wiiShutdown();
    case WII_SHUTDOWN_RESET: wiiRestart(0);
    default: return;
  }
}

void wiiShutdown() {
  wiiStopSequence();
  OSShutdownSystem();
}

void wiiRestart(U32 code) {
  wiiStopSequence();
  OSRestart(code);
}

void wiiExit(S32 status) {
  wiiStopSequence();
  hostExit(status);
}

void wiiReturnToMenu() {
  wiiStopSequence();
  OSReturnToMenu();
}

void wiiReturnToDataManager() {
  wiiStopSequence();
  OSReturnToDataManager();
}
