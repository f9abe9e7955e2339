// The interpreter end to end through Con::evaluate: natives and their result routing, the string
// stack under re-entry and growth, run-ending errors, tagged strings, tracing and the watchdog.
#include <algorithm>
#include <gtest/gtest.h>

#include <string>

#include "console/codeBlock.h"
#include "console/consoleInternal.h"
#include "console/opcodes.h"
#include "console/stringStack.h"
#include "console/taggedStrings.h"
#include "interpTestEnv.h"
#include "net/netStringTable.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "sdk/host/host.h"
#include "sdk/mem/mem.h"


namespace {

S32 gVoidCalls = 0;

ConsoleFunction(itNative, S32, 2, 2, "(x)") { return dAtoi(argv[1]) * 2; }
ConsoleFunction(ftNative, F32, 1, 1, "") { return 2.5f; }
ConsoleFunction(btNative, bool, 1, 1, "") { return true; }
ConsoleFunction(vtNative, void, 1, 1, "") { gVoidCalls++; }
ConsoleFunction(argCount, S32, 1, 0, "") { return argc - 1; }
ConsoleFunction(lastArg, const char*, 1, 0, "") { return argv[argc - 1]; }
ConsoleFunction(bigText, const char*, 2, 2, "(n)") {
  const U32 n = U32(dAtoi(argv[1]));
  char* ret = Con::getReturnBuffer(n + 1);
  for (U32 i = 0; i < n; i++)
    ret[i] = char('a' + i % 26);
  ret[n] = 0;
  return ret;
}
// Re-enters script after forcing the string stack to grow, then reads its own argv. The stack
// never shrinks, so the text is sized past what earlier runs in this process grew it to.
U32 gReenterText = 0;
ConsoleFunction(reenter, const char*, 3, 3, "(a, b)") {
  const U32 before = STR.size();
  gReenterText = before + 200000;
  Con::evaluatef("$reentered = bigText(%u) @ \"x\";", gReenterText);
  EXPECT_GT(STR.size(), before) << "the nested run must have grown the stack";
  char* ret = Con::getReturnBuffer(256);
  dSprintf(ret, 256, "%s+%s", argv[1], argv[2]);
  return ret;
}

TEST(Natives, ResultRoutingAndConversions) {
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"return itNative(21);", "42"},
      {"return itNative(21) + 1;", "43"},      // int result straight to the float stack
      {"return itNative(-3) % 4;", "-2"},      // sign-extended on the integer stack
      {"return ftNative() * 2;", "5"},
      {"return ftNative();", "2.5"},
      {"return btNative() + 1;", "2"},
      {"return btNative();", "1"},
      {"return lastArg(1, 2, \"three\");", "three"},
      {"return strlenOf(bigText(100));", ""},  // unknown function: empty
      {"return bigText(600);", ""},
  };
  for (const auto& c : cases) {
    std::string got = runScript(c.script);
    if (std::string(c.script).find("bigText(600)") != std::string::npos) {
      ASSERT_EQ(got.size(), 600u) << c.script;
      EXPECT_EQ(got.substr(0, 3), "abc") << c.script;
    } else {
      EXPECT_EQ(got, c.expected) << "input: " << c.script;
    }
  }
}

TEST(Natives, ArgumentLimitsAndWarnings) {
  EXPECT_EQ(runScript("return argCount(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,"
                      "23,24,25);"),
            "20");
  PrintCapture cap;
  EXPECT_EQ(runScript("return itNative();"), "");
  EXPECT_TRUE(cap.contains("itNative - wrong number of arguments."));
  EXPECT_TRUE(cap.contains("usage: (x)"));
  const S32 calls = gVoidCalls;
  EXPECT_EQ(runScript("return vtNative();"), "");
  EXPECT_TRUE(cap.contains("uses result of void function call."));
  runScript("vtNative();");
  EXPECT_EQ(gVoidCalls, calls + 2);
}

TEST(StringStack, NativeReenteringAfterGrowthKeepsItsArguments) {
  EXPECT_EQ(runScript("return reenter(\"left\" @ 1, \"right\" @ 2);"), "left1+right2");
  EXPECT_EQ(std::string(Con::getVariable("$reentered")).size(), gReenterText + 1);
}

TEST(Errors, DeepRecursionEndsTheRunWithAnError) {
  PrintCapture cap;
  const U32 flt = FLT, uint = UINT;
  EXPECT_EQ(runScript("function down(%n) { return 1 + down(%n + 1); } return down(0);"), "");
  EXPECT_TRUE(cap.contains("the run ends here"));
  EXPECT_EQ(FLT, flt);
  EXPECT_EQ(UINT, uint);
  EXPECT_EQ(STR.frameCount(), 0u);
  EXPECT_EQ(gEvalState.getFrameCount(), 0);
  // The next run works normally.
  EXPECT_EQ(runScript("return 1 + 1;"), "2");
}

TEST(Errors, DeepStringNestingEndsTheRunWithAnError) {
  // 1,100 nested concatenations hold more marks than the string stack has.
  std::string text = "return ";
  for (int i = 0; i < 1100; i++)
    text += "\"a\" @ (";
  text += "\"b\"";
  for (int i = 0; i < 1100; i++)
    text += ")";
  text += ";";
  PrintCapture cap;
  EXPECT_EQ(runScript(text.c_str()), "");
  EXPECT_TRUE(cap.contains("string stack overflow"));
  EXPECT_EQ(STR.markCount(), 0u);
}

// A chain at the nesting bound compiles and runs; one far past it is refused as a syntax error
// (nothing runs) instead of overflowing the host stack while the code is generated.
TEST(Errors, ExpressionChainsAtAndPastTheNestingBound) {
  // (A left-leaning concatenation holds one string mark at a time; an addition chain this long
  // would overflow the float stack, since the right operand is pushed first.)
  std::string within = "return \"a\"";
  for (U32 i = 0; i + 2 < ExprNode::kMaxExprDepth; i++)
    within += " @ \"a\"";
  EXPECT_EQ(runScript((within + ";").c_str()), std::string(ExprNode::kMaxExprDepth - 1, 'a'));
  std::string past = "$deepRan = 1; $deep = 0";
  for (int i = 0; i < 300000; i++)
    past += " + 1";
  Con::setVariable("$deepRan", "");
  PrintCapture cap;
  runScript((past + ";").c_str());
  EXPECT_TRUE(cap.contains("expression too deeply nested"));
  EXPECT_STREQ(Con::getVariable("$deep"), "");
  // As with any syntax error, the statements completed before it still run.
  EXPECT_STREQ(Con::getVariable("$deepRan"), "1");
}

// Runs hand-made byte code as a top-level block (the block frees itself when the run ends).
std::string runWords(std::initializer_list<CodeWord> words) {
  CodeBlock* block = new CodeBlock;
  block->codeSize = U32(words.size());
  block->code = static_cast<CodeWord*>(dMalloc(sizeof(CodeWord) * words.size()));
  U32 i = 0;
  for (CodeWord w : words)
    block->code[i++] = w;
  return block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);
}

// Byte code that pops values it never pushed (what a code generator fault emits) ends the run
// with an error: no read below a stack, no wrapped index, and the next runs work.
TEST(Errors, PopsOfValuesNeverPushedEndTheRun) {
  const struct {
    const char* what;
    std::initializer_list<CodeWord> words;
    const char* message;
  } cases[] = {
      {"float binary op on an empty stack", {OP_FLOAT_MUL, OP_FLOAT_TO_STRING, OP_RETURN},
       "value stack underflow"},
      {"float binary op on one value",
       {OP_PUSH_INT_CONST, 2, OP_INT_TO_FLOAT, OP_FLOAT_ADD, OP_FLOAT_TO_NONE, OP_RETURN},
       "value stack underflow"},
      {"float conversion on an empty stack", {OP_FLOAT_TO_INT, OP_INT_TO_NONE, OP_RETURN},
       "value stack underflow"},
      {"integer binary op on one value",
       {OP_PUSH_INT_CONST, 1, OP_INT_BITOR, OP_INT_TO_STRING, OP_RETURN},
       "value stack underflow"},
      {"integer not on an empty stack", {OP_INT_NOT, OP_INT_TO_STRING, OP_RETURN},
       "value stack underflow"},
      {"jump on an empty stack", {OP_JUMP_IF_INT_ZERO, 0, OP_RETURN}, "value stack underflow"},
      {"save of an empty stack", {OP_SAVE_VAR_FLOAT, OP_RETURN}, "value stack underflow"},
      {"string rewind without a mark", {OP_STR_REWIND, OP_RETURN}, "string stack underflow"},
      {"string compare without a mark", {OP_STR_COMPARE, OP_INT_TO_NONE, OP_RETURN},
       "string stack underflow"},
  };
  for (const auto& c : cases) {
    const U32 flt = FLT, uint = UINT;
    PrintCapture cap;
    EXPECT_EQ(runWords(c.words), "") << c.what;
    EXPECT_TRUE(cap.contains(c.message)) << c.what << ": expected \"" << c.message << "\"";
    EXPECT_EQ(FLT, flt) << c.what;
    EXPECT_EQ(UINT, uint) << c.what;
    EXPECT_EQ(STR.markCount(), 0u) << c.what;
    EXPECT_EQ(runScript("return 1.5 + 2 @ (3 | 4);"), "3.57") << "after " << c.what;
  }
  // Dereferences, the scripts that exposed such code: whatever the code generator makes of
  // them, both value stacks stay where they were (runScript checks) and later runs work.
  PrintCapture cap;
  for (const char* text : {"$a = *1 * *2;", "$a = 1 + *2;", "$a = 1 | *2;", "$a = !*2;"}) {
    runScript(text);
    EXPECT_EQ(runScript("return 1.5 + 2 @ (3 | 4);"), "3.57") << "after " << text;
  }
}

// Bytes in use in the engine's heaps: the arenas' expanded heaps and the four unit heaps.
U64 engineBytesInUse() {
  U64 used = 0;
  MEMHeapHandle heaps[] = {wiiGetMem1Heap(), wiiGetMem2Heap()};
  for (MEMHeapHandle h : heaps)
    used += MEMGetHeapTotalSize(h) - MEMGetTotalFreeSizeForExpHeap(h);
  for (S32 i = 0; i < 4; i++) {
    MEMHeapHandle u = wiiGetUnitHeap(i);
    used += U64(MEMGetMemBlockCountForUnitHeap(u) - MEMCountFreeBlockForUnitHeap(u)) *
            MEMGetMemBlockSizeForUnitHeap(u);
  }
  return used;
}

// The text compiled for a run that the nesting limit refuses is freed like any other.
TEST(Errors, RunsRefusedAtTheNestingLimitLeaveNoBlockBehind) {
#if KALVO_HOST_HEAP
  GTEST_SKIP() << "engine allocations are on the host heap (the leak checker covers this)";
#endif
  const char* script = "function nestEval() { eval(\"nestEval();\"); } nestEval();";
  {
    PrintCapture cap;
    runScript(script);  // the first run enters the function and its variables
    EXPECT_TRUE(cap.contains("nested too deeply"));
  }
  // Pooled buffers may change size from one run to the next (the use swings by a block on
  // alternate runs with some heap layouts), so compare the peaks of two equal series of runs: a
  // block left behind by every refused run raises the second series' peak.
  auto peakOfRuns = [&](int runs) {
    U64 peak = 0;
    for (int i = 0; i < runs; i++) {
      runScript(script);
      peak = std::max(peak, engineBytesInUse());
    }
    return peak;
  };
  const U64 first = peakOfRuns(4);
  EXPECT_EQ(peakOfRuns(4), first) << "bytes still allocated after refused runs";
}

TEST(TaggedStrings, WithoutATableTheTagNamesNothingUntilOneIsInstalled) {
  NetStringTable::destroy();  // as in a program without the networking layer
  runScript("function tagLater() { return 'later'; }", "t.cs");
  EXPECT_EQ(runScript("return tagLater();"), "\x01" "0");
  EXPECT_EQ(GameGetTaggedString(1), nullptr);
  // The literal was left untagged: once the table is there, the same code tags it.
  NetStringTable::create();
  const std::string tag = runScript("return tagLater();");
  ASSERT_EQ(tag.substr(0, 1), "\x01");
  const U32 id = U32(std::stoul(tag.substr(1)));
  EXPECT_GT(id, 0u);
  EXPECT_STREQ(GameGetTaggedString(id), "later");
  NetStringTable::destroy();
  EXPECT_EQ(GameGetTaggedString(id), nullptr);
  EXPECT_EQ(GameAddTaggedString("after"), 0u);
}

TEST(TaggedStrings, OnceAndRefusedWhenTheIdDoesNotFit) {
  NetStringTable::create();
  runScript("function tagOf() { return 'abc'; } $t1 = tagOf(); $t2 = tagOf();", "t.cs");
  std::string t1 = Con::getVariable("$t1");
  ASSERT_FALSE(t1.empty());
  EXPECT_EQ(t1[0], '\x01');
  EXPECT_EQ(t1, Con::getVariable("$t2"));
  // An id of six digits does not fit the 7-byte slot of a short literal: refused.
  for (U32 n = 0; gNetStringTable->addString(("filler " + std::to_string(n)).c_str()) < 123455;)
    n++;
  PrintCapture cap;
  EXPECT_EQ(runScript("return 'zz';"), "");
  EXPECT_TRUE(cap.contains("does not fit"));
  // A longer literal has room for it.
  EXPECT_EQ(runScript("return 'a longer text';"), "\x01" "123457");
}

TEST(Trace, EnteringAndLeavingLines) {
  runScript("function Tr::two(%a, %b) { return %a @ %b; }");
  PrintCapture cap;
  gEvalState.tracing = true;
  runScript("Tr::two(\"x\", \"y\");");
  gEvalState.tracing = false;
  EXPECT_TRUE(cap.contains("Entering Tr::two(x, y)"));
  EXPECT_TRUE(cap.contains("Leaving Tr::two() - return xy"));
}

TEST(Watchdog, RunsTheCallbackAfterItsInterval) {
  hostSetVirtualClock(TRUE);
  Con::setVariable("$wdCount", "0");
  Con::setVariable("script::watchdog::callback", "$wdCount++; $wdSeen = $script::watchdog::elapsed;");
  Con::setIntVariable("script::watchdog::rate", 2);
  runScript("$a = 1;");  // the first check only starts the clock
  hostAdvanceMilliseconds(400);
  runScript("$a = 2;");
  EXPECT_STREQ(Con::getVariable("$wdCount"), "0");
  hostAdvanceMilliseconds(200);
  EXPECT_EQ(runScript("return \"kept\";"), "kept");  // the callback leaves the result alone
  EXPECT_STREQ(Con::getVariable("$wdCount"), "1");
  EXPECT_GE(Con::getIntVariable("$wdSeen"), 501);
  Con::setIntVariable("script::watchdog::rate", 0);
}

}  // namespace

// Evaluated text with no calling frame (as at start-up) still has working locals: a loop over a
// top-level local ends instead of reading "" for ever.
TEST(TopLevel, LocalsWorkWithoutACallingFrame) {
  ASSERT_EQ(gEvalState.getFrameCount(), 0);
  Con::evaluate("%sum = 0; for (%i = 0; %i < 5; %i++) %sum = %sum + %i; $topLevelSum = %sum;");
  EXPECT_STREQ(Con::getVariable("$topLevelSum"), "10");
  EXPECT_EQ(gEvalState.getFrameCount(), 0) << "the run's own scope is gone afterwards";
}
