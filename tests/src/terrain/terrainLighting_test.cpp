// Terrain lighting: the dynamic-light records from the light manager's lights (through a double
// of the scene's lighting hooks), the square light test, the light-map pixel packing, and the
// light map of a directional light on a flat field (exact colours) and on the "hills" against
// Embree occlusion rays from every lexel towards the light.
#include <math.h>

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "graphics/gBitmap.h"
#include "relightPeer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "terrain/terrainRender.h"
#include "terrainTestEnv.h"

using namespace ttest;

namespace {
class TerrainLightingTest : public TerrainTest {
protected:
  void TearDown() override {
    Con::setVariable("$pref::sceneLighting::terrainGenerateLevel", "0");
    TerrainRender::mDynamicLightCount = 0;
    TerrainRender::mCurrentBlock = nullptr;
    TerrainTest::TearDown();
  }
};

// The registered lights the double hands out.
std::vector<LightInfo*> gRegistered;
void registeredLights(LightManager*, Vector<LightInfo*>* out) {
  for (LightInfo* l : gRegistered)
    out->push_back(l);
}
LightingHooks::Table lightsTable() {
  LightingHooks::Table t{};
  t.getAllLights = registeredLights;
  return t;
}
const LightingHooks::Table kLights = lightsTable();

// A block over the hills with a light map (a server block has none), written under `name`.
TerrainBlock* hillsBlock(const char* name) {
  writeDiscFile(name, terWriter("hills"));
  TerrainBlock* block = addBlock(name, 8, false);
  if (block && !block->lightMap)
    block->lightMap = new GBitmap(TerrainBlock::LightMapSize, TerrainBlock::LightMapSize, false,
                                  GBitmap::RGB5551);
  return block;
}

const U16* mapPixels(TerrainBlock* block) {
  return reinterpret_cast<const U16*>(block->lightMap->getBits(0));
}
}  // namespace

TEST_F(TerrainLightingTest, SquareLightsKeepLightsNearerThanTheirRadius) {
  TerrainRender::mSquareSize = 8;
  TerrainRender::mBlockPos.set(-2048, 0);
  // Level 2 at squares (4, 4): x -2016 .. -1984, y 32 .. 64, z 10 .. 20.
  const GridSquare square{10 * 32, 20 * 32, 0};
  struct Case {
    Point3F pos;
    F32 radius;
    bool set;
  } cases[] = {
      {Point3F(-1964, 48, 15), 20.0f, false},      // exactly at the radius off the +x face
      {Point3F(-1964, 48, 15), 20.001f, true},
      {Point3F(-2000, 48, 40), 20.0f, false},      // above, inside x/y: the vertical gap only
      {Point3F(-2000, 48, 40), 20.01f, true},
      {Point3F(-2000, 48, -5), 15.01f, true},      // below the lowest point
      {Point3F(-1972, 80, 15), 20.0f, false},      // off the corner: 12 and 16 make 20
      {Point3F(-1972, 80, 15), 20.01f, true},
      {Point3F(-2000, 48, 15), 0.5f, true},        // inside the box
  };
  const S32 n = S32(sizeof(cases) / sizeof(cases[0]));
  for (S32 i = 0; i < n; i++) {
    TerrainRender::mTerrainLights[i].pos = cases[i].pos;
    TerrainRender::mTerrainLights[i].radius = cases[i].radius;
    TerrainRender::mTerrainLights[i].radiusSquared = cases[i].radius * cases[i].radius;
  }
  TerrainRender::mDynamicLightCount = n;
  const U32 all = TerrainRender::allLightsMask(n);
  const U32 got = TerrainRender::TestSquareLights(&square, 2, Point2I(4, 4), all);
  for (S32 i = 0; i < n; i++)
    EXPECT_EQ((got >> i) & 1u, cases[i].set ? 1u : 0u) << "case " << i;
  // Only the mask's bits, and none without a record this frame.
  EXPECT_EQ(TerrainRender::TestSquareLights(&square, 2, Point2I(4, 4), 0x2u), 0x2u);
  EXPECT_EQ(TerrainRender::TestSquareLights(&square, 2, Point2I(4, 4), 0x1u), 0u);
  EXPECT_EQ(TerrainRender::TestSquareLights(&square, 2, Point2I(4, 4), 0x80000000u), 0u);
}

TEST_F(TerrainLightingTest, LightArrayTakesPointLightsOfZoneZero) {
  TerrainBlock* block = hillsBlock("terrain/lightArray.ter");
  ASSERT_NE(block, nullptr);
  const Point3F origin = block->getPosition();
  std::vector<LightInfo> lights(80);
  lights[0].mType = LightInfo::Point;
  lights[0].mPos.set(10, 20, 30);
  lights[0].mRadius = 7;
  lights[0].mColor = ColorF{0.25f, 0.5f, 0.75f, 0.1f};
  lights[1].mType = LightInfo::Spot;
  lights[2].mType = LightInfo::Vector;
  lights[3].mType = LightInfo::Ambient;
  lights[4].mType = LightInfo::SGStaticPoint;
  lights[5].mType = LightInfo::Point;  // lights only zone 3
  lights[5].mDiffuseRestrictZone = true;
  lights[5].mZones[0] = 3;
  lights[6].mType = LightInfo::Point;  // restricted, but zone 0 is one of its zones
  lights[6].mDiffuseRestrictZone = true;
  lights[6].mZones[1] = 0;
  for (size_t i = 7; i < lights.size(); i++) {
    lights[i].mType = LightInfo::Point;
    lights[i].mPos.set(F32(i), 0, 0);
  }
  gRegistered.clear();
  for (LightInfo& l : lights)
    gRegistered.push_back(&l);

  const LightingHooks::Table* previous = LightingHooks::gTable;
  TerrainRender::mCurrentBlock = block;
  LightingHooks::install(nullptr);
  TerrainRender::buildLightArray();
  EXPECT_EQ(TerrainRender::mDynamicLightCount, 0);  // no lighting system: no records

  LightingHooks::install(&kLights);
  TerrainRender::buildLightArray();
  LightingHooks::install(previous);
  ASSERT_EQ(TerrainRender::mDynamicLightCount, 64);
  const TerrLightInfo& first = TerrainRender::mTerrainLights[0];
  EXPECT_EQ(first.pos, Point3F(10, 20, 30) - origin);
  EXPECT_FLOAT_EQ(first.radius, 7);
  EXPECT_FLOAT_EQ(first.radiusSquared, 49);
  EXPECT_FLOAT_EQ(first.color.red, 0.25f);
  EXPECT_FLOAT_EQ(first.color.green, 0.5f);
  EXPECT_FLOAT_EQ(first.color.blue, 0.75f);
  // Then light 6 and the plain point lights in list order, up to 64 records.
  EXPECT_EQ(TerrainRender::mTerrainLights[1].pos, lights[6].mPos - origin);
  EXPECT_EQ(TerrainRender::mTerrainLights[2].pos, lights[7].mPos - origin);
  EXPECT_EQ(TerrainRender::mTerrainLights[63].pos, lights[68].mPos - origin);
  // Light masks cover the first 32 records only.
  EXPECT_EQ(TerrainRender::allLightsMask(TerrainRender::mDynamicLightCount), 0xFFFFFFFFu);
}

TEST_F(TerrainLightingTest, ConvertColorPacksFiveBitsBlueHighest) {
  struct Case {
    ColorF color;
    U16 packed;
  } cases[] = {
      {ColorF{0, 0, 0, 1}, 0x0001},
      {ColorF{1, 0, 0, 1}, 0x003F},
      {ColorF{0, 1, 0, 1}, 0x07C1},
      {ColorF{0, 0, 1, 1}, 0xF801},
      {ColorF{0.5f, 0.5f, 0.5f, 1}, U16(1 | (15 << 1) | (15 << 6) | (15 << 11))},
      // Out of range channels clamp on their own; none spills into its neighbour.
      {ColorF{4.0f, -1.0f, 0.0f, 1}, 0x003F},
      {ColorF{0.0f, 2.5f, NAN, 1}, 0x07C1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TerrainBlock::convertColor(c.color), c.packed)
        << c.color.red << " " << c.color.green << " " << c.color.blue;
}

// A flat field: every pixel is 4^L x (ambient + light x -(n.d)) clamped and packed, whichever
// way the sweep runs; directions without a horizontal part or not finite change nothing.
TEST_F(TerrainLightingTest, RelightFlatFieldIsAmbientPlusFacing) {
  TerrainBlock* block = hillsBlock("terrain/flat.ter");
  ASSERT_NE(block, nullptr);
  for (U32 y = 0; y < 256; y++)
    for (U32 x = 0; x < 256; x++)
      *block->getHeightAddress(x, y) = 3200;
  block->buildGridMap();
  struct Case {
    S32 level;
    Point3F d;
    ColorF color, ambient;
  } cases[] = {
      {0, Point3F(1, 0, -0.3f), ColorF{0.8f, 0.6f, 0.4f, 1}, ColorF{0.1f, 0.2f, 0.05f, 1}},
      {0, Point3F(0.3f, -1, -0.5f), ColorF{1, 1, 1, 1}, ColorF{0, 0, 0, 1}},
      {0, Point3F(-2, 0.5f, -4), ColorF{0.5f, 0.25f, 1, 1}, ColorF{0.2f, 0.1f, 0, 1}},
      {-3, Point3F(0, 1, -1), ColorF{0.3f, 0.2f, 0.1f, 1}, ColorF{0.05f, 0.05f, 0.05f, 1}},  // as 0
      // Level 1 sums four lexels: red stays in range, blue saturates alone.
      {1, Point3F(-1, -1, -1), ColorF{0.1f, 0.15f, 0.6f, 1}, ColorF{0.02f, 0.03f, 0.2f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d.x);
    Con::setIntVariable("$pref::sceneLighting::terrainGenerateLevel", c.level);
    block->relight(c.color, c.ambient, c.d);
    Point3F unit = c.d;
    unit.normalize();
    const F32 facing = -unit.z;
    const F32 sum = c.level > 0 ? F32(1 << (2 * c.level)) : 1.0f;
    const U16 want = TerrainBlock::convertColor(
        ColorF{sum * (c.ambient.red + c.color.red * facing),
               sum * (c.ambient.green + c.color.green * facing),
               sum * (c.ambient.blue + c.color.blue * facing), 1});
    const U16* pixels = mapPixels(block);
    U32 wrong = 0;
    for (U32 i = 0; i < 512 * 512; i++)
      wrong += pixels[i] != want;
    EXPECT_EQ(wrong, 0u) << "want " << want << ", pixel 0 " << pixels[0];
  }
  // Saturated blue at level 1 is 31 exactly, green and red below it.
  EXPECT_EQ(mapPixels(block)[1000] >> 11, 31);
  EXPECT_LT((mapPixels(block)[1000] >> 1) & 31, 31);

  const U16 before = mapPixels(block)[777];
  for (const Point3F& d : {Point3F(0, 0, -1), Point3F(NAN, 1, -1), Point3F(1, INFINITY, -1),
                           Point3F(1, 0, NAN)}) {
    block->relight(ColorF{1, 1, 1, 1}, ColorF{1, 1, 1, 1}, d);
    EXPECT_EQ(mapPixels(block)[777], before);
  }
}

// The sweep's shadows on the hills under a low sun against an exact occlusion ray from each
// lexel towards the light over the field's triangles: they differ only along shadow edges.
TEST_F(TerrainLightingTest, RelightShadowsAgreeWithOcclusionRays) {
  TerrainBlock* block = hillsBlock("terrain/shadows.ter");
  ASSERT_NE(block, nullptr);
  EmbreeTriangles* peer = relightPeer::triangles(block->getFilePtr(), 8.0f);
  const std::vector<Point3F> centres = relightPeer::lexelCentres(block);
  const ColorF light{0.8f, 0.8f, 0.8f, 1}, ambient{0.1f, 0.1f, 0.1f, 1};
  for (const Point3F& d : {Point3F(1, 0, -0.3f), Point3F(0.3f, -1, -0.5f)}) {
    SCOPED_TRACE(d.y);
    std::vector<U8> ours(512 * 512), rays;
    block->relight(light, ambient, d, ours.data());
    relightPeer::litLexels(*peer, centres, d, &rays);
    U32 agree = 0, shadowed = 0, dark = 0;
    const U16* pixels = mapPixels(block);
    const U16 ambientOnly = TerrainBlock::convertColor(ambient);
    for (size_t i = 0; i < ours.size(); i++) {
      agree += ours[i] == rays[i];
      shadowed += rays[i] == 0;
      if (!ours[i])
        dark += pixels[i] == ambientOnly;
    }
    const U32 inShadow = U32(std::count(ours.begin(), ours.end(), U8(0)));
    EXPECT_GE(F64(agree) / F64(ours.size()), 0.98) << agree;
    // A low sun over 625-unit hills leaves real shadows, and a shadowed lexel is ambient only.
    EXPECT_GT(shadowed, 512u * 512u / 20u);
    EXPECT_EQ(dark, inShadow);
  }
  delete peer;
}
