// The program's own diagnostics: OSReport, OSVReport and OSPanic (the console's SDK calls them
// too), the frame walk they share with the protection report, the dump log and the console-log
// consumer.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/wiiPlatform.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"

namespace {
FILE* logFile = nullptr;
S32 dumps = 0;
}  // namespace

// Prints the frame walk of the panic and protection reports. The host has no back-chain stack
// layout; each line gives a frame's return address, its caller's and its own again in the
// console's three columns. At most 16 frames.
void wiiPrintFrames() {
  OSReport("\nAddress:      Back Chain    LR Save\n");
  void* frames[17];
  int n = hostBacktrace(frames, 17);
  for (int i = 0; i < n && i < 16; i++) {
    uintptr_t here = (uintptr_t)frames[i];
    uintptr_t back = i + 1 < n ? (uintptr_t)frames[i + 1] : 0;
    if (here == 0 || here == ~(uintptr_t)0)
      break;
    OSReport("0x%08llx:   0x%08llx    0x%08llx\n", (unsigned long long)here,
             (unsigned long long)back, (unsigned long long)here);
  }
}

extern "C" void OSReport(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  fputs(buf, stderr);
  if (logFile)
    fputs(buf, logFile);
}

extern "C" void OSVReport(const char* format, va_list args) { vfprintf(stderr, format, args); }

extern "C" void OSPanic(const char* file, int line, const char* format, ...) {
  OSDisableInterrupts();
  char buf[2048];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  size_t used = n < 0 ? 0 : getMin<size_t>((size_t)n, sizeof(buf) - 1);
  snprintf(buf + used, sizeof(buf) - used, " in \"%s\" on line %d.\n", file ? file : "", line);
  // The message is printed as text, never used as a format again.
  fputs(buf, stderr);
  wiiPrintFrames();
  wiiDumpHeap();
  PPCHalt();
}

void dumpLogOpen() {
  // Writing host files fails on this console, as every file write does: the dump log never
  // opens. The counter still advances so names stay unique if it ever could.
  dumps++;
  logFile = nullptr;
}

void dumpLogClose() {
  if (logFile)
    fclose(logFile);
  logFile = nullptr;
}

void wiiConsoleConsumer(ConsoleLogEntry::Level level, const char* line) {
  if (level == ConsoleLogEntry::Warning)
    OSReport("** WARNING - %s\n", line);
  else if (level == ConsoleLogEntry::Error)
    OSReport("** ERROR - %s\n", line);
  else
    OSReport("%s\n", line);
}

