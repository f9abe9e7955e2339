// OS: the console's operating-system services, as the engine calls them.
//
// The stand-in runs each console thread as a host thread. The console is a single processor whose
// "interrupts disabled" state belongs to the running thread; here OSDisableInterrupts and
// OSRestoreInterrupts take and release one recursive global lock (the interrupt lock). Every
// blocking call below (mutex contention, semaphore wait, thread-queue sleep, join, message receive,
// sleep) releases the interrupt lock while it waits and takes it back before it returns, as a
// thread switch re-enables interrupts on the console. Interrupt-time callbacks (reset, power,
// retrace, audio frames, disc completion) run on sdk threads while holding the interrupt lock.
//
// Time: OSGetTime counts ticks of the console timer (bus clock 243 MHz / 4 = 60.75 MHz) since
// 2000-01-01 00:00:00, and is always well above zero. The clock is real (host monotonic clock from
// the host's calendar time at start-up) or virtual (a fixed start, moved only by
// hostAdvanceTicks, by one video frame per retrace, and by sleeping threads). See sdk/host.
//
// Memory: the two arenas MEM1 and MEM2 are host buffers allocated on first use. Their physical
// addresses, as the console's DMA, GPU and file formats see them, are MEM1 from 0x00000000 and
// MEM2 from 0x10000000; OSCachedToPhysical and OSPhysicalToCached convert.
//
// Unless a call says otherwise it may be used from any thread.
#ifndef SDK_OS_H
#define SDK_OS_H

#include <stdarg.h>

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Time ------------------------------------------------------------------------------------

typedef s64 OSTime;
typedef u32 OSTick;

#define OS_BUS_CLOCK 243000000u
#define OS_TIMER_CLOCK (OS_BUS_CLOCK / 4)
#define OSTicksToMilliseconds(t) ((t) / (OS_TIMER_CLOCK / 1000))
#define OSMillisecondsToTicks(ms) ((ms) * (OS_TIMER_CLOCK / 1000))
#define OSSecondsToTicks(s) ((s) * (OS_TIMER_CLOCK))
#define OSTicksToSeconds(t) ((t) / (OS_TIMER_CLOCK))

// Ticks since 2000-01-01 00:00:00 of the console's clock. Monotonic; never 0.
OSTime OSGetTime(void);
// The low 32 bits of OSGetTime.
OSTick OSGetTick(void);

typedef struct OSCalendarTime {
  int sec;   // 0..59
  int min;   // 0..59
  int hour;  // 0..23
  int mday;  // 1..31
  int mon;   // 0..11
  int year;  // full year, e.g. 2008
  int wday;  // 0..6, 0 = Sunday
  int yday;  // 0..365
  int msec;  // 0..999
  int usec;  // 0..999
} OSCalendarTime;

// Splits a tick count since 2000-01-01 into calendar fields (proleptic Gregorian, no time zone).
void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* out);

// Puts the calling thread to sleep for `ticks` ticks (a virtual clock is moved forward instead).
void OSSleepTicks(OSTime ticks);

// ---- Alarms ------------------------------------------------------------------------------------

typedef struct OSAlarm OSAlarm;
struct OSContext;
// Runs at the alarm's time, holding the interrupt lock, on the sdk's timer thread (real clock) or
// on the thread that moves the virtual clock. `context` describes no real processor state.
typedef void (*OSAlarmHandler)(OSAlarm* alarm, struct OSContext* context);

// An alarm record: the caller owns the storage, which must stay put while the alarm is set.
struct OSAlarm {
  OSAlarmHandler handler;
  OSTime fire;    // the next due time
  OSTime period;  // 0: not periodic
  u32 set;        // non-zero while the alarm is set
};

// Prepares an alarm record (not set).
void OSCreateAlarm(OSAlarm* alarm);
// Sets the alarm to run `handler` first at `start` (a past time: at once) and then every
// `period` ticks (period > 0; otherwise nothing is set). Setting a set alarm moves it. Due
// alarms run in order of their due times (alarms due at the same time in the order they were
// set); a periodic alarm that fell behind runs once for each period passed. On the virtual clock
// they run whenever the clock moves, after the move and before the clock's listener, so a run
// repeats exactly.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Takes the alarm off; once this returns its handler does not run again (a handler running on
// another thread has finished: both hold the interrupt lock). Cancelling an alarm that is not
// set does nothing.
void OSCancelAlarm(OSAlarm* alarm);

// ---- Interrupts ------------------------------------------------------------------------------

// Takes the interrupt lock (recursive). Returns TRUE when the calling thread did not hold it
// before, i.e. interrupts were enabled.
BOOL OSDisableInterrupts(void);
// Releases one level of the interrupt lock taken by OSDisableInterrupts. `level` is what the
// matching OSDisableInterrupts returned and is kept only for the console's call shape.
BOOL OSRestoreInterrupts(BOOL level);
// Releases every level held by the calling thread. Returns the previous state as above.
BOOL OSEnableInterrupts(void);

// ---- Threads -----------------------------------------------------------------------------------

#define OS_THREAD_ATTR_DETACH 0x0001u
#define OS_PRIORITY_MIN 31
#define OS_PRIORITY_MAX 0

// Host state of a thread; callers treat it as opaque storage.
typedef struct OSThread {
  alignas(16) u8 host[256];
} OSThread;

// A queue of threads asleep in OSSleepThread.
typedef struct OSThreadQueue {
  alignas(16) u8 host[64];
} OSThreadQueue;

typedef void* (*OSThreadFunc)(void* param);

// The word OSCreateThread writes at the end of a thread's stack (its lowest 4 bytes); a program
// that finds it changed knows the stack overflowed.
#define OS_THREAD_STACK_MAGIC 0xDEADBABEu

// Creates a suspended thread (suspend count 1). `stack` is the top of the caller's stack buffer
// (its end address, the stack grows down) and `stackSize` its size: the buffer is not run on
// (host threads have their own stacks), but OS_THREAD_STACK_MAGIC is written at its lowest word,
// stack - stackSize, when both are given. `priority` 0 (highest) to 31 is recorded and not
// enforced. Returns TRUE.
BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stack, u32 stackSize,
                    s32 priority, u16 attr);
// Takes one off the thread's suspend count; at 0 a created thread starts and a suspended one goes
// on. Returns the previous count (0: it was running, and nothing changes).
s32 OSResumeThread(OSThread* thread);
// Adds one to the thread's suspend count; the thread stops until as many resumes have come. The
// calling thread stops at once (the call returns when it is resumed). Another thread stops at
// once when it waits in an OS wait, else at its next call that could wait (a blocking message
// send or receive, a mutex lock, a semaphore wait, a sleep); the call returns once it has
// stopped, as on the single-processor console no other thread runs while the caller does.
// Returns the previous count; -1 for an ended thread and for a thread not made by
// OSCreateThread other than the caller.
s32 OSSuspendThread(OSThread* thread);
// Waits until the thread has ended and stores its result in *val (when val is not null).
// Returns FALSE for a detached thread.
BOOL OSJoinThread(OSThread* thread, void** val);
// Ends another thread at its next blocking call (sleep, wait, lock) or the calling thread at once.
// A thread that never blocks again ends with the process.
void OSCancelThread(OSThread* thread);
// Ends the calling thread with `val` as its result.
void OSExitThread(void* val);
BOOL OSIsThreadTerminated(OSThread* thread);
void OSDetachThread(OSThread* thread);
void OSYieldThread(void);
// The calling thread's record. Threads not made by OSCreateThread (the main thread, host
// threads) get one on first use.
OSThread* OSGetCurrentThread(void);
s32 OSGetThreadPriority(OSThread* thread);
BOOL OSSetThreadPriority(OSThread* thread, s32 priority);

void OSInitThreadQueue(OSThreadQueue* queue);
// Sleeps until OSWakeupThread(queue) runs after this call began.
void OSSleepThread(OSThreadQueue* queue);
// Wakes every thread asleep on the queue.
void OSWakeupThread(OSThreadQueue* queue);

// ---- Mutexes and semaphores -------------------------------------------------------------------

// A recursive mutex: the holder may lock it again and must unlock it as often.
typedef struct OSMutex {
  alignas(16) u8 host[96];
} OSMutex;

void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
// Releases one level. Unlocking a mutex the caller does not hold does nothing.
void OSUnlockMutex(OSMutex* mutex);
// Takes the mutex when it is free or held by the caller; TRUE when taken.
BOOL OSTryLockMutex(OSMutex* mutex);

typedef struct OSSemaphore {
  alignas(16) u8 host[96];
} OSSemaphore;

void OSInitSemaphore(OSSemaphore* sem, s32 count);
// Waits until the count is above 0, then decrements it. Returns the count before the decrement.
s32 OSWaitSemaphore(OSSemaphore* sem);
// Decrements the count when it is above 0. Returns the count before (0 or less: not taken).
s32 OSTryWaitSemaphore(OSSemaphore* sem);
// Increments the count and wakes one waiter. Returns the count before.
s32 OSSignalSemaphore(OSSemaphore* sem);
s32 OSGetSemaphoreCount(OSSemaphore* sem);

// ---- Message queues ---------------------------------------------------------------------------

typedef void* OSMessage;
#define OS_MESSAGE_NOBLOCK 0
#define OS_MESSAGE_BLOCK 1

typedef struct OSMessageQueue {
  alignas(16) u8 host[160];
  OSMessage* msgArray;
  s32 msgCount;
  s32 firstIndex;
  s32 usedCount;
} OSMessageQueue;

void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount);
// Appends a message; with OS_MESSAGE_BLOCK waits while the queue is full. FALSE when full and
// not blocking.
BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);
// Puts a message at the front (it is received next).
BOOL OSJamMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);
// Takes the oldest message into *msg (when msg is not null); with OS_MESSAGE_BLOCK waits while
// the queue is empty. FALSE when empty and not blocking.
BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags);

// ---- Caches and the locked cache ----------------------------------------------------------------

// The data and instruction caches are not modelled: these do nothing.
void DCInvalidateRange(void* addr, u32 size);
void DCFlushRange(void* addr, u32 size);
void DCStoreRange(void* addr, u32 size);
void DCFlushRangeNoSync(void* addr, u32 size);
void ICInvalidateRange(void* addr, u32 size);
// Orders the processor's earlier memory accesses before its later ones (a full fence here: the
// callers end interrupt-time work that other threads read).
void PPCSync(void);

// The console's locked cache is a 16 KiB window at 0xE0000000. Here it is a real 16 KiB,
// 32-byte aligned host buffer; LCGetBase returns it, and it is what "the window" means below.
#define LC_BASE_PREFIX 0xE000
#define LC_BASE ((u32)(LC_BASE_PREFIX << 16))
#define LC_MAX_SIZE (16 * 1024)
void* LCGetBase(void);
void LCEnable(void);
void LCDisable(void);
BOOL LCIsEnabled(void);
// DMA between main memory and the window, in 32-byte blocks. `numBlocks` 0 means 128 blocks
// (4 KiB), as on the console. The copies complete before the call returns; LCQueueWait(n)
// returns at once. A transfer that would leave the window is refused (nothing copied).
void LCLoadBlocks(void* destTag, void* srcAddr, u32 numBlocks);
void LCStoreBlocks(void* destAddr, void* srcTag, u32 numBlocks);
void LCQueueWait(u32 len);
// Number of blocks moved by LCLoadBlocks and LCStoreBlocks since start-up (for tests); counted
// only in builds with the internal checks (not with KALVO_RELEASE, where it stays 0).
u64 LCGetTransferCount(void);

// ---- Error handlers ----------------------------------------------------------------------------

typedef u16 OSError;
#define OS_ERROR_SYSTEM_RESET 0
#define OS_ERROR_MACHINE_CHECK 1
#define OS_ERROR_DSI 2
#define OS_ERROR_ISI 3
#define OS_ERROR_EXTERNAL_INTERRUPT 4
#define OS_ERROR_ALIGNMENT 5
#define OS_ERROR_PROGRAM 6
#define OS_ERROR_FLOATING_POINT 7
#define OS_ERROR_DECREMENTER 8
#define OS_ERROR_SYSTEM_CALL 9
#define OS_ERROR_TRACE 10
#define OS_ERROR_PERFORMANCE_MONITOR 11
#define OS_ERROR_BREAKPOINT 12
#define OS_ERROR_SYSTEM_INTERRUPT 13
#define OS_ERROR_THERMAL_INTERRUPT 14
#define OS_ERROR_PROTECTION 15
#define OS_ERROR_MAX 16

// The saved processor state handed to an error handler. Host faults fill gpr[1] with the host
// stack pointer and srr0 with the faulting instruction address where the host tells it.
typedef struct OSContext {
  u32 gpr[32];
  u32 cr;
  u32 lr;
  u32 ctr;
  u32 xer;
  u32 srr0;
  u32 srr1;
} OSContext;

typedef void (*OSErrorHandler)(OSError error, OSContext* context, u32 dsisr, u32 dar);

// Installs a handler and returns the previous one. With handlers for OS_ERROR_DSI,
// OS_ERROR_ISI or OS_ERROR_ALIGNMENT installed, host SIGSEGV, SIGILL and SIGBUS are delivered to
// them, on the faulting thread's alternate signal stack (every sdk thread and every thread that
// uses the OS has one), so a host stack overflow still reaches them. hostRaiseError (sdk/host)
// calls a handler directly.
OSErrorHandler OSSetErrorHandler(OSError error, OSErrorHandler handler);

// ---- Reset, power and the console's exits -------------------------------------------------------

typedef void (*OSResetCallback)(void);
typedef void (*OSPowerCallback)(void);

// The callbacks run on an sdk thread, holding the interrupt lock, when the host presses the
// button (window key or close box, SIGINT/SIGTERM for power, a test call, the frame limit). A
// power press by the host itself that the game has not acted on within 3 s of host time powers
// the process off (hostPressPowerFromHost in sdk/host).
OSResetCallback OSSetResetCallback(OSResetCallback callback);
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);

// The console's exits. Each ends the process with its own status (also in the README):
#define OS_EXIT_STATUS_POWER_OFF 0
#define OS_EXIT_STATUS_RESTART 3
#define OS_EXIT_STATUS_RETURN_TO_MENU 4
#define OS_EXIT_STATUS_RETURN_TO_DATA_MANAGER 5
#define OS_EXIT_STATUS_HALT 1
void OSShutdownSystem(void) __attribute__((noreturn));
void OSRestart(u32 resetCode) __attribute__((noreturn));
void OSReturnToMenu(void) __attribute__((noreturn));
void OSReturnToDataManager(void) __attribute__((noreturn));
// Stops the processor for good: ends the process with OS_EXIT_STATUS_HALT.
void PPCHalt(void) __attribute__((noreturn));

// ---- Arenas and addresses -----------------------------------------------------------------------

// Arena bounds over the two host buffers. Lo starts at the buffer start (MEM1: above its system
// memory, OS_MEM1_SYSTEM_SIZE), Hi at its end; the engine
// moves Lo when it takes the arena for its heaps.
void* OSGetMEM1ArenaLo(void);
void* OSGetMEM1ArenaHi(void);
void* OSGetMEM2ArenaLo(void);
void* OSGetMEM2ArenaHi(void);
void OSSetMEM1ArenaLo(void* addr);
void OSSetMEM1ArenaHi(void* addr);
void OSSetMEM2ArenaLo(void* addr);
void OSSetMEM2ArenaHi(void* addr);

#define OS_MEM1_PHYSICAL_BASE 0x00000000u
// The lowest bytes of MEM1 lie below the MEM1 arena's first Lo: the system's own memory, which
// no heap of the engine covers (the audio library's output buffers, sdk/ax).
#define OS_MEM1_SYSTEM_SIZE 0x1000u
#define OS_MEM2_PHYSICAL_BASE 0x10000000u

// Host address inside an arena -> physical address; 0xFFFFFFFF for an address in neither arena.
u32 OSCachedToPhysical(const void* addr);
// Physical address -> host address; null when it lies in neither arena.
void* OSPhysicalToCached(u32 paddr);
// TRUE when [addr, addr + size) lies inside one arena.
BOOL OSIsArenaRange(const void* addr, u64 size);
// The bytes from addr to the end of the arena that holds it; 0 when it lies in neither.
u64 OSArenaBytesFrom(const void* addr);

// ---- Diagnostics supplied by the program --------------------------------------------------------

// The program defines these three (the console's SDK calls them for its own diagnostics). The
// stand-in has weak fallbacks that print to standard error, for test programs that do not link
// the engine's entry.
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);
void OSPanic(const char* file, int line, const char* format, ...)
    __attribute__((noreturn, format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
