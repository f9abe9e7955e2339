// Shared set-up of the GX tests and benchmarks: GX started once on a FIFO in MEM2, vertex
// format 0 = position XYZ f32 + colour 0 RGBA8, and scenes given as MesaScene.
#ifndef TESTS_SDK_GX_GXTESTUTIL_H
#define TESTS_SDK_GX_GXTESTUTIL_H

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "mesaRef.h"
#include "sdk/gx/gd.h"
#include "sdk/gx/gx.h"
#include "sdk/os/os.h"

#include "../gd/arenaAlloc.h"

// n bytes of arena memory, 32-aligned; kept for the run.
inline void* gxTestAlloc(u32 n) { return testArenaAlloc(n); }

inline void gxTestStart() {
  static bool started = false;
  if (!started) {
    started = true;
    GXInit(gxTestAlloc(256 * 1024), 256 * 1024);
  }
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetColorUpdate(GX_TRUE);
  GXSetAlphaUpdate(GX_TRUE);
  GXSetScissor(0, 0, 640, 528);
}

inline void gxTestClear(GXColor c, u32 z) {
  GXSetCopyClear(c, z);
  GXSetDispCopySrc(0, 0, 640, 528);
  static void* dest = gxTestAlloc(32);
  GXSetDispCopyDst(0, 0);  // no picture: the copy only clears
  GXCopyDisp(dest, GX_TRUE);
}

inline void gxTestState(const MesaScene& s) {
  f32 m[4][4] = {};
  if (s.ortho) {
    m[0][0] = s.proj[0]; m[0][3] = s.proj[1]; m[1][1] = s.proj[2]; m[1][3] = s.proj[3];
    m[2][2] = s.proj[4]; m[2][3] = s.proj[5]; m[3][3] = 1;
  } else {
    m[0][0] = s.proj[0]; m[0][2] = s.proj[1]; m[1][1] = s.proj[2]; m[1][2] = s.proj[3];
    m[2][2] = s.proj[4]; m[2][3] = s.proj[5]; m[3][2] = -1;
  }
  GXSetProjection(m, s.ortho ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE);
  GXLoadPosMtxImm(s.mtx, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3], s.viewport[4], s.viewport[5]);
  GXSetCullMode((GXCullMode)s.cull);
  GXSetZMode(GX_TRUE, (GXCompare)s.zFunc, s.zUpdate ? GX_TRUE : GX_FALSE);
}

inline void gxTestDraw(int prim, const MesaVertex* v, int n) {
  GXBegin((GXPrimitive)prim, GX_VTXFMT0, (u16)n);
  for (int i = 0; i < n; ++i) {
    GXPosition3f32(v[i].pos[0], v[i].pos[1], v[i].pos[2]);
    GXColor4u8(v[i].color[0], v[i].color[1], v[i].color[2], v[i].color[3]);
  }
  GXEnd();
}

// A perspective camera: 60 degree vertical field, 640 x 528, near 1, far 100 (GX terms).
inline MesaScene gxTestPerspective() {
  MesaScene s = {};
  float n = 1, f = 100, t = 0.57735f * n, r = t * 640.0f / 528.0f;
  s.proj[0] = n / r; s.proj[1] = 0; s.proj[2] = n / t; s.proj[3] = 0;
  s.proj[4] = -n / (f - n); s.proj[5] = -(f * n) / (f - n);
  s.ortho = false;
  float id[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  memcpy(s.mtx, id, sizeof id);
  float vp[6] = {0, 0, 640, 528, 0, 1};
  memcpy(s.viewport, vp, sizeof vp);
  s.cull = 0;
  s.zFunc = GX_LEQUAL;
  s.zUpdate = true;
  return s;
}

// Pixel-space orthographic camera: x right, y down, z in 0..-1 maps to depth 0..1.
inline MesaScene gxTestOrtho() {
  MesaScene s = gxTestPerspective();
  s.ortho = true;
  s.proj[0] = 2.0f / 640; s.proj[1] = -1;
  s.proj[2] = -2.0f / 528; s.proj[3] = 1;
  s.proj[4] = 1; s.proj[5] = 0;
  return s;
}

// The EFB against Mesa's frame: the share of pixels whose colour channels (and alpha, when
// asked) are all within tol, the largest difference, and the pixels whose colour is not
// `background` (0xRRGGBB).
struct GxMesaMatch {
  double share;
  int worst;
  size_t drawn;
};
inline GxMesaMatch gxTestMatchMesa(int tol, bool alpha, u32 background) {
  std::vector<uint32_t> mc, mz;
  mesaRead(mc, mz);
  GxMesaMatch r = {0, 0, 0};
  size_t good = 0;
  for (u32 y = 0; y < 528; ++y)
    for (u32 x = 0; x < 640; ++x) {
      u32 gc;
      GXPeekARGB((u16)x, (u16)y, &gc);
      u32 m = mc[y * 640 + x];
      bool ok = true;
      for (int sh = 0; sh < (alpha ? 32 : 24); sh += 8) {
        int d = abs((int)((gc >> sh) & 255) - (int)((m >> sh) & 255));
        r.worst = d > r.worst ? d : r.worst;
        ok &= d <= tol;
      }
      good += ok;
      r.drawn += (gc & 0xFFFFFF) != background;
    }
  r.share = good / (640.0 * 528.0);
  return r;
}

// An axis-aligned quad of one colour (0xRRGGBBAA) at depth -0.5.
inline void gxTestFlatQuad(f32 x0, f32 y0, f32 x1, f32 y1, u32 rgba) {
  MesaVertex v[4];
  const f32 xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i)
    v[i] = {{xy[i][0], xy[i][1], -0.5f}, {(u8)(rgba >> 24), (u8)(rgba >> 16), (u8)(rgba >> 8), (u8)rgba}};
  gxTestDraw(0x80, v, 4);
}

#endif
