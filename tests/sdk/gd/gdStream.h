// A tiny writer of raw command streams for the GPU's tests and fuzz seeds (host byte order).
#ifndef TESTS_SDK_GD_GDSTREAM_H
#define TESTS_SDK_GD_GDSTREAM_H

#include <string.h>

#include <vector>

#include "sdk/os/sdk_types.h"

struct GdStream {
  std::vector<u8> b;
  void u8v(u32 v) { b.push_back((u8)v); }
  void raw(const void* p, size_t n) { b.insert(b.end(), (const u8*)p, (const u8*)p + n); }
  void u16v(u16 v) { raw(&v, 2); }
  void u32v(u32 v) { raw(&v, 4); }
  void f32v(f32 v) { raw(&v, 4); }
  void bp(u32 reg, u32 value) { u8v(0x61); u32v((reg << 24) | (value & 0xFFFFFF)); }
  void cp(u32 reg, u32 value) { u8v(0x08); u8v(reg); u32v(value); }
  void xf(u32 addr, const u32* v, u32 n) {
    u8v(0x10);
    u32v(((n - 1) << 16) | addr);
    for (u32 i = 0; i < n; ++i) u32v(v[i]);
  }
  void xff(u32 addr, const f32* v, u32 n) {
    u32 w[16];
    memcpy(w, v, n * 4);
    xf(addr, w, n);
  }
  void call(u32 phys, u32 size) { u8v(0x40); u32v(phys); u32v(size); }
  void prim(u32 op, u16 count) { u8v(op); u16v(count); }
  // Position XYZ f32 + colour RGBA8 direct in format 0; identity matrix 0; a pixel-space
  // orthographic projection and a 640 x 528 viewport over depth 0..1; one colour channel.
  void basicState() {
    cp(0x50, (1u << 9) | (1u << 13));
    cp(0x60, 0);
    cp(0x70, 1u | (4u << 1) | (1u << 13) | (5u << 14));
    const f32 id[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    xff(0, id, 12);
    u32 mi = 0;
    xf(0x1018, &mi, 1);
    f32 proj[6] = {2.0f / 640, -1, -2.0f / 528, 1, 1, 0};
    u32 pw[7];
    memcpy(pw, proj, 24);
    pw[6] = 1;
    xf(0x1020, pw, 7);
    f32 vp[6] = {320, -264, 16777215.0f, 320, 264, 16777215.0f};
    xff(0x101A, vp, 6);
    u32 one = 1, ctrl = 1;  // material from the vertex
    xf(0x1009, &one, 1);
    xf(0x100E, &ctrl, 1);
    xf(0x1010, &ctrl, 1);
  }
  // Format 0 also carries one direct (s, t) f32 coordinate after the colour; one coordinate is
  // generated from it through the identity 2x4 matrix at row 60 (no post matrix).
  void vertexTexCoord() {
    cp(0x60, 1);
    cp(0x70, 1u | (4u << 1) | (1u << 13) | (5u << 14) | (1u << 21) | (4u << 22));
    u32 one = 1, gen = 5u << 7, post = 61, mi = 60u << 6;
    xf(0x103F, &one, 1);
    xf(0x1040, &gen, 1);
    xf(0x1050, &post, 1);
    xf(0x1018, &mi, 1);
    const f32 id[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    xff(60 * 4, id, 8);
  }
  // A pixel-space triangle at depth z (0 near .. -1 far), one colour.
  void triangle(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, f32 z, u32 rgba) {
    prim(0x90, 3);
    f32 p[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    for (auto& v : p) {
      f32v(v[0]); f32v(v[1]); f32v(z);
      u8v(rgba >> 24); u8v(rgba >> 16); u8v(rgba >> 8); u8v(rgba);
    }
  }
};

#endif
