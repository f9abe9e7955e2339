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
      // Added by source alpha: with linear fog, then alpha tested with exponential fog.
      {0, 1, (7u << 16) | (7u << 19), 0x19 | (4u << 8) | (1u << 5), 2},
      {1, 0, (6u << 16) | (7u << 19) | 0x30, 0x19 | (4u << 8) | (1u << 5), 4},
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

// Textured stages: a mipmapped RGBA8 map with trilinear filtering and a paletted map, one
// coordinate (s, t) from the vertex, one projective (s, t, q) from the position through
// per-vertex texture matrices; two colour channels, three stages with constants, swap tables,
// signed registers, subtraction, bias and every scale. The reference path runs the stages
// decoded from their registers per pixel, so the compare checks the stage compiler too.
void sceneTextured(GdStream& s, u32 rgbaPhys, u32 ciPhys, u32 palPhys) {
  s.basicState();
  perspective(s);
  s.cp(0x50, (1u << 2) | (1u << 9) | (1u << 13) | (1u << 15));  // tex1 matrix index, pos, clr0, clr1
  s.cp(0x60, 1u | (1u << 2));                                   // tex0, tex1 direct
  s.cp(0x70, 1u | (4u << 1) | (1u << 13) | (5u << 14) | (1u << 17) | (5u << 18) | (1u << 21) | (4u << 22));
  s.cp(0x80, 1u | (4u << 1));
  u32 two = 2, ctrl = 1;
  s.xf(0x1009, &two, 1);
  for (u32 a : {0x100Eu, 0x100Fu, 0x1010u, 0x1011u}) s.xf(a, &ctrl, 1);
  u32 gens[2] = {5u << 7, (1u << 1) | (1u << 2) | (0u << 7)};  // TEX0 2x4; position 3x4
  s.xf(0x103F, &two, 1);
  s.xf(0x1040, gens, 2);
  u32 post[2] = {61, 61};
  s.xf(0x1050, post, 2);
  u32 mi = 30u << 6;  // coordinate 0 through the matrix at row 30
  s.xf(0x1018, &mi, 1);
  const f32 m30[8] = {1.5f, 0.2f, 0, 0.1f, -0.1f, 1.2f, 0, 0.3f};
  s.xff(30 * 4, m30, 8);
  const f32 m33[12] = {0.3f, 0, 0.05f, 0, 0, 0.3f, 0.02f, 0, 0, 0, -0.2f, 0.5f};
  const f32 m36[12] = {0.2f, 0.1f, 0, 0.4f, -0.1f, 0.25f, 0, 0, 0.01f, 0, -0.15f, 0.8f};
  s.xff(33 * 4, m33, 12);
  s.xff(36 * 4, m36, 12);
  s.bp(0x00, 2u | (2u << 4) | (2u << 10));  // 2 coordinates, 2 channels, 3 stages
  s.bp(0x28, (0u | (0u << 3) | (1u << 6) | (0u << 7)) | ((1u | (1u << 3) | (1u << 6) | (1u << 7)) << 12));
  s.bp(0x29, 0u | (1u << 3) | (1u << 6) | (0u << 7));
  s.bp(0x30, 63); s.bp(0x31, 63);
  s.bp(0x32, 31); s.bp(0x33, 15);
  // Map 0: RGBA8 64 x 64, repeat, linear-mip-linear, diagonal LOD, bias +0.5, 7 levels.
  s.bp(0x80, 1u | (1u << 2) | (1u << 4) | (5u << 5) | (16u << 9));
  s.bp(0x84, 96u << 8);
  s.bp(0x88, 63u | (63u << 10) | (6u << 20));
  s.bp(0x94, rgbaPhys >> 5);
  // Map 1: C8 32 x 16 with an RGB5A3 palette at TMEM 0, mirror, near, edge LOD.
  s.bp(0x64, palPhys >> 5);
  s.bp(0x65, 16u << 10);
  s.bp(0x81, 2u | (2u << 2) | (1u << 8));
  s.bp(0x85, 0);
  s.bp(0x89, 31u | (15u << 10) | (9u << 20));
  s.bp(0x95, ciPhys >> 5);
  s.bp(0x99, 2u << 10);
  // Stage 0: texel x rasterised colour 0. Stage 1: REG0 = 2 (C0 - lerp(RASC, TEXC, K1 red)) + half,
  // unclamped, texel through swap 2, colour 1 through swap 1. Stage 2: lerp(PREV, texel, K0
  // alpha) + REG0, alpha PREV x texel alpha.
  s.bp(0xC0, 15u | (10u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, 7u << 4 | (5u << 7) | (4u << 10) | (7u << 13) | (1u << 19) | (2u << 20));  // x4
  s.bp(0xC1, 2u | (14u << 4) | (8u << 8) | (10u << 12) | (1u << 16) | (1u << 18) | (1u << 20) | (1u << 22));
  s.bp(0xD1, 1u | (2u << 2) | (0u << 4) | (6u << 7) | (4u << 10) | (5u << 13) | (2u << 16) | (1u << 19) | (1u << 22));
  s.bp(0xC2, 2u | (14u << 4) | (8u << 8) | (0u << 12) | (1u << 19));
  s.bp(0xD2, 7u | (0u << 4) | (4u << 7) | (0u << 10) | (7u << 13) | (1u << 19) | (3u << 20));  // /2
  s.bp(0xF6, (0x1Fu << 4) | (0x1Cu << 9) | (0x11u << 14) | (0x1Du << 19));
  s.bp(0xF7, (0x0Cu << 4) | (0x16u << 9));
  s.bp(0xE2, (0x7A6u) | (100u << 12));          // REG0 red -90, alpha 100
  s.bp(0xE3, (0x78Eu) | (40u << 12));           // REG0 blue -114, green 40
  s.bp(0xE0, 200u | (180u << 12) | (1u << 23)); // K0
  s.bp(0xE1, 30u | (90u << 12) | (1u << 23));
  s.bp(0xE2, 120u | (60u << 12) | (1u << 23));  // K1
  s.bp(0xE3, 250u | (10u << 12) | (1u << 23));
  s.prim(0x98, 8);
  for (int i = 0; i < 8; ++i) {
    s.u8v(i & 2 ? 36 : 33);
    f32 x = (f32)(i / 2) * 2.2f - 4.0f, y = i & 1 ? 1.8f : -1.8f, z = -(3.0f + (f32)i * 4.0f);
    s.f32v(x); s.f32v(y); s.f32v(z);
    s.u32v(0xFF000000u | (u32)(i * 0x1F3D5B));
    s.u32v(0x80000000u | (u32)(0xFFFFFF - i * 0x2A1B0C));
    s.f32v((f32)i * 0.7f - 1.0f); s.f32v(i & 1 ? 3.5f : -0.25f);
    s.f32v(0); s.f32v(0);
  }
}

// Every sampler kind of the fast path: clamp, power-of-two and other repeats, mirror, each
// filter with and without mips (trilinear on every pair of clamp and power-of-two repeat),
// magnified and minified, on a 64 x 64 and a 24 x 40 RGBA8 map;
// a second stage samples the first one's map and coordinate again.
void sceneSamplers(GdStream& s, u32 pow2Phys, u32 oddPhys) {
  s.basicState();
  s.vertexTexCoord();
  s.bp(0x00, 1u | (1u << 4) | (1u << 10));
  s.bp(0x28, (1u << 6) | ((1u << 6) << 12));
  s.bp(0xC0, 15u | (10u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, (7u << 4) | (5u << 7) | (4u << 10) | (7u << 13) | (1u << 19));
  s.bp(0xC1, 0u | (9u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD1, (0u << 4) | (4u << 7) | (7u << 10) | (7u << 13) | (1u << 19));
  struct Case { u32 wrapS, wrapT, mag, min; bool odd; };
  const Case cases[] = {{0, 0, 0, 0, false}, {1, 2, 1, 1, false}, {2, 1, 1, 3, false}, {3, 1, 0, 4, false},
                        {1, 1, 1, 5, true},  {0, 2, 1, 2, true},  {2, 0, 1, 5, true},  {1, 1, 0, 0, true},
                        {0, 0, 1, 5, false}, {0, 1, 1, 5, false}, {1, 0, 1, 5, false}};
  for (u32 i = 0; i < 11; ++i) {
    const Case& c = cases[i];
    u32 w = c.odd ? 24 : 64, h = c.odd ? 40 : 64;
    s.bp(0x30, w - 1); s.bp(0x31, h - 1);
    s.bp(0x80, c.wrapS | (c.wrapT << 2) | (c.mag << 4) | (c.min << 5) | ((i & 1) << 8) | ((i * 5u & 31) << 9));
    s.bp(0x84, 96u << 8);
    s.bp(0x88, (w - 1) | ((h - 1) << 10) | (6u << 20));
    s.bp(0x94, (c.odd ? oddPhys : pow2Phys) >> 5);
    for (u32 big = 0; big < 2; ++big) {
      f32 x0 = (f32)(i % 4) * 160 + 3.5f, y0 = (f32)(i / 4 % 2) * 264 + (i >= 8 ? 130.0f : 0.0f) + (big ? 70.25f : 4.0f);
      f32 qw = big ? 150 : 60, qh = big ? 180 : 50;
      f32 t0 = big ? 0.2f : -1.3f, t1 = big ? 0.9f : 2.7f;
      const f32 pos[4][2] = {{x0, y0}, {x0 + qw, y0 + 7}, {x0 + qw - 5, y0 + qh}, {x0, y0 + qh - 3}};
      const f32 tc[4][2] = {{t0, t0}, {t1, t0}, {t1, t1}, {t0 - 0.1f, t1}};
      s.prim(0x80, 4);
      for (u32 k = 0; k < 4; ++k) {
        s.f32v(pos[k][0]); s.f32v(pos[k][1]); s.f32v(-0.5f);
        s.u32v(0xFF000000u | (0x3F5A7Bu * (k + 1 + i)));
        s.f32v(tc[k][0]); s.f32v(tc[k][1]);
      }
    }
  }
}

// The 2D screens' programs: one stage texel x colour (RGBA8 with random alpha, bilinear,
// clamped), blended with source alpha and its inverse, first without depth, then with depth
// LEQUAL and an alpha test, then into RGBA6 with dither; quads and thin triangles that leave
// quads partly covered, every other one in one colour.
// Stage 0: the 64 x 64 RGBA8 map at rgbaPhys (bilinear, clamped) times the colour, blended by
// source alpha.
void modulateState(GdStream& s, u32 rgbaPhys) {
  s.vertexTexCoord();
  s.bp(0x00, 1u | (1u << 4));
  s.bp(0x28, 1u << 6);
  s.bp(0x30, 63); s.bp(0x31, 63);
  s.bp(0x80, (1u << 4) | (1u << 5));
  s.bp(0x84, 0);
  s.bp(0x88, 63u | (63u << 10) | (6u << 20));
  s.bp(0x94, rgbaPhys >> 5);
  s.bp(0xC0, 15u | (10u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, (7u << 4) | (5u << 7) | (4u << 10) | (7u << 13) | (1u << 19));
  s.bp(0x41, 1u | (1u << 3) | (1u << 4) | (5u << 5) | (4u << 8));
}

void sceneModulateBlend(GdStream& s, u32 rgbaPhys) {
  s.basicState();
  modulateState(s, rgbaPhys);
  for (u32 pass = 0; pass < 3; ++pass) {
    if (pass == 0) s.bp(0x40, 0);
    if (pass == 1) {
      s.bp(0x40, 1u | (3u << 1) | (1u << 4));
      s.bp(0xF3, 40u | (4u << 16) | (7u << 19));  // alpha > 40
    }
    if (pass == 2) {
      s.bp(0x43, 1u | (1u << 6));  // RGBA6_Z24, depth before texturing
      s.bp(0x41, 1u | (1u << 2) | (1u << 3) | (1u << 4) | (5u << 5) | (4u << 8));
    }
    for (u32 i = 0; i < 12; ++i) {
      f32 x0 = (f32)((i * 97 + pass * 31) % 560) + 0.25f * (f32)i, y0 = (f32)((i * 53 + pass * 70) % 450) + 3.5f;
      f32 w = (f32)(8 + (i * 37) % 120), h = (f32)(10 + (i * 23) % 90), z = -0.1f - 0.07f * (f32)i;
      const f32 pos[4][2] = {{x0, y0}, {x0 + w, y0 + (i & 1 ? 0.5f : 0)}, {x0 + w, y0 + h}, {x0 + (i & 2 ? 2.0f : 0), y0 + h}};
      const f32 tc[4][2] = {{-0.1f, 0}, {1.1f, 0}, {1.1f, 1}, {0, 1.05f}};
      s.prim(i % 3 == 2 ? 0x90 : 0x80, (u16)(i % 3 == 2 ? 3 : 4));
      for (u32 k = 0; k < (i % 3 == 2 ? 3u : 4u); ++k) {
        s.f32v(pos[k][0]); s.f32v(pos[k][1]); s.f32v(z);
        s.u32v(i & 1 ? 0x20406080u * (k + 1) + i * 0x01030507u : 0xC0A08070u + i * 0x01010105u);  // even: flat
        s.f32v(tc[k][0]); s.f32v(tc[k][1]);
      }
    }
  }
}

// One rectangle as prim of four vertices, corners 0..3 clockwise from the top left: rectangle i
// starts at corner i % 4 and runs counter-clockwise when bit 2 of i is set; vertex(c) sends
// corner c's attributes.
template <typename Vertex>
void sendCorners(GdStream& s, u32 prim, u32 i, Vertex vertex) {
  u32 start = i % 4;
  bool ccw = (i >> 2) & 1;
  s.prim(prim, 4);
  for (u32 k = 0; k < 4; ++k) vertex((start + (ccw ? 4 - k : k)) % 4);
}

// Screen-aligned rectangles sent as quads or as fans of four (prim; the fast path walks such a
// rectangle once as a whole):
// every starting corner and both windings, edges on and off pixel centres, flat, affine and
// non-affine Gouraud colours, partly off screen and tiny; overlapping and blended so that a
// pixel of the shared diagonal written twice shows; then again with depth LEQUAL and depths
// that slope, and textured (texel x colour).
void sceneRectangles(GdStream& s, u32 rgbaPhys, u32 prim) {
  s.basicState();
  s.bp(0x41, 1u | (1u << 3) | (1u << 4) | (5u << 5) | (4u << 8));  // blend by source alpha
  for (u32 pass = 0; pass < 3; ++pass) {
    if (pass == 1) s.bp(0x40, 1u | (3u << 1) | (1u << 4));
    if (pass == 2) modulateState(s, rgbaPhys);
    for (u32 i = 0; i < 48; ++i) {
      f32 x0 = (f32)((i * 131) % 700) - 40.0f + (f32)(i % 5) * 0.3125f, y0 = (f32)((i * 71) % 520) - 30.0f + (i & 1 ? 0.5f : 0.0f);
      f32 w = i % 11 == 3 ? 0.75f : (f32)(1 + (i * 29) % 150) + (i & 2 ? 0.5f : 0.0f);
      f32 h = i % 13 == 5 ? 0.5f : (f32)(1 + (i * 17) % 110) + (i & 4 ? 0.0625f : 0.0f);
      const f32 corner[4][2] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
      const u32 c00 = 0x80102030u + i * 0x01050301u, c10 = c00 + 0x10200000u, c01 = c00 + 0x00001020u;
      u32 clr[4] = {c00, c10, c10 + c01 - c00, c01};  // affine
      if (i % 3 == 1) clr[2] ^= 0x00302010u;           // not affine
      if (i % 3 == 2) clr[1] = clr[2] = clr[3] = c00;  // flat
      sendCorners(s, prim, i, [&](u32 c) {
        s.f32v(corner[c][0]); s.f32v(corner[c][1]);
        s.f32v(-0.2f - 0.01f * (f32)(i % 7) - (pass == 1 && (i & 1) ? 0.05f * (f32)c : 0.0f));
        s.u32v(clr[c]);
        if (pass == 2) { s.f32v(c == 1 || c == 2 ? 1.0f : 0.0f); s.f32v(c >= 2 ? 0.75f : 0.0f); }
      });
    }
  }
}

// Screen-aligned rectangles textured one texel to a pixel, as the 2D screens draw pictures and
// glyphs (the fast path walks their rows in spans): bilinear and near, clamped and repeated,
// sample points on texel centres and half a texel off, widths that leave a partial group of
// four, rectangles across the EFB's left and right edges, flat and shaded colours, blended; then
// with depth LEQUAL over rectangles that overlap, and with a second stage adding half the texel.
// prim: quads, or fans of four as the 2D drawing sends its pictures.
void sceneTexelAligned(GdStream& s, u32 rgbaPhys, u32 prim) {
  s.basicState();
  modulateState(s, rgbaPhys);
  for (u32 pass = 0; pass < 4; ++pass) {
    u32 filter = pass == 1 ? 0u : (1u << 4) | (1u << 5), wrap = pass == 0 ? 0u : 1u | (1u << 2);
    s.bp(0x80, wrap | filter);
    if (pass == 2) s.bp(0x40, 1u | (3u << 1) | (1u << 4));  // depth LEQUAL with update
    if (pass == 3) {
      s.bp(0x00, 1u | (1u << 4) | (1u << 10));  // two stages, both reading map 0
      s.bp(0x28, (1u << 6) | ((1u << 6) << 12));
      s.bp(0xC1, 0u | (13u << 4) | (8u << 8) | (15u << 12) | (1u << 19));  // PREV + texel / 2
      s.bp(0xD1, (7u << 7) | (7u << 10) | (7u << 13) | (1u << 19));       // alpha PREV
    }
    for (u32 i = 0; i < 16; ++i) {
      f32 w = (f32)(5 + (i * 13) % 61), h = (f32)(3 + (i * 7) % 40);
      f32 x0 = i == 3 ? -7.0f : (i == 5 || i == 9 ? 640.0f - w + (f32)(i % 7) : (f32)((i * 97 + pass * 41) % 560));
      f32 y0 = (f32)((i * 61 + pass * 23) % 470), off = i % 4 == 1 ? 0.5f / 64 : 0.0f;
      f32 s0 = (f32)(i % 3) * 8.0f / 64 + off, t0 = (f32)(i % 5) * 4.0f / 64;
      const f32 corner[4][4] = {{x0, y0, s0, t0}, {x0 + w, y0, s0 + w / 64, t0}, {x0 + w, y0 + h, s0 + w / 64, t0 + h / 64},
                                {x0, y0 + h, s0, t0 + h / 64}};
      s.prim(prim, 4);
      for (u32 k = 0; k < 4; ++k) {
        s.f32v(corner[k][0]); s.f32v(corner[k][1]); s.f32v(-0.1f - 0.05f * (f32)(i % 9));
        s.u32v(i & 1 ? 0xE0C0A0B0u : 0x40608090u + 0x20100804u * k);  // odd: flat
        s.f32v(corner[k][2]); s.f32v(corner[k][3]);
      }
    }
  }
}

// Rectangles of one colour (prim: quads or fans of four; the fast path fills such a rectangle
// as spans when its depth goes unused): every starting corner and both windings, partly off
// screen, one pixel, narrower than a pixel and between pixel centres, wider than a span; alphas
// 0, 255 and between; one in eight with a vertex whose alpha differs (not flat). Passes: blended
// by source alpha, opaque, depth LEQUAL with update, depth ALWAYS without update, blended and
// dithered into RGBA6, alpha tested, added by source alpha.
void sceneFlatRectangles(GdStream& s, u32 prim) {
  s.basicState();
  for (u32 pass = 0; pass < 7; ++pass) {
    const u32 blendSrcAlpha = 1u | (1u << 3) | (1u << 4) | (5u << 5) | (4u << 8);
    const u32 additive = 1u | (1u << 3) | (1u << 4) | (1u << 5) | (4u << 8);
    s.bp(0x41, pass == 1   ? (1u << 3) | (1u << 4)
               : pass == 6 ? additive
                           : blendSrcAlpha | (pass == 4 ? 1u << 2 : 0u));
    s.bp(0x40, pass == 2 ? 1u | (3u << 1) | (1u << 4) : pass == 3 ? 1u | (7u << 1) : 0u);
    s.bp(0x43, pass == 4 ? 1u : 0u);
    if (pass == 5) s.bp(0xF3, 100u | (4u << 16) | (7u << 19));  // alpha > 100
    for (u32 i = 0; i < 40; ++i) {
      f32 x0 = (f32)((i * 131 + pass * 57) % 720) - 50.0f + (f32)(i % 5) * 0.3125f;
      f32 y0 = (f32)((i * 71 + pass * 33) % 560) - 30.0f + (i & 1 ? 0.5f : 0.0f);
      f32 w = (f32)(1 + (i * 29) % 190) + (i & 2 ? 0.5f : 0.0f), h = (f32)(1 + (i * 17) % 90);
      if (i % 10 == 3) x0 = (f32)(i * 13), y0 = (f32)(i * 7), w = h = 1.0f;          // one pixel
      if (i % 10 == 6) x0 = 100.6f + (f32)i, w = 0.3f, h = 0.75f;                    // no pixel centre
      if (i % 10 == 8) w = 0.75f;                                                   // one column
      if (i == 0 && pass == 0) x0 = -20.0f, y0 = -20.0f, w = 700.0f, h = 600.0f;     // all the EFB
      const f32 corner[4][2] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
      u32 a = i % 6 == 0 ? 0u : i % 6 == 1 ? 255u : 40u + i * 5;
      u32 c = ((0x30507090u + i * 0x0B070503u + pass * 0x00211203u) & 0xFFFFFF00u) | a;  // RGBA
      sendCorners(s, prim, i, [&](u32 v) {
        s.f32v(corner[v][0]); s.f32v(corner[v][1]);
        s.f32v(-0.2f - 0.01f * (f32)(i % 7));
        s.u32v(i % 8 == 7 && v == 2 ? c ^ 1u : c);
      });
    }
  }
}

// Lit triangle lists under each cull mode (the fast path lights only the triangles that may
// draw): both windings, one wholly behind the eye, one across the near plane, one of zero area.
void sceneCulledList(GdStream& s) {
  s.basicState();
  perspective(s);
  s.cp(0x50, (1u << 9) | (1u << 11));
  s.cp(0x71, 1u | (3u << 1) | (8u << 4) | (1u << 10));  // position s16 (8 fraction bits), normal s8
  lights(s);
  for (u32 cull = 1; cull <= 2; ++cull) {
    s.bp(0x00, cull << 14);
    s.prim(0x90 | 1, 3 * 40);
    for (u32 i = 0; i < 40; ++i) {
      f32 cx = (f32)(i % 8) - 3.5f, cy = (f32)(i / 8) - 2.0f;
      f32 px[3] = {cx - 0.4f, cx + 0.4f, cx}, py[3] = {cy - 0.3f, cy - 0.3f, cy + 0.4f};
      f32 pz[3];
      for (u32 k = 0; k < 3; ++k) pz[k] = -(4.0f + (f32)(i % 5)) - 0.3f * (f32)k;
      if (i == 7) pz[0] = pz[1] = pz[2] = 0.5f;  // behind the eye
      if (i == 11) pz[0] = -0.5f, pz[1] = pz[2] = -2.0f;  // across the near plane
      if (i == 21) px[2] = cx + 1.2f, py[2] = cy - 0.3f;  // collinear
      bool ccw = (i * 7) % 3 == 0;
      for (u32 k = 0; k < 3; ++k) {
        u32 j = ccw ? 2 - k : k;
        s.u16v((u16)(s16)(px[j] * 256)); s.u16v((u16)(s16)(py[j] * 256)); s.u16v((u16)(s16)(pz[j] * 256));
        s.u8v((u8)(s8)(20 * (s32)j - 20)); s.u8v(10); s.u8v(60);
      }
    }
  }
}

// Lit, textured spheres sent as the graphics layer sends its models: position, normal and one
// coordinate, all f32, as a triangle list under back-face culling with depth; one sphere across
// the near plane and one partly off screen. Pass 0 with two spot-attenuated lights and the
// coordinate through the 2x4 identity; pass 1 with one light without attenuation (as the 3D
// benchmark frame), the material from the (absent) vertex colour, and the coordinate generated from the position by a 3x4 matrix, normalised,
// then a post matrix.
// The spheres' state: texel x colour, perspective, two lights; position, normal and one
// coordinate (all f32) of the kinds (direct or indexed) in the descriptor words vcdLo, vcdHi.
void sphereState(GdStream& s, u32 rgbaPhys, u32 vcdLo, u32 vcdHi) {
  s.basicState();
  modulateState(s, rgbaPhys);
  perspective(s);
  lights(s);
  s.cp(0x50, vcdLo);
  s.cp(0x60, vcdHi);
  s.cp(0x70, 1u | (4u << 1) | (4u << 10) | (1u << 21) | (4u << 22));
}

void sceneLitSpheres(GdStream& s, u32 rgbaPhys) {
  sphereState(s, rgbaPhys, (1u << 9) | (1u << 11), 1);
  s.bp(0x40, 1u | (3u << 1) | (1u << 4));
  s.bp(0x00, (2u << 14) | 1u | (1u << 4));
  const f32 at[3][4] = {{-0.8f, 0.3f, -4.0f, 1.4f}, {0.9f, -0.6f, -1.6f, 0.9f}, {2.6f, 1.2f, -5.0f, 1.3f}};
  const int kStacks = 8, kSlices = 12;
  for (u32 pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // Light 0, clamp, no attenuation; material from the vertex, which has no colour (white).
      u32 ctrl = 1u | (1u << 1) | (1u << 2) | (2u << 7) | (2u << 9);
      s.xf(0x100E, &ctrl, 1);
      u32 gen = 1u << 1, post = 1u << 8;  // 3x4 from the position; normalised, post matrix 0
      s.xf(0x1040, &gen, 1);
      s.xf(0x1050, &post, 1);
      const f32 tm[12] = {0.5f, 0, 0.1f, 0.2f, 0, 0.5f, 0, 0.1f, 0, 0, 0, 1};
      s.xff(60 * 4, tm, 12);
      const f32 pm[12] = {2, 0, 0, 0.5f, 0, 2, 0, 0.5f, 0, 0, 1, 0.25f};
      s.xff(0x500, pm, 12);
    }
    for (const auto& c : at) {
      s.prim(0x90, kStacks * kSlices * 6);
      for (int i = 0; i < kStacks; ++i)
        for (int j = 0; j < kSlices; ++j) {
          const int corner[6][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j}, {i + 1, j + 1}, {i, j + 1}};
          for (const auto& k : corner) {
            f32 th = 3.14159265f * (f32)k[0] / kStacks, ph = 6.2831853f * (f32)k[1] / kSlices + 0.3f * (f32)pass;
            f32 n[3] = {sinf(th) * cosf(ph), cosf(th), -sinf(th) * sinf(ph)};
            s.f32v(c[0] + c[3] * n[0]); s.f32v(c[1] + c[3] * n[1]); s.f32v(c[2] + c[3] * n[2]);
            s.f32v(n[0]); s.f32v(n[1]); s.f32v(n[2]);
            s.f32v(2.0f * (f32)k[1] / kSlices); s.f32v((f32)k[0] / kStacks);
          }
        }
    }
  }
}

// Lit, textured spheres as the graphics layer's display lists draw meshes: triangle lists
// whose vertices name array elements (position and normal by 16-bit index, the coordinate by
// 8-bit index), each element named by several triangles, under both cull modes; one sphere's
// normals named apart from its positions, one on a map of one colour, one whose vertices share
// positions but not coordinates, a list with a vertex past its last whole triangle,
// and one that names a non-finite position (dropped whole).
void sceneIndexedSpheres(GdStream& s, u32 rgbaPhys, u32 onePhys, f32* pos, f32* nrm, f32* tex) {
  const int kStacks = 8, kSlices = 12, kRow = kSlices + 1, kVerts = (kStacks + 1) * kRow;
  for (int i = 0; i <= kStacks; ++i)
    for (int j = 0; j <= kSlices; ++j) {
      const int v = i * kRow + j;
      f32 th = 3.14159265f * (f32)i / kStacks, ph = 6.2831853f * (f32)j / kSlices;
      const f32 n[3] = {sinf(th) * cosf(ph), cosf(th), -sinf(th) * sinf(ph)};
      for (int k = 0; k < 3; ++k) pos[3 * v + k] = nrm[3 * v + k] = n[k];
      tex[2 * v] = 2.0f * (f32)j / kSlices;
      tex[2 * v + 1] = (f32)i / kStacks;
    }
  pos[3 * kVerts] = NAN, pos[3 * kVerts + 1] = pos[3 * kVerts + 2] = 0.0f;  // element kVerts
  sphereState(s, rgbaPhys, (3u << 9) | (3u << 11), 2);
  s.cp(0xA0, OSCachedToPhysical(pos));
  s.cp(0xB0, 12);
  s.cp(0xA1, OSCachedToPhysical(nrm));
  s.cp(0xB1, 12);
  s.cp(0xA4, OSCachedToPhysical(tex));
  s.cp(0xB4, 8);
  s.bp(0x40, 1u | (3u << 1) | (1u << 4));
  s.bp(0x00, 1u | (1u << 4));
  const f32 at[4][4] = {{-0.8f, 0.3f, -4.0f, 1.4f}, {0.9f, -0.6f, -1.6f, 0.9f}, {2.6f, 1.2f, -5.0f, 1.3f}, {-2.0f, -1.0f, -3.0f, 0.7f}};
  for (u32 m = 0; m < 4; ++m) {
    const f32 mtx[12] = {at[m][3], 0, 0, at[m][0], 0, at[m][3], 0, at[m][1], 0, 0, at[m][3], at[m][2]};
    s.xff(0, mtx, 12);
    s.bp(0x00, ((m == 1 ? 1u : 2u) << 14) | 1u | (1u << 4));
    // Sphere 1 on an 8 x 8 map of one colour (its samples are that texel).
    s.bp(0x30, m == 1 ? 7u : 63u); s.bp(0x31, m == 1 ? 7u : 63u);
    s.bp(0x88, m == 1 ? 7u | (7u << 10) | (6u << 20) : 63u | (63u << 10) | (6u << 20));
    s.bp(0x94, (m == 1 ? onePhys : rgbaPhys) >> 5);
    const u32 extra = m == 2 ? 1 : 0, bad = m == 3 ? 1 : 0;
    s.prim(0x90, (u16)(kStacks * kSlices * 6 + extra));
    for (int i = 0; i < kStacks; ++i)
      for (int j = 0; j < kSlices; ++j) {
        const int corner[6][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j}, {i + 1, j + 1}, {i, j + 1}};
        for (int c = 0; c < 6; ++c) {
          const u16 v = (u16)(corner[c][0] * kRow + corner[c][1]);
          // Sphere 0: normals named apart from positions; sphere 2: a quad's second triangle
          // names the next coordinate (vertices that share a position but not a coordinate).
          const u16 vn = m == 0 ? (u16)(kVerts - 1 - v) : v;
          const u8 vt = (u8)(m == 2 && c >= 3 ? v + 1 : v);
          s.u16v(bad && i == 3 && j == 5 ? (u16)kVerts : v); s.u16v(vn); s.u8v(vt);
        }
      }
    if (extra) { s.u16v(7); s.u16v(7); s.u8v(7); }
  }
}

// The state the textured 3D scenes start from: vertices of position, colour and one coordinate,
// the perspective camera, and one coordinate, one colour channel and one stage reading map 0.
void texturedPerspective(GdStream& s) {
  s.basicState();
  s.vertexTexCoord();
  perspective(s);
  s.bp(0x00, 1u | (1u << 4));
  s.bp(0x28, 1u << 6);
}

// Textured triangles in perspective as a 3D scene draws them: texel x Gouraud colour, trilinear
// mip-mapped RGBA8 (repeated and clamped axes, both LOD formulas, a bias), coordinates from a
// fraction of a repeat to many (magnified and minified to the last level), depths that slope and
// cross, both windings, partly off screen and tiny; under several depth functions, into Z16,
// blended, and cut by a scissor and a box offset. Then the one-stage programs that take the
// texel's colour alone with the colour's alpha (a replace) or the texel's alpha alone, and
// samplers with no reachable mip level (a mip filter under a LOD clamp of 0) or none at all
// (bilinear), under greater-equal depth too. far: coordinates thousands to millions of
// repeats from the origin (beyond 2^23 texels too), and triangles far larger than the screen.
void sceneTrilinear3d(GdStream& s, u32 rgbaPhys, bool far) {
  texturedPerspective(s);
  s.bp(0x30, 63); s.bp(0x31, 63);
  s.bp(0x88, 63u | (63u << 10) | (6u << 20));
  s.bp(0x94, rgbaPhys >> 5);
  u32 seed = 11;
  auto rnd = [&] { seed = seed * 1103515245u + 12345u; return (f32)((seed >> 8) & 0xFFFF) / 65536.0f; };
  // stage: 0 texel x colour, 1 the texel's colour with the colour's alpha, 2 the colour x the
  // texel with the texel's alpha alone; filter: 0 trilinear, 1 a mip filter under max LOD 0,
  // 2 bilinear without mips.
  struct Pass { u32 wrapS, wrapT, edge, bias, zmode, pixel, blend, cut, stage, filter; };
  const u32 lequal = 1u | (3u << 1) | (1u << 4), gequal = 1u | (6u << 1) | (1u << 4);
  const Pass passes[] = {{1, 1, 0, 0, lequal, 0, 0, 0, 0, 0},      {1, 1, 1, 0x3C0, 1u | (1u << 1), 0, 0, 0, 0, 0},
                         {0, 1, 0, 40, gequal, 0, 0, 0, 0, 0},      {0, 0, 1, 0, lequal, 2, 0, 0, 0, 0},
                         {1, 0, 0, 500, 1u | (7u << 1) | (1u << 4), 0, 0, 0, 0, 0}, {1, 1, 0, 0, 1u | (3u << 1), 0, 1, 0, 0, 0},
                         {1, 1, 0, 0, lequal, 0, 0, 1, 0, 0},       {1, 1, 0, 0, gequal, 0, 0, 0, 1, 1},
                         {0, 1, 1, 40, lequal, 0, 0, 0, 2, 1},      {1, 0, 0, 0, gequal, 0, 1, 0, 1, 0},
                         {0, 0, 0, 0, gequal, 0, 0, 1, 0, 2},       {1, 1, 0, 0, gequal, 0, 0, 0, 2, 2}};
  // The far scene draws the first seven (the programs and samplers after them on far
  // coordinates are left out: there the paths already differ without them, see docs/gpu.md).
  const u32 passCount = far ? 7 : 12;
  const u32 colorEnv[3] = {15u | (10u << 4) | (8u << 8) | (15u << 12), 15u | (15u << 4) | (15u << 8) | (8u << 12),
                           15u | (10u << 4) | (8u << 8) | (15u << 12)};
  const u32 alphaEnv[3] = {(7u << 4) | (5u << 7) | (4u << 10) | (7u << 13), (7u << 4) | (7u << 7) | (7u << 10) | (5u << 13),
                           (7u << 4) | (7u << 7) | (7u << 10) | (4u << 13)};
  for (u32 pi = 0; pi < passCount; ++pi) {
    const Pass& ps = passes[pi];
    s.bp(0xC0, colorEnv[ps.stage] | (1u << 19));
    s.bp(0xD0, alphaEnv[ps.stage] | (1u << 19));
    const u32 min = ps.filter == 0 ? 5 : (ps.filter == 1 ? 4 : 1);
    s.bp(0x80, ps.wrapS | (ps.wrapT << 2) | (1u << 4) | (min << 5) | (ps.edge << 8) | ((ps.bias & 0x3FF) << 9));
    s.bp(0x84, ps.filter == 1 ? 0u : 96u << 8);
    s.bp(0x40, ps.zmode);
    s.bp(0x43, ps.pixel | (1u << 6));
    s.bp(0x41, ps.blend ? 1u | (1u << 3) | (1u << 4) | (5u << 5) | (4u << 8) : (1u << 3) | (1u << 4));
    if (ps.cut) {  // a scissor and a box offset that cut tiles and blocks anywhere
      s.bp(0x20, 37 | (51 << 12));
      s.bp(0x21, 401 | (589 << 12));
      s.bp(0x59, 3 | (5u << 10));
    }
    for (u32 i = 0; i < 24; ++i) {
      f32 d = 2.5f + 14.0f * rnd(), cx = (rnd() * 2.2f - 1.1f) * 0.73f * d, cy = (rnd() * 2.0f - 1.0f) * 0.6f * d;
      f32 size = i % 7 == 3 ? 0.02f : (0.3f + 2.5f * rnd()) * d * 0.25f, rep = i % 5 == 0 ? 0.1f : 0.3f + 6.0f * rnd();
      const f32 shift = !far ? 0.0f : i % 3 == 0 ? 9000.5f : i % 3 == 1 ? -3.0e6f : 20000.25f;
      if (far && i % 4 == 1) size *= 40.0f;
      s.prim(0x90, 3);
      for (u32 k = 0; k < 3; ++k) {
        f32 a = 6.2831853f * ((f32)((i & 1) ? 2 - k : k) / 3.0f + rnd() * 0.2f);
        f32 x = cx + size * cosf(a), y = cy + size * sinf(a), z = -d + (rnd() - 0.5f) * d * 0.6f;
        s.f32v(x); s.f32v(y); s.f32v(z);
        s.u32v(i % 3 == 0 ? 0xFFE0C0A0u : (0xFF000000u | (0x3F5A7Bu * (k + 1 + i))) ^ (0x10u << (8 * k)));
        s.f32v(rep * x / d + 0.37f * (f32)i + shift); s.f32v(rep * y / d - 0.21f * (f32)i - shift);
      }
    }
  }
}

// Programs of two and three stages under fog, as a 3D scene's world and shapes draw them: a floor
// and lit spheres with position, normal and one (s, t) coordinate; coordinate 0 from it, coordinate
// 1 from the normal through a 2x4 matrix (an environment map), or from the (s, t) scaled (a light
// map), or projective from the position (3x4). Each pass changes the second map's format, filters
// and wraps (inline trilinear and bilinear forms, near, mirror and odd-sized repeats on the map's
// quad sampler, the first map sampled again), the stages (texel x colour, x a second texel, a
// lerp by a constant, x a constant tint, a register written and read back, bias and scale), the
// fog function, depth and the pixel engine (alpha test with late depth, blend, RGB565 dither).
void sceneStagesFog(GdStream& s, u32 rgbaPhys, u32 oddPhys) {
  s.basicState();
  perspective(s);
  lights(s);
  s.cp(0x50, (1u << 9) | (1u << 11));
  s.cp(0x60, 1);
  s.cp(0x70, 1u | (4u << 1) | (4u << 10) | (1u << 21) | (4u << 22));
  u32 two = 2, post[2] = {61, 61}, mi = (60u << 6) | (33u << 12);
  s.xf(0x103F, &two, 1);
  s.xf(0x1050, post, 2);
  s.xf(0x1018, &mi, 1);
  const f32 id[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  s.xff(60 * 4, id, 8);
  // Map 0: the 64 x 64 RGBA8 chain, repeated, trilinear, diagonal LOD.
  s.bp(0x80, 1u | (1u << 2) | (1u << 4) | (5u << 5));
  s.bp(0x84, 96u << 8);
  s.bp(0x88, 63u | (63u << 10) | (6u << 20));
  s.bp(0x94, rgbaPhys >> 5);
  for (u32 c = 0; c < 2; ++c) {
    s.bp(0x30 + 2 * c, 63);
    s.bp(0x31 + 2 * c, 63);
  }
  s.bp(0xE0, 200u | (90u << 12) | (1u << 23));  // K0 red, alpha
  s.bp(0xE1, 60u | (120u << 12) | (1u << 23));  // K0 blue, green
  s.bp(0xE2, 250u | (255u << 12) | (1u << 23));  // K1
  s.bp(0xE3, 210u | (235u << 12) | (1u << 23));
  s.bp(0xE4, 0x7C0u | (30u << 12));  // REG1 red -64, alpha 30
  s.bp(0xE5, 12u | (0x7F0u << 12));  // REG1 blue 12, green -16
  auto fog = [&](u32 type, f32 st, f32 en) {
    const f32 p[4] = {st, en, 1.0f, 50.0f};
    for (int i = 0; i < 4; ++i) {
      u32 w;
      memcpy(&w, &p[i], 4);
      s.bp(0xEE + i, w >> 8);
    }
    s.bp(0xE8, type);
    s.bp(0xF2, 0x607088);
  };
  const u32 kTexc = 8, kRasc = 10, kCprev = 0, kKonst = 14, kZero = 15, kC1 = 4;
  auto colorEnv = [](u32 a, u32 b, u32 c, u32 d, u32 extra) { return d | c << 4 | b << 8 | a << 12 | extra; };
  auto alphaEnv = [](u32 a, u32 b, u32 c, u32 d, u32 extra) { return d << 4 | c << 7 | b << 10 | a << 13 | extra; };
  const u32 clamp = 1u << 19;
  // gen1: the second coordinate's generator; map1: 0 the RGBA8 chain's level 0, 1 the odd-sized
  // chain, 2 map 0 again; mode1: its filters and wraps; prog: the program (below).
  struct Pass { u32 gen1, map1, mode1, prog, fogType, zmode, pixel, alpha, blend; };
  const u32 fromNormal = (1u << 2) | (1u << 7), fromTex = 5u << 7, fromPos = (1u << 1) | (1u << 2);
  const u32 zDefault = 1u | (3u << 1) | (1u << 4);
  const Pass passes[] = {
      // Light map: texel x colour, x a bilinear clamped texel; linear fog.
      {fromTex, 0, (1u << 4) | (1u << 5), 0, 2, zDefault, 0, 0, 0},
      // Environment map: lerp to a bilinear repeated texel by K0, then x K1; exp fog, less.
      {fromNormal, 0, 1u | (1u << 2) | (1u << 4) | (1u << 5), 1, 4, 1u | (1u << 1) | (1u << 4), 0, 0, 0},
      // Near filter and mirrored axes, projective coordinates; REG1 written and read back; exp2.
      {fromPos, 0, 2u | (2u << 2), 2, 5, zDefault, 0, 0, 0},
      // The odd-sized map, trilinear and repeated (its quad sampler); alpha test, late depth, blend.
      {fromTex, 1, 1u | (1u << 2) | (1u << 4) | (5u << 5), 0, 6,
       zDefault, 0, (4u << 16) | (7u << 19) | 0x50, 1u | (1u << 3) | (1u << 4) | (5u << 5) | (4u << 8)},
      // Map 0 sampled again by stage 1 on its coordinate, added with bias and scale; orthographic
      // fog into RGB565 with dither.
      {fromTex, 2, 0, 3, 10, zDefault, 2, 0, (1u << 2) | (1u << 3) | (1u << 4)},
      // Environment map trilinear and clamped (the map's chain), three stages; reverse exp fog.
      {fromNormal, 0, (1u << 4) | (5u << 5), 1, 7, zDefault, 0, 0, 0},
  };
  const f32 envM[8] = {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f}, lightM[8] = {0.11f, 0, 0, 0.3f, 0, 0.07f, 0, 0.2f};
  const f32 posM[12] = {0.3f, 0, 0.05f, 0, 0, 0.3f, 0.02f, 0, 0, 0, -0.2f, 0.5f};
  u32 seed = 5;
  auto rnd = [&] { seed = seed * 1103515245u + 12345u; return (f32)((seed >> 8) & 0xFFFF) / 65536.0f; };
  for (const Pass& ps : passes) {
    const u32 gens[2] = {5u << 7, ps.gen1};
    s.xf(0x1040, gens, 2);
    s.xff(33 * 4, ps.gen1 == fromPos ? posM : ps.gen1 == fromNormal ? envM : lightM, ps.gen1 == fromPos ? 12 : 8);
    // Map 1.
    if (ps.map1 == 2) {
      s.bp(0x81, 0);
      s.bp(0x89, 0);
    } else {
      s.bp(0x81, ps.mode1);
      s.bp(0x85, 96u << 8);
      s.bp(0x89, ps.map1 ? 23u | (39u << 10) | (6u << 20) : 63u | (63u << 10) | (6u << 20));
      s.bp(0x95, (ps.map1 ? oddPhys : rgbaPhys) >> 5);
    }
    const u32 map1 = ps.map1 == 2 ? 0 : 1, coord1 = ps.map1 == 2 ? 0 : 1;
    s.bp(0xF6, 1u << 2);  // swap table 0 the identity, constants 8/8
    s.bp(0xF7, 2u | (3u << 2));
    // Stage 0: texel x colour 0. Stage 1 samples map1 on coord1.
    s.bp(0x28, (1u << 6) | ((map1 | coord1 << 3 | 1u << 6) << 12));
    s.bp(0x29, 7u | (7u << 3) | (7u << 7));  // stage 2: no texture, no colour
    s.bp(0xC0, colorEnv(kZero, kTexc, kRasc, kZero, clamp));
    s.bp(0xD0, alphaEnv(7, 4, 5, 7, clamp));
    u32 stages = 2;
    if (ps.prog == 0) {
      s.bp(0xC1, colorEnv(kZero, kTexc, kCprev, kZero, clamp));
      s.bp(0xD1, alphaEnv(7, 4, 0, 7, clamp));  // alpha x the texel's
    } else if (ps.prog == 1) {
      s.bp(0xC1, colorEnv(kCprev, kTexc, kKonst, kZero, clamp));
      s.bp(0xD1, alphaEnv(7, 7, 7, 0, clamp));
      s.bp(0xC2, colorEnv(kZero, kCprev, kKonst, kZero, clamp));
      s.bp(0xD2, alphaEnv(7, 0, 6, 7, clamp));  // alpha x K1's
      // Stage 1 K0 and its alpha, stage 2 K1 and its alpha; swap table 0 the identity.
      s.bp(0xF6, (1u << 2) | (0x0Cu << 14) | (0x1Cu << 19));
      s.bp(0xF7, 2u | (3u << 2) | (0x0Du << 4) | (0x1Du << 9));
      stages = 3;
    } else if (ps.prog == 2) {
      // REG1 = texel - lerp(0, REG1, colour) x 2 unclamped; PREV = PREV + REG1 / 2 - half.
      s.bp(0xC1, colorEnv(kZero, kC1, kRasc, kTexc, (1u << 18) | (1u << 20) | (1u << 22)));
      s.bp(0xD1, alphaEnv(7, 7, 7, 4, (2u << 22)));
      s.bp(0xC2, colorEnv(kC1, kZero, kZero, kCprev, clamp | (2u << 16) | (3u << 20)));
      s.bp(0xD2, alphaEnv(7, 7, 7, 0, clamp));
      stages = 3;
    } else {
      // PREV = (PREV + texel + half) x 2 through the texel's swap 1.
      s.bp(0xC1, colorEnv(kCprev, kZero, kZero, kTexc, clamp | (1u << 16) | (1u << 20)));
      s.bp(0xD1, alphaEnv(7, 7, 7, 0, clamp) | (1u << 2));
      s.bp(0xF6, 1u | (2u << 2));  // table 0: g b a r (the texel's and the colour's swap)
      s.bp(0xF7, 3u | (0u << 2));
    }
    s.bp(0x00, 2u | (1u << 4) | ((stages - 1) << 10) | (2u << 14));  // 2 coordinates, 1 colour, cull back
    fog(ps.fogType, ps.fogType >= 8 ? 0.05f : 2.0f, ps.fogType >= 8 ? 0.95f : 14.0f);
    s.bp(0x40, ps.zmode);
    s.bp(0x43, ps.pixel | (1u << 6));
    s.bp(0xF3, ps.alpha ? ps.alpha : (7u << 16) | (7u << 19));
    s.bp(0x41, ps.blend ? ps.blend : (1u << 3) | (1u << 4));
    // The floor: two big triangles receding to the fog, then three spheres.
    const f32 fl[4][3] = {{-9, -1.6f, -1.2f}, {9, -1.6f, -1.2f}, {9, -1.6f, -40}, {-9, -1.6f, -40}};
    s.prim(0x90, 6);
    for (int k : {0, 2, 1, 0, 3, 2}) {
      s.f32v(fl[k][0]); s.f32v(fl[k][1]); s.f32v(fl[k][2]);
      s.f32v(0); s.f32v(1); s.f32v(0);
      s.f32v(fl[k][0] * 0.5f); s.f32v(fl[k][2] * 0.5f);
    }
    const int kStacks = 8, kSlices = 12;
    for (u32 b = 0; b < 3; ++b) {
      const f32 c[4] = {(rnd() * 2 - 1) * 2.0f, rnd() - 0.5f, -2.5f - 9.0f * rnd(), 0.6f + rnd()};
      s.prim(0x90, kStacks * kSlices * 6);
      for (int i = 0; i < kStacks; ++i)
        for (int j = 0; j < kSlices; ++j) {
          const int corner[6][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j}, {i + 1, j + 1}, {i, j + 1}};
          for (const auto& k : corner) {
            f32 th = 3.14159265f * (f32)k[0] / kStacks, ph = 6.2831853f * (f32)k[1] / kSlices;
            f32 n[3] = {sinf(th) * cosf(ph), cosf(th), -sinf(th) * sinf(ph)};
            s.f32v(c[0] + c[3] * n[0]); s.f32v(c[1] + c[3] * n[1]); s.f32v(c[2] + c[3] * n[2]);
            s.f32v(n[0]); s.f32v(n[1]); s.f32v(n[2]);
            s.f32v(2.0f * (f32)k[1] / kSlices); s.f32v((f32)k[0] / kStacks);
          }
        }
    }
  }
}

// Many small triangles in perspective as distant meshes give them (1-20 pixels wide, up to 90
// tall, both windings, some across the screen's edges), texel x Gouraud colour on a bilinear map
// without mips, random or of one colour, under less-equal and greater-equal depth with update,
// each with and without blending and linear fog, and the wraps of both axes.
void sceneSmallTriangles(GdStream& s, u32 rgbaPhys, u32 onePhys) {
  texturedPerspective(s);
  s.bp(0xC0, 15u | (10u << 4) | (8u << 8) | (15u << 12) | (1u << 19));
  s.bp(0xD0, (7u << 4) | (5u << 7) | (4u << 10) | (7u << 13) | (1u << 19));
  s.bp(0x84, 96u << 8);
  const f32 fogParams[4] = {2.0f, 14.0f, 1.0f, 50.0f};
  for (int i = 0; i < 4; ++i) {
    u32 w;
    memcpy(&w, &fogParams[i], 4);
    s.bp(0xEE + i, w >> 8);
  }
  s.bp(0xF2, 0x405060);
  u32 seed = 23;
  auto rnd = [&] { seed = seed * 1103515245u + 12345u; return (f32)((seed >> 8) & 0xFFFF) / 65536.0f; };
  const u32 lequal = 1u | (3u << 1) | (1u << 4), gequal = 1u | (6u << 1) | (1u << 4);
  const f32 r = 0.6f * 640.0f / 528.0f;
  for (u32 pass = 0; pass < 16; ++pass) {
    const bool one = pass & 8, blend = pass & 4, fogOn = pass & 2, ge = pass & 1;
    s.bp(0x30, one ? 7u : 63u); s.bp(0x31, one ? 7u : 63u);
    s.bp(0x88, one ? 7u | (7u << 10) | (6u << 20) : 63u | (63u << 10) | (6u << 20));
    s.bp(0x94, (one ? onePhys : rgbaPhys) >> 5);
    s.bp(0x80, (pass >> 1 & 1) | ((pass >> 2 & 1) << 2) | (1u << 4) | (1u << 5));  // bilinear, no mips
    s.bp(0x40, ge ? gequal : lequal);
    s.bp(0x41, blend ? 1u | (1u << 3) | (1u << 4) | (5u << 5) | (4u << 8) : (1u << 3) | (1u << 4));
    s.bp(0xE8, fogOn ? 2u : 0u);  // linear fog
    for (u32 i = 0; i < 300; ++i) {
      const f32 d = 2.0f + 15.0f * rnd(), cx = rnd() * 2.1f - 1.05f, cy = rnd() * 2.1f - 1.05f;
      const f32 w = (1.0f + 19.0f * rnd()) / 320.0f, h = (i % 4 == 0 ? 20.0f + 70.0f * rnd() : 1.0f + 15.0f * rnd()) / 264.0f;
      const f32 ndc[3][2] = {{cx, cy}, {cx + w, cy + 0.3f * h}, {cx + 0.4f * w, cy + h}};
      s.prim(0x90, 3);
      for (u32 k = 0; k < 3; ++k) {
        const u32 v = (i & 1) ? 2 - k : k;
        const f32 z = -d * (1.0f + 0.05f * (rnd() - 0.5f));
        s.f32v(ndc[v][0] * r * -z); s.f32v(ndc[v][1] * 0.6f * -z); s.f32v(z);
        s.u32v((0xFF000000u | (0x3F5A7Bu * (k + 1 + i))) ^ (0x10u << (8 * k)));
        s.f32v(3.0f * ndc[v][0] + 0.37f * (f32)i); s.f32v(3.0f * ndc[v][1] - 0.21f * (f32)i);
      }
    }
  }
}

TEST(GdReference, FastAndPlainPathsGiveIdenticalEfbs) {
  f32* pos = (f32*)testArenaAlloc(6 * 12);
  u8* clr = (u8*)testArenaAlloc(6 * 4);
  const f32 p[18] = {20, 30, -0.1f, 600, 60, -0.5f, 300, 500, -0.9f, 37.5f, 400.25f, -0.3f, 610.8f, 9.1f, -0.2f, 320, 264, -0.7f};
  memcpy(pos, p, sizeof p);
  for (int i = 0; i < 24; ++i) clr[i] = (u8)(i * 37 + 11);
  // Texture images: RGBA8 64 x 64 with its mips (random), C8 32 x 16, a 256-entry palette.
  const u32 rgbaBytes = 64 * 64 * 4 * 2, ciBytes = 32 * 16;
  u8* rgba = (u8*)testArenaAlloc(rgbaBytes);
  u8* ci = (u8*)testArenaAlloc(ciBytes);
  u8* pal = (u8*)testArenaAlloc(512);
  u32 seed = 7;
  auto next = [&] { seed = seed * 1103515245u + 12345u; return (u8)(seed >> 16); };
  for (u32 i = 0; i < rgbaBytes; ++i) rgba[i] = next();
  for (u32 i = 0; i < ciBytes; ++i) ci[i] = next();
  for (u32 i = 0; i < 512; ++i) pal[i] = next();
  const u32 oddBytes = (u32)gdTextureBytes(6, 24, 40, 6);
  u8* odd = (u8*)testArenaAlloc(oddBytes);
  for (u32 i = 0; i < oddBytes; ++i) odd[i] = next();
  const u32 sphereVerts = 9 * 13 + 1;
  f32* spherePos = (f32*)testArenaAlloc(sphereVerts * 12);
  f32* sphereNrm = (f32*)testArenaAlloc(sphereVerts * 12);
  f32* sphereTex = (f32*)testArenaAlloc(sphereVerts * 8);
  u8* one = (u8*)testArenaAlloc(8 * 8 * 4);
  for (u32 i = 0; i < 8 * 8 * 4; i += 2) one[i] = 0xC4, one[i + 1] = 0x5B;  // A R, G B pairs
  for (int scene = 0; scene < 20; ++scene) {
    GdStream s;
    if (scene == 0) sceneFormats(s);
    else if (scene == 1) sceneIndexedLinesPoints(s, pos, clr);
    else if (scene == 2) scenePixelEngine(s);
    else if (scene == 3) sceneTextured(s, OSCachedToPhysical(rgba), OSCachedToPhysical(ci), OSCachedToPhysical(pal));
    else if (scene == 4) sceneSamplers(s, OSCachedToPhysical(rgba), OSCachedToPhysical(odd));
    else if (scene == 5) sceneModulateBlend(s, OSCachedToPhysical(rgba));
    else if (scene == 6 || scene == 9) sceneRectangles(s, OSCachedToPhysical(rgba), scene == 6 ? 0x80 : 0xA0);
    else if (scene == 7 || scene == 10) sceneTexelAligned(s, OSCachedToPhysical(rgba), scene == 7 ? 0x80 : 0xA0);
    else if (scene == 11 || scene == 12) sceneFlatRectangles(s, scene == 11 ? 0x80 : 0xA0);
    else if (scene == 8 || scene == 13) sceneCulledList(s);
    else if (scene == 14) sceneLitSpheres(s, OSCachedToPhysical(rgba));
    else if (scene == 17) sceneStagesFog(s, OSCachedToPhysical(rgba), OSCachedToPhysical(odd));
    else if (scene == 18) sceneIndexedSpheres(s, OSCachedToPhysical(rgba), OSCachedToPhysical(one), spherePos, sphereNrm, sphereTex);
    else if (scene == 19) sceneSmallTriangles(s, OSCachedToPhysical(rgba), OSCachedToPhysical(one));
    else sceneTrilinear3d(s, OSCachedToPhysical(rgba), scene == 16);
    // The fast path with its wide (AVX2, where the CPU has it) and its SSE2 span kernels.
    GdGpu* plain = gdCreate();
    gdSetReferencePaths(plain, TRUE);
    gdRun(plain, s.b.data(), (u32)s.b.size(), FALSE);
    for (int wide = 0; wide < 2; ++wide) {
      GdGpu* fast = gdCreate();
      gdSetReferencePaths(fast, FALSE);
      gdSetWideVectors(fast, wide ? TRUE : FALSE);
      gdRun(fast, s.b.data(), (u32)s.b.size(), FALSE);
      EXPECT_GT(gdGetCounters(fast)->pixels, 10000u) << "scene " << scene << ": expected a real picture";
      u32 diffs = 0;
      for (u32 y = 0; y < GD_EFB_MAX_HEIGHT; ++y)
        for (u32 x = 0; x < GD_EFB_MAX_WIDTH; ++x)
          diffs += gdPeekColor(fast, x, y) != gdPeekColor(plain, x, y) || gdPeekZ(fast, x, y) != gdPeekZ(plain, x, y);
      EXPECT_EQ(diffs, 0u) << "scene " << scene << " wide " << wide << ": expected bit-identical EFBs";
      EXPECT_EQ(gdGetCounters(fast)->pixels, gdGetCounters(plain)->pixels) << "scene " << scene << " wide " << wide;
      GdFrameStats fs, ps;
      if (gdGetFrameStats(fast, nullptr, &fs) && gdGetFrameStats(plain, nullptr, &ps)) {  // builds that count
        const u64 a[7] = {fs.trianglesIn, fs.trianglesCulled, fs.trianglesClipped, fs.pixelsShaded, fs.pixelsWritten,
                          fs.tevStages, fs.texSamples};
        const u64 b[7] = {ps.trianglesIn, ps.trianglesCulled, ps.trianglesClipped, ps.pixelsShaded, ps.pixelsWritten,
                          ps.tevStages, ps.texSamples};
        for (int k = 0; k < 7; ++k) EXPECT_EQ(a[k], b[k]) << "scene " << scene << " wide " << wide << " frame count " << k;
      }
      gdDestroy(fast);
    }
    gdDestroy(plain);
  }
}


// Display copies of a picture of random texels (sceneTexelAligned) on the plain path and the
// fast path with and without AVX2 give the same frame buffer bytes. Cases: the whole EFB (its
// rows read in place), widths padded to 16 (odd, 200, 2), offset rectangles, vertical scales
// that repeat and skip lines, the 7-tap filter and both gammas.
TEST(GdReference, DisplayCopiesGiveIdenticalFrameBuffers) {
  const u32 rgbaBytes = 64 * 64 * 4 * 2;
  u8* rgba = (u8*)testArenaAlloc(rgbaBytes);
  u32 seed = 99;
  for (u32 i = 0; i < rgbaBytes; ++i) rgba[i] = (u8)((seed = seed * 1103515245u + 12345u) >> 16);
  GdStream picture;
  sceneTexelAligned(picture, OSCachedToPhysical(rgba), 0x80);
  const u32 kStride = 640 * 2, kLines = 1100, kBytes = kStride * kLines;
  u8* xfb[3];
  GdGpu* gpu[3];
  for (u32 k = 0; k < 3; ++k) {
    xfb[k] = (u8*)testArenaAlloc(kBytes);
    gpu[k] = gdCreate();
    gdSetReferencePaths(gpu[k], k == 0);
    gdSetWideVectors(gpu[k], k == 2);
    gdRun(gpu[k], picture.b.data(), (u32)picture.b.size(), FALSE);
  }
  struct Case { u32 x, y, w, h, scale, filter, gamma; };
  const Case cases[] = {{0, 0, 640, 480, 256, 0, 0},  {0, 0, 640, 528, 256, 0, 0},  {13, 7, 37, 50, 256, 0, 0},
                        {100, 40, 200, 90, 256, 0, 0}, {638, 0, 2, 16, 256, 0, 0},  {0, 0, 640, 240, 128, 0, 0},
                        {16, 16, 320, 300, 448, 0, 0}, {0, 0, 640, 480, 256, 1, 0}, {32, 2, 96, 64, 256, 0, 1},
                        {0, 0, 640, 200, 256, 1, 2}};
  for (const Case& c : cases) {
    for (u32 k = 0; k < 3; ++k) {
      memset(xfb[k], 0xA5, kBytes);
      GdStream s;
      s.bp(0x49, c.x | c.y << 10);
      s.bp(0x4A, (c.w - 1) | (c.h - 1) << 10);
      s.bp(0x4D, kStride / 32);
      s.bp(0x4E, c.scale);
      s.bp(0x53, c.filter ? 4u | 8u << 6 | 12u << 12 | 16u << 18 : 0u);
      s.bp(0x54, c.filter ? 12u | 8u << 6 | 4u << 12 | 1u << 18 : 0u);
      s.bp(0x4B, OSCachedToPhysical(xfb[k]) >> 5);
      s.bp(0x52, c.gamma << 7 | 1u << 14);
      gdRun(gpu[k], s.b.data(), (u32)s.b.size(), FALSE);
    }
    u32 written = 0, diffs[2] = {0, 0};
    for (u32 i = 0; i < kBytes; ++i) {
      written += xfb[0][i] != 0xA5;
      for (u32 k = 1; k < 3; ++k) diffs[k - 1] += xfb[k][i] != xfb[0][i];
    }
    EXPECT_GT(written, c.w) << "copy " << c.x << "," << c.y << " " << c.w << "x" << c.h << ": expected a picture";
    for (u32 k = 1; k < 3; ++k)
      EXPECT_EQ(diffs[k - 1], 0u) << "copy " << c.x << "," << c.y << " " << c.w << "x" << c.h << " scale " << c.scale
                                  << " filter " << c.filter << " gamma " << c.gamma << " wide " << (k == 2)
                                  << ": expected the plain path's bytes";
  }
  for (GdGpu* g : gpu) gdDestroy(g);
}

}  // namespace
