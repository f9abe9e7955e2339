/*
 * Sets up the console once and runs script text through the real parsers for the tests. A global
 * environment registers both syntaxes; parseScript then picks one by file name and prints the tree
 * that the parse leaves in the global statementList. The message tap gathers console lines in one
 * shared string, which starting a tap empties.
 */
#include "frontendTestEnv.h"

#include <gtest/gtest.h>

#include "console/compiler.h"
#include "console/console.h"
#include "console/consoleParser.h"
#include "core/stringTable.h"

namespace {

std::string gTapText;

void tap(ConsoleLogEntry::Level, const char* line) {
  gTapText += line;
  gTapText += "\n";
}

class FrontendEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
    // As the console registers them at start-up: "cs" the default, then "bas".
    Compiler::addConsoleParser("cs", CMDGetCurrentFile, CMDGetCurrentLine, CMDparse, CMDrestart,
                               CMDSetScanBuffer, true);
    Compiler::addConsoleParser("bas", BASGetCurrentFile, BASGetCurrentLine, BASparse, BASrestart,
                               BASSetScanBuffer);
  }
};

// Runs during static initialisation, so the environment is known before the tests start;
// googletest takes ownership of it.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new FrontendEnvironment);

}  // namespace

ParseResult parseScript(const char* text, const char* fileName) {
  Compiler::consoleAllocReset();
  ConsoleParser* parser = Compiler::getParserForFile(fileName);
  Compiler::setCurrentParser(parser);
  // Cleared so that a failed parse cannot show the previous tree.
  statementList = nullptr;
  parser->setScanBuffer(text, fileName);
  parser->restart(nullptr);
  ParseResult r;
  r.result = parser->parse();
  r.list = statementList;
  // The first call only measures; the extra byte holds the terminator and is trimmed afterwards.
  U32 len = astPrint(statementList, nullptr, 0);
  r.tree.resize(len + 1);
  astPrint(statementList, r.tree.data(), len + 1);
  r.tree.resize(len);
  Compiler::setCurrentParser(nullptr);
  return r;
}

std::string treeOf(const char* text, const char* fileName) {
  ParseResult r = parseScript(text, fileName);
  EXPECT_EQ(r.result, 0) << "parsing " << fileName << ": " << text;
  return r.result == 0 ? r.tree : std::string();
}

void startMessageTap() {
  gTapText.clear();
  Con::setPrintTap(tap);
}

std::string stopMessageTap() {
  Con::setPrintTap(nullptr);
  return gTapText;
}
