// One ".dbm" dump read by GBitmap::read from a memory stream (bitmapFuzz.h has the oracles).
#include "bitmapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::readBitmap(data, size, &GBitmap::read);
}
