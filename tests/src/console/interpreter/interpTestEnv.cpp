#include "interpTestEnv.h"

#include <gtest/gtest.h>

#include "console/codeBlock.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

PrintCapture* gCapture = nullptr;

void captureTap(ConsoleLogEntry::Level, const char* line) {
  if (gCapture)
    gCapture->lines.push_back(line);
}

class InterpreterEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
    Platform::initConsole();
  }
};

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new InterpreterEnvironment);

}  // namespace

PrintCapture::PrintCapture() {
  gCapture = this;
  Con::setPrintTap(captureTap);
}

PrintCapture::~PrintCapture() {
  Con::setPrintTap(nullptr);
  gCapture = nullptr;
}

bool PrintCapture::contains(const char* part) const {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos)
      return true;
  return false;
}

std::string runScript(const char* text, const char* fileName) {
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
  if (block->compileText(nullptr, text)) {
    std::vector<char> buf(1 << 16);
    block->disassemble(buf.data(), U32(buf.size()));
    out = buf.data();
  }
  delete block;
  return out;
}
