// EFB copies: the texture copy (an EFB rectangle encoded into texture tiles in memory) and the
// clear that may follow any copy.
//
// Registers: source rectangle COPY_SRC_TL / COPY_SRC_WH (EFB pixels, size - 1), destination
// COPY_DST_ADDR (physical address / 32), then COPY_EXECUTE: texfmt the GX texture format (I4 0,
// I8 1, IA4 2, IA8 3, RGB565 4, RGB5A3 5, RGBA8 6), mipmap the 2x2 box filter (the destination
// is half the size), clear, todisplay (a picture copy: only its clear happens here).
// The rectangle's odd sizes round up to even (the copy works on 2x2 blocks), then it is clamped
// to the EFB. The destination is one whole texture level of the copied size (halved by the
// filter), laid out in tiles as the decoders read them; edge tiles are padded with the nearest
// texel. A destination not wholly inside one arena refuses the copy, clear included. Texture
// cache entries overlapping the destination are dropped.
// Intensity is BT.601 limited-range luma Y = 16 + (66 R + 129 G + 25 B + 128) / 256; RGB8_Z24
// has no alpha, so its copies get alpha 255 (unverified: the console's copy of alpha there).
#include "sdk/gd/gdPixel_local.h"

namespace gd {

namespace {

constexpr u32 kEfbW = GD_EFB_MAX_WIDTH, kEfbH = GD_EFB_MAX_HEIGHT;

struct CopyRect {
  u32 x, y, w, h;
};

// The source rectangle: odd sizes rounded up to even, clamped to the EFB (possibly empty).
CopyRect copyRect(const Gpu& g) {
  u32 tl = g.bp[COPY_SRC_TL], wh = g.bp[COPY_SRC_WH];
  CopyRect r{bits(tl, 0, 10), bits(tl, 10, 10), bits(wh, 0, 10) + 1, bits(wh, 10, 10) + 1};
  r.w += r.w & 1;
  r.h += r.h & 1;
  r.x = r.x < kEfbW ? r.x : kEfbW;
  r.y = r.y < kEfbH ? r.y : kEfbH;
  r.w = r.w < kEfbW - r.x ? r.w : kEfbW - r.x;
  r.h = r.h < kEfbH - r.y ? r.h : kEfbH - r.y;
  return r;
}

// Destination texel (x, y) of the copy as 0xAARRGGBB: one EFB pixel, or the rounded mean of a
// 2x2 block with the box filter; positions past the rectangle take its nearest texel.
inline u32 copyTexel(const Gpu& g, const CopyRect& r, bool box, u32 x, u32 y) {
  if (!box) {
    x = x < r.w ? x : r.w - 1;
    y = y < r.h ? y : r.h - 1;
    return g.efbColor[(r.y + y) * kEfbW + r.x + x];
  }
  u32 x0 = 2 * x < r.w ? 2 * x : r.w - 1, y0 = 2 * y < r.h ? 2 * y : r.h - 1;
  u32 x1 = x0 + 1 < r.w ? x0 + 1 : x0, y1 = y0 + 1 < r.h ? y0 + 1 : y0;
  const u32* row0 = g.efbColor + (r.y + y0) * kEfbW + r.x;
  const u32* row1 = g.efbColor + (r.y + y1) * kEfbW + r.x;
  u32 a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
  u32 out = 0;
  for (u32 sh = 0; sh < 32; sh += 8) {
    u32 v = ((a >> sh) & 255) + ((b >> sh) & 255) + ((c >> sh) & 255) + ((d >> sh) & 255);
    out |= ((v + 2) >> 2) << sh;
  }
  return out;
}

inline u32 luma(u32 c) {
  u32 r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  return 16 + ((66 * r + 129 * g + 25 * b + 128) >> 8);
}

inline void put16(u8* p, u32 v) {
  p[0] = (u8)(v >> 8);
  p[1] = (u8)v;
}

// Encodes texel number i of a tile (texel order) into the tile at t.
inline void encodeTexel(u32 fmt, u8* t, u32 i, u32 c) {
  u32 a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (fmt) {
    case 0: {
      u32 v = luma(c) >> 4;
      t[i >> 1] = (u8)((i & 1) ? (t[i >> 1] & 0xF0) | v : (t[i >> 1] & 0x0F) | (v << 4));
      break;
    }
    case 1: t[i] = (u8)luma(c); break;
    case 2: t[i] = (u8)((a & 0xF0) | (luma(c) >> 4)); break;
    case 3: t[2 * i] = (u8)a; t[2 * i + 1] = (u8)luma(c); break;
    case 4: put16(t + 2 * i, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); break;
    case 5:
      if (a >= 0xE0) put16(t + 2 * i, 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      else put16(t + 2 * i, ((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
      break;
    default:  // 6 RGBA8: AR pairs, then GB pairs
      t[2 * i] = (u8)a; t[2 * i + 1] = (u8)r; t[32 + 2 * i] = (u8)g; t[33 + 2 * i] = (u8)b;
      break;
  }
}

// Tile size of the copy formats (texels wide, high; bytes).
void copyTile(u32 fmt, u32& tw, u32& th, u32& bytes) {
  tw = fmt == 0 || fmt == 1 || fmt == 2 ? 8 : 4;
  th = fmt == 0 ? 8 : 4;
  bytes = fmt == 6 ? 64 : 32;
}

void copyToTexture(Gpu& g, const CopyRect& r, u32 v) {
  u32 fmt = bits(v, 3, 4);
  bool box = bits(v, 9, 1);
  u32 dw = box ? r.w / 2 : r.w, dh = box ? r.h / 2 : r.h;
  u32 tw, th, tb;
  copyTile(fmt, tw, th, tb);
  u32 tilesX = (dw + tw - 1) / tw, tilesY = (dh + th - 1) / th;
  u32 addr = bits(g.bp[COPY_DST_ADDR], 0, 24) << 5;
  u64 size = (u64)tilesX * tilesY * tb;
  u8* dst = const_cast<u8*>(physRange(addr, size));
  if (!dst) {
    fault(g, F_ADDRESS, "texture copy destination", addr);
    return;
  }
  for (u32 ty = 0; ty < tilesY; ++ty)
    for (u32 tx = 0; tx < tilesX; ++tx, dst += tb)
      for (u32 i = 0; i < tw * th; ++i) encodeTexel(fmt, dst, i, copyTexel(g, r, box, tx * tw + i % tw, ty * th + i / tw));
  texInvalidateRange(g, addr, (u32)size);
}

}  // namespace

void efbCopy(Gpu& g, u32 v) {
  CopyRect r = copyRect(g);
  if (!bits(v, 14, 1)) {
    u32 fmt = bits(v, 3, 4);
    if (fmt > 6) {
      fault(g, F_FORMAT, "texture copy format", fmt);
      return;
    }
    if (r.w && r.h) {
      u64 before = g.counters.badAddress;
      copyToTexture(g, r, v);
      if (g.counters.badAddress != before) return;  // refused: no clear either
    }
  }
  if (bits(v, 11, 1) && r.w && r.h) {
    u32 ar = g.bp[CLEAR_AR], gb = g.bp[CLEAR_GB];
    u32 color = (bits(ar, 8, 8) << 24) | (bits(ar, 0, 8) << 16) | (bits(gb, 8, 8) << 8) | bits(gb, 0, 8);
    clearEfb(g, color, g.bp[CLEAR_Z] & 0xFFFFFF, r.x, r.y, r.w, r.h);
  }
}

}  // namespace gd
