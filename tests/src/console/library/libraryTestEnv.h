// Shared set-up of the script-library tests: the string table, the frame allocator, the console,
// a temporary disc with folders and zip volumes made by Debian's zip, and the resource manager
// searching it. Helpers call native functions by name and run script text.
#ifndef KALVO_TESTS_CONSOLE_LIBRARY_LIBRARYTESTENV_H
#define KALVO_TESTS_CONSOLE_LIBRARY_LIBRARYTESTENV_H

#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "../printCapture.h"

namespace libtest {

// The disc's root folder on the host.
const std::string& discRoot();

// Calls the global function name with the given script arguments through Con::execute.
std::string call(std::initializer_list<const char*> args);

// One call by name and the text it must return.
struct Case {
  std::vector<const char*> args;
  const char* expected;
};
// Calls each case through Con::execute and expects its text ("expected X, got Y" names the input).
void runCases(const std::vector<Case>& cases);

// Runs script text through Con::evaluate as top-level code.
std::string run(const std::string& text);

using ::PrintCapture;

}  // namespace libtest

#endif
