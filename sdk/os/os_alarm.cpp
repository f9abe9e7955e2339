// Alarms of the OS stand-in.
//
// The set alarms are one list in the order they were set. Running: with the interrupt lock held,
// the earliest due alarm (the first of the list among equals) is taken, moved on by its period (or
// taken off), and its handler called; repeated until none is due. Lock order: the interrupt lock,
// then gAlarmLock; handlers run without gAlarmLock, so they may set and cancel alarms.
//
// Real clock: one timer thread, started with the first alarm, sleeps until the earliest due time
// (or a change of the list) and runs what is due. Virtual clock: hostAdvanceTicks runs what its
// move made due, on the moving thread; the timer thread then only waits.
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sdk/host/hostAlloc.h"
#include "sdk/os/os_local.h"

namespace {

std::mutex gAlarmLock;
std::condition_variable gAlarmChanged;
HostVector<OSAlarm*>* gAlarms = nullptr;  // set alarms, in the order they were set
bool gTimerStarted = false;
bool gRunning = false;  // a thread is running due alarms (a handler moving the clock nests)

HostVector<OSAlarm*>& alarms() {
  if (!gAlarms)
    gAlarms = hostNew<HostVector<OSAlarm*>>();
  return *gAlarms;
}

void unlinkLocked(OSAlarm* alarm) {
  auto& list = alarms();
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] == alarm) {
      list.erase(list.begin() + long(i));
      break;
    }
  alarm->set = 0;
}

// The earliest alarm due at `now`, or null.
OSAlarm* dueLocked(OSTime now) {
  OSAlarm* best = nullptr;
  for (OSAlarm* a : alarms())
    if (a->fire <= now && (!best || a->fire < best->fire))
      best = a;
  return best;
}

void runDue() {
  BOOL level = OSDisableInterrupts();
  if (gRunning) {
    OSRestoreInterrupts(level);
    return;
  }
  gRunning = true;
  const OSTime now = OSGetTime();
  static OSContext context;  // handlers get no processor state
  for (;;) {
    OSAlarm* alarm;
    OSAlarmHandler handler;
    {
      std::lock_guard<std::mutex> lk(gAlarmLock);
      alarm = dueLocked(now);
      if (!alarm)
        break;
      handler = alarm->handler;
      alarm->fire += alarm->period;
    }
    if (handler)
      handler(alarm, &context);
  }
  gRunning = false;
  OSRestoreInterrupts(level);
}

s64 ticksToNs(OSTime ticks) { return (ticks / 243) * 4000 + ((ticks % 243) * 4000) / 243; }

void* timerThread(void*) {
  std::unique_lock<std::mutex> lk(gAlarmLock);
  for (;;) {
    if (alarms().empty() || hostClockIsVirtual()) {
      // The virtual clock runs its alarms itself; a switch to the real clock is seen within 50 ms.
      gAlarmChanged.wait_for(lk, std::chrono::milliseconds(50));
      continue;
    }
    OSTime earliest = alarms()[0]->fire;
    for (OSAlarm* a : alarms())
      earliest = a->fire < earliest ? a->fire : earliest;
    const OSTime now = OSGetTime();
    if (earliest > now) {
      gAlarmChanged.wait_for(lk, std::chrono::nanoseconds(ticksToNs(earliest - now)));
      continue;
    }
    lk.unlock();
    runDue();
    lk.lock();
  }
  return nullptr;
}

}  // namespace

void osRunDueAlarms() {
  {
    std::lock_guard<std::mutex> lk(gAlarmLock);
    if (!gAlarms || gAlarms->empty())
      return;
  }
  runDue();
}

extern "C" {

void OSCreateAlarm(OSAlarm* alarm) {
  if (alarm)
    memset(alarm, 0, sizeof(*alarm));
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
  if (!alarm || period <= 0)
    return;
  BOOL level = OSDisableInterrupts();
  bool startTimer = false;
  {
    std::lock_guard<std::mutex> lk(gAlarmLock);
    if (alarm->set)
      unlinkLocked(alarm);
    alarm->handler = handler;
    alarm->fire = start;
    alarm->period = period;
    alarm->set = 1;
    alarms().push_back(alarm);
    startTimer = !gTimerStarted;
    gTimerStarted = true;
  }
  gAlarmChanged.notify_all();
  OSRestoreInterrupts(level);
  if (startTimer && !hostStartThread(timerThread, nullptr))
    OSReport("OSSetPeriodicAlarm: the host refused the timer thread\n");
}

void OSCancelAlarm(OSAlarm* alarm) {
  if (!alarm)
    return;
  BOOL level = OSDisableInterrupts();
  {
    std::lock_guard<std::mutex> lk(gAlarmLock);
    if (alarm->set)
      unlinkLocked(alarm);
  }
  gAlarmChanged.notify_all();
  OSRestoreInterrupts(level);
}

}  // extern "C"
