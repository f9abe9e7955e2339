/*
 * Runs three short scripts through runScript and compares the returned text: arithmetic, locals
 * with concatenation, and recursion.
 */
#include <gtest/gtest.h>

#include "interpTestEnv.h"

TEST(Smoke, Basics) {
  EXPECT_EQ(runScript("return 1 + 2;"), "3");
  EXPECT_EQ(runScript("%a = 5; %b = %a * 2; return %b @ \"x\";", "t.cs"), "10x");
  EXPECT_EQ(runScript("function f(%n) { if (%n < 2) return %n; return f(%n - 1) + f(%n - 2); } return f(10);"), "55");
}
