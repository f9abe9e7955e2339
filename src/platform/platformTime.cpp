// The real clock with its freeze, the console clock in seconds, the calendar and sleeping.
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "sdk/os/os.h"

namespace {

constexpr S64 kTicksPerMs = OS_TIMER_CLOCK / 1000;

// The real clock. `started` marks the first reading, so a first reading of 0 ms cannot be taken
// for "not started yet" (which would restart the clock on the next reading and lose the interval).
struct RealClock {
  bool started = false;
  S64 base = 0;  // ms
  bool frozen = false;
  S64 freezeStart = 0;  // ms
};
RealClock gClock;

inline S64 nowMs() { return S64(OSGetTime()) / kTicksPerMs; }

void readCalendar(OSCalendarTime* ct) { OSTicksToCalendarTime(OSGetTime(), ct); }
OSCalendarTime calendarNow() {
  OSCalendarTime ct;
  readCalendar(&ct);
  return ct;
}

}  // namespace

namespace Platform {

U32 getRealMilliseconds() {
  S64 now = nowMs();
  if (!gClock.started) {
    gClock.started = true;
    gClock.base = now;
    return 0;
  }
  return U32(now - gClock.base);
}

U32 getTime() { return U32(S64(OSGetTime()) / S64(OS_TIMER_CLOCK)); }

void getLocalTime(LocalTime& out) {
  OSCalendarTime ct;
  readCalendar(&ct);
  out.second = U8(ct.sec);
  out.minute = U8(ct.min);
  out.hour = U8(ct.hour);
  out.month = U8(ct.mon);
  out.monthDay = U8(ct.mday);
  out.weekDay = U8(ct.wday);
  out.year = U16(ct.year - 1900);
  out.yearDay = U16(ct.yday);
  out.isDst = false;
}

void sleep(U32 ms) {
  // 64-bit product: a 32-bit one wraps for sleeps above about 70 seconds.
  OSSleepTicks(OSTime(ms) * kTicksPerMs);
}

}  // namespace Platform

void wiiFreezeTime() {
  if (gClock.frozen)
    return;
  gClock.frozen = true;
  gClock.freezeStart = nowMs();
}

void wiiUnfreezeTime() {
  if (!gClock.frozen)
    return;
  gClock.frozen = false;
  gClock.base += nowMs() - gClock.freezeStart;
}

// Calendar fields read fresh from the console's clock.
ConsoleFunction(getSecond, S32, 0, 0, "") { return calendarNow().sec; }

ConsoleFunction(getMinute, S32, 0, 0, "") { return calendarNow().min; }

ConsoleFunction(getHour, S32, 0, 0, "") { return calendarNow().hour; }

ConsoleFunction(getDayOfMonth, S32, 0, 0, "") { return calendarNow().mday; }

// January is 0.
ConsoleFunction(getMonth, S32, 0, 0, "") { return calendarNow().mon; }

// The full year, e.g. 2008.
ConsoleFunction(getYear, S32, 0, 0, "") { return calendarNow().year; }
