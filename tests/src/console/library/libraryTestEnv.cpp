/*
 * Builds the disc, console and resource manager that the library tests share, once before the
 * first test, and takes them down after the last. The environment registers itself during static
 * initialization, and the test framework then runs its set-up. Tests reach native functions
 * through call or runCases, which hand an argument list to Con::execute, and script text through
 * run.
 */
#include "libraryTestEnv.h"

#include <gtest/gtest.h>

#include "../../../src/core/zip/zipFixture.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace libtest {

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Brackets keep empty arguments visible in a failure, as in [strpos][abc][][3].
    std::string name;
    for (const char* a : c.args)
      name += std::string("[") + a + "]";
    std::string got = Con::execute(S32(c.args.size()), const_cast<const char**>(c.args.data()));
    EXPECT_EQ(got, c.expected) << "input " << name;
  }
}

namespace {

// Set by SetUp, so discRoot must not be used before the environment has started.
ztest::TempDisc* gDisc = nullptr;
class LibraryEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ztest::startEngineBasics();
    gDisc = new ztest::TempDisc;
    ztest::TempDisc& d = *gDisc;
    d.write("game/main.cs", "$lib::main = \"ran\"; exec(\"./sub/one.cs\");\n");
    d.write("game/sub/one.cs", "$lib::one = $lib::one + 1; exec(\"~/top.cs\");\n");
    d.write("game/top.cs", "$lib::top = \"top\";\n");
    d.write("game/basic.bas", "$lib::bas = 7\n");
    d.write("game/empty.cs", "");
    d.write("game/nodot", "$lib::nodot = 1;");
    d.write("game/hidden.edso", "$lib::edso = 1;");
    d.write("game/bad.cs", "$lib::before = 1; function ok() { return 2; } %%%syntax error(");
    d.write("game/noCalls.cs", "function declared() { return 1; } $lib::noCalls = 5;");
    d.write("src/zipped/z.cs", "$lib::zip = \"zipped\"; exec(\"./z2.cs\");\n");
    d.write("src/zipped/z2.cs", "$lib::zip2 = \"second\";\n");
    d.write("src/zipped/lines.txt", "a\r\nb\nc");
    EXPECT_EQ(d.run("cd src && zip -q -r ../game/vol.zip zipped"), 0);
    d.mount();
    Con::init();
    Platform::initConsole();
    ResManager::create();
    ResourceManager->searchPath("game");
  }
  void TearDown() override {
    // Reverse order of the set-up: manager, console, then the disc.
    ResManager::destroy();
    Con::shutdown();
    delete gDisc;
  }
};

// The framework owns the environment object and deletes it.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace

const std::string& discRoot() { return gDisc->root; }

std::string call(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  return Con::execute(S32(argv.size()), argv.data());
}

std::string run(const std::string& text) { return Con::evaluate(text.c_str(), false, "lib.cs"); }

}  // namespace libtest
