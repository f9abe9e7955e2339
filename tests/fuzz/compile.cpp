// Compile only: the first byte picks the syntax (even: ".cs", odd: ".bas"), the rest is the text.
// The code is compiled into a block, listed by the disassembler and dropped, never run. Oracle:
// the code has its precompiled size.
#include <vector>

#include "fuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  fuzz::start();
  const char* name = (data[0] & 1) ? "fuzz.bas" : "fuzz.cs";
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const U32 mismatches = CodeBlock::smSizeMismatchCount;
  CodeBlock* block = new CodeBlock;
  if (block->compileText(StringTable->insert(name), text.c_str())) {
    static std::vector<char> listing(1 << 16);
    block->disassemble(listing.data(), U32(listing.size()));
  }
  delete block;
  fuzz::checkSizes(mismatches, name);
  return 0;
}
