// The relight's terrain proxy on the terrain writer's flat block (every sample 10 units, 8 units
// a square): the sun march at every generate level, the march's own shadow behind a raised wall of
// grid points, a wall's shadow volume clipping the marked lexels (and not with lexel splits), the
// static lights done at the first one's turn, the 16-bit conversion and the cache chunk.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <vector>

#include "../terrain/terrainTestEnv.h"
#include "console/console.h"
#include "core/memStream.h"
#include "graphics/gBitmap.h"
#include "lighting/lightManager.h"
#include "lighting/lightingModels.h"
#include "lighting/relightProxies.h"
#include "terrain/sun.h"

namespace {

using TerrainProxy = SceneLighting::TerrainProxy;

class TerrainProxyTest : public ttest::TerrainTest {
protected:
  void SetUp() override {
    TerrainTest::SetUp();
    LightManager::qvLightingProfileAllowShadows = true;
    ttest::writeDiscFile("terrain/flat.ter", ttest::terWriter("flat"));
    block = ttest::addBlock("terrain/flat.ter");
    ASSERT_NE(block, nullptr);
    // The block here is the server's: the client's light map is given by hand.
    block->lightMap = new GBitmap(512, 512, false, GBitmap::RGB5551);
    Con::setIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0);
    Con::setBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", false);
  }
  void TearDown() override {
    Con::setIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0);
    Con::setBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", false);
    TerrainTest::TearDown();
  }

  // Raises the grid points of columns x0..x1 by `height` units.
  void raiseColumns(S32 x0, S32 x1, F32 height) {
    for (S32 y = 0; y < 256; y++)
      for (S32 x = x0; x <= x1; x++)
        *block->getHeightAddress(U32(x), U32(y)) += U16(height * 32.0f);
    block->buildGridMap();
  }

  TerrainBlock* block = nullptr;
};

LightInfo sun(F32 azimuth, F32 elevation, const ColorF& colour = {0.7f, 0.5f, 0.2f, 1},
              const ColorF& ambient = {0.2f, 0.3f, 0.1f, 1}) {
  LightInfo l;
  l.mType = LightInfo::Vector;
  l.mDirection = Sun::lightDirection(azimuth, elevation);
  l.mColor = colour;
  l.mAmbient = ambient;
  return l;
}

F32 expected(F32 ambient, F32 colour, F32 facing) {
  const F32 v = ambient + colour * facing;
  return v > 1.0f ? 1.0f : v;
}

// Lexel x of row y, red channel.
F32 redAt(const TerrainProxy& proxy, U32 x, U32 y) { return proxy.sunLightMap[y * 512 + x].red; }

TEST_F(TerrainProxyTest, FlatTerrainIsAmbientPlusColourTimesFacingAtEveryLevel) {
  struct Case {
    S32 level;
    F32 azimuth, elevation;
  } cases[] = {
      {0, 0, 35},  {1, 0, 35},    {2, 200, 50}, {3, 120, 20},
      {7, 300, 35},  // level 4: 8192 fine samples a side (unclamped it would not fit)
      {-3, 250, 60},  // counts as 0; the march from the high end of both axes
  };
  for (const Case& c : cases) {
    Con::setIntVariable("$pref::sceneLighting::terrainGenerateLevel", c.level);
    TerrainProxy proxy(block);
    proxy.init();
    LightInfo light = sun(c.azimuth, c.elevation);
    ASSERT_TRUE(proxy.preLight(&light));
    proxy.light(&light);
    const F32 facing = -light.mDirection.z;
    const ColorF want = {expected(0.2f, 0.7f, facing), expected(0.3f, 0.5f, facing),
                         expected(0.1f, 0.2f, facing), 1};
    U32 wrong = 0;
    for (U32 i = 0; i < 512 * 512; i++) {
      const ColorF& got = proxy.sunLightMap[i];
      if (fabsf(got.red - want.red) > 1e-4f || fabsf(got.green - want.green) > 1e-4f ||
          fabsf(got.blue - want.blue) > 1e-4f)
        wrong++;
    }
    EXPECT_EQ(wrong, 0u) << "level " << c.level << " azimuth " << c.azimuth;
    proxy.postLight(true);
    const U16* texels = reinterpret_cast<const U16*>(block->lightMap->getBits(0));
    EXPECT_EQ(texels[12345], TerrainProxy::convertColor(want)) << "level " << c.level;
  }
}

// The demo sun over the flat block gives the lexel (19, 18, 7); the engine writer's file of that
// relight (a mission and a terrain chunk), parsed by tools/mlWriter.py from the file's layout,
// holds it in every pixel. The file is also the fuzz target's "relit-terrain" seed.
TEST_F(TerrainProxyTest, TheDemoSunGivesNineteenEighteenSevenInTheWrittenFile) {
  TerrainProxy proxy(block);
  proxy.calcValidation();
  proxy.init();
  LightInfo light = sun(0, 35);
  proxy.preLight(&light);
  proxy.light(&light);
  proxy.postLight(true);
  const U16 texel = reinterpret_cast<const U16*>(block->lightMap->getBits(0))[200 * 512 + 300];
  EXPECT_EQ(texel >> 11, 19);
  EXPECT_EQ((texel >> 6) & 31, 18);
  EXPECT_EQ((texel >> 1) & 31, 7);
  EXPECT_EQ(texel & 1, 1);

  PersistInfo info;
  // The mission chunk of a connection that loaded no mission, as the program's local pair has.
  PersistInfo::MissionChunk* mission = new PersistInfo::MissionChunk;
  info.chunks.push_back(mission);
  ASSERT_TRUE(SceneLighting::getMissionInfo(mission));
  PersistInfo::TerrainChunk* chunk = new PersistInfo::TerrainChunk;
  info.chunks.push_back(chunk);
  ASSERT_TRUE(proxy.getPersistInfo(chunk));
  std::vector<char> bytes(4 << 20);
  MemStream out(U32(bytes.size()), bytes.data(), false, true);
  ASSERT_TRUE(info.write(out));
  const std::string path = std::string(KALVO_TEST_WORK_DIR) + "/relit-terrain.ml";
  ASSERT_EQ(system("mkdir -p '" KALVO_TEST_WORK_DIR "'"), 0);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, out.getPosition(), f);
  fclose(f);
  const std::string check =
      std::string(KALVO_TEST_PYTHON) +
      " -c \"import sys; sys.path.insert(0, 'tools'); import mlWriter as m; "
      "c = m.parse(open('" + path + "', 'rb').read(), png=True); t = c[1]['texels']; "
      "assert c[1]['type'] == 2 and len(t) == 512 * 512; "
      "bad = [v for v in t if (v >> 11, (v >> 6) & 31, (v >> 1) & 31, v & 1) != (19, 18, 7, 1)]; "
      "sys.exit(1 if bad else 0)\"";
  EXPECT_EQ(system(check.c_str()), 0) << check;
}

TEST_F(TerrainProxyTest, ConversionRoundsFiveBitsAndSetsBitZero) {
  struct Case {
    ColorF colour;
    U16 texel;
  } cases[] = {
      {{1, 1, 1, 1}, 0xFFFF},
      {{0, 0, 0, 0}, 0x0001},
      {{2, -1, 0.5f, 1}, U16((31 << 11) | (0 << 6) | (16 << 1) | 1)},
      {{0.0161f, 0.0162f, 0, 1}, U16((0 << 11) | (1 << 6) | 1)},  // 0.4991 and 0.5022 of a step
  };
  for (const Case& c : cases)
    EXPECT_EQ(TerrainProxy::convertColor(c.colour), c.texel)
        << c.colour.red << " " << c.colour.green << " " << c.colour.blue;
}

TEST_F(TerrainProxyTest, AVerticalSunAndOtherLightTypesAddNothing) {
  TerrainProxy proxy(block);
  proxy.init();
  LightInfo down = sun(0, 90);
  down.mDirection.set(0, 0, -1);
  EXPECT_TRUE(proxy.preLight(&down));
  proxy.light(&down);
  EXPECT_EQ(proxy.sunLightMap[777].red, 0.0f);
  LightInfo point;
  point.mType = LightInfo::Point;
  EXPECT_FALSE(proxy.preLight(&point));
}

// A wall of grid points 40 units high shadows the flat ground behind it along the march for
// 40 / tan(elevation) units, at level 0 and at level 2, within one lexel (4 units).
TEST_F(TerrainProxyTest, TheMarchShadowsBehindARaisedWallForHeightOverTanElevation) {
  raiseColumns(100, 101, 40.0f);
  for (S32 level : {0, 2}) {
    for (F32 elevation : {35.0f, 60.0f}) {
      Con::setIntVariable("$pref::sceneLighting::terrainGenerateLevel", level);
      TerrainProxy proxy(block);
      proxy.init();
      LightInfo light = sun(270, elevation);  // travelling along +x
      proxy.preLight(&light);
      proxy.light(&light);
      // The wall's top ends at x 808 (lexel 202); count the ambient-only lexels after it.
      const U32 row = 250;
      U32 dark = 0;
      for (U32 x = 202; x < 512 && redAt(proxy, x, row) < 0.2f + 0.01f; x++)
        dark++;
      const F32 length = 40.0f / tanf(elevation * F32(M_PI) / 180.0f);
      EXPECT_NEAR(F32(dark) * 4.0f, length, 4.0f) << "level " << level << " elevation " << elevation;
      // In front of the wall the ground is lit.
      EXPECT_GT(redAt(proxy, 150, row), 0.5f);
    }
  }
}

// A vertical wall (a shadow polygon from x 800, y 900..1100, 40 units above the ground) clips the
// lexels of the marked squares behind it for 40 / tan(35 degrees) units; with lexel splits the
// volumes are not clipped and the ground stays lit.
TEST_F(TerrainProxyTest, AShadowVolumeWallShadowsMarkedSquaresUnlessLexelsMaySplit) {
  for (bool splits : {false, true}) {
    Con::setBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", splits);
    TerrainProxy proxy(block);
    proxy.init();
    LightInfo light = sun(270, 35);  // travelling along +x
    proxy.preLight(&light);
    proxy.shadowVolumeTree = new ShadowVolumeBSP;
    ShadowVolumeBSP::SVPoly* wall = proxy.shadowVolumeTree->createPoly();
    const Point3F o = block->getPosition();
    const Point3F corners[4] = {Point3F(800, 900, 10), Point3F(800, 1100, 10),
                                Point3F(800, 1100, 50), Point3F(800, 900, 50)};
    for (const Point3F& p : corners)
      wall->mWinding[wall->mWindingCount++] = p + Point3F(o.x, o.y, 0);
    wall->mPlane = PlaneF(1, 0, 0, -(800 + o.x));
    proxy.shadowVolumeTree->buildPolyVolume(wall, &light);
    proxy.shadowVolumeTree->insertPoly(&proxy.shadowVolumeTree->root, wall);
    proxy.squareShadowMask.set();
    proxy.lightVector(&light);
    U32 dark = 0;
    for (U32 x = 200; x < 512 && redAt(proxy, x, 250) < 0.2f + 0.35f; x++)
      dark++;
    if (splits) {
      EXPECT_EQ(dark, 0u);
    } else {
      EXPECT_NEAR(F32(dark) * 4.0f, 40.0f / tanf(35.0f * F32(M_PI) / 180.0f), 4.0f);
      EXPECT_GT(redAt(proxy, 300, 200), 0.5f) << "beside the wall's shadow";
    }
  }
}

// An empty plane list lists every square; planes drop the boxes behind them.
TEST_F(TerrainProxyTest, TheSquareWalkKeepsTheSquaresInFrontOfEveryPlane) {
  TerrainProxy proxy(block);
  proxy.init();
  Vector<PlaneF> planes;
  Vector<U16> squares;
  EXPECT_TRUE(proxy.getShadowedSquares(planes, squares));
  EXPECT_EQ(squares.size(), 65536u);
  // x >= 80, x <= 120 and y <= 16 from the block's corner: squares 10..14 by 0..1 (a box that
  // only touches a plane is behind it).
  const Point3F o = block->getPosition();
  planes.push_back(PlaneF(1, 0, 0, -(o.x + 80)));
  planes.push_back(PlaneF(-1, 0, 0, o.x + 120));
  planes.push_back(PlaneF(0, -1, 0, o.y + 16));
  squares.clear();
  EXPECT_TRUE(proxy.getShadowedSquares(planes, squares));
  EXPECT_EQ(squares.size(), 5u * 2u);
  for (U16 s : squares) {
    EXPECT_GE(s & 255, 10);
    EXPECT_LE(s & 255, 14);
    EXPECT_LE(s >> 8, 1);
  }
  // Everything behind one plane: none.
  planes.push_back(PlaneF(0, 0, 1, -1000));
  squares.clear();
  EXPECT_FALSE(proxy.getShadowedSquares(planes, squares));
}

// A static object's box under the sun (a wall 2 x 16 x 40 on the ground, the sun travelling
// along +x at 35 degrees): the squares its shadow covers on the ground are all marked, and none
// far from it; a point light marks nothing.
class WallBox : public SceneObject {
public:
  WallBox(const Point3F& at) {
    mObjBox = Box3F(Point3F(0, 0, 0), Point3F(2, 16, 40), true);
    MatrixF m(true);
    m.setPosition(at);
    setTransform(m);
  }
};

TEST_F(TerrainProxyTest, AStaticBoxMarksTheSquaresOfItsShadow) {
  TerrainProxy proxy(block);
  proxy.init();
  const Point3F o = block->getPosition();
  WallBox wall(Point3F(o.x + 800, o.y + 900, 10));
  LightInfo light = sun(270, 35);
  ASSERT_TRUE(proxy.qvMarkStaticShadow(&wall, &light));
  const F32 end = 802.0f + 40.0f / tanf(35.0f * F32(M_PI) / 180.0f);  // x of the shadow's tip
  U32 missing = 0, stray = 0;
  for (U32 y = 0; y < 256; y++)
    for (U32 x = 0; x < 256; x++) {
      const bool marked = proxy.squareShadowMask.test(y * 256 + x);
      const bool inShadow = x >= 100 && F32(x) * 8.0f < end && y >= 112 && y <= 114;
      const bool near = x >= 99 && x <= 109 && y >= 111 && y <= 115;
      missing += inShadow && !marked;
      stray += marked && !near;
    }
  EXPECT_EQ(missing, 0u);
  EXPECT_EQ(stray, 0u);

  TerrainProxy other(block);
  other.init();
  LightInfo point = light;
  point.mType = LightInfo::Point;
  EXPECT_FALSE(other.qvMarkStaticShadow(&wall, &point));
}

TEST_F(TerrainProxyTest, BothStaticLightsAreDoneAtTheFirstOnesTurn) {
  TerrainProxy proxy(block);
  proxy.init();
  LightInfo lights[2];
  for (U32 i = 0; i < 2; i++) {
    lights[i].mType = LightInfo::SGStaticPoint;
    lights[i].mPos = Point3F(F32(i) * 100.0f, 0, 20);
    lights[i].mRadius = 60;
    lights[i].mColor = ColorF{1, 1, 1, 1};
    lights[i].mLightingModel = qvLightingModels::qvGetStockLightingModelName();
    EXPECT_TRUE(proxy.preLight(&lights[i]));
  }
  proxy.light(&lights[0]);
  std::vector<F32> after(512 * 512);
  F32 sum = 0;
  for (U32 i = 0; i < 512 * 512; i++)
    sum += after[i] = proxy.pointLightMap[i].red;
  EXPECT_GT(sum, 0.0f);
  // Lexels near each light (the map's origin is the block's middle: lexel 256 is world 0).
  EXPECT_GT(proxy.pointLightMap[256 * 512 + 256].red, 0.0f);
  EXPECT_GT(proxy.pointLightMap[256 * 512 + 256 + 25].red, 0.0f);
  proxy.light(&lights[1]);
  U32 changed = 0;
  for (U32 i = 0; i < 512 * 512; i++)
    changed += proxy.pointLightMap[i].red != after[i];
  EXPECT_EQ(changed, 0u);
}

// A light map other than 512 x 512 at 16 bits is left alone; the chunk round-trips the texels.
TEST_F(TerrainProxyTest, TheCacheChunkCopiesTheLightMapAndOnlyAFullSizedOne) {
  U16* texels = reinterpret_cast<U16*>(block->lightMap->getWritableBits(0));
  for (U32 i = 0; i < 512 * 512; i++)
    texels[i] = U16(i * 7 + 1) | 1;
  TerrainProxy proxy(block);
  proxy.calcValidation();
  PersistInfo::TerrainChunk chunk;
  ASSERT_TRUE(proxy.getPersistInfo(&chunk));
  EXPECT_EQ(chunk.chunkCRC, block->getCRC());
  for (U32 i = 0; i < 512 * 512; i++)
    texels[i] = 0;
  ASSERT_TRUE(proxy.setPersistInfo(&chunk));
  EXPECT_EQ(texels[1000], U16(1000 * 7 + 1) | 1);
  EXPECT_EQ(texels[262143], U16(262143 * 7 + 1) | 1);

  PersistInfo::InteriorChunk wrongKind;
  EXPECT_FALSE(proxy.setPersistInfo(&wrongKind));

  delete block->lightMap;
  block->lightMap = new GBitmap(256, 256, false, GBitmap::RGB5551);
  EXPECT_FALSE(proxy.setPersistInfo(&chunk));
  EXPECT_FALSE(proxy.getPersistInfo(&chunk));
  proxy.init();
  LightInfo light = sun(0, 35);
  EXPECT_FALSE(proxy.preLight(&light));
  proxy.light(&light);
  proxy.postLight(true);  // writes nothing into the small bitmap
}

}  // namespace
