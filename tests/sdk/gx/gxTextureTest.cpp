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
