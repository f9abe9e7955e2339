// The mission lighting filter: its datablock's packet, the clamp of its colours, the object's
// datablock check, and the light manager's use of it (zone choice, cinematic adjustment).
#include <gtest/gtest.h>

#include "core/bitStream.h"
#include "console/simSet.h"
#include "lighting/missionLightingFilter.h"
#include "lightingTestEnv.h"

namespace {

class MissionLightingFilter : public LightingTest {
protected:
  qvMissionLightingFilterData* makeData(const char* name) {
    auto* d = new qvMissionLightingFilterData;
    EXPECT_TRUE(d->registerObject(name));
    return d;
  }
  // A filter object placed in the scene (the outside zone) and in the set the manager walks.
  qvMissionLightingFilter* place(GameBaseData* data) {
    auto* f = new qvMissionLightingFilter;
    // The datablock is set before registration, so the object already has it when it registers.
    f->setDataBlock(data);
    EXPECT_TRUE(f->registerObject());
    // The light manager looks for filters in this set, so the helper adds the object itself.
    Sim::gqvMissionLightingFilterSet->addObject(f);
    return f;
  }
};

TEST_F(MissionLightingFilter, DatablockPacketIs168BitsWithColoursAsBytes) {
  qvMissionLightingFilterData d;
  d.CinematicFilter = true;
  d.LightingIntensity = 0.75f;
  d.LightingFilter = ColorF{0.2f, 0.5f, 1, 1};
  d.CinematicFilterAmount = 2;
  d.CinematicFilterReferenceIntensity = 3;
  d.CinematicFilterReferenceColor = ColorF{0, 1, 0.5f, 1};
  U8 buffer[64] = {};
  BitStream out(buffer, sizeof(buffer));
  d.packData(&out);
  // 21 bytes: the flag takes a whole byte, the three floats 12 and the two colours 4 each. The
  // first colour therefore starts at byte 5, after the flag and the intensity.
  EXPECT_EQ(out.getBitPosition(), 168);
  EXPECT_EQ(buffer[0], 1);
  // Components are scaled by 255 and rounded: 0.2 gives 51, and 0.5 gives 127.5, stored as 128.
  // That is why green comes back as 128 / 255, about 0.50196, while the plain floats return
  // exactly.
  const U8 filterBytes[4] = {51, 128, 255, 255};
  EXPECT_EQ(0, memcmp(buffer + 5, filterBytes, 4));

  qvMissionLightingFilterData back;
  // The reader gets just the 21 packed bytes, so unpacking more than was packed would raise the
  // stream's error.
  BitStream in(buffer, 21);
  back.unpackData(&in);
  EXPECT_FALSE(in.getError());
  EXPECT_TRUE(back.CinematicFilter);
  EXPECT_EQ(back.LightingIntensity, 0.75f);
  EXPECT_FLOAT_EQ(back.LightingFilter.red, 0.2f);
  EXPECT_NEAR(back.LightingFilter.green, 0.50196f, 1e-5f);
  EXPECT_EQ(back.LightingFilter.blue, 1.0f);
  EXPECT_EQ(back.CinematicFilterAmount, 2.0f);
  EXPECT_EQ(back.CinematicFilterReferenceIntensity, 3.0f);
  EXPECT_NEAR(back.CinematicFilterReferenceColor.blue, 128.0f / 255.0f, 1e-6f);
}

TEST_F(MissionLightingFilter, ColoursOutsideTheUnitRangeAreClampedWithOneWarningEach) {
  tapOn();
  qvMissionLightingFilterData* d = new qvMissionLightingFilterData;
  // Red and green are both out of range, yet they belong to one colour and must cause a single
  // warning; blue is in range and stays.
  d->LightingFilter = ColorF{2, -1, 0.5f, 1};
  // The clamp and its warning happen during registration, which is why the tap is already on.
  ASSERT_TRUE(d->registerObject("BrightFilter"));
  tapOff();
  EXPECT_EQ(d->LightingFilter.red, 1.0f);
  EXPECT_EQ(d->LightingFilter.green, 0.0f);
  EXPECT_EQ(d->LightingFilter.blue, 0.5f);
  int warnings = 0;
  for (const std::string& line : tappedLines())
    warnings += line.find("qvMissionLightingFilterData(BrightFilter)") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

TEST_F(MissionLightingFilter, TheObjectIsAStaticGhostAlwaysObjectAndKeepsOnlyItsDatablockClass) {
  qvMissionLightingFilter f;
  // Comparing with the whole mask demands all three bits; a plain nonzero test would accept any
  // one of them.
  EXPECT_EQ(f.getTypeMask() & 0x05000001u, 0x05000001u);
  EXPECT_TRUE(f.isGhostable());
  EXPECT_TRUE(f.isGhostAlways());
  GameBaseData* other = new GameBaseData;
  ASSERT_TRUE(other->registerObject());
  // A datablock of the base class is not accepted as filter data, but the object still registers
  // and stays in the set, so the manager meets a filter with no values.
  qvMissionLightingFilter* wrong = place(other);
  EXPECT_EQ(wrong->getFilterData(), nullptr);
  EXPECT_EQ(Sim::gqvMissionLightingFilterSet->size(), 1u);
  ColorF c = {0.5f, 0.5f, 0.5f, 1}, a = {0.1f, 0.1f, 0.1f, 1};
  LightManager::qvGetFilteredLightColor(c, a, 0);
  EXPECT_EQ(c.red, 0.5f) << "a filter without values changes nothing";
}

TEST_F(MissionLightingFilter, FilterAndCinematicAdjustment) {
  qvMissionLightingFilterData* d = makeData("TintFilter");
  qvMissionLightingFilter* f = place(d);
  // Fatal, because reading zone 0 of an object without zones would be meaningless.
  ASSERT_GT(f->getNumCurrZones(), 0u);
  ASSERT_EQ(f->getCurrZone(0), 0u) << "outside";
  ColorF c = {0.5f, 0.4f, 0.3f, 1}, a = {0.1f, 0.1f, 0.1f, 1};
  LightManager::qvGetFilteredLightColor(c, a, 5);  // no filter of zone 5: the outside one
  EXPECT_EQ(c.red, 0.5f) << "default values leave colours unchanged";
  EXPECT_EQ(a.blue, 0.1f);

  d->LightingFilter = ColorF{1, 0.5f, 1, 1};
  d->LightingIntensity = 4;
  // The datablock is changed after registration and takes effect at once. Each component is
  // multiplied by its filter and the intensity: green 0.4 x 0.5 x 4 = 0.8, ambient green 0.1 x 0.5
  // x 4 = 0.2.
  LightManager::qvGetFilteredLightColor(c, a, 0);
  EXPECT_EQ(c.red, 1.0f) << "0.5 x 4, clamped";
  EXPECT_EQ(c.green, 0.8f);
  EXPECT_FLOAT_EQ(a.green, 0.2f);

  // Tint and intensity go back to neutral, so that only the cinematic adjustment can change the
  // colours below.
  d->LightingFilter = ColorF{1, 1, 1, 1};
  d->LightingIntensity = 1;
  d->CinematicFilter = true;
  struct Case {
    const char* what;
    ColorF reference;
    bool brighter;
  };
  for (const Case& k : {Case{"scene brighter than its reference", {0.1f, 0.1f, 0.1f, 1}, true},
                        Case{"scene darker than its reference", {1, 1, 1, 1}, false}}) {
    d->CinematicFilterReferenceColor = k.reference;
    // The call changes both colours in place, so each case needs fresh ones.
    ColorF col = {0.5f, 0.5f, 0.5f, 1}, amb = {0, 0, 0, 1};
    LightManager::qvGetFilteredLightColor(col, amb, 0);
    // For the darker scene this asks only that red is not lowered, and the next check that blue is
    // not raised.
    EXPECT_EQ(col.red < 0.5f, k.brighter) << k.what << ": red " << col.red;
    EXPECT_EQ(col.blue > 0.5f, k.brighter) << k.what << ": blue " << col.blue;
    EXPECT_LE(col.green, 0.5f) << k.what << ": green is never raised";
  }
}

}  // namespace
