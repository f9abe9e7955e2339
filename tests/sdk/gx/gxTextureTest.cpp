// The GX texture calls end to end: objects initialised and loaded through the FIFO, decoded by
// the GPU (read back with gdPeekTexel).
#include <gtest/gtest.h>
#include <string.h>

#include "gxTestUtil.h"
#include "sdk/gd/gpu.h"

namespace {

TEST(GxTexture, ObjectsPalettesAndLodReachTheSampler) {
  gxTestStart();
  // C8 4 x 4 (one 8 x 4 tile), every index 2; palette RGB5A3 in slot 3, entry 2 = opaque blue.
  u8* img = (u8*)gxTestAlloc(32);
  memset(img, 2, 32);
  u8* pal = (u8*)gxTestAlloc(512);
  memset(pal, 0, 512);
  pal[4] = 0x80; pal[5] = 0x1F;
  GXTlutObj tl;
  GXInitTlutObj(&tl, pal, GX_TL_RGB5A3, 256);
  GXLoadTlut(&tl, GX_TLUT3);
  GXTexObj ci;
  GXInitTexObjCI(&ci, img, 4, 4, GX_TF_C8_CI, GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT3);
  GXLoadTexObj(&ci, GX_TEXMAP1);

  // RGB565 2 x 2 with its 1 x 1 mip: level 0 white, level 1 red; three levels of LOD asked for,
  // the chain has two.
  u8* mip = (u8*)gxTestAlloc(64);
  memset(mip, 0xFF, 32);
  memset(mip + 32, 0, 32);
  mip[32] = 0xF8;
  GXTexObj m;
  GXInitTexObj(&m, mip, 2, 2, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, GX_TRUE);
  GXInitTexObjLOD(&m, GX_NEAR_MIP_NEAR, GX_NEAR, 0.0f, 2.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&m, GX_TEXMAP6);

  GXTexObj bad;
  GXInitTexObj(&bad, mip, 0, 2000, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXLoadTexObj(&bad, GX_TEXMAP2);
  GXDrawDone();

  GdGpu* g = hostGxGpu();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(gdPeekTexel(g, 1, 0, 3, 3), 0xFF0000FFu);
  EXPECT_EQ(gdPeekTexel(g, 6, 0, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(gdPeekTexel(g, 6, 1, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(gdPeekTexel(g, 6, 2, 0, 0), 0u) << "expected no level past the chain's 1 x 1";
  EXPECT_EQ(gdPeekTexel(g, 2, 0, 0, 0), 0u) << "expected a refused size to sample zero";
  EXPECT_EQ(gdReadBP(g, 0x98 + 1) >> 10 & 3, (u32)GX_TL_RGB5A3);
}

}  // namespace

namespace {

// Coordinate scales follow the map the first active stage reading a coordinate names, sent at
// the next draw; a coordinate scaled by hand keeps its scale.
TEST(GxTexture, CoordinateScalesFollowTheStagesMaps) {
  gxTestStart();
  u8* img = (u8*)gxTestAlloc(64 * 32 * 2);
  GXTexObj a, b;
  GXInitTexObj(&a, img, 64, 32, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObj(&b, img, 16, 8, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXLoadTexObj(&a, GX_TEXMAP2);
  GXLoadTexObj(&b, GX_TEXMAP5);
  GXSetNumTevStages(3);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP2, GX_COLOR0A0);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP5, GX_COLOR0A0);  // reads coord 1 at map 2's scale
  GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD3, GX_TEXMAP5, GX_COLOR0A0);
  GXSetTexCoordScaleManually(GX_TEXCOORD4, GX_TRUE, 10, 20);
  GXSetTevOrder(GX_TEVSTAGE3, GX_TEXCOORD4, GX_TEXMAP2, GX_COLOR0A0);  // beyond the stage count
  const MesaVertex v[3] = {};
  gxTestDraw(GX_TRIANGLES, v, 3);
  GXDrawDone();
  GdGpu* g = hostGxGpu();
  EXPECT_EQ(gdReadBP(g, 0x32) & 0xFFFF, 63u);
  EXPECT_EQ(gdReadBP(g, 0x33) & 0xFFFF, 31u);
  EXPECT_EQ(gdReadBP(g, 0x36) & 0xFFFF, 15u);
  EXPECT_EQ(gdReadBP(g, 0x37) & 0xFFFF, 7u);
  EXPECT_EQ(gdReadBP(g, 0x38) & 0xFFFF, 9u);
  EXPECT_EQ(gdReadBP(g, 0x39) & 0xFFFF, 19u);
  // Back to GXInit's single pass-through stage for the other tests.
  GXSetTexCoordScaleManually(GX_TEXCOORD4, GX_FALSE, 0, 0);
  for (int st = 0; st < 4; ++st) GXSetTevOrder((GXTevStageID)st, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetNumTevStages(1);
}

}  // namespace
