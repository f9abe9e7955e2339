// Texture images: tile layouts, decoding to 0xAARRGGBB, the palette memory (TMEM) and the
// bounded cache of decoded textures.
//
// Formats and their tile geometry: sdk/gx/gxTexFormats.def. Texel layouts (16-bit values
// big-endian): I4 and C4 the even texel in the high nibble; IA4 alpha in the high nibble; IA8
// bytes alpha, intensity; RGBA8 32 bytes of AR pairs, then 32 of GB pairs, texel order; C14X2
// the index in the low 14 bits; CMPR four 8-byte blocks TL, TR, BL, BR, a block colour0,
// colour1 (RGB565), then 32 bits of 2-bit indices, row 0 in the top byte, texel 0 in its top
// bits.
// Tiles run left to right, rows of tiles top to bottom; texels of a partial edge tile outside
// the level are stored but never read. Mip level n+1 halves both sizes (at least 1) and starts
// at the end of level n; every level is a whole number of tiles.
//
// Expansion to 8 bits replicates the top bits (5 -> x<<3|x>>2, 6 -> x<<2|x>>4, 4 -> x*17,
// 3 -> x<<5|x<<2|x>>1). Intensity formats give r = g = b = a = I (IA: a from the alpha field).
//
// A texture is decoded once, whole (every level it uses), into the cache; a draw samples the
// decoded texels. The reference build decodes each texel on its own straight from the tiles, and
// both give the same texels; its sampler decodes every texel it reads, per sample, from a copy of
// the tiles and palette that the cache entry takes when it is made (so that memory changed
// without an invalidation shows no more than in the decoded texels).
#include <math.h>
#include <string.h>
#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "sdk/gd/gdSample_local.h"

namespace gd {

namespace {

struct TileGeom {
  u8 tw, th, bytes;
  bool paletted, decoded;  // decoded: a listed format (every one has a decoder below)
};

// The format list (sdk/gx/gxTexFormats.def) by format number. A number that is not listed has
// no decoder: it samples zero and is sized as 8 x 8 texels in 32 bytes.
struct FormatTable {
  TileGeom f[16];
  constexpr FormatTable() : f{} {
    for (TileGeom& t : f) t = {8, 8, 32, false, false};
#define GX_TEX_FORMAT(id, name, tileWidth, tileHeight, tileBytes, bitsPerTexel, paletted) \
  f[id] = {tileWidth, tileHeight, tileBytes, paletted != 0, true};
#include "sdk/gx/gxTexFormats.def"
#undef GX_TEX_FORMAT
  }
};
constexpr FormatTable kFormats;

inline TileGeom tileGeom(u32 fmt) { return fmt < 16 ? kFormats.f[fmt] : TileGeom{8, 8, 32, false, false}; }
bool hasDecoder(u32 fmt) { return tileGeom(fmt).decoded; }
bool paletted(u32 fmt) { return tileGeom(fmt).paletted; }

inline u32 be16(const u8* p) { return (u32)p[0] << 8 | p[1]; }
inline u32 x4(u32 v) { return v * 17; }
inline u32 x5(u32 v) { return v << 3 | v >> 2; }
inline u32 x6(u32 v) { return v << 2 | v >> 4; }
inline u32 x3(u32 v) { return v << 5 | v << 2 | v >> 1; }
inline u32 argb(u32 a, u32 r, u32 g, u32 b) { return a << 24 | r << 16 | g << 8 | b; }
inline u32 gray(u32 a, u32 i) { return argb(a, i, i, i); }

inline u32 rgb565(u32 v) { return argb(255, x5(v >> 11), x6((v >> 5) & 63), x5(v & 31)); }
inline u32 rgb5a3(u32 v) {
  if (v & 0x8000) return argb(255, x5((v >> 10) & 31), x5((v >> 5) & 31), x5(v & 31));
  return argb(x3((v >> 12) & 7), x4((v >> 8) & 15), x4((v >> 4) & 15), x4(v & 15));
}
inline u32 ia8(u32 v) { return gray(v >> 8, v & 0xFF); }

// One palette entry (in TMEM, big-endian) in palette format pf: 0 IA8, 1 RGB565, 2 RGB5A3.
inline u32 paletteColor(const u8* tlut, u32 pf, u32 index) {
  u32 v = be16(tlut + index * 2);
  return pf == 0 ? ia8(v) : pf == 1 ? rgb565(v) : pf == 2 ? rgb5a3(v) : 0;
}

// The four colours of a CMPR block; index 3 of a three-colour block is transparent black.
void cmprPalette(const u8* blk, u32 out[4]) {
  u32 c0 = be16(blk), c1 = be16(blk + 2);
  u32 a = rgb565(c0), b = rgb565(c1);
  u32 ar = (a >> 16) & 255, ag = (a >> 8) & 255, ab = a & 255;
  u32 br = (b >> 16) & 255, bg = (b >> 8) & 255, bb = b & 255;
  out[0] = a;
  out[1] = b;
  if (c0 > c1) {
    out[2] = argb(255, (2 * ar + br) / 3, (2 * ag + bg) / 3, (2 * ab + bb) / 3);
    out[3] = argb(255, (ar + 2 * br) / 3, (ag + 2 * bg) / 3, (ab + 2 * bb) / 3);
  } else {
    out[2] = argb(255, (ar + br) / 2, (ag + bg) / 2, (ab + bb) / 2);
    out[3] = 0;
  }
}

// Texel (x, y) of a level straight from its tiles (the reference decoder).
u32 decodeTexel(const u8* src, u32 fmt, u32 w, u32 x, u32 y, const u8* tlut, u32 pf) {
  TileGeom t = tileGeom(fmt);
  u32 tilesX = (w + t.tw - 1) / t.tw;
  const u8* tile = src + ((size_t)(y / t.th) * tilesX + x / t.tw) * t.bytes;
  u32 i = (y % t.th) * t.tw + x % t.tw;  // texel number inside the tile
  switch (fmt) {
    case 0: { u32 v = x4((tile[i >> 1] >> ((i & 1) ? 0 : 4)) & 15); return gray(v, v); }
    case 1: return gray(tile[i], tile[i]);
    case 2: return gray(x4(tile[i] >> 4), x4(tile[i] & 15));
    case 3: return ia8(be16(tile + 2 * i));
    case 4: return rgb565(be16(tile + 2 * i));
    case 5: return rgb5a3(be16(tile + 2 * i));
    case 6: return argb(tile[2 * i], tile[2 * i + 1], tile[32 + 2 * i], tile[33 + 2 * i]);
    case 8: return paletteColor(tlut, pf, (tile[i >> 1] >> ((i & 1) ? 0 : 4)) & 15);
    case 9: return paletteColor(tlut, pf, tile[i]);
    case 10: return paletteColor(tlut, pf, be16(tile + 2 * i) & 0x3FFF);
    case 14: {
      u32 bx = (x % 8) / 4, by = (y % 8) / 4;
      const u8* blk = tile + (by * 2 + bx) * 8;
      u32 pal[4];
      cmprPalette(blk, pal);
      u32 row = blk[4 + (y % 4)];
      return pal[(row >> (6 - 2 * (x % 4))) & 3];
    }
    default: return 0;
  }
}

// A whole level, tile by tile (the fast decoder). out has w x h texels, rows of w.
void decodeLevel(const u8* src, u32 fmt, u32 w, u32 h, const u8* tlut, u32 pf, u32* out) {
  TileGeom t = tileGeom(fmt);
  u32 tilesX = (w + t.tw - 1) / t.tw, tilesY = (h + t.th - 1) / t.th;
  u32 tmp[64];
  for (u32 ty = 0; ty < tilesY; ++ty) {
    for (u32 tx = 0; tx < tilesX; ++tx, src += t.bytes) {
      u32 n = (u32)t.tw * t.th;
      switch (fmt) {
        case 0: for (u32 i = 0; i < n; ++i) { u32 v = x4((src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15); tmp[i] = gray(v, v); } break;
        case 1: for (u32 i = 0; i < n; ++i) tmp[i] = gray(src[i], src[i]); break;
        case 2: for (u32 i = 0; i < n; ++i) tmp[i] = gray(x4(src[i] >> 4), x4(src[i] & 15)); break;
        case 3: for (u32 i = 0; i < n; ++i) tmp[i] = ia8(be16(src + 2 * i)); break;
        case 4: for (u32 i = 0; i < n; ++i) tmp[i] = rgb565(be16(src + 2 * i)); break;
        case 5: for (u32 i = 0; i < n; ++i) tmp[i] = rgb5a3(be16(src + 2 * i)); break;
        case 6: for (u32 i = 0; i < n; ++i) tmp[i] = argb(src[2 * i], src[2 * i + 1], src[32 + 2 * i], src[33 + 2 * i]); break;
        case 8: for (u32 i = 0; i < n; ++i) tmp[i] = paletteColor(tlut, pf, (src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15); break;
        case 9: for (u32 i = 0; i < n; ++i) tmp[i] = paletteColor(tlut, pf, src[i]); break;
        case 10: for (u32 i = 0; i < n; ++i) tmp[i] = paletteColor(tlut, pf, be16(src + 2 * i) & 0x3FFF); break;
        case 14:
          for (u32 b = 0; b < 4; ++b) {
            const u8* blk = src + b * 8;
            u32 pal[4];
            cmprPalette(blk, pal);
            for (u32 r = 0; r < 4; ++r)
              for (u32 c = 0; c < 4; ++c)
                tmp[((b >> 1) * 4 + r) * 8 + (b & 1) * 4 + c] = pal[(blk[4 + r] >> (6 - 2 * c)) & 3];
          }
          break;
        default: memset(tmp, 0, sizeof tmp); break;
      }
      u32 x0 = tx * t.tw, y0 = ty * t.th;
      u32 cw = w - x0 < t.tw ? w - x0 : t.tw, ch = h - y0 < t.th ? h - y0 : t.th;
      for (u32 r = 0; r < ch; ++r) memcpy(out + (size_t)(y0 + r) * w + x0, tmp + r * t.tw, cw * 4);
    }
  }
}

// Cache bounds: entries and decoded bytes. The least recently used entry goes first.
constexpr u32 kCacheEntries = 64;
constexpr u64 kCacheBytes = 48ull << 20;

}  // namespace

u32 texLevelBytes(u32 fmt, u32 w, u32 h) {
  TileGeom t = tileGeom(fmt);
  return ((w + t.tw - 1) / t.tw) * ((h + t.th - 1) / t.th) * t.bytes;
}

u32 texNaturalLevels(u32 w, u32 h) {
  u32 n = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    ++n;
  }
  return n;
}

u64 texChainBytes(u32 fmt, u32 w, u32 h, u32 levels) {
  u64 total = 0;
  for (u32 l = 0; l < levels; ++l) {
    total += texLevelBytes(fmt, w, h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  return total;
}

void texInvalidateAll(Gpu& g) {
  for (u32 i = 0; i < g.texCache.size; ++i) free(g.texCache.data[i].texels);
  g.texCache.size = 0;
  g.texCacheBytes = 0;
  g.dirty |= GD_DIRTY_TEV;  // the draw state holds texel pointers into dropped entries
}

namespace {
void dropEntry(Gpu& g, u32 i) {
  g.dirty |= GD_DIRTY_TEV;
  TexEntry& e = g.texCache.data[i];
  g.texCacheBytes -= e.bytes;
  free(e.texels);
  e = g.texCache.data[--g.texCache.size];
}
// Drops the least recently used entry that is not pinned (used by the draw being compiled);
// false when every entry is pinned.
bool dropLeastRecent(Gpu& g) {
  u32 lru = ~0u;
  for (u32 i = 0; i < g.texCache.size; ++i) {
    u64 use = g.texCache.data[i].lastUse;
    if (use >= g.texPin) continue;
    if (lru == ~0u || use < g.texCache.data[lru].lastUse) lru = i;
  }
  if (lru == ~0u) return false;
  dropEntry(g, lru);
  return true;
}
}  // namespace

void texInvalidateRange(Gpu& g, u32 addr, u32 size) {
  for (u32 i = 0; i < g.texCache.size;) {
    const TexEntry& e = g.texCache.data[i];
    if ((u64)e.addr < (u64)addr + size && (u64)addr < (u64)e.addr + e.extent) dropEntry(g, i);
    else ++i;
  }
}

void tlutLoad(Gpu& g, u32 value) {
  u32 src = g.bp[TLUT_SRC] << 5;
  u64 size = (u64)bits(value, 10, 11) * 32;
  u64 dst = (u64)bits(value, 0, 10) * 512;
  const u8* p = physRead(g, src, size);
  if (!p || dst + size > kTmemBytes) {
    fault(g, F_ADDRESS, "palette", src);
    return;
  }
  memcpy(g.tmem + dst, p, size);
  // Decoded paletted textures may use the entries just replaced.
  for (u32 i = 0; i < g.texCache.size;) {
    if (paletted(g.texCache.data[i].fmt)) dropEntry(g, i);
    else ++i;
  }
}

const Texture* textureFor(Gpu& g, u32 map) {
  u32 o = map & 3, hi = map >= 4;
  u32 mode0 = g.bp[(hi ? TX_MODE0_4 : TX_MODE0) + o], mode1 = g.bp[(hi ? TX_MODE1_4 : TX_MODE1) + o];
  u32 img0 = g.bp[(hi ? TX_IMAGE0_4 : TX_IMAGE0) + o], img3 = g.bp[(hi ? TX_IMAGE3_4 : TX_IMAGE3) + o];
  u32 tlut = g.bp[(hi ? TX_TLUT_4 : TX_TLUT) + o];
  u32 w = bits(img0, 0, 10) + 1, h = bits(img0, 10, 10) + 1, fmt = bits(img0, 20, 4);
  u32 addr = img3 << 5;
  // Levels: only the mip filters (min >= 2) read past level 0; the maximum LOD is in 1/16 levels.
  u32 levels = 1;
  if (bits(mode0, 5, 3) >= 2) {
    levels = (bits(mode1, 8, 8) + 15) / 16 + 1;
    u32 natural = texNaturalLevels(w, h);
    if (levels > natural) levels = natural;
  }
  u32 pmem = bits(tlut, 0, 10) * 512, pf = bits(tlut, 10, 2);
  if (!paletted(fmt)) pmem = pf = 0;

  for (u32 i = 0; i < g.texCache.size; ++i) {
    TexEntry& e = g.texCache.data[i];
    if (e.addr == addr && e.fmt == fmt && e.w == w && e.h == h && e.levels == levels && e.pmem == pmem &&
        e.pf == pf) {
      e.lastUse = ++g.texClock;
      GD_FRAME_STAT(g, texCacheHits, 1);
      return &e.tex;
    }
  }

  // A new entry; refused textures are cached too (as zero texels) so the fault is counted once.
  while (g.texCache.size >= kCacheEntries) {
    if (!dropLeastRecent(g)) break;
  }
  TexEntry e{};
  e.addr = addr;
  e.fmt = fmt;
  e.w = w;
  e.h = h;
  e.levels = levels;
  e.pmem = pmem;
  e.pf = pf;
  e.lastUse = ++g.texClock;
  u64 extent = texChainBytes(fmt, w, h, levels);
  e.extent = (u32)extent;
  const u8* src = physRead(g, addr, extent);
  e.tex.levels = levels;
  e.tex.valid = src && hasDecoder(fmt);
  if (!src) fault(g, F_ADDRESS, "texture image", addr);
  u64 texels = 0;
  for (u32 l = 0, lw = w, lh = h; l < levels; ++l) {
    texels += (u64)lw * lh;
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
  }
  e.bytes = (u32)(texels * 4);
  // The reference path keeps a copy of the tiles and the palette (the 16384 entries a C14X2 index
  // can reach) to decode from per sample: a copy, so that memory or palette changes without an
  // invalidation show no more than in the decoded texels.
  const u32 palBytes = paletted(fmt) ? 0x8000u : 0u;
  bool tiles = g.reference && e.tex.valid;
  u32 decoded = e.bytes;
  if (tiles) e.bytes += (u32)extent + palBytes;
  while (g.texCache.size && g.texCacheBytes + e.bytes > kCacheBytes) {
    if (!dropLeastRecent(g)) break;  // the maps of one draw may exceed the bound together
  }
  e.texels = (u32*)malloc(e.bytes);
  if (!e.texels) abort();  // like every GPU buffer: no neutral value for lost memory
  const u8* pal = g.tmem + pmem;
  u8* copy = (u8*)e.texels + decoded;
  e.tex.fromTiles = tiles;
  e.tex.fmt = fmt;
  e.tex.pf = pf;
  e.tex.tlut = nullptr;
  if (tiles) {
    memcpy(copy, src, extent);
    if (palBytes) {
      memcpy(copy + extent, pal, palBytes);
      e.tex.tlut = copy + extent;
    }
  }
  u32* out = e.texels;
  for (u32 l = 0, lw = w, lh = h; l < levels; ++l) {
    e.tex.level[l] = {out, lw, lh, tiles ? copy : nullptr, (f32)lw, (f32)lh, (s32)lh - 1, (s32)(out - e.texels)};
    if (!e.tex.valid) {
      memset(out, 0, (size_t)lw * lh * 4);
    } else if (g.reference) {
      for (u32 y = 0; y < lh; ++y)
        for (u32 x = 0; x < lw; ++x) out[(size_t)y * lw + x] = decodeTexel(src, fmt, lw, x, y, pal, pf);
    } else {
      decodeLevel(src, fmt, lw, lh, pal, pf, out);
    }
    src = e.tex.valid ? src + texLevelBytes(fmt, lw, lh) : src;
    copy += tiles ? texLevelBytes(fmt, lw, lh) : 0;
    out += (size_t)lw * lh;
    lw = lw > 1 ? lw / 2 : 1;
    lh = lh > 1 ? lh / 2 : 1;
  }
  e.tex.uniform = e.tex.valid && !tiles;
  for (u64 i = 1; i < texels && e.tex.uniform; ++i) e.tex.uniform = e.texels[i] == e.texels[0];
  ++g.counters.texDecodes;
  GD_FRAME_STAT(g, texDecodes, 1);
  g.texCache.push(e);
  g.texCacheBytes += e.bytes;
  TexEntry& stored = g.texCache.data[g.texCache.size - 1];
  // Level pointers point into the entry's own buffer, which moves with it only by value.
  return &stored.tex;
}

void samplerFor(const Gpu& g, u32 map, Sampler& out) {
  u32 o = map & 3, hi = map >= 4;
  u32 m0 = g.bp[(hi ? TX_MODE0_4 : TX_MODE0) + o], m1 = g.bp[(hi ? TX_MODE1_4 : TX_MODE1) + o];
  out.wrapS = (u8)bits(m0, 0, 2);
  out.wrapT = (u8)bits(m0, 2, 2);
  out.magLinear = bits(m0, 4, 1) != 0;
  out.min = (u8)bits(m0, 5, 3);
  out.edgeLod = bits(m0, 8, 1) != 0;
  out.bias = (f32)(s32)(s8)bits(m0, 9, 8) / 32.0f;
  out.minLod = (f32)bits(m1, 0, 8) / 16.0f;
  out.maxLod = (f32)bits(m1, 8, 8) / 16.0f;
}

namespace {

// Texel index along one axis after the wrap mode (0 clamp, 1 repeat, 2 mirror; 3 acts as clamp).
inline u32 wrapIndex(s32 i, u32 n, u32 mode) {
  if (mode == 1) {
    if ((n & (n - 1)) == 0) return (u32)i & (n - 1);  // power of two: the same as the modulo
    s32 m = i % (s32)n;
    return (u32)(m < 0 ? m + (s32)n : m);
  }
  if (mode == 2) {
    s32 p = 2 * (s32)n, m = i % p;
    if (m < 0) m += p;
    return (u32)(m >= (s32)n ? p - 1 - m : m);
  }
  return (u32)(i < 0 ? 0 : (i >= (s32)n ? (s32)n - 1 : i));
}

// A texel coordinate in 1/256 texel, bounded so that the integer maths cannot overflow (any
// coordinate that far out wraps or clamps like one within the bound); NaN reads as 0.
inline s32 fixCoord(f32 v) {
  if (!(v > -8388608.0f)) return v != v ? 0 : -(1 << 30);
  if (v >= 8388608.0f) return 1 << 30;  // 2^23 * 256 would not fit
  f32 x = v * 256.0f;
  s32 i = (s32)x;  // toward zero, then down for negative fractions: floor
  return i - (x < (f32)i ? 1 : 0);
}

// Per channel (x (256 - f) + y f + 128) >> 8 for f in 0..256: two channels at a time in 16-bit
// lanes (at most 255 * 256 + 128 < 2^16, so no lane carries into the next).
inline u32 lerp8(u32 a, u32 b, u32 f) {
  u32 g = 256 - f;
  u32 lo = ((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8;
  u32 hi = (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) >> 8;
  return (lo & 0x00FF00FFu) | ((hi & 0x00FF00FFu) << 8);
}

// Texel (x, y) of a level: decoded already, or (TILES) decoded now from the entry's tile copy.
template <bool TILES>
inline u32 texel(const Texture& tex, const TexLevel& l, u32 x, u32 y) {
  if (TILES) return decodeTexel(l.tiles, tex.fmt, l.w, x, y, tex.tlut, tex.pf);
  return l.texels[(size_t)y * l.w + x];
}

template <bool TILES>
u32 sampleLevel(const Texture& tex, const TexLevel& l, const Sampler& sp, f32 s, f32 t, bool linear) {
  if (!linear) {
    s32 u = fixCoord(s * (f32)l.w) >> 8, v = fixCoord(t * (f32)l.h) >> 8;
    return texel<TILES>(tex, l, wrapIndex(u, l.w, sp.wrapS), wrapIndex(v, l.h, sp.wrapT));
  }
  s32 fu = fixCoord(s * (f32)l.w - 0.5f), fv = fixCoord(t * (f32)l.h - 0.5f);
  s32 u0 = fu >> 8, v0 = fv >> 8;
  u32 fx = (u32)fu & 255, fy = (u32)fv & 255;
  u32 x0 = wrapIndex(u0, l.w, sp.wrapS), x1 = wrapIndex(u0 + 1, l.w, sp.wrapS);
  u32 y0 = wrapIndex(v0, l.h, sp.wrapT), y1 = wrapIndex(v0 + 1, l.h, sp.wrapT);
  return lerp8(lerp8(texel<TILES>(tex, l, x0, y0), texel<TILES>(tex, l, x1, y0), fx),
               lerp8(texel<TILES>(tex, l, x0, y1), texel<TILES>(tex, l, x1, y1), fx), fy);
}

}  // namespace

namespace {

template <bool TILES>
u32 sampleWith(const Texture& tex, const Sampler& sp, f32 s, f32 t, f32 lod) {
  f32 l = lod + sp.bias;
  if (!(l >= sp.minLod)) l = sp.minLod;  // NaN too
  if (l > sp.maxLod) l = sp.maxLod;
  if (l <= 0.0f || sp.min < 2) return sampleLevel<TILES>(tex, tex.level[0], sp, s, t, l <= 0.0f ? sp.magLinear : sp.min == 1);
  f32 last = (f32)(tex.levels - 1);
  if (l > last) l = last;
  bool linear = sp.min == 3 || sp.min == 5;  // linear within a level
  if (sp.min <= 3) {                         // nearest level
    u32 n = (u32)(l + 0.5f);
    return sampleLevel<TILES>(tex, tex.level[n], sp, s, t, linear);
  }
  u32 n = (u32)l;
  u32 f = (u32)((l - (f32)n) * 256.0f + 0.5f);
  u32 a = sampleLevel<TILES>(tex, tex.level[n], sp, s, t, linear);
  if (f == 0 || n + 1 >= tex.levels) return a;
  return lerp8(a, sampleLevel<TILES>(tex, tex.level[n + 1], sp, s, t, linear), f);
}

}  // namespace

u32 sampleTexture(const Texture& tex, const Sampler& sp, f32 s, f32 t, f32 lod) {
  if (!tex.valid) return 0;
  return tex.fromTiles ? sampleWith<true>(tex, sp, s, t, lod) : sampleWith<false>(tex, sp, s, t, lod);
}

// The quad sampler: sampleWith's arithmetic for four pixels at once, lane k doing exactly the
// scalar operations of pixel k (IEEE single lanes, integer lanes), so the bits are the same. The
// LOD and the levels it picks are the quad's, taken once; the wrap of each axis is a template
// argument: clamp (modes 0 and 3), a power-of-two repeat (a mask; every level of a power-of-two
// texture is one), or any other (wrapIndex per lane).
namespace {

typedef f32 f4 __attribute__((vector_size(16)));
typedef s32 i4 __attribute__((vector_size(16)));
typedef u32 u4 __attribute__((vector_size(16)));
typedef u16 h8 __attribute__((vector_size(16)));

inline i4 splat(s32 v) { return (i4){v, v, v, v}; }

// fixCoord per lane (out-of-range lanes are converted from 0 and then replaced).
inline i4 fixCoord4(f4 v) {
  const f4 zero = {0, 0, 0, 0};
  i4 low = ~(v > -8388608.0f), high = v >= 8388608.0f, nan = v != v;
  f4 x = (low | high) ? zero : v;
  x = x * 256.0f;
  i4 i = __builtin_convertvector(x, i4);
  i += x < __builtin_convertvector(i, f4);  // a true lane is -1: floor of a negative fraction
  i = high ? splat(1 << 30) : i;
  return low ? (nan ? splat(0) : splat(-(1 << 30))) : i;
}

template <int W>
inline i4 wrap4(i4 i, u32 n, u32 mode) {
  if (W == W_CLAMP) {
    i = i < 0 ? splat(0) : i;
    return i >= (s32)n ? splat((s32)n - 1) : i;
  }
  if (W == W_POW2) return i & (s32)(n - 1);
  i4 o;
  for (int k = 0; k < 4; ++k) o[k] = (s32)wrapIndex(i[k], n, mode);
  return o;
}

// wrap4 of two index vectors along one axis. Clamping takes both at once in 16-bit lanes: the
// pack saturates values beyond +-32767, and the bounds 0 and n - 1 (n <= 1024) lie inside, so the
// clamped values are the same.
template <int W>
inline void wrapPair4(i4 a, i4 b, u32 n, u32 mode, i4& ra, i4& rb) {
#ifdef __SSE2__
  if (W == W_CLAMP) {
    __m128i p = _mm_packs_epi32((__m128i)a, (__m128i)b);
    p = _mm_min_epi16(_mm_max_epi16(p, _mm_setzero_si128()), _mm_set1_epi16((s16)(n - 1)));
    ra = (i4)_mm_srai_epi32(_mm_unpacklo_epi16(p, p), 16);
    rb = (i4)_mm_srai_epi32(_mm_unpackhi_epi16(p, p), 16);
    return;
  }
#endif
  ra = wrap4<W>(a, n, mode);
  rb = wrap4<W>(b, n, mode);
}

inline u4 lerp8x4(u4 a, u4 b, u4 f) {
  lerpChannels<u4, h8>(a, b, f);
  return a;
}

#ifdef __SSE2__
// The same lerp in 16-bit lanes of the channels themselves: one pixel's four channels per four
// lanes, so three lerps of a bilinear sample stay unpacked until the one pack at the end.
struct Wide { __m128i lo, hi; };  // pixels 0-1, pixels 2-3
inline Wide widen(u4 x) {
  __m128i v = (__m128i)x, z = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(v, z), _mm_unpackhi_epi8(v, z)};
}
inline Wide weights(u4 f) {
  __m128i v = (__m128i)(f | f << 16);
  return {_mm_unpacklo_epi32(v, v), _mm_unpackhi_epi32(v, v)};
}
inline __m128i lerp16(__m128i a, __m128i b, __m128i f) {
  __m128i g = _mm_sub_epi16(_mm_set1_epi16(256), f);
  __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, g), _mm_mullo_epi16(b, f)), _mm_set1_epi16(128));
  return _mm_srli_epi16(v, 8);
}
inline Wide lerpWide(Wide a, Wide b, Wide f) { return {lerp16(a.lo, b.lo, f.lo), lerp16(a.hi, b.hi, f.hi)}; }
inline u4 narrow(Wide w) { return (u4)_mm_packus_epi16(w.lo, w.hi); }
#endif

// The bilinear blend of four texels per lane: across by fx, then down by fy.
inline u4 bilerp4(u4 a, u4 b, u4 c, u4 d, u4 fx, u4 fy) {
#ifdef __SSE2__
  Wide wx = weights(fx);
  return narrow(lerpWide(lerpWide(widen(a), widen(b), wx), lerpWide(widen(c), widen(d), wx), weights(fy)));
#else
  return lerp8x4(lerp8x4(a, b, fx), lerp8x4(c, d, fx), fy);
#endif
}

// The texels at indices i of a level: one load when they are four neighbours of a row.
__attribute__((always_inline)) inline u4 texels4(const u32* tx, i4 i) {
  alignas(16) s32 I[4];
  memcpy(I, &i, sizeof I);
#ifdef __SSE2__
  const i4 step = {0, 1, 2, 3};
  if (_mm_movemask_epi8((__m128i)(i - I[0] == step)) == 0xFFFF) return (u4)_mm_loadu_si128((const __m128i*)(tx + I[0]));
#endif
  return (u4){tx[I[0]], tx[I[1]], tx[I[2]], tx[I[3]]};
}

template <int WS, int WT>
__attribute__((always_inline)) inline u4 level4(const TexLevel& l, const Sampler& sp, f4 s, f4 t, bool linear) {
  // Indices leave the vectors through memory and the texels come back as whole vectors (a vector
  // load of four scalar stores would stall on store forwarding).
  const u32* tx = l.texels;
  size_t w = l.w;
  if (!linear) {
    i4 x = wrap4<WS>(fixCoord4(s * (f32)l.w) >> 8, l.w, sp.wrapS);
    i4 y = wrap4<WT>(fixCoord4(t * (f32)l.h) >> 8, l.h, sp.wrapT);
    return texels4(tx, y * (s32)w + x);  // indices below 2^20
  }
  i4 fu = fixCoord4(s * (f32)l.w - 0.5f), fv = fixCoord4(t * (f32)l.h - 0.5f);
  i4 u0 = fu >> 8, v0 = fv >> 8;
  u4 fx = (u4)fu & 255u, fy = (u4)fv & 255u;
#ifdef __SSE2__
  // Sample points on texel centres (both weights zero, as where a screen-aligned rectangle maps
  // one texel to a pixel): each lerp with weight 0 gives its first texel exactly, so the sample is
  // the one texel (x0, y0), and four of a row in one load when they follow each other.
  if (_mm_movemask_epi8((__m128i)((fx | fy) == 0u)) == 0xFFFF) {
    i4 x = wrap4<WS>(u0, l.w, sp.wrapS), y = wrap4<WT>(v0, l.h, sp.wrapT);
    return texels4(tx, y * (s32)w + x);
  }
#endif
  i4 x0, x1, y0, y1;
  wrapPair4<WS>(u0, u0 + 1, l.w, sp.wrapS, x0, x1);
  wrapPair4<WT>(v0, v0 + 1, l.h, sp.wrapT, y0, y1);
  // Texel indices in the level (below 2^20, so 32-bit lanes hold them).
  i4 o0 = y0 * (s32)l.w, o1 = y1 * (s32)l.w;
  i4 ia = o0 + x0, ic = o1 + x0;
  alignas(16) s32 A[4], C[4];
  memcpy(A, &ia, sizeof A);
  memcpy(C, &ic, sizeof C);
#ifdef __SSE2__
  // Where every lane's right texel follows its left one in the row (no wrap or clamp between
  // them), each pair is one 8-byte load; the same texels either way.
  if (_mm_movemask_epi8((__m128i)(x1 - x0 == 1)) == 0xFFFF) {
    auto pairs = [&](const s32* at, u4& left, u4& right) {
      __m128i p01 = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(tx + at[0])),
                                       _mm_loadl_epi64((const __m128i*)(tx + at[1])));
      __m128i p23 = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(tx + at[2])),
                                       _mm_loadl_epi64((const __m128i*)(tx + at[3])));
      left = (u4)_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(2, 0, 2, 0)));
      right = (u4)_mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p01), _mm_castsi128_ps(p23), _MM_SHUFFLE(3, 1, 3, 1)));
    };
    u4 a, b, c, d;
    pairs(A, a, b);
    pairs(C, c, d);
    return bilerp4(a, b, c, d, fx, fy);
  }
#endif
  i4 ib = o0 + x1, id = o1 + x1;
  alignas(16) s32 B[4], D[4];
  memcpy(B, &ib, sizeof B);
  memcpy(D, &id, sizeof D);
  u4 a = {tx[A[0]], tx[A[1]], tx[A[2]], tx[A[3]]};
  u4 b = {tx[B[0]], tx[B[1]], tx[B[2]], tx[B[3]]};
  u4 c = {tx[C[0]], tx[C[1]], tx[C[2]], tx[C[3]]};
  u4 d = {tx[D[0]], tx[D[1]], tx[D[2]], tx[D[3]]};
  return bilerp4(a, b, c, d, fx, fy);
}

#ifdef __SSE2__
// Bilinear samples of two levels a and b (the two of a mip-linear sample) at the quad's four
// points, eight lanes at once (AVX2): lanes 0-3 level a, 4-7 level b.
template <int WS, int WT>
__attribute__((target("avx2"), noinline)) void levelPair8(const TexLevel& a, const TexLevel& b, const f4* s,
                                                          const f4* t, u4* ra, u4* rb) {
  __m256i r = levels8<WS, WT>(a.texels - a.off, a, b, _mm256_set_m128(*s, *s), _mm256_set_m128(*t, *t));
  *ra = (u4)_mm256_castsi256_si128(r);
  *rb = (u4)_mm256_extracti128_si256(r, 1);
}

// The quad-pair sampler (QuadPairSampleFn) of trilinear filtering: trilinearPair8.
template <int WS, int WT>
__attribute__((target("avx2"))) void samplePairTrilinear(const Texture& tex, const Sampler& sp, const f32* s,
                                                         const f32* t, const f32* lod, u32* out) {
  _mm256_storeu_si256((__m256i*)out, trilinearPair8<WS, WT>(tex, sp, _mm256_loadu_ps(s), _mm256_loadu_ps(t), lod[0], lod[1]));
}
#endif

// WIDE: a mip-linear sample between two levels takes both in one pass of levelPair8.
template <int WS, int WT, bool WIDE = false>
u4 sampleQuadDecoded(const Texture& tex, const Sampler& sp, f4 s, f4 t, f32 lod) {
  u4 r;
  f32 l = lod + sp.bias;
  if (!(l >= sp.minLod)) l = sp.minLod;  // NaN too
  if (l > sp.maxLod) l = sp.maxLod;
  if (l <= 0.0f || sp.min < 2) {
    r = level4<WS, WT>(tex.level[0], sp, s, t, l <= 0.0f ? sp.magLinear : sp.min == 1);
  } else {
    f32 last = (f32)(tex.levels - 1);
    if (l > last) l = last;
    bool linear = sp.min == 3 || sp.min == 5;
    if (sp.min <= 3) {
      r = level4<WS, WT>(tex.level[(u32)(l + 0.5f)], sp, s, t, linear);
    } else {
      u32 n = (u32)l;
      u32 f = (u32)((l - (f32)n) * 256.0f + 0.5f);
      u4 fv = {f, f, f, f};
#ifdef __SSE2__
      if (WIDE && linear && f != 0 && n + 1 < tex.levels) {
        u4 rn;
        levelPair8<WS, WT>(tex.level[n], tex.level[n + 1], &s, &t, &r, &rn);
        return lerp8x4(r, rn, fv);
      }
#endif
      r = level4<WS, WT>(tex.level[n], sp, s, t, linear);
      if (f != 0 && n + 1 < tex.levels) r = lerp8x4(r, level4<WS, WT>(tex.level[n + 1], sp, s, t, linear), fv);
    }
  }
  return r;
}

// Textures sampled from their tiles (made on the reference path) and invalid ones: per pixel.
u4 sampleQuadEach(const Texture& tex, const Sampler& sp, f4 s, f4 t, f32 lod) {
  u4 r;
  for (int k = 0; k < 4; ++k) r[k] = sampleTexture(tex, sp, s[k], t[k], lod);
  return r;
}

// The row sampler: level4 on level 0, four points at a time, with the draw's one filter.
template <int WS, int WT, bool LINEAR>
void sampleRowDecoded(const Texture& tex, const Sampler& sp, const f32* s, const f32* t, u32 n, u32* out) {
  const TexLevel& l = tex.level[0];
  for (u32 i = 0; i < n; i += 4) {
    f4 vs, vt;
    memcpy(&vs, s + i, sizeof vs);
    memcpy(&vt, t + i, sizeof vt);
    u4 r = level4<WS, WT>(l, sp, vs, vt, LINEAR);
    memcpy(out + i, &r, sizeof r);
  }
}

#ifdef __SSE2__
// The row sampler eight points at a time (AVX2) for clamped and power-of-two repeated axes,
// where the eight samples are single texels that follow each other in a row of the level (near
// filtering, or bilinear weights both zero: see level4); any other eight go to level4, four at a
// time.
template <int WS, int WT, bool LINEAR>
__attribute__((target("avx2"))) void sampleRowWide(const Texture& tex, const Sampler& sp, const f32* s, const f32* t,
                                                   u32 n, u32* out) {
  const TexLevel& l = tex.level[0];
  const __m256 lw = _mm256_set1_ps((f32)l.w), lh = _mm256_set1_ps((f32)l.h), half = _mm256_set1_ps(0.5f);
  const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), lowBits = _mm256_set1_epi32(255);
  u32 i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 vs = _mm256_mul_ps(_mm256_loadu_ps(s + i), lw), vt = _mm256_mul_ps(_mm256_loadu_ps(t + i), lh);
    if (LINEAR) {
      vs = _mm256_sub_ps(vs, half);
      vt = _mm256_sub_ps(vt, half);
    }
    __m256i fu = fixCoord8(vs), fv = fixCoord8(vt);
    bool whole = true;
    if (LINEAR) whole = _mm256_testz_si256(_mm256_or_si256(fu, fv), lowBits);
    if (whole) {
      __m256i x = wrap8<WS>(_mm256_srai_epi32(fu, 8), l.w), y = wrap8<WT>(_mm256_srai_epi32(fv, 8), l.h);
      __m256i idx = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32((s32)l.w)), x);  // below 2^20
      s32 first = _mm256_cvtsi256_si32(idx);
      __m256i want = _mm256_add_epi32(_mm256_set1_epi32(first), step);
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(idx, want)) == -1) {
        _mm256_storeu_si256((__m256i*)(out + i), _mm256_loadu_si256((const __m256i*)(l.texels + first)));
        continue;
      }
      // Eight texels within the eight from the first (a magnified row, such as a half-size
      // plane drawn at twice its size): one load and a permutation, the same texels.
      const __m256i d = _mm256_sub_epi32(idx, _mm256_set1_epi32(first));
      if ((u64)first + 8 <= (u64)l.w * l.h && _mm256_testz_si256(d, _mm256_set1_epi32(~7))) {
        _mm256_storeu_si256((__m256i*)(out + i),
                            _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i*)(l.texels + first)), d));
        continue;
      }
    }
    sampleRowDecoded<WS, WT, LINEAR>(tex, sp, s + i, t + i, 8, out + i);
  }
  if (i < n) sampleRowDecoded<WS, WT, LINEAR>(tex, sp, s + i, t + i, n - i, out + i);
}
#endif

void sampleRowEach(const Texture& tex, const Sampler& sp, const f32* s, const f32* t, u32 n, u32* out) {
  for (u32 i = 0; i < n; ++i) out[i] = sampleTexture(tex, sp, s[i], t[i], 0.0f);
}

template <int WS>
QuadSampleFn pickT(int wt) {
  return wt == W_CLAMP ? sampleQuadDecoded<WS, W_CLAMP>
                       : (wt == W_POW2 ? sampleQuadDecoded<WS, W_POW2> : sampleQuadDecoded<WS, W_ANY>);
}

template <int WS, bool LINEAR>
RowSampleFn pickRowT(int wt) {
  return wt == W_CLAMP ? sampleRowDecoded<WS, W_CLAMP, LINEAR>
                       : (wt == W_POW2 ? sampleRowDecoded<WS, W_POW2, LINEAR> : sampleRowDecoded<WS, W_ANY, LINEAR>);
}

template <bool LINEAR>
RowSampleFn pickRow(int ws, int wt) {
  return ws == W_CLAMP ? pickRowT<W_CLAMP, LINEAR>(wt)
                       : (ws == W_POW2 ? pickRowT<W_POW2, LINEAR>(wt) : pickRowT<W_ANY, LINEAR>(wt));
}

}  // namespace

QuadSampleFn quadSampler(const Texture& tex, const Sampler& sp, bool wide) {
  if (!tex.valid || tex.fromTiles) return sampleQuadEach;
  int ws = wrapKind(sp.wrapS, tex.level[0].w), wt = wrapKind(sp.wrapT, tex.level[0].h);
#ifdef __SSE2__
  if (wide && sp.min == 5 && ws != W_ANY && wt != W_ANY)
    return ws == W_CLAMP ? (wt == W_CLAMP ? sampleQuadDecoded<W_CLAMP, W_CLAMP, true> : sampleQuadDecoded<W_CLAMP, W_POW2, true>)
                         : (wt == W_CLAMP ? sampleQuadDecoded<W_POW2, W_CLAMP, true> : sampleQuadDecoded<W_POW2, W_POW2, true>);
#endif
  return ws == W_CLAMP ? pickT<W_CLAMP>(wt) : (ws == W_POW2 ? pickT<W_POW2>(wt) : pickT<W_ANY>(wt));
}

QuadPairSampleFn quadPairSampler(const Texture& tex, const Sampler& sp, bool wide) {
#ifdef __SSE2__
  if (!wide || !tex.valid || tex.fromTiles || sp.min != 5 || !sp.magLinear) return nullptr;
  int ws = wrapKind(sp.wrapS, tex.level[0].w), wt = wrapKind(sp.wrapT, tex.level[0].h);
  if (ws == W_ANY || wt == W_ANY) return nullptr;
  return ws == W_CLAMP ? (wt == W_CLAMP ? samplePairTrilinear<W_CLAMP, W_CLAMP> : samplePairTrilinear<W_CLAMP, W_POW2>)
                       : (wt == W_CLAMP ? samplePairTrilinear<W_POW2, W_CLAMP> : samplePairTrilinear<W_POW2, W_POW2>);
#else
  (void)tex, (void)sp, (void)wide;
  return nullptr;
#endif
}

RowSampleFn rowSampler(const Texture& tex, const Sampler& sp, bool wide) {
  if (!tex.valid || tex.fromTiles) return sampleRowEach;
  int ws = wrapKind(sp.wrapS, tex.level[0].w), wt = wrapKind(sp.wrapT, tex.level[0].h);
#ifdef __SSE2__
  if (wide && ws != W_ANY && wt != W_ANY) {
    if (sp.magLinear)
      return ws == W_CLAMP ? (wt == W_CLAMP ? sampleRowWide<W_CLAMP, W_CLAMP, true> : sampleRowWide<W_CLAMP, W_POW2, true>)
                           : (wt == W_CLAMP ? sampleRowWide<W_POW2, W_CLAMP, true> : sampleRowWide<W_POW2, W_POW2, true>);
    return ws == W_CLAMP ? (wt == W_CLAMP ? sampleRowWide<W_CLAMP, W_CLAMP, false> : sampleRowWide<W_CLAMP, W_POW2, false>)
                         : (wt == W_CLAMP ? sampleRowWide<W_POW2, W_CLAMP, false> : sampleRowWide<W_POW2, W_POW2, false>);
  }
#else
  (void)wide;
#endif
  return sp.magLinear ? pickRow<true>(ws, wt) : pickRow<false>(ws, wt);
}

}  // namespace gd

using namespace gd;

u32 gdSampleTexture(GdGpu* g, u32 map, f32 s, f32 t, f32 lod) {
  if (map >= 8) return 0;
  Sampler sp;
  samplerFor(*g, map, sp);
  return sampleTexture(*textureFor(*g, map), sp, s, t, lod);
}

u32 gdPeekTexel(GdGpu* g, u32 map, u32 level, u32 x, u32 y) {
  if (map >= 8) return 0;
  const Texture* t = textureFor(*g, map);
  if (!t->valid || level >= t->levels) return 0;
  const TexLevel& l = t->level[level];
  if (x >= l.w || y >= l.h) return 0;
  return l.texels[(size_t)y * l.w + x];
}

u64 gdTextureBytes(u32 fmt, u32 w, u32 h, u32 levels) {
  return gd::hasDecoder(fmt) ? gd::texChainBytes(fmt, w, h, levels) : 0;
}
