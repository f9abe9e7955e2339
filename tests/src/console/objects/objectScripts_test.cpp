// Runs every script of scripts/ beside this file (tests/src/console/objects/scripts: they need
// this test's natives, so they are not in a folder the script runner takes) through the real
// compiler and interpreter, each on a fresh sim. The scripts check results with expect(cond, what) and expectEq(got, expected,
// what); failures name the file, the check, what was expected and what came.
//
// Test natives: advanceTime(ms) and advanceRealTime(ms) move the game and real clocks; captureStart() starts collecting printed
// lines and captured() gives them, one "\n"-terminated line each; contains(text, part) and
// startsWith(text, part). ProbeData is a datablock class whose preload fails when its
// failPreload field is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/consoleConstructor.h"
#include "console/consoleTypes.h"
#include "objectsTestEnv.h"
#include "platform/platform.h"

class ProbeData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  bool failPreload = false;
  DECLARE_CONOBJECT(ProbeData);
  static void initPersistFields() {
    Parent::initPersistFields();
    addField("failPreload", TypeBool, Offset(failPreload, ProbeData));
  }
  bool preload(bool server, char* errorBuffer, U32 errorSize) override {
    if (!failPreload)
      return true;
    snprintf(errorBuffer, errorSize, "probe refused");
    return false;
  }
};
IMPLEMENT_CO_DATABLOCK_V1(ProbeData);

namespace {

std::string gFile;
std::vector<std::string> gFailures;
std::string gCaptured;
bool gCapturing = false;

void captureTap(ConsoleLogEntry::Level, const char* line) {
  if (gCapturing)
    gCaptured += std::string(line) + "\n";
}

}  // namespace

ConsoleFunction(expect, void, 3, 3, "") {
  if (!dAtob(argv[1]))
    gFailures.push_back(gFile + ": " + argv[2] + ": expected true, got \"" + argv[1] + "\"");
}

ConsoleFunction(expectEq, void, 4, 4, "") {
  if (strcmp(argv[1], argv[2]) != 0)
    gFailures.push_back(gFile + ": " + argv[3] + ": expected \"" + argv[2] + "\", got \"" +
                        argv[1] + "\"");
}

ConsoleFunction(advanceTime, void, 2, 2, "") { Sim::advanceTime(U32(dAtoi(argv[1]))); }

ConsoleFunction(advanceRealTime, void, 2, 2, "") { Sim::advanceRealTime(U32(dAtoi(argv[1]))); }

ConsoleFunction(captureStart, void, 1, 1, "") {
  gCaptured.clear();
  gCapturing = true;
  Con::setPrintTap(captureTap);
}

ConsoleFunction(captured, const char*, 1, 1, "") {
  gCapturing = false;
  Con::setPrintTap(nullptr);
  char* ret = Con::getReturnBuffer(U32(gCaptured.size() + 1));
  memcpy(ret, gCaptured.c_str(), gCaptured.size() + 1);
  return ret;
}

ConsoleFunction(contains, bool, 3, 3, "") { return strstr(argv[1], argv[2]) != nullptr; }
ConsoleFunction(startsWith, bool, 3, 3, "") {
  return strncmp(argv[1], argv[2], strlen(argv[2])) == 0;
}

namespace {

TEST_F(ObjectsTest, ObjectScripts) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator("tests/src/console/objects/scripts"))
    if (e.path().extension() == ".cs")
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no scripts in tests/src/console/objects/scripts";

  for (const auto& path : files) {
    // Each file on a fresh sim with fresh datablock counters.
    TearDown();
    SetUp();
    gFile = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    gFailures.clear();
    Con::setVariable("$ScriptError", "");
    // The marker at the end shows that no run-ending error cut the file short.
    Con::setVariable("$ReachedEnd", "0");
    Con::evaluate((text.str() + "\n$ReachedEnd = 1;\n").c_str(), false, gFile.c_str());
    EXPECT_STREQ(Con::getVariable("$ScriptError"), "") << gFile;
    EXPECT_STREQ(Con::getVariable("$ReachedEnd"), "1") << gFile << " stopped early";
    for (const std::string& f : gFailures)
      ADD_FAILURE() << f;
    gCapturing = false;
    Con::setPrintTap(nullptr);
  }
}

}  // namespace
