// The benches' wall clock: seconds of the steady clock as a double.
#ifndef KALVO_BENCH_BENCHCLOCK_H
#define KALVO_BENCH_BENCHCLOCK_H

#include <chrono>

inline double benchNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

#endif
