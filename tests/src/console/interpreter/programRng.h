// The seeded generator of the random program tests: a linear congruential sequence, so a seed
// gives the same programs on every host, of which the upper 24 bits are drawn.
#ifndef KALVO_TESTS_CONSOLE_INTERPRETER_PROGRAMRNG_H
#define KALVO_TESTS_CONSOLE_INTERPRETER_PROGRAMRNG_H

#include <stddef.h>

#include "platform/types.h"

struct ProgramRng {
  U32 state;
  U32 next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  U32 below(U32 n) { return next() % n; }
  bool chance(U32 percent) { return below(100) < percent; }
  template <size_t N>
  const char* pick(const char* const (&list)[N]) {
    return list[below(U32(N))];
  }
};

#endif
