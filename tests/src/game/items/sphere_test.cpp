// The sphere meshes: triangle counts per level and base, corners on the unit sphere, the first
// refined triangle of the octahedron, the shared base solids outliving a sphere, and the
// icosahedron's constants against their closed form.
#include <math.h>

#include <gtest/gtest.h>

#include "game/items/sphere.h"

namespace {

TEST(Sphere, LevelsHoldFourTimesTheTrianglesUpToLevelFiveOnEveryBase) {
  struct Case {
    U32 base, level5;
  } cases[] = {{Sphere::Tetrahedron, 4096}, {Sphere::Octahedron, 8192},
               {Sphere::Icosahedron, 20480}};
  for (const Case& c : cases) {
    Sphere sphere(c.base);
    EXPECT_EQ(sphere.getMesh(0)->numPoly, c.base);
    EXPECT_EQ(sphere.getLevelCount(), 1u) << "level 0 builds nothing";
    Sphere::TriangleMesh* top = sphere.getMesh(9);
    EXPECT_EQ(sphere.getLevelCount(), 6u);
    EXPECT_EQ(top, sphere.getMesh(5)) << "levels above 5 are 5, built once";
    EXPECT_EQ(top->numPoly, c.level5) << "base " << c.base;
    F64 worst = 0;
    for (U32 level = 0; level <= 5; level++) {
      const Sphere::TriangleMesh* mesh = sphere.getMesh(level);
      for (U32 i = 0; i < mesh->numPoly; i++)
        for (const Point3F& p : mesh->poly[i].pnt)
          worst = fmax(worst, fabs(sqrt(F64(p.x) * p.x + F64(p.y) * p.y + F64(p.z) * p.z) - 1.0));
    }
    EXPECT_LT(worst, 1e-6) << "base " << c.base;
  }
}

TEST(Sphere, TheOctahedronsFirstChildAndItsUnnormalisedNormal) {
  Sphere sphere(Sphere::Octahedron);
  const Sphere::Triangle& t = sphere.getMesh(1)->poly[0];
  const F32 h = F32(1.0 / sqrt(2.0));
  EXPECT_EQ(t.pnt[0], Point3F(1, 0, 0));           // P0
  EXPECT_NEAR((t.pnt[1] - Point3F(h, 0, h)).len(), 0.0f, 1e-7);  // m(P0, P4)
  EXPECT_NEAR((t.pnt[2] - Point3F(h, h, 0)).len(), 0.0f, 1e-7);  // m(P0, P2)
  Point3F n = mCross(t.pnt[1] - t.pnt[0], t.pnt[2] - t.pnt[0]);
  EXPECT_EQ(t.normal, n);
  // The base's faces point inwards with this rule: (P0, P4, P2) gives -(1, 1, 1).
  EXPECT_EQ(sphere.getMesh(0)->poly[0].normal, Point3F(-1, -1, -1));
}

TEST(Sphere, DestroyingASphereKeepsTheSharedBase) {
  Sphere::TriangleMesh* base = Sphere::createOctahedron();
  {
    Sphere first(Sphere::Octahedron);
    EXPECT_EQ(first.getMesh(0), base);
    first.getMesh(3);
  }
  Sphere second(Sphere::Octahedron);
  EXPECT_EQ(second.getMesh(0), base);
  EXPECT_EQ(base->numPoly, 8u);
  EXPECT_EQ(base->poly[7].pnt[2], Point3F(0, 0, -1));
  EXPECT_EQ(second.getMesh(2)->numPoly, 128u);
}

TEST(Sphere, IcosahedronConstantsAreTheGoldenRatiosUnitCorners) {
  const F64 phi = (1.0 + sqrt(5.0)) / 2.0;
  const F64 a = phi / sqrt(1.0 + phi * phi), b = 1.0 / sqrt(1.0 + phi * phi);
  const Sphere::TriangleMesh* ico = Sphere::createIcosahedron();
  // Triangle 4 is (P0, P4, P3): P0 = (a, b, 0), P4 = (b, 0, a).
  EXPECT_NEAR(ico->poly[4].pnt[0].x, a, 1e-7);
  EXPECT_NEAR(ico->poly[4].pnt[0].y, b, 1e-7);
  EXPECT_NEAR(ico->poly[4].pnt[1].x, b, 1e-7);
  EXPECT_NEAR(ico->poly[4].pnt[1].z, a, 1e-7);
  // Outward normals on the icosahedron.
  for (U32 i = 0; i < ico->numPoly; i++)
    EXPECT_GT(mDot(ico->poly[i].normal, ico->poly[i].pnt[0]), 0.0f) << "face " << i;
}

}  // namespace
