// The number tier against the plain paths: every program gives the same result, the same
// printed lines and the same later state with the fast paths on (calls of number-only functions
// run in the tier) and off (the reference way). The programs aim at what could make the tier
// wrong: texts of floats that are not their numbers (through parameters, locals and results),
// integer operations at their edges, parameters left unset or passed in excess, give-ups part way
// through a call whose side effects must then happen once, callees redefined between calls,
// recursion down to the nesting limit, and breakpoints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleConstructor.h"
#include "console/numberTier.h"
#include "../printCapture.h"
#include "interpTestEnv.h"

namespace {

U32 gNtSideCalls = 0;

// A native with a visible effect: counts its calls and returns its argument plus 1000.
ConsoleFunction(ntSide, S32, 2, 2, "(n)") {
  gNtSideCalls++;
  return atoi(argv[1]) + 1000;
}

const char* kHelpers =
    "function ntFib(%n) { if (%n < 2) return %n; return ntFib(%n - 1) + ntFib(%n - 2); }"
    "function ntAdd3(%a, %b, %c) { return %a + %b + %c; }"
    // Operand order where local reads and a local's operation feed the next operation.
    "function ntOrd(%a, %b, %c) { return (%a - %b) / %c; }"
    "function ntOrd2(%a, %b, %c) { return %c / (%a - %b) - %a; }"
    // Floats whose texts are not their numbers, through parameters, locals and results.
    "function ntDiv(%a, %b) { return %a / %b; }"
    "function ntKeep(%a) { %b = %a; %c = %a * 1; return %b; }"
    "function ntKeepF(%a) { %c = %a * 1; return %c; }"
    "function ntScale(%a, %k) { return ntKeep(%a * %k) + ntKeepF(%a / %k); }"
    "function ntPass(%a) { %r = ntDiv(%a, 3); return %r; }"
    "function ntNeg0(%a) { return %a * -0; }"
    "function ntBig(%a) { return %a * 1000000; }"
    "function ntFloats(%k) { return ntDiv(1, 3) + ntKeep(ntDiv(%k, 7)) + ntKeepF(%k * 0.1); }"
    "function ntOdd(%x) { return ntKeep(%x); }"
    // Integer operations with negative and huge operands.
    "function ntInts(%a, %b) { return (%a % %b) @ \",\" @ (%a & %b) @ \",\" @ (%a | 7) @ \",\""
    "  @ (%a ^ %b) @ \",\" @ (%a << 3) @ \",\" @ (%a >> 2) @ \",\" @ (~%a) @ \",\" @ (%a % 7); }"
    "function ntIntN(%a, %b) { %m = %a % %b; %s = %a << %b; %t = %a >> %b; %u = ~%a;"
    "  return %m * 1000 + (%s & 255) + %t - %u; }"
    "function ntIntR(%a) { return %a % 5; }"
    "function ntIntX(%a) { return (%a << 33) >> 31; }"
    // Missing and extra parameters; locals read before they are set.
    "function ntMissing(%a, %b, %c) { return %a * 100 + %b * 10 + %c + %u; }"
    "function ntCallMissing(%x) { return ntMissing(%x) + ntMissing(%x, 1, 2, 3, 4); }"
    "function ntUnset(%a) { if (%a) %v = %a; return %v; }"
    // Loops, compares, logic, locals holding call results, nested calls as arguments.
    "function ntSum(%n) { %s = 0; for (%i = 0; %i < %n; %i++) { %s += %i * 0.5; if (%i > 5 && %i < 9"
    "  || %i == 2) %s -= 1; } while (%n > 0) { %n--; %s = %s + !%n; } return %s; }"
    "function ntStore(%n) { if (%n < 2) return %n; %a = ntStore(%n - 1); %b = ntStore(%n - 2);"
    "  return %a + %b; }"
    "function ntNest(%n) { return ntAdd3(ntAdd3(%n, 1, 2), ntFib(%n), ntDiv(%n, 4)); }"
    "function ntEven(%n) { if (%n == 0) return 1; return ntOdd2(%n - 1); }"
    "function ntOdd2(%n) { if (%n == 0) return 0; return ntEven(%n - 1); }"
    "function ntDeep(%n) { if (%n <= 0) return 0; return ntDeep(%n - 1) + 1; }"
    "function ntArgDeep(%n) { if (%n <= 0) return 0; return ntAdd3(1, ntArgDeep(%n - 1), 2); }"
    // A parameter named twice (the tier leaves such a function to the plain path).
    "function ntSame(%a, %a) { %a += 1; return %a * 2; }"
    // Give-ups part way: a native reached in one branch only (first, middle, last word of the
    // path), a global store, an echo, a callee that is no number function.
    "function ntSideFirst(%n) { return ntSide(%n); }"
    "function ntSideMid(%n) { %x = %n * 3; if (%n > 4) %x = ntSide(%x) + 1; %x++; return %x; }"
    "function ntSideLast(%n) { %x = %n + 1; if (%n % 2) return ntSide(%x); return %x; }"
    "function ntGlobal(%n) { %x = %n * 2; if (%n == 3) $ntG = $ntG + %x; return %x + 1; }"
    "function ntEcho(%n) { if (%n == 2) echo(\"echo \" @ %n); return %n * 2; }"
    "function ntText(%n) { return %n @ \"\"; }"
    "function ntViaText(%n) { if (%n > 2) return ntText(%n) + 1; return %n; }"
    "function ntWrap(%n) { if (%n <= 0) return ntNest(3); return ntWrap(%n - 1) @ \"\"; }"
    "function ntDeepSide(%n) { if (%n <= 0) return ntSide(%n); return ntDeepSide(%n - 1) + 1; }"
    // The callee redefined between calls.
    "function ntCb(%x) { return %x + 1; }"
    "function ntCaller(%x) { return ntCb(%x) * 2; }"
    "package ntPk { function ntCb(%x) { return %x * 3; } };"
    // Valueless returns and falling off the end.
    "function ntNoValue(%x) { if (%x) return; }"
    "function ntFallOff(%x) { %y = ntAdd3(%x, 1, 1); }"
    // Whole numbers computed on the integer: accumulations stored as integers, arguments a
    // constant away from a parameter, call results as left operands, each at the edges where
    // the float way differs (fractions, 2^24, 2^31, 10^6, -0).
    "function ntAcc(%n, %k) { %s = %k; for (%i = 0; %i < %n; %i++) %s = (%s + %i * 3) % 1000003;"
    "  return %s; }"
    "function ntAccS(%n, %k) { %s = %k; for (%i = 0; %i < %n; %i++) %s = (%s - %i * 7) % 1009;"
    "  return %s; }"
    "function ntAccH(%n, %k) { %s = %k; for (%i = 0; %i < %n; %i++)"
    "  %s = (%s + %i * 100000000) % 1000003; return %s; }"
    "function ntAccF(%n, %k) { %s = %k; for (%i = 0; %i < %n; %i++) %s = (%s + %i * 0.5) % 101;"
    "  return %s; }"
    "function ntA1(%n) { %r = ntKeep(%n - 1); return %r; }"
    "function ntA2(%n) { %r = ntKeep(%n + 999999); return %r; }"
    "function ntA3(%n) { %r = ntKeep(%n - 0.5); return %r; }"
    "function ntA4(%n) { %r = ntKeep(%n - 3000000000); return %r; }"
    "function ntL(%a, %b) { return ntKeep(%a) - ntKeep(%b); }"
    "function ntLd(%a, %b) { return ntKeep(%a) / ntKeep(%b); }"
    "function ntRun(%k) { %r = \"\"; for (%i = 0; %i < %k; %i++) %r = %r @ ntFib(%i) @ \",\""
    "  @ ntAdd3(%i % 100, 1, 2) @ \";\"; return %r; }";

struct Program {
  const char* name;
  const char* script;
  const char* expected;  // null: only the two paths must agree
};

const Program kPrograms[] = {
    {"fib and add3", "return ntRun(12) @ ntFib(18) @ \"|\" @ ntStore(12);",
     "0,3;1,4;1,5;2,6;3,7;5,8;8,9;13,10;21,11;34,12;55,13;89,14;2584|144"},
    {"operand order of chained float operations",
     "%r = \"\"; for (%i = -4; %i < 5; %i++) %r = %r @ ntOrd(%i, 3, 7) @ \",\""
     " @ ntOrd2(%i * 0.1, 0.3, %i) @ \",\" @ ntOrd(10000001, %i, 3) @ \";\"; return %r;",
     nullptr},
    {"floats through parameters, locals and results",
     "%r = \"\"; for (%i = -3; %i < 14; %i++) %r = %r @ ntDiv(%i, 3) @ \",\" @ ntKeep(%i)"
     " @ \",\" @ ntPass(%i) @ \",\" @ ntNeg0(%i) @ \",\" @ ntBig(%i * 617) @ \",\" @ ntBig(1234567)"
     " @ \",\" @ ntScale(%i, 3) @ \",\" @ ntFloats(%i) @ \",\" @ ntOdd(%i * 1) @ \";\";"
     " return %r @ ntDiv(1, 0) @ ntDiv(-1, 0) @ ntDiv(0, 0) @ ntBig(1000000) @ ntBig(100000000000)"
     " @ ntNeg0(0) @ ntKeep(ntNeg0(1)) @ ntDiv(ntBig(ntBig(1000)), 7);",
     nullptr},
    {"integer operations",
     "%r = \"\"; for (%i = -40; %i < 40; %i += 13) %r = %r @ ntInts(%i * 100003, %i - 3) @ \";\""
     " @ ntIntN(%i, %i + 50) @ \";\" @ ntIntR(%i * 2147483) @ ntIntX(%i * 99991) @ \";\";"
     " return %r @ ntInts(2147483647, -1) @ ntInts(-2147483648, 64) @ ntIntN(3000000000, 65)"
     " @ ntIntR(-7) @ ntIntX(2147483647);",
     nullptr},
    {"missing and extra parameters, unset locals",
     "return ntCallMissing(3) @ \",\" @ ntMissing(1, 2) @ \",\" @ ntAdd3(1, 2, 3, 4, 5) @ \",\""
     " @ ntUnset(0) @ \"|\" @ ntUnset(5) @ \",\" @ ntAdd3();",
     "612,120,6,|5,0"},
    {"loops, logic, locals holding results, nested calls, mutual recursion",
     "%r = \"\"; for (%i = 0; %i < 12; %i++) %r = %r @ ntSum(%i) @ \",\" @ ntNest(%i) @ \",\""
     " @ ntEven(%i) @ ntOdd2(%i) @ ntSame(%i, 1) @ ntSame(%i) @ \";\";"
     " return %r @ ntDeep(900) @ ntEven(301) @ ntArgDeep(40);",
     nullptr},
    {"give-ups with side effects after them",
     "$ntG = 0; %r = \"\"; for (%i = 0; %i < 8; %i++) %r = %r @ ntSideFirst(%i) @ \",\""
     " @ ntSideMid(%i) @ \",\" @ ntSideLast(%i) @ \",\" @ ntGlobal(%i) @ \",\" @ ntEcho(%i) @ \",\""
     " @ ntViaText(%i) @ \",\" @ ntDeepSide(%i) @ \";\"; return %r @ $ntG;",
     nullptr},
    {"a callee redefined between calls and by evaluation in a loop",
     "%r = ntCaller(1); eval(\"function ntCb(%x) { return %x * 10; }\"); %r = %r @ ntCaller(1);"
     " for (%i = 0; %i < 5; %i++) { %r = %r @ \",\" @ ntCaller(%i); if (%i == 2)"
     " eval(\"function ntCb(%x) { $ntG = %x; return %x - 100; }\"); }"
     " eval(\"function ntCb(%x) { return %x + 1; }\"); return %r @ \",\" @ ntCaller(5) @ $ntG;",
     "420,0,20,40,-194,-192,124"},
    {"a package layer over a callee",
     "%r = ntCaller(1); activatePackage(ntPk); %r = %r @ \",\" @ ntCaller(1) @ ntCaller(2);"
     " deactivatePackage(ntPk); return %r @ \",\" @ ntCaller(1) @ ntCaller(2);",
     "4,612,46"},
    {"whole-number arithmetic at its edges",
     "%r = \"\"; for (%i = 0; %i < 12; %i++) { %v = (%i - 6) * 333333; %r = %r @ ntA1(%v) @ \",\""
     " @ ntA2(%v) @ \",\" @ ntA3(%v) @ \",\" @ ntA4(%v) @ \",\" @ ntL(%v, %i) @ \",\""
     " @ ntLd(%i, %v) @ \",\" @ ntAcc(30, %v) @ \",\" @ ntAccS(30, %v) @ \",\" @ ntAccF(30, %v)"
     " @ \";\"; } return %r @ ntA1(2147483647) @ \",\" @ ntA1(-2147483648) @ \",\""
     " @ ntA1(16777217) @ \",\" @ ntA2(2.5) @ \",\" @ ntA1(ntNeg0(1)) @ \",\" @ ntA2(-999999)"
     " @ \",\" @ ntL(16777217, 1) @ \",\" @ ntL(-16777217, 0.5) @ \",\" @ ntL(ntNeg0(1), 0)"
     " @ \",\" @ ntAcc(40, -5) @ \",\" @ ntAcc(40, 16777217) @ \",\" @ ntAcc(40, 2.5) @ \",\""
     " @ ntAcc(40, 4294967295) @ \",\" @ ntAccS(40, 7) @ \",\" @ ntAccH(40, 3);",
     nullptr},
    {"valueless returns and falling off the end",
     "return ntAdd3(ntNoValue(0), 1, 2) @ \",\" @ ntNoValue(1) @ \",\" @ ntFallOff(2) @ \",\""
     " @ (ntFallOff(3) + 1);",
     nullptr},
};

// As fastPaths_test.cpp: the plain run compiles the helpers without the slot instructions. The
// script runs as a function's body (calls from top-level code pass their arguments as texts),
// twice: the first run resolves its calls, the second is the result.
std::string runWay(const char* script, bool fast) {
  Compiler::setSlotNumberOps(fast);
  runScript(kHelpers);
  Compiler::setSlotNumberOps(true);
  Interp::setFastPaths(fast);
  const std::string body = std::string("function ntProg() { ") + script + " } ntProg();";
  runScript(body.c_str());
  return runScript("return ntProg();");
}

struct TierRun {
  std::string result, globals;
  std::vector<std::string> lines;
  U32 sideCalls;
};

TierRun runProgram(const Program& p, bool fast) {
  TierRun out;
  gNtSideCalls = 0;
  PrintCapture cap;
  out.result = runWay(p.script, fast);
  out.globals = Con::getVariable("$ntG");
  out.lines = cap.lines;
  out.sideCalls = gNtSideCalls;
  return out;
}

TEST(NumberTier, SameResultsAsThePlainPaths) {
  const bool saved = Interp::fastPaths();
  for (const Program& p : kPrograms) {
    const TierRun plain = runProgram(p, false);
    // Twice with the fast paths: the first run decides the functions (and resolves calls), the
    // second runs them decided.
    for (int pass = 0; pass < 2; pass++) {
      const U64 calls = NumberTier::callCount();
      const TierRun fast = runProgram(p, true);
      // Not a comparison of two plain runs: the tier ran calls of every program.
      EXPECT_GT(NumberTier::callCount(), calls) << p.name << " pass " << pass;
      EXPECT_EQ(fast.result, plain.result) << p.name << " pass " << pass;
      EXPECT_EQ(fast.globals, plain.globals) << p.name << " pass " << pass;
      EXPECT_EQ(fast.lines, plain.lines) << p.name << " pass " << pass;
      EXPECT_EQ(fast.sideCalls, plain.sideCalls) << p.name << " pass " << pass;
    }
    if (p.expected) {
      EXPECT_EQ(plain.result, p.expected) << p.name;
    }
  }
  Interp::setFastPaths(saved);
}

// The benchmark's shapes run wholly in the tier once their calls are resolved: no give-up.
TEST(NumberTier, FibAndAdd3RunInTheTier) {
  const bool saved = Interp::fastPaths();
  runWay("return ntRun(3);", true);
  const U64 calls = NumberTier::callCount();
  const U64 giveUps = NumberTier::giveUpCount();
  EXPECT_EQ(runScript("function ntRun2() { %s = 0; for (%i = 0; %i < 100; %i++)"
                      " %s = ntAdd3(%i % 100, 1, 2); return %s @ \",\" @ ntFib(10); } return ntRun2();"),
            "102,55");
  EXPECT_EQ(runScript("return ntRun2();"), "102,55");
  EXPECT_EQ(NumberTier::giveUpCount() - giveUps, 0u);
  EXPECT_GE(NumberTier::callCount() - calls, 2u * 100 + 177 + 100);
  // The reference way never enters the tier.
  Interp::setFastPaths(false);
  const U64 plainCalls = NumberTier::callCount();
  EXPECT_EQ(runScript("return ntRun2();"), "102,55");
  EXPECT_EQ(NumberTier::callCount(), plainCalls);
  Interp::setFastPaths(saved);
}

// A function that gives up for its values on every call (a text argument passed on as text) is
// left to the plain path after a few tries; its results stay the plain path's.
TEST(NumberTier, RepeatedGiveUpsEndTheTries) {
  const bool saved = Interp::fastPaths();
  Interp::setFastPaths(true);
  runScript("function ntKeepT(%a) { %b = %a; return %b; }"
            "function ntPassOn(%a) { return ntKeepT(%a); }"
            "function ntTexts() { %r = \"\"; for (%i = 0; %i < 100; %i++)"
            " %r = %r @ ntPassOn(\"007\"); return strlen(%r); }");
  const U64 giveUps = NumberTier::giveUpCount();
  EXPECT_EQ(runScript("return ntTexts();"), "300");
  EXPECT_EQ(runScript("return ntTexts();"), "300");
  EXPECT_GE(NumberTier::giveUpCount() - giveUps, 1u);
  EXPECT_LE(NumberTier::giveUpCount() - giveUps, 40u);
  Interp::setFastPaths(saved);
}

// Recursion past the nesting limit, and argument frames left open past the string stack's
// bounds: the tier gives up before either, so the plain path reports the error as it does
// without the tier, and later calls work.
TEST(NumberTier, LimitsReportedAsByThePlainPath) {
  const bool saved = Interp::fastPaths();
  const struct {
    const char* script;
    const char* message;
  } kCases[] = {
      {"%r = ntDeep(2000); return %r @ \",\" @ ntDeep(950);", "Script calls nested too deeply"},
      {"return ntArgDeep(700) @ \"x\";", "Script string stack overflow"},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> lines[2];
    std::string results[2];
    for (int fast = 0; fast < 2; fast++) {
      PrintCapture cap;
      results[fast] = runWay(c.script, fast != 0);
      EXPECT_EQ(runScript("return ntDeep(10) @ ntArgDeep(10);"), "1030") << c.script;
      lines[fast] = cap.lines;
    }
    EXPECT_EQ(results[1], results[0]) << c.script;
    EXPECT_EQ(lines[1], lines[0]) << c.script;
    EXPECT_EQ(results[0], "") << c.script;
    bool reported = false;
    for (const std::string& l : lines[0])
      reported = reported || l.find(c.message) != std::string::npos;
    EXPECT_TRUE(reported) << c.script;
  }
  Interp::setFastPaths(saved);
}

// Runs ntProg (defined by runWay) once under each budget of budgets; the run budget is then
// unbounded again.
std::vector<TierRun> runBudgeted(const std::vector<U64>& budgets) {
  std::vector<TierRun> out;
  for (U64 budget : budgets) {
    TierRun r;
    gNtSideCalls = 0;
    Con::setVariable("$ntG", "0");
    PrintCapture cap;
    Interp::setRunBudget(budget);
    r.result = runScript("return ntProg();");
    Interp::setRunBudget(0);
    r.globals = Con::getVariable("$ntG");
    r.lines = cap.lines;
    r.sideCalls = gNtSideCalls;
    out.push_back(r);
  }
  return out;
}

bool budgetSpent(const TierRun& r) {
  for (const std::string& l : r.lines)
    if (l.find("Script run budget spent") != std::string::npos)
      return true;
  return false;
}

// Under a run budget the tier runs too: it gives up rather than spend the budget's last step,
// so every budget stops the run at the step where the plain path stops it (inside tier calls,
// at a call, at a loop-back, next to the nesting limit and the string stack's bound), with the
// same result, lines and side effects; a budget that suffices gives the unbounded result.
TEST(NumberTier, RunBudgetSpentWhereThePlainPathSpendsIt) {
  const bool saved = Interp::fastPaths();
  // Plain calls down to near the nesting limit, then tier calls whose nested calls reach it.
  std::vector<std::string> nearLimit;
  for (U32 d = CodeBlock::kMaxRunDepth - 15; d <= CodeBlock::kMaxRunDepth - 5; d++)
    nearLimit.push_back("return ntWrap(" + std::to_string(d) + ") @ ntNest(2);");
  struct Case {
    std::string script;
    bool sweep;  // every budget up to the one that suffices, else the last few before it
    bool tier;   // whether the tier must run or be tried in the budgeted runs
  };
  std::vector<Case> cases = {
      {"return ntSum(7) @ \",\" @ ntNest(6) @ \",\" @ ntEven(9) @ ntSideMid(5) @ ntFib(7)"
       " @ ntCaller(3) @ \",\" @ ntGlobal(3) @ $ntG;", true, true},
      // Recursion past the limit is left to the plain path by its first run (every level gives
      // up): the budget still stops the run where it would.
      {"%r = ntDeep(2000); return %r @ \",\" @ ntDeep(950);", false, false},
      {"return ntArgDeep(700) @ \"x\";", false, false},
  };
  for (const std::string& s : nearLimit)
    cases.push_back({s, false, true});
  for (const Case& c : cases) {
    // The smallest budget the plain run does not spend (a plain search: the runs are monotone).
    runWay(c.script.c_str(), false);
    U64 lo = 1, hi = 1 << 20;
    while (lo < hi) {
      const U64 mid = (lo + hi) / 2;
      if (budgetSpent(runBudgeted({mid})[0]))
        lo = mid + 1;
      else
        hi = mid;
    }
    std::vector<U64> budgets;
    for (U64 b = c.sweep ? 1 : lo - 12; b <= lo + 1; b++)
      budgets.push_back(b);
    const std::vector<TierRun> plain = runBudgeted(budgets);
    runWay(c.script.c_str(), true);
    const U64 calls = NumberTier::callCount();
    const U64 giveUps = NumberTier::giveUpCount();
    const std::vector<TierRun> fast = runBudgeted(budgets);
    // The tier ran (or was tried and gave up) in the budgeted runs, not only unbounded ones.
    if (c.tier) {
      EXPECT_GT(NumberTier::callCount() - calls + NumberTier::giveUpCount() - giveUps, 0u)
          << c.script;
    }
    for (size_t k = 0; k < budgets.size(); k++) {
      EXPECT_EQ(fast[k].result, plain[k].result) << c.script << " budget " << budgets[k];
      EXPECT_EQ(fast[k].lines, plain[k].lines) << c.script << " budget " << budgets[k];
      EXPECT_EQ(fast[k].globals, plain[k].globals) << c.script << " budget " << budgets[k];
      EXPECT_EQ(fast[k].sideCalls, plain[k].sideCalls) << c.script << " budget " << budgets[k];
    }
    EXPECT_TRUE(budgetSpent(plain.front())) << c.script;
    EXPECT_FALSE(budgetSpent(plain.back())) << c.script;
  }
  Interp::setFastPaths(saved);
}

// A breakpoint planted in a function the tier runs stops there (the tier gives up at the
// planted word), and once lifted the function runs in the tier again.
TEST(NumberTier, BreakpointsInTierFunctions) {
  const bool saved = Interp::fastPaths();
  Interp::setFastPaths(true);
  CodeBlock* block = new CodeBlock;
  ASSERT_TRUE(block->compileText(StringTable->insert("ntbp.cs"),
                                 "function ntBp(%n) {\n  %x = %n * 2;\n  return %x + 1;\n}\n"
                                 "function ntBpCall(%n) { return ntBp(%n) + ntBp(1); }\n"));
  block->exec(0, nullptr, nullptr, 0, nullptr, false, nullptr, -1);  // the entries keep the block
  EXPECT_EQ(runScript("return ntBpCall(4);"), "12");
  EXPECT_EQ(runScript("return ntBpCall(4);"), "12");
  static std::vector<U32>* sLines = nullptr;
  std::vector<U32> hits;
  sLines = &hits;
  installLineHook([](CodeBlock*, U32, U32 line) { sLines->push_back(line); });
  ASSERT_TRUE(block->setBreakpoint(3));
  EXPECT_EQ(runScript("return ntBpCall(4);"), "12");
  EXPECT_EQ(hits, (std::vector<U32>{3, 3}));
  block->clearAllBreaks();
  // An installed debugger keeps calls in the plain way; once it is gone the tier runs again.
  const U64 calls = NumberTier::callCount();
  EXPECT_EQ(runScript("return ntBpCall(5);"), "14");
  EXPECT_EQ(NumberTier::callCount(), calls);
  installLineHook(nullptr);
  EXPECT_EQ(runScript("return ntBpCall(5);"), "14");
  EXPECT_EQ(runScript("return ntBpCall(5);"), "14");
  EXPECT_EQ(hits.size(), 2u);
  EXPECT_GT(NumberTier::callCount(), calls);
  Interp::setFastPaths(saved);
}

}  // namespace
