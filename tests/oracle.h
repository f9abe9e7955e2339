// Tests that compare the engine with an outside oracle (Mesa's software GL, the font tool over the
// system's fonts) skip where the oracle is missing on a developer's machine. With the environment
// variable KALVO_REQUIRE_ORACLES=1 (CI sets it) a missing oracle fails the test instead, so that a
// comparison cannot quietly stop running.
#ifndef TESTS_ORACLE_H
#define TESTS_ORACLE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

inline bool kalvoOraclesRequired() {
  const char* v = getenv("KALVO_REQUIRE_ORACLES");
  return v && !strcmp(v, "1");
}

// In a test body: goes on when `present`; otherwise skips, or fails under KALVO_REQUIRE_ORACLES=1,
// with `what` as the message.
#define KALVO_NEED_ORACLE(present, what)                                       \
  if (present) {                                                               \
  } else if (kalvoOraclesRequired())                                           \
    FAIL() << (what) << " (the oracle is required: KALVO_REQUIRE_ORACLES=1)"; \
  else                                                                         \
    GTEST_SKIP() << (what)

#endif
