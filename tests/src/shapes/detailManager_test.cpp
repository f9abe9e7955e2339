// The detail manager with a double of a shape instance: limits, records refilled and
// recycled, the reduction table of the default profile, and the statistics of a pass.
#include <gtest/gtest.h>

#include <vector>

#include "shapes/detailManager.h"

namespace {

// A shape instance double: the level it selects for any distance, its smallest visible level,
// polygons per level, the record slot and what setCurrentDetail last set.
struct FakeShape {
  S32 selects = 0;
  S32 smallest = 4;
  std::vector<S32> polys = {1000, 600, 300, 100, 40};
  F32 intra = 0.25f;
  DetailManager::DetailData* slot = nullptr;
  // Starts at a value that is no level, so a test can tell that setDetail really ran.
  S32 setLevel = -99;
  F32 setIntra = -1;
};

// The result serves only as an identity to store and compare; dereferencing it would read a
// FakeShape as a TSShapeInstance.
TSShapeInstance* inst(FakeShape& f) { return reinterpret_cast<TSShapeInstance*>(&f); }

// The manager's reads of the double, as ShapeDetailAccess reads a shape instance.
struct FakeAccess {
  // Ignores the distance, so each test picks the level directly through selects.
  static S32 select(FakeShape* s, F32) { return s->selects; }
  static F32 intra(FakeShape* s) { return s->intra; }
  static void setDetail(FakeShape* s, S32 level, F32 intra) {
    s->setLevel = level;
    s->setIntra = intra;
  }
  static S32 smallest(FakeShape* s) { return s->smallest; }
  static S32 polyCount(FakeShape* s, S32 level) { return s->polys[U32(level)]; }
  static DetailManager::DetailData** slot(FakeShape* s) { return &s->slot; }
  // A shape's slot can still point at a record that has since been recycled and given to another
  // shape, so ownership is decided by the record and not by the slot.
  static bool owns(const DetailManager::DetailData* dd, FakeShape* s) {
    return dd->shapeInstance == inst(*s);
  }
  static void claim(DetailManager::DetailData* dd, FakeShape* s) {
    dd->shapeInstance = inst(*s);
    dd->partInstance = nullptr;
  }
};

// What DetailManager::selectPotentialDetails and selectCurrentDetail do, over the double.
void prepare(FakeShape* s, F32 distance, F32 inverseScale) {
  DetailManager::get()->selectPotentialWith<FakeAccess>(s, distance, inverseScale,
                                                       DetailManager::smDefaultProfile);
}
bool current(FakeShape* s) { return DetailManager::get()->selectCurrentWith<FakeAccess>(s); }

class Detail : public ::testing::Test {
protected:
  void SetUp() override {
    DetailManager::init();
    dm = DetailManager::get();
  }
  void TearDown() override {
    DetailManager::shutdown();
    // The scale is static and outlives the manager, so it is put back for the tests that follow.
    DetailManager::smDetailScale = 1.0f;
  }
  DetailManager* dm = nullptr;
};

TEST_F(Detail, PolygonLimitFollowsTheScale) {
  const struct {
    F32 scale;
    // The expected limits fit 2000 + 18000 * scale with the fraction dropped: 0.5 gives 11000, and
    // 0.33333 gives 7999.94, hence 7999.
    S32 limit;
  } cases[] = {{1.0f, 20000}, {0.5f, 11000}, {0.0f, 2000}, {0.33333f, 7999}};
  for (const auto& c : cases) {
    DetailManager::smDetailScale = c.scale;
    // The scale is set before begin, so that the limit read afterwards belongs to this case.
    dm->begin();
    EXPECT_EQ(dm->getPolyLimit(), c.limit) << c.scale;
    dm->end();
  }
}

TEST_F(Detail, NextToSmallestLevelHoldsTheSmallestTwiceThenDrops) {
  FakeShape s;
  s.selects = 3;  // S - 1 with S = 4
  dm->begin();
  prepare(&s, 50.0f, 0.5f);
  ASSERT_NE(s.slot, nullptr);
  const S16 want[4] = {4, 4, 4, -1};
  for (U32 j = 0; j < 4; j++)
    EXPECT_EQ(s.slot->reduction[j], want[j]) << j;
  // Savings are counted from the selected level: level 3 has 100 polygons and level 4 has 40, so
  // 60 are saved. Step 3 has level -1, which draws nothing and saves all 100.
  EXPECT_EQ(s.slot->saved[0], 60);
  EXPECT_EQ(s.slot->saved[3], 100);
  EXPECT_EQ(dm->getReductionTotal(3), 100);
  // The size is the negated product of distance and inverse scale, 50 * 0.5.
  EXPECT_EQ(s.slot->size, -25.0f);
  // The value -2 stands for no previous level; -1 could not, as it already means not drawn.
  EXPECT_EQ(s.slot->prevDetail, -2);
  EXPECT_EQ(dm->getPolyCount(), 100);
  dm->end();
  // 100 polygons are far below the limit at full scale, so nothing is reduced and both statistics
  // agree.
  EXPECT_EQ(DetailManager::smPolysTriedToRender, 100);
  EXPECT_EQ(DetailManager::smPolysDidRender, 100);
  EXPECT_TRUE(current(&s));
  EXPECT_EQ(s.setLevel, 3);
  EXPECT_EQ(s.setIntra, 0.25f);
}

TEST_F(Detail, DefaultProfileFromTheTopLowersOneLevelAStep) {
  FakeShape s;
  s.selects = 0;
  dm->begin();
  prepare(&s, 10.0f, 1.0f);
  const S16 want[4] = {1, 2, 3, 4};
  for (U32 j = 0; j < 4; j++) {
    EXPECT_EQ(s.slot->reduction[j], want[j]) << j;
    // The savings grow with each step: 400, 700, 900 and 960.
    EXPECT_EQ(s.slot->saved[j], 1000 - s.polys[U32(want[j])]) << j;
  }
  dm->end();
}

TEST_F(Detail, PreparedTwiceKeepsOneRecordAndCountsTwice) {
  FakeShape s;
  s.selects = 1;
  dm->begin();
  prepare(&s, 10.0f, 1.0f);
  DetailManager::DetailData* first = s.slot;
  s.selects = 2;
  prepare(&s, 10.0f, 1.0f);
  EXPECT_EQ(s.slot, first);
  EXPECT_EQ(first->prevDetail, 1);
  EXPECT_EQ(first->detail, 2);
  // Refilling the record does not take back the first request, so level 1's 600 and level 2's 300
  // both count.
  EXPECT_EQ(dm->getPolyCount(), 600 + 300);
  EXPECT_EQ(dm->getLiveRecords().size(), 1u);
  dm->end();
}

TEST_F(Detail, NegativeLevelMakesNoRecordAndTheOldOneGoes) {
  FakeShape s;
  s.selects = -1;
  dm->begin();
  prepare(&s, 10.0f, 1.0f);
  EXPECT_EQ(s.slot, nullptr);
  dm->end();
  s.selects = 2;
  dm->begin();
  prepare(&s, 10.0f, 1.0f);
  dm->end();
  // The record survives end because it was prepared in that same pass.
  EXPECT_TRUE(current(&s));
  s.selects = -1;
  dm->begin();
  prepare(&s, 10.0f, 1.0f);
  EXPECT_TRUE(current(&s)) << "still live until the next end";
  dm->end();
  // The shape's last prepare gave a negative level and so did not renew the record, which end then
  // recycled.
  EXPECT_FALSE(current(&s));
  EXPECT_EQ(dm->getFreeRecords().size(), 1u);
}

TEST_F(Detail, RecycledRecordHandedOnIsNotTakenBack) {
  FakeShape a, b;
  a.selects = b.selects = 1;
  dm->begin();
  prepare(&a, 10.0f, 1.0f);
  dm->end();
  // Recycling leaves a.slot pointing at the old record, which is the stale pointer this test is
  // about.
  DetailManager::DetailData* aRecord = a.slot;
  dm->begin();  // a is not prepared: its record is recycled
  dm->end();
  dm->begin();
  prepare(&b, 10.0f, 1.0f);
  EXPECT_EQ(b.slot, aRecord) << "last-in first-out";
  prepare(&a, 10.0f, 1.0f);
  // By now the old record belongs to b, so a must get another one, with no previous level carried
  // over.
  EXPECT_NE(a.slot, aRecord);
  EXPECT_EQ(a.slot->prevDetail, -2);
  EXPECT_EQ(aRecord->shapeInstance, inst(b));
  dm->end();
  EXPECT_EQ(dm->getLiveRecords().size(), 2u);
}

TEST_F(Detail, EndWithNothingPreparedClearsTheStatisticsAndRecyclesInOrder) {
  FakeShape s[3];
  dm->begin();
  for (FakeShape& f : s) {
    f.selects = 0;
    prepare(&f, 10.0f, 1.0f);
  }
  dm->end();
  // Three shapes at level 0 with 1000 polygons each.
  EXPECT_EQ(DetailManager::smPolysDidRender, 3000);
  dm->begin();
  prepare(&s[1], 10.0f, 1.0f);  // keeps s[1] only
  dm->end();
  ASSERT_EQ(dm->getLiveRecords().size(), 1u);
  EXPECT_EQ(dm->getLiveRecords()[0], s[1].slot);
  // Walked from the last record: s[2]'s recycled first, s[0]'s last (the next one handed out).
  ASSERT_EQ(dm->getFreeRecords().size(), 2u);
  EXPECT_EQ(dm->getFreeRecords()[0], s[2].slot);
  EXPECT_EQ(dm->getFreeRecords()[1], s[0].slot);
  // An empty pass has to reset the statistics rather than leave those of the pass before.
  dm->begin();
  dm->end();
  EXPECT_EQ(DetailManager::smPolysTriedToRender, 0);
  EXPECT_EQ(DetailManager::smPolysDidRender, 0);
  EXPECT_TRUE(dm->getLiveRecords().empty());
}

TEST_F(Detail, BumpOneRebasesTheTable) {
  FakeShape s;
  s.selects = 0;
  dm->begin();
  prepare(&s, 10.0f, 1.0f);
  // Applies step 1 of the table, which lowers level 0 to level 2 and saves 700 polygons, so the
  // count falls from 1000 to 300.
  dm->bumpOne(s.slot, 1);
  EXPECT_EQ(s.slot->detail, 2);
  EXPECT_EQ(s.slot->intraDetail, 1.0f);
  EXPECT_EQ(dm->getPolyCount(), 300);
  // The savings are now relative to the new level: the 700 already gained is subtracted from the
  // entries, leaving 0 for step 1 and 260 for step 3.
  EXPECT_EQ(s.slot->saved[1], 0);
  EXPECT_EQ(s.slot->saved[3], 960 - 700);
  dm->end();
}

}  // namespace
