// Internal interfaces of the OS stand-in, shared between its source files.
#ifndef SDK_OS_LOCAL_H
#define SDK_OS_LOCAL_H

#include "sdk/host/host.h"
#include "sdk/os/os.h"

// Sleeps on the host clock; the interrupt lock of the caller is handed over while it sleeps.
void osHostSleepNanoseconds(s64 ns);
// Whether the calling thread holds the interrupt lock.
bool osHoldsInterrupts();

// Runs the alarms that the virtual clock's move made due (os_alarm.cpp); called by
// hostAdvanceTicks on the moving thread.
void osRunDueAlarms();

#endif
