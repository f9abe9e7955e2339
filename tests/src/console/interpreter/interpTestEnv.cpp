/*
 * Brings up the script console once for the whole test program and gives tests helpers to run
 * script text, list its compiled code and watch lines being reached.
 */
#include "interpTestEnv.h"

#include <gtest/gtest.h>

#include "console/codeBlock.h"
#include "console/debugHooks.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

class InterpreterEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
    Platform::initConsole();
  }
};

// Registered during static initialization, so SetUp runs before the first test; googletest owns
// the object.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new InterpreterEnvironment);

}  // namespace

std::string runScript(const char* text, const char* fileName) {
  // Compared as differences, so the stacks need not be empty when a run starts.
  const U32 flt = FLT, uint = UINT, mismatches = CodeBlock::smSizeMismatchCount;
  std::string result = Con::evaluate(text, false, fileName);
  EXPECT_EQ(CodeBlock::smSizeMismatchCount, mismatches) << "size mismatch compiling: " << text;
  EXPECT_EQ(FLT, flt) << "float stack unbalanced by: " << text;
  EXPECT_EQ(UINT, uint) << "integer stack unbalanced by: " << text;
  return result;
}

std::string listing(const char* text) {
  CodeBlock* block = new CodeBlock;
  std::string out;
  // Text that fails to compile gives an empty listing.
  if (block->compileText(nullptr, text)) {
    std::vector<char> buf(1 << 16);
    block->disassemble(buf.data(), U32(buf.size()));
    out = buf.data();
  }
  delete block;
  return out;
}

void installLineHook(void (*lineReached)(CodeBlock* block, U32 ip, U32 line)) {
  // Static, so the installed pointer outlives this call; a later call overwrites the same object's
  // lineReached.
  static ScriptDebugHooks hooks = {[] {}, [] {}, nullptr, [](CodeBlock*) {}, [](CodeBlock*) {}};
  hooks.lineReached = lineReached;
  Con::installDebugHooks(lineReached ? &hooks : nullptr);
}
