// GBitmap itself: allocation and mip chains with their filters, pixel access by format, the
// RGB5551 conversion, padding to powers of two, rectangle copies, the ".dbm" dump and the lookup
// of bitmaps by name through the resource manager with the registered constructors.
#include <gtest/gtest.h>
#include <string.h>

#include "bitmapFixture.h"
#include "console/console.h"
#include "core/resManager.h"

namespace {

// Builds small GBitmaps with known pixels, runs operations on them and compares raw bytes,
// offsets, sizes and return values with results worked out by hand. fill supplies a repeatable
// byte pattern for the largest level, and pixel16 reads packed pixels back from a chosen level.
// The dump cases send a bitmap through write and read, then damage a good dump field by field to
// see it refused. The lookup cases share one disc for the whole suite but get a new resource
// manager per test, whose constructors are registered before a bitmap is loaded through it.
void fill(GBitmap& b, U8 seed) {
  // The bound is the size of level 0, so the lower levels of a chain keep what they held. Steps of
  // 7 modulo 256 repeat no value within 256 bytes, so a copy from a wrong nearby position shows up
  // in a comparison.
  for (U32 i = 0; i < b.getWidth() * b.getHeight() * b.getBytesPerPixel(); i++)
    b.pBits[i] = U8(seed + i * 7);
}

// The memcpy keeps the read valid at whatever alignment the pixel has. The value is in host byte
// order, which the expected constants assume.
U16 pixel16(const GBitmap& b, U32 x, U32 y, U32 level = 0) {
  U16 v;
  memcpy(&v, b.getAddress(x, y, level), 2);
  return v;
}

TEST(GBitmap, NewBitmapsAndChainGeometry) {
  GBitmap empty;
  EXPECT_EQ(empty.getFormat(), GBitmap::RGB);
  EXPECT_EQ(empty.pBits, nullptr);
  EXPECT_EQ(empty.mipLevelOffsets[0], 0xFFFFFFFFu);
  // The third argument lays out the whole chain at allocation. Each side halves per level and
  // stops at 1, so the height stays 1 from level 1 on while the width goes 8, 4, 2, 1.
  GBitmap b(8, 2, true, GBitmap::RGBA);
  ASSERT_EQ(b.getNumMipLevels(), 4u);  // 8x2 4x1 2x1 1x1
  EXPECT_EQ(b.byteSize, (16u + 4 + 2 + 1) * 4);
  EXPECT_EQ(b.mipLevelOffsets[3], (16u + 4 + 2) * 4);
  // Entries past the last level hold 0xFFFFFFFF, the same mark an empty bitmap has in entry 0.
  EXPECT_EQ(b.mipLevelOffsets[4], 0xFFFFFFFFu);
  EXPECT_EQ(b.pBits[b.byteSize - 1], 0xFF) << "a new buffer reads 0xFF";
  EXPECT_EQ(uintptr_t(b.pBits) % 32, 0u);
}

// With a single row the four-pixel average takes both pixels twice: (2a + 2b + 2) / 4 is the same
// as (a + b + 1) / 2.
TEST(GBitmap, FourByOneChainAveragesTheRowWithItself) {
  GBitmap b(4, 1, false, GBitmap::RGB);
  // Four RGB pixels. Red of the first pair gives (0 + 3 + 1) / 2 = 2 and of the second (100 + 201
  // + 1) / 2 = 151; blue 255 and 254 round up to 255, so the sum must not be cut to a byte.
  const U8 px[12] = {0, 10, 255, 3, 20, 254, 100, 0, 1, 201, 9, 2};
  memcpy(b.pBits, px, 12);
  b.extrudeMipLevels();
  ASSERT_EQ(b.getNumMipLevels(), 3u);
  EXPECT_EQ(b.getWidth(1), 2u);
  EXPECT_EQ(b.getHeight(1), 1u);
  const U8* l1 = b.getAddress(0, 0, 1);
  const U8 want1[6] = {2, 15, 255, 151, 5, 2};  // (a + b + 1) / 2 of each pair
  EXPECT_EQ(memcmp(l1, want1, 6), 0);
  const U8* l2 = b.getAddress(0, 0, 2);
  // The result is 77, taken from the rounded values of level 1. Averaging the four level 0 reds
  // directly would give (304 + 2) / 4 = 76.
  EXPECT_EQ(l2[0], (2 + 151 + 1) / 2);
  EXPECT_EQ(memcmp(b.pBits, px, 12), 0) << "level 0 kept";
}

TEST(GBitmap, ClearBordersZeroesEveryLowerLevelsBorder) {
  GBitmap b(256, 256, false, GBitmap::RGBA);
  // In a uniform picture the averages stay 200, so a 0 in level 1 can come from the border
  // clearing alone.
  memset(b.pBits, 200, b.byteSize);
  b.extrudeMipLevels(true);
  ASSERT_EQ(b.getNumMipLevels(), 9u);
  const U8* l1 = b.getAddress(0, 0, 1);
  for (U32 x = 0; x < 128; x++) {
    EXPECT_EQ(l1[4 * x], 0) << "top row of level 1, x " << x;
    // 127 * 128 + x is a pixel of the last row, and the + 3 picks its alpha byte, so alpha is
    // cleared along with the colours.
    EXPECT_EQ(l1[4 * (127 * 128 + x) + 3], 0) << "bottom row, x " << x;
  }
  EXPECT_EQ(b.getAddress(0, 64, 1)[2], 0) << "left column";
  EXPECT_EQ(b.getAddress(127, 64, 1)[1], 0) << "right column";
  EXPECT_EQ(b.getAddress(1, 1, 1)[0], 200) << "inside the border";
  // Levels 7 and 8 are 2x2 and 1x1: their pixels all lie on the border, so the whole level must be
  // zero.
  for (U32 level = 7; level < 9; level++) {
    const U8* p = b.getAddress(0, 0, level);
    const U32 n = b.getWidth(level) * b.getHeight(level) * 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), n), std::string(n, '\0'))
        << "level " << level << " is narrower than 3 pixels";
  }
  EXPECT_EQ(b.getAddress(0, 0)[0], 200) << "level 0 never touched";
}

TEST(GBitmap, FiltersByFormat) {
  // Palettized: index 0 below level 0, palette kept.
  GBitmap p(4, 4, false, GBitmap::Palettized);
  memset(p.pBits, 7, 16);
  p.setPalette(new GPalette);
  // Averaging palette indices would name unrelated colours, so the lower levels get index 0
  // instead of a filtered value.
  p.extrudeMipLevels();
  EXPECT_EQ(p.getNumMipLevels(), 3u);
  EXPECT_EQ(p.getAddress(1, 1, 1)[0], 0);
  EXPECT_EQ(p.getAddress(0, 0, 2)[0], 0);
  EXPECT_NE(p.getPalette(), nullptr);
  // Alpha (and Intensity, RGB565, Luminance): no filter, the levels stay 0xFF.
  GBitmap a(4, 4, false, GBitmap::Alpha);
  memset(a.pBits, 3, 16);
  a.extrudeMipLevels();
  // The level exists and has its place in the buffer, but it still reads the 0xFF of a new
  // allocation, not the 3 of level 0.
  EXPECT_EQ(a.getAddress(0, 0, 1)[0], 0xFF);
  // RGB5551: each field averaged, red 15-11, green 10-6, blue 5-1, alpha 0.
  GBitmap f(2, 2, false, GBitmap::RGB5551);
  ColorI c[4] = {{31, 0, 8, 255}, {31, 2, 9, 255}, {0, 4, 10, 0}, {1, 6, 11, 255}};
  for (U32 i = 0; i < 4; i++)
    ASSERT_TRUE(f.setColor(i % 2, i / 2, c[i]));
  f.extrudeMipLevels();
  // The rounded averages are red 65 / 4 = 16, green 14 / 4 = 3 and blue 40 / 4 = 10. Averaging the
  // packed words as plain numbers would let bits carry between fields.
  const U16 v = pixel16(f, 0, 0, 1);
  EXPECT_EQ(v >> 11, (31 + 31 + 0 + 1 + 2) / 4);
  EXPECT_EQ((v >> 6) & 31, (0 + 2 + 4 + 6 + 2) / 4);
  EXPECT_EQ((v >> 1) & 31, (8 + 9 + 10 + 11 + 2) / 4);
  EXPECT_EQ(v & 1, 1) << "three of four opaque stay opaque";
  // A one-pixel-wide RGB5551 source averages vertically in the same layout.
  GBitmap g(1, 2, false, GBitmap::RGB5551);
  ColorI top{30, 1, 2, 0}, bottom{31, 3, 5, 255};
  g.setColor(0, 0, top);
  g.setColor(0, 1, bottom);
  g.extrudeMipLevels();
  const U16 w = pixel16(g, 0, 0, 1);
  // Red is (30 + 31 + 1) / 2 = 31, green (1 + 3 + 1) / 2 = 2 and blue (2 + 5 + 1) / 2 = 4. Alpha
  // rounds the same way, so one opaque pixel of two gives an opaque result.
  EXPECT_EQ(w, U16((31 << 11) | (2 << 6) | (4 << 1) | 1)) << "(a + b + 1) / 2 per field";
}

TEST(GBitmap, DetailChainFadesTowardGrey) {
  GBitmap b(8, 8, false, GBitmap::RGB);
  memset(b.pBits, 0, b.byteSize);
  b.extrudeMipLevelsDetail();
  ASSERT_EQ(b.getNumMipLevels(), 4u);
  EXPECT_EQ(b.getAddress(0, 0, 1)[0], 64);   // (0 + 1 * 128) >> 1
  // The fade starts from the unfaded colour: feeding the 64 of level 1 back in would give (64 + 3
  // * 128) >> 2 = 112.
  EXPECT_EQ(b.getAddress(1, 1, 2)[2], 96);   // (0 + 3 * 128) >> 2
  // The formula of the levels above would give (0 + 7 * 128) >> 3 = 112 here, so the last level is
  // plain grey and not a further fade step.
  EXPECT_EQ(b.getAddress(0, 0, 3)[1], 128);  // the last level's first pixel
  GBitmap a(8, 8, false, GBitmap::Alpha);
  a.extrudeMipLevelsDetail();
  EXPECT_EQ(a.getNumMipLevels(), 1u) << "only RGB bitmaps have the three-byte layout";
}

TEST(GBitmap, SetFormatConvertsRgbTo5551) {
  GBitmap b(2, 2, false, GBitmap::RGB);
  for (U32 i = 0; i < 4; i++) {
    ColorI red{255, 0, 0, 255};
    b.setColor(i % 2, i / 2, red);
  }
  ASSERT_TRUE(b.setFormat(GBitmap::RGB5551));
  EXPECT_EQ(b.getBytesPerPixel(), 2u);
  // 0xF801 is red 255 >> 3 = 31 in the top five bits plus the alpha bit, which is set because RGB
  // pixels carry no alpha and count as opaque.
  for (U32 i = 0; i < 4; i++)
    EXPECT_EQ(pixel16(b, i % 2, i / 2), 0xF801);
  ColorI c;
  ASSERT_TRUE(b.getColor(1, 1, c));
  // The five-bit field comes back as stored, 31 and not scaled to 255, while the single alpha bit
  // expands to 255.
  EXPECT_EQ(c.red, 31);
  EXPECT_EQ(c.alpha, 255);
  // With a chain every level converts and the offsets follow the new size.
  GBitmap chain(4, 4, false, GBitmap::RGB);
  memset(chain.pBits, 0xFF, chain.byteSize);
  chain.extrudeMipLevels();
  ASSERT_TRUE(chain.setFormat(GBitmap::RGB5551));
  // Level 0 now takes 16 pixels * 2 bytes = 32, and level 1 adds 4 * 2 = 8, which puts level 2 at
  // 40; in RGB they began at 48 and 60.
  EXPECT_EQ(chain.mipLevelOffsets[1], 32u);
  EXPECT_EQ(chain.mipLevelOffsets[2], 40u);
  EXPECT_EQ(pixel16(chain, 0, 0, 2), 0xFFFF);
  EXPECT_FALSE(chain.setFormat(GBitmap::RGB)) << "only RGB converts";
  GBitmap rgb(1, 1);
  // A true result does not prove a conversion, so a caller has to look at getFormat afterwards.
  EXPECT_TRUE(rgb.setFormat(GBitmap::RGBA));
  EXPECT_EQ(rgb.getFormat(), GBitmap::RGB) << "no conversion: the pixels stay RGB";
}

TEST(GBitmap, PixelAccessByFormat) {
  // set goes in through setColor and got is what getColor returns; ok is the result expected of
  // both calls. The one-channel formats store the alpha given and repeat it in all four
  // components, and RGB5551 keeps the low five bits, so green 33 reads back as 1.
  struct Case {
    GBitmap::BitmapFormat format;
    ColorI set;
    bool ok;
    ColorI got;
  } cases[] = {
      {GBitmap::RGB, {1, 2, 3, 4}, true, {1, 2, 3, 255}},
      {GBitmap::RGBA, {1, 2, 3, 4}, true, {1, 2, 3, 4}},
      {GBitmap::Alpha, {1, 2, 3, 4}, true, {4, 4, 4, 4}},
      {GBitmap::Intensity, {1, 2, 3, 9}, true, {9, 9, 9, 9}},
      {GBitmap::Luminance, {1, 2, 3, 7}, true, {7, 7, 7, 7}},
      {GBitmap::RGB5551, {17, 33, 5, 1}, true, {17, 1, 5, 255}},  // components taken as 0-31
      {GBitmap::RGB565, {1, 2, 3, 4}, false, {}},
  };
  for (const Case& k : cases) {
    // Pixel (2, 1) is the last of the 3x2 bitmap, so a wrong stride or row order would miss it.
    GBitmap b(3, 2, false, k.format);
    ColorI set = k.set, got = {};
    EXPECT_EQ(b.setColor(2, 1, set), k.ok) << btest::formatName(k.format);
    EXPECT_EQ(b.getColor(2, 1, got), k.ok) << btest::formatName(k.format);
    if (k.ok) {
      EXPECT_EQ(memcmp(&got, &k.got, 4), 0) << btest::formatName(k.format);
      ColorI bgra;
      ASSERT_TRUE(b.getColorBGRA(2, 1, bgra));
      EXPECT_EQ(bgra.red, got.blue);
    }
    // x = 3 equals the width and y = 2 below equals the height, the first coordinates the bounds
    // check has to reject.
    EXPECT_FALSE(b.getColor(3, 0, got)) << "outside level 0";
    EXPECT_FALSE(b.setColor(0, 2, set)) << "outside level 0";
  }
  GBitmap p(2, 2, false, GBitmap::Palettized);
  ColorI c{1, 2, 3, 4};
  EXPECT_FALSE(p.getColor(0, 0, c)) << "no palette";
  GPalette* pal = new GPalette;
  // Entry 0xFF is the one to fill because the pixels of a new buffer all hold index 0xFF.
  pal->colors[0xFF] = ColorI{9, 8, 7, 6};
  p.setPalette(pal);
  ASSERT_TRUE(p.setColor(1, 1, c));
  EXPECT_EQ(c.red, 9) << "setColor fills the colour from the palette";
  EXPECT_EQ(p.getAddress(1, 1)[0], 0xFF) << "and writes nothing";
}

TEST(GBitmap, PaddedCopyRepeatsTheLastColumnAndRow) {
  GBitmap b(100, 60, false, GBitmap::RGB);
  fill(b, 1);
  GBitmap* p = b.createPaddedBitmap();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getWidth(), 128u);
  EXPECT_EQ(p->getHeight(), 64u);
  EXPECT_EQ(p->getNumMipLevels(), 1u);
  for (U32 y : {0u, 30u, 59u}) {
    // 300 bytes are the 100 source pixels of a row; the next check compares the last padded
    // column, 127, with source column 99.
    EXPECT_EQ(memcmp(p->getAddress(0, y), b.getAddress(0, y), 300), 0) << "row " << y;
    EXPECT_EQ(memcmp(p->getAddress(127, y), b.getAddress(99, y), 3), 0) << "row " << y;
  }
  // The whole padded row 59 is repeated, its extended columns included, so the bottom right corner
  // is filled too.
  for (U32 y = 60; y < 64; y++)
    EXPECT_EQ(memcmp(p->getAddress(0, y), p->getAddress(0, 59), 128 * 3), 0) << "row " << y;
  // The padded copy belongs to the caller.
  delete p;
  GBitmap square(64, 32);
  // Both sides are already powers of two, so null means there was nothing to pad.
  EXPECT_EQ(square.createPaddedBitmap(), nullptr);
}

TEST(GBitmap, CopyRectCopiesOnlyWhatFits) {
  GBitmap src(4, 4, false, GBitmap::RGBA), dst(3, 3, false, GBitmap::RGBA);
  fill(src, 5);
  memset(dst.pBits, 0, dst.byteSize);
  // The 2x2 block at (1, 2) lands at (1, 0), so source rows 2 and 3 become rows 0 and 1; 8 bytes
  // are two RGBA pixels.
  dst.copyRect(&src, RectI(1, 2, 2, 2), Point2I(1, 0));
  EXPECT_EQ(memcmp(dst.getAddress(1, 0), src.getAddress(1, 2), 8), 0);
  EXPECT_EQ(memcmp(dst.getAddress(1, 1), src.getAddress(1, 3), 8), 0);
  EXPECT_EQ(dst.getAddress(0, 0)[0], 0);
  const std::string before(reinterpret_cast<char*>(dst.pBits), dst.byteSize);
  // Nothing is clipped: 3 + 2 exceeds the source width of 4, and in the next call 2 + 2 exceeds
  // this bitmap's 3, so both copies are dropped whole.
  dst.copyRect(&src, RectI(3, 3, 2, 1), Point2I(0, 0));  // outside the source
  dst.copyRect(&src, RectI(0, 0, 2, 2), Point2I(2, 2));  // outside this bitmap
  GBitmap rgb(4, 4);
  dst.copyRect(&rgb, RectI(0, 0, 1, 1), Point2I(0, 0));  // formats differ
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.pBits), dst.byteSize), before);
}

// A two-texture ".tpl" file (big-endian headers): I8 8x4 and C8 8x4 with a 4-entry palette.
std::string tplFile() {
  // The file ends exactly after its data: 32 bytes of pixels at 0x80, 32 more at 0xA0 and 4
  // palette entries of 2 bytes at 0xC0, up to 0xC8. Pixels and palette stay zero.
  std::string f(0xC8, '\0');
  auto be32 = [&f](size_t at, U32 v) {
    for (int i = 0; i < 4; i++)
      f[at + i] = char(v >> (24 - 8 * i));
  };
  auto be16 = [&f](size_t at, U16 v) {
    f[at] = char(v >> 8);
    f[at + 1] = char(v);
  };
  be32(0, 0x0020AF30);
  be32(4, 2);
  be32(8, 0x0C);
  // The table pairs an image header offset with a palette header offset. The word at 0x10 stays 0,
  // so the first texture has no palette; the second pair is 0x44 and 0x68.
  be32(0x0C, 0x20);
  be32(0x14, 0x44);
  be32(0x18, 0x68);
  // The height comes before the width in an image header.
  be16(0x20, 4);
  be16(0x22, 8);
  be32(0x24, 1);
  be32(0x28, 0x80);
  be16(0x44, 4);
  be16(0x46, 8);
  be32(0x48, 9);
  be32(0x4C, 0xA0);
  be16(0x68, 4);
  be32(0x70, 0xC0);
  return f;
}

TEST(GBitmap, DumpRoundTripsEveryFormat) {
  // The loop relies on the format values running without gaps from 0 to WiiTexture.
  for (U32 format = 0; format <= GBitmap::WiiTexture; format++) {
    GBitmap b;
    if (format == GBitmap::WiiTexture) {
      ASSERT_TRUE(btest::readBytes(b, &GBitmap::readTPL, tplFile()));
    } else {
      b.allocateBitmap(8, 4, true, GBitmap::BitmapFormat(format));
      fill(b, U8(format));
      if (format == GBitmap::Palettized) {
        GPalette* pal = new GPalette;
        pal->paletteType = 0;
        for (U32 i = 0; i < 256; i++)
          pal->colors[i] = ColorI{U8(i), U8(i * 3), U8(255 - i), U8(i / 2)};
        b.setPalette(pal);
      }
    }
    const std::string dump = btest::writeBytes([&b](Stream& s) { return b.write(s); });
    ASSERT_FALSE(dump.empty()) << btest::formatName(format);
    // A dump has 12 bytes before the pixels and 60 after them; a palette adds 256 * 4 bytes of
    // colours and 8 more.
    EXPECT_EQ(dump.size(), 72 + b.byteSize + (format == GBitmap::Palettized ? 1032u : 0u));
    GBitmap r;
    ASSERT_TRUE(btest::readBytes(r, &GBitmap::read, dump)) << btest::formatName(format);
    EXPECT_EQ(r.getFormat(), b.getFormat());
    EXPECT_EQ(r.width, b.width);
    EXPECT_EQ(r.height, b.height);
    EXPECT_EQ(r.byteSize, b.byteSize);
    EXPECT_EQ(r.getBytesPerPixel(), b.getBytesPerPixel());
    EXPECT_EQ(r.getNumMipLevels(), b.getNumMipLevels()) << btest::formatName(format);
    // The whole table is compared, so the unused entries must survive the round trip as well.
    EXPECT_EQ(memcmp(r.mipLevelOffsets, b.mipLevelOffsets, sizeof(b.mipLevelOffsets)), 0);
    EXPECT_EQ(memcmp(r.pBits, b.pBits, b.byteSize), 0) << btest::formatName(format);
    EXPECT_EQ(r.getPalette() != nullptr, format == GBitmap::Palettized);
    if (r.getPalette()) {
      EXPECT_EQ(memcmp(r.getPalette()->colors, b.getPalette()->colors, 1024), 0);
    }
    if (format == GBitmap::WiiTexture) {
      GBitmap::TPLTexture t;
      EXPECT_TRUE(r.getTPLTexture(1, &t)) << "the dumped texture file is still whole";
    }
    GBitmap copy(b);
    EXPECT_EQ(memcmp(copy.pBits, b.pBits, b.byteSize), 0);
  }
}

TEST(GBitmap, DumpsWhoseLevelsDoNotFitAreRefused) {
  GBitmap b(4, 4, true, GBitmap::RGBA);
  const std::string good = btest::writeBytes([&b](Stream& s) { return b.write(s); });
  const U32 n = b.byteSize;
  // Overwrites one 32-bit field of a fresh copy in host byte order, leaving the good dump intact
  // for the next case.
  auto patched = [&](size_t at, U32 v) {
    std::string d = good;
    memcpy(&d[at], &v, 4);
    return d;
  };
  // The chain of 4x4, 2x2 and 1x1 takes n = 84 bytes and has 3 levels. Moving the last level to n
  // - 3 = 81 leaves 3 bytes for its 4-byte pixel, and a width of 9 would need 9 * 4 * 4 = 144
  // bytes.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"offset past the pixels", patched(24 + n + 8, n - 3)},
      {"more levels than the chain", patched(20 + n, 4)},
      {"13 levels", patched(20 + n, 13)},
      {"no levels", patched(20 + n, 0)},
      {"wider than the pixels", patched(12 + n, 9)},
      {"byte size beyond the file", patched(8, 0x7FFFFFF0)},
      {"unknown format", patched(4, 9)},
      {"cut short", good.substr(0, good.size() - 4)},
  };
  for (const Case& k : cases) {
    GBitmap r;
    EXPECT_FALSE(btest::readBytes(r, &GBitmap::read, k.bytes)) << k.what;
    // A refused dump must leave the bitmap empty, without a half-read buffer.
    EXPECT_EQ(r.pBits, nullptr) << k.what;
  }
}

// Lookup by name on a disc made for the test: the resource manager with the registered
// constructors.
class BitmapLookup : public ::testing::Test {
protected:
  static btest::TempDir* disc;
  static void SetUpTestSuite() {
    btest::startEngineBasics();
    disc = new btest::TempDir;
    // The same six pixels are saved as PNG and as a dump, so both loaders can be checked against
    // each other.
    GBitmap b(3, 2, false, GBitmap::RGB);
    fill(b, 9);
    const std::string png = btest::writeBytes([&b](Stream& s) { return b.writePNG(s); });
    disc->write("bm/a/tex.png", png);
    // Just the signature: enough to be found by name, with no picture to decode.
    disc->write("bm/a/b/other.gif", "GIF89a");
    disc->write("bm/a/b/notes.txt", "not a bitmap");
    const std::string dump = btest::writeBytes([&b](Stream& s) { return b.write(s); });
    disc->write("bm/dump.dbm", dump);
    disc->mount();
    Con::init();
  }
  static void TearDownTestSuite() {
    // Reverse order of the set-up: the console goes down before the disc directory is deleted.
    Con::shutdown();
    delete disc;
  }
  void SetUp() override {
    // A new manager per test keeps resources loaded by one test from being seen by the next.
    ResManager::create();
    registerBitmapResourceConstructors();
    // A .txt loads as a plain ResourceInstance, which lets a test hand GBitmap::load a resource
    // that is not a bitmap.
    ResourceManager->registerExtension(
        ".txt", [](Stream&) -> ResourceInstance* { return new ResourceInstance; });
    ResourceManager->searchPath("bm");
  }
  void TearDown() override { ResManager::destroy(); }
};
btest::TempDir* BitmapLookup::disc = nullptr;

TEST_F(BitmapLookup, LoadSearchesParentDirectories) {
  EXPECT_NE(GBitmap::findBmpResource("bm/a/tex"), nullptr);
  // findBmpResource tries extensions in the named directory alone; climbing to the parents is done
  // by load, which tries bm/a/b/c, bm/a/b and then bm/a.
  EXPECT_EQ(GBitmap::findBmpResource("bm/a/b/c/tex"), nullptr);
  GBitmap* b = GBitmap::load("bm/a/b/c/tex");  // found in the third round, as bm/a/tex.png
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getWidth(), 3u);
  EXPECT_EQ(b->getFormat(), GBitmap::RGB);
  delete b;
  EXPECT_EQ(GBitmap::load("bm/x/y/nothing"), nullptr);
  EXPECT_NE(GBitmap::findBmpResource("bm/a/b/other"), nullptr) << "a .gif is found";
  EXPECT_EQ(GBitmap::load("bm/a/b/other"), nullptr) << "but never loads";
  EXPECT_EQ(GBitmap::load("bm/a/b/notes.txt"), nullptr) << "another loader's file is no bitmap";
}

TEST_F(BitmapLookup, ResourcesLoadThroughTheRegisteredConstructors) {
  Resource<GBitmap> png = ResourceManager->load("bm/a/tex.png");
  ASSERT_TRUE(bool(png));
  EXPECT_EQ(png->getHeight(), 2u);
  Resource<GBitmap> dbm = ResourceManager->load("bm/dump.dbm");
  ASSERT_TRUE(bool(dbm));
  // 18 bytes are 3 * 2 pixels of 3 bytes; PNG is lossless, so both files must give the same ones.
  EXPECT_EQ(memcmp(dbm->pBits, png->pBits, 18), 0);
  // No file called x was written to the disc, so these lookups rest on the extension.
  EXPECT_NE(ResourceManager->getCreateFunction("x.bm8"), nullptr);
  EXPECT_NE(ResourceManager->getCreateFunction("x.tpl"), nullptr);
  EXPECT_NE(ResourceManager->getCreateFunction("x.bmp"), nullptr);
  EXPECT_NE(ResourceManager->getCreateFunction("x.jpg"), nullptr);
}

}  // namespace
