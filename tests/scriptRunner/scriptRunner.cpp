// The script test runner: `script_runner DIR` runs every .cs and .bas file of DIR (sorted by
// name, not recursive) through Con::evaluate with the file's name, so each script is compiled by
// the syntax of its extension and run by the real interpreter. Each file runs on a fresh sim
// (Sim::init before, Sim::shutdown after), and the resource manager reads the disc (KALVO_DISC).
//
// Scripts check with two natives:
//   expect(cond, text)                  passes when cond is a non-zero number or "true"
//   expectEq(actual, expected, text)    passes when the two texts are equal
// Every failure prints one line "file: text: expected X, got Y". A script that does not compile,
// whose code size differs from its precompiled size, or that leaves the float or integer stack
// unbalanced counts as one failure too. The last line is "N passed, M failed"; the exit status is
// non-zero when anything failed (or DIR holds no script).
#include <stdio.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/chunkFile.h"
#include "console/codeBlock.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

U32 gPassed = 0;
U32 gFailed = 0;
std::string gFile;

void fail(const std::string& text, const char* expected, const char* got) {
  gFailed++;
  printf("%s: %s: expected %s, got %s\n", gFile.c_str(), text.c_str(), expected, got);
}

bool truthy(const char* s) { return atof(s) != 0 || strcasecmp(s, "true") == 0; }

}  // namespace

ConsoleFunction(expect, void, 3, 3, "(cond, text)") {
  if (truthy(argv[1]))
    gPassed++;
  else
    fail(argv[2], "true", argv[1][0] ? argv[1] : "\"\"");
}

ConsoleFunction(expectEq, void, 4, 4, "(actual, expected, text)") {
  if (strcmp(argv[1], argv[2]) == 0) {
    gPassed++;
  } else {
    const std::string expected = std::string("\"") + argv[2] + "\"";
    const std::string got = std::string("\"") + argv[1] + "\"";
    fail(argv[3], expected.c_str(), got.c_str());
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: script_runner DIR\n");
    return 2;
  }
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(argv[1], ec)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (strcasecmp(ext.c_str(), ".cs") == 0 || strcasecmp(ext.c_str(), ".bas") == 0))
      files.push_back(e.path());
  }
  if (ec) {
    fprintf(stderr, "script_runner: cannot read %s\n", argv[1]);
    return 2;
  }
  std::sort(files.begin(), files.end());

  _StringTable::create();
  Con::init();
  Platform::initConsole();
  ResManager::create();
  SimChunk::initChunkMappings();

  for (const auto& path : files) {
    gFile = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Con::setVariable("$ScriptError", "");
    const U32 flt = FLT, uint = UINT, mismatches = CodeBlock::smSizeMismatchCount;
    Sim::init();
    Con::evaluate(text.str().c_str(), false, gFile.c_str());
    Sim::shutdown();
    const char* error = Con::getVariable("$ScriptError");
    if (error[0])
      fail("compiles", "no syntax error", error);
    if (CodeBlock::smSizeMismatchCount != mismatches)
      fail("code size", "the precompiled size", "a different size");
    if (FLT != flt || UINT != uint) {
      char got[64];
      snprintf(got, sizeof(got), "float %d, integer %d", int(FLT - flt), int(UINT - uint));
      fail("value stacks balanced", "0 and 0", got);
    }
  }
  // Gives back what directory scans took (its excluded-directory list), so leak checks stay quiet.
  ResManager::destroy();
  if (files.empty())
    gFailed++;
  printf("%u passed, %u failed\n", gPassed, gFailed);
  return gFailed ? 1 : 0;
}
