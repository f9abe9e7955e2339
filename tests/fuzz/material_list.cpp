// One material list read from a memory stream by MaterialList::read (the first byte chooses the
// binary or the ".dml" text form), and by readText alone. Oracles: every name is a non-null last
// path component of at most 1023 bytes without CR or LF, and a list written in the binary form
// reads back as the same names cut to 255 bytes.
#include <string.h>

#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "graphics/materialList.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "material list: %s\n", what);
  abort();
}

void checkNames(const MaterialList& list) {
  for (U32 i = 0; i < list.size(); i++) {
    const char* name = list.getMaterialName(i);
    if (!name)
      fail("a read name is null");
    if (strlen(name) > MaterialList::MaxLineLength)
      fail("a name is longer than a line");
    if (strpbrk(name, "/\\\r\n"))
      fail("a name keeps a separator, CR or LF");
  }
}

void roundTrip(const MaterialList& list) {
  std::vector<char> out(1 << 20);
  MemStream stream(U32(out.size()), out.data());
  if (!list.write(stream))
    return;  // more than the buffer holds
  MemStream back(stream.getPosition(), out.data(), true, false);
  MaterialList again;
  const bool allNamed = [&] {
    for (U32 i = 0; i < list.size(); i++)
      if (!list.getMaterialName(i)[0])
        return false;
    return true;
  }();
  const bool ok = again.read(back);
  if (!allNamed)
    return;  // an empty name ends a binary list
  if (!ok || again.size() != list.size())
    fail("the binary form does not read back");
  for (U32 i = 0; i < list.size(); i++) {
    std::string want(list.getMaterialName(i));
    if (want.size() > 255)
      want.resize(255);
    if (want != again.getMaterialName(i))
      fail("a name changed in the binary form");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  {
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    MaterialList list;
    list.read(stream);
    checkNames(list);
    roundTrip(list);
  }
  {
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    MaterialList list;
    list.readText(stream);
    checkNames(list);
  }
  return 0;
}
