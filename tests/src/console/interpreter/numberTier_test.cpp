#include <gtest/gtest.h>
#include <stdio.h>
#include "console/numberTier.h"
#include "interpTestEnv.h"
TEST(NumberTier, Dump) {
  runScript("function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); }"
  "function add3(%a, %b, %c) { return %a + %b + %c; }"
  "function run() { %s = 0; for (%i = 0; %i < 1000; %i++) %s = add3(%i % 100, 1, 2); return %s @ fib(15); }");
  U64 before = NumberTier::callCount(), g = NumberTier::giveUpCount();
  EXPECT_EQ(runScript("return run();"), "102610");
  printf("%llu calls %llu giveups\n", (unsigned long long)(NumberTier::callCount() - before), (unsigned long long)(NumberTier::giveUpCount()-g));
}
