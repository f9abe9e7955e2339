// Host: the settings of the stand-in and the controls that tests and the host window use.
//
// Settings are read from the environment once, on first use, here and nowhere else
// (sdk/host/hostSettings.cpp holds the one table of them):
//
//   KALVO_DISC        disc folder (must be readable)      default: the demo disc "disc/" of the
//                                                          source tree (KALVO_SOURCE_DIR or the
//                                                          folder the program was built from)
//   KALVO_NAND        internal-flash folder               default: $XDG_DATA_HOME/kalvo/nand
//                                                          (or ~/.local/share/kalvo/nand)
//   KALVO_LANGUAGE    system language code 1..6           default: 1 (English)
//   KALVO_TV          ntsc | pal | eurgb60 | mpal, optionally with "-progressive"
//                                                          default: eurgb60
//   KALVO_VIDEO       window | headless                   default: window when DISPLAY or
//                                                          WAYLAND_DISPLAY is set
//   KALVO_CLOCK       real | virtual                      default: real (virtual when headless)
//   KALVO_INPUT       recorded input script               default: none
//   KALVO_FRAMES      power off after this many frames    default: none
//   KALVO_SCREENSHOT  PNG written with the last frame     default: none
//   KALVO_MEM1_MB     MEM1 arena size in MiB, 11..256     default: 24
//   KALVO_MEM2_MB     MEM2 arena size in MiB, 10..256     default: 64
//   KALVO_PREFAULT    on | off: fault the arenas' pages   default: on
//                     in at start-up
//   KALVO_CONSOLE     off | stderr: the console's log     default: off
//                     lines on standard error
//   KALVO_GUARD_SECONDS  host seconds the guard allows    default: 30
//                     (see hostPressPowerFromHost, hostWatchFrames), 1..86400
//   KALVO_AUDIO       device | none                       default: device in window runs, none
//                                                          headless
//   KALVO_AUDIO_WAV   WAV file recording the mixed sound  default: none
//                     (with either KALVO_AUDIO value)
//
// An empty variable counts as unset. A value that is malformed or out of range, or a disc folder
// that cannot be read, ends the process on the first read with one line on standard error naming
// the variable and exit status HOST_EXIT_STATUS_BAD_SETTING (2): the settings are read before the
// arenas exist, so this happens before start-up.
#ifndef SDK_HOST_H
#define SDK_HOST_H

#include "sdk/os/os.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum HostTvFormat {
  HOST_TV_NTSC = 0,
  HOST_TV_PAL = 1,
  HOST_TV_EURGB60 = 2,
  HOST_TV_MPAL = 3,
} HostTvFormat;

typedef struct HostSettings {
  char disc[1024];
  char nand[1024];
  char input[1024];       // empty: none
  char screenshot[1024];  // empty: none
  char gxRecord[1024];    // the GPU command recording's file; empty: none
  u8 language;
  HostTvFormat tv;
  BOOL progressive;
  BOOL headless;
  BOOL virtualClock;
  s64 frames;  // -1: no limit
  u32 mem1Size;
  u32 mem2Size;
  BOOL prefault;  // the arenas' pages are faulted in when they are made
  BOOL consoleToStderr;  // the console's log lines go to standard error
  u32 guardSeconds;      // host time the guard allows, in seconds
  BOOL audioDevice;      // the sound plays on the host's audio device
  char audioWav[1024];   // the WAV file that records the sound; empty: none
} HostSettings;

// The exit status of a refused setting.
#define HOST_EXIT_STATUS_BAD_SETTING 2
// The exit status of a run the host's guard powered off (the game did not end it itself).
#define HOST_EXIT_STATUS_GUARD 6
// The guard's default time, in seconds of host time.
#define HOST_GUARD_DEFAULT_SECONDS 30

// The settings, read on the first call (safe before main and from any thread). A refused value
// ends the process (see above).
const HostSettings* hostSettings(void);
// The table walk behind hostSettings(), for tests: `lookup(name, context)` gives a variable's
// text (null or "" for unset). Fills `out` and returns TRUE, or returns FALSE with a message
// naming the variable in `error` ("NAME=\"value\": reason").
typedef const char* (*HostSettingLookup)(const char* name, void* context);
BOOL hostReadSettings(HostSettingLookup lookup, void* context, HostSettings* out, char* error,
                      u32 errorSize);
// The variables of the table, in the order they are read.
int hostSettingCount(void);
const char* hostSettingName(int index);
// FALSE for a name of the KALVO_ family that is neither a setting of the table nor a variable of
// the project's build and test scripts: reading the settings warns of each such variable in the
// environment ("kalvo: unknown setting NAME ignored") and goes on. TRUE for every other name.
BOOL hostSettingIsKnown(const char* name);
// Replaces the settings (tests). Must run before the values are used by the libraries that
// read them at start-up (arena sizes are fixed by the first allocation).
void hostSetSettings(const HostSettings* settings);

// ---- Clock --------------------------------------------------------------------------------------

BOOL hostClockIsVirtual(void);
// Switches between the real and the virtual clock. The reading continues from where it is.
void hostSetVirtualClock(BOOL isVirtual);
// Moves the virtual clock forward (ignored for the real clock).
void hostAdvanceTicks(OSTime ticks);
void hostAdvanceMilliseconds(u32 ms);
// Called on the thread that moves the virtual clock, after every move (the remotes take the
// samples the clock has passed). One listener; null removes it.
typedef void (*HostClockListener)(void);
void hostSetClockListener(HostClockListener listener);

// ---- Buttons and faults -------------------------------------------------------------------------

// Presses the console's reset or power button: the installed callback runs at once on the
// calling thread, holding the interrupt lock. Safe from any thread, not from a signal handler.
void hostPressReset(void);
void hostPressPower(void);
// A power press made by the host itself (SIGINT, SIGTERM, the window's close box, the end of a
// KALVO_FRAMES run): hostPressPower, and if the process is still running the guard's time
// (KALVO_GUARD_SECONDS of host time) later, the game has not acted on it and the guard powers
// the process off (HOST_EXIT_STATUS_GUARD) with a line on standard error. A second host press
// (Ctrl-C again, the close box again) powers off at once the same way, after the exit hooks, so
// a game whose power callback does nothing never traps the host. Safe from any thread, not from
// a signal handler.
void hostPressPowerFromHost(void);
// The guard's power-off: one line "kalvo: WHY: powering off" on standard error, the exit hooks,
// and HOST_EXIT_STATUS_GUARD. For a host stop that the game did not make itself.
void hostGuardPowerOff(const char* why) __attribute__((noreturn));

// ---- Watchdog -----------------------------------------------------------------------------------

// A KALVO_FRAMES run must keep showing frames: once hostWatchFrames has run (VIInit calls it),
// the guard's time of host time without a call of hostFrameShown powers the process off as
// above. Does nothing without KALVO_FRAMES.
void hostWatchFrames(void);
void hostFrameShown(void);
// Calls the installed error handler for `error` with a context describing the calling thread.
// Does nothing when none is installed. Returns whether a handler ran (it may not return).
BOOL hostRaiseError(OSError error, u32 dsisr, u32 dar);

// ---- The engine's allocator lock ----------------------------------------------------------------

// One recursive host lock, statically initialised, usable before main and from any thread.
void hostAllocLock(void);
void hostAllocUnlock(void);

// ---- Host threads -------------------------------------------------------------------------------

// Gives the calling host thread an alternate signal stack, once (later calls do nothing); it is
// freed when the thread ends. A fault handler then runs even after the thread's own stack has
// overflowed. Every sdk thread calls it first; so does each thread that installs or first meets
// the OS stand-in (the main thread).
void hostUseSignalStack(void);
// Starts a detached host thread that runs fn(arg) with an alternate signal stack. FALSE when the
// host refuses a thread. Such a thread is an sdk thread (timers, interrupts, the drive): it is
// not one of the console's threads that hostWaitAllThreadsWaiting counts.
BOOL hostStartThread(void* (*fn)(void*), void* arg);
BOOL hostIsSdkThread(void);
// Blocks the calling sdk thread until every console thread (created or adopted, running, not
// an sdk thread) waits in an OS wait (thread queue, mutex, semaphore, message queue, join) and
// at least one does, or until timeoutMs of host time pass. Returns whether they all wait. The
// virtual clock's retraces run at such moments, so a frame's work ends before time moves.
BOOL hostWaitAllThreadsWaiting(u32 timeoutMs);
// Work that an sdk thread does for the console's threads (a disc read): from Begin (on the
// requesting thread) to End (after its waiter was woken) the threads do not count as all
// waiting, so how fast the host serves it does not change when the virtual clock moves.
void hostSdkWorkBegin(void);
void hostSdkWorkEnd(void);

// ---- Diagnostics --------------------------------------------------------------------------------

// Fills `frames` with up to `max` return addresses of the calling thread, innermost first (the
// caller of hostBacktrace first). Returns the count. Safe in a failing program (no allocation
// after the first call).
int hostBacktrace(void** frames, int max);

// ---- Video back ends ----------------------------------------------------------------------------

// Chosen once, at the first of these calls: with KALVO_VIDEO=window an SDL2 window (without a
// display: headless, with one line on standard error), else the null back end. Every call comes
// from one thread (the video interface's retrace thread). The window shows width x height 8-bit
// RGB scaled to the window with its aspect; its close box presses power (hostPressPowerFromHost);
// hostVideoPoll moves the mouse and keys into the window input record (sdk/host/hostInput.h).
void hostVideoPresent(const u8* rgb, u32 width, u32 height);
void hostVideoPoll(void);
// "window" or "headless".
const char* hostVideoBackEnd(void);
// Closes the back end (the window), from the thread that presents: later calls act as the null
// back end's. The video interface calls it when its retrace thread stops at exit.
void hostVideoClose(void);
// Tests: with readback on, each present also reads the window's pixels back
// (SDL_RenderReadPixels, on the presenting thread); hostVideoReadPixels copies the last ones
// (any thread) when the window is width x height. FALSE when there are none.
void hostVideoKeepReadback(BOOL on);
BOOL hostVideoReadPixels(u8* rgb, u32 width, u32 height);

// ---- Audio back ends ----------------------------------------------------------------------------

// The audio interface's output (sdk/ai), once per period: `count` (left, right) pairs of 16-bit
// host-order samples at 32 kHz. At the first call the sinks open from the settings: the SDL2
// device (KALVO_AUDIO=device; without one: a line on standard error and no sound), and the WAV
// file (KALVO_AUDIO_WAV; one that cannot be created ends the process with
// HOST_EXIT_STATUS_BAD_SETTING). Never blocks: past 20 frames queued on the device a frame is
// dropped and counted. Called holding the interrupt lock.
void hostAudioPlay(const s16* pairs, u32 count);
// "device" when the device plays, else "none" (opens the sinks when not yet done).
const char* hostAudioBackEnd(void);
// Tests: every period's samples also go to `capture` (null removes it), on the period's thread.
typedef void (*HostAudioCapture)(const s16* pairs, u32 count);
void hostAudioSetCapture(HostAudioCapture capture);
// Frames the device sink dropped because its queue was full.
u64 hostAudioDroppedFrames(void);
// Closes the sinks (the WAV file gets its final sizes); later periods reach only the capture.
// Also run by an exit hook.
void hostAudioClose(void);

// ---- PNG output ---------------------------------------------------------------------------------

// Writes width x height 8-bit RGB pixels (rows of 3 width bytes) to the PNG file path. Returns
// null, or why it failed (text valid until the next call on this thread).
const char* hostWritePngRgb(const char* path, const u8* rgb, u32 width, u32 height);

// ---- Exit hooks ---------------------------------------------------------------------------------

// Runs before the console's exits end the process (the window back end closes, the screenshot is
// written), and at a plain exit() or return from main. Hooks run once, in reverse order of
// registration; at most 16.
typedef void (*HostExitHook)(void);
void hostAddExitHook(HostExitHook hook);
// Ends the process with `status` after running the exit hooks. Used by the console's exits.
void hostExit(int status) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
