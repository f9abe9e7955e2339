// Texture decoding: every format at odd sizes with mip chains, written by an independent Python
// writer (tools/texWriter.py), must decode to the writer's own expansion on both the tiled fast
// decoder and the per-texel reference decoder; the cache and its invalidation; refused images.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "arenaAlloc.h"
#include "gdStream.h"
#include "texWriterCases.h"
#include "sdk/gd/gpu.h"
#include "sdk/os/os.h"

namespace {

// Map `map` set to a texture at phys with the given levels; palette format pf at TMEM 0.
void setMap(GdStream& s, u32 map, u32 fmt, u32 w, u32 h, u32 phys, u32 levels, u32 pf = 0) {
  u32 o = map & 3, hi = map >= 4 ? 0x20 : 0;
  s.bp(0x80 + hi + o, (levels > 1 ? 2u : 0u) << 5);  // near-mip-near when there are mips
  s.bp(0x84 + hi + o, (levels - 1) * 16 << 8);
  s.bp(0x88 + hi + o, (w - 1) | (h - 1) << 10 | fmt << 20);
  s.bp(0x94 + hi + o, phys >> 5);
  s.bp(0x98 + hi + o, pf << 10);
}

void loadPalette(GdStream& s, u32 phys, u32 entries) {
  s.bp(0x64, phys >> 5);
  s.bp(0x65, ((entries + 15) / 16) << 10);
}

TEST(GdTexture, EveryFormatDecodesToTheWritersExpansion) {
  std::vector<TexCase> cases = writerCases();
  ASSERT_GT(cases.size(), 60u) << "expected tools/texWriter.py to run";
  for (int ref = 0; ref < 2; ++ref) {
    for (const TexCase& c : cases) {
      GdGpu* g = gdCreate();
      gdSetReferencePaths(g, ref);
      u8* data = (u8*)testArenaAlloc((u32)c.data.size() + 32);
      memcpy(data, c.data.data(), c.data.size());
      GdStream s;
      if (!c.palette.empty()) {
        u8* pal = (u8*)testArenaAlloc((u32)c.palette.size() + 32);
        memcpy(pal, c.palette.data(), c.palette.size());
        loadPalette(s, OSCachedToPhysical(pal), (u32)c.palette.size() / 2);
      }
      u32 map = (c.w + c.fmt) % 8;  // spread over the maps of both register groups
      setMap(s, map, c.fmt, c.w, c.h, OSCachedToPhysical(data), c.levels, c.pf);
      gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
      u32 bad = 0, at = 0, first = ~0u;
      for (u32 l = 0, w = c.w, h = c.h; l < c.levels; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        for (u32 y = 0; y < h; ++y)
          for (u32 x = 0; x < w; ++x, ++at)
            if (gdPeekTexel(g, map, l, x, y) != c.expect[at] && bad++ == 0) first = at;
      EXPECT_EQ(bad, 0u) << "format " << c.fmt << " palette " << c.pf << " " << c.w << "x" << c.h
                         << " levels " << c.levels << (ref ? " (reference)" : "") << ": first at texel "
                         << first << " want " << std::hex << (first < at ? c.expect[first] : 0);
      EXPECT_EQ(gdGetCounters(g)->texDecodes, 1u) << "expected one decode per texture";
      EXPECT_EQ(gdGetCounters(g)->badAddress, 0u);
      gdDestroy(g);
    }
  }
}

std::vector<u8> readAll(FILE* f) {
  std::vector<u8> b;
  u8 buf[65536];
  size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  return b;
}

// CMPR against an outside decoder: the writer's blocks rewritten as BC1 in a DDS file, decoded
// by Pillow, agree with the GPU within 1 per channel wherever the texel is opaque.
TEST(GdTexture, CmprAgreesWithPillowsBc1Decoding) {
  const char* src = getenv("KALVO_SOURCE_DIR");
  char tmpl[] = "/tmp/kalvo_cmpr_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  char dds[64], tiles[64], cmd[1024];
  snprintf(dds, sizeof dds, "%s/t.dds", tmpl);
  snprintf(tiles, sizeof tiles, "%s/t.cmpr", tmpl);
  snprintf(cmd, sizeof cmd, "%s %s/tools/texWriter.py --dds %s %s", KALVO_PYTHON3, src ? src : ".", dds, tiles);
  ASSERT_EQ(system(cmd), 0);
  snprintf(cmd, sizeof cmd,
           "%s -c \"import sys; from PIL import Image; "
           "sys.stdout.buffer.write(Image.open('%s').convert('RGBA').tobytes())\"",
           KALVO_PYTHON3, dds);
  FILE* pf = popen(cmd, "r");
  std::vector<u8> rgba = readAll(pf);
  if (pf) pclose(pf);
  FILE* tf = fopen(tiles, "rb");
  std::vector<u8> data = readAll(tf);
  if (tf) fclose(tf);
  remove(dds);
  remove(tiles);
  rmdir(tmpl);
  const u32 w = 16, h = 12;
  ASSERT_EQ(rgba.size(), (size_t)w * h * 4) << "expected Pillow (python3-pil) to decode the DDS file";
  ASSERT_EQ(data.size(), 2u * 2 * 32);
  u8* img = (u8*)testArenaAlloc((u32)data.size());
  memcpy(img, data.data(), data.size());
  GdGpu* g = gdCreate();
  GdStream s;
  setMap(s, 0, 14, w, h, OSCachedToPhysical(img), 1);
  gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  u32 opaque = 0, bad = 0;
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u32 t = gdPeekTexel(g, 0, 0, x, y);
      const u8* p = &rgba[(y * w + x) * 4];
      if ((t >> 24) != 255 || p[3] != 255) {
        EXPECT_EQ(t >> 24, (u32)p[3]) << "expected both to agree on transparency at " << x << "," << y;
        continue;
      }
      ++opaque;
      for (u32 c = 0; c < 3; ++c) bad += abs((int)((t >> (16 - 8 * c)) & 255) - (int)p[c]) > 1;
    }
  EXPECT_GT(opaque, w * h / 2);
  EXPECT_EQ(bad, 0u);
  gdDestroy(g);
}

// The cache keeps a decoded texture until an invalidation, a palette load (paletted textures)
// or a change of any part of its key.
TEST(GdTexture, CacheIsDroppedByInvalidationAndPaletteLoads) {
  u8* img = (u8*)testArenaAlloc(64);
  u8* pal = (u8*)testArenaAlloc(64);
  memset(img, 0x11, 32);                 // C4: every index 1
  memset(pal, 0, 64);
  pal[2] = 0xF8; pal[3] = 0x00;          // RGB565 entry 1: red
  GdGpu* g = gdCreate();
  GdStream s;
  loadPalette(s, OSCachedToPhysical(pal), 16);
  setMap(s, 0, 8, 8, 8, OSCachedToPhysical(img), 1, 1);
  gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  EXPECT_EQ(gdPeekTexel(g, 0, 0, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(gdPeekTexel(g, 0, 0, 7, 7), 0xFFFF0000u);
  EXPECT_EQ(gdGetCounters(g)->texDecodes, 1u) << "expected the second read from the cache";

  pal[2] = 0x07; pal[3] = 0xE0;          // green, seen only after the palette is loaded again
  EXPECT_EQ(gdPeekTexel(g, 0, 0, 0, 0), 0xFFFF0000u);
  GdStream s2;
  loadPalette(s2, OSCachedToPhysical(pal), 16);
  gdRun(g, s2.b.data(), (u32)s2.b.size(), FALSE);
  EXPECT_EQ(gdPeekTexel(g, 0, 0, 0, 0), 0xFF00FF00u);

  memset(img, 0x00, 32);                 // index 0 (black), seen after GXInvalidateTexAll's write
  EXPECT_EQ(gdPeekTexel(g, 0, 0, 0, 0), 0xFF00FF00u);
  GdStream s3;
  s3.bp(0x66, 0xFFFF);
  gdRun(g, s3.b.data(), (u32)s3.b.size(), FALSE);
  EXPECT_EQ(gdPeekTexel(g, 0, 0, 0, 0), 0xFF000000u);
  EXPECT_EQ(gdGetCounters(g)->texDecodes, 3u);
  gdDestroy(g);
}

// An image whose chain (with the mips the map uses) leaves the arenas, or a palette load that
// does, is refused: the map reads zero and the fault is counted once, not per read.
TEST(GdTexture, ImagesAndPalettesOutsideTheArenasAreRefused) {
  const u32 mem2End = 0x10000000u + 64 * 1024 * 1024;
  // 64 x 64 RGB565: level 0 is 8 KiB, the whole chain 10920 bytes.
  const struct { const char* name; u32 phys, levels; bool bad; } cases[] = {
      {"level 0 ends at the arena's end", mem2End - 8192, 1, false},
      {"its mips run past the end", mem2End - 8192, 7, true},
      {"outside every arena", 0x0F000000u, 1, true},
  };
  for (const auto& c : cases) {
    GdGpu* g = gdCreate();
    GdStream s;
    setMap(s, 5, 4, 64, 64, c.phys, c.levels);
    gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
    u32 t = gdPeekTexel(g, 5, 0, 1, 1);
    gdPeekTexel(g, 5, 0, 2, 2);
    EXPECT_EQ(gdGetCounters(g)->badAddress, c.bad ? 1u : 0u) << c.name;
    if (c.bad) {
      EXPECT_EQ(t, 0u) << c.name << ": expected a refused map to read zero";
    }
    gdDestroy(g);
  }
  GdGpu* g = gdCreate();
  GdStream s;
  loadPalette(s, mem2End - 256, 256);   // 512 bytes
  s.bp(0x42, 0x444444);
  gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  EXPECT_EQ(gdGetCounters(g)->badAddress, 1u) << "expected the palette load refused";
  EXPECT_EQ(gdReadBP(g, 0x42), 0x444444u) << "expected the stream to go on";
  gdDestroy(g);
}

}  // namespace

namespace {

// The sampler on a 4 x 2 RGBA8 texture with its 2 x 1 and 1 x 1 levels: wrap modes, filters,
// level choice and blending, bias and clamp. Texel x of row 0 is T[x]; levels 1 and 2 are flat.
TEST(GdTexture, SamplerWrapsFiltersAndChoosesLevels) {
  const u32 T[4] = {0x00000000u, 0xFE643210u, 0x80808080u, 0x40FF00FFu};
  const u32 L1 = 0xFF0000C8u, L2 = 0xFF00C800u;
  // RGBA8 tiles: level 0 (one 4x4 tile: AR pairs, then GB), level 1, level 2.
  u8* img = (u8*)testArenaAlloc(3 * 64);
  memset(img, 0, 3 * 64);
  auto put = [&](u8* tile, u32 i, u32 c) {
    tile[2 * i] = c >> 24; tile[2 * i + 1] = c >> 16; tile[32 + 2 * i] = c >> 8; tile[33 + 2 * i] = c;
  };
  for (u32 x = 0; x < 4; ++x) { put(img, x, T[x]); put(img, 4 + x, T[x]); }
  put(img + 64, 0, L1); put(img + 64, 1, L1);
  put(img + 128, 0, L2);
  const f32 c0 = 0.125f, c3 = 0.875f;  // texel centres of columns 0 and 3
  const struct { const char* name; u32 wrap, min, mag; s32 bias32; u32 minLod16, maxLod16; f32 s, lod; u32 want; } cases[] = {
      {"near at a centre", 0, 0, 0, 0, 0, 0, 0.375f, 0, T[1]},
      {"clamp below", 0, 0, 0, 0, 0, 0, -0.3f, 0, T[0]},
      {"clamp above", 0, 0, 0, 0, 0, 0, 1.7f, 0, T[3]},
      {"repeat past 1", 1, 0, 0, 0, 0, 0, 1 + c0, 0, T[0]},
      {"repeat below 0", 1, 0, 0, 0, 0, 0, -c0, 0, T[3]},
      {"mirror past 1", 2, 0, 0, 0, 0, 0, 1 + c0, 0, T[3]},
      {"mirror below 0", 2, 0, 0, 0, 0, 0, -c0, 0, T[0]},
      {"mirror past 2", 2, 0, 0, 0, 0, 0, 2 + c0, 0, T[0]},
      {"huge coordinate clamps", 0, 0, 0, 0, 0, 0, 1e30f, 0, T[3]},
      {"NaN coordinate reads texel 0", 1, 0, 0, 0, 0, 0, __builtin_nanf(""), 0, T[0]},
      {"linear halfway between texels 0 and 1", 0, 0, 1, 0, 0, 0, 0.25f, 0, 0x7F321908u},
      {"linear at a centre", 0, 0, 1, 0, 0, 0, c3, 0, T[3]},
      {"mip near: 1.2 -> level 1", 0, 2, 0, 0, 0, 32, c0, 1.2f, L1},
      {"mip near: 1.6 -> level 2", 0, 2, 0, 0, 0, 32, c0, 1.6f, L2},
      {"mip near: beyond the chain -> last", 0, 2, 0, 0, 0, 160, c0, 9.0f, L2},
      {"mip linear: halfway between levels 1 and 2", 0, 4, 0, 0, 0, 32, c0, 1.5f, 0xFF006464u},
      {"bias +0.5 moves 0.6 to level 1", 0, 2, 0, 16, 0, 32, c0, 0.6f, L1},
      {"max LOD 1 holds 1.8 at level 1", 0, 2, 0, 0, 0, 16, c0, 1.8f, L1},
      {"min LOD 2 lifts magnification to level 2", 0, 2, 0, 0, 32, 32, c0, -1.0f, L2},
      {"magnification uses the mag filter", 0, 2, 1, 0, 0, 32, 0.25f, -1.0f, 0x7F321908u},
  };
  for (const auto& c : cases) {
    GdGpu* g = gdCreate();
    GdStream s;
    s.bp(0x83, c.wrap | c.wrap << 2 | c.mag << 4 | c.min << 5 | ((u32)c.bias32 & 0xFF) << 9);
    s.bp(0x87, c.minLod16 | c.maxLod16 << 8);
    s.bp(0x8B, 3 | 1 << 10 | 6 << 20);
    s.bp(0x97, OSCachedToPhysical(img) >> 5);
    gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
    EXPECT_EQ(gdSampleTexture(g, 3, c.s, 0.25f, c.lod), c.want) << c.name;
    gdDestroy(g);
  }
}

}  // namespace

namespace {

// Coordinate generation seen through the triangle tap: a texture coordinate through a 2x4
// matrix, the position through a 3x4 matrix, and a normalised position through a post matrix.
TEST(GdTexGen, MatricesNormaliseAndPostTransform) {
  struct Tap {
    std::vector<GdTapVertex> v;
    static void fn(const GdTapVertex* t, void* u) { for (int i = 0; i < 3; ++i) ((Tap*)u)->v.push_back(t[i]); }
  };
  const f32 P[3][3] = {{10, 10, -0.5f}, {100, 10, -0.5f}, {10, 100, -0.5f}};
  const f32 UV[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  GdGpu* g = gdCreate();
  Tap tap;
  gdSetTriangleTap(g, Tap::fn, &tap);
  GdStream s;
  s.basicState();
  s.cp(0x60, 1);                                        // TEX0 direct
  s.cp(0x70, 1u | (4u << 1) | (1u << 13) | (5u << 14) | (1u << 21) | (4u << 22));  // ... TEX0 ST f32
  const f32 m2[8] = {2, 0, 0, 0.5f, 0, 3, 0, 0.25f};   // row 30
  const f32 id3[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const f32 post2[12] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
  s.xff(30 * 4, m2, 8);
  s.xff(33 * 4, id3, 12);
  s.xff(0x500, post2, 12);
  u32 gen[3] = {(5u << 7), (1u << 1) | (1u << 2), (1u << 1) | (1u << 2)};  // TEX0 2x4; POS 3x4 (twice)
  u32 post[3] = {61, 61, 0 | (1u << 8)};
  u32 n = 3, mi = (30u << 6) | (33u << 12) | (33u << 18);
  s.xf(0x1040, gen, 3);
  s.xf(0x1050, post, 3);
  s.xf(0x103F, &n, 1);
  s.xf(0x1018, &mi, 1);
  s.prim(0x90, 3);
  for (int i = 0; i < 3; ++i) {
    s.f32v(P[i][0]); s.f32v(P[i][1]); s.f32v(P[i][2]);
    s.u32v(0xFFFFFFFFu);
    s.f32v(UV[i][0]); s.f32v(UV[i][1]);
  }
  gdRun(g, s.b.data(), (u32)s.b.size(), FALSE);
  ASSERT_EQ(tap.v.size(), 3u);
  for (const GdTapVertex& v : tap.v) {
    int i = v.x < 50 ? (v.y < 50 ? 0 : 2) : 1;
    EXPECT_FLOAT_EQ(v.tex[0][0], 2 * UV[i][0] + 0.5f);
    EXPECT_FLOAT_EQ(v.tex[0][1], 3 * UV[i][1] + 0.25f);
    EXPECT_FLOAT_EQ(v.tex[0][2], 1.0f);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v.tex[1][k], P[i][k]);
    f32 len = sqrtf(P[i][0] * P[i][0] + P[i][1] * P[i][1] + P[i][2] * P[i][2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.tex[2][k], 2 * P[i][k] / len, 1e-5f);
    EXPECT_EQ(v.tex[3][0], 0.0f) << "expected no coordinates past the generated count";
  }
  gdDestroy(g);
}

}  // namespace
