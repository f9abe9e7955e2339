// Shared helpers of the script front-end tests: the console and both syntaxes are set up once;
// parseScript runs the real scanner and parser of a file name's syntax over a text and prints the
// resulting tree.
#ifndef KALVO_TESTS_CONSOLE_FRONTEND_ENV_H
#define KALVO_TESTS_CONSOLE_FRONTEND_ENV_H

#include <string>

#include "console/ast.h"
#include "platform/types.h"

struct ParseResult {
  S32 result;        // the parser's result: 0 accepted, 1 syntax error, 2 stack overflow
  std::string tree;  // astPrint of statementList
  StmtNode* list;    // statementList (valid until the next parse)
};

// Parses text with the syntax chosen by fileName (null: evaluated text, main syntax).
ParseResult parseScript(const char* text, const char* fileName = "test.cs");

// The tree of a text that must parse, for comparisons ("" and a test failure otherwise).
std::string treeOf(const char* text, const char* fileName = "test.cs");

// Messages handed to the console's print functions while a tap is installed.
void startMessageTap();
std::string stopMessageTap();

#endif
