// The script parser registry.
#include <gtest/gtest.h>

#include "console/consoleParser.h"

namespace {

// The text after the last dot decides, in any mix of case: "a.cs.bas" goes to the second syntax,
// "a.bas.cs" to the main one. A name without an extension, an unknown extension and a null name
// all fall back to the default.
TEST(ConsoleParser, ChoosesByLastExtension) {
  ConsoleParser* cs = Compiler::getParserForFile("x.cs");
  ConsoleParser* bas = Compiler::getParserForFile("x.bas");
  ASSERT_NE(cs, nullptr);
  ASSERT_NE(bas, nullptr);
  EXPECT_EQ(cs->parse, &CMDparse);
  EXPECT_EQ(bas->parse, &BASparse);
  const struct {
    const char* file;
    ConsoleParser* expected;
  } cases[] = {
      {"scripts/menu.CS", cs}, {"scripts/menu.cs", cs},  {"scripts/menu.bas", bas},
      {"scripts/MENU.Bas", bas}, {"scripts/menu", cs},   {"scripts/menu.txt", cs},
      {nullptr, cs},           {"a.bas.cs", cs},         {"a.cs.bas", bas},
      {"dir.bas/file", cs},
  };
  for (auto& c : cases)
    EXPECT_EQ(Compiler::getParserForFile(c.file), c.expected) << (c.file ? c.file : "(null)");
}

S32 fakeParse() { return 7; }

// The registry is shared by the whole test process, so this test has to rebuild what it clears:
// parseScript uses the parser it looks up without a null check.
TEST(ConsoleParser, NewestRegistrationWinsAndFreeClearsAll) {
  ConsoleParser* cs = Compiler::getParserForFile("x.cs");
  // Only the parse pointer is compared, so the other callbacks can be null. "CS" also answers for
  // "y.cs".
  ASSERT_TRUE(Compiler::addConsoleParser("CS", nullptr, nullptr, fakeParse, nullptr, nullptr));
  EXPECT_EQ(Compiler::getParserForFile("y.cs")->parse, &fakeParse);
  EXPECT_EQ(Compiler::getParserForFile("y.txt"), cs);  // still the default
  EXPECT_FALSE(Compiler::addConsoleParser(nullptr, nullptr, nullptr, fakeParse, nullptr, nullptr));

  Compiler::freeConsoleParserList();
  EXPECT_EQ(Compiler::getParserForFile("y.cs"), nullptr);
  EXPECT_EQ(Compiler::getParserForFile(nullptr), nullptr);
  // Put the registry back as the environment set it up.
  Compiler::addConsoleParser("cs", CMDGetCurrentFile, CMDGetCurrentLine, CMDparse, CMDrestart,
                             CMDSetScanBuffer, true);
  // Registered after "cs" and without the default flag, as in the environment's SetUp.
  Compiler::addConsoleParser("bas", BASGetCurrentFile, BASGetCurrentLine, BASparse, BASrestart,
                             BASSetScanBuffer);
}

}  // namespace
