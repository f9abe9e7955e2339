// Shared set-up of the interpreter tests: the string table, the console and the platform's
// console variables, started once; helpers that run script text and check the invariants every
// run must keep (emitted size equals precompiled size, value stacks balanced).
#ifndef KALVO_TESTS_CONSOLE_INTERPRETER_INTERPTESTENV_H
#define KALVO_TESTS_CONSOLE_INTERPRETER_INTERPTESTENV_H

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/types.h"
#include "../printCapture.h"

// Runs text through Con::evaluate (fileName null: evaluated text) and checks, with gtest
// expectations naming the text, that no size mismatch occurred and both value stacks are where
// they were.
std::string runScript(const char* text, const char* fileName = nullptr);

// The instruction listing of text compiled (not run) as evaluated text.
std::string listing(const char* text);

// Installs debugger hooks (console/debugHooks.h) whose line-reached entry is lineReached, the
// other entries doing nothing; null removes them.
class CodeBlock;
void installLineHook(void (*lineReached)(CodeBlock* block, U32 ip, U32 line));


#endif
