// The render arrays: every drawn winding position gets its plane pairs' coordinates, shared
// exactly per (point, texture planes) and per (point, surface); hidden surfaces get nothing;
// point indices from 65,536 on no longer collide; fewer than two winding entries still work.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "interiorFixtures.h"

namespace itest {
namespace {

Point2F at(const Interior::TexGenPlanes& t, const Point3F& p) {
  return Point2F(t.planeX.x * p.x + t.planeX.y * p.y + t.planeX.z * p.z + t.planeX.d,
                 t.planeY.x * p.x + t.planeY.y * p.y + t.planeY.z * p.z + t.planeY.d);
}

TEST_F(InteriorTest, CoordinatesAreSharedPerPointAndPlanes) {
  Interior it;
  ASSERT_TRUE(readBlock(it, toolBlock("two-rooms")));
  std::set<std::pair<U32, U32>> base, light;
  for (U32 i = 0; i < it.getSurfaceCount(); i++) {
    const Interior::Surface& s = it.getSurface(i);
    if (s.surfaceFlags & Interior::SurfaceHidden)
      continue;  // the placeholder material's surfaces (below)
    for (U32 j = s.windingStart; j < s.windingStart + s.windingCount; j++) {
      const Point3F& p = it.getPoint(it.windings[j]);
      const Point2F want = at(it.texGenEQs[s.texGenIndex], p);
      const Point2F lm = at(it.lmTexGenEQs[i], p);
      ASSERT_LT(it.texCoordIndices[j], it.texCoords.size());
      EXPECT_EQ(it.texCoords[it.texCoordIndices[j]].x, want.x);
      EXPECT_EQ(it.texCoords[it.texCoordIndices[j]].y, want.y);
      EXPECT_EQ(it.lightMapTexCoords[it.lightMapTexCoordIndices[j]].x, lm.x);
      EXPECT_EQ(it.lightMapTexCoords[it.lightMapTexCoordIndices[j]].y, lm.y);
      base.insert({it.windings[j], s.texGenIndex});
      light.insert({it.windings[j], i});
    }
  }
  EXPECT_EQ(it.texCoords.size(), base.size());
  EXPECT_EQ(it.lightMapTexCoords.size(), light.size());

  // Hidden surfaces get no coordinates at all.
  for (Interior::Surface& s : it.surfaces)
    s.surfaceFlags |= Interior::SurfaceHidden;
  it.surfaces[0].surfaceFlags &= U8(~Interior::SurfaceHidden);
  it.buildGeometry();
  EXPECT_EQ(it.texCoords.size(), it.getSurface(0).windingCount);
  EXPECT_EQ(it.lightMapTexCoords.size(), it.getSurface(0).windingCount);
}

// Two surfaces on neighbouring texture plane pairs: point 65,536 of the first and point 0 of the
// second made the same 32-bit key (point + pair x 65,536) and wrongly shared a coordinate.
TEST(InteriorGeometry, LargePointIndicesDoNotCollide) {
  Interior it;
  it.points.setSize(65537);
  for (ItrPaddedPoint& p : it.points)
    p.point = Point3F(1, 2, 3);
  it.points[0].point = Point3F(5, 0, 0);
  it.windings.push_back(65536);
  it.windings.push_back(0);
  it.texGenEQs.setSize(2);
  it.texGenEQs[0] = {PlaneF(1, 0, 0, 0), PlaneF(0, 1, 0, 0)};
  it.texGenEQs[1] = {PlaneF(0, 0, 1, 0), PlaneF(1, 0, 0, 0)};
  it.surfaces.setSize(2);
  it.lmTexGenEQs.setSize(2);
  for (U32 i = 0; i < 2; i++) {
    it.surfaces[i] = Interior::Surface{};
    it.surfaces[i].windingStart = i;
    it.surfaces[i].windingCount = 1;
    it.surfaces[i].texGenIndex = i;
    it.lmTexGenEQs[i] = it.texGenEQs[i];
  }
  it.buildGeometry();
  ASSERT_EQ(it.texCoords.size(), 2u);
  EXPECT_EQ(it.texCoords[it.texCoordIndices[1]].x, 0.0f);  // point 0 through pair 1: z
  EXPECT_EQ(it.texCoords[it.texCoordIndices[1]].y, 5.0f);
  EXPECT_EQ(it.lightMapTexCoords.size(), 2u);

  // One winding entry: one bucket, one coordinate.
  Interior one;
  one.points.setSize(1);
  one.points[0].point = Point3F(2, 3, 4);
  one.windings.push_back(0);
  one.texGenEQs.push_back({PlaneF(1, 0, 0, 0.5f), PlaneF(0, 1, 0, 0)});
  one.lmTexGenEQs.push_back(one.texGenEQs[0]);
  one.surfaces.push_back(Interior::Surface{});
  one.surfaces[0].windingCount = 1;
  one.buildGeometry();
  ASSERT_EQ(one.texCoords.size(), 1u);
  EXPECT_EQ(one.texCoords[0].x, 2.5f);
}

}  // namespace
}  // namespace itest
