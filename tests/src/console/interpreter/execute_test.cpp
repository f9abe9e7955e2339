// Script functions reached from native code (Con::execute and friends) and namespace chains.
#include <gtest/gtest.h>

#include "console/consoleInternal.h"
#include "interpTestEnv.h"

namespace {

TEST(Execute, ScriptFunctionsFromNativeCode) {
  runScript("function exJoin(%a, %b) { return %a @ \"-\" @ %b; }", "ex.cs");
  EXPECT_STREQ(Con::executef(3, "exJoin", "x", "y"), "x-y");
  // The count includes the function's name in argv[0]. exJoin has two parameters, so the third
  // argument is dropped.
  const char* argv[] = {"exJoin", "p", "q", "ignored"};
  EXPECT_STREQ(Con::execute(4, argv), "p-q");
  // An unknown function yields an empty string, not null.
  EXPECT_STREQ(Con::executef(1, "exNoSuchFunction"), "");
}

TEST(Execute, ParentCallsFollowTheNamespaceChain) {
  runScript("function ExBase::who() { return \"base\"; }"
            "function ExKid::who() { return \"kid>\" @ Parent::who(); }",
            "exns.cs");
  // The parent goes first. This link lets Parent::who() inside ExKid reach ExBase::who, giving
  // "kid>" joined with "base".
  ASSERT_TRUE(Con::linkNamespaces("ExBase", "ExKid"));
  EXPECT_EQ(runScript("return ExKid::who();"), "kid>base");
  EXPECT_EQ(runScript("return ExBase::who();"), "base");
}

}  // namespace
