// Tickable objects: 8 ms ticks, the interpolation fraction and the call order.
#include <gtest/gtest.h>

#include <string>

#include "core/iTickable.h"

namespace {

// Checks when tickable objects are ticked, interpolated and advanced as time passes. Recorders
// append their calls to this one shared string, so a single comparison covers the order between
// objects as well as the arguments. The fixture resets the string and the static clock, which
// would otherwise carry over between tests.
std::string gCalls;

class Recorder : public ITickable {
public:
  explicit Recorder(char id, bool ticks = true) : mId(id) { setProcessTicks(ticks); }
  void interpolateTick(F32 delta) override {
    char buf[32];
    snprintf(buf, sizeof(buf), "%c:i%g ", mId, delta);
    gCalls += buf;
  }
  void processTick() override { gCalls += std::string(1, mId) + ":t "; }
  void advanceTime(F32 dt) override {
    char buf[32];
    snprintf(buf, sizeof(buf), "%c:a%g ", mId, dt);
    gCalls += buf;
  }

private:
  char mId;
};

class TickableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ITickable::resetTimes();
    gCalls.clear();
  }
};

TEST_F(TickableTest, TicksAndInterpolationFollowTheEightMsGrid) {
  Recorder a('a');
  struct Step {
    U32 ms;
    bool wantTicked;
    const char* wantCalls;
  };
  // The fraction is the time left until the last tick, over 8 ms. At 1 ms the tick has run ahead
  // to 8, giving 7/8 = 0.875; at 12 ms it stands at 16, giving 4/8 = 0.5.
  const Step steps[] = {
      {1, true, "a:t a:i0.875 a:a0.001 "},
      {7, false, "a:i0 a:a0.007 "},
      {1, true, "a:t a:i0.875 a:a0.001 "},   // last delta was 0: no interpolateTick(0) first
      {3, false, "a:i0.5 a:a0.003 "},
      {5, true, "a:i0 a:t a:i0.875 a:a0.005 "}, // back to the last tick before the new one
      {0, false, "a:i0.875 a:a0 "},
  };
  for (const Step& s : steps) {
    gCalls.clear();
    EXPECT_EQ(ITickable::advanceTime(s.ms), s.wantTicked) << "advanceTime(" << s.ms << ")";
    EXPECT_EQ(gCalls, s.wantCalls) << "advanceTime(" << s.ms << ")";
  }
  EXPECT_EQ(ITickable::getLastTime(), 17u);
  EXPECT_EQ(ITickable::getLastTick(), 24u);
  EXPECT_EQ(ITickable::getLastDelta(), 7u);
  EXPECT_FLOAT_EQ(ITickable::getTickSec(), 0.008f);
}

TEST_F(TickableTest, ObjectsInterleaveTickByTickAndUnflaggedOnlyAdvance) {
  Recorder a('a');
  Recorder b('b');
  Recorder idle('z', false);
  EXPECT_TRUE(ITickable::advanceTime(24u));
  // 24 ms holds three ticks, and each reaches both objects before the next starts. Time then sits
  // on a tick, so the fraction is 0.
  EXPECT_EQ(gCalls, "a:t b:t a:t b:t a:t b:t a:i0 b:i0 a:a0.024 b:a0.024 z:a0.024 ");
  EXPECT_FALSE(idle.isProcessingTicks());
  EXPECT_FLOAT_EQ(ITickable::getDeltaTime(), 0.024f);
}

TEST_F(TickableTest, DestroyedObjectsLeaveTheList) {
  Recorder a('a');
  {
    Recorder b('b');
    Recorder c('c');
  }
  // Created after the inner scope has ended, d is called right behind a.
  Recorder d('d');
  ITickable::advanceTime(8u);
  EXPECT_EQ(gCalls, "a:t d:t a:i0 d:i0 a:a0.008 d:a0.008 ");
}

}  // namespace
