// The platform's input layer: its switches (enabled, active) and its per-pass step.
//
// The remotes are read by the game shell (its input layer turns samples into events); the platform
// step reaches it through the shell's table (platform/platformShell.h: `inputInit`,
// `inputProcess`). Until the table is installed `init` and `process` do nothing.
//
// `enable` resets the remote reading library (KPADReset) when input was not active and makes it
// active (true); otherwise it returns false. `disable`, `deactivate` and `destroy` clear the
// active flag; `activate` and `reactivate` set it. `isEnabled` and `isActive` both read it.
// Reading the remotes does not depend on it. Main thread only.
#ifndef KALVO_PLATFORM_PLATFORMINPUT_H
#define KALVO_PLATFORM_PLATFORMINPUT_H

#include "platform/types.h"

namespace Input {
void init();
void process();
bool enable();
void disable();
void destroy();
bool isEnabled();
bool isActive();
void activate();
void deactivate();
void reactivate();
// No keyboard on this console: both 0.
U16 getKeyCode(U16 code);
U16 getAscii(U16 code, S32 state);
// Does nothing: the pointers belong to the remotes.
void setCursorPos(S32 x, S32 y);
}  // namespace Input

#endif
