// The debug drawing of brushes, the sharing list and polytopes, counted through the device's
// primitive counters on the real GL-like device.
#include <gtest/gtest.h>

#include "../graphics/deviceStart.h"
#include "collision/boxConvex.h"
#include "collision/convexBrush.h"
#include "collision/gjk.h"
#include "collision/optimizedPolyList.h"
#include "collision/polytope.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "math/mRandom.h"

namespace {

class DebugDraw : public ::testing::Test {
protected:
  static void SetUpTestSuite() { deviceStart(); }
  void SetUp() override {
    _StringTable::create();
    dglClearPrimMetrics();
  }
  void TearDown() override { _StringTable::destroy(); }
  static void processCube(ConvexBrush& brush) {
    const PlaneF cube[6] = {PlaneF(1, 0, 0, -1), PlaneF(-1, 0, 0, -1), PlaneF(0, 1, 0, -1),
                            PlaneF(0, -1, 0, -1), PlaneF(0, 0, 1, -1), PlaneF(0, 0, -1, -1)};
    for (const PlaneF& p : cube)
      brush.addPlane(p);
    ASSERT_TRUE(brush.processBrush());
  }
};

TEST_F(DebugDraw, BrushFacesAndEdges) {
  ConvexBrush brush;
  processCube(brush);
  // Six quadrilateral faces: two triangles each, one primitive per triangle.
  brush.render(true);
  DGLPrimMetrics m = dglGetPrimMetrics();
  EXPECT_EQ(m.primitives, 12u);
  EXPECT_EQ(m.vertices, 36u);
  // Seeded with 1978 each time: the generator ends in the same state after both calls.
  const F32 after1 = gRandGen.randF();
  brush.render(true);
  EXPECT_EQ(gRandGen.randF(), after1);

  dglClearPrimMetrics();
  brush.renderEdges(ColorF{1, 1, 0, 1});
  m = dglGetPrimMetrics();
  EXPECT_EQ(m.vertices, 24u) << "twelve edges";

  // A lightmapped face without lighting records draws as a plain face.
  dglClearPrimMetrics();
  EXPECT_TRUE(brush.renderFace(0, true));
  EXPECT_EQ(dglGetPrimMetrics().vertices, 6u);
  EXPECT_FALSE(brush.renderFace(6, false)) << "face outside the range";
}

TEST_F(DebugDraw, SharingListAndPolytope) {
  OptimizedPolyList empty;
  empty.render();
  EXPECT_EQ(dglGetPrimMetrics().primitives, 0u) << "nothing without polygons";

  ConvexBrush brush;
  processCube(brush);
  brush.mFaces.render();
  DGLPrimMetrics m = dglGetPrimMetrics();
  EXPECT_EQ(m.primitives, 6u) << "one fan of triangles per polygon";
  EXPECT_EQ(m.vertices, 36u);

  dglClearPrimMetrics();
  Polytope poly;
  poly.buildBox(MatrixF(true), Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)));
  poly.render();
  EXPECT_EQ(dglGetPrimMetrics().vertices, 24u) << "the box's twelve edges";

  dglClearPrimMetrics();
  Polytope none;
  none.render();
  EXPECT_EQ(dglGetPrimMetrics().vertices, 0u);
}

// A box convex with its own transform (no scene object).
struct PlacedBox : BoxConvex {
  MatrixF mat = MatrixF(true);
  const MatrixF& getTransform() const override { return mat; }
};

TEST_F(DebugDraw, GjkStateCrossesAndClosestPoints) {
  PlacedBox a, b;
  a.mSize.set(1, 1, 1);
  b.mSize.set(1, 1, 1);
  b.mat.setPosition(Point3F(4, 1, 0.5f));
  GjkCollisionState state;
  state.a = &a;
  state.b = &b;
  state.distance(a.mat, b.mat, 100.0f);
  U32 points = 0;
  for (S32 i = 0; i < 4; i++)
    points += (state.bits >> i) & 1;
  ASSERT_GT(points, 0u);
  state.render();
  // A cross (three segments) at each simplex point's two support points, one at each closest
  // point, and the segment joining those.
  EXPECT_EQ(dglGetPrimMetrics().vertices, 12 * points + 14);
}

}  // namespace
