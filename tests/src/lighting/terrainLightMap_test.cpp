// The terrain light map on the terrain writer's "hills" (four round hills of 625 units over
// 128 x 128 squares each, 8 units a square, flat valleys between them): the lexel range of point
// lights (both ends included, up to column and row 511 of a 512 x 512 map) and the shadow ray
// through the container, which a hill blocks.
#include <gtest/gtest.h>

#include "../terrain/terrainTestEnv.h"
#include "lighting/lightManager.h"
#include "lighting/lightMap.h"
#include "lighting/lightingCaches.h"
#include "lighting/lightingModels.h"

namespace {

class TerrainLightMapTest : public ttest::TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    LightManager::qvLightingProfileAllowShadows = true;
    ttest::writeDiscFile("terrain/hills.ter", ttest::terWriter("hills"));
    block = ttest::addBlock("terrain/hills.ter");
    ASSERT_NE(block, nullptr);
  }

  // Two lexels a square over the whole block, lexel (0, 0) at the block's corner.
  qvTerrainLightMap* makeMap() {
    qvTerrainLightMap* map = new qvTerrainLightMap(512, 512, block);
    map->qvOrigin = Point3D(-1024, -1024, 0);
    map->qvStepS = Point3D(4, 0, 0);
    map->qvStepT = Point3D(0, 4, 0);
    return map;
  }

  TerrainBlock* block = nullptr;
};

LightInfo staticPoint(const Point3F& worldPos, F32 radius, const char* model) {
  LightInfo l;
  l.mType = LightInfo::SGStaticPoint;
  l.mPos = worldPos;
  l.mRadius = radius;
  l.mColor = ColorF{1, 1, 1, 1};
  l.mLightingModel = model;
  return l;
}

TEST_F(TerrainLightMapTest, PointLightRangeIncludesBothEndsUpToTheLastColumnAndRow) {
  qvTerrainLightMap* map = makeMap();
  // The stock model reaches 16 radii (1/255): this box covers the whole map.
  LightInfo wide = staticPoint(Point3F(0, 0, 60), 500, nullptr);
  wide.mCastsShadows = false;
  qvStatistics::qvTerrainLexelCount = 0;
  map->qvCalculateLighting(&wide);
  EXPECT_EQ(qvStatistics::qvTerrainLexelCount, 512u * 512u);
  EXPECT_GT(map->qvLexels->at(511, 511).red, 0.0f) << "column and row 511 are lit";
  EXPECT_GT(map->qvLexels->at(0, 0).red, 0.0f);

  delete map;

  // The advanced model reaches its radius: 100 around world (0, 0) covers lexel columns
  // (1024 - 100) / 4 = 231 to (1024 + 100) / 4 = 281, and the same rows; a light off the map
  // visits nothing.
  const struct {
    Point3F position;
    U32 visited;
  } cases[] = {{Point3F(0, 0, 10), 51u * 51u}, {Point3F(5000, 5000, 10), 0u}};
  for (const auto& c : cases) {
    qvTerrainLightMap* small = makeMap();
    LightInfo near = staticPoint(c.position, 100, qvLightingModels::qvGetAdvancedLightingModelName());
    qvStatistics::qvTerrainLexelCount = 0;
    small->qvCalculateLighting(&near);
    EXPECT_EQ(qvStatistics::qvTerrainLexelCount, c.visited) << c.position.x;
    if (c.visited) {
      EXPECT_GT(small->qvLexels->at(256, 256).red, 0.0f) << "under the light";
      EXPECT_EQ(small->qvLexels->at(230, 256).red, 0.0f);
    }
    delete small;
  }
}

TEST_F(TerrainLightMapTest, HillBetweenLexelAndLightShadowsIt) {
  // The light 60 above the valley at block (2000, 1024); lexel (256, 256) lies on the valley
  // line y = 1024 (flat all the way to the light); lexel (256, 128) at block (1024, 512) sees
  // the light across the hill centred at block (1536, 512).
  const LightInfo base = staticPoint(Point3F(2000 - 1024, 0, 60), 500, nullptr);
  for (const bool shadows : {false, true}) {
    LightInfo light = base;
    light.mCastsShadows = shadows;
    qvTerrainLightMap* map = makeMap();
    map->qvCalculateLighting(&light);
    EXPECT_GT(map->qvLexels->at(256, 256).red, 0.0f) << "clear line, shadows " << shadows;
    if (shadows)
      EXPECT_EQ(map->qvLexels->at(256, 128).red, 0.0f) << "behind the hill";
    else
      EXPECT_GT(map->qvLexels->at(256, 128).red, 0.0f) << "lit without shadows";
    // Merging blurs and adds into the destination.
    std::vector<ColorF> dest(512 * 512, ColorF{0.25f, 0, 0, 0});
    const F32 corner = map->qvLexels->at(0, 0).red;
    map->qvMergeLighting(dest.data());
    EXPECT_FLOAT_EQ(dest[0].red, 0.25f + corner) << "a border lexel is not blurred";
    delete map;
  }
}

}  // namespace
