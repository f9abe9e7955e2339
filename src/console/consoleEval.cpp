// The console's evaluation entry points on top of code blocks and the string stack: evaluating
// script text, return and argument space, and the start-up steps that register the two script
// syntaxes and the class registry.
#include <stdarg.h>

#include "console/codeBlock.h"
#include "console/console.h"
#include "console/consoleInternal.h"
#include "console/consoleParser.h"
#include "console/consoleStartup_local.h"
#include "console/stringStack.h"
#include "core/stringTable.h"
#include "platform/platform.h"

const char* consoleEvaluate(const char* string, bool echo, const char* fileName) {
  if (echo)
    Con::printf("%s%s", Con::getVariable("$Con::Prompt"), string ? string : "");
  StringTableEntry name = fileName ? StringTable->insert(fileName) : nullptr;
  // A named script gets a fresh local frame; evaluated text shares the newest one.
  CodeBlock* block = new CodeBlock;
  return block->compileExec(name, string ? string : "", false, name ? -1 : 0);
}

const char* Con::evaluatef(const char* string, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, string);
  dVsprintf(buffer, sizeof(buffer), string, args);
  va_end(args);
  return evaluate(buffer, false, nullptr);
}

char* consoleReturnBuffer(U32 bufferSize) { return STR.getReturnBuffer(bufferSize); }

char* Con::getArgBuffer(U32 bufferSize) { return STR.getArgBuffer(bufferSize); }

char* Con::getIntArg(S32 arg) {
  char* ret = STR.getArgBuffer(32);
  dSprintf(ret, 32, "%d", arg);
  return ret;
}

char* Con::getFloatArg(F64 arg) {
  char* ret = STR.getArgBuffer(32);
  dSprintf(ret, 32, "%g", arg);
  return ret;
}

// ---- Start-up steps of Con::init (consoleStartup_local.h) -----------------------------------------

void consoleRegisterScriptParsers() {
  STR.ensure();
  // Con::init may run again (tests restart the console); the registry keeps one record each.
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  Compiler::addConsoleParser("cs", CMDGetCurrentFile, CMDGetCurrentLine, CMDparse, CMDrestart,
                             CMDSetScanBuffer, true);
  Compiler::addConsoleParser("bas", BASGetCurrentFile, BASGetCurrentLine, BASparse, BASrestart,
                             BASSetScanBuffer, false);
}
