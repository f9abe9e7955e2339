// The material property map through "addMaterialMapping" run by the interpreter.
#include "console/simBase.h"
#include "graphics/materialPropertyMap.h"
#include "textureFixture.h"

namespace {

using namespace ttest;

// The simulation is started after the texture fixture and shut down before it, so the teardown
// runs in the reverse order of the setup.
class MaterialMap : public Textures {
protected:
  void SetUp() override {
    Textures::SetUp();
    Sim::init();
  }
  void TearDown() override {
    Sim::shutdown();
    Textures::TearDown();
  }
  // Finds the map by name on each call and gives null when there is no map. The pointer returned
  // is to the map's own entry, so the test can hold it and see later changes.
  static const MaterialPropertyMap::MapEntry* entry(const char* name) {
    MaterialPropertyMap* map = nullptr;
    Sim::findObject("MaterialPropertyMap", map);
    return map ? map->getMapEntry(StringTable->insert(name)) : nullptr;
  }
};

void expectColour(const ColorF& c, F32 r, F32 g, F32 b, F32 a, const char* what) {
  EXPECT_FLOAT_EQ(c.red, r) << what;
  EXPECT_FLOAT_EQ(c.green, g) << what;
  EXPECT_FLOAT_EQ(c.blue, b) << what;
  EXPECT_FLOAT_EQ(c.alpha, a) << what;
}

TEST_F(MaterialMap, MappingsFromScript) {
  tapOn();
  // Runs before the map exists: the script call must return 0 and print an error.
  EXPECT_EQ(Con::evaluate("return addMaterialMapping(\"rock\", \"sound: 2\");"),
            std::string("0"));
  EXPECT_TRUE(printedLine("Error, cannot find the global material map object"));
  materialPropertyMapCreate();
  MaterialPropertyMap* map = nullptr;
  ASSERT_TRUE(Sim::findObject("MaterialPropertyMap", map));
  EXPECT_EQ(map->getGroup(), Sim::getRootGroup());

  // The five colour numbers are one RGB shared by both colours, then an alpha for each: 1.0 for
  // colour 0 and 0.0 for colour 1. "DETAIL:" with extra spaces shows that the tag's case and the
  // padding do not matter.
  EXPECT_EQ(Con::evaluate("return addMaterialMapping(\"rock\", \"sound: 2\", "
                          "\"color: 0.5 0.4 0.3 1.0 0.0\", \"environment: chrome 0.25\", "
                          "\"DETAIL:   grass_detail\");"),
            std::string("1"));
  const MaterialPropertyMap::MapEntry* rock = entry("rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->sound, 2);
  expectColour(rock->colors[0], 0.5f, 0.4f, 0.3f, 1.0f, "colour 0");
  expectColour(rock->colors[1], 0.5f, 0.4f, 0.3f, 0.0f, "colour 1");
  EXPECT_STREQ(rock->environmentName, "chrome");
  EXPECT_FLOAT_EQ(rock->reflectance, 0.25f);
  EXPECT_STREQ(rock->detailName, "grass_detail");

  // Covers the defaults: no reflectance reads as 0, no sound as -1, and a tag needs no space after
  // its colon. An unknown parameter only warns, and the entry is still made.
  Con::evaluate("addMaterialMapping(\"sand\", \"environment:chrome\", \"color: 1\", \"bogus\", "
                "\"\");");
  const MaterialPropertyMap::MapEntry* sand = entry("sand");
  ASSERT_NE(sand, nullptr);
  EXPECT_FLOAT_EQ(sand->reflectance, 0.0f);
  EXPECT_EQ(sand->sound, -1);
  expectColour(sand->colors[1], 1.0f, 0.0f, 0.0f, 0.0f, "missing numbers read as 0");
  EXPECT_TRUE(
      printedLine("Warning, misunderstood material parameter: bogus in materialEntry sand"));

  // Empties the captured output so that the count of 1 below covers the overwrite alone.
  printed().clear();
  // "Rock" differs from "rock" only in case, so it must reuse that entry and leave the map's count
  // at 2.
  const std::string overwrite =
      "addMaterialMapping(\"Rock\", \"environment: " + std::string(300, 'e') + "\");";
  Con::evaluate(overwrite.c_str());
  EXPECT_EQ(map->getCount(), 2u);
  EXPECT_EQ(printed().size(), 1u) << "the overwrite warning";
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(printed()[0].rfind("Warning, overwriting material properties for: ", 0), 0u);
  EXPECT_EQ(rock->detailName, nullptr) << "names are cleared";
  EXPECT_EQ(rock->sound, 2) << "numbers are kept";
  EXPECT_EQ(strlen(rock->environmentName), 255u) << "tokens are cut";

  // Indices follow the order of adding, rock 0 and sand 1, and the overwrite did not move rock.
  EXPECT_EQ(map->getIndexFromName(StringTable->insert("ROCK")), 0);
  EXPECT_EQ(map->getIndexFromName(StringTable->insert("unmapped")), -1);
  EXPECT_EQ(map->getMapEntryFromIndex(-1), nullptr);
  // With two entries, 2 is the first index past the end and must give null, as -1 does.
  EXPECT_EQ(map->getMapEntryFromIndex(2), nullptr);
  EXPECT_EQ(map->getMapEntryFromIndex(1), sand);
}

}  // namespace
