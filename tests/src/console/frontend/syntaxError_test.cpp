// Syntax errors: results, messages, $ScriptError and $ScriptErrorHash, the declarations kept
// before the error, and the parser stacks' growth and limit.
#include <gtest/gtest.h>

#include <string>

#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleParser.h"
#include "frontendTestEnv.h"

namespace {

bool contains(const std::string& text, const char* what) {
  return text.find(what) != std::string::npos;
}

TEST(SyntaxErrors, RejectedTextsGiveResultOne) {
  const struct {
    const char* text;
    const char* file;
  } cases[] = {
      // Names keep the case of their first use in the process: these are used nowhere else.
      {"datablock BlockClass(ParentBlock) {};", "e.cs"},
      {"namespace Foo;", "e.cs"},
      {"%a = ;", "e.cs"},
      {"{ %a = 1; }", "e.cs"},
      {"echo(\"\\x4\");", "e.cs"},
      {"if (1) {", "e.cs"},
      {"$0a = 1;", "e.cs"},
      {"datablock BlockClass(ParentBlock) end", "e.bas"},
      {"cfor %i to 3 step 1 do end", "e.bas"},
      {"do %i++ while (%i < 3)", "e.bas"},
      {"if %a then { x() } end", "e.bas"},
  };
  for (auto& c : cases) {
    ParseResult r = parseScript(c.text, c.file);
    EXPECT_EQ(r.result, 1) << c.file << ": " << c.text;
  }
}

TEST(SyntaxErrors, MainSyntaxRecordsTheErrorAndKeepsEarlierDeclarations) {
  Con::setVariable("$ScriptError", "");
  Compiler::gSyntaxError = false;
  startMessageTap();
  ParseResult r = parseScript(
      "function a() {}\n"
      "function b() { return 1; }\n"
      "$x = 1;\n"
      "\n\n\n\n\n\n"
      "$y = = 2;\n"
      "function c() {}\n",
      "scripts/broken.cs");
  std::string log = stopMessageTap();
  EXPECT_EQ(r.result, 1);
  EXPECT_TRUE(Compiler::gSyntaxError);
  EXPECT_EQ(r.tree, "(function a () {})\n(function b () {(return 1)})\n(= $x 1)");
  EXPECT_STREQ(Con::getVariable("$ScriptError"), "scripts/broken.cs Line: 10 - Syntax error.");
  S32 hash = Con::getIntVariable("$ScriptErrorHash");
  EXPECT_GE(hash, 1000);
  EXPECT_TRUE(contains(log, "scripts/broken.cs Line: 10 - parse error")) << log;
  EXPECT_TRUE(contains(log, ">>> Advanced script error report.  Line 10.")) << log;
  // The scanner reads a line per refill, so the scan position is past the offending line.
  EXPECT_TRUE(contains(log, "$y = = 2;\n##f##unction c() {}")) << log;
  EXPECT_TRUE(contains(log, ">>> Error report complete.")) << log;

  // A second error appends a line and takes the next hash.
  parseScript("%a = ;", "other.cs");
  EXPECT_STREQ(Con::getVariable("$ScriptError"),
               "scripts/broken.cs Line: 10 - Syntax error.\nother.cs Line: 1 - Syntax error.");
  EXPECT_EQ(Con::getIntVariable("$ScriptErrorHash"), hash + 1);
}

TEST(SyntaxErrors, EvaluatedTextLogsTheMessageAlone) {
  startMessageTap();
  ParseResult r = parseScript("foo(;", nullptr);
  std::string log = stopMessageTap();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(log, "parse error\n");
}

TEST(SyntaxErrors, SecondSyntaxLogsOneLineAndLeavesScriptError) {
  Con::setVariable("$ScriptError", "");
  Compiler::gSyntaxError = false;
  startMessageTap();
  ParseResult r = parseScript("foo()\nbar(\n", "menu.bas");
  std::string withFile = stopMessageTap();
  startMessageTap();
  BASSetScanBuffer("end", nullptr);
  BASrestart(nullptr);
  S32 evalResult = BASparse();
  std::string noFile = stopMessageTap();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(evalResult, 1);
  EXPECT_TRUE(Compiler::gSyntaxError);
  EXPECT_EQ(r.tree, "(call foo)");
  EXPECT_EQ(withFile, "menu.bas Line: 3 - Syntax error.\n");
  EXPECT_EQ(noFile, "Syntax error in input.\n");
  EXPECT_STREQ(Con::getVariable("$ScriptError"), "");
}

std::string repeat(const char* piece, int n) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += piece;
  return s;
}

// The stacks start at 200 entries and double up to 10,000: 300 levels parse, 5,000 nested
// parentheses (one stack entry each) still fit, 5,000 nested blocks (several entries each) end
// with "parser stack overflow" and result 2, in both syntaxes, without a crash.
TEST(SyntaxErrors, StackGrowsAndOverflowsCleanly) {
  for (int depth : {300, 5000}) {
    std::string text = "%a = " + repeat("(", depth) + "1" + repeat(")", depth) + ";";
    ParseResult r = parseScript(text.c_str(), "deep.cs");
    EXPECT_EQ(r.result, 0) << depth << " parentheses";
    EXPECT_EQ(r.tree, "(= %a 1)");
  }
  std::string blocks = "$keep = 1;\n" + repeat("if (1) {", 5000) + repeat("}", 5000);
  startMessageTap();
  ParseResult r = parseScript(blocks.c_str(), "deep.cs");
  std::string log = stopMessageTap();
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.tree, "(= $keep 1)");
  EXPECT_TRUE(contains(log, "deep.cs Line: 2 - parser stack overflow")) << log.substr(0, 200);

  std::string basBlocks = repeat("if 1 then ", 5000) + repeat("end ", 5000);
  EXPECT_EQ(parseScript(basBlocks.c_str(), "deep.bas").result, 2);
  std::string basNest = "%a = -" + repeat("(", 250) + "2" + repeat(")", 250);
  EXPECT_EQ(parseScript(basNest.c_str(), "deep.bas").result, 0);
}

// An expression chain deeper than the bound ends the parse through the usual error path, with the
// declarations before it kept; one just below it parses. Without the bound, 300,000 terms
// overflowed the host stack in code generation and 15,000 in the tree printer.
TEST(SyntaxErrors, OverlyDeepExpressionsEndTheParse) {
  const U32 bound = ExprNode::kMaxExprDepth;
  // The second syntax's report carries no message of its own.
  const char* mainReport = "chain.cs Line: 2 - expression too deeply nested";
  const struct {
    std::string text;
    const char* file;
    const char* report;
  } tooDeep[] = {
      {"$keep = 1;\n$a = 1" + repeat(" + 1", 300000) + ";", "chain.cs", mainReport},
      {"$keep = 1;\n$a = \"x\"" + repeat(" @ \"x\"", 300000) + ";", "chain.cs", mainReport},
      {"$keep = 1;\n$a = " + repeat("!", 5000) + "1;", "chain.cs", mainReport},
      {"$keep = 1;\nf(" + repeat("~", 3000) + "1);", "chain.cs", mainReport},
      {"$keep = 1\n$a = 1" + repeat(" * 2", 300000), "chain.bas",
       "chain.bas Line: 2 - Syntax error."},
  };
  for (const auto& c : tooDeep) {
    startMessageTap();
    ParseResult r = parseScript(c.text.c_str(), c.file);
    std::string log = stopMessageTap();
    EXPECT_EQ(r.result, 1) << c.text.substr(0, 40);
    EXPECT_EQ(r.tree, "(= $keep 1)") << c.text.substr(0, 40);
    EXPECT_TRUE(contains(log, c.report)) << log.substr(0, 200);
  }
  // Just within the bound: accepted, and the next parse starts with a clean slate.
  std::string within = "$a = 1" + repeat(" + 1", int(bound) - 2) + ";";
  ParseResult r = parseScript(within.c_str(), "chain.cs");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(parseScript("$b = 2;", "chain.cs").result, 0);
}

}  // namespace
