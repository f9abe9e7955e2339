// One PNG read by GBitmap::readPNG from a memory stream (bitmapFuzz.h has the oracles). Before
// the read, the CRC of every whole chunk is set to the right value: libpng refuses a critical
// chunk with a wrong CRC, so mutations would otherwise rarely reach the decoding behind it.
#include <zlib.h>

#include <vector>

#include "bitmapFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> png(data, data + size);
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) |
                            (uint32_t(png[at + 2]) << 8) | png[at + 3];
    if (length > png.size() - at - 12)
      break;
    const uint32_t crc = uint32_t(crc32(0, &png[at + 4], uInt(length + 4)));
    for (int i = 0; i < 4; i++)
      png[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
    at += 12 + size_t(length);
  }
  return fuzz::readBitmap(png.data(), png.size(), &GBitmap::readPNG);
}
