// MathUtils: orientation from a direction, angles, random directions and transformed boxes.
#include "math/mathUtils.h"

#include "tests/src/math/mathTestUtil.h"

namespace {

// Each expected matrix is given by its columns. Reading three floats from the address of x relies
// on x, y and z being adjacent.
TEST(MathUtils, CreateOrientFromDir) {
  struct Case {
    Point3F dir;
    Point3F c0, c1, c2;
  } cases[] = {
      {{0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, 1}, {0, -1, 0}, {0, 0, 1}, {-1, 0, 0}},
      {{0, 0, -2}, {0, -1, 0}, {0, 0, -2}, {2, 0, 0}},  // column 1 is not normalised
      {{1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  for (Case& c : cases) {
    const MatrixF m = MathUtils::createOrientFromDir(c.dir);
    Point3F col[3];
    for (int i = 0; i < 3; ++i)
      m.getColumn(i, &col[i]);
    EXPECT_TRUE(nearAll(&col[0].x, &c.c0.x, 3, 1e-6)) << "dir " << c.dir.x << c.dir.y << c.dir.z;
    // A tolerance of 0 demands the direction back bit for bit in value, while the derived columns
    // 0 and 2 may round.
    EXPECT_TRUE(nearAll(&col[1].x, &c.c1.x, 3, 0));
    EXPECT_TRUE(nearAll(&col[2].x, &c.c2.x, 3, 1e-6));
    EXPECT_EQ(Point3F(0, 0, 0), m.getPosition());
  }
}

TEST(MathUtils, AnglesFromVector) {
  // Yaw is measured from +y towards +x, so (1, 0, 1) gives pi/2. Pitch uses the larger horizontal
  // component: (3, 1, -3) gives atan(-3 / 3) = -pi/4, where the true length sqrt(10) would give
  // about -0.759.
  struct Case {
    Point3F v;
    F32 yaw, pitch;
  } cases[] = {
      {{1, 1, 0}, M_PI_F / 4, 0},
      {{0, -1, 0}, M_PI_F, 0},
      {{1, 0, 1}, M_PI_F / 2, M_PI_F / 4},
      {{3, 1, -3}, 1.2490458f, -M_PI_F / 4},  // h = 3, not the horizontal length
      {{-1, 0, 0}, 3 * M_PI_F / 2, 0},         // yaw wrapped into [0, 2 pi)
  };
  for (Case& c : cases) {
    F32 yaw, pitch;
    MathUtils::getAnglesFromVector(c.v, yaw, pitch);
    EXPECT_NEAR(c.yaw, yaw, 1e-6) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(c.pitch, pitch, 1e-6) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

// The same convention in reverse: yaw 0 points along +y, yaw pi/2 along +x, and pitch lifts the
// vector towards +z.
TEST(MathUtils, VectorFromAngles) {
  struct Case {
    F32 yaw, pitch;
    Point3F want;
  } cases[] = {
      {0, 0, {0, 1, 0}},
      {M_PI_F / 2, 0, {1, 0, 0}},
      {0.7f, 0.3f, {mSin(0.7f) * mCos(0.3f), mCos(0.7f) * mCos(0.3f), mSin(0.3f)}},
  };
  for (Case& c : cases) {
    Point3F v;
    MathUtils::getVectorFromAngles(v, c.yaw, c.pitch);
    EXPECT_TRUE(nearAll(&v.x, &c.want.x, 3, 1e-6)) << "yaw " << c.yaw << " pitch " << c.pitch;
  }
}

TEST(MathUtils, RandomDirStaysInCone) {
  // All angles 0: the axis itself, and the generator still advances by two.
  Point3F axis(0, 0, 2);
  // The shadow generator has to copy the shared seed before randomDir runs; two draws on it must
  // then land on the same seed.
  MRandomLCG shadow(MathUtils::qvRandom.getSeed());
  const Point3F same = MathUtils::randomDir(axis, 0, 0, 0, 0);
  EXPECT_TRUE(nearAll(&same.x, &axis.x, 3, 1e-6));
  shadow.randI();
  shadow.randI();
  EXPECT_EQ(shadow.getSeed(), MathUtils::qvRandom.getSeed());

  Point3F up(0, 0, 1);
  for (int i = 0; i < 50; ++i) {
    const Point3F v = MathUtils::randomDir(up, 10, 20, 0, 360);
    EXPECT_NEAR(1.0f, v.len(), 1e-5);
    // The axis is the unit z vector and v has unit length, so v.z is the cosine of the tilt. The
    // 1e-3 degree slack absorbs rounding in the arc cosine.
    const F32 tilt = mRadToDeg(mAcos(v.z));
    EXPECT_GE(tilt, 10 - 1e-3);
    EXPECT_LE(tilt, 20 + 1e-3);
  }
}

TEST(MathUtils, TransformBoundingBox) {
  const Box3F box(-1, -1, -1, 1, 1, 1);
  Box3F out;
  MathUtils::transformBoundingBox(box, MatrixF(true), Point3F(2, 2, 2), out);
  EXPECT_EQ(Box3F(-2, -2, -2, 2, 2, 2), out);

  MatrixF m(Point3F(0, 0, M_PI_F / 4));
  m.setPosition(Point3F(10, 0, 0));
  MathUtils::transformBoundingBox(Box3F(0, 0, 0, 1, 1, 1), m, Point3F(1, 1, 3), out);
  // The scale applies before the rotation and translation, so the unit box is first stretched to z
  // = 3 by hand and then transformed in place by the matrix.
  Box3F viaKernel(0, 0, 0, 1, 1, 3);
  m.mul(viaKernel);
  EXPECT_TRUE(nearAll(&out.min.x, &viaKernel.min.x, 3, 1e-6));
  EXPECT_TRUE(nearAll(&out.max.x, &viaKernel.max.x, 3, 1e-6));
}

}  // namespace
