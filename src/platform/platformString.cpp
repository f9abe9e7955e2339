// The string and format wrappers that are more than a forwarding call.
#include <stdio.h>

#include "platform/platform.h"

namespace {

// Supplies string comparison, case folding, copying, number parsing and formatted output for the
// engine. Case folding covers only ASCII letters and works on unsigned bytes, so the locale has no
// effect on it and bytes above 127 stay as they are. The printf-style calls hand their argument
// lists to the C library, while whole numbers have a faster path through a table of digit pairs.
// avar keeps its result in one shared buffer.
inline U8 foldLower(U8 c) { return (c >= 'A' && c <= 'Z') ? static_cast<U8>(c + 32) : c; }
inline U8 foldUpper(U8 c) { return (c >= 'a' && c <= 'z') ? static_cast<U8>(c - 32) : c; }

char gAvarBuffer[4096];

}  // namespace

S32 dStricmp(const char* a, const char* b) {
  const U8* x = reinterpret_cast<const U8*>(a);
  const U8* y = reinterpret_cast<const U8*>(b);
  for (;; x++, y++) {
    // The result is the difference of the folded bytes, not just -1, 0 or 1: "ab" against "ABC"
    // gives 0 - 99 = -99.
    S32 d = S32(foldLower(*x)) - S32(foldLower(*y));
    if (d != 0 || *x == 0)
      return d;
  }
}

S32 dStrnicmp(const char* a, const char* b, dsize_t n) {
  const U8* x = reinterpret_cast<const U8*>(a);
  const U8* y = reinterpret_cast<const U8*>(b);
  for (; n > 0; n--, x++, y++) {
    S32 d = S32(foldLower(*x)) - S32(foldLower(*y));
    if (d != 0 || *x == 0)
      return d;
  }
  return 0;
}

S32 dStrcmp(const U16* a, const U16* b) {
  while (*a && *a == *b) {
    a++;
    b++;
  }
  return S32(*a) - S32(*b);
}

char* dStrupr(char* s) {
  for (char* p = s; *p; p++)
    *p = static_cast<char>(foldUpper(static_cast<U8>(*p)));
  return s;
}

char* dStrlwr(char* s) {
  for (char* p = s; *p; p++)
    *p = static_cast<char>(foldLower(static_cast<U8>(*p)));
  return s;
}

// The caller owns the copy; file and line tag the allocation.
char* dStrdup_r(const char* s, const char* file, U32 line) {
  dsize_t n = dStrlen(s) + 1;
  char* copy = static_cast<char*>(dMalloc_r(n, file, line));
  dMemcpy(copy, s, n);
  return copy;
}

// Joins the strings up to a null pointer, which must end the argument list. Text that does not fit
// is cut: size 4 with "ab" and "cd" gives "abc".
char* dStrcpyl(char* dst, U32 dstSize, ...) {
  va_list args;
  va_start(args, dstSize);
  U32 at = 0;
  const U32 room = dstSize > 0 ? dstSize - 1 : 0;
  while (const char* s = va_arg(args, const char*)) {
    for (; *s && at < room; s++)
      dst[at++] = *s;
  }
  va_end(args);
  if (dstSize > 0)
    dst[at] = 0;
  return dst;
}

// True for "true" in any case or a number other than zero: "0.5" is true, "yes" parses as 0 and is
// false.
bool dAtob(const char* s) {
  if (dStricmp(s, "true") == 0)
    return true;
  return atof(s) != 0.0;
}

S32 dVprintf(const char* fmt, va_list args) { return vfprintf(stderr, fmt, args); }

S32 dPrintf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  S32 n = dVprintf(fmt, args);
  va_end(args);
  return n;
}

S32 dVsprintf(char* buf, U32 size, const char* fmt, va_list args) {
  // Returns the full length the text needs, which can exceed what was stored when size is too
  // small.
  return vsnprintf(buf, size, fmt, args);
}

S32 dSprintf(char* buf, U32 size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  S32 n = vsnprintf(buf, size, fmt, args);
  va_end(args);
  return n;
}

S32 dSscanf(const char* buf, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  S32 n = vsscanf(buf, fmt, args);
  va_end(args);
  return n;
}

// The next call overwrites the result, so copy it to keep it. Text is cut at 4,095 characters.
const char* avar(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vsnprintf(gAvarBuffer, sizeof(gAvarBuffer), fmt, args);
  va_end(args);
  return gAvarBuffer;
}

namespace {
// "00" to "99": two digits at a time.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
}  // namespace

S32 dFormatInt(char* buf, S32 value) {
  // Negating as unsigned also handles -2147483648, whose positive value does not fit in an S32.
  U32 u = value < 0 ? 0u - U32(value) : U32(value);
  char* p = buf;
  if (value < 0)
    *p++ = '-';
  U32 digits = 1;
  for (U32 t = u; t >= 10; t /= 10)
    digits++;
  // Digits are filled in from the end. For -12345, q starts 5 past the sign; the loop writes "45",
  // then "23", and the leftover 1 goes in front. The result is 6, sign included.
  char* q = p + digits;
  *q = 0;
  while (u >= 100) {
    const U32 r = (u % 100) * 2;
    u /= 100;
    q -= 2;
    q[0] = kDigitPairs[r];
    q[1] = kDigitPairs[r + 1];
  }
  if (u >= 10) {
    q[-2] = kDigitPairs[u * 2];
    q[-1] = kDigitPairs[u * 2 + 1];
  } else {
    q[-1] = char('0' + u);
  }
  return S32(p - buf) + S32(digits);
}

// Whole numbers below a million in size print the same as with "%g", which would turn 1000000 into
// "1e+06". The longest, "-999999", needs 8 bytes with its terminator, hence the size test. The
// range is tested before the cast because converting an out-of-range value to S32 is undefined.
S32 dFormatFloatG(char* buf, U32 size, F64 value) {
  // -0.0 prints "-0" through "%g"; the integer path would lose the sign, so it takes the slow one.
  if (value > -1e6 && value < 1e6 && value == static_cast<F64>(static_cast<S32>(value)) &&
      !(value == 0 && __builtin_signbit(value)) && size >= 8)
    return dFormatInt(buf, static_cast<S32>(value));
  return dSprintf(buf, size, "%g", value);
}
