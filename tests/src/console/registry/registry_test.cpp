// The registration listing: every native function record linked into the program is entered
// into its namespace with its counts and callback kind, the script functions and console
// variables of the foundation and console layers are present, and each function is callable
// through the console's dispatcher with a valid argument count and refused with one too many.
//
// Linked like the program (every engine library whole), so the records are those the program has.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/consoleInternal.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "platform/wiiPlatform.h"

namespace {

class RegistryEnv : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    ResManager::create();
    Con::init();
    Platform::initConsole();
    Math::init(0);
    Platform::init();
  }
};
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new RegistryEnv);

std::vector<std::string> gLines;
void tap(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

bool sawWrongCount() {
  for (const std::string& l : gLines)
    if (l.find("wrong number of arguments") != std::string::npos)
      return true;
  return false;
}

S32 kindOf(const ConsoleConstructor* c) {
  if (c->stringCallback)
    return Namespace::Entry::EntryStringCallback;
  if (c->intCallback)
    return Namespace::Entry::EntryIntCallback;
  if (c->floatCallback)
    return Namespace::Entry::EntryFloatCallback;
  if (c->voidCallback)
    return Namespace::Entry::EntryVoidCallback;
  if (c->boolCallback)
    return Namespace::Entry::EntryBoolCallback;
  return Namespace::Entry::EntryInvalid;
}

// Every record that is not a group marker is found in its namespace as the record that wins.
TEST(Registry, EveryRecordIsEnteredWithItsCountsAndKind) {
  U32 records = 0;
  for (ConsoleConstructor* c = ConsoleConstructor::first; c; c = c->next) {
    if (c->group || !c->funcName)
      continue;
    records++;
    const ConsoleConstructor* winner = ConsoleConstructor::findEntered(c->className, c->funcName);
    ASSERT_NE(winner, nullptr) << c->funcName;
    Namespace* ns = c->className ? Con::lookupNamespace(c->className) : Namespace::global();
    ASSERT_NE(ns, nullptr) << c->className;
    Namespace::Entry* e = ns->lookup(StringTable->insert(c->funcName));
    const std::string label = std::string(c->className ? c->className : "") + "::" + c->funcName;
    ASSERT_NE(e, nullptr) << label << " is not entered";
    EXPECT_EQ(e->type, kindOf(winner)) << label;
    EXPECT_EQ(e->minArgs, winner->minArgs) << label;
    EXPECT_EQ(e->maxArgs, winner->maxArgs) << label;
  }
  EXPECT_GT(records, 0u) << "no record linked: the test must link the libraries whole";
}

enum Kind { S = Namespace::Entry::EntryStringCallback, I = Namespace::Entry::EntryIntCallback,
            F = Namespace::Entry::EntryFloatCallback, V = Namespace::Entry::EntryVoidCallback,
            B = Namespace::Entry::EntryBoolCallback };

struct Fn {
  const char* name;
  S32 minArgs, maxArgs;
  Kind kind;
};

// The global script functions of the foundation layer and the console core, with their counts
// (the name counts as the first argument; a maximum of 0 means no limit).
const Fn kFunctions[] = {
    // console entry and platform services
    {"getLanguageCode", 1, 1, I}, {"FlashStreamInit", 1, 1, V}, {"enableHeartBeat", 1, 1, V},
    {"disableHeartBeat", 1, 1, V}, {"showStrapReminder", 1, 1, V}, {"FreeMemoryDump", 1, 1, V},
    {"getSecond", 0, 0, I}, {"getMinute", 0, 0, I}, {"getHour", 0, 0, I},
    {"getDayOfMonth", 0, 0, I}, {"getMonth", 0, 0, I}, {"getYear", 0, 0, I},
    // video registry
    {"setDisplayDevice", 2, 6, B}, {"setScreenMode", 5, 5, B}, {"toggleFullScreen", 1, 1, B},
    {"isFullScreen", 1, 1, B}, {"switchBitDepth", 1, 1, B}, {"prevResolution", 1, 1, B},
    {"nextResolution", 1, 1, B}, {"getRes", 1, 1, S}, {"setRes", 3, 4, B},
    {"getDesktopResolution", 1, 1, S}, {"getDisplayDeviceList", 1, 1, S},
    {"getResolutionList", 2, 2, S}, {"getVideoDriverInfo", 1, 1, S},
    {"isDeviceFullScreenOnly", 2, 2, B}, {"videoSetGammaCorrection", 2, 2, V},
    {"setVerticalSync", 2, 2, B}, {"minimizeWindow", 1, 1, V},
    // resource manager
    {"dumpResourceStats", 1, 1, V}, {"traceResources", 2, 2, V}, {"addResPath", 2, 3, V},
    {"removeResPath", 2, 2, V}, {"setModPaths", 2, 2, V}, {"getModPaths", 1, 1, S},
    {"purgeResources", 1, 1, V},
    // CD audio
    {"redbookOpen", 1, 2, B}, {"redbookClose", 1, 1, B}, {"redbookPlay", 2, 2, B},
    {"redbookStop", 1, 1, B}, {"redbookGetTrackCount", 1, 1, I}, {"redbookGetVolume", 1, 1, F},
    {"redbookSetVolume", 2, 2, B}, {"redbookGetDeviceCount", 1, 1, I},
    {"redbookGetDeviceName", 2, 2, S}, {"redbookGetLastError", 1, 1, S},
    // math
    {"mathInit", 1, 10, V}, {"VectorAdd", 3, 3, S}, {"VectorSub", 3, 3, S},
    {"VectorScale", 3, 3, S}, {"VectorNormalize", 2, 2, S}, {"VectorDot", 3, 3, F},
    {"VectorCross", 3, 3, S}, {"VectorDist", 3, 3, F}, {"VectorLen", 2, 2, F},
    {"VectorOrthoBasis", 2, 2, S}, {"VectorInterp", 4, 4, S}, {"QuatInterp", 4, 4, S},
    {"MatrixCreate", 3, 3, S}, {"MatrixCreateFromEuler", 2, 2, S}, {"MatrixMultiply", 3, 3, S},
    {"MatrixMulVector", 3, 3, S}, {"MatrixMulPoint", 3, 3, S}, {"getBoxCenter", 2, 2, S},
    {"setRandomSeed", 1, 2, V}, {"getRandomSeed", 1, 1, I}, {"getRandom", 1, 3, F},
    {"mSolveQuadratic", 4, 4, S}, {"mSolveCubic", 5, 5, S}, {"mSolveQuartic", 6, 6, S},
    {"mClamp", 4, 4, F}, {"mFloor", 2, 2, I}, {"mCeil", 2, 2, I}, {"mFloatLength", 3, 3, S},
    {"mAbs", 2, 2, F}, {"mSqrt", 2, 2, F}, {"mLog", 2, 2, F}, {"mSin", 2, 2, F},
    {"mCos", 2, 2, F}, {"mTan", 2, 2, F}, {"mAsin", 2, 2, F}, {"mAcos", 2, 2, F},
    {"mPow", 3, 3, F}, {"mAtan", 3, 3, F}, {"mRadToDeg", 2, 2, F}, {"mDegToRad", 2, 2, F},
    // console core
    {"cls", 1, 1, V}, {"getClipboard", 1, 1, S}, {"setClipboard", 2, 2, B},
    {"backtrace", 1, 1, V}, {"isPackage", 2, 2, B}, {"activatePackage", 2, 2, V},
    {"deactivatePackage", 2, 2, V},
};

TEST(Registry, FoundationAndConsoleFunctionsAreCallable) {
  for (const Fn& f : kFunctions) {
    Namespace::Entry* e = Namespace::global()->lookup(StringTable->insert(f.name));
    ASSERT_NE(e, nullptr) << f.name << " is not registered";
    EXPECT_EQ(e->type, S32(f.kind)) << f.name;
    EXPECT_EQ(e->minArgs, f.minArgs) << f.name;
    EXPECT_EQ(e->maxArgs, f.maxArgs) << f.name;
    EXPECT_STREQ(e->usage, "") << f.name;

    // The smallest valid count (numeric arguments suit every function), then one too many.
    std::vector<const char*> argv(f.minArgs > 1 ? size_t(f.minArgs) : 1u, "1");
    argv[0] = f.name;
    gLines.clear();
    Con::setPrintTap(tap);
    Con::execute(S32(argv.size()), argv.data());
    EXPECT_FALSE(sawWrongCount()) << f.name << " refused " << argv.size() << " arguments";
    if (f.maxArgs > 0) {
      std::vector<const char*> tooMany(size_t(f.maxArgs) + 1, "1");
      tooMany[0] = f.name;
      gLines.clear();
      Con::execute(S32(tooMany.size()), tooMany.data());
      EXPECT_TRUE(sawWrongCount()) << f.name << " accepted " << tooMany.size() << " arguments";
    }
    Con::setPrintTap(nullptr);
  }
  g_needFlashInit = false;
  _heartbeatEnabled = false;
  EXPECT_STREQ(Con::executef(1, "getLanguageCode"), "1");
}

// The same functions called by name from script text run by the interpreter.
TEST(Registry, FoundationAndConsoleFunctionsAreCallableFromScript) {
  for (const Fn& f : kFunctions) {
    std::string script = std::string("$t::result = ") + f.name + "(";
    for (S32 i = 1; i < f.minArgs; i++)
      script += i > 1 ? ", 1" : "1";
    script += ");";
    gLines.clear();
    Con::setPrintTap(tap);
    Con::setVariable("$ScriptError", "");
    Con::evaluate(script.c_str(), false, "registry.cs");
    Con::setPrintTap(nullptr);
    EXPECT_STREQ(Con::getVariable("$ScriptError"), "") << script;
    EXPECT_FALSE(sawWrongCount()) << script;
    for (const std::string& l : gLines) {
      EXPECT_EQ(l.find("Unknown command"), std::string::npos) << script << ": " << l;
      EXPECT_EQ(l.find("Unable to find function"), std::string::npos) << script << ": " << l;
    }
  }
  g_needFlashInit = false;
  _heartbeatEnabled = false;
  Con::evaluate("$t::lang = getLanguageCode();", false, "registry.cs");
  EXPECT_STREQ(Con::getVariable("$t::lang"), "1");
}

// The console variables of the two layers: present with their defaults, and bound to the native
// value where one exists (a write through the console reaches it).
TEST(Registry, ConsoleVariablesAreBound) {
  struct Var {
    const char* name;
    const char* initial;
  };
  const Var vars[] = {
      {"$pref::backgroundSleepTime", "3000"},
      {"$pref::timeManagerProcessInterval", "0"},
      {"$script::watchdog::callback", ""},
      {"$script::watchdog::rate", "0"},
      {"$script::watchdog::elapsed", "0"},
      {"$Pref::ResourceManager::excludedDirectories", nullptr},
      {"$Con::prompt", "% "},
      {"$Con::printLevel", "10"},
      {"$Con::warnUndefinedVariables", "0"},
      {"$platform", "wii"},
      {"$region", "eu"},
  };
  for (const Var& v : vars) {
    if (v.initial) {
      EXPECT_STREQ(Con::getVariable(v.name), v.initial) << v.name;
    }
  }

  Con::setVariable("$pref::backgroundSleepTime", "1234");
  EXPECT_EQ(Platform::getBackgroundSleepTime(), 1234);
  Con::setVariable("$pref::timeManagerProcessInterval", "16");
  EXPECT_EQ(TimeManager::qvTimeManagerProcessInterval, 16);
  Con::setVariable("$script::watchdog::callback", "onWatchdog");
  EXPECT_STREQ(qvScriptWatchdogCallback, "onWatchdog");
  Con::setVariable("$script::watchdog::rate", "5");
  EXPECT_EQ(qvScriptWatchdogRate, 5);
  Con::setVariable("$script::watchdog::elapsed", "7");
  EXPECT_EQ(qvScriptWatchdogElapsed, 7);
  Con::setVariable("$Con::warnUndefinedVariables", "1");
  EXPECT_TRUE(gWarnUndefinedScriptVariables);
  Con::setVariable("$Con::warnUndefinedVariables", "0");
  Con::setVariable("$Pref::ResourceManager::excludedDirectories", "CVS;.svn");
  EXPECT_STREQ(Con::getVariable("$pref::resourcemanager::excludeddirectories"), "CVS;.svn");
  Con::setVariable("$pref::backgroundSleepTime", "3000");
  Con::setVariable("$pref::timeManagerProcessInterval", "0");
}

// The console types of the two layers, each at its id and with its name.
TEST(Registry, ConsoleTypesAreRegistered) {
  const char* names[] = {"TypeString", "TypeCaseString", "TypeFilename", "TypeS8", "TypeS32",
                         "TypeS32Vector", "TypeF32", "TypeF32Vector", "TypeBool",
                         "TypeBoolVector", "TypeEnum", "TypeFlag", "TypeColorF", "TypeColorI",
                         "TypeSimObjectPtr", "TypeSimObjectName", "TypePoint2I", "TypePoint2F",
                         "TypePoint3F", "TypePoint4F", "TypeRectI", "TypeRectF",
                         "TypeMatrixPosition", "TypeMatrixRotation", "TypeBox3F"};
  for (const char* name : names) {
    bool found = false;
    for (ConsoleBaseType* t = ConsoleBaseType::getListHead(); t; t = t->getListNext()) {
      if (strcmp(t->getTypeName(), name) == 0) {
        found = true;
        EXPECT_EQ(ConsoleBaseType::getType(t->getTypeID()), t) << name;
      }
    }
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
