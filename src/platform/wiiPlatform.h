// The console side of the program's life: the shutdown state set by the reset and
// power buttons, the per-frame platform step, the time manager, and the console's exits.
//
// The reset and power callbacks run at interrupt time and only store the shutdown state (0 none,
// 1 power-off, 2 reset; power overrides reset, and a request is never withdrawn). The main thread
// acts on it at fixed points: Platform::process, the loading heartbeat, every disc read and drive
// wait, the home-button menu and the message boxes, each calling checkShutdownState.
#ifndef KALVO_PLATFORM_WIIPLATFORM_H
#define KALVO_PLATFORM_WIIPLATFORM_H

#include "platform/consoleLink.h"
#include "platform/types.h"

enum WiiShutdownState : S32 { WII_SHUTDOWN_NONE = 0, WII_SHUTDOWN_POWER = 1, WII_SHUTDOWN_RESET = 2 };

extern volatile S32 g_shutdownState;
extern U8 g_wiiLanguage;
extern bool g_needFlashInit;
extern U32 _heartbeat;
extern bool _heartbeatEnabled;

struct WiiPlatState {
  U32 virtualTime;     // milliseconds of the virtual clock
  char windowTitle[256];
};
extern WiiPlatState wiiState;

// Reset and power callbacks (interrupt time).
void _resetButton();
void _powerButton();

// The pending request without acting on it (the home-button menu acts through its own path).
S32 checkShutdownStateHBM();
// State 1: stop sequence and power off; state 2: stop sequence and restart(0); state 0: returns.
void checkShutdownState();
// The stop sequence followed by the named exit. None returns.
[[noreturn]] void wiiShutdown();
[[noreturn]] void wiiRestart(U32 code);
[[noreturn]] void wiiReturnToMenu();
[[noreturn]] void wiiReturnToDataManager();
// The stop sequence, then the process ends with `status`, as the console's exits end it: the host's
// exit hooks run, static destructors do not (objects still live in the world would otherwise be
// torn down after the records they rely on).
[[noreturn]] void wiiExit(S32 status);
// Rumble off, graphics clean-up thread cancelled, DSP stopped, picture blanked, one retrace.
void wiiStopSequence();

// "Gadro" when the system language is English, "Kalvo Party" otherwise.
const char* getTitleName();

// The console-log consumer: prints a log line through OSReport by level.
void wiiConsoleConsumer(ConsoleLogEntry::Level level, const char* line);
// The frame walk shared by the panic and protection reports.
void wiiPrintFrames();

// Debug dump log, never opened by the system itself.
void dumpLogOpen();
void dumpLogClose();

namespace Platform {
void init();
void shutdown();
void process();
[[noreturn]] void postQuitMessage(U32 code);
[[noreturn]] void forceShutdown(S32 code);
[[noreturn]] void debugBreak();
}  // namespace Platform

namespace TimeManager {
void process();
// The interval bound to "pref::timeManagerProcessInterval" (milliseconds).
extern S32 qvTimeManagerProcessInterval;
// Test access to the last posting time (milliseconds of the raw tick clock).
void resetForTest(S64 last);
}  // namespace TimeManager

#endif
