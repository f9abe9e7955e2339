// The loading heartbeat: while a long disc read blocks the main thread, the disc stream calls it
// before every read and while it waits. At most once per 500 ms of real time it lets a pending
// power or reset request act, and otherwise runs the loading screen's "updateLoadingBar();".
//
// The last beat advances by 500 ms rather than to now, so after a stall of a little over 2 s the
// next four calls each beat (the bar catches up) and the fifth waits for the clock again.
// A beat never nests: "updateLoadingBar();" may itself read files, whose reads call back here.
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"
#include "shell/shell_local.h"

namespace {
bool sInBeat = false;
}  // namespace

void shellHeartBeat() {
  if (!_heartbeatEnabled || sInBeat)
    return;
  // Unsigned difference: correct across the 32-bit wrap of the millisecond clock.
  if (U32(Platform::getRealMilliseconds() - _heartbeat) <= 500)
    return;
  checkShutdownState();  // power or reset: does not return
  _heartbeat += 500;
  sInBeat = true;
  Con::evaluate("updateLoadingBar();", false, nullptr);
  sInBeat = false;
}
