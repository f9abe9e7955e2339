// One language file read by LangFile::load, from a memory stream and as a disc file (the file
// stream's block reads), and then through a LangTable as its first language. Oracles: both reads
// give the same strings; every string is present and at most 512 bytes; the table answers the
// strings of its language and none past its end; saving and reading again gives the same strings.
#include <string.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "gui/langTable.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "lang_file: %s\n", what);
  abort();
}

std::vector<std::string> stringsOf(const LangFile& lang) {
  std::vector<std::string> out;
  for (U32 i = 0; i < lang.getNumStrings(); i++) {
    const char* s = lang.getString(i);
    if (!s) fail("a read string is absent");
    if (strlen(s) > LangFile::kMaxStringLength) fail("a string is longer than a record");
    out.push_back(s);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  LangFile fromMemory;
  {
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    if (!fromMemory.load(stream)) fail("a stream read reports failure");
  }
  const std::vector<std::string> strings = stringsOf(fromMemory);
  if (strings.size() > size / 4 + 1) fail("more strings than lengths");

  fuzz::writeDiscFile("fuzz.lang", data, size);
  LangFile fromDisc;
  if (!fromDisc.load("fuzz.lang")) fail("the disc file does not open");
  if (stringsOf(fromDisc) != strings) fail("the disc read differs from the memory read");

  LangTable* table = new LangTable;
  if (table->addLanguage("fuzz.lang", "fuzz") != 0) fail("the first language is not id 0");
  for (U32 i = 0; i <= strings.size(); i++) {
    const char* s = table->getString(i);
    if (i == strings.size() ? s != nullptr : (!s || strings[i] != s))
      fail("the table answers other strings than its language");
  }
  if (table->getString(LANG_INVALID_ID)) fail("the invalid id has a string");
  delete table;
  fuzz::removeDiscFile("fuzz.lang");

  std::vector<char> out(strings.size() * (LangFile::kMaxStringLength + 4) + 4);
  MemStream saved(U32(out.size()), out.data());
  if (fromMemory.save(saved) != !strings.empty()) fail("saving a loaded table fails");
  MemStream back(saved.getPosition(), out.data(), true, false);
  LangFile again;
  again.load(back);
  if (stringsOf(again) != strings) fail("saved strings read back different");
  return 0;
}
