// Vector fields: the filled grid, the flips, the resolution floor and the quad strips the GPU
// receives.
#include "graphics/vectorField.h"

#include "deviceTestUtil.h"

namespace {

TEST_F(Device, VectorFieldCornersFlipsAndStrips) {
  struct Case {
    U32 flip;
    F32 texX[4], texY[4];
  } cases[] = {
      {VectorField::FlipNone, {0, 1, 0, 1}, {0, 0, 1, 1}},
      {VectorField::FlipX, {1, 0, 1, 0}, {0, 0, 1, 1}},
      {VectorField::FlipY, {0, 1, 0, 1}, {1, 1, 0, 0}},
      {VectorField::FlipXY, {1, 0, 1, 0}, {1, 1, 0, 0}},  // the opposite corners
  };
  const F32 posX[4] = {0, 1, 0, 1}, posY[4] = {0, 0, 1, 1};
  for (const Case& c : cases) {
    VectorField f(Point2I(2, 2), 1, 1, c.flip);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(f.getGridPosition(k % 2, k / 2).x, posX[k]) << "flip " << c.flip << " point " << k;
      EXPECT_EQ(f.getGridPosition(k % 2, k / 2).y, posY[k]) << "flip " << c.flip << " point " << k;
      EXPECT_EQ(f.getVector(k % 2, k / 2).x, c.texX[k]) << "flip " << c.flip << " point " << k;
      EXPECT_EQ(f.getVector(k % 2, k / 2).y, c.texY[k]) << "flip " << c.flip << " point " << k;
    }
  }
  VectorField f(Point2I(2, 2), 1, 1);
  const U16 strip[4] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.getStripIndices()[i], strip[i]);
  auto trace = traceOf([&] { f.renderField(true); });
  EXPECT_EQ(countOf(trace, "DRAW QUADS"), 1) << "one row pair, one strip";
  EXPECT_EQ(lineOf(trace, "DRAW QUADS").find("count=4") != std::string::npos, true)
      << lineOf(trace, "DRAW QUADS");
  EXPECT_FALSE(wiiglIsEnabled(GL_BLEND)) << "blending is switched off after the draw";

  // 3 x 4 points: three row pairs, each a strip of 2 quads (8 indexed vertices).
  VectorField g(Point2I(3, 4), 2, 3);
  EXPECT_EQ(g.getGridPosition(2, 3).x, 2.0f);
  EXPECT_EQ(g.getGridPosition(1, 2).y, 2.0f);
  trace = traceOf([&] { g.renderField(false); });
  EXPECT_EQ(countOf(trace, "DRAW QUADS"), 3);
  trace = traceOf([&] { g.visualizeField(0.5f); });
  EXPECT_GE(countOf(trace, "DRAW"), 3) << "grid, displacements and points";
}

TEST_F(Device, VectorFieldResolutionBelowTwoIsRaised) {
  // The spacing divides by resolution - 1: a resolution of 1 or less would make infinities.
  struct Case {
    S32 x, y;
  } cases[] = {{1, 1}, {0, 5}, {-3, 2}};
  for (const Case& c : cases) {
    VectorField f(Point2I(c.x, c.y), 4, 4);
    EXPECT_GE(f.getResolution().x, 2) << c.x << " x " << c.y;
    EXPECT_GE(f.getResolution().y, 2) << c.x << " x " << c.y;
    EXPECT_EQ(f.getGridPosition(f.getResolution().x - 1, 0).x, 4.0f) << c.x << " x " << c.y;
  }
}

// The fill callback moves a point's coordinate before the flip; the flip reads the moved ones.
TEST_F(Device, VectorFieldCallbackRunsBeforeTheFlip) {
  VectorField f(Point2I(2, 2), 1, 1, VectorField::FlipX,
                [](S32 i, S32 j, const Point2I& res, F32, F32, Point2F* t) {
                  EXPECT_EQ(res.x, 2);
                  if (i == 0 && j == 0) t->x = 0.25f;
                });
  EXPECT_EQ(f.getVector(1, 1).x, 0.25f) << "point 3 takes point 0's moved x";
  EXPECT_EQ(f.getVector(0, 0).x, 1.0f);
}

}  // namespace
