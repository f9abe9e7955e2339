// Terrain collision: ray casts against a brute force over every triangle, poly lists, convex
// pieces, the BSP of the solid, holes and "tile".
#include <math.h>

#include <algorithm>
#include <random>

#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "terrainTestEnv.h"

using namespace ttest;
using namespace Terrain;

namespace {

class TerrainCollisionTest : public TerrainTest {};

// Draws x, y then z: the order a constructor's arguments are evaluated in is the compiler's
// choice, and the cases must be the same under every compiler.
template <class Rng, class Dx, class Dz>
Point3F drawPoint(Rng& rng, Dx& xy, Dz& z, F32 scaleXY = 1, F32 scaleZ = 1) {
  const F32 x = xy(rng) * scaleXY;
  const F32 y = xy(rng) * scaleXY;
  return Point3F(x, y, z(rng) * scaleZ);
}

// A flat field at `base` samples with the given points raised.
void writeField(const std::string& rel, U16 base,
                const std::vector<std::pair<std::pair<S32, S32>, U16>>& points) {
  TerrainFile file;
  for (U32 i = 0; i < BlockSquares; i++)
    file.mHeightMap[i] = base;
  for (const auto& p : points)
    file.mHeightMap[wrapIndex(p.first.first, p.first.second)] = p.second;
  writeDiscFile(rel, writeTerrain(file));
}

struct Hit {
  bool hit = false;
  F64 t = 2;
  Point3F normal;
  F64 edge = 1;  // the smallest barycentric coordinate of the hit (its nearness to an edge)
};

// Moller-Trumbore in doubles, both faces.
bool rayTriangle(const Point3D& o, const Point3D& d, const Point3D& a, const Point3D& b,
                 const Point3D& c, F64* t, F64* edge) {
  const Point3D e1 = b - a, e2 = c - a;
  const Point3D p(d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x);
  const F64 det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
  if (fabs(det) < 1e-14)
    return false;
  const Point3D s = o - a;
  const F64 u = (s.x * p.x + s.y * p.y + s.z * p.z) / det;
  const Point3D q(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
  const F64 v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
  const F64 tt = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
  if (u < 0 || v < 0 || u + v > 1 || tt < 0 || tt > 1)
    return false;
  *t = tt;
  *edge = std::min({u, v, 1 - u - v});
  return true;
}

// Every triangle of every square under the segment's xy extent, holes only in the home block,
// only the home block without tile.
Hit bruteRay(TerrainBlock* block, const Point3F& start, const Point3F& end) {
  const F32 s = F32(block->getSquareSize());
  TerrainFile* f = block->getFilePtr();
  const S32 x0 = S32(floorf(std::min(start.x, end.x) / s)) - 1;
  const S32 x1 = S32(floorf(std::max(start.x, end.x) / s)) + 1;
  const S32 y0 = S32(floorf(std::min(start.y, end.y) / s)) - 1;
  const S32 y1 = S32(floorf(std::max(start.y, end.y) / s)) + 1;
  const Point3D o(start.x, start.y, start.z);
  const Point3D d(end.x - start.x, end.y - start.y, end.z - start.z);
  Hit best;
  for (S32 y = y0; y <= y1; y++)
    for (S32 x = x0; x <= x1; x++) {
      const bool home = x >= 0 && y >= 0 && x < 256 && y < 256;
      if (!block->isTiling() && !home)
        continue;
      if (home && (f->mMaterialMap[wrapIndex(x, y)].flags & SquareMaterial::Empty))
        continue;
      auto corner = [&](S32 px, S32 py) {
        return Point3D(px * s, py * s, f->mHeightMap[wrapIndex(px, py)] / 32.0);
      };
      const Point3D c0 = corner(x, y), c1 = corner(x, y + 1), c2 = corner(x + 1, y + 1),
                    c3 = corner(x + 1, y);
      const bool split = f->mGridMap[0][wrapIndex(x, y)].flags & GridSquare::Split;
      const Point3D tri[2][3] = {{c0, c1, c2}, {c0, c2, c3}};
      const Point3D tri2[2][3] = {{c1, c2, c3}, {c1, c3, c0}};
      for (U32 k = 0; k < 2; k++) {
        const Point3D* t = split ? tri[k] : tri2[k];
        F64 tt, edge;
        if (rayTriangle(o, d, t[0], t[1], t[2], &tt, &edge) && tt < best.t) {
          best.hit = true;
          best.t = tt;
          best.edge = edge;
          const Point3D e1 = t[1] - t[0], e2 = t[2] - t[0];
          Point3F n(F32(e1.y * e2.z - e1.z * e2.y), F32(e1.z * e2.x - e1.x * e2.z),
                    F32(e1.x * e2.y - e1.y * e2.x));
          if (n.z < 0)
            n = -n;
          n.normalize();
          best.normal = n;
        }
      }
    }
  return best;
}

// Whether a block-space point lies within a hair of a square's edge or diagonal.
bool nearEdge(TerrainBlock* block, const Point3F& p) {
  const F32 s = F32(block->getSquareSize());
  const F32 fx = p.x / s - floorf(p.x / s), fy = p.y / s - floorf(p.y / s);
  return std::min({fx, 1 - fx, fy, 1 - fy, fabsf(fx - fy), fabsf(fx + fy - 1)}) < 1e-4f;
}

bool solidAt(const BSPNode* node, const Point3F& p) {
  while (node) {
    if (node->isLeaf())
      return true;
    node = node->plane.distToPlane(p) >= 0 ? node->front : node->back;
  }
  return false;
}

}  // namespace

TEST_F(TerrainCollisionTest, RayCastsAgainstBruteForce) {
  // Rough random heights (0..100 units) on 2-unit squares, so segments cross square and repeat
  // boundaries often; holes in a patch and a row of the home block.
  std::mt19937 rng(21);
  {
    std::uniform_int_distribution<int> height(0, 3200);
    TerrainFile file;
    for (U32 i = 0; i < BlockSquares; i++)
      file.mHeightMap[i] = U16(height(rng));
    writeDiscFile("terrain/rough.ter", writeTerrain(file));
  }
  std::string runs;
  for (U32 y = 100; y < 120; y++)
    runs += std::to_string((100 + 256 * y) | (20 << 16)) + " ";
  runs += std::to_string((0 + 256 * 5) | (256 << 16));
  const S32 s = 2;
  U32 hits = 0, ambiguous = 0;
  for (bool tile : {true, false}) {
    TerrainBlock* block = addBlock("terrain/rough.ter", s, tile, {{"emptySquares", runs}});
    ASSERT_NE(block, nullptr);
    std::uniform_real_distribution<F32> pos(-300.0f, 800.0f), z(-20.0f, 140.0f), unit(-1, 1),
        length(0.5f, 80.0f), kind(0, 1);
    for (U32 n = 0; n < 5000; n++) {
      Point3F a = drawPoint(rng, pos, z), b;
      const F32 k = kind(rng);
      if (k < 0.1f) {  // vertical, down or up
        b = Point3F(a.x, a.y, k < 0.07f ? -10.0f : 150.0f);
        if (k >= 0.07f)
          a.z = -5.0f;
      } else if (k < 0.2f) {  // from below the whole field up through it
        a.z = -5.0f;
        const F32 dx = unit(rng) * 40;
        b = a + Point3F(dx, unit(rng) * 40, 160.0f);
      } else {
        Point3F dir = drawPoint(rng, unit, unit, 1, 0.7f);
        dir.normalize();
        b = a + dir * length(rng);
      }
      RayInfo info;
      const bool got = block->castRay(a, b, &info);
      const Hit expect = bruteRay(block, a, b);
      hits += expect.hit;
      const bool agree = got == expect.hit &&
                         (!got || (fabs(info.t - expect.t) < 1e-5 &&
                                   (info.normal - expect.normal).len() < 1e-4f));
      if (agree)
        continue;
      // A hit within a hair of a triangle's edge may fall to either side.
      if (expect.edge < 1e-5 || (got && !expect.hit && nearEdge(block, a + (b - a) * info.t))) {
        ambiguous++;
        continue;
      }
      ADD_FAILURE() << (tile ? "tile" : "no tile") << " segment " << a.x << " " << a.y << " "
                    << a.z << " -> " << b.x << " " << b.y << " " << b.z << ": expected "
                    << (expect.hit ? "hit at t " + std::to_string(expect.t) : "no hit") << ", got "
                    << (got ? "hit at t " + std::to_string(info.t) : "no hit") << " normals "
                    << expect.normal.x << " " << expect.normal.y << " " << expect.normal.z << " / "
                    << info.normal.x << " " << info.normal.y << " " << info.normal.z << " edge "
                    << expect.edge;
    }
    block->deleteObject();
  }
  EXPECT_GT(hits, 2000u);
  EXPECT_LE(ambiguous, 5u);

  // A ray straight down over a hole of the home block misses; over the same square one repeat
  // over it hits (with tile).
  TerrainBlock* block = addBlock("terrain/rough.ter", s, true, {{"emptySquares", runs}});
  ASSERT_NE(block, nullptr);
  RayInfo info;
  const Point3F hole(105.5f * s, 110.5f * s, 500.0f);
  EXPECT_FALSE(block->castRay(hole, hole - Point3F(0, 0, 600), &info));
  const Point3F repeat = hole + Point3F(256.0f * s, 0, 0);
  EXPECT_TRUE(block->castRay(repeat, repeat - Point3F(0, 0, 600), &info));
  EXPECT_TRUE(block->castRayI(hole, hole - Point3F(0, 0, 600), &info, true));
  EXPECT_EQ(info.object, block);
  // A segment wholly below the field hits nothing.
  EXPECT_FALSE(block->castRay(Point3F(10, 10, -3), Point3F(300, 200, -1), &info));
}

TEST_F(TerrainCollisionTest, PolyListsShareCornerPoints) {
  std::vector<std::pair<std::pair<S32, S32>, U16>> raised;
  for (S32 i = 0; i < 256; i++)
    raised.push_back({{i, 21}, U16(64 * (i % 5))});
  writeField("terrain/ramp.ter", 32, raised);
  TerrainBlock* block = addBlock("terrain/ramp.ter");
  ASSERT_NE(block, nullptr);
  const F32 o = -1024;  // the block's position
  struct Case {
    S32 x0, y0, w, h;
  } cases[] = {{10, 20, 2, 2}, {10, 20, 150, 2}, {250, 30, 12, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ConcretePolyList list;
    const Box3F box(Point3F(o + c.x0 * 8 + 0.5f, o + c.y0 * 8 + 0.5f, -10),
                    Point3F(o + (c.x0 + c.w) * 8 - 0.5f, o + (c.y0 + c.h) * 8 - 0.5f, 1.0e6f), true);
    ASSERT_TRUE(block->buildPolyList(&list, box, SphereF()));
    EXPECT_EQ(list.mVertexList.size(), U32((c.w + 1) * (c.h + 1)));
    ASSERT_EQ(list.mPolyList.size(), U32(2 * c.w * c.h));
    U32 i = 0;
    for (S32 y = c.y0; y < c.y0 + c.h; y++)
      for (S32 x = c.x0; x < c.x0 + c.w; x++)
        for (U32 k = 0; k < 2; k++, i++) {
          const auto& poly = list.mPolyList[i];
          ASSERT_EQ(poly.surfaceKey, ((U32(x & 255) << 16) | U32(y & 255)) * 2 + k);
          ASSERT_EQ(poly.vertexCount, 3u);
          ASSERT_EQ(poly.object, block);
          // Corners in world space from the field.
          for (U32 v = 0; v < 3; v++) {
            const Point3F& p = list.mVertexList[list.mIndexList[poly.vertexStart + v]];
            const S32 px = S32(lroundf((p.x - o) / 8)), py = S32(lroundf((p.y - o) / 8));
            ASSERT_TRUE(px == x || px == x + 1);
            ASSERT_TRUE(py == y || py == y + 1);
            ASSERT_EQ(p.z, block->getFilePtr()->getHeight(px, py) / 32.0f);
          }
        }
  }
  // A box below z = -0.5 gives nothing.
  ConcretePolyList list;
  EXPECT_FALSE(block->buildPolyList(
      &list, Box3F(Point3F(o + 80, o + 80, -5), Point3F(o + 100, o + 100, -0.6f), true), SphereF()));
  EXPECT_TRUE(list.mPolyList.empty());
}

TEST_F(TerrainCollisionTest, ConvexPiecesAndTheSolid) {
  // Square (10, 10) a ridge along its split diagonal, (20, 20) a valley (both split: same parity).
  writeField("terrain/shapes.ter", 0,
             {{{10, 10}, 320}, {{11, 11}, 320}, {{20, 21}, 320}, {{21, 20}, 320}});
  TerrainBlock* block = addBlock("terrain/shapes.ter", 8, false);
  ASSERT_NE(block, nullptr);
  const F32 o = -1024;
  auto squareBox = [&](S32 x0, S32 x1, S32 y0, S32 y1, F32 zLo, F32 zHi) {
    return Box3F(Point3F(o + x0 * 8 + 0.5f, o + y0 * 8 + 0.5f, zLo),
                 Point3F(o + x1 * 8 - 0.5f, o + y1 * 8 - 0.5f, zHi), true);
  };
  auto pieces = [&](const Box3F& box) {
    Convex asker;
    block->buildConvex(box, &asker);
    std::vector<std::pair<U32, bool>> out;  // square id, has a partner
    CollisionWorkingList& head = asker.getWorkingList();
    for (CollisionWorkingList* w = head.wLink.mNext; w != &head; w = w->wLink.mNext) {
      EXPECT_EQ(w->mConvex->getType(), TerrainConvexType);
      const TerrainConvex* c = static_cast<TerrainConvex*>(w->mConvex);
      out.push_back({c->squareId, c->square != nullptr});
      if (c->square) {
        EXPECT_EQ(c->square->square, c);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  using P = std::vector<std::pair<U32, bool>>;
  EXPECT_EQ(pieces(squareBox(10, 11, 10, 11, -5, 50)), (P{{(10u << 16) + 10, false}}));
  EXPECT_EQ(pieces(squareBox(20, 21, 20, 21, -5, 50)),
            (P{{(20u << 16) + 20, true}, {(20u << 16) + 20, true}}));
  // Below -0.5: nothing; without tile, squares -3..2 give pieces for 0 and 1 only.
  EXPECT_TRUE(pieces(squareBox(10, 11, 10, 11, -5, -0.6f)).empty());
  EXPECT_EQ(pieces(squareBox(-3, 2, 4, 5, -5, 50)),
            (P{{(0u << 16) + 4, false}, {(1u << 16) + 4, false}}));

  // A convex piece's support is one of its corners, the farthest along the direction.
  {
    Convex asker;
    block->buildConvex(squareBox(10, 11, 10, 11, -5, 50), &asker);
    Convex* piece = asker.getWorkingList().wLink.mNext->mConvex;
    EXPECT_EQ(piece->support(Point3F(0, 0, 1)).z, 10.0f);
    EXPECT_EQ(piece->support(Point3F(1, -1, 0)), Point3F(88, 80, 0));
  }

  // The BSP of the solid over 3 x 3 squares round the ridge, in block space: below the surface
  // solid, above it empty, below the bottom plane empty.
  Chunker<BSPNode> chunker;
  const Box3F box(Point3F(9 * 8 + 0.5f, 9 * 8 + 0.5f, -5), Point3F(12 * 8 - 0.5f, 12 * 8 - 0.5f, 50),
                  true);
  BSPNode* root = block->buildCollisionBSPTree(&chunker, box);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root, chunker.first());
  std::mt19937 rng(4);
  std::uniform_real_distribution<F32> in(9 * 8 + 0.01f, 12 * 8 - 0.01f);
  for (U32 n = 0; n < 500; n++) {
    const F32 px = in(rng);
    const Point2F p(px, in(rng));
    F32 h = 0;
    ASSERT_TRUE(block->getHeight(p, &h));
    EXPECT_TRUE(solidAt(root, Point3F(p.x, p.y, h - 0.05f))) << p.x << ", " << p.y;
    EXPECT_FALSE(solidAt(root, Point3F(p.x, p.y, h + 0.05f))) << p.x << ", " << p.y;
    EXPECT_FALSE(solidAt(root, Point3F(p.x, p.y, -0.6f))) << p.x << ", " << p.y;
  }
  chunker.clear();
  EXPECT_EQ(block->buildCollisionBSPTree(&chunker, Box3F(Point3F(80, 80, -5), Point3F(90, 90, -0.6f), true)),
            nullptr);
}

// The quad-tree helpers.
#include "terrain/quadTree.h"

TEST(QuadTree, BitPyramid) {
  BitVector points(17 * 17);
  points.clear();
  points.set(5 * 17 + 9);  // one point: the four cells round it
  BVQuadTree tree(&points);
  ASSERT_EQ(tree.getNumLevels(), 5u);
  for (U32 k = 0; k < 5; k++)
    EXPECT_EQ(tree.getLevelSide(k), 1u << k);
  EXPECT_TRUE(tree.isSet(Point2F(9.5f / 16, 5.5f / 16), 4));
  EXPECT_TRUE(tree.isSet(Point2F(8.5f / 16, 4.5f / 16), 4));
  EXPECT_TRUE(tree.isClear(Point2F(10.5f / 16, 5.5f / 16), 4));
  EXPECT_TRUE(tree.isSet(Point2F(0.6f, 0.3f), 1));
  EXPECT_TRUE(tree.isClear(Point2F(0.2f, 0.3f), 1));
  EXPECT_TRUE(tree.isSet(Point2F(0.1f, 0.9f), 0));
  EXPECT_TRUE(tree.isSet(Point2F(9.5f / 16, 5.5f / 16), 99));  // clamped to the finest
  BVQuadTree full;
  EXPECT_EQ(full.getResolution(), 4u);
  EXPECT_TRUE(full.isSet(Point2F(0.9f, 0.9f), 2));
}

namespace {

// A tracer over the terrain's own grid map, with the leaf test of the block, for comparison.
class GridTracer : public QuadTreeTracer {
public:
  GridTracer(TerrainBlock* b) : QuadTreeTracer(9), block(b) {}
  F32 minHeightAt(S32 level, const Point2I& pos) override {
    return block->findSquare(U32(level), pos.x << level, pos.y << level)->minHeight / 32.0f;
  }
  F32 maxHeightAt(S32 level, const Point2I& pos) override {
    return block->findSquare(U32(level), pos.x << level, pos.y << level)->maxHeight / 32.0f;
  }
  bool castRayInSquare(const Point2I& pos, const Point3F& start, const Point3F& end, F32* t0,
                       F32* t1, RayInfo* info) override {
    const F32 side = 256.0f * block->getSquareSize();
    const Point3F a(start.x * side, start.y * side, start.z), b(end.x * side, end.y * side, end.z);
    RayInfo hit;
    const Point3F p0 = a + (b - a) * *t0, p1 = a + (b - a) * *t1;
    if (!block->castRay(p0, p1, &hit))
      return false;
    info->t = *t0 + hit.t * (*t1 - *t0);
    info->normal = hit.normal;
    return true;
  }
  TerrainBlock* block;
};

}  // namespace

TEST_F(TerrainCollisionTest, TracerFindsTheNearestHit) {
  writeField("terrain/bumps.ter", 0, {{{40, 40}, 3200}, {{60, 40}, 3200}, {{200, 200}, 6400}});
  TerrainBlock* block = addBlock("terrain/bumps.ter", 1, false);
  ASSERT_NE(block, nullptr);
  GridTracer tracer(block);
  std::mt19937 rng(9);
  // The bumps rise 100 and 200 units above a flat floor at 0; about a fifth of the segments end
  // below the floor, and a few more reach a bump.
  std::uniform_real_distribution<F32> pos(0.0f, 255.0f), za(-2.0f, 210.0f), zb(-40.0f, 150.0f);
  U32 hits = 0;
  for (U32 n = 0; n < 300; n++) {
    const Point3F a = drawPoint(rng, pos, za);
    const Point3F b = drawPoint(rng, pos, zb);
    RayInfo direct, traced;
    const bool d = block->castRay(a, b, &direct);
    const bool t = tracer.castRay(Point3F(a.x / 256, a.y / 256, a.z),
                                  Point3F(b.x / 256, b.y / 256, b.z), &traced);
    ASSERT_EQ(d, t) << n;
    if (d) {
      hits++;
      EXPECT_NEAR(direct.t, traced.t, 1e-4f) << n;
    }
  }
  EXPECT_GT(hits, 50u);
}
