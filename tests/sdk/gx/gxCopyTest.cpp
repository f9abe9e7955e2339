// Texture copies through the GX calls: the EFB encoded into each texture format and decoded
// back by the texture cache, the box filter and clear, copies into mip levels read by LOD, and
// the refused or clamped rectangles and destinations.
#include <gtest/gtest.h>
#include <string.h>

#include "gxTestUtil.h"
#include "sdk/gd/gpu.h"

namespace {

u32 peek(u16 x, u16 y) {
  u32 c;
  GXPeekARGB(x, y, &c);
  return c;
}

// An orthographic quad with a colour (bytes R G B A) per corner, over pixels [x0, x1) x [y0, y1).
void quad(f32 x0, f32 y0, f32 x1, f32 y1, const u32* rgba) {
  MesaVertex v[4];
  const f32 xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) v[i] = {{xy[i][0], xy[i][1], -0.5f}, {(u8)(rgba[i] >> 24), (u8)(rgba[i] >> 16), (u8)(rgba[i] >> 8), (u8)rgba[i]}};
  gxTestDraw(0x80, v, 4);
}
void flat(f32 x0, f32 y0, f32 x1, f32 y1, u32 rgba) {
  const u32 c[4] = {rgba, rgba, rgba, rgba};
  quad(x0, y0, x1, y1, c);
}

void start(GXPixelFmt fmt) {
  gxTestStart();
  gxTestState(gxTestOrtho());
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetPixelFmt(fmt, GX_ZC_LINEAR);
  gxTestClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
}

u32 texel(u32 map, u32 level, u32 x, u32 y) { return gdPeekTexel(hostGxGpu(), map, level, x, y); }

void bindTexture(void* data, u16 w, u16 h, GXTexFmt fmt, bool mip) {
  GXTexObj t;
  GXInitTexObj(&t, data, w, h, fmt, GX_CLAMP, GX_CLAMP, mip ? GX_TRUE : GX_FALSE);
  if (mip) GXInitTexObjLOD(&t, GX_NEAR_MIP_NEAR, GX_NEAR, 0.0f, 10.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&t, GX_TEXMAP0);
  GXDrawDone();
}

// What a texel of each format keeps of an EFB colour, expanded back to 8 bits as the decoders
// expand it.
u32 quantised(GXTexFmt fmt, u32 c) {
  u32 a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  u32 y = 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
  auto x5 = [](u32 v) { v >>= 3; return v << 3 | v >> 2; };
  auto x6 = [](u32 v) { v >>= 2; return v << 2 | v >> 4; };
  auto x4 = [](u32 v) { return (v >> 4) * 17; };
  auto pack = [](u32 a, u32 r, u32 g, u32 b) { return a << 24 | r << 16 | g << 8 | b; };
  switch (fmt) {
    case GX_TF_I4: return pack(x4(y), x4(y), x4(y), x4(y));
    case GX_TF_I8: return pack(y, y, y, y);
    case GX_TF_IA4: return pack(x4(a), x4(y), x4(y), x4(y));
    case GX_TF_IA8: return pack(a, y, y, y);
    case GX_TF_RGB565: return pack(255, x5(r), x6(g), x5(b));
    case GX_TF_RGB5A3:
      if (a >= 0xE0) return pack(255, x5(r), x5(g), x5(b));
      return pack((a >> 5) << 5 | (a >> 5) << 2 | (a >> 5) >> 1, x4(r), x4(g), x4(b));
    default: return c;
  }
}

TEST(GxCopy, EveryFormatRoundTripsTheEfb) {
  const GXTexFmt kFormats[7] = {GX_TF_I4, GX_TF_I8, GX_TF_IA4, GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8};
  const u16 w = 40, h = 20, x = 13, y = 7;  // not a whole number of tiles, at an odd position
  u8* dest = (u8*)gxTestAlloc(w * h * 4);
  for (GXPixelFmt efb : {GX_PF_RGBA6_Z24, GX_PF_RGB8_Z24}) {
    for (GXTexFmt fmt : kFormats) {
      start(efb);
      const u32 corners[4] = {0xFF000010u, 0x00FF80E8u, 0x2040FFFFu, 0xFFFFFF70u};
      quad(0, 0, 64, 32, corners);
      GXSetTexCopySrc(x, y, w, h);
      GXSetTexCopyDst(w, h, fmt, GX_FALSE);
      GXCopyTex(dest, GX_FALSE);
      GXPixModeSync();
      bindTexture(dest, w, h, fmt, false);
      u32 bad = 0;
      for (u32 ty = 0; ty < h; ++ty)
        for (u32 tx = 0; tx < w; ++tx) {
          u32 want = quantised(fmt, peek((u16)(x + tx), (u16)(y + ty)));
          u32 got = texel(0, 0, tx, ty);
          if (got != want && bad++ == 0)
            ADD_FAILURE() << "efb format " << efb << ", texture format " << fmt << " at " << tx << "," << ty << ": expected "
                          << std::hex << want << ", got " << got;
        }
      EXPECT_EQ(bad, 0u) << "efb format " << efb << ", texture format " << fmt;
    }
  }
}

TEST(GxCopy, BoxFilterClearAndTheCacheOfTheRange) {
  start(GX_PF_RGBA6_Z24);
  const u32 corners[4] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFF00u};
  quad(0, 0, 32, 32, corners);
  u8* dest = (u8*)gxTestAlloc(16 * 16 * 4);
  GXSetCopyClear(GXColor{10, 20, 30, 40}, 0x123456);
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_RGBA8, GX_TRUE);
  u32 before[32][32];
  for (u16 py = 0; py < 32; ++py)
    for (u16 px = 0; px < 32; ++px) before[py][px] = peek(px, py);
  GXCopyTex(dest, GX_TRUE);
  bindTexture(dest, 16, 16, GX_TF_RGBA8, false);
  for (u32 ty = 0; ty < 16; ty += 5)
    for (u32 tx = 0; tx < 16; tx += 3) {
      u32 want = 0;
      for (u32 sh = 0; sh < 32; sh += 8) {
        u32 s = 0;
        for (u32 k = 0; k < 4; ++k) s += (before[2 * ty + k / 2][2 * tx + k % 2] >> sh) & 255;
        want |= ((s + 2) / 4) << sh;
      }
      EXPECT_EQ(texel(0, 0, tx, ty), want) << "box-filtered texel " << tx << "," << ty;
    }
  u32 z;
  GXPeekZ(5, 5, &z);
  EXPECT_EQ(peek(5, 5), 0x2808141Cu) << "expected the rectangle cleared to the copy-clear colour (RGBA6)";
  EXPECT_EQ(z, 0x123456u);
  EXPECT_EQ(peek(40, 40), 0u) << "expected the clear to stay inside the rectangle";

  // A second copy into the same memory replaces what the texture cache decoded.
  u32 cached = texel(0, 0, 3, 3);
  flat(0, 0, 32, 32, 0x40C08080u);
  GXSetTexCopyDst(32, 32, GX_TF_RGBA8, GX_TRUE);
  GXCopyTex(dest, GX_FALSE);
  bindTexture(dest, 16, 16, GX_TF_RGBA8, false);
  EXPECT_NE(texel(0, 0, 3, 3), cached);
  EXPECT_EQ(texel(0, 0, 3, 3), 0x8241C382u) << "expected the new copy (RGBA6 quantised), not the cached decode";
}

TEST(GxCopy, RefusedDestinationsClampedAndOddRectangles) {
  start(GX_PF_RGB8_Z24);
  flat(0, 0, 640, 528, 0x336699FFu);
  GdGpu* g = hostGxGpu();
  // Below MEM2, above MEM1: no arena.
  u8* outside = (u8*)OSPhysicalToCached(OS_MEM2_PHYSICAL_BASE) - 4096;
  u64 bad = gdGetCounters(g)->badAddress;
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetTexCopySrc(0, 0, 32, 32);
  GXSetTexCopyDst(32, 32, GX_TF_RGB565, GX_FALSE);
  GXCopyTex(outside, GX_TRUE);
  GXPixModeSync();
  EXPECT_EQ(gdGetCounters(g)->badAddress, bad + 1) << "expected the copy refused and counted";
  EXPECT_EQ(peek(4, 4), 0xFF336699u) << "expected a refused copy not to clear";

  // 5 x 3 copies 6 x 4; a rectangle past the EFB's right edge copies the 8 columns inside. Either
  // way the texture is 6 or 8 texels wide: two RGBA8 tiles, the third untouched.
  struct Case {
    const char* name;
    f32 x0, x1;
    u16 x, y, w, h, texW, texH;
    u32 lastTexel;
  } cases[] = {
      {"odd size rounded up to even", 4, 10, 0, 0, 5, 3, 6, 4, 0xFFFF0000u},
      {"rectangle clamped to the EFB", 600, 640, 632, 0, 64, 4, 8, 4, 0xFFFF0000u},
  };
  u8* dest = (u8*)gxTestAlloc(4096);
  for (const Case& c : cases) {
    memset(dest, 0xAB, 4096);
    flat(c.x0, 0, c.x1, 4, 0xFF0000FFu);
    GXSetTexCopySrc(c.x, c.y, c.w, c.h);
    GXSetTexCopyDst(c.w, c.h, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(dest, GX_FALSE);
    bindTexture(dest, c.texW, c.texH, GX_TF_RGBA8, false);
    EXPECT_EQ(texel(0, 0, c.texW - 1u, c.texH - 1u), c.lastTexel) << c.name;
    EXPECT_EQ(dest[2 * 64], 0xAB) << c.name << ": expected two tiles written, no more";
  }
}

// Copies into levels 1-4 of a 64 x 64 RGB565 texture (the terrain blender's mip chain), each a
// flat colour drawn at that level's size; the sampler's LOD picks each one.
TEST(GxCopy, CopiesIntoMipLevelsShowByLod) {
  start(GX_PF_RGB8_Z24);
  const u32 levelColor[5] = {0xFFFFFFFFu, 0xF80000FFu, 0x00FC00FFu, 0x0000F8FFu, 0xF8FC00FFu};
  u32 chain = 0;
  for (u32 s = 64; s >= 1; s /= 2) chain += ((s + 3) / 4) * ((s + 3) / 4) * 32;
  u8* tex = (u8*)gxTestAlloc(chain);
  memset(tex, 0, chain);
  u32 offset = 0;
  for (u32 level = 0, size = 64; level <= 4; ++level, size /= 2) {
    flat(0, 0, (f32)size, (f32)size, levelColor[level]);
    GXSetTexCopySrc(0, 0, (u16)size, (u16)size);
    GXSetTexCopyDst((u16)size, (u16)size, GX_TF_RGB565, GX_FALSE);
    GXCopyTex(tex + offset, GX_FALSE);
    GXPixModeSync();
    offset += (size / 4) * (size / 4) * 32;
  }
  bindTexture(tex, 64, 64, GX_TF_RGB565, true);
  for (u32 level = 0; level <= 4; ++level) {
    u32 c = levelColor[level];
    u32 want = 0xFF000000u | quantised(GX_TF_RGB565, c >> 8 | 0xFF000000u);
    EXPECT_EQ(gdSampleTexture(hostGxGpu(), 0, 0.3f, 0.6f, (f32)level), want) << "level " << level;
  }
}

}  // namespace
