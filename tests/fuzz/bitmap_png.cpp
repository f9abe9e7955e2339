// One PNG read by GBitmap::readPNG from a memory stream (bitmapFuzz.h has the oracles). Before
// the read, the CRC of every whole chunk is set to the right value (fuzz::pngWithRightCrcs).
#include <vector>

#include "bitmapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> png = fuzz::pngWithRightCrcs(data, size);
  return fuzz::readBitmap(png.data(), png.size(), &GBitmap::readPNG);
}
