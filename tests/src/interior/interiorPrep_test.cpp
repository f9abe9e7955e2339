// Preparation for rendering on the tool's interiors with the real texture manager over a test
// disc of material pictures (made by Pillow): the flag materials, a failed preparation, the one
// registration, environment maps, the average texture-plane length against the tool's own
// numbers, vertex colours from the light maps, the fog planes and the collision-data purge.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "console/simBase.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "graphics/materialPropertyMap.h"
#include "interior/interiorLMManager.h"
#include "interiorFixtures.h"

namespace itest {
namespace {

// Widths of the tool's materials as the disc holds them ("NULL" has no picture).
const char* const kPictures =
    "from PIL import Image\n"
    "import os\n"
    "os.makedirs('tex', exist_ok=True)\n"
    "for name, w in (('brick', 16), ('floor', 32), ('ceiling', 64),\n"
    "                ('trim_WALL_STUCCO_128X128', 8), ('tile', 16)):\n"
    "    Image.new('RGB', (w, 4), (90, 90, 90)).save('tex/%s.png' % name)\n";

class Prep : public InteriorTest {
protected:
  static void SetUpTestSuite() {
    ToolFiles::folder->write("pictures.py", kPictures);
    ASSERT_EQ(ToolFiles::folder->run(std::string(KALVO_TEST_PYTHON) + " pictures.py"), 0);
  }
  void SetUp() override {
    InteriorTest::SetUp();
    ToolFiles::folder->mount();
    ResManager::create();
    registerBitmapResourceConstructors();
    TextureManager::create();
    Sim::init();
  }
  void TearDown() override {
    for (Interior* it : made)
      delete it;
    made.clear();
    EXPECT_EQ(gInteriorLMManager.getNumInteriors(), 0u);
    Sim::shutdown();
    TextureManager::destroy();
    ResManager::destroy();
    InteriorTest::TearDown();
  }
  Interior* block(const char* preset) {
    Interior* it = new Interior;
    made.push_back(it);
    EXPECT_TRUE(readBlock(*it, toolBlock(preset))) << preset;
    return it;
  }
  Interior* withMaterials(std::initializer_list<const char*> names) {
    Interior* it = new Interior;
    made.push_back(it);
    std::vector<const char*> list(names);
    it->materialList = new MaterialList(U32(list.size()), list.data());
    return it;
  }
  std::vector<Interior*> made;
};

TEST_F(Prep, FlagMaterialsAreNotLookedForAndStayInTheList) {
  struct Case {
    std::initializer_list<const char*> names;
    bool prepared;
  } cases[] = {
      {{"NULL", "ORIGIN", "TRIGGER", "FORCEFIELD"}, true},
      {{"brick", "NULL"}, true},
      {{"null"}, false},  // the flags are matched case-sensitively
      {{"brick", "missing"}, false},
  };
  for (const Case& c : cases) {
    Interior* it = withMaterials(c.names);
    const std::string label = *c.names.begin();
    EXPECT_EQ(it->prepForRendering("tex"), c.prepared) << label << ": " << printedText();
    EXPECT_EQ(it->preppedForRender, c.prepared) << label;
    EXPECT_EQ(it->lmHandle != InteriorLMManager::kNoHandle, c.prepared) << label;
    U32 k = 0;
    for (const char* name : c.names)
      EXPECT_STREQ(it->materialList->getMaterialName(k++), name) << label;
    if (c.prepared) {
      EXPECT_EQ(it->aveTexGenLength, 0.0f) << label << ": no surfaces, no small textures";
    }
  }
  EXPECT_NE(printedText().find("Could not locate texture: tex/null"), std::string::npos);
}

TEST_F(Prep, BoxPreparesOnceWithItsTexturesAndEnvironmentMaps) {
  materialPropertyMapCreate();
  MaterialPropertyMap* map = nullptr;
  ASSERT_TRUE(Sim::findObject("MaterialPropertyMap", map));
  const char* brick[] = {"brick", "environment: nosuchmap 0.5"};
  map->addMapping(2, brick);

  Interior* it = block("box");
  ASSERT_TRUE(it->prepForRendering("tex")) << printedText();
  const U32 handle = it->lmHandle;
  ASSERT_TRUE(it->prepForRendering("tex"));
  EXPECT_EQ(it->lmHandle, handle);
  EXPECT_EQ(gInteriorLMManager.getNumInteriors(), 1u) << "registered once";
  EXPECT_EQ(it->lightMaps.size(), 0u);

  MaterialList& m = *it->materialList;
  EXPECT_EQ(m.getTextureType(), 7);
  EXPECT_STREQ(m.getMaterialName(3), "NULL");
  EXPECT_EQ(m.getMaterial(1).getWidth(), 32u);
  EXPECT_FALSE(m.getMaterial(3).isValid());
  ASSERT_EQ(it->environMaps.size(), m.size());
  EXPECT_EQ(it->validEnvironMaps, 1u) << "a missing environment map still counts";
  EXPECT_NE(it->environMaps[0], nullptr);
  EXPECT_FALSE(it->environMaps[0]->isValid());
  EXPECT_FLOAT_EQ(it->environFactors[0], 0.5f);
  for (U32 i = 1; i < m.size(); i++) {
    EXPECT_EQ(it->environMaps[i], nullptr) << i;
    EXPECT_EQ(it->environFactors[i], 1.0f) << i;
  }
  ASSERT_NE(it->lightFalloffTexture, nullptr);
  ASSERT_NE(it->whiteAlphaTexture, nullptr);
  ASSERT_NE(it->whiteNoAlphaTexture, nullptr);

  // The average texture-plane length from the tool's own planes and these widths.
  const std::string expected = ToolFiles::folder->capture(
      std::string(KALVO_TEST_PYTHON) + " -c \"import sys; sys.path.insert(0, '" +
      KALVO_SOURCE_DIR + "/tools'); import difWriter as d, numpy as np; "
      "lv = d.build('box').levels[0]; w = [16, 32, 64, 0, 8]; "
      "print(repr(sum(float(np.linalg.norm(lv.texgens[s['texGen']][0][:3])) * w[s['texture']] "
      "for s in lv.surfaces) / len(lv.surfaces)))\"");
  ASSERT_FALSE(expected.empty());
  EXPECT_NEAR(it->aveTexGenLength, strtod(expected.c_str(), nullptr), 1e-5);
  EXPECT_GT(it->aveTexGenLength, 0.0f);
}

ColorI rgba(U8 r, U8 g, U8 b) { return ColorI{r, g, b, 255}; }
bool same(const ColorI& a, const ColorI& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

TEST_F(Prep, VertexColoursComeFromEachWindingEntrysLightMap) {
  Interior* it = block("two-rooms");
  ASSERT_TRUE(it->prepForRendering("tex")) << printedText();
  U32 instance = 0;
  gInteriorLMManager.addInstance(it->lmHandle, instance, nullptr);
  Vector<ColorI> normal, alarm;
  it->rebuildVertexColors(instance, normal, alarm);
  ASSERT_EQ(normal.size(), it->windings.size());
  ASSERT_EQ(alarm.size(), it->windings.size());
  // Expected colour per scene zone of the surface: -1 the outside, 0 room 1, 1 room 2.
  auto expectSurfaces = [&](ColorI outside, ColorI room1, ColorI room2, ColorI alarmColour,
                            const char* what) {
    for (U32 s = 0; s < it->surfaces.size(); s++) {
      const Interior::Surface& surface = it->surfaces[s];
      const ColorI want = it->surfaceZone[s] == 1 ? room2 : it->surfaceZone[s] == 0 ? room1
                                                                                   : outside;
      for (U32 k = surface.windingStart; k < surface.windingStart + surface.windingCount; k++) {
        EXPECT_TRUE(same(normal[k], want))
            << what << ": surface " << s << " entry " << k << " got " << int(normal[k].red)
            << "," << int(normal[k].green) << "," << int(normal[k].blue) << ","
            << int(normal[k].alpha);
        EXPECT_TRUE(same(alarm[k], alarmColour)) << what << ": alarm, surface " << s;
      }
    }
  };
  expectSurfaces(rgba(96, 96, 96), rgba(128, 128, 128), rgba(192, 160, 128), rgba(160, 32, 32),
                 "base maps");

  // Every bitmap but room 1's (kept) freed after an upload: those surfaces turn white.
  gInteriorLMManager.destroyBitmaps();
  it->rebuildVertexColors(instance, normal, alarm);
  expectSurfaces(rgba(255, 255, 255), rgba(128, 128, 128), rgba(255, 255, 255),
                 rgba(255, 255, 255), "freed maps");

  // A copy of the grey map whose first and last columns are marked: a coordinate below 0 reads
  // column 0, one past the map its last column.
  gInteriorLMManager.duplicateBaseLightmap(it->lmHandle, instance, 0);
  GBitmap* own = gInteriorLMManager.getBitmap(it->lmHandle, instance, 0);
  ASSERT_NE(own, nullptr);
  for (U32 y = 0; y < own->getHeight(); y++) {
    U8* first = own->getAddress(0, y);
    U8* last = own->getAddress(own->getWidth() - 1, y);
    first[0] = 1, first[1] = 2, first[2] = 3;
    last[0] = 7, last[1] = 8, last[2] = 9;
  }
  U32 s = 0;
  while (it->surfaceZone[s] != 0)
    s++;
  const Interior::Surface& surface = it->surfaces[s];
  for (auto [offset, want] : {std::pair<F32, ColorI>{-1000.0f, rgba(1, 2, 3)},
                              std::pair<F32, ColorI>{1000.0f, rgba(7, 8, 9)}}) {
    it->lmTexGenEQs[s].planeX.d = offset;
    it->rebuildVertexColors(instance, normal, alarm);
    for (U32 k = surface.windingStart; k < surface.windingStart + surface.windingCount; k++)
      EXPECT_TRUE(same(normal[k], want)) << "offset " << offset << " entry " << k;
  }
  gInteriorLMManager.removeInstance(it->lmHandle, instance);

  // Without an alarm state the alarm list stays empty.
  Interior* box = block("box");
  ASSERT_TRUE(box->prepForRendering("tex"));
  box->rebuildVertexColors(0, normal, alarm);
  EXPECT_EQ(alarm.size(), 0u);
  EXPECT_EQ(normal.size(), box->windings.size());
  EXPECT_TRUE(same(normal[0], rgba(128, 128, 128)));
}

void expectPlane(const F32* got, F32 x, F32 y, F32 z, F32 d, const char* what) {
  EXPECT_NEAR(got[0], x, 1e-6) << what;
  EXPECT_NEAR(got[1], y, 1e-6) << what;
  EXPECT_NEAR(got[2], z, 1e-6) << what;
  EXPECT_NEAR(got[3], d, 1e-6) << what;
}

TEST_F(Prep, FogPlanesFollowTheNearestBoxPointOrTheView) {
  Interior it;
  it.boundingBox = Box3F(Point3F(0, 0, 0), Point3F(10, 10, 10));
  // Visible distance 100 (× modifier), fog texture heights from 2 over a range of 20.
  const Interior::FogCoordData fog = {0.01f, 2.0f, 0.05f, 100.0f};
  const Point3F up(0, 0, 1), unit(1, 1, 1);

  // Outside: nearest point (10, 5, 5) at distance 5, direction -x; e = 10.
  it.setupFogPlanes(fog, Point3F(15, 5, 5), Point3F(0, 1, 0), up, 7.0f, unit);
  expectPlane(it.fogTexGenS, 0.01f, 0, 0, (100 - 5 - 10) * 0.01f, "outside");
  expectPlane(it.fogTexGenT, 0, 0, 0.05f, (7 - 2) * 0.05f, "height");
  // The same with x scaled by 2: distance 10, the direction divided by the scale.
  it.setupFogPlanes(fog, Point3F(15, 5, 5), Point3F(0, 1, 0), up, 7.0f, Point3F(2, 1, 1));
  expectPlane(it.fogTexGenS, 0.005f, 0, 0, (100 - 10 - 10) * 0.01f, "scaled");
  // Inside: the camera's forward vector (0, 0.6, 0.8) and e = -(0.6 * 5 + 0.8 * 5) = -7.
  it.setupFogPlanes(fog, Point3F(5, 5, 5), Point3F(0, 3, 4), up, 7.0f, unit);
  expectPlane(it.fogTexGenS, 0, -0.006f, -0.008f, (100 + 7) * 0.01f, "inside");
  // A zero scale component leaves the planes as they were.
  it.setupFogPlanes(fog, Point3F(15, 5, 5), Point3F(0, 1, 0), up, 3.0f, Point3F(1, 0, 1));
  expectPlane(it.fogTexGenS, 0, -0.006f, -0.008f, (100 + 7) * 0.01f, "zero scale");
  expectPlane(it.fogTexGenT, 0, 0, 0.05f, (7 - 2) * 0.05f, "zero scale, height");
}

TEST_F(Prep, PurgeForgetsTheHullData) {
  Interior* it = block("box");
  ASSERT_GT(it->convexHulls.size(), 0u);
  it->purgeLODData();
  EXPECT_EQ(it->convexHulls.size(), 0u);
  EXPECT_EQ(it->hullIndices.size(), 0u);
  EXPECT_EQ(it->hullSurfaceIndices.size(), 0u);
  EXPECT_EQ(it->coordBinIndices.size(), 0u);
  for (const Interior::CoordBin& bin : it->coordBins)
    EXPECT_EQ(bin.binCount, 0u);
}

}  // namespace
}  // namespace itest
