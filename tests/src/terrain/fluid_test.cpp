// The fluid surface: the region on the square grid, the wet map with its border flood fill, the
// liquid-at-a-point query, the four block builders and the seams between neighbouring blocks.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "terrain/fluid.h"

namespace {

// A surface with its settings: the region (water coordinates), wave amplitude 0 unless given.
struct Surface {
  fluid f;
  F32 x, y, w, h;
  Surface(F32 x0, F32 y0, F32 width, F32 height, S32 removeWetEdges = 0, F32 waves = 0.0f,
          U32 squareSize = 8, U32 terrainSquares = 256)
      : x(x0), y(y0), w(width), h(height) {
    F32 opacity = 0.75f, env = 0.4f;
    f.SetInfo(x, y, w, h, 100.0f, waves, opacity, env, removeWetEdges, true, 50, 60, 0.5f, 0, 0,
              0.1f, 0.05f, 0.5f, ColorF{1, 1, 1, 1}, 6, true, terrainSquares * squareSize, squareSize);
  }
};

TEST(FluidRegion, SnapsAndCutsToBlocks) {
  struct Case {
    F32 x, width;
    S32 origin, squares, blocks;
    bool highRes;
  } cases[] = {
      {4, 130 * 8, 1, 136, 17, false},  // over 128 squares: blocks of 8
      {3, 10 * 8, 0, 12, 3, true},      // 10 squares: blocks of 4
      {0, 300 * 8, 0, 256, 32, false},  // cut to 256
      {0, 0, 0, 4, 1, true},            // nothing becomes one block
      {-50, 16, 0, 4, 1, true},         // origin below the terrain's corner
      {30000, 16, 2040, 4, 1, true},    // clamped at W - s (a bound the tiled water never meets)
  };
  for (const Case& c : cases) {
    Surface s(c.x, c.x, c.width, c.width);
    EXPECT_EQ(s.f.getOriginX(), c.origin) << "x " << c.x;
    EXPECT_EQ(s.f.getSizeX(), c.squares) << "width " << c.width;
    EXPECT_EQ(s.f.getBlocksX(), c.blocks) << "width " << c.width;
    EXPECT_EQ(s.f.isHighRes(), c.highRes) << "width " << c.width;
    EXPECT_EQ(s.x, F32(c.origin * 8)) << "snapped x for " << c.x;
    EXPECT_EQ(s.w, F32(c.squares * 8)) << "snapped width for " << c.width;
  }
}

// A 256 x 256 height map, high (dry) everywhere but the given squares.
std::vector<U16> dryMap() { return std::vector<U16>(256 * 256, 60000); }
void wet(std::vector<U16>& map, S32 x0, S32 y0, S32 x1, S32 y1) {
  for (S32 y = y0; y <= y1; y++)
    for (S32 x = x0; x < x1 + 1; x++)
      map[x + y * 256] = 0;
}

TEST(FluidWetMap, RemoveWetEdgesKeepsInlandPondsOnly) {
  // A pond round corners (40..50, 40..50) and a channel from the border at x = 0 to x = 20.
  std::vector<U16> map = dryMap();
  wet(map, 40, 40, 50, 50);
  wet(map, 0, 100, 20, 104);
  for (S32 remove = 0; remove <= 1; remove++) {
    Surface s(0, 0, 128 * 8, 128 * 8, remove);
    s.f.SetTerrainData(map.data());
    EXPECT_TRUE(s.f.isCornerWet(45, 45)) << "removeWetEdges " << remove;
    EXPECT_TRUE(s.f.IsFluidAtXY(45 * 8, 45 * 8)) << "removeWetEdges " << remove;
    EXPECT_EQ(s.f.isCornerWet(10, 102), !remove) << "removeWetEdges " << remove;
    EXPECT_EQ(s.f.IsFluidAtXY(10 * 8, 102 * 8), !remove) << "removeWetEdges " << remove;
    EXPECT_FALSE(s.f.IsFluidAtXY(80 * 8, 80 * 8)) << "dry land, removeWetEdges " << remove;
  }
}

TEST(FluidWetMap, FloodFillOfAWholeWetBlockNeedsNoRecursion) {
  // Everything wet and touching the border: a fill over 257 x 257 corners clears all.
  std::vector<U16> map(256 * 256, 0);
  Surface s(0, 0, 256 * 8, 256 * 8, 1);
  s.f.SetTerrainData(map.data());
  for (S32 i = 0; i <= 256; i += 16)
    EXPECT_FALSE(s.f.isCornerWet(i, 255 - i)) << i;
  EXPECT_TRUE(s.f.isRejected(0, 0, 0));
}

TEST(FluidWetMap, WetLevelIsHalfTheWavesAboveTheSurface) {
  // Surface 100, waves 2: wet below whole(32 * 101) = 3232 height steps.
  std::vector<U16> map = dryMap();
  map[10 + 10 * 256] = 3231;
  map[30 + 30 * 256] = 3232;
  Surface s(0, 0, 64 * 8, 64 * 8, 0, 2.0f);
  s.f.SetTerrainData(map.data());
  EXPECT_TRUE(s.f.isCornerWet(10, 10));
  EXPECT_FALSE(s.f.isCornerWet(30, 30));
}

TEST(FluidMasks, PyramidAcceptsAndRejectsWholeNodes) {
  // 256 squares in blocks of 8 (32 x 32 blocks); only block (3, 5) holds liquid, from its corner
  // at square (3 * 8 + 8, 5 * 8 + 8) shared with three other blocks.
  std::vector<U16> map = dryMap();
  wet(map, 28, 44, 28, 44);
  Surface s(0, 0, 256 * 8, 256 * 8);
  s.f.SetTerrainData(map.data());
  EXPECT_FALSE(s.f.isRejected(5, 3, 5));
  EXPECT_TRUE(s.f.isRejected(5, 2, 5));
  EXPECT_FALSE(s.f.isRejected(0, 0, 0));
  EXPECT_FALSE(s.f.isAccepted(0, 0, 0));
  EXPECT_TRUE(s.f.isRejected(1, 1, 1));
  EXPECT_TRUE(s.f.isAccepted(5, 3, 5));
  // Without a terrain every block is wet, so every node is accepted.
  Surface all(0, 0, 256 * 8, 256 * 8);
  EXPECT_TRUE(all.f.isAccepted(0, 0, 0));
  EXPECT_FALSE(all.f.isRejected(3, 7, 7));
}

TEST(FluidQuery, LiquidAtAPointInEighthsOfASquare) {
  Surface s(0, 0, 256 * 8, 256 * 8);
  struct Case {
    F32 x, y;
    bool fluid;
  } cases[] = {{0, 0, true},        {2047.9f, 10, true}, {2048, 10, false}, {10, 2048, false},
               {-0.01f, 10, false}, {NAN, 10, false},    {INFINITY, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(s.f.IsFluidAtXY(c.x, c.y), c.fluid) << c.x << ", " << c.y;
  // High resolution: 10 squares become 12 in blocks of 4, so eighths past 96 are dry.
  Surface small(0, 0, 80, 80);
  EXPECT_TRUE(small.f.IsFluidAtXY(95.9f, 0));
  EXPECT_FALSE(small.f.IsFluidAtXY(96, 0));
}

// ---- Block meshes ----------------------------------------------------------------------------

// One block at (0, 0) of a surface with squares of 8 in blocks of 8 squares (step 16), eye given.
// Waves of amplitude 4, so that heights differ from vertex to vertex.
struct OneBlock {
  Surface s;
  OneBlock(F32 ex, F32 ey, F32 ez, U32 squareSize = 8, F32 squares = 256)
      : s(0, 0, squares * F32(squareSize), squares * F32(squareSize), 0, 4.0f, squareSize) {
    s.f.SetEyePosition(ex, ey, ez);
  }
  fluid::block make(F32 x0, F32 y0, const F32 lods[4]) {
    fluid::block b;
    b.x0 = x0;
    b.y0 = y0;
    b.x1 = x0 + s.f.GetStep(4);
    b.y1 = y0 + s.f.GetStep(4);
    const F32 cx[4] = {b.x0, b.x1, b.x0, b.x1}, cy[4] = {b.y0, b.y0, b.y1, b.y1};
    for (U32 i = 0; i < 4; i++) {
      b.distance[i] = s.f.DISTANCE(cx[i], cy[i], 100.0f);
      b.lod[i] = lods ? lods[i] : fluid::ComputeLOD(b.distance[i]);
    }
    return b;
  }
  void build(const F32 lods[4]) {
    s.f.BeginMesh();
    fluid::block b = make(0, 0, lods);
    s.f.ProcessBlock(b);
  }
};

// Signed area of triangle i of the frame (positive: counter-clockwise seen from above).
F32 triangleArea(U32 i) {
  const fluid::vertex* v = fluid::getVertices();
  const U16* idx = fluid::getIndices();
  const fluid::vertex &a = v[idx[3 * i]], &b = v[idx[3 * i + 1]], &c = v[idx[3 * i + 2]];
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

TEST(FluidBlocks, BuilderShapesByCornerLevels) {
  struct Case {
    F32 lods[4];
    U32 vertices, triangles;
  } cases[] = {
      {{1, 1, 0, 0}, 8, 7},            // the edge 0-1 in four, three single edges
      {{1, 1, 1, 1}, 25, 32},          // full detail
      {{0.5f, 0, 0, 0}, 5, 4},         // one corner above 0: the coarsest shape
      {{0, 0, 0, 0}, 5, 4},            // coarsest
      {{1, 0.66f, 1, 1}, 25, 32},      // morphing
      {{1, 1, 1, 0}, 11, 10},          // two edges split
      {{0.2f, 0.3f, 0.4f, 0}, 11, 10}, // transition with fractional levels
  };
  for (const Case& c : cases) {
    OneBlock one(-500, -500, 300);
    one.build(c.lods);
    const std::string name = std::to_string(c.lods[0]) + " " + std::to_string(c.lods[1]) + " " +
                             std::to_string(c.lods[2]) + " " + std::to_string(c.lods[3]);
    EXPECT_EQ(fluid::getVertexCount(), c.vertices) << name;
    ASSERT_EQ(fluid::getIndexCount(), 3 * c.triangles) << name;
    F32 area = 0;
    for (U32 t = 0; t < c.triangles; t++) {
      EXPECT_GT(triangleArea(t), 0.0f) << name << " triangle " << t;
      area += triangleArea(t) * 0.5f;
    }
    EXPECT_FLOAT_EQ(area, 64.0f * 64.0f) << "the triangles cover the block once, " << name;
  }
}

TEST(FluidBlocks, FullDetailIsUnblended) {
  // Waves and an eye close enough for level 1 at every corner; every vertex as set up.
  OneBlock one(16, 16, 130);
  const F32 ones[4] = {1, 1, 1, 1};
  one.s.f.SetTime(1.25f);
  one.build(ones);
  ASSERT_EQ(fluid::getVertexCount(), 25u);
  for (U32 i = 0; i < 25; i++) {
    const fluid::vertex& v = fluid::getVertices()[i];
    fluid::vertex fresh;
    one.s.f.SetupVert(v.x, v.y, one.s.f.DISTANCE(v.x, v.y, 100.0f), &fresh);
    EXPECT_EQ(v.z, fresh.z) << "vertex " << i;
    EXPECT_EQ(v.reflectS, fresh.reflectS) << "vertex " << i;
    EXPECT_EQ(v.x, F32(16 * (i % 5))) << "vertex " << i;
    EXPECT_EQ(v.y, F32(16 * (i / 5))) << "vertex " << i;
  }
}

TEST(FluidBlocks, MorphMovesEdgeMiddlesTowardTheCornersMean) {
  for (F32 f : {0.25f, 0.5f, 0.8f}) {
    OneBlock one(30, -40, 140);
    one.s.f.SetTime(0.7f);
    const F32 lods[4] = {f, f, f, f};
    one.build(lods);
    ASSERT_EQ(fluid::getVertexCount(), 25u);
    const fluid::vertex* v = fluid::getVertices();
    // Edge middles and their corners: 2 (0, 4), 14 (4, 24), 22 (20, 24), 10 (0, 20).
    const U32 edges[4][3] = {{2, 0, 4}, {14, 4, 24}, {22, 20, 24}, {10, 0, 20}};
    for (const auto& e : edges) {
      fluid::vertex own;
      one.s.f.SetupVert(v[e[0]].x, v[e[0]].y, one.s.f.DISTANCE(v[e[0]].x, v[e[0]].y, 100.0f),
                        &own);
      const F32 mean = (v[e[1]].z + v[e[2]].z) * 0.5f;
      ASSERT_NE(own.z, mean);
      const F32 moved = (v[e[0]].z - own.z) / (mean - own.z);
      EXPECT_NEAR(moved, 1.0f - f, 1e-4f) << "vertex " << e[0] << " at level " << f;
    }
  }
}

// The vertices of the frame on the line x = at (vertical) or y = at, sorted.
std::vector<std::tuple<F32, F32, F32>> onLine(U32 first, U32 count, bool vertical, F32 at) {
  std::vector<std::tuple<F32, F32, F32>> out;
  for (U32 i = first; i < first + count; i++) {
    const fluid::vertex& v = fluid::getVertices()[i];
    if ((vertical ? v.x : v.y) == at)
      out.emplace_back(v.x, v.y, v.z);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Which builder a block of these levels takes: 0 low, 1 transition, 2 morph, 3 high.
int builderOf(const F32 l[4]) {
  const bool all = l[0] > 0 && l[1] > 0 && l[2] > 0 && l[3] > 0;
  const bool any = l[0] > 0 || l[1] > 0 || l[2] > 0 || l[3] > 0;
  if (all)
    return l[0] == 1 && l[1] == 1 && l[2] == 1 && l[3] == 1 ? 3 : 2;
  return any ? 1 : 0;
}

TEST(FluidBlocks, NeighboursShareTheirEdgeVerticesExactly) {
  // Eye positions swept over a row of blocks; each pair of neighbours (right and above) must
  // put the same vertices, bit for bit, on their common edge. Squares of 24 in blocks of 4
  // (96 units): wide enough for a full-detail block (every corner within 75) beside one with a
  // corner at 150 or more.
  std::set<std::pair<int, int>> pairs;
  for (F32 ex = -200; ex <= 500; ex += 7.5f)
    for (F32 ez : {101.0f, 110.0f, 130.0f, 180.0f}) {
      OneBlock one(ex, 48, ez, 24, 64);
      one.s.f.SetTime(ex * 0.01f);
      const F32 w = one.s.f.GetStep(4);
      for (S32 bx = 0; bx < 4; bx++)
        for (S32 dir = 0; dir < 2; dir++) {
          one.s.f.BeginMesh();
          fluid::block a = one.make(F32(bx) * w, 0, nullptr);
          one.s.f.ProcessBlock(a);
          const U32 na = fluid::getVertexCount();
          fluid::block b = dir ? one.make(F32(bx) * w, w, nullptr)
                               : one.make(F32(bx + 1) * w, 0, nullptr);
          one.s.f.ProcessBlock(b);
          const U32 nb = fluid::getVertexCount() - na;
          const F32 at = dir ? w : F32(bx + 1) * w;
          EXPECT_EQ(onLine(0, na, !dir, at), onLine(na, nb, !dir, at))
              << "eye " << ex << " 40 " << ez << ", block " << bx << (dir ? " above" : " right");
          pairs.insert({std::min(builderOf(a.lod), builderOf(b.lod)),
                        std::max(builderOf(a.lod), builderOf(b.lod))});
        }
    }
  // The sweep met full detail beside transition and morphing beside transition.
  EXPECT_TRUE(pairs.count({1, 3})) << "high beside transition";
  EXPECT_TRUE(pairs.count({1, 2})) << "morph beside transition";
  EXPECT_TRUE(pairs.count({2, 3})) << "morph beside high";
  EXPECT_TRUE(pairs.count({0, 1})) << "low beside transition";
}

TEST(FluidFrame, FullMeshStopsAtTheIndexLimit) {
  // Squares of 1 unit on a terrain of 128 squares, all water: some 4,400 blocks of 4 x 4 units
  // lie within 150 of the eye (25 vertices each), more than the 16-bit indices reach. The frame
  // keeps what they reach and drops the rest.
  Surface s(0, 0, 128, 128, 0, 0.0f, 1, 128);
  s.f.SetEyePosition(64, 64, 101);
  bool under = true;
  s.f.BuildFrame(0.0f, under);
  EXPECT_FALSE(under);
  EXPECT_LE(fluid::getVertexCount(), 65536u);
  EXPECT_GT(fluid::getDroppedBlocks(), 0u);
  for (U32 i = 0; i < fluid::getIndexCount(); i++)
    ASSERT_LT(fluid::getIndices()[i], fluid::getVertexCount()) << "index " << i;
  // The eye under the surface over liquid is submerged.
  s.f.SetEyePosition(64, 64, 99);
  s.f.BuildFrame(0.0f, under);
  EXPECT_TRUE(under);
}

}  // namespace
