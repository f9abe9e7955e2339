// Planar light maps over every surface of tools/difWriter.py's two-room building with its two
// static meshes (2 x 2 squares over room 1's corner at heights 1 and 2, normals up), lit by
// static point lights with shadow rays through the building's own BSP and its static meshes.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/frameAllocator.h"
#include "interior/interior.h"
#include "lighting/lightManager.h"
#include "lighting/lightMap.h"
#include "lighting/lightingModels.h"
#include "lighting/shadowObjects.h"
#include "lightingTestEnv.h"
#include "surfaceLightMaps.h"

namespace {

// The interior's owner: unregistered, at the origin, in no zone.
class BuildingInstance : public SceneObject {
public:
  BuildingInstance() { setTransform(MatrixF(true)); }
};

class LightMapInteriorTest : public LightingTest {
protected:
  void SetUp() override {
    LightingTest::SetUp();
    LightManager::qvLightingProfileQuality = 0;
    LightManager::qvLightingProfileAllowShadows = true;
    qvShadowObjects::qvObjects.clear();
    // One file a process: CTest runs this fixture's tests side by side, each writing its block.
    const std::string path = std::string(KALVO_TEST_WORK_DIR) + "/twoRoomsMeshes." +
                             std::to_string(getpid()) + ".block";
    const std::string make = std::string(KALVO_TEST_PYTHON) + " '" KALVO_SOURCE_DIR
                             "/tools/difWriter.py' two-rooms '" + path +
                             "' --block --static-mesh";
    ASSERT_EQ(system(make.c_str()), 0) << make;
    // The block's light maps are PNG pictures, whose reader works in the frame allocator.
    if (FrameAllocator::getHighWaterMark() == 0)
      FrameAllocator::startUp(3 * 1024 * 1024);
    const bool read = lmtest::readInteriorBlock(path, building);
    remove(path.c_str());
    ASSERT_TRUE(read) << path;
    ASSERT_EQ(building.getStaticMeshCount(), 2u);
  }
  void TearDown() override {
    for (qvPlanarLightMap* map : maps)
      delete map;
    qvShadowObjects::qvClearStaticMeshBVPTData();
    LightingTest::TearDown();
  }

  // Every surface's map, lit by one light.
  void lightAll(LightInfo& light) {
    for (qvPlanarLightMap* map : maps)
      delete map;
    maps.clear();
    for (U32 i = 0; i < building.getSurfaceCount(); i++) {
      maps.push_back(lmtest::makeSurfaceLightMap(building, i, &instance, 0.25f));
      maps.back()->qvCalculateLighting(&light);
    }
  }

  // The red channel of the grid lexel at p on a surface facing `normal` (the first surface
  // that has p on one of its triangles); -1 when no surface has it.
  F32 redAt(const Point3F& p, const Point3F& normal) const {
    for (const qvPlanarLightMap* map : maps) {
      if (mDot(map->qvSurfacePlane, normal) < 0.99f)
        continue;
      for (const qvPlanarLightMap::qvLexel& lexel : map->qvInnerLexels)
        if (!lexel.qvSampleOnly && (lexel.qvWorldPos - p).len() < 0.01f)
          return map->qvLexels->at(U32(lexel.qvLexelPos[0]), U32(lexel.qvLexelPos[1])).red;
    }
    return -1.0f;
  }

  Interior building;
  BuildingInstance instance;
  std::vector<qvPlanarLightMap*> maps;
};

LightInfo staticPoint(const Point3F& pos, F32 radius) {
  return pointLight(pos, radius, ColorF{1, 0.9f, 0.8f, 1},
                    qvLightingModels::qvGetStockLightingModelName(), LightInfo::SGStaticPoint);
}

const Point3F kUp(0, 0, 1), kDown(0, 0, -1);

// The dividing wall (x 9.75 .. 10.25) has a doorway at y 4 .. 6 below z 3: from (5, 5, 3) room
// 2's floor is lit where the ray passes the doorway and dark where it meets the wall.
TEST_F(LightMapInteriorTest, TheBuildingShadowsTheNextRoomButTheDoorway) {
  LightInfo light = staticPoint(Point3F(5, 5, 3), 30);
  lightAll(light);
  struct Case {
    const char* name;
    Point3F p;
    bool lit;
  } cases[] = {
      {"room 1's floor under the light", Point3F(5.5f, 4.5f, 0), true},
      {"room 1's floor by the wall", Point3F(9, 8, 0), true},
      {"room 2's floor through the doorway", Point3F(12, 5, 0), true},
      {"room 2's floor behind the wall", Point3F(15, 2, 0), false},
      {"room 2's floor behind the wall's far side", Point3F(14, 9, 0), false},
  };
  for (const Case& c : cases) {
    const F32 red = redAt(c.p, kUp);
    ASSERT_GE(red, 0.0f) << c.name << ": no surface has the lexel";
    if (c.lit)
      EXPECT_GT(red, 0.01f) << c.name;
    else
      EXPECT_EQ(red, 0.0f) << c.name;
  }
}

// A light between the two squares (1.5 high, under the upper one): the upper square faces up,
// toward the ceiling, so it shadows the ceiling above it; the lower one is seen from behind by
// the floor's rays and casts nothing there.
TEST_F(LightMapInteriorTest, StaticMeshesShadowOnlyThroughTheirFrontFaces) {
  LightInfo light = staticPoint(Point3F(1, 1, 1.5f), 20);
  lightAll(light);
  EXPECT_EQ(redAt(Point3F(1, 1, 4), kDown), 0.0f) << "the ceiling over the upper square";
  EXPECT_EQ(redAt(Point3F(4, 4, 4), kDown), 0.0f) << "inside the square's shadow on the ceiling";
  EXPECT_GT(redAt(Point3F(8, 8, 4), kDown), 0.01f) << "the ceiling past the shadow";
  EXPECT_GT(redAt(Point3F(1, 1, 0), kUp), 0.01f) << "the floor under the lower square";

  // Without full light maps (reduced quality) the static meshes are not tested.
  LightManager::qvLightingProfileQuality = 1;
  lightAll(light);
  LightManager::qvLightingProfileQuality = 0;
  EXPECT_GT(redAt(Point3F(1, 1, 4), kDown), 0.01f) << "meshes skipped at reduced quality";
}

}  // namespace
