// The script test runner: `script_runner DIR` runs every .cs and .bas file of DIR (sorted by
// name, not recursive) through Con::evaluate with the file's name, so each script is compiled by
// the syntax of its extension and run by the real interpreter. DIR is the disc the scripts see
// (the disc folder is set to it before anything reads the disc), so a script can `exec` and read
// the files beside it. Each file runs on a fresh sim (Sim::init before, Sim::shutdown after).
//
// Scripts check with two natives:
//   expect(cond, text)                  passes when cond is a non-zero number or "true"
//   expectEq(actual, expected, text)    passes when the two texts are equal
// Every failure prints one line "file: text: expected X, got Y". A file also fails, once for each
// of these, when it
//   - holds a NUL byte (the compiler would see the text only up to it; the file is not run),
//   - does not compile in its syntax (the file's own text, compiled before it runs: what the file
//     evaluates while it runs, such as an `eval` of bad code it checks on purpose, does not count),
//   - spends the run budget (kRunBudget steps: runs started and loop turns), so an endless loop
//     ends as this file's failure instead of hanging the runner,
//   - stops before its end (any other run-ending error; a marker statement after the file's text
//     shows whether the run got there),
//   - ran no check at all,
//   - has a code size that differs from its precompiled size,
//   - leaves the float or integer stack unbalanced.
// A fatal assert (`quitWithErrorMessage`, a failed engine assert) ends the runner at once: its
// line names the file, the summary follows and the status is 1.
// The last line is "N passed, M failed"; the exit status is non-zero when anything failed (or DIR
// holds no script).
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/chunkFile.h"
#include "console/codeBlock.h"
#include "console/compiler.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/textureManager.h"
#include "net/netInterface.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "scene/pathManager.h"
#include "scene/sceneGraph.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace {

U32 gPassed = 0;
U32 gFailed = 0;
std::string gFile;

void fail(const std::string& text, const char* expected, const char* got) {
  gFailed++;
  printf("%s: %s: expected %s, got %s\n", gFile.c_str(), text.c_str(), expected, got);
}

void printSummary() { printf("%u passed, %u failed\n", gPassed, gFailed); }

bool truthy(const char* s) { return atof(s) != 0 || strcasecmp(s, "true") == 0; }

// Fatal asserts end the run of every file: the runner reports the file and stops with a failure
// (the default reporter would stop the process with a trap). Warnings only print, as they do
// without a reporter.
class RunnerAssert : public PlatformAssert {
public:
  bool process(Type type, const char* file, U32 line, const char* message) override {
    if (type == Warning) {
      printf("%s: %s: (%s @ %u) %s\n", gFile.c_str(), typeName(type), file ? file : "", line,
             message ? message : "");
      return true;
    }
    char got[1024];
    snprintf(got, sizeof(got), "%s (%s @ %u) \"%s\"", typeName(type), file ? file : "", line,
             message ? message : "");
    fail("runs without a fatal error", "none", got);
    printSummary();
    fflush(stdout);
    hostExit(1);
  }
};

// Steps (runs started and loop turns) one file may spend: a thousand times what the heaviest of
// the project's script files spends (under 100,000), and spent by an endless loop in about two
// seconds in the sanitizer build. KALVO_SCRIPT_BUDGET sets another number (the runner's own
// tests use a small one).
constexpr U64 kRunBudget = 100000000;

U64 runBudget() {
  const char* text = getenv("KALVO_SCRIPT_BUDGET");
  const U64 n = text ? strtoull(text, nullptr, 10) : 0;
  return n ? n : kRunBudget;
}

// The statement that marks a run reaching the end of its file, in either syntax.
constexpr const char* kEndMarker = "\n$ScriptRunnerReachedEnd = 1;\n";
constexpr const char* kEndMarkerBas = "\n$ScriptRunnerReachedEnd = 1\n";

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
  const std::filesystem::path dir = std::filesystem::absolute(argv[1], ec);
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() &&
        (strcasecmp(ext.c_str(), ".cs") == 0 || strcasecmp(ext.c_str(), ".bas") == 0))
      files.push_back(e.path());
  }
  if (ec) {
    fprintf(stderr, "script_runner: cannot read %s\n", argv[1]);
    return 2;
  }
  std::sort(files.begin(), files.end());

  // DIR is the disc.
  HostSettings settings = *hostSettings();
  snprintf(settings.disc, sizeof(settings.disc), "%s", dir.c_str());
  hostSetSettings(&settings);
  hostDvdRescan();

  static RunnerAssert runnerAssert;
  PlatformAssert::create(&runnerAssert);
  _StringTable::create();
  Con::init();
  NetStringTable::create();  // the network layer starts as the program starts it
  netInit();
  Platform::initConsole();
  Processor::init();  // the processor record, as the program's start-up fills it
  TextureManager::create();  // before the resource manager, as the program starts them
  ResManager::create();
  SimChunk::initChunkMappings();

  const U64 budget = runBudget();
  const std::string budgetText = "at most " + std::to_string(budget) + " steps";
  for (const auto& path : files) {
    gFile = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
      const std::string at = "a NUL byte at offset " + std::to_string(nul);
      fail("whole text", "no NUL byte", at.c_str());
      continue;
    }
    const bool bas = strcasecmp(path.extension().c_str(), ".bas") == 0;
    const std::string whole = text + (bas ? kEndMarkerBas : kEndMarker);
    const StringTableEntry fileName = StringTable->insert(gFile.c_str());
    const U32 flt = FLT, uint = UINT, mismatches = CodeBlock::smSizeMismatchCount;
    // The file's own compile, judged before anything runs.
    Con::setVariable("$ScriptError", "");
    Compiler::gSyntaxError = false;
    CodeBlock* own = new CodeBlock;
    const bool compiled =
        own->compileText(fileName, whole.c_str()) && !Compiler::gSyntaxError;
    delete own;
    if (!compiled) {
      const char* error = Con::getVariable("$ScriptError");
      fail("compiles", "no syntax error", error[0] ? error : "a syntax error");
    } else {
      Con::setVariable("$ScriptRunnerReachedEnd", "0");
      const U32 checksBefore = gPassed + gFailed;
      Sim::init();
      SceneGraph::createGraphs();  // fresh zone numbers for every file
      PathManager::init();
      Interp::setRunBudget(budget);
      Con::evaluate(whole.c_str(), false, gFile.c_str());
      // A spent budget refuses every later run until it is set again: a run of one statement
      // tells a spent budget from another run-ending error.
      Con::setVariable("$ScriptRunnerBudgetLeft", "0");
      if (strcmp(Con::getVariable("$ScriptRunnerReachedEnd"), "1") != 0)
        Con::evaluate("$ScriptRunnerBudgetLeft = 1;", false, "budget probe");
      const bool budgetSpent = strcmp(Con::getVariable("$ScriptRunnerReachedEnd"), "1") != 0 &&
                               strcmp(Con::getVariable("$ScriptRunnerBudgetLeft"), "1") != 0;
      Interp::setRunBudget(0);
      PathManager::destroy();
      Sim::shutdown();
      SceneGraph::destroyGraphs();
      const U32 checks = gPassed + gFailed - checksBefore;
      if (budgetSpent)
        fail("runs within the run budget", budgetText.c_str(), "the budget spent");
      else if (strcmp(Con::getVariable("$ScriptRunnerReachedEnd"), "1") != 0)
        fail("runs to its end", "the end of the file", "a run-ending error before it");
      else if (checks == 0)
        fail("checks", "at least one expect or expectEq", "none");
    }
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
  TextureManager::destroy();
  if (files.empty()) {
    gFile = argv[1];
    fail("scripts", "at least one .cs or .bas file", "none");
  }
  printSummary();
  return gFailed ? 1 : 0;
}
