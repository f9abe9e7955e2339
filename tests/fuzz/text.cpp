// The tokenizer and the text functions. The first byte selects the function; the rest, split at
// zero bytes, gives its arguments (missing ones are ""):
//   0        number parsing: dAtoi and dAtof of the text
//   1        the tokenizer over the text (a memory stream), every token, then back and again
//   2 ...    one script-library text function by name (kFunctions), called through the console
#include <string.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "core/tokenizer.h"
#include "fuzzHarness.h"

namespace {

struct TextFunction {
  const char* name;
  U32 args;  // arguments after the name
};

const TextFunction kFunctions[] = {
    {"getWord", 2},      {"getWords", 3},        {"setWord", 3},        {"removeWord", 2},
    {"getWordCount", 1}, {"getField", 2},        {"getFields", 3},      {"setField", 3},
    {"removeField", 2},  {"getFieldCount", 1},   {"getRecord", 2},      {"getRecords", 3},
    {"setRecord", 3},    {"removeRecord", 2},    {"getRecordCount", 1}, {"firstWord", 1},
    {"restWords", 1},    {"NextToken", 3},       {"strlen", 1},         {"strstr", 2},
    {"strpos", 3},       {"ltrim", 1},           {"rtrim", 1},          {"trim", 1},
    {"stripChars", 2},   {"stripColorCodes", 1}, {"strlwr", 1},         {"strupr", 1},
    {"strchr", 2},       {"strreplace", 3},      {"getSubStr", 3},      {"stripTrailingSpaces", 1},
    {"expandEscape", 1}, {"collapseEscape", 1},  {"formatInt", 2},      {"formatFloat", 2},
    {"formatString", 2}, {"strcmp", 2},          {"stricmp", 2},        {"fileExt", 1},
    {"fileBase", 1},     {"fileName", 1},        {"filePath", 1},       {"expandFilename", 1},
    {"isWriteableFileName", 1},
};
constexpr U32 kFunctionCount = sizeof(kFunctions) / sizeof(kFunctions[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  fuzz::start();
  const U32 selector = data[0] % (kFunctionCount + 2);
  std::vector<std::string> args;
  std::string piece;
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0) {
      args.push_back(piece);
      piece.clear();
    } else {
      piece += char(data[i]);
    }
  }
  args.push_back(piece);

  if (selector == 0) {
    volatile S32 i = dAtoi(args[0].c_str());
    volatile F32 f = dAtof(args[0].c_str());
    (void)i;
    (void)f;
    return 0;
  }
  if (selector == 1) {
    // The tokenizer reads its text whole, zero bytes included.
    MemStream stream(U32(size - 1), const_cast<uint8_t*>(data + 1), true, false);
    Tokenizer tok;
    if (tok.openFile(&stream)) {
      for (int round = 0; round < 2; round++) {
        for (U32 n = 0; n < 100000 && tok.advanceToken(true); n++)
          if (n % 3 == 2)
            tok.regressToken(true);
        tok.reset();
      }
    }
    return 0;
  }

  const TextFunction& fn = kFunctions[selector - 2];
  std::vector<const char*> argv;
  argv.push_back(fn.name);
  for (U32 a = 0; a < fn.args; a++)
    argv.push_back(a < args.size() ? args[a].c_str() : "");
  Con::execute(S32(argv.size()), argv.data());
  return 0;
}
