// Ambient sampling with doubles of the interior and terrain hooks: a TestSceneBox of the
// interior kind stands for an interior instance with one flat surface (a strip of 4 windings
// whose vertex colours are known), one of the terrain kind for a terrain with a uniform light
// map. Also the easing, the failed sample, and light groups.
#include <math.h>

#include "graphics/gBitmap.h"
#include "math/mPlane.h"
#include "platform/platform.h"
#include "scene/lightInfo.h"
#include "scene/sceneHooks.h"
#include "sceneTestEnv.h"

namespace {

SceneObject* gInterior = nullptr;
SceneObject* gTerrain = nullptr;
GBitmap* gLightMap = nullptr;
U32 gStripCount = 4;
U32 gCastFlagCalls = 0;
bool gCastFlag = false;

const U32 kWindings[] = {0, 1, 2, 3};
const Point3F kPoints[] = {Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(0, 10, 0),
                           Point3F(10, 10, 0)};
const PlaneF kPlanes[] = {PlaneF(0, 0, 1, 0)};
const ColorI kColors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                          {255, 255, 255, 255}};

const InteriorHooks::Table kInteriorHooks = {
    [](bool on) {
      gCastFlag = on;
      gCastFlagCalls++;
    },
    [](SceneObject* obj) { return obj == gInterior; },
    [](SceneObject* obj, U32 surface, SceneInteriorSurface* out) {
      if (obj != gInterior || surface != 0)
        return false;
      // Plane 0 used negated (bit 15): the strip winds clockwise seen from above.
      *out = SceneInteriorSurface{kWindings, 4, kPoints, 4, sizeof(Point3F), kPlanes, 1, 0,
                                  gStripCount, 0x8000, kColors, 4};
      return true;
    },
};

TerrainHooks::Table terrainHooks() {
  TerrainHooks::Table t{};
  t.getLightMap = [](SceneObject* obj, SceneTerrainLightMap* out) {
    if (obj != gTerrain)
      return false;
    *out = SceneTerrainLightMap{gLightMap, 8, Point3F(-1000, -1000, 0)};
    return true;
  };
  return t;
}
const TerrainHooks::Table kTerrainHooks = terrainHooks();

void installHooks(bool on) {
  InteriorHooks::install(on ? &kInteriorHooks : nullptr);
  TerrainHooks::install(on ? &kTerrainHooks : nullptr);
}

class AmbientSampling : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    installHooks(true);
    gStripCount = 4;
    gCastFlagCalls = 0;
  }
  void TearDown() override {
    installHooks(false);
    gInterior = gTerrain = nullptr;
    delete gLightMap;
    gLightMap = nullptr;
    SceneTest::TearDown();
  }
  // A client-side box at pos, moved once as a ghost (so it is dirty).
  TestSceneBox* probe(const Point3F& pos) {
    TestSceneBox* b = placeBox(Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), pos, 0x8, true);
    moveTo(b, pos);
    return b;
  }
  static void moveTo(SceneObject* b, const Point3F& pos) {
    MatrixF mat(true);
    mat.setPosition(pos);
    b->setTransform(mat);
  }
};

void expectColor(const ColorF& c, F32 r, F32 g, F32 b, const char* what) {
  EXPECT_NEAR(c.red, r, 1e-4f) << what;
  EXPECT_NEAR(c.green, g, 1e-4f) << what;
  EXPECT_NEAR(c.blue, b, 1e-4f) << what;
  EXPECT_EQ(c.alpha, 1.0f) << what;
}

TEST_F(AmbientSampling, InteriorVertexColoursAcrossTheStrip) {
  gInterior = placeBox(Box3F(0, 0, -1, 10, 10, 0), Point3F(0, 0, 0), 0x8, true);
  TestSceneBox* obj = probe(Point3F(2, 2, 5));
  ColorF c;
  EXPECT_TRUE(obj->getLightingAmbientColor(&c));
  // (2, 2) in triangle (0, 1, 2): 0.6 of corner 0 (red), 0.2 of green and blue.
  expectColor(c, 0.6f, 0.2f, 0.2f, "first triangle");
  EXPECT_TRUE(obj->isCollisionEnabled()) << "collision enabled again";
  EXPECT_EQ(gCastFlagCalls, 2u);
  EXPECT_FALSE(gCastFlag) << "the interiors' cast flag is cleared after the cast";

  // (8, 8) lies in the second triangle (2, 1, 3): 0.2 blue + 0.2 green + 0.6 white. Wound the
  // other way, (1, 2, 3), the inside test would find no triangle and keep the first colour.
  Platform::advanceTime(10000);
  moveTo(obj, Point3F(8, 8, 5));
  obj->mLightingInfo.mHasLastColor = false;  // compare the sample itself, not its easing
  obj->getLightingAmbientColor(&c);
  expectColor(c, 0.6f, 0.8f, 0.8f, "second triangle of the strip");
}

TEST_F(AmbientSampling, UniformTerrainLightMapAndEasing) {
  // Every texel (6, 12, 24) in BGRA order reads red 24, green 12, blue 6: divided by 31.
  gLightMap = new GBitmap(512, 512);
  for (U32 y = 0; y < 512; y++)
    for (U32 x = 0; x < 512; x++) {
      ColorI t{24, 12, 6, 255};
      gLightMap->setColorBGRA(x, y, t);
    }
  gTerrain = placeBox(Box3F(-500, -500, -1, 500, 500, 0), Point3F(0, 0, 0), 0x4, true);
  TestSceneBox* obj = probe(Point3F(3.3f, -7.1f, 20));
  ColorF c;
  obj->getLightingAmbientColor(&c);
  expectColor(c, 24 / 31.0f, 12 / 31.0f, 6 / 31.0f, "the uniform light map's colour");

  // "receiveLMLighting" false: the target is black, reached at 0.2 per 100 ms, and without a
  // move nothing is sampled again.
  obj->receiveLMLighting = false;
  Platform::advanceTime(100);
  obj->getLightingAmbientColor(&c);
  expectColor(c, 24 / 31.0f - 0.2f, 12 / 31.0f - 0.2f, 0.0f, "100 ms toward black");
  Platform::advanceTime(50);
  obj->getLightingAmbientColor(&c);
  expectColor(c, 24 / 31.0f - 0.3f, 12 / 31.0f - 0.3f, 0.0f, "150 ms");
  Platform::advanceTime(1000);
  obj->getLightingAmbientColor(&c);
  expectColor(c, 0, 0, 0, "black at last");
  obj->receiveLMLighting = true;
  Platform::advanceTime(100);
  obj->getLightingAmbientColor(&c);
  expectColor(c, 0.2f, 0.2f, 6 / 31.0f, "and back up at the same rate");

  // 150 units up the ray reaches nothing: the last output stays, the easing state goes, so the
  // next valid sample is returned at once.
  moveTo(obj, Point3F(3.3f, -7.1f, 150));
  obj->getLightingAmbientColor(&c);
  expectColor(c, 0.2f, 0.2f, 6 / 31.0f, "out of reach: the last output");
  EXPECT_FALSE(obj->mLightingInfo.mHasLastColor);
  obj->getLightingAmbientColor(&c);
  expectColor(c, 0.2f, 0.2f, 6 / 31.0f, "still the last output");
  moveTo(obj, Point3F(3.3f, -7.1f, 20));
  Platform::advanceTime(10);
  obj->getLightingAmbientColor(&c);
  expectColor(c, 24 / 31.0f, 12 / 31.0f, 6 / 31.0f, "the new sample at once");
}

TEST_F(AmbientSampling, FailedSamplesKeepTheLastOutput) {
  TestSceneBox* obj = probe(Point3F(2, 2, 5));
  ColorF c{0.5f, 0.5f, 0.5f, 0.5f};
  obj->getLightingAmbientColor(&c);
  expectColor(c, 0, 0, 0, "a new object returns its initial last output");

  // A strip of 173 windings needs 513 positions: skipped like a hit without a surface.
  gInterior = placeBox(Box3F(0, 0, -1, 10, 10, 0), Point3F(0, 0, 0), 0x8, true);
  gStripCount = 173;
  moveTo(obj, Point3F(2, 2, 5));
  obj->getLightingAmbientColor(&c);
  EXPECT_FALSE(obj->mLightingInfo.mValid);
  expectColor(c, 0, 0, 0, "an oversized strip");

  // Without the hooks no hit counts as an interior or a terrain.
  installHooks(false);
  moveTo(obj, Point3F(2, 2, 5));
  obj->getLightingAmbientColor(&c);
  EXPECT_FALSE(obj->mLightingInfo.mValid);
  EXPECT_TRUE(obj->isCollisionEnabled());
}

TEST_F(AmbientSampling, LightGroupsWithoutLightObjects) {
  TestSceneBox* obj = probe(Point3F(0, 0, 0));
  obj->lightGroupName = StringTable->insert("a;;b;");
  obj->mLightGroupIndices.push_back(7);
  obj->findLightGroup(nullptr);
  EXPECT_TRUE(obj->mLightGroupIndices.empty()) << "emptied; nothing is a light object";
}

}  // namespace
