// Key strings: the animation curves of the fx lights (fxLight.h) and the sun flare
// (fxSunLight.h).
//
// A key string is a sequence of letters, one key per letter; 'A' (or 'a') is step 0 and 'Z' (or
// 'z') step 25 of 25 even steps from a channel's minimum to its maximum. A string holding any
// other character, an empty string and a missing one have no keys (count 0): the channel then
// takes its class's fall-back value. One letter is a constant.
//
// A channel plays its string once per cycle time and loops. The step functions here are the part
// both classes share; each class keeps its own rules for its clock, its rates and its fall-backs.
//
// Invariants the callers rely on:
//   - foldElapsed always ends, whatever the time and however long the pause: a cycle time that is
//     not above 0 (or NaN) holds key 0 (elapsed 0);
//   - lookups never read past a string's end: key positions are limited to the last letter of
//     the string as it is now, even when the caller's key count is older than the string.
// Plain arithmetic, no allocation; main thread only.
#ifndef KALVO_FX_FXKEYSTRING_H
#define KALVO_FX_FXKEYSTRING_H

#include "platform/types.h"

namespace FxKeys {

// The key count of a string: its length when every character is a letter A..Z of either case,
// else 0 (also for null and "").
U32 checkKeySyntax(const char* keys);

// The cycle position after `dt` more seconds: elapsed + dt folded into 0 .. time the way
// "while (elapsed > time) elapsed -= time" folds it (a whole number of cycles past 0 ends on
// `time`, not on 0), computed with fmod. A time that is not above 0, or a NaN, gives 0.
F32 foldElapsed(F32 elapsed, F32 dt, F32 time);

// The two key positions and the blend between them for a cycle position.
struct Step {
  U32 from = 0;
  U32 to = 0;
  F32 t = 0.0f;
};
// position = elapsed x rate; from = floor, and with `lerp` to = ceil and t = position - from,
// without it to = from and t = 0. Positions are limited to 0 .. count - 1 (0 for a count of 0),
// so a rate that does not match the count cannot step outside the string.
Step keyStep(F32 elapsed, F32 rate, bool lerp, U32 count);

// min + (max - min) / 25 x (a + t x (b - a)), a and b the steps of the letters at `from` and
// `to`. Positions past the string's end read its last letter; a non-letter reads step 0; a null
// or empty string gives min.
F32 lerpKey(const char* keys, U32 from, U32 to, F32 min, F32 max, F32 t);

// The clocks of the animations: Platform::getRealMilliseconds (fxLight and its flare) and
// Platform::getVirtualMilliseconds (the sun flare), unless a test installs a double. The table
// outlives its installation; null restores the platform's clocks.
struct Clock {
  U32 (*realMs)();
  U32 (*virtualMs)();
};
void installClock(const Clock* clock);
U32 realMilliseconds();
U32 virtualMilliseconds();

}  // namespace FxKeys

#endif
