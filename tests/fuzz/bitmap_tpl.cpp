// One ".tpl" texture file read by GBitmap::readTPL from a memory stream (bitmapFuzz.h has the
// oracles).
#include "bitmapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::readBitmap(data, size, &GBitmap::readTPL);
}
