// The input layer of the remotes: once per main-loop pass it reads the channels below
// `wiiMoteCount` through KPAD and turns what changed into the engine's events, posted to `Game`:
// connection edges (actions 5 and 6), button makes and breaks of the newest sample, pointer moves
// (pixels in a 640 x 480 frame), and "xaxis"/"yaxis", Nunchuk stick and acceleration moves of
// every sample, oldest first. HOME opens the home-button menu (or tells the script) and ends the
// pass. It keeps moving averages of pointer, distance, stick and acceleration for the script
// queries, and raises the "Wii Remote Error" box when a required remote or Nunchuk stays missing.
//
// Channel records are written by the connect callback (remote library context, under the
// interrupt lock) and read by the main thread's pass; an edge is seen one pass late at most, and a
// connection and disconnection between two passes post only the disconnection.
#ifndef KALVO_SHELL_WIIINPUT_H
#define KALVO_SHELL_WIIINPUT_H

#include "platform/types.h"

// Moving averages over a window of 1 to 20 values, one ring per channel (0-3). A channel outside
// 0-3 is ignored by reset and push and reads as 0.
class FilteredSignal {
public:
  FilteredSignal(F32 size, F32 value);
  void Reset(S32 channel, F32 value);
  void Push(S32 channel, F32 value);
  F32 GetCurrentValue(S32 channel) const;   // the last pushed
  F32 GetFilteredValue(S32 channel) const;  // the mean of the window
private:
  S32 mIndex[4];
  S32 mSize[4];
  F32 mValues[4][20];
};

// The per-channel device record.
struct InputDevice {
  U8 connected;
  U8 prevConnected;
  U8 required;
  U8 needNunchuk;
  U8 onScreen;
  U8 errorState;  // 0 none, 1 no remote, 2 no Nunchuk
  U8 errorCount;
};

namespace Input {
extern InputDevice smDevices[4];
extern S32 mActiveDevice;  // the one channel read, or -1 for all
bool isDeviceConnected(S32 channel);
// Reads the remotes while a message box runs its own loop: HOME opens the menu; nothing posted.
void processHomeButtonOnly();
// Enables the cursors of the connected channels on the canvas (nothing without a canvas).
void initCursors();
}  // namespace Input

extern U32 wiiMoteCount;
extern bool wiiMoteHomeButtonEnable;
extern bool wiiMoteErrorCheckEnabled;

// The input layer's start-up and pass (installed in the platform's shell table).
void wiiInputInit();
void wiiInputProcess();
// The "Wii Remote Error" box's text: the controller message to show, or null.
const char* wiiInputErrorMessageCallback();
// The pointer sensor of a channel (the canvas switches it with the channel's cursor).
void wiiEnableDPD(S32 channel);
void wiiDisableDPD(S32 channel);

// The movie player's state (0: no movie), asked by the missing-remote check. The movie player sits
// above the shell: the program installs the query at start-up; until then no movie plays.
void wiiInputSetMovieStateQuery(S32 (*query)());

#endif
