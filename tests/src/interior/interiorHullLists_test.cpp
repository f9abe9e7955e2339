// Hull poly lists rebuilt by the engine against the tool's own encoding of the same hulls, the
// encoding's cases (one polygon, nine planes in eight groups, a point of two groups, 300 points)
// and a hull beyond a limit.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "interiorFixtures.h"

namespace itest {
namespace {

template <class T> std::vector<U32> values(const Vector<T>& v) {
  return std::vector<U32>(v.begin(), v.end());
}

TEST_F(InteriorTest, EngineListsAreTheToolsForEveryPreset) {
  for (const char* preset : kPresets) {
    Interior it;
    ASSERT_TRUE(readBlock(it, toolBlock(preset))) << preset;
    const auto planes = values(it.polyListPlanes), points = values(it.polyListPoints),
               strings = values(it.polyListStrings);
    std::vector<U32> starts;
    for (const Interior::ConvexHull& h : it.convexHulls)
      starts.insert(starts.end(), {h.polyListPlaneStart, h.polyListPointStart, h.polyListStringStart});
    ASSERT_TRUE(it.processHullPolyLists()) << preset;
    EXPECT_EQ(values(it.polyListPlanes), planes) << preset;
    EXPECT_EQ(values(it.polyListPoints), points) << preset;
    EXPECT_EQ(values(it.polyListStrings), strings) << preset;
    std::vector<U32> again;
    for (const Interior::ConvexHull& h : it.convexHulls)
      again.insert(again.end(), {h.polyListPlaneStart, h.polyListPointStart, h.polyListStringStart});
    EXPECT_EQ(again, starts) << preset;
  }
  // The vehicle hulls of the box.
  const std::string bytes = vehicleBlockOf("box");
  MemStream in(U32(bytes.size()), const_cast<char*>(bytes.data()), true, false);
  Interior it;
  ASSERT_TRUE(it.readVehicleCollision(in));
  ASSERT_GT(it.vehicleConvexHulls.size(), 0u);
  const auto strings = values(it.vehiclePolyListStrings), planes = values(it.vehiclePolyListPlanes);
  ASSERT_TRUE(it.processVehicleHullPolyLists());
  EXPECT_EQ(values(it.vehiclePolyListStrings), strings);
  EXPECT_EQ(values(it.vehiclePolyListPlanes), planes);
  EXPECT_EQ(printed().size(), 0u) << printedText();
}

TEST_F(InteriorTest, EncodingCases) {
  Interior it;
  ASSERT_TRUE(readBlock(it, toolBlock("hulls")));
  ASSERT_TRUE(it.processHullPolyLists());
  ASSERT_EQ(it.convexHulls.size(), 3u);
  const U8* s = &it.polyListStrings[0];
  auto string = [&](U32 hull) { return s + it.convexHulls[hull].polyListStringStart; };

  // One polygon: one plane, four points and the polygon, all in group 1.
  const std::vector<U8> one = {1, 1, 0, 4, 1, 1, 1, 1, 1, 4, 1, 0, 0, 0, 0, 1, 0, 2, 0, 3};
  EXPECT_EQ(std::vector<U8>(string(0), string(0) + one.size()), one);

  // Nine planes end in eight groups (masks 1 << t); the top and the bottom cap, the most nearly
  // opposed pair, share one; a point on a cap and on a side carries both groups' bits.
  const U8* nine = string(1);
  ASSERT_EQ(nine[0], 9);
  std::set<U8> masks(nine + 1, nine + 10);
  EXPECT_EQ(masks.size(), 8u);
  for (U8 m : masks)
    EXPECT_EQ(m & (m - 1), 0) << int(m);
  const U16* planes = &it.polyListPlanes[it.convexHulls[1].polyListPlaneStart];
  int top = -1, bottom = -1;
  for (int k = 0; k < 9; k++) {
    const PlaneF& p = it.getPlane(planes[k]);
    if (p.z != 0)
      (Interior::planeIsFlipped(planes[k]) ? bottom : top) = k;
  }
  ASSERT_GE(top, 0);
  ASSERT_GE(bottom, 0);
  EXPECT_EQ(nine[1 + top], nine[1 + bottom]);
  const U32 n = (nine[10] << 8) | nine[11];
  EXPECT_EQ(n, 14u);
  bool twoBits = false;
  for (U32 k = 0; k < n; k++)
    twoBits = twoBits || (nine[12 + k] & (nine[12 + k] - 1)) != 0;
  EXPECT_TRUE(twoBits);

  // 300 points: the count's bytes are 1 and 44, high byte first.
  const U8* flat = string(2);
  ASSERT_EQ(flat[0], 1);
  EXPECT_EQ(flat[2], 1);
  EXPECT_EQ(flat[3], 44);
}

TEST_F(InteriorTest, HullBeyondALimitGetsTheEmptyString) {
  Interior it;
  ASSERT_TRUE(readBlock(it, toolBlock("hulls")));
  // The flat hull with 256 polygons (its surfaces listed again).
  Interior::ConvexHull& flat = it.convexHulls[2];
  const U32 start = it.hullSurfaceIndices.size();
  for (U32 k = 0; k < 256; k++)
    it.hullSurfaceIndices.push_back(it.hullSurfaceIndices[flat.surfaceStart + k % 75]);
  flat.surfaceStart = start;
  flat.surfaceCount = 256;
  EXPECT_FALSE(it.processHullPolyLists());
  EXPECT_EQ(printedText(), "Error, > 256 surfaces on an interior hull\n");
  const U32 at = flat.polyListStringStart;
  ASSERT_EQ(it.polyListStrings.size(), at + 4);
  for (U32 k = 0; k < 4; k++)
    EXPECT_EQ(it.polyListStrings[at + k], 0);
}

}  // namespace
}  // namespace itest
