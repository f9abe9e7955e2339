#include <gtest/gtest.h>

#include "frontendTestEnv.h"

TEST(Grammar, Smoke) {
  EXPECT_EQ(treeOf("%a = 1 + 2 * 3;"), "(= %a (+ 1 (* 2 3)))");
  EXPECT_EQ(treeOf("%a = 1 + 2 * 3", "t.bas"), "(= %a (+ 1 (* 2 3)))");
}
