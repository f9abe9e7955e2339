// The platform text functions the math console files use. platform/platform.h declares its own
// `Vec` next to the SDK matrix header's one, so the two cannot be included together here; the
// functions below are redeclared with the platform's signatures (dSprintf is bounded, dSscanf is
// vsscanf), and text-to-number reads follow dAtoi and dAtof exactly.
#ifndef KALVO_MATH_MCONSOLE_LOCAL_H
#define KALVO_MATH_MCONSOLE_LOCAL_H

#include <stdlib.h>

#include "platform/types.h"

S32 dSprintf(char* buf, U32 size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
S32 dSscanf(const char* buf, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
namespace Platform {
U32 getRealMilliseconds();
}

// dAtoi: out-of-range text saturates to 32 bits.
inline S32 mConsoleAtoi(const char* s) {
  const long v = strtol(s, nullptr, 10);
  return v > S32_MAX ? S32_MAX : v < S32_MIN ? S32_MIN : S32(v);
}
// dAtof.
inline F32 mConsoleAtof(const char* s) { return static_cast<F32>(atof(s)); }

#endif
