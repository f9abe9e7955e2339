// The terrain renderer's pieces that need no device: the chunk level of detail, the edge fix-up
// between chunks of different levels over a real field, the light mask, and a drawing call
// without its traversal.
#include <math.h>

#include "core/frameAllocator.h"
#include "terrain/terrainRender.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {
class TerrainRenderTest : public TerrainTest {};

struct Level {
  S32 level;
  F32 grow;
};

Level choose(F32 distance, U16 d0, U16 d1, U16 d2, F32 pixelError) {
  const U16 deviance[3] = {d0, d1, d2};
  Level l;
  TerrainRender::chooseChunkLevel(distance, deviance, pixelError, &l.level, &l.grow);
  return l;
}
}  // namespace

TEST_F(TerrainRenderTest, ChunkLevelThresholds) {
  // Deviances in samples: / 32 / pixelError gives the threshold distance. With pixelError 0.05
  // and deviances 32, 64, 128 (1, 2, 4 units): d0 = 20, d1 = 40, d2 = 80.
  const F32 e = 0.05f;
  struct Case {
    F32 distance;
    S32 level;
    F32 grow;
  } cases[] = {
      {0.5f, -1, 0.0f},   // nearer than 1: the finest, unmorphed
      {10.0f, -1, 0.0f},  // below 0.75 d0
      {17.5f, -1, 0.5f},  // half-way through d0's last quarter
      {20.0f, 0, 0.0f},   {35.0f, 0, 0.5f}, {40.0f, 1, 0.0f},
      {70.0f, 1, 0.5f},   {79.9f, 1, 0.995f}, {80.0f, 2, 0.0f}, {1e9f, 2, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const Level l = choose(c.distance, 32, 64, 128, e);
    EXPECT_EQ(l.level, c.level);
    EXPECT_NEAR(l.grow, c.grow, 1e-3f);
  }
  // A flat chunk is always level 2 unless nearer than 1.
  EXPECT_EQ(choose(5.0f, 0, 0, 0, e).level, 2);
  EXPECT_EQ(choose(0.9f, 0, 0, 0, e).level, -1);
  // Thresholds stop at 1,000,000: a vanishing pixel error still lets far chunks be coarse.
  EXPECT_EQ(choose(1.0e6f, 65535, 65535, 65535, 1e-12f).level, 2);
  EXPECT_EQ(choose(0.99e6f, 65535, 65535, 65535, 1e-12f).level, 1);
}

TEST_F(TerrainRenderTest, LightMaskSaturates) {
  EXPECT_EQ(TerrainRender::allLightsMask(0), 0u);
  EXPECT_EQ(TerrainRender::allLightsMask(3), 7u);
  EXPECT_EQ(TerrainRender::allLightsMask(31), 0x7FFFFFFFu);
  EXPECT_EQ(TerrainRender::allLightsMask(32), 0xFFFFFFFFu);
  EXPECT_EQ(TerrainRender::allLightsMask(64), 0xFFFFFFFFu);
}

// A level -1 chunk below a level 2 chunk: their shared edge carries three extra points, all on
// the coarser chunk's straight edge; next to another level -1 chunk the same edge has the grid's
// own heights; next to a level 1 chunk at grow 1 the mid point is where level 2 would put it.
TEST_F(TerrainRenderTest, EdgeFixUpFollowsTheCoarserChunk) {
  writeDiscFile("terrain/ripple.ter", terWriter("ripple"));
  TerrainBlock* block = addBlock("terrain/ripple.ter");
  ASSERT_NE(block, nullptr);
  TerrainRender::mCurrentBlock = block;
  TerrainRender::mSquareSize = 8;
  TerrainRender::mCamPos.set(0, 0, 100);
  auto height = [&](S32 x, S32 y) { return F32(*block->getHeightAddress(x, y)) / 32.0f; };
  // The edge from grid (8, 12) to (12, 12), +x.
  ChunkCornerPoint p1{}, p2{};
  p1.pos.set(64, 96, height(8, 12));
  p2.pos.set(96, 96, height(12, 12));
  ASSERT_GT(fabsf(height(10, 12) - (p1.pos.z + p2.pos.z) / 2), 0.1f);  // the grid is not straight

  EmitChunk fine{}, coarse{};
  fine.subDivLevel = -1;
  coarse.subDivLevel = 2;
  struct Case {
    S32 neighbourLevel;
    F32 neighbourGrow;
    bool straight;
  } cases[] = {{2, 0.0f, true}, {-1, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.neighbourLevel);
    coarse.subDivLevel = c.neighbourLevel;
    coarse.growFactor = c.neighbourGrow;
    ChunkEdge edge{};
    edge.p1 = &p1;
    edge.p2 = &p2;
    edge.c1 = &coarse;  // above
    edge.c2 = &fine;    // below
    TerrainRender::fixEdge(&edge, 8, 12, 1, 0);
    ASSERT_EQ(edge.pointCount, 3u);
    for (U32 k = 0; k < 3; k++) {
      const F32 f = F32(k + 1) / 4.0f;
      EXPECT_FLOAT_EQ(edge.pt[k].pos.x, 64 + 32 * f);
      EXPECT_FLOAT_EQ(edge.pt[k].pos.y, 96);
      const F32 line = p1.pos.z + f * (p2.pos.z - p1.pos.z);
      EXPECT_NEAR(edge.pt[k].pos.z, c.straight ? line : height(8 + k + 1, 12), 1e-4f) << k;
      EXPECT_NEAR(edge.pt[k].t, (edge.pt[k].pos - TerrainRender::mCamPos).len(), 1e-3f);
    }
  }
  // Level 0 below a level 1 chunk at grow 1: one mid point, on the straight line.
  ChunkEdge edge{};
  edge.p1 = &p1;
  edge.p2 = &p2;
  coarse.subDivLevel = 1;
  coarse.growFactor = 1.0f;
  fine.subDivLevel = 0;
  edge.c1 = &coarse;
  edge.c2 = &fine;
  TerrainRender::fixEdge(&edge, 8, 12, 1, 0);
  ASSERT_EQ(edge.pointCount, 1u);
  EXPECT_NEAR(edge.pt[0].pos.z, (p1.pos.z + p2.pos.z) / 2, 1e-4f);
  // Two level 2 chunks: no extra point.
  fine.subDivLevel = 2;
  coarse.subDivLevel = 2;
  TerrainRender::fixEdge(&edge, 8, 12, 1, 0);
  EXPECT_EQ(edge.pointCount, 0u);
  TerrainRender::mCurrentBlock = nullptr;
}

// Drawing without the frame's traversal draws nothing and leaves the frame allocator alone.
TEST_F(TerrainRenderTest, RenderBlockWithoutTraversalDrawsNothing) {
  writeDiscFile("terrain/ripple.ter", terWriter("ripple"));
  TerrainBlock* block = addBlock("terrain/ripple.ter");
  ASSERT_NE(block, nullptr);
  TerrainRender::mFramePrepared = false;
  const U32 mark = FrameAllocator::getWaterMark();
  const S32 frames = TerrainRender::mFrameIndex;
  TerrainRender::renderBlock(block, nullptr);
  EXPECT_EQ(TerrainRender::mFrameIndex, frames);
  EXPECT_EQ(FrameAllocator::getWaterMark(), mark);
}
