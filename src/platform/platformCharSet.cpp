// Character-set names used in font cache file names, by index.
#include "platform/platform.h"
#include "platform/platformAssert.h"

namespace {
// The position is the index callers pass: 0 is "ansi", 18 is "baltic". Reordering would change the
// font cache file names.
const char* const kCharSetNames[] = {
    "ansi",   "symbol",     "shiftjis", "hangeul", "hangul",     "gb2312", "chinesebig5",
    "oem",    "johab",      "hebrew",   "arabic",  "greek",      "turkish", "vietnamese",
    "thai",   "easteurope", "russian",  "mac",     "baltic",
};
constexpr U32 kCharSetCount = sizeof(kCharSetNames) / sizeof(kCharSetNames[0]);
// Stops the build when a name is added or removed without adjusting the count.
static_assert(kCharSetCount == 19, "19 character sets");
}  // namespace

const char* getCharSetName(U32 index) {
  // The index is unsigned, so this one compare suffices: 19 already fails.
  if (index < kCharSetCount)
    return kCharSetNames[index];
  AssertFatal(false, "getCharSetName - unknown charset! Update table in platformString!");
  return "";
}
