// Key strings (fxKeyString.h).
#include "fx/fxKeyString.h"

#include <cmath>

#include "platform/platform.h"

namespace FxKeys {

namespace {

const Clock* gClock = nullptr;

// Step 0..25 of a letter of either case; anything else is step 0.
U32 letterStep(U8 c) {
  if (c >= 'a' && c <= 'z')
    c = U8(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? U32(c - 'A') : 0;
}

}  // namespace

U32 checkKeySyntax(const char* keys) {
  if (!keys)
    return 0;
  U32 n = 0;
  for (const U8* p = reinterpret_cast<const U8*>(keys); *p; p++, n++) {
    U8 c = *p;
    if (c >= 'a' && c <= 'z')
      c = U8(c - 'a' + 'A');
    if (c < 'A' || c > 'Z')
      return 0;
  }
  return n;
}

F32 foldElapsed(F32 elapsed, F32 dt, F32 time) {
  if (!(time > 0.0f))
    return 0.0f;
  F32 e = elapsed + dt;
  if (!(e == e) || e < 0.0f)
    return 0.0f;
  if (e > time) {
    const F32 r = std::fmod(e, time);
    // The subtraction loop stops on `time` itself when e is a whole number of cycles.
    e = r == 0.0f ? time : r;
  }
  return e;
}

Step keyStep(F32 elapsed, F32 rate, bool lerp, U32 count) {
  Step s;
  const F32 p = elapsed * rate;
  const F32 last = count > 0 ? F32(count - 1) : 0.0f;
  if (!(p > 0.0f))
    return s;  // also NaN
  const F32 lo = std::floor(p);
  s.from = lo >= last ? U32(last) : U32(lo);
  if (lerp) {
    const F32 hi = std::ceil(p);
    s.to = hi >= last ? U32(last) : U32(hi);
    s.t = p - lo;
    if (s.t > 1.0f)
      s.t = 1.0f;
  } else {
    s.to = s.from;
  }
  return s;
}

F32 lerpKey(const char* keys, U32 from, U32 to, F32 min, F32 max, F32 t) {
  if (!keys || !keys[0])
    return min;
  // The string's last index, found without reading past its terminator.
  U32 last = 0;
  const U32 want = from > to ? from : to;
  while (last < want && keys[last + 1])
    last++;
  const U8* k = reinterpret_cast<const U8*>(keys);
  const F32 a = F32(letterStep(k[from < last ? from : last]));
  const F32 b = F32(letterStep(k[to < last ? to : last]));
  return min + (max - min) / 25.0f * (a + t * (b - a));
}

void installClock(const Clock* clock) { gClock = clock; }

U32 realMilliseconds() {
  return gClock && gClock->realMs ? gClock->realMs() : Platform::getRealMilliseconds();
}

U32 virtualMilliseconds() {
  return gClock && gClock->virtualMs ? gClock->virtualMs() : Platform::getVirtualMilliseconds();
}

}  // namespace FxKeys
