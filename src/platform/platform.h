// Platform services: what the rest of the engine uses instead of the C library and the console's
// operating system directly.
//
// - The `d` wrappers have exactly the meaning of the C-library function they name and nothing
//   more; the character classes are ASCII only (`char` is unsigned, so bytes 128..255 are never
//   letters, digits or space). Every formatted write into a buffer is bounded: dSprintf is
//   vsnprintf and cuts text that does not fit.
// - Milliseconds are always the console's tick counter divided by the ticks per millisecond
//   (OS_TIMER_CLOCK / 1000 = 60,750), as integers.
// - The real clock counts from its first reading (which returns 0) and can be frozen while a
//   blocking screen is up: the unfreeze moves its base forward by the frozen span, so the screen's
//   duration is skipped by everything that measures elapsed real time. Readings are not held
//   while frozen. Only the main thread freezes and reads it.
// - The virtual clock is the first field of wiiState, advanced by the game's time events.
// - Thread ids are 0 on every thread, so every caller counts as the main thread.
// - Mutexes are the console's recursive mutexes; semaphores its counting semaphores.
// - Alerts have no dialog: each writes one line through OSReport.
#ifndef KALVO_PLATFORM_PLATFORM_H
#define KALVO_PLATFORM_PLATFORM_H

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "platform/memory.h"
#include "sdk/mtx/mtx.h"
#include "platform/types.h"

// ---- Memory wrappers -------------------------------------------------------------------------

inline void* dMemcpy(void* dst, const void* src, dsize_t size) { return memcpy(dst, src, size); }
inline void* dMemmove(void* dst, const void* src, dsize_t size) { return memmove(dst, src, size); }
inline void* dMemset(void* dst, S32 c, dsize_t size) { return memset(dst, c, size); }
inline S32 dMemcmp(const void* a, const void* b, dsize_t size) { return memcmp(a, b, size); }

// ---- String wrappers ---------------------------------------------------------------------------

inline dsize_t dStrlen(const char* s) { return strlen(s); }
inline char* dStrcpy(char* dst, const char* src) { return strcpy(dst, src); }
inline char* dStrncpy(char* dst, const char* src, dsize_t n) { return strncpy(dst, src, n); }
inline char* dStrcat(char* dst, const char* src) { return strcat(dst, src); }
inline char* dStrncat(char* dst, const char* src, dsize_t n) { return strncat(dst, src, n); }

// Byte order compares.
inline S32 dStrcmp(const char* a, const char* b) { return strcmp(a, b); }
inline S32 dStrncmp(const char* a, const char* b, dsize_t n) { return strncmp(a, b, n); }
// Case-insensitive compares, ASCII letters folded.
S32 dStricmp(const char* a, const char* b);
S32 dStrnicmp(const char* a, const char* b, dsize_t n);
// 16-bit strings, code unit by code unit up to the first zero unit: negative, zero or positive.
S32 dStrcmp(const U16* a, const U16* b);

inline const char* dStrchr(const char* s, S32 c) { return strchr(s, c); }
inline char* dStrchr(char* s, S32 c) { return strchr(s, c); }
inline const char* dStrrchr(const char* s, S32 c) { return strrchr(s, c); }
inline char* dStrrchr(char* s, S32 c) { return strrchr(s, c); }
inline const char* dStrstr(const char* s, const char* find) { return strstr(s, find); }
inline char* dStrstr(char* s, const char* find) { return strstr(s, find); }
inline dsize_t dStrcspn(const char* s, const char* reject) { return strcspn(s, reject); }
inline char* dStrtok(char* s, const char* delim) { return strtok(s, delim); }

// Upper-case / lower-case in place (ASCII letters); return the string.
char* dStrupr(char* s);
char* dStrlwr(char* s);

// A copy of s in a dMalloc_r block tagged with file and line; released with dFree.
char* dStrdup_r(const char* s, const char* file, U32 line);
#define dStrdup(s) dStrdup_r((s), __FILE__, __LINE__)

// Concatenates the strings of the argument list, up to a null pointer, into dst: at most
// dstSize - 1 characters, always terminated (text that does not fit is cut silently). dstSize
// must be at least 1. Returns dst.
char* dStrcpyl(char* dst, U32 dstSize, ...);

// True when s is plain integer text: an optional '-' and 1 to 9 digits, nothing else; *out is
// then its value (the value strtol, atoi and atof give it). Longer digit runs are left to the
// callers' slow paths, which saturate: nine digits always fit in S32, so nothing here overflows.
[[gnu::always_inline]] constexpr bool dParsePlainInt(const char* s, S32* out) {
  const char* p = s;
  const bool neg = *p == '-';
  if (neg)
    p++;
  S32 v = 0, digits = 0;
  while (*p >= '0' && *p <= '9' && digits < 9) {
    v = v * 10 + (*p++ - '0');
    digits++;
  }
  if (*p || digits == 0)
    return false;
  *out = neg ? -v : v;
  return true;
}
// strtol narrowed to 32 bits: out-of-range text saturates.
inline S32 dAtoi(const char* s) {
  S32 v;
  if (dParsePlainInt(s, &v))
    return v;
  long l = strtol(s, nullptr, 10);
  return l > S32_MAX ? S32_MAX : l < S32_MIN ? S32_MIN : S32(l);
}
// atof narrowed to F32. Plain integer text of at most 9 digits (the common case of script values)
// is read directly; the result is the same value atof gives.
inline F32 dAtof(const char* s) {
  S32 v;
  if (dParsePlainInt(s, &v))
    return v == 0 && s[0] == '-' ? -0.0f : static_cast<F32>(v);
  return static_cast<F32>(atof(s));
}
// The text of "%g" for value into buf (at most size bytes, terminator included); returns what
// dSprintf returns. Whole values below 10^6 in magnitude, which "%g" prints as plain integers,
// are formatted without the C library's float formatting.
S32 dFormatFloatG(char* buf, U32 size, F64 value);
// The text of "%d" for value into buf, which holds at least 12 bytes; returns its length.
S32 dFormatInt(char* buf, S32 value);
// True when the text equals "true" ignoring case, otherwise when it parses as a number other
// than 0.
bool dAtob(const char* s);

inline bool dIsalpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool dIsdigit(char c) { return c >= '0' && c <= '9'; }
inline bool dIsalnum(char c) { return dIsalpha(c) || dIsdigit(c); }
// Tab, line feed, carriage return and space only (not vertical tab or form feed).
inline bool dIsspace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// ---- Formatting ----------------------------------------------------------------------------------

// vprintf to the debug output (standard error on the host, where OSReport goes too).
S32 dPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
S32 dVprintf(const char* fmt, va_list args);
// vsnprintf: never writes more than size bytes, terminator included; returns vsnprintf's result
// (the length the whole text would have had).
S32 dSprintf(char* buf, U32 size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
S32 dVsprintf(char* buf, U32 size, const char* fmt, va_list args);
S32 dSscanf(const char* buf, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
inline void dQsort(void* base, dsize_t count, dsize_t elemSize, S32 (*compare)(const void*, const void*)) {
  qsort(base, count, elemSize, compare);
}
// Formats into one static 4,096-byte buffer and returns it; the next call overwrites it. Main
// thread only (assert messages).
const char* avar(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- Clocks, calendar, platform queries --------------------------------------------------------

namespace Platform {

struct LocalTime {
  U8 second;    // 0..59
  U8 minute;    // 0..59
  U8 hour;      // 0..23
  U8 month;     // 0..11
  U8 monthDay;  // 1..31
  U8 weekDay;   // 0..6, 0 = Sunday
  U16 year;     // years since 1900
  U16 yearDay;  // 0..365
  bool isDst;   // always false
};

// The real clock: 0 on the first reading, then milliseconds since it (minus frozen spans),
// truncated to 32 bits. Does not look at the frozen flag.
U32 getRealMilliseconds();
// The virtual clock (wiiState.virtualTime) and its step, called with each scaled time event.
U32 getVirtualMilliseconds();
void advanceTime(U32 ms);
// The console clock in whole seconds, truncated to 32 bits (a time stamp, not a date).
U32 getTime();
void getLocalTime(LocalTime& out);
// Sleeps the calling thread for ms milliseconds (the tick count is a 64-bit product).
void sleep(U32 ms);

// The next randF of qvPlatRandom.
F32 getRandom();

// The interned text "Pelzor Demo" (the same pointer on every call).
const char* getExecutableName();
// There is never another instance: true.
bool excludeOtherInstances(const char* mutexName);
// No keyboard and no window on this console: these do nothing.
void enableKeyboardTranslation();
void disableKeyboardTranslation();
void setWindowLocked(bool locked);
// There is no browser: false.
bool openWebBrowser(const char* address);

// No dialogs: each writes one line through OSReport and the caller goes on.
void AlertOK(const char* title, const char* message);
bool AlertOKCancel(const char* title, const char* message);  // true
bool AlertRetry(const char* title, const char* message);     // true

// The processor record; filled by Processor::init, read by the server-query replies.
struct SystemInfo_struct {
  struct Processor {
    U32 type;
    const char* name;  // interned
    U32 speed;         // MHz
    U32 properties;    // bit set of CPUProperties
  } processor;
};
extern SystemInfo_struct SystemInfo;

// Binds the platform's console variables (after the console exists):
//   "pref::backgroundSleepTime"        S32 3000  qvBackgroundSleepTime (nothing sleeps here)
//   "pref::timeManagerProcessInterval" S32 0     TimeManager::qvTimeManagerProcessInterval
//   "script::watchdog::callback"       string "" qvScriptWatchdogCallback
//   "script::watchdog::rate"           S32 0     qvScriptWatchdogRate (<= 0: watchdog off)
//   "script::watchdog::elapsed"        S32 0     qvScriptWatchdogElapsed
void initConsole();
// "pref::backgroundSleepTime".
S32 getBackgroundSleepTime();

// Directory names that directory listings skip: exact, case-sensitive whole names.
void addExcludedDirectory(const char* name);
void clearExcludedDirectories();
bool isExcludedDirectory(const char* name);

}  // namespace Platform

// The native globals behind the platform's console variables (see Platform::initConsole).
extern S32 qvBackgroundSleepTime;
extern const char* qvScriptWatchdogCallback;  // interned text
extern S32 qvScriptWatchdogRate;
extern S32 qvScriptWatchdogElapsed;

// Real clock freeze while a blocking screen is up. Calls do not nest: a second freeze keeps the
// first start, one unfreeze ends it.
void wiiFreezeTime();
void wiiUnfreezeTime();

// Processor type ids and property bits of the processor record.
enum ProcessorType : U32 { CPU_WiiPowerPC = 20 };
enum CPUProperties : U32 { CPU_PROP_C = BIT(0) };  // plain code, no vector extensions

namespace Processor {
// Prints "Processor Init:" and fills Platform::SystemInfo: type 20, "Wii Power PC", 350 MHz,
// properties 1. The string table must exist.
void init();
}  // namespace Processor

// The name of character set `index` (0..18) used in font cache file names. An unknown index
// asserts and, should that return, gives "".
const char* getCharSetName(U32 index);

// ---- Console device helpers (graphics and sound devices) ---------------------------------------

// `Vec` is the console SDK's three-float vector (sdk/mtx), the type the graphics and sound
// devices hand to the SDK.
struct Vec4 {
  F32 x, y, z, w;
};
struct Colorf32 {
  F32 r, g, b, a;
};

inline void vecSet(Vec* v, F32 x, F32 y, F32 z) { v->x = x; v->y = y; v->z = z; }
inline void vecZero(Vec* v) { v->x = v->y = v->z = 0.0f; }
inline void vecSetf(Vec* v, const F32* three) { v->x = three[0]; v->y = three[1]; v->z = three[2]; }
inline void vecGet(const Vec* v, F32* x, F32* y, F32* z) { *x = v->x; *y = v->y; *z = v->z; }
inline void vecGetf(const Vec* v, F32* three) { three[0] = v->x; three[1] = v->y; three[2] = v->z; }
inline void vec4Setf(Vec4* v, const F32* four) {
  v->x = four[0]; v->y = four[1]; v->z = four[2]; v->w = four[3];
}
inline void colorf32Getf(const Colorf32* c, F32* four) {
  four[0] = c->r; four[1] = c->g; four[2] = c->b; four[3] = c->a;
}
// Each component times 32,767.0, truncated toward zero.
void colorf32Geti(const Colorf32* c, S32* four);

// Copies size bytes through the locked-cache window by DMA, at most 4 KiB per step, then the
// remaining whole 32-byte blocks in one step. Both addresses are 32-byte aligned and size a
// multiple of 32; bytes beyond the last whole 32-byte block are not copied. The locked cache must
// be enabled.
void wiiFastMemCopy(void* dst, void* src, U32 size);

#endif
