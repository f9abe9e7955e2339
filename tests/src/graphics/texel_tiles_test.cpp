// Texel tiles and the CMPR encoder. Every converter is checked against an independent model
// written here (value rules and tile placement, sharing no code with the packers) over the whole
// level buffer, so placement, values and the untouched bytes of partial tiles are seen at once;
// then the same bytes are decoded by the GPU stand-in. CMPR blocks are rewritten as BC1 in a DDS
// file and decoded by Pillow.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/memStream.h"
#include "deviceTestUtil.h"
#include "graphics/gBitmap.h"
#include "graphics/texelTiles.h"
#include "sdk/gd/gpu.h"
#include "sdk/os/os.h"

namespace {

struct Geom {
  U32 tw, th, bytes, bits;  // bits per texel
};
Geom geomOf(U32 fmt) {
  switch (fmt) {
    case 0: case 8: return {8, 8, 32, 4};
    case 1: case 2: case 9: return {8, 4, 32, 8};
    case 3: case 4: case 5: return {4, 4, 32, 16};
    case 6: return {4, 4, 64, 32};
    case 10: return {4, 4, 32, 16};  // C14X2: no converter, but tiles the GPU and ".tpl" files read
    case 14: return {8, 8, 32, 4};
    default: return {8, 8, 32, 0};
  }
}

// The stored value of a texel by the format's rule (-1: the texel is not written).
long rawOf(U32 fmt, U32 flags, const U8* t) {
  U32 r = t[0], g = t[1], b = t[2], a = t[3];
  switch (fmt) {
    case 0: {
      bool c = flags & WIIGL_TEX_HAS_COLOR, al = flags & WIIGL_TEX_HAS_ALPHA;
      if (c && al) return ((r + g + b + a) / 4) >> 4;
      if (c) return ((r + g + b) / 3) >> 4;
      if (al) return a >> 4;
      return -1;
    }
    case 1: return (r + g + b) / 3;
    case 2: return (a & 0xF0) | ((r + g + b) / 48);
    case 3: return a << 8 | (r + g + b) / 3;
    case 4: return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
    case 5:
      if (a >= 0xE0) return 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
      return (a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
    case 6: return (long)((U64)a << 24 | r << 16 | g << 8 | b);
    case 8: return r & 15;
    case 9: return r;
  }
  return -1;
}

// Where texel (x, y) of a level w wide lives: byte offset (and for nibbles, high or low half).
size_t placeOf(U32 fmt, U32 w, U32 x, U32 y, bool* low) {
  Geom g = geomOf(fmt);
  U32 across = (w + g.tw - 1) / g.tw;
  size_t tile = ((size_t)(y / g.th) * across + x / g.tw) * g.bytes;
  U32 i = (y % g.th) * g.tw + x % g.tw;
  *low = i & 1;
  if (g.bits == 4) return tile + i / 2;
  if (g.bits == 8) return tile + i;
  return tile + i * 2;  // 16-bit, and RGBA8's first half (its second half is 32 on)
}

// The level buffer a correct conversion leaves, starting from `fill`.
std::vector<U8> modelLevel(U32 fmt, U32 flags, const std::vector<U8>& img, U32 w, U32 h,
                           size_t size, U8 fill) {
  std::vector<U8> out(size, fill);
  Geom g = geomOf(fmt);
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x) {
      long v = rawOf(fmt, flags, &img[((size_t)y * w + x) * 4]);
      if (v < 0) continue;
      bool low;
      size_t p = placeOf(fmt, w, x, y, &low);
      if (g.bits == 4) {
        if (!low) out[p] = (U8)(v << 4);  // odd half 0 until its texel writes it
        else out[p] = (U8)((out[p] & 0xF0) | v);
      } else if (g.bits == 8) {
        out[p] = (U8)v;
      } else if (g.bits == 16) {
        out[p] = (U8)(v >> 8);
        out[p + 1] = (U8)v;
      } else {
        out[p] = (U8)(v >> 24);
        out[p + 1] = (U8)(v >> 16);
        out[p + 32] = (U8)(v >> 8);
        out[p + 33] = (U8)v;
      }
    }
  return out;
}

// The GPU's texel (0xAARRGGBB) for a stored value; C4/C8 read an IA8 palette whose entry i is
// alpha 255, intensity i.
U32 expand(U32 fmt, long v) {
  auto x4 = [](U32 n) { return n * 17; };
  auto x5 = [](U32 n) { return n << 3 | n >> 2; };
  auto x6 = [](U32 n) { return n << 2 | n >> 4; };
  auto x3 = [](U32 n) { return n << 5 | n << 2 | n >> 1; };
  auto argb = [](U32 a, U32 r, U32 g, U32 b) { return a << 24 | r << 16 | g << 8 | b; };
  U32 u = (U32)v;
  switch (fmt) {
    case 0: return argb(x4(u), x4(u), x4(u), x4(u));
    case 1: return argb(u, u, u, u);
    case 2: return argb(x4(u >> 4), x4(u & 15), x4(u & 15), x4(u & 15));
    case 3: return argb(u >> 8, u & 255, u & 255, u & 255);
    case 4: return argb(255, x5(u >> 11), x6(u >> 5 & 63), x5(u & 31));
    case 5:
      if (u & 0x8000) return argb(255, x5(u >> 10 & 31), x5(u >> 5 & 31), x5(u & 31));
      return argb(x3(u >> 12 & 7), x4(u >> 8 & 15), x4(u >> 4 & 15), x4(u & 15));
    case 6: return u;
    case 8: case 9: return argb(255, u, u, u);
  }
  return 0;
}

std::vector<U8> pictureOf(U32 w, U32 h, U32 seed, U32 indexLimit) {
  std::vector<U8> img((size_t)w * h * 4);
  U32 s = seed * 2654435761u + 1;
  for (size_t i = 0; i < img.size(); ++i) {
    s = s * 1103515245u + 12345u;
    img[i] = (U8)(s >> 16);
  }
  if (indexLimit)
    for (size_t i = 0; i < img.size(); i += 4) img[i] = (U8)(img[i] % indexLimit);
  // A few exact alphas at the RGB5A3 threshold, and opaque ones.
  for (size_t i = 3; i < img.size(); i += 28) img[i] = (i / 28) % 3 == 0 ? 0xE0 : 0xDF;
  for (size_t i = 7; i < img.size(); i += 36) img[i] = 255;
  return img;
}

// Loads the tiles as map 0 and reads texel (x, y) back through the GPU's decoder.
struct GpuView {
  GpuView(U8* data, U32 fmt, U32 w, U32 h) {
    DCFlushRange(data, texelLevelSize(fmt, w, h));
    GXTexObj obj;
    if (fmt == 8 || fmt == 9 || fmt == 10) {
      static U8* pal = nullptr;
      if (!pal) {
        pal = arena<U8>(512);
        for (U32 i = 0; i < 256; ++i) {
          pal[i * 2] = 0xFF;
          pal[i * 2 + 1] = (U8)i;
        }
        DCFlushRange(pal, 512);
      }
      GXTlutObj tl;
      GXInitTlutObj(&tl, pal, GX_TL_IA8, 256);
      GXLoadTlut(&tl, GX_TLUT0);
      GXInitTexObjCI(&obj, data, (u16)w, (u16)h, (GXCITexFmt)fmt, GX_CLAMP, GX_CLAMP, GX_FALSE,
                     GX_TLUT0);
    } else {
      GXInitTexObj(&obj, data, (u16)w, (u16)h, (GXTexFmt)fmt, GX_CLAMP, GX_CLAMP, GX_FALSE);
    }
    GXInvalidateTexAll();
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXDrawDone();
  }
  U32 texel(U32 x, U32 y) { return gdPeekTexel(hostGxGpu(), 0, 0, x, y); }
};

class Texels : public Device {};

TEST_F(Texels, EveryConverterMatchesTheModelAndTheGpu) {
  struct Case {
    U32 fmt, flags;
  };
  const U32 C = WIIGL_TEX_HAS_COLOR, A = WIIGL_TEX_HAS_ALPHA;
  const Case cases[] = {{0, C}, {0, A}, {0, C | A}, {0, 0}, {1, C}, {2, C | A}, {3, C | A},
                        {4, C}, {5, C | A}, {6, C | A}, {8, C}, {9, C}};
  const U32 sizes[][2] = {{1, 1}, {2, 2}, {7, 5}, {8, 8}, {100, 64}, {1024, 16}};
  U8* buf = arena<U8>(1024 * 64 * 4 + 64);
  for (const Case& c : cases)
    for (const auto& sz : sizes) {
      U32 w = sz[0], h = sz[1];
      std::vector<U8> img = pictureOf(w, h, c.fmt * 7 + w, c.fmt == 8 ? 16 : 0);
      TWiiglTexture tex = {};
      tex.flags = c.flags;
      tex.width = w;
      tex.height = h;
      tex.gxFormat = c.fmt;
      tex.data = buf;
      U32 size = texelLevelSize(c.fmt, w, h);
      tex.dataSize = size;
      memset(buf, 0xA5, size);
      swizzleTexture(&tex, img.data(), 0);
      std::vector<U8> want = modelLevel(c.fmt, c.flags, img, w, h, size, 0xA5);
      size_t bad = 0;
      while (bad < size && buf[bad] == want[bad]) ++bad;
      ASSERT_EQ(bad, (size_t)size) << "format " << c.fmt << " flags " << c.flags << " at " << w
                                   << "x" << h << ": byte " << bad << " expected "
                                   << (int)want[bad] << ", got " << (int)buf[bad];
      if (rawOf(c.fmt, c.flags, img.data()) < 0) continue;
      GpuView gpu(buf, c.fmt, w, h);
      for (U32 y = 0; y < h; ++y)
        for (U32 x = 0; x < w; ++x) {
          U32 e = expand(c.fmt, rawOf(c.fmt, c.flags, &img[((size_t)y * w + x) * 4]));
          ASSERT_EQ(gpu.texel(x, y), e) << "format " << c.fmt << " flags " << c.flags << " at "
                                        << w << "x" << h << " texel " << x << "," << y;
        }
    }
}

TEST_F(Texels, ValueRulesAtTheirEdges) {
  const U8 grey[4] = {128, 128, 128, 255};
  EXPECT_EQ(rawOf(0, WIIGL_TEX_HAS_COLOR, grey), 8);
  U8 tile[32];
  TWiiglTexture t = {};
  t.flags = WIIGL_TEX_HAS_COLOR;
  swizzleTileI4(&t, tile, grey, 0, 0, 1, 1);
  EXPECT_EQ(tile[0], 0x80) << "has-colour only: (128 x 3) / 3 = 128, nibble 8, odd half 0";
  t.flags |= WIIGL_TEX_HAS_ALPHA;
  swizzleTileI4(&t, tile, grey, 0, 0, 1, 1);
  EXPECT_EQ(tile[0], 0x90) << "colour and alpha: (128 x 3 + 255) / 4 = 159, nibble 9";
  EXPECT_EQ(texelRGB5A3(255, 255, 255, 224), 0xFFFFu);
  EXPECT_EQ(texelRGB5A3(255, 255, 255, 223), 0x6FFFu);
}

TEST(TexelSizes, LevelSizesAndOffsetsOfEveryFormat) {
  // Hand-computed: a 100 x 64 level in each format, and the chain of a 16 x 4 texture.
  const struct {
    U32 fmt, level0, chain16x4;
  } table[] = {
      {0, 13 * 8 * 32, 64 + 32 * 4},  // 16x4 (two tiles) 8x2 4x1 2x1 1x1
      {1, 13 * 16 * 32, 64 + 32 + 32 + 32 + 32},
      {2, 13 * 16 * 32, 64 + 32 + 32 + 32 + 32},
      {3, 25 * 16 * 32, 128 + 64 + 32 + 32 + 32},
      {4, 25 * 16 * 32, 128 + 64 + 32 + 32 + 32},
      {5, 25 * 16 * 32, 128 + 64 + 32 + 32 + 32},
      {6, 25 * 16 * 64, 256 + 128 + 64 + 64 + 64},
      {8, 13 * 8 * 32, 64 + 32 * 4},
      {9, 13 * 16 * 32, 64 + 32 * 4},
      {14, 13 * 8 * 32, 64 + 32 * 4},
      {7, 13 * 8 * 32, 64 + 32 * 4},  // no converter: sized as 8 x 8 in 32 bytes
  };
  for (const auto& e : table) {
    EXPECT_EQ(texelLevelSize(e.fmt, 100, 64), e.level0) << "format " << e.fmt;
    TWiiglTexture t = {};
    t.gxFormat = e.fmt;
    t.width = 16;
    t.height = 4;
    t.maxLevel = 10;
    EXPECT_EQ(wiiglCalculateTextureSize(&t), e.chain16x4) << "format " << e.fmt;
    // Offsets against the GPU's own reading of a mip chain, for a non-square NPOT texture.
    t.width = 100;
    t.height = 36;
    for (U32 l = 1; l <= 7; ++l) {
      U32 want = e.fmt == 7 ? texelChainSize(7, 100, 36, l) : (U32)gdTextureBytes(e.fmt, 100, 36, l);
      EXPECT_EQ(wiiglGetOffsetToMip(&t, l), want) << "format " << e.fmt << " level " << l;
    }
  }
  TWiiglTexture t = {};
  t.gxFormat = 4;
  t.width = 8;
  t.height = 8;
  t.maxLevel = 10;
  EXPECT_EQ(wiiglCalculateTextureSize(&t), 128u + 32 * 3) << "stops after the 1 x 1 level";
}

// A ".tpl" file of one texture: format, size, no mip levels, its image of `imageBytes` zeros.
std::vector<U8> tplOf(U32 fmt, U32 w, U32 h, U32 imageBytes) {
  std::vector<U8> f(64 + imageBytes, 0);
  auto be32 = [&](size_t at, U32 v) {
    for (int k = 0; k < 4; ++k) f[at + k] = (U8)(v >> (24 - 8 * k));
  };
  be32(0, 0x0020AF30);
  be32(4, 1);
  be32(8, 12);   // descriptor table
  be32(12, 20);  // texture header; no palette
  f[20] = (U8)(h >> 8), f[21] = (U8)h, f[22] = (U8)(w >> 8), f[23] = (U8)w;
  be32(24, fmt);
  be32(28, 64);  // image
  be32(40, 1);   // linear: one level
  be32(44, 1);
  return f;
}

// Every format number through every user of the console's one format list, against the tile
// model above: the list itself, the graphics layer's size rules, the GPU's and GX's sizes and
// the ".tpl" reader; then tiles laid out by the model read back through the GPU's decoder, for
// C14X2 too, which no converter writes (the converters' round trip is the test above).
TEST_F(Texels, EveryFormatAgreesInEveryUserOfTheFormatList) {
  const char* const names[16] = {"I4", "I8",    "IA4",   "IA8",   "RGB565", "RGB5A3",
                                 "RGBA8", nullptr, "C4", "C8", "C14X2",  nullptr,
                                 nullptr, nullptr, "CMPR", nullptr};
  const U32 sizes[][2] = {{1, 1}, {7, 5}, {33, 17}, {1024, 2}};
  for (U32 fmt = 0; fmt < 20; ++fmt) {
    SCOPED_TRACE(testing::Message() << "format " << fmt);
    const GXTexFormatInfo* f = hostGxTexFormat(fmt);
    const bool listed = fmt < 16 && names[fmt];
    ASSERT_EQ(f != nullptr, listed);
    const Geom g = geomOf(fmt);
    if (f) {
      EXPECT_EQ(f->format, fmt);
      EXPECT_STREQ(f->name, names[fmt]);
      EXPECT_EQ(f->tileWidth, g.tw);
      EXPECT_EQ(f->tileHeight, g.th);
      EXPECT_EQ(f->tileBytes, g.bytes);
      EXPECT_EQ(f->bitsPerTexel, g.bits);
      EXPECT_EQ(f->tileBytes * 8u, (U32)f->tileWidth * f->tileHeight * f->bitsPerTexel) << "a tile's bytes hold its texels";
      EXPECT_EQ(f->paletted != 0, fmt >= 8 && fmt <= 10);
    }
    for (const auto& sz : sizes) {
      const U32 w = sz[0], h = sz[1];
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      const U32 tiles = ((w + g.tw - 1) / g.tw) * ((h + g.th - 1) / g.th) * g.bytes;
      EXPECT_EQ(texelLevelSize(fmt, w, h), (tiles + 31) & ~31u) << "the graphics layer's size rule";
      EXPECT_EQ(gdTextureBytes(fmt, w, h, 1), listed ? tiles : 0u) << "the GPU's reading";
      EXPECT_EQ(GXGetTexBufferSize((u16)w, (u16)h, fmt, GX_FALSE, 0), listed ? tiles : 0u);
      std::vector<U8> file = tplOf(fmt, w, h, tiles);
      MemStream in(U32(file.size()), file.data(), true, false);
      GBitmap bitmap;
      GBitmap::TPLTexture t = {};
      const bool read = bitmap.readTPL(in) && bitmap.getTPLTexture(0, &t);
      EXPECT_EQ(read, listed) << "the \".tpl\" reader takes exactly the listed formats";
      if (read) {
        EXPECT_EQ(t.imageSize, tiles) << "the \".tpl\" reader's image size";
      }
    }
  }

  // C14X2 tiles by the model: index (x * 7 + y * 13) mod 256, with the two bits above the
  // 14-bit index set (ignored), read through the IA8 palette whose entry i is intensity i.
  const U32 w = 9, h = 6;
  U8* buf = arena<U8>(texelLevelSize(10, w, h));
  memset(buf, 0, texelLevelSize(10, w, h));
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x) {
      bool low;
      const size_t p = placeOf(10, w, x, y, &low);
      const U32 v = 0xC000 | ((x * 7 + y * 13) & 255);
      buf[p] = (U8)(v >> 8);
      buf[p + 1] = (U8)v;
    }
  GpuView gpu(buf, 10, w, h);
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x)
      ASSERT_EQ(gpu.texel(x, y), expand(9, (x * 7 + y * 13) & 255)) << "C14X2 texel " << x << "," << y;
}

TEST_F(Texels, LevelsOutsideTheBufferAreNotWritten) {
  U8* buf = arena<U8>(256);
  memset(buf, 0x5A, 256);
  TWiiglTexture t = {};
  t.flags = WIIGL_TEX_HAS_COLOR;
  t.gxFormat = 4;
  t.width = 8;
  t.height = 8;
  t.data = buf;
  t.dataSize = 128;  // level 0 only
  std::vector<U8> img(8 * 8 * 4, 0);
  swizzleTexture(&t, img.data(), 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(buf[i], 0x5A) << "byte " << i;
  swizzleTexture(&t, img.data(), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[128], 0x5A);
}

// ---- CMPR ----

U32 be16(const U8* p) { return (U32)p[0] << 8 | p[1]; }

// Encodes one block of up to 4 x 4 texels (rows of 4, given as rgba) through an 8 x 8 level.
std::vector<U8> cmprBlockOf(const std::vector<U8>& texels, U32 w, U32 h, U32 flags) {
  U8 tile[32];
  memset(tile, 0xEE, sizeof tile);
  TWiiglTexture t = {};
  t.flags = flags;
  swizzleTileCMPR(&t, tile, texels.data(), 0, 0, w, h);
  return std::vector<U8>(tile, tile + 8);
}

TEST(TexelCmpr, BlockEdgeCases) {
  const U32 CA = WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA;
  auto fill = [](U32 n, U8 r, U8 g, U8 b, U8 a) {
    std::vector<U8> v;
    for (U32 i = 0; i < n; ++i) v.insert(v.end(), {r, g, b, a});
    return v;
  };
  // One opaque colour: endpoints nudged apart, every index 0.
  std::vector<U8> blk = cmprBlockOf(fill(16, 100, 150, 200, 255), 4, 4, CA);
  U32 q = (100 >> 3) << 11 | (150 >> 2) << 5 | (200 >> 3);
  EXPECT_EQ(be16(&blk[0]), q);
  EXPECT_EQ(be16(&blk[2]), q - 1) << "the dark endpoint's blue one step down";
  EXPECT_EQ(blk[4] | blk[5] | blk[6] | blk[7], 0);
  // Black: nothing to take from the dark end, so the bright end's blue goes up.
  blk = cmprBlockOf(fill(16, 0, 0, 0, 255), 4, 4, CA);
  EXPECT_EQ(be16(&blk[0]), 1u);
  EXPECT_EQ(be16(&blk[2]), 0u);
  // Only the key colour: 0xF81F / 0xF81E, four-colour mode.
  blk = cmprBlockOf(fill(16, 255, 0, 255, 0), 4, 4, CA);
  EXPECT_EQ(be16(&blk[0]), 0xF81Fu);
  EXPECT_EQ(be16(&blk[2]), 0xF81Eu);
  EXPECT_EQ(blk[4] | blk[5] | blk[6] | blk[7], 0);
  // A level 4 x 2 of black and white columns: two rows in the top bytes, zero below.
  std::vector<U8> two;
  for (int i = 0; i < 8; ++i) {
    U8 v = (i & 1) ? 255 : 0;
    two.insert(two.end(), {v, v, v, 255});
  }
  blk = cmprBlockOf(two, 4, 2, CA);
  EXPECT_EQ(be16(&blk[0]), 0xFFFFu);
  EXPECT_EQ(be16(&blk[2]), 0x0000u);
  EXPECT_EQ(blk[4], 0x44) << "black 1, white 0, alternating";
  EXPECT_EQ(blk[5], 0x44);
  EXPECT_EQ(blk[6], 0);
  EXPECT_EQ(blk[7], 0);
  // Transparent texels with the has-alpha flag: three-colour block, colour0 < colour1.
  // Rows: transparent, the endpoints' mean, the dark endpoint, the bright endpoint.
  std::vector<U8> tr = fill(4, 40, 40, 200, 0);
  for (const auto& row : {fill(4, 160, 40, 80, 255), fill(4, 120, 40, 120, 255),
                          fill(4, 200, 40, 40, 255)})
    tr.insert(tr.end(), row.begin(), row.end());
  blk = cmprBlockOf(tr, 4, 4, CA);
  EXPECT_LT(be16(&blk[0]), be16(&blk[2]));
  EXPECT_EQ(blk[4], 0xFF) << "alpha below 128: index 3";
  EXPECT_EQ(blk[5], 0xAA) << "the mean: index 2";
  EXPECT_EQ(blk[6], 0x00) << "the dark (smaller) endpoint: index 0";
  EXPECT_EQ(blk[7], 0x55) << "the bright (larger) endpoint: index 1";
  // The same texels without has-alpha stay four-colour.
  blk = cmprBlockOf(tr, 4, 4, WIIGL_TEX_HAS_COLOR);
  EXPECT_GT(be16(&blk[0]), be16(&blk[2]));
}

// BC1 from CMPR blocks: colours little-endian, each row's 2-bit indices reversed.
void toBc1(const U8* blk, U8* out) {
  out[0] = blk[1];
  out[1] = blk[0];
  out[2] = blk[3];
  out[3] = blk[2];
  for (int r = 0; r < 4; ++r) {
    U8 v = blk[4 + r], o = 0;
    for (int c = 0; c < 4; ++c) o |= ((v >> (6 - 2 * c)) & 3) << (2 * c);
    out[4 + r] = o;
  }
}

// The test's own BC1 reading of a block's texel (c, r), 0xAARRGGBB.
U32 bc1Texel(const U8* b, U32 c, U32 r) {
  U32 c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
  auto rgb = [](U32 v, U32* o) {
    o[0] = (v >> 11) << 3 | (v >> 11) >> 2;
    o[1] = (v >> 5 & 63) << 2 | (v >> 5 & 63) >> 4;
    o[2] = (v & 31) << 3 | (v & 31) >> 2;
  };
  U32 p0[3], p1[3];
  rgb(c0, p0);
  rgb(c1, p1);
  U32 i = b[4 + r] >> (2 * c) & 3, o[3];
  for (int k = 0; k < 3; ++k) {
    if (i == 0) o[k] = p0[k];
    else if (i == 1) o[k] = p1[k];
    else if (c0 > c1) o[k] = i == 2 ? (2 * p0[k] + p1[k]) / 3 : (p0[k] + 2 * p1[k]) / 3;
    else if (i == 2) o[k] = (p0[k] + p1[k]) / 2;
    else return 0;
  }
  return 0xFF000000u | o[0] << 16 | o[1] << 8 | o[2];
}

void putLe32(std::vector<U8>& f, size_t at, U32 v) {
  for (int i = 0; i < 4; ++i) f[at + i] = (U8)(v >> (8 * i));
}

TEST_F(Texels, CmprDecodesAlikeInPillowTheModelAndTheGpu) {
  const U32 w = 64, h = 40;
  // Smooth gradients with a transparent corner and key-colour texels, so every mode appears.
  std::vector<U8> img((size_t)w * h * 4);
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x) {
      U8* t = &img[((size_t)y * w + x) * 4];
      t[0] = (U8)(x * 4);
      t[1] = (U8)(y * 6);
      t[2] = (U8)((x * y) & 255);
      t[3] = x < 12 && y < 12 ? ((x + y) & 1 ? 0 : 255) : 255;
      if (x % 13 == 5 && y % 7 == 3) t[0] = 255, t[1] = 0, t[2] = 255;
    }
  U8* buf = arena<U8>(texelLevelSize(14, w, h));
  TWiiglTexture tex = {};
  tex.flags = WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA;
  tex.width = w;
  tex.height = h;
  tex.gxFormat = 14;
  tex.data = buf;
  tex.dataSize = texelLevelSize(14, w, h);
  swizzleTexture(&tex, img.data(), 0);

  // DDS: 128-byte header, then BC1 blocks in rows of blocks.
  std::vector<U8> dds(128, 0);
  memcpy(&dds[0], "DDS ", 4);
  putLe32(dds, 4, 124);
  putLe32(dds, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
  putLe32(dds, 12, h);
  putLe32(dds, 16, w);
  putLe32(dds, 20, (w / 4) * (h / 4) * 8);
  putLe32(dds, 76, 32);
  putLe32(dds, 80, 0x4);
  memcpy(&dds[84], "DXT1", 4);
  putLe32(dds, 108, 0x1000);
  std::vector<U8> bc1;
  for (U32 by = 0; by < h / 4; ++by)
    for (U32 bx = 0; bx < w / 4; ++bx) {
      const U8* tile = buf + ((size_t)(by / 2) * (w / 8) + bx / 2) * 32;
      U8 out[8];
      toBc1(tile + ((by & 1) * 2 + (bx & 1)) * 8, out);
      bc1.insert(bc1.end(), out, out + 8);
    }
  dds.insert(dds.end(), bc1.begin(), bc1.end());
  std::string dir = ::testing::TempDir();
  // Named per process: another build's run of this test may share the folder.
  const std::string stem = dir + "/kalvo_cmpr_" + std::to_string(getpid());
  std::string in = stem + ".dds", out = stem + ".rgba";
  FILE* f = fopen(in.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(dds.data(), 1, dds.size(), f);
  fclose(f);
  char cmd[1024];
  snprintf(cmd, sizeof cmd,
           "%s -c \"from PIL import Image; import sys; open(sys.argv[2], 'wb').write("
           "Image.open(sys.argv[1]).convert('RGBA').tobytes())\" '%s' '%s'",
           KALVO_TEST_PYTHON, in.c_str(), out.c_str());
  ASSERT_EQ(system(cmd), 0) << cmd;
  std::vector<U8> pil((size_t)w * h * 4);
  f = fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fread(pil.data(), 1, pil.size(), f), pil.size());
  fclose(f);

  GpuView gpu(buf, 14, w, h);
  int transparent = 0;
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x) {
      const U8* p = &pil[((size_t)y * w + x) * 4];
      U32 pv = p[3] ? (U32)p[3] << 24 | p[0] << 16 | p[1] << 8 | p[2] : 0;
      U32 mv = bc1Texel(&bc1[((y / 4) * (w / 4) + x / 4) * 8], x % 4, y % 4);
      transparent += mv == 0;
      ASSERT_EQ(mv, pv) << "texel " << x << "," << y << ": model against Pillow";
      ASSERT_EQ(gpu.texel(x, y), pv) << "texel " << x << "," << y << ": GPU against Pillow";
    }
  EXPECT_GT(transparent, 0) << "expected three-colour blocks with transparent texels";
  remove(in.c_str());
  remove(out.c_str());
}

}  // namespace
