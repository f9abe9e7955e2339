// The fast vertex loaders and tile rasterizer against the plain reference paths: the same
// streams on two contexts give bit-identical EFBs.
#include <gtest/gtest.h>
#include <math.h>

#include <new>

#include "arenaAlloc.h"
#include "gdStream.h"
#include "sdk/gd/gpu.h"
#include "sdk/os/os.h"

namespace {

// A perspective camera looking down -z (near 1, far 50), 640 x 528 viewport.
void perspective(GdStream& s) {
  f32 n = 1, f = 50, t = 0.6f, r = t * 640.0f / 528.0f;
  f32 p[6] = {n / r, 0, n / t, 0, -n / (f - n), -(f * n) / (f - n)};
  u32 w[7];
  memcpy(w, p, 24);
  w[6] = 0;
  s.xf(0x1020, w, 7);
}

void lights(GdStream& s) {
  // Two point lights with distance attenuation; channel 0 lit, ambient and material registers.
  for (u32 l = 0; l < 2; ++l) {
    u32 w[16] = {};
    w[3] = l ? 0x406080FFu : 0xC0A080FFu;
    f32 a[3] = {1, 0, 0}, k[3] = {1, 0.05f, 0.01f}, pos[3] = {l ? 3.0f : -3.0f, 2, -2}, dir[3] = {0, 0, -1};
    memcpy(w + 4, a, 12); memcpy(w + 7, k, 12); memcpy(w + 10, pos, 12); memcpy(w + 13, dir, 12);
    s.xf(0x600 + 16 * l, w, 16);
  }
  u32 amb = 0x202830FFu, mat = 0xE0D0C0FFu;
  s.xf(0x100A, &amb, 1);
  s.xf(0x100C, &mat, 1);
  u32 ctrl = 0 | (1u << 1) | (3u << 2) | (2u << 7) | (1u << 9);  // lit, lights 0-1, clamp, spot
  s.xf(0x100E, &ctrl, 1);
  f32 nm[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  s.xff(0x400, nm, 9);
}

// Scenes built from raw streams; each exercises different loaders and raster paths.
void sceneFormats(GdStream& s) {
  s.basicState();
  perspective(s);
  // Format 1: position s16 with 8 fraction bits, normal s8 (6 bits), no colour: lit.
  s.cp(0x50, (1u << 9) | (1u << 11));
  s.cp(0x71, 1u | (3u << 1) | (8u << 4) | (1u << 10));
  lights(s);
  s.prim(0x98 | 1, 6);
  for (int i = 0; i < 6; ++i) {
    s16 x = (s16)((i / 2 * 2 - 2) * 256), y = (s16)((i % 2 ? 1 : -1) * 256), z = (s16)(-(5 + i) * 256);
    s.u16v((u16)x); s.u16v((u16)y); s.u16v((u16)z);
    s.u8v((u8)(s8)(i * 7 - 20)); s.u8v(10); s.u8v(60);
  }
  // Formats 2-4: colours RGB565, RGBA4, RGBA6 with u8 positions; a fan and quads.
  const u32 clrFmt[3] = {0, 3, 4};
  for (u32 k = 0; k < 3; ++k) {
    u32 fmt = 2 + k;
    s.cp(0x50, (1u << 9) | (1u << 13));
    s.cp(0x70 + fmt, 1u | (0u << 1) | (0u << 4) | (1u << 13) | (clrFmt[k] << 14));
    u32 ctrl = 1;
    s.xf(0x100E, &ctrl, 1);
    s.xf(0x1010, &ctrl, 1);
    f32 id[12] = {0.05f, 0, 0, -2.0f + 2.0f * k, 0, 0.05f, 0, -3, 0, 0, 0.05f, -9};
    s.xff(0, id, 12);
    s.prim(k == 1 ? 0x80 | fmt : 0xA0 | fmt, 4);
    const u8 pts[4][3] = {{0, 0, 10}, {60, 0, 30}, {60, 50, 60}, {0, 50, 90}};
    for (int i = 0; i < 4; ++i) {
      s.u8v(pts[i][0]); s.u8v(pts[i][1]); s.u8v(pts[i][2]);
      u32 c = 0x9ABCDEu * (u32)(i + 1 + k);
      if (clrFmt[k] == 4) { s.u8v(c >> 16); s.u8v(c >> 8); s.u8v(c); }
      else s.u16v((u16)c);
    }
  }
}

void sceneIndexedLinesPoints(GdStream& s, const f32* pos, const u8* clr) {
  s.basicState();
  s.cp(0x50, (3u << 9) | (2u << 13));  // position index16, colour index8
  s.cp(0xA0, OSCachedToPhysical(pos));
  s.cp(0xB0, 12);
  s.cp(0xA2, OSCachedToPhysical(clr));
  s.cp(0xB2, 4);
  s.bp(0x22, 21 | (40 << 8));  // lines 3.5 px, points 6.67 px
  s.prim(0x90, 6);
  for (u16 i : {0, 1, 2, 3, 4, 5}) { s.u16v(i); s.u8v((u8)i); }
  s.prim(0xB0, 6);
  for (u16 i : {5, 4, 3, 2, 1, 0}) { s.u16v(i); s.u8v((u8)(5 - i)); }
  s.prim(0xB8, 6);
  for (u16 i : {0, 1, 2, 3, 4, 5}) { s.u16v(i); s.u8v((u8)i); }
  // Scissored, depth GREATER without update, colour-only writes.
  s.bp(0x20, 100 | (150 << 12));
  s.bp(0x21, 300 | (420 << 12));
  s.bp(0x40, 1 | (4 << 1));
  s.bp(0x41, 1 << 3);
  s.triangle(0, 0, 640, 40, 200, 528, -0.9f, 0x33CC99FFu);
}

// A triangle with a colour per vertex.
void shadedTriangle(GdStream& s, const f32 (*p)[3], const u32* rgba) {
  s.prim(0x90, 3);
  for (int i = 0; i < 3; ++i) {
    s.f32v(p[i][0]); s.f32v(p[i][1]); s.f32v(p[i][2]);
    s.u8v(rgba[i] >> 24); s.u8v(rgba[i] >> 16); s.u8v(rgba[i] >> 8); s.u8v(rgba[i]);
  }
}

// The pixel engine's stages over alpha and depth gradients: each layer a different mix of alpha
// test (early and late depth), fog, blend factors, subtract, logic op, dither and format.
void scenePixelEngine(GdStream& s) {
  s.basicState();
  const f32 big[3][3] = {{0, 0, -0.1f}, {640, 20, -0.9f}, {100, 528, -0.5f}};
  const f32 other[3][3] = {{640, 528, -0.2f}, {20, 300, -0.8f}, {600, 0, -0.4f}};
  const u32 c0[3] = {0xFF204000u, 0x20FF80FFu, 0x4040FF80u}, c1[3] = {0x80808010u, 0x10E0F0C0u, 0xF0102070u};
  auto fogf = [&](u32 type, f32 st, f32 en, f32 n, f32 f) {
    f32 p[4] = {st, en, n, f};
    for (int i = 0; i < 4; ++i) {
      u32 w;
      memcpy(&w, &p[i], 4);
      s.bp(0xEE + i, w >> 8);
    }
    s.bp(0xE8, type);
    s.bp(0xF2, 0x8090A0);
  };
  struct Layer {
    u32 fmt, early, alpha, blend, fogType;
  } layers[] = {
      {1, 1, 0x00000000u | (4u << 16) | (1u << 19) | 0x40 | (0xC0 << 8) | (0u << 22), 0x1D | (4u << 8) | (5u << 5), 0},
      {1, 0, (6u << 16) | (7u << 19) | 0x30, 0x1D | (2u << 8) | (7u << 5), 10},
      {1, 0, (3u << 16) | (4u << 19) | 0xA0 | (0x20 << 8) | (2u << 22), 0x1F | (1u << 11) | (1u << 8) | (1u << 5), 13},
      {2, 1, (7u << 16) | (7u << 19), 0x1E | (6u << 12), 4},
      {2, 0, (1u << 16) | (7u << 19) | 0xF0, 0x1D | (6u << 8) | (3u << 5), 7},
      {0, 1, (7u << 16) | (7u << 19), 0x19 | (1u << 8) | (1u << 5), 2},
  };
  for (const Layer& l : layers) {
    s.bp(0x43, l.fmt | (l.early << 6));
    s.bp(0xF3, l.alpha);
    s.bp(0x41, l.blend);
    s.bp(0x40, 1 | (3 << 1) | (1 << 4));
    if (l.fogType >= 8) fogf(l.fogType, 0.1f, 0.9f, 0.0f, 1.0f);
    else fogf(l.fogType, 0.5f, 40.0f, 1.0f, 50.0f);
    shadedTriangle(s, big, c0);
    shadedTriangle(s, other, c1);
  }
}

TEST(GdReference, FastAndPlainPathsGiveIdenticalEfbs) {
  f32* pos = (f32*)testArenaAlloc(6 * 12);
  u8* clr = (u8*)testArenaAlloc(6 * 4);
  const f32 p[18] = {20, 30, -0.1f, 600, 60, -0.5f, 300, 500, -0.9f, 37.5f, 400.25f, -0.3f, 610.8f, 9.1f, -0.2f, 320, 264, -0.7f};
  memcpy(pos, p, sizeof p);
  for (int i = 0; i < 24; ++i) clr[i] = (u8)(i * 37 + 11);
  for (int scene = 0; scene < 3; ++scene) {
    GdStream s;
    if (scene == 0) sceneFormats(s);
    else if (scene == 1) sceneIndexedLinesPoints(s, pos, clr);
    else scenePixelEngine(s);
    GdGpu* fast = gdCreate();
    GdGpu* plain = gdCreate();
    gdSetReferencePaths(fast, FALSE);
    gdSetReferencePaths(plain, TRUE);
    gdRun(fast, s.b.data(), (u32)s.b.size(), FALSE);
    gdRun(plain, s.b.data(), (u32)s.b.size(), FALSE);
    EXPECT_GT(gdGetCounters(fast)->pixels, 10000u) << "scene " << scene << ": expected a real picture";
    u32 diffs = 0;
    for (u32 y = 0; y < GD_EFB_MAX_HEIGHT; ++y)
      for (u32 x = 0; x < GD_EFB_MAX_WIDTH; ++x)
        diffs += gdPeekColor(fast, x, y) != gdPeekColor(plain, x, y) || gdPeekZ(fast, x, y) != gdPeekZ(plain, x, y);
    EXPECT_EQ(diffs, 0u) << "scene " << scene << ": expected bit-identical EFBs";
    EXPECT_EQ(gdGetCounters(fast)->pixels, gdGetCounters(plain)->pixels) << "scene " << scene;
    gdDestroy(fast);
    gdDestroy(plain);
  }
}

}  // namespace
