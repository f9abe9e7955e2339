// What the memory tests share: the debug output captured since the program started (including
// what the allocator printed before main).
#ifndef KALVO_TESTS_MEMORY_SUPPORT_H
#define KALVO_TESTS_MEMORY_SUPPORT_H

#include <stddef.h>

// Everything OSReport printed, in order (bounded; the oldest text is kept).
const char* reportLog();
// Forgets the captured text.
void clearReportLog();

#endif
