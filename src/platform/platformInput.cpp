/*
 * Passes start-up and the per-pass step on to the game shell, and keeps one flag that the other
 * switches set, clear or read.
 */
#include "platform/platformInput.h"

#include "platform/platformShell.h"
#include "sdk/kpad/kpad.h"

namespace {
bool sInputActive = false;
}  // namespace

namespace Input {
void init() {
  sInputActive = false;
  wiiShellInputInit();
}
void process() { wiiShellInputProcess(); }
bool enable() {
  // Also the result after activate or reactivate, in which case KPADReset is not run.
  if (sInputActive)
    return false;
  KPADReset();
  sInputActive = true;
  return true;
}
void disable() { sInputActive = false; }
void destroy() { sInputActive = false; }
bool isEnabled() { return sInputActive; }
bool isActive() { return sInputActive; }
void activate() { sInputActive = true; }
void deactivate() { sInputActive = false; }
void reactivate() { sInputActive = true; }
U16 getKeyCode(U16) { return 0; }
U16 getAscii(U16, S32) { return 0; }
void setCursorPos(S32, S32) {}
}  // namespace Input
