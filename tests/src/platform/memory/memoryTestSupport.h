// What the memory tests share: the debug output captured since the program started (including
// what the allocator printed before main).
#ifndef KALVO_TESTS_MEMORY_SUPPORT_H
#define KALVO_TESTS_MEMORY_SUPPORT_H

#include <stddef.h>

// Everything OSReport printed, in order (bounded; the oldest text is kept).
const char* reportLog();
// The captured text as it was before the first clearReportLog (the start of it, 16 KiB at most):
// the lines the allocator printed before main, whatever tests ran first.
const char* startUpLog();
// Forgets the captured text (startUpLog keeps its copy).
void clearReportLog();

#endif
