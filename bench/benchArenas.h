// Benchmarks whose largest sizes outgrow the default arenas: the arenas are sized at the first
// allocation, which the C++ run time makes before main, so such a bench starts itself again with
// both arenas at 256 MiB (unless KALVO_MEM2_MB is set, which also marks the second start).
#ifndef KALVO_BENCH_BENCHARENAS_H
#define KALVO_BENCH_BENCHARENAS_H

#include <stdlib.h>
#include <unistd.h>

inline void benchRestartWithLargeArenas(char** argv) {
  if (getenv("KALVO_MEM2_MB"))
    return;
  setenv("KALVO_MEM1_MB", "256", 0);
  setenv("KALVO_MEM2_MB", "256", 0);
  execv("/proc/self/exe", argv);
}

#endif
