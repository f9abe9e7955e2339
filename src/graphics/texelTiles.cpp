// Texel tile packing and the CMPR block encoder (formats and rules in texelTiles.h).
#include "graphics/texelTiles.h"

#include "sdk/gx/gx.h"
#include "sdk/os/os.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

struct TileGeom {
  U32 tw, th, bytes;
};

// The console's tile geometry (sdk/gx/gxTexFormats.def); a number that is no texture format is
// sized as 8 x 8 texels in 32 bytes.
TileGeom tileGeom(U32 fmt) {
  const GXTexFormatInfo* f = hostGxTexFormat(fmt);
  if (!f) return {8, 8, 32};
  return {f->tileWidth, f->tileHeight, f->tileBytes};
}

inline void put16(U8* p, U32 v) {
  p[0] = (U8)(v >> 8);
  p[1] = (U8)v;
}

// A texel's r, g, b, a as one word, r in the low byte (one load on a little-endian host).
inline U32 word(const U8* t) { return t[0] | (U32)t[1] << 8 | (U32)t[2] << 16 | (U32)t[3] << 24; }

// Texels of the tile that lie inside the level.
inline U32 span(U32 origin, U32 size, U32 tileSide) {
  U32 left = size - origin;
  return left < tileSide ? left : tileSide;
}

// A functor rather than a function so the walkers inline it.
struct Intensity {
  U32 operator()(const U8* t) const { return ((U32)t[0] + t[1] + t[2]) / 3; }
};
constexpr Intensity intensity;

// Calls body(row, column, texel) for the texels of a TW x TH tile that lie inside the level. A
// whole tile (the common case) runs with constant bounds so the compiler unrolls it.
template <U32 TW, U32 TH, class F>
inline void walkTile(const U8* rgba, U32 x, U32 y, U32 w, U32 h, F body) {
  U32 cols = span(x, w, TW), rows = span(y, h, TH);
  const U8* src = rgba + ((size_t)y * w + x) * 4;
  size_t stride = (size_t)w * 4;
  if (cols == TW && rows == TH) {
    for (U32 r = 0; r < TH; ++r, src += stride)
      for (U32 c = 0; c < TW; ++c) body(r, c, src + c * 4);
  } else {
    for (U32 r = 0; r < rows; ++r, src += stride)
      for (U32 c = 0; c < cols; ++c) body(r, c, src + c * 4);
  }
}

// One byte per texel, 8 texels a row.
template <U32 TH, class F>
inline void byteTile(U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h, F value) {
  walkTile<8, TH>(rgba, x, y, w, h,
                  [&](U32 r, U32 c, const U8* t) { tile[r * 8 + c] = (U8)value(t); });
}

// 8 x 8 nibbles: the even texel in the high nibble; a byte whose odd texel is outside gets 0 in
// its low nibble. value gives 8 bits, of which the top 4 are kept.
template <class F>
inline void nibbleTile(U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h, F value) {
  walkTile<8, 8>(rgba, x, y, w, h, [&](U32 r, U32 c, const U8* t) {
    U8* d = tile + r * 4 + (c >> 1);
    U32 v = value(t) & 0xF0;
    if (c & 1) *d = (U8)(*d | v >> 4);
    else *d = (U8)v;
  });
}

// 4 x 4 texels of 16 bits, big-endian.
template <class F>
inline void shortTile(U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h, F value) {
  walkTile<4, 4>(rgba, x, y, w, h,
                 [&](U32 r, U32 c, const U8* t) { put16(tile + r * 8 + c * 2, value(t)); });
}

#ifdef __SSE2__
// Whole tiles four texels (one row of a 4-wide tile) per vector: each lane holds a texel as
// r | g << 8 | b << 16 | a << 24 (the byte order of the picture on this little-endian host). The
// lane kernels compute exactly what the scalar functors above compute; the bytes stored are the
// same big-endian bytes the scalar path writes one at a time.
inline __m128i row4(const U8* src) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)); }

// (r + g + b) / 3 per lane: (x * 43691) >> 17 is exact for x <= 765.
inline __m128i intensity4(__m128i p) {
  const __m128i m = _mm_set1_epi32(0xFF);
  __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(p, m), _mm_and_si128(_mm_srli_epi32(p, 8), m)),
                              _mm_and_si128(_mm_srli_epi32(p, 16), m));
  // sum <= 765 fits the low 16 bits of each lane; the high 16 bits are 0.
  return _mm_srli_epi32(_mm_mulhi_epu16(sum, _mm_set1_epi32(43691)), 1);
}

// Two rows of 16-bit values (in the low half of 32-bit lanes) as eight 16-bit lanes; the bias
// keeps the signed saturating pack exact for values up to 0xFFFF.
inline __m128i pack16(__m128i a, __m128i b) {
  const __m128i bias = _mm_set1_epi32(0x8000);
  __m128i v = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
  return _mm_add_epi16(v, _mm_set1_epi16((short)0x8000));
}

// The same as 16 big-endian bytes.
inline __m128i bigEndian16(__m128i a, __m128i b) {
  __m128i v = pack16(a, b);
  return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

inline void store16(U8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i rgb565x4(__m128i p) {
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xF8)), 8),
                                   _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x7E0))),
                      _mm_and_si128(_mm_srli_epi32(p, 19), _mm_set1_epi32(0x1F)));
}

inline __m128i rgb5a3x4(__m128i p) {
  __m128i opaque = _mm_or_si128(
      _mm_or_si128(_mm_set1_epi32(0x8000), _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xF8)), 7)),
      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 6), _mm_set1_epi32(0x3E0)),
                   _mm_and_si128(_mm_srli_epi32(p, 19), _mm_set1_epi32(0x1F))));
  __m128i clear = _mm_or_si128(
      _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(p, 29), 12), _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xF0)), 4)),
      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF0)),
                   _mm_and_si128(_mm_srli_epi32(p, 20), _mm_set1_epi32(0xF))));
  // Unsigned p >= 0xE0 << 24 as a signed compare of both sides moved by 2^31.
  const __m128i flip = _mm_set1_epi32((int)0x80000000u);
  __m128i m = _mm_cmpgt_epi32(_mm_xor_si128(p, flip),
                              _mm_set1_epi32((int)((TEXEL_RGB5A3_OPAQUE_ALPHA << 24) - 1) ^ (int)0x80000000u));
  return _mm_or_si128(_mm_and_si128(m, opaque), _mm_andnot_si128(m, clear));
}

inline __m128i ia8x4(__m128i p) {
  return _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(p, 24), 8), intensity4(p));
}

// A whole 4 x 4 tile of 16-bit texels.
template <class K>
inline void shortTile4(U8* tile, const U8* src, size_t stride, K kernel) {
  for (U32 r = 0; r < 4; r += 2, src += 2 * stride)
    store16(tile + r * 8, bigEndian16(kernel(row4(src)), kernel(row4(src + stride))));
}
#endif

// Calls the vector kernel on whole tiles and the scalar value elsewhere.
#ifdef __SSE2__
#define KALVO_WHOLE_TILE(TW, TH, ...)                                               \
  if (x + (TW) <= w && y + (TH) <= h) {                                             \
    const U8* src = rgba + ((size_t)y * w + x) * 4;                                  \
    size_t stride = (size_t)w * 4;                                                   \
    __VA_ARGS__;                                                                     \
    return;                                                                          \
  }
#else
#define KALVO_WHOLE_TILE(TW, TH, ...)
#endif

// ---- CMPR ----
struct Rgb {
  U32 r, g, b;
};

inline U32 dist2(const Rgb& p, const U8* t) {
  S32 dr = (S32)t[0] - (S32)p.r, dg = (S32)t[1] - (S32)p.g, db = (S32)t[2] - (S32)p.b;
  return (U32)(dr * dr + dg * dg + db * db);
}
inline bool isKey(const U8* t) { return t[0] == 255 && t[1] == 0 && t[2] == 255; }

// Squared distance at or below which two colours count as the same index.
constexpr U32 kCmprNear = 128;

// One 4 x 4 block (cols x rows texels inside the level, at src, rows of `stride` bytes) into 8
// bytes: colour0, colour1 (RGB565 big-endian), then one byte of four 2-bit indices per row,
// texel 0 in the top bits. (255, 0, 255) texels take no part in the endpoints or the mode.
void encodeBlock(U8* out, const U8* src, size_t stride, U32 cols, U32 rows, bool textureAlpha) {
  Rgb dark = {255, 0, 255}, bright = {255, 0, 255};
  U32 least = 0xFFFFFFFFu, most = 0;
  bool transparent = false;
  for (U32 r = 0; r < rows; ++r) {
    const U8* t = src + r * stride;
    for (U32 c = 0; c < cols; ++c, t += 4) {
      if (isKey(t)) continue;
      U32 len = (U32)t[0] * t[0] + (U32)t[1] * t[1] + (U32)t[2] * t[2];
      if (len <= least) {
        dark = {t[0], t[1], t[2]};
        least = len;
      }
      if (len >= most) {
        bright = {t[0], t[1], t[2]};
        most = len;
      }
      if (t[3] != 255) transparent = true;
    }
  }
  U32 dr = dark.r >> 3, dg = dark.g >> 2, db = dark.b >> 3;
  U32 br = bright.r >> 3, bg = bright.g >> 2, bb = bright.b >> 3;
  if (dr == br && dg == bg && db == bb) {
    // Equal endpoints would make a three-colour block: move them apart by one step.
    if (db) --db;
    else if (dg) --dg;
    else if (dr) --dr;
    else if (bb < 31) ++bb;
    else if (bg < 63) ++bg;
    else if (br < 31) ++br;
  }
  U32 dv = dr << 11 | dg << 5 | db, bv = br << 11 | bg << 5 | bb;
  Rgb e0 = bright, e1 = dark;
  U32 v0 = bv, v1 = dv;
  if (dv > bv) {
    e0 = dark;
    e1 = bright;
    v0 = dv;
    v1 = bv;
  }

  U8 idx[4] = {0, 0, 0, 0};
  if (!transparent || !textureAlpha) {
    put16(out, v0);
    put16(out + 2, v1);
    const Rgb pal[4] = {e0, e1,
                        {(2 * e0.r + e1.r) / 3, (2 * e0.g + e1.g) / 3, (2 * e0.b + e1.b) / 3},
                        {(e0.r + 2 * e1.r) / 3, (e0.g + 2 * e1.g) / 3, (e0.b + 2 * e1.b) / 3}};
    Rgb ref = {255, 0, 255};
    U32 last = 0;
    for (U32 r = 0; r < rows; ++r) {
      const U8* t = src + r * stride;
      U32 bits = 0;
      for (U32 c = 0; c < cols; ++c, t += 4) {
        U32 pick;
        if (dist2(ref, t) <= kCmprNear) {
          pick = last;
        } else {
          U32 d[4] = {dist2(pal[0], t), dist2(pal[1], t), dist2(pal[2], t), dist2(pal[3], t)};
          pick = 4;
          for (U32 i = 0; i < 4 && pick == 4; ++i)
            if (d[i] <= kCmprNear) pick = i;
          if (pick == 4) {
            // Nearest; ties go to 3, then 0, 1, 2.
            pick = 3;
            static const U8 order[3] = {0, 1, 2};
            for (U8 i : order)
              if (d[i] < d[pick]) pick = i;
          }
          ref = {t[0], t[1], t[2]};
          last = pick;
        }
        bits |= pick << (6 - 2 * c);
      }
      idx[r] = (U8)bits;
    }
  } else {
    put16(out, v1);
    put16(out + 2, v0);
    const Rgb mean = {(e0.r + e1.r) / 2, (e0.g + e1.g) / 2, (e0.b + e1.b) / 2};
    for (U32 r = 0; r < rows; ++r) {
      const U8* t = src + r * stride;
      U32 bits = 0;
      for (U32 c = 0; c < cols; ++c, t += 4) {
        U32 pick;
        if (t[3] < 128) {
          pick = 3;
        } else {
          U32 d0 = dist2(e0, t), d1 = dist2(e1, t), dm = dist2(mean, t);
          pick = d0 <= d1 && d0 <= dm ? 1 : d1 <= dm ? 0 : 2;
        }
        bits |= pick << (6 - 2 * c);
      }
      idx[r] = (U8)bits;
    }
  }
  out[4] = idx[0];
  out[5] = idx[1];
  out[6] = idx[2];
  out[7] = idx[3];
}

}  // namespace

U32 texelLevelSize(U32 fmt, U32 w, U32 h) {
  TileGeom g = tileGeom(fmt);
  U64 bytes = (U64)((w + g.tw - 1) / g.tw) * ((h + g.th - 1) / g.th) * g.bytes;
  bytes = (bytes + 31) & ~(U64)31;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)bytes;
}

U32 texelChainSize(U32 fmt, U32 w, U32 h, U32 levels) {
  U64 sum = 0;
  for (U32 l = 0; l < levels; ++l) {
    U32 lw = texelLevelSide(w, l), lh = texelLevelSide(h, l);
    sum += texelLevelSize(fmt, lw, lh);
    if (lw == 1 && lh == 1) break;
  }
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)sum;
}

U32 wiiglCalculateTextureSize(const TWiiglTexture* tex) {
  return texelChainSize(tex->gxFormat, tex->width, tex->height, tex->maxLevel + 1);
}

U32 wiiglGetOffsetToMip(const TWiiglTexture* tex, U32 level) {
  return texelChainSize(tex->gxFormat, tex->width, tex->height, level);
}

void swizzleTileI4(const TWiiglTexture* tex, U8* tile, const U8* rgba, U32 x, U32 y, U32 w,
                   U32 h) {
  U32 f = tex->flags & (WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA);
  if (f == (WIIGL_TEX_HAS_COLOR | WIIGL_TEX_HAS_ALPHA))
    nibbleTile(tile, rgba, x, y, w, h,
               [](const U8* t) { return ((U32)t[0] + t[1] + t[2] + t[3]) / 4; });
  else if (f == WIIGL_TEX_HAS_COLOR)
    nibbleTile(tile, rgba, x, y, w, h, intensity);
  else if (f == WIIGL_TEX_HAS_ALPHA)
    nibbleTile(tile, rgba, x, y, w, h, [](const U8* t) { return (U32)t[3]; });
}

void swizzleTileI8(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h) {
  KALVO_WHOLE_TILE(8, 4, {
    for (U32 r = 0; r < 4; r += 2, src += 2 * stride) {
      __m128i a = _mm_packs_epi32(intensity4(row4(src)), intensity4(row4(src + 16)));
      __m128i b = _mm_packs_epi32(intensity4(row4(src + stride)), intensity4(row4(src + stride + 16)));
      store16(tile + r * 8, _mm_packus_epi16(a, b));
    }
  })
  byteTile<4>(tile, rgba, x, y, w, h, intensity);
}

void swizzleTileIA4(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h) {
  byteTile<4>(tile, rgba, x, y, w, h,
           [](const U8* t) { return (t[3] & 0xF0u) | ((U32)t[0] + t[1] + t[2]) / 48; });
}

void swizzleTileIA8(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h) {
  KALVO_WHOLE_TILE(4, 4, shortTile4(tile, src, stride, ia8x4))
  shortTile(tile, rgba, x, y, w, h, [](const U8* t) { return (U32)t[3] << 8 | intensity(t); });
}

void swizzleTileRGB565(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w,
                       U32 h) {
  KALVO_WHOLE_TILE(4, 4, shortTile4(tile, src, stride, rgb565x4))
  shortTile(tile, rgba, x, y, w, h, [](const U8* t) {
    U32 p = word(t);
    return (p & 0xF8) << 8 | (p >> 5 & 0x7E0) | (p >> 19 & 0x1F);
  });
}

void swizzleTileRGB5A3(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w,
                       U32 h) {
  KALVO_WHOLE_TILE(4, 4, shortTile4(tile, src, stride, rgb5a3x4))
  shortTile(tile, rgba, x, y, w, h,
            [](const U8* t) {
              // Both forms, then a select: alphas vary texel to texel, a branch would mispredict.
              U32 p = word(t);
              U32 opaque = 0x8000 | (p & 0xF8) << 7 | (p >> 6 & 0x3E0) | (p >> 19 & 0x1F);
              U32 clear = (p >> 29) << 12 | (p & 0xF0) << 4 | (p >> 8 & 0xF0) | (p >> 20 & 0xF);
              U32 m = 0u - (U32)(p >= TEXEL_RGB5A3_OPAQUE_ALPHA << 24);
              return (opaque & m) | (clear & ~m);
            });
}

void swizzleTileRGBA8(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w,
                      U32 h) {
  // Alpha-red pairs of all 16 texels, then green-blue pairs. In a lane's low 16 bits rotl(p, 8)
  // is a | r << 8 and p >> 8 is g | b << 8: stored little-endian, the bytes a, r and g, b.
  KALVO_WHOLE_TILE(4, 4, {
    const __m128i lo = _mm_set1_epi32(0xFFFF);
    for (U32 r = 0; r < 4; r += 2, src += 2 * stride) {
      __m128i p0 = row4(src), p1 = row4(src + stride);
      __m128i ar0 = _mm_and_si128(_mm_or_si128(_mm_slli_epi32(p0, 8), _mm_srli_epi32(p0, 24)), lo);
      __m128i ar1 = _mm_and_si128(_mm_or_si128(_mm_slli_epi32(p1, 8), _mm_srli_epi32(p1, 24)), lo);
      store16(tile + r * 8, pack16(ar0, ar1));
      store16(tile + 32 + r * 8,
              pack16(_mm_and_si128(_mm_srli_epi32(p0, 8), lo), _mm_and_si128(_mm_srli_epi32(p1, 8), lo)));
    }
  })
  walkTile<4, 4>(rgba, x, y, w, h, [&](U32 r, U32 c, const U8* t) {
    U8* ar = tile + r * 8 + c * 2;
    ar[0] = t[3];
    ar[1] = t[0];
    ar[32] = t[1];
    ar[33] = t[2];
  });
}

void swizzleTileC4(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h) {
  // The index is the red byte; its low nibble is the C4 index.
  nibbleTile(tile, rgba, x, y, w, h, [](const U8* t) { return (U32)(t[0] << 4) & 0xF0; });
}

void swizzleTileC8(const TWiiglTexture*, U8* tile, const U8* rgba, U32 x, U32 y, U32 w, U32 h) {
  byteTile<4>(tile, rgba, x, y, w, h, [](const U8* t) { return (U32)t[0]; });
}

void swizzleTileCMPR(const TWiiglTexture* tex, U8* tile, const U8* rgba, U32 x, U32 y, U32 w,
                     U32 h) {
  // Four blocks: top-left, top-right, bottom-left, bottom-right. A block wholly outside the level
  // has no texels and encodes as the key colour with every index 0.
  bool alpha = (tex->flags & WIIGL_TEX_HAS_ALPHA) != 0;
  size_t stride = (size_t)w * 4;
  for (U32 b = 0; b < 4; ++b) {
    U32 bx = x + (b & 1) * 4, by = y + (b >> 1) * 4;
    U32 cols = bx < w ? span(bx, w, 4) : 0, rows = by < h ? span(by, h, 4) : 0;
    if (!cols) rows = 0;
    if (!rows) cols = 0;
    const U8* src = rows ? rgba + (size_t)by * stride + (size_t)bx * 4 : rgba;
    encodeBlock(tile + b * 8, src, stride, cols, rows, alpha);
  }
}

TexelTileFn texelTileConverter(U32 fmt) {
  switch (fmt) {
    case GX_TF_I4: return swizzleTileI4;
    case GX_TF_I8: return swizzleTileI8;
    case GX_TF_IA4: return swizzleTileIA4;
    case GX_TF_IA8: return swizzleTileIA8;
    case GX_TF_RGB565: return swizzleTileRGB565;
    case GX_TF_RGB5A3: return swizzleTileRGB5A3;
    case GX_TF_RGBA8: return swizzleTileRGBA8;
    case GX_TF_C4: return swizzleTileC4;
    case GX_TF_C8: return swizzleTileC8;
    case GX_TF_CMPR: return swizzleTileCMPR;
    default: return nullptr;
  }
}

void swizzleTexture(TWiiglTexture* tex, const U8* rgba, U32 level) {
  TexelTileFn fn = texelTileConverter(tex->gxFormat);
  if (!fn || !tex->data || !rgba || level >= WIIGL_TEXTURE_MAX_LEVELS) return;
  U32 w = texelLevelSide(tex->width, level), h = texelLevelSide(tex->height, level);
  U64 offset = wiiglGetOffsetToMip(tex, level);
  U32 size = texelLevelSize(tex->gxFormat, w, h);
  if (offset + size > tex->dataSize) return;
  TileGeom g = tileGeom(tex->gxFormat);
  U8* dst = tex->data + offset;
  for (U32 y = 0; y < h; y += g.th)
    for (U32 x = 0; x < w; x += g.tw, dst += g.bytes) fn(tex, dst, rgba, x, y, w, h);
  DCFlushRangeNoSync(tex->data + offset, size);
}

#undef KALVO_WHOLE_TILE
