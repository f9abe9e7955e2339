// Shared body of the bitmap reader targets: the input is one file, read from a MemStream by one
// reader. A read that succeeds must give a bitmap whose levels lie inside its bytes (a texture
// file: whose textures pass their checks); its pixels are then all read, its chain built, its
// padded copy made, and it is dumped and read back, which must give the same bytes. A read that
// fails must leave the bitmap empty and the frame allocator's mark where it was.
#ifndef KALVO_TESTS_FUZZ_BITMAPFUZZ_H
#define KALVO_TESTS_FUZZ_BITMAPFUZZ_H

#include <string.h>
#include <zlib.h>

#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "graphics/gBitmap.h"

namespace fuzz {

// A copy of PNG bytes with the CRC of every whole chunk set right: libpng refuses a critical
// chunk with a wrong CRC, so mutations would otherwise rarely reach the decoding behind it.
inline std::vector<uint8_t> pngWithRightCrcs(const uint8_t* data, size_t size) {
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
  return png;
}

inline void fail(const char* what) {
  fprintf(stderr, "bitmap: %s\n", what);
  abort();
}

inline void checkBitmap(GBitmap& b) {
  if (b.getFormat() == GBitmap::WiiTexture) {
    const U32 count = b.getTPLTextureCount();
    for (U32 i = 0; i < count && i < 64; i++) {
      GBitmap::TPLTexture t;
      if (!b.getTPLTexture(i, &t))
        continue;
      volatile U32 sum = 0;  // every byte the texture manager would read
      for (U32 k = 0; k < t.imageSize; k++)
        sum = sum + t.image[k];
      for (U32 k = 0; k < t.paletteEntries * 2; k++)
        sum = sum + t.paletteData[k];
    }
  } else {
    if (b.getNumMipLevels() < 1 || b.getNumMipLevels() > GBitmap::MaxMipLevels)
      fail("level count out of range");
    for (U32 n = 0; n < b.getNumMipLevels(); n++)
      if (U64(b.mipLevelOffsets[n]) + U64(b.getWidth(n)) * b.getHeight(n) * b.getBytesPerPixel() >
          b.byteSize)
        fail("a level lies outside the bytes");
    ColorI c;
    for (U32 y = 0; y < b.getHeight(); y++)
      for (U32 x = 0; x < b.getWidth(); x++)
        b.getColor(x, y, c);
    const U64 pixels = U64(b.getWidth()) * b.getHeight();
    if (pixels <= 65536) {
      GBitmap chain(b);
      chain.extrudeMipLevels(true);
      GBitmap detail(b);
      detail.extrudeMipLevelsDetail();
      delete b.createPaddedBitmap();
      std::vector<char> out(1 << 20);
      MemStream png(U32(out.size()), out.data());
      b.writePNG(png, false);
    }
  }
  // The dump round trip.
  std::vector<char> dump(U64(b.byteSize) + 2048);
  MemStream out(U32(dump.size()), dump.data());
  if (!b.write(out))
    fail("dump failed");
  MemStream in(out.getPosition(), dump.data(), true, false);
  GBitmap back;
  if (!back.read(in))
    fail("the dump of a loaded bitmap does not read back");
  if (back.byteSize != b.byteSize || memcmp(back.pBits, b.pBits, b.byteSize) != 0 ||
      back.width != b.width || back.height != b.height ||
      back.getNumMipLevels() != b.getNumMipLevels())
    fail("the dump read back differs");
}

inline int readBitmap(const uint8_t* data, size_t size, bool (GBitmap::*reader)(Stream&)) {
  start();
  std::vector<uint8_t> copy(data, data + size);
  MemStream stream(U32(copy.size()), copy.data(), true, false);
  const U32 mark = FrameAllocator::getWaterMark();
  GBitmap bitmap;
  const bool ok = (bitmap.*reader)(stream);
  if (FrameAllocator::getWaterMark() != mark)
    fail("the frame allocator's mark moved");
  if (!ok) {
    if (bitmap.pBits || bitmap.getPalette())
      fail("a failed read left pixels");
    return 0;
  }
  checkBitmap(bitmap);
  return 0;
}

}  // namespace fuzz

#endif
