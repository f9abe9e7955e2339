// EFB copies: the texture copy (an EFB rectangle encoded into texture tiles in memory), the
// display copy (an EFB rectangle into a video frame buffer, XFB) and the clear that may follow
// any copy.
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
//
// Display copy (COPY_EXECUTE todisplay): the rectangle (odd sizes rounded up, clamped as above)
// is written as YUV 4:2:2 to COPY_DST_ADDR, COPY_DST_STRIDE x 32 bytes a line. Each line is
// the rectangle's width rounded up to 16 pixels (pixels past the rectangle repeat its last
// column), as pairs of bytes Y0 Cb Y1 Cr: BT.601 limited range, the pair's chroma the rounded
// mean of its two pixels' chroma. Lines: output line j reads source line (j * s) >> 8, s the
// COPY_YSCALE value (0 counts as 256), ceil(h * 256 / s) lines. With COPY_FILTER1.on, each
// channel is the 7-tap vertical filter over source lines -3..+3 (clamped to the rectangle),
// weights in 1/64, rounded and clamped; then the gamma (1.0, 1.7, 2.2 as 255 (c / 255)^(1/g),
// unverified: the console's curve). A destination not wholly inside one arena, or a stride
// smaller than a line, refuses the picture (counted); a stride of 0 (no destination set) writes
// no picture. The clear follows either way and keeps to the colour, alpha and depth update
// masks.
#include <math.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <immintrin.h>
#include <string.h>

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

bool copyToTexture(Gpu& g, const CopyRect& r, u32 v) {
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
    return false;
  }
  for (u32 ty = 0; ty < tilesY; ++ty)
    for (u32 tx = 0; tx < tilesX; ++tx, dst += tb)
      for (u32 i = 0; i < tw * th; ++i) encodeTexel(fmt, dst, i, copyTexel(g, r, box, tx * tw + i % tw, ty * th + i / tw));
  texInvalidateRange(g, addr, (u32)size);
  return true;
}

inline s32 clamp255(s32 v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The gamma tables (index 1: 1.7, 2: 2.2), made on first use.
const u8* gammaTable(u32 gamma) {
  static u8 table[2][256];
  static bool made = false;
  if (!made) {
    for (u32 k = 0; k < 2; ++k)
      for (u32 c = 0; c < 256; ++c)
        table[k][c] = (u8)(255.0 * pow(c / 255.0, 1.0 / (k ? 2.2 : 1.7)) + 0.5);
    made = true;
  }
  return table[gamma - 1];
}

// One source line of the display copy as 0x00RRGGBB pixels, width w (already padded), after the
// vertical filter and the gamma.
void displayLine(const Gpu& g, const CopyRect& r, u32 srcLine, bool filter, const u32* taps, const u8* gamma,
                 u32 w, u32* out) {
  if (!filter) {
    const u32* row = g.efbColor + (r.y + srcLine) * kEfbW + r.x;
    u32 n = w < r.w ? w : r.w, x = 0;
#ifdef __SSE2__
    for (; x + 4 <= n; x += 4)
      _mm_storeu_si128((__m128i*)(out + x), _mm_and_si128(_mm_loadu_si128((const __m128i*)(row + x)), _mm_set1_epi32(0xFFFFFF)));
#endif
    for (; x < n; ++x) out[x] = row[x] & 0xFFFFFF;
    for (u32 x = n; x < w; ++x) out[x] = row[r.w - 1] & 0xFFFFFF;
  } else {
    const u32* rows[7];
    for (s32 k = 0; k < 7; ++k) {
      s32 l = (s32)srcLine + k - 3;
      l = l < 0 ? 0 : (l >= (s32)r.h ? (s32)r.h - 1 : l);
      rows[k] = g.efbColor + (r.y + (u32)l) * kEfbW + r.x;
    }
    for (u32 x = 0; x < w; ++x) {
      u32 sx = x < r.w ? x : r.w - 1;
      u32 rr = 32, gg = 32, bb = 32;
      for (u32 k = 0; k < 7; ++k) {
        u32 c = rows[k][sx];
        rr += taps[k] * ((c >> 16) & 255);
        gg += taps[k] * ((c >> 8) & 255);
        bb += taps[k] * (c & 255);
      }
      rr >>= 6; gg >>= 6; bb >>= 6;
      out[x] = (rr > 255 ? 255 : rr) << 16 | (gg > 255 ? 255 : gg) << 8 | (bb > 255 ? 255 : bb);
    }
  }
  if (gamma)
    for (u32 x = 0; x < w; ++x) {
      u32 c = out[x];
      out[x] = (u32)gamma[(c >> 16) & 255] << 16 | (u32)gamma[(c >> 8) & 255] << 8 | gamma[c & 255];
    }
}

// YUV 4:2:2 of the pixels x0 .. w - 1 of a display line (w - x0 even), into dst (the line's
// start): the plain form, which the vector forms below reproduce bit for bit.
void yuvPairs(const u32* line, u32 x0, u32 w, u8* dst) {
  for (u32 x = x0; x < w; x += 2) {
    s32 r0 = (line[x] >> 16) & 255, g0 = (line[x] >> 8) & 255, b0 = line[x] & 255;
    s32 r1 = (line[x + 1] >> 16) & 255, g1 = (line[x + 1] >> 8) & 255, b1 = line[x + 1] & 255;
    s32 cb0 = (-38 * r0 - 74 * g0 + 112 * b0 + 128) >> 8, cr0 = (112 * r0 - 94 * g0 - 18 * b0 + 128) >> 8;
    s32 cb1 = (-38 * r1 - 74 * g1 + 112 * b1 + 128) >> 8, cr1 = (112 * r1 - 94 * g1 - 18 * b1 + 128) >> 8;
    u8* p = dst + x * 2;
    p[0] = (u8)(16 + ((66 * r0 + 129 * g0 + 25 * b0 + 128) >> 8));
    p[1] = (u8)(128 + ((cb0 + cb1 + 1) >> 1));
    p[2] = (u8)(16 + ((66 * r1 + 129 * g1 + 25 * b1 + 128) >> 8));
    p[3] = (u8)(128 + ((cr0 + cr1 + 1) >> 1));
  }
}

#ifdef __SSE2__
// yuvPairs eight pixels at a time in 16-bit lanes, the scalar loop's integers exactly: every sum
// stays within the lanes (luma unsigned, up to 220 * 255 + 128; chroma signed, within
// +-112 * 255 + 128), and the shifts are the same logical and arithmetic ones. Returns the
// pixels done (a multiple of 8, at most n).
u32 yuvRow8(const u32* line, u32 n, u8* dst) {
  u32 x = 0;
  for (; x + 8 <= n; x += 8) {
    __m128i p0 = _mm_loadu_si128((const __m128i*)(line + x)), p1 = _mm_loadu_si128((const __m128i*)(line + x + 4));
    const __m128i m8 = _mm_set1_epi32(255);
    __m128i rr = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), m8), _mm_and_si128(_mm_srli_epi32(p1, 16), m8));
    __m128i gg = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), m8), _mm_and_si128(_mm_srli_epi32(p1, 8), m8));
    __m128i bb = _mm_packs_epi32(_mm_and_si128(p0, m8), _mm_and_si128(p1, m8));
    auto dot = [&](s16 kr, s16 kg, s16 kb) {
      return _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(rr, _mm_set1_epi16(kr)), _mm_mullo_epi16(gg, _mm_set1_epi16(kg))),
                           _mm_add_epi16(_mm_mullo_epi16(bb, _mm_set1_epi16(kb)), _mm_set1_epi16(128)));
    };
    __m128i yy = _mm_add_epi16(_mm_srli_epi16(dot(66, 129, 25), 8), _mm_set1_epi16(16));
    __m128i cb = _mm_srai_epi16(dot(-38, -74, 112), 8), cr = _mm_srai_epi16(dot(112, -94, -18), 8);
    // Pairs: the even pixel in the low half of each 32-bit lane, the odd one in the high half.
    auto mean = [](__m128i v) {
      __m128i even = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16), odd = _mm_srai_epi32(v, 16);
      return _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), _mm_set1_epi32(1)), 1), _mm_set1_epi32(128));
    };
    __m128i y0 = _mm_and_si128(yy, m8), y1 = _mm_srli_epi32(yy, 16);
    __m128i out = _mm_or_si128(_mm_or_si128(y0, _mm_slli_epi32(mean(cb), 8)),
                               _mm_or_si128(_mm_slli_epi32(y1, 16), _mm_slli_epi32(mean(cr), 24)));
    _mm_storeu_si128((__m128i*)(dst + x * 2), out);
  }
  return x;
}
#endif

// Two 16-bit coefficients as one 32-bit lane (low, high).
constexpr s32 coeffPair(s32 low, s32 high) { return (s32)((u32)(u16)(s16)low | (u32)(u16)(s16)high << 16); }

// yuvPairs sixteen pixels at a time (AVX2, where the CPU has it). Each 32-bit lane is one pixel:
// its bytes B G R A as 16-bit pairs (B, R) and (G, 1), so one multiply-add per pair of
// coefficients gives the 32-bit sums of the plain form, its rounding constants (and luma's 16)
// riding on the 1. The pair means come from horizontal adds of neighbouring lanes; every value
// is the plain form's integer. Returns the pixels done (a multiple of 16, at most n).
__attribute__((target("avx2"))) u32 yuvRow16(const u32* line, u32 n, u8* dst) {
  const __m256i lo8 = _mm256_set1_epi32(0x00FF00FF), one = _mm256_set1_epi32(0x10000);
  const __m256i gByte = _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1,
                                         1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
  const __m256i yBR = _mm256_set1_epi32(coeffPair(25, 66)), yG1 = _mm256_set1_epi32(coeffPair(129, 128 + 16 * 256));
  const __m256i cbBR = _mm256_set1_epi32(coeffPair(112, -38)), cbG1 = _mm256_set1_epi32(coeffPair(-74, 128));
  const __m256i crBR = _mm256_set1_epi32(coeffPair(-18, 112)), crG1 = _mm256_set1_epi32(coeffPair(-94, 128));
  const __m256i half = _mm256_set1_epi32(257);  // (cb0 + cb1 + 1) >> 1, plus 128, as one shift
  u32 x = 0;
  for (; x + 16 <= n; x += 16) {
    __m256i ys[2], cbs[2], crs[2];
    for (int k = 0; k < 2; ++k) {
      __m256i v = _mm256_loadu_si256((const __m256i*)(line + x + 8 * k));
      __m256i br = _mm256_and_si256(v, lo8), g1 = _mm256_or_si256(_mm256_shuffle_epi8(v, gByte), one);
      ys[k] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, yBR), _mm256_madd_epi16(g1, yG1)), 8);
      cbs[k] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, cbBR), _mm256_madd_epi16(g1, cbG1)), 8);
      crs[k] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(br, crBR), _mm256_madd_epi16(g1, crG1)), 8);
    }
    // 32-bit lanes, per 128-bit half: pairs (0, 1) of the first eight pixels' half, then (0, 1)
    // of the second's: the same order in all three.
    __m256i yy = _mm256_packus_epi32(ys[0], ys[1]);  // Y0 | Y1 << 16 (each below 256)
    __m256i cb = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(cbs[0], cbs[1]), half), 1);
    __m256i cr = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(crs[0], crs[1]), half), 1);
    __m256i out = _mm256_or_si256(yy, _mm256_or_si256(_mm256_slli_epi32(cb, 8), _mm256_slli_epi32(cr, 24)));
    _mm256_storeu_si256((__m256i*)(dst + x * 2), _mm256_permute4x64_epi64(out, _MM_SHUFFLE(3, 1, 2, 0)));
  }
  return x;
}

// Writes the picture; false when the destination is refused.
bool copyToDisplay(Gpu& g, const CopyRect& r, u32 v) {
  u32 stride = bits(g.bp[COPY_DST_STRIDE], 0, 10) * 32;
  if (stride == 0) return true;  // no destination set: the copy only clears
  u32 w = (r.w + 15) & ~15u;
  u32 s = bits(g.bp[COPY_YSCALE], 0, 9);
  if (s == 0) s = 256;
  u32 lines = (r.h * 256 + s - 1) / s;
  u32 addr = bits(g.bp[COPY_DST_ADDR], 0, 24) << 5;
  u8* dst = stride >= w * 2 ? const_cast<u8*>(physRange(addr, (u64)(lines - 1) * stride + w * 2)) : nullptr;
  if (!dst) {
    fault(g, F_ADDRESS, "display copy destination", addr);
    return false;
  }
  u32 f0 = g.bp[COPY_FILTER0], f1 = g.bp[COPY_FILTER1];
  bool filter = bits(f1, 18, 1);
  u32 taps[7] = {bits(f0, 0, 6), bits(f0, 6, 6), bits(f0, 12, 6), bits(f0, 18, 6),
                 bits(f1, 0, 6), bits(f1, 6, 6), bits(f1, 12, 6)};
  u32 gm = bits(v, 7, 2);
  const u8* gamma = gm == 1 || gm == 2 ? gammaTable(gm) : nullptr;
  u32 line[kEfbW + 16];
  // The EFB row itself is the line when nothing changes its pixels (the encoders ignore alpha).
  bool direct = !filter && !gamma && w == r.w;
  for (u32 j = 0; j < lines; ++j, dst += stride) {
    u32 src = (j * s) >> 8;
    src = src < r.h ? src : r.h - 1;
    const u32* px = line;
    if (direct) px = g.efbColor + (r.y + src) * kEfbW + r.x;
    else displayLine(g, r, src, filter, taps, gamma, w, line);
    u32 x = 0;
    if (!g.reference) {
      if (g.wide) x = yuvRow16(px, w, dst);
#ifdef __SSE2__
      x += yuvRow8(px + x, w - x, dst + x * 2);
#endif
    }
    yuvPairs(px, x, w, dst);
  }
  if (g.copyHook) g.copyHook(addr, w, lines, stride, g.copyHookUser);
  return true;
}

// The clear after a display copy, within the colour, alpha and depth update masks.
void clearMasked(Gpu& g, u32 color, u32 z, const CopyRect& r) {
  u32 pe = g.bp[BLENDMODE];
  bool colorOn = bits(pe, 3, 1), alphaOn = bits(pe, 4, 1), zOn = bits(g.bp[ZMODE], 4, 1);
  if (colorOn && alphaOn && zOn) {
    clearEfb(g, color, z, r.x, r.y, r.w, r.h);
    return;
  }
  // Clear a scratch copy of the rectangle, then take back what the masks keep.
  u32 keep = (colorOn ? 0u : 0x00FFFFFFu) | (alphaOn ? 0u : 0xFF000000u);
  for (u32 py = r.y; py < r.y + r.h; ++py) {
    u32* row = g.efbColor + py * kEfbW;
    u32* zrow = g.efbZ + py * kEfbW;
    u32 savedC[kEfbW], savedZ[kEfbW];
    if (keep) memcpy(savedC, row + r.x, r.w * 4);
    if (!zOn) memcpy(savedZ, zrow + r.x, r.w * 4);
    clearEfb(g, color, z, r.x, py, r.w, 1);
    if (keep)
      for (u32 x = 0; x < r.w; ++x) row[r.x + x] = (row[r.x + x] & ~keep) | (savedC[x] & keep);
    if (!zOn) memcpy(zrow + r.x, savedZ, r.w * 4);
  }
}

}  // namespace

void xfbToRgb(const u8* xfb, u32 stride, u32 w, u32 h, u8* rgb) {
  for (u32 y = 0; y < h; ++y) {
    const u8* p = xfb + (u64)y * stride;
    u8* o = rgb + (u64)y * w * 3;
    for (u32 x = 0; x < w; x += 2, p += 4) {
      s32 d = (s32)p[1] - 128, e = (s32)p[3] - 128;
      s32 cr = 409 * e + 128, cg = -100 * d - 208 * e + 128, cb = 516 * d + 128;
      for (u32 k = 0; k < 2 && x + k < w; ++k, o += 3) {
        s32 c = 298 * ((s32)p[2 * k] - 16);
        o[0] = (u8)clamp255((c + cr) >> 8);
        o[1] = (u8)clamp255((c + cg) >> 8);
        o[2] = (u8)clamp255((c + cb) >> 8);
      }
    }
  }
}

void efbCopy(Gpu& g, u32 v) {
  CopyRect r = copyRect(g);
  bool display = bits(v, 14, 1);
#ifdef GD_FRAME_STATS
  if (display) {  // a display copy ends the frame, whatever becomes of its picture
    g.lastFrame = g.frame;
    g.frame = GdFrameStats{};
  }
#endif
  if (!display && bits(v, 3, 4) > 6) {
    fault(g, F_FORMAT, "texture copy format", bits(v, 3, 4));
    return;
  }
  if (!r.w || !r.h) return;
  // A refused destination refuses the clear too.
  if (display ? !copyToDisplay(g, r, v) : !copyToTexture(g, r, v)) return;
  if (!bits(v, 11, 1)) return;
  u32 ar = g.bp[CLEAR_AR], gb = g.bp[CLEAR_GB];
  u32 color = (bits(ar, 8, 8) << 24) | (bits(ar, 0, 8) << 16) | (bits(gb, 8, 8) << 8) | bits(gb, 0, 8);
  if (display) clearMasked(g, color, g.bp[CLEAR_Z] & 0xFFFFFF, r);
  else clearEfb(g, color, g.bp[CLEAR_Z] & 0xFFFFFF, r.x, r.y, r.w, r.h);
}

}  // namespace gd
