// The program's diagnostics for the memory tests. A test program has no console entry, so it
// supplies OSReport and OSPanic itself, as the entry does: OSReport prints to standard error (and
// is captured for the tests), OSPanic prints its message with file and line and the heap report,
// then halts. Plain static storage only: OSReport runs before main when the heaps are created.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "memoryTestSupport.h"
#include "platform/memory.h"
#include "sdk/os/os.h"

namespace {
char gLog[256 * 1024];
size_t gLogLen = 0;
// The log as it stood at the first clearReportLog: the start-up lines survive a test that clears.
char gStartUpLog[16 * 1024];
bool gStartUpKept = false;

void capture(const char* text) {
  size_t n = strlen(text);
  if (n > sizeof(gLog) - 1 - gLogLen)
    n = sizeof(gLog) - 1 - gLogLen;
  memcpy(gLog + gLogLen, text, n);
  gLogLen += n;
  gLog[gLogLen] = 0;
}
}  // namespace

const char* reportLog() { return gLog; }
const char* startUpLog() { return gStartUpKept ? gStartUpLog : gLog; }
void clearReportLog() {
  if (!gStartUpKept) {
    const size_t n = gLogLen < sizeof(gStartUpLog) - 1 ? gLogLen : sizeof(gStartUpLog) - 1;
    memcpy(gStartUpLog, gLog, n);
    gStartUpLog[n] = 0;
    gStartUpKept = true;
  }
  gLogLen = 0;
  gLog[0] = 0;
}

extern "C" void OSReport(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  fputs(buf, stderr);
  capture(buf);
}

extern "C" void OSVReport(const char* format, va_list args) { vfprintf(stderr, format, args); }

extern "C" void OSPanic(const char* file, int line, const char* format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  fprintf(stderr, "%s in \"%s\" on line %d.\n", buf, file ? file : "", line);
  wiiDumpHeap();
  PPCHalt();
}
