// Host input: where the four Wii Remotes' samples come from. Two back ends behind one interface,
// chosen once at start-up: a recorded input script (KALVO_INPUT) or the window's mouse and keys.
//
// Time base: a remote makes 4 samples per video frame. Sample n is frame n / 4, sample n % 4 of
// that frame, counted from the first reading of the remotes (sdk/wpad owns that clock). A back end
// is asked for every sample in order, exactly once; it returns each remote's state for that sample
// and the console actions that happen at it.
//
// Recorded input script (a text file, one command a line, "#" starts a comment):
//
//   FRAME[.S] TARGET COMMAND ARGS
//
//   FRAME    video frames since start, decimal, non-decreasing through the file (with .S)
//   .S       the sample 0-3 within that frame (default 0)
//   TARGET   a remote 1-4, or "console"
//   remote commands:  connect | disconnect | nunchuk on|off
//                     press NAME... | release NAME...   NAME: A B 1 2 PLUS MINUS HOME LEFT RIGHT
//                                                             UP DOWN Z C
//                     pointer X Y (-4..4 each, y down; -1..1 is the screen) | pointer off
//                     acc X Y Z (g) | stick X Y (-1..1, up positive) | dist D
//   console commands: power | reset | disc eject|insert|wrong|retry|fatal
//
// State holds until changed. Remotes start absent, with no Nunchuk, no buttons, the pointer off at
// (0, 0), acceleration and stick 0, distance 1 and the horizon level (1, 0). The disc commands set
// a sticky drive state (no disc, the drive's own state again, wrong disc, retry, fatal error).
// A pointer outside -4..4 is refused; beyond -1..1 it aims off the screen. A button change shows
// in the remote library's reads at the newest sample of the first read that covers it
// (sdk/wpad), so a press at any sample of a frame that holds until the next frame's read is seen
// once.
//
// Window back end: the window fills one HostWindowInput record (pointer, mouse buttons, keys);
// it stands for remote 1, present from the start: the mouse in the window is the pointer (outside:
// off), the left button A, the right B; arrows the D-pad, keys 1 and 2, + PLUS (the keypad's, or
// Shift with the key that types it), - MINUS, Z, C,
// H HOME; N plugs the Nunchuk in or out; F5 presses reset.
//
// Thread safety: the back end is called by sdk/wpad under its own lock; parsing is pure.
#ifndef SDK_HOST_INPUT_H
#define SDK_HOST_INPUT_H

#include <stddef.h>

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_INPUT_REMOTES 4

// Button bits of a remote, as the remote library reports them.
#define HOST_BUTTON_LEFT 0x0001
#define HOST_BUTTON_RIGHT 0x0002
#define HOST_BUTTON_DOWN 0x0004
#define HOST_BUTTON_UP 0x0008
#define HOST_BUTTON_PLUS 0x0010
#define HOST_BUTTON_2 0x0100
#define HOST_BUTTON_1 0x0200
#define HOST_BUTTON_B 0x0400
#define HOST_BUTTON_A 0x0800
#define HOST_BUTTON_MINUS 0x1000
#define HOST_BUTTON_Z 0x2000
#define HOST_BUTTON_C 0x4000
#define HOST_BUTTON_HOME 0x8000

typedef struct HostRemoteState {
  BOOL present;
  BOOL nunchuk;
  u16 buttons;
  BOOL pointerOn;
  f32 pointerX, pointerY;  // -1..1, y down
  f32 acc[3];              // g
  f32 stick[2];            // -1..1, up positive
  f32 dist;                // from the sensor bar
  f32 horizon[2];          // (1, 0) is level
  u32 connects;            // counts "connect" commands: a new connection after a forced disconnect
} HostRemoteState;

// Console actions of one sample.
#define HOST_ACTION_POWER 0x1
#define HOST_ACTION_RESET 0x2
#define HOST_ACTION_DRIVE 0x4  // the sticky drive state changed (driveState)

// Drive states a script can set; HOST_DRIVE_OWN gives the drive its own state again.
#define HOST_DRIVE_OWN 0x7fffffff

typedef struct HostInputCommand {
  u64 sample;
  u8 target;  // 0-3 a remote, 4 the console
  u8 op;
  u16 mask;   // buttons, or an on/off flag, or the drive state index
  f32 v[3];
} HostInputCommand;

typedef struct HostInputScript {
  HostInputCommand* commands;  // malloc'd; free with hostInputFreeScript
  size_t count;
} HostInputScript;

// Parses a script. On success returns TRUE with `out` filled; on the first bad line returns FALSE,
// `out` empty, `line` its number and `reason` a short text. Never reads past text + length.
BOOL hostInputParse(const char* text, size_t length, HostInputScript* out, u32* line,
                    char* reason, size_t reasonSize);
void hostInputFreeScript(HostInputScript* script);

// Reads and parses the file named by KALVO_INPUT. On failure writes
// "KALVO_INPUT: file:line: reason" (line 0 for an unreadable file) into `message`.
BOOL hostInputLoadFile(const char* path, HostInputScript* out, char* message, size_t messageSize);

// A back end: the states of all remotes and the console actions at one sample.
typedef struct HostInputBackEnd {
  const char* name;
  void (*sample)(u64 index, HostRemoteState remotes[HOST_INPUT_REMOTES], u32* actions,
                 s32* driveState);
} HostInputBackEnd;

// The recorded back end over a parsed script (taken over; freed by the next call or reset).
const HostInputBackEnd* hostInputRecorded(HostInputScript* script);

// The window's input record, filled by the window back end (or a test).
#define HOST_KEY_LEFT 0x0001
#define HOST_KEY_RIGHT 0x0002
#define HOST_KEY_UP 0x0004
#define HOST_KEY_DOWN 0x0008
#define HOST_KEY_1 0x0010
#define HOST_KEY_2 0x0020
#define HOST_KEY_PLUS 0x0040
#define HOST_KEY_MINUS 0x0080
#define HOST_KEY_Z 0x0100
#define HOST_KEY_C 0x0200
#define HOST_KEY_H 0x0400
#define HOST_KEY_N 0x0800
#define HOST_KEY_F5 0x1000

typedef struct HostWindowInput {
  BOOL pointerInWindow;
  f32 pointerX, pointerY;  // -1..1 across the window, y down
  BOOL leftButton, rightButton;
  u32 keys;  // HOST_KEY_* held
} HostWindowInput;

void hostSetWindowInput(const HostWindowInput* input);
// The window back end (reads the record above).
const HostInputBackEnd* hostInputWindow(void);
// Restarts the window back end's own state (remote 1 present, Nunchuk out, keys up).
void hostInputWindowReset(void);

// Keeps the script that the settings read checked (taken over), for the recorded back end.
void hostInputAdoptScript(HostInputScript* script);

// The back end chosen at start-up: recorded when KALVO_INPUT is set (the settings have read and
// checked its script: a bad one ends the program with status 2 before start-up), the window
// otherwise.
const HostInputBackEnd* hostInputBackEnd(void);
// Replaces the back end (tests); null returns to the start-up choice.
void hostSetInputBackEnd(const HostInputBackEnd* backEnd);

#ifdef __cplusplus
}
#endif

#endif
