// Fog and haze of a state (bands, the fog walks, the box test) and the fog texture's bytes, with
// and without a terrain double, on the real client graph.
#include <math.h>
#include <stdio.h>

#include "graphics/gBitmap.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "sceneTestEnv.h"

namespace {

// A state with the camera at height camZ, fog 50 to 100, the given volumes and factor 1.
SceneState* fogState(F32 camZ, U32 count, const FogVolume* volumes, F32 fog = 50,
                     F32 visible = 100) {
  MatrixF modelview(true);
  modelview.setPosition(Point3F(0, 0, -camZ));
  return new SceneState(nullptr, 1, -1, 1, -0.75, 0.75, 1, 100, RectI(0, 0, 640, 480),
                        Point3F(0, 0, camZ), modelview, fog, visible, ColorF{0.5f, 0.5f, 0.5f, 1},
                        count, volumes, TextureHandle(), 1.0f);
}

FogVolume volume(F32 lo, F32 hi, F32 percent, F32 visible = 100) {
  FogVolume v = {};
  v.visibleDistance = visible;
  v.minHeight = lo;
  v.maxHeight = hi;
  v.percentage = percent;
  v.color = ColorF{1, 0, 0, 1};
  return v;
}

TEST(SceneFog, HazeAndFogWithoutVolumes) {
  SceneState* s = fogState(0, 0, nullptr);
  EXPECT_TRUE(s->getUpwardBands().empty());
  EXPECT_TRUE(s->getDownwardBands().empty());
  EXPECT_FLOAT_EQ(s->getFogScale(), 0.02f);
  const F32 dists[] = {10, 50, 60, 75, 99, 100};
  for (F32 d : dists) {
    EXPECT_EQ(s->getFog(d, 5), 0.0f) << d;
    EXPECT_FLOAT_EQ(s->getHazeAndFog(d, 5), s->getHaze(d)) << d;
  }
  EXPECT_FLOAT_EQ(s->getHaze(75), 0.75f);
  EXPECT_EQ(s->getHaze(50), 0.0f);
  EXPECT_TRUE(s->isBoxFogVisible(99, -10, -20)) << "a box below with no bands";
  delete s;

  s = fogState(0, 0, nullptr, 60, 60);
  EXPECT_EQ(s->getFogScale(), 1000.0f) << "fog distance equal to the visible distance";
  delete s;
}

TEST(SceneFog, BandsFromTheCamera) {
  const FogVolume volumes[2] = {volume(0, 10, 0.5f), volume(20, 30, 1.0f)};
  // Camera inside the lower volume: its fog band first, no clear band before it.
  SceneState* s = fogState(4, 2, volumes);
  const Vector<SceneState::FogBand>& up = s->getUpwardBands();
  ASSERT_EQ(up.size(), 3u);
  EXPECT_TRUE(up[0].isFog);
  EXPECT_FLOAT_EQ(up[0].cap, 6);
  EXPECT_FALSE(up[1].isFog);
  EXPECT_FLOAT_EQ(up[1].cap, 10);
  EXPECT_TRUE(up[2].isFog);
  EXPECT_FLOAT_EQ(up[2].factor, 0.01f);
  ASSERT_EQ(s->getDownwardBands().size(), 1u);
  EXPECT_FLOAT_EQ(s->getDownwardBands()[0].cap, 4);

  // Straight ahead at the camera's height, inside the layer: dist x factor.
  EXPECT_FLOAT_EQ(s->getFog(40, 0), 40 * 0.005f);
  // Up through the whole first band (6 of 12 units of rise): half the distance inside it.
  EXPECT_FLOAT_EQ(s->getFog(40, 12, 0), 20 * 0.005f);
  EXPECT_FLOAT_EQ(s->getFog(40, 12), 20 * 0.005f) << "the clear band adds nothing";
  // A band index outside the chosen list gives 0.
  EXPECT_EQ(s->getFog(40, 12, 3), 0.0f);
  EXPECT_EQ(s->getFog(40, 12, -1), 0.0f);
  EXPECT_EQ(s->getFog(40, -2, 1), 0.0f);
  ColorF fogs[3];
  U32 n = 0;
  s->getFogs(40, 25, fogs, n);
  ASSERT_EQ(n, 2u);
  EXPECT_FLOAT_EQ(fogs[0].alpha, 40 * 6 / 25.0f * 0.005f);
  // Beyond the visible distance: exactly 1, whatever the fog.
  EXPECT_EQ(s->getHazeAndFog(100.5f, 25), 1.0f);
  EXPECT_EQ(s->getHazeAndFog(1000, -3), 1.0f);
  delete s;
}

TEST(SceneFog, AVolumeOfNoHeightAddsNothing) {
  // Looking down from 7: clear air to 5, then the layer 5..5 of no height, whose share would be
  // 0 / 0 for a line of sight that ends exactly on it.
  const FogVolume volumes[2] = {volume(5, 5, 1.0f), volume(10, 20, 1.0f)};
  SceneState* s = fogState(7, 2, volumes);
  ASSERT_EQ(s->getDownwardBands().size(), 2u);
  for (F32 dz : {-2.0f, -3.0f, -1.0f}) {
    const F32 fog = s->getFog(30, dz);
    EXPECT_FALSE(isnan(fog)) << dz;
    EXPECT_EQ(fog, 0.0f) << dz;
    EXPECT_EQ(s->getFog(30, dz, 1), 0.0f) << dz;
  }
  EXPECT_EQ(s->getFog(30, 0), 0.0f) << "level: in the clear air below the upper layer";
  ColorF fogs[3];
  U32 n = 9;
  s->getFogs(30, -2, fogs, n);
  EXPECT_EQ(n, 0u);
  EXPECT_FLOAT_EQ(s->getFog(30, 8), 18.75f * 0.01f) << "the upper layer from its floor on";
  delete s;
}

TEST(SceneFog, BoxesHiddenByFog) {
  const FogVolume volumes[1] = {volume(-50, 0, 100.0f, 10)};  // thick: 10 per unit
  SceneState* s = fogState(10, 1, volumes);
  EXPECT_FALSE(s->isBoxFogVisible(30, -10, -20)) << "deep inside the layer below";
  EXPECT_TRUE(s->isBoxFogVisible(30, 20, 15)) << "above: no bands upward";
  EXPECT_TRUE(s->isBoxFogVisible(30, 9.5f, 0.5f)) << "in the clear air above the layer";
  delete s;
}

class SceneFogTexture : public SceneTest {
protected:
  void TearDown() override {
    TerrainHooks::install(nullptr);
    SceneGraph::smVisibleDistanceMod = 1.0f;
    SceneGraph::useSpecial = false;
    SceneTest::TearDown();
  }
};

const TerrainHooks::Table kFlatTerrain = {
    [](SceneObject*, const Point2F&, F32* h) {
      *h = 0;
      return true;
    },
    [](SceneObject*, const Point3F&, const Point3F&, RayInfo*) { return false; },
    [](SceneObject*, U16* lo, U16* hi) {
      *lo = 0;
      *hi = 640;  // 20 units
    },
    nullptr,  // no light map
};

TEST_F(SceneFogTexture, WhiteWithoutTerrainAndHazeBytesWithOne) {
  SceneGraph* g = gClientSceneGraph;
  g->setFogColor(ColorF{128, 128, 128, 1});  // the default's scale
  g->setFogDistance(50);
  g->setVisibleDistance(100);
  SceneState* s = fogState(0, 0, nullptr);
  g->buildFogTexture(s);
  GBitmap* bm = g->fogBitmap();
  ASSERT_NE(bm, nullptr);
  ASSERT_EQ(bm->getWidth(), 64u);
  ASSERT_EQ(bm->getFormat(), U32(GBitmap::RGBA));
  for (U32 y = 0; y < 64; y += 9)
    for (U32 x = 0; x < 64; x += 7) {
      const U8* t = bm->getAddress(x, y);
      EXPECT_EQ(t[0] + t[1] + t[2], 3 * 255) << x << "," << y;
      EXPECT_EQ(t[3], 0) << x << "," << y;
    }

  TerrainHooks::install(&kFlatTerrain);
  TestSceneBox* terrain = placeBox(Box3F(-500, -500, -1, 500, 500, 0), Point3F(0, 0, 0), 4, true);
  ASSERT_EQ(g->getCurrentTerrain(), terrain);
  g->buildFogTexture(s);
  EXPECT_FLOAT_EQ(g->getFogTexHeightScale(), 1.0f / 20);
  EXPECT_FLOAT_EQ(g->getFogTexDistScale(), 0.01f);
  for (U32 x = 0; x < 64; x++) {
    const F32 d = 100 - 100 / 128.0f - x * 100 / 64.0f;  // column 0 farthest
    const U8* t = bm->getAddress(x, 10);
    EXPECT_EQ(t[0], 128) << "colour 128 gives 128";
    EXPECT_NEAR(t[3], 255 * s->getHaze(d), 1.0) << "alpha from the haze, column " << x;
  }
  F32 u = 0, v = 0;
  g->getFogCoordPair(100, 10, u, v);
  EXPECT_FLOAT_EQ(u, 0);
  EXPECT_FLOAT_EQ(v, 0.5f);

  // A changed modifier alone (no distance set since) rebuilds the haze tables from the state of
  // that frame: the columns move nearer.
  const F32 before = SceneGraph::mHazeArray[0];
  SceneGraph::smVisibleDistanceMod = 0.5f;
  SceneState* half = fogState(0, 0, nullptr, 10, 50);
  g->buildFogTexture(half);
  EXPECT_NE(SceneGraph::mHazeArray[0], before);
  EXPECT_FLOAT_EQ(SceneGraph::mHazeArray[0], half->getHaze(50 - 50 / 128.0f));
  delete half;
  delete s;
}

TEST_F(SceneFogTexture, TheSpecialBuilderTakesOneSnapshotThatFailsOnTheDisc) {
  SceneGraph* g = gClientSceneGraph;
  SceneGraph::resetFogShot();
  SceneState* s = fogState(0, 0, nullptr);
  remove("fogTextureTest.png");
  g->buildFogTextureSpecial(s);  // no terrain: the texture is not touched, the shot is tried
  EXPECT_FALSE(SceneGraph::isFogShotPending());
  FILE* f = fopen("fogTextureTest.png", "rb");
  EXPECT_EQ(f, nullptr) << "nothing is written: the disc is read-only";
  if (f)
    fclose(f);

  TerrainHooks::install(&kFlatTerrain);
  placeBox(Box3F(-500, -500, -1, 500, 500, 0), Point3F(0, 0, 0), 4, true);
  g->setFogColor(ColorF{0.5f, 0.5f, 0.5f, 1});
  g->buildFogTextureSpecial(s);
  const U8* t = g->fogBitmap()->getAddress(5, 3);
  EXPECT_EQ(t[3], U8(SceneGraph::mHazeArrayi[5])) << "no fogs: the haze bytes";
  delete s;
}

}  // namespace
