// Easing curves: end points, mid points, the listed values and the degenerate inputs.
#include "math/mEase.h"

#include "gtest/gtest.h"
#include "math/mMathFn.h"

namespace {

TEST(EaseF, DefaultAndUnknownCurvesAreFlatZero) {
  const EaseF none;
  for (F32 t : {0.0f, 0.3f, 1.0f})
    EXPECT_EQ(0.0f, none.getValue(t, 2.0f, 3.0f, 1.0f));
  EXPECT_EQ(0.0f, EaseF(EaseF::In, 12, 0.0f).getValue(0.5f, 1, 1, 1));
  EXPECT_EQ(0.0f, EaseF(7, EaseF::Cubic, 0.0f).getValue(0.5f, 1, 1, 1));
  // Linear ignores the direction, even 0.
  EXPECT_EQ(0.25f, EaseF(0, EaseF::Linear, 0.0f).getValue(0.25f, 0, 1, 1));
}

TEST(EaseF, EveryCurveRunsFromBeginToEnd) {
  const F32 b = 2.0f, c = -3.0f, d = 4.0f;
  for (S32 type = EaseF::Quadratic; type <= EaseF::Bounce; ++type)
    for (S32 dir : {EaseF::InOut, EaseF::In, EaseF::Out}) {
      const EaseF e(dir, type, 0.0f);
      EXPECT_NEAR(b, e.getValue(0, b, c, d), 1e-5) << "type " << type << " dir " << dir;
      EXPECT_NEAR(b + c, e.getValue(d, b, c, d), 1e-5) << "type " << type << " dir " << dir;
      if (type <= EaseF::Circular && dir == EaseF::InOut) {
        EXPECT_NEAR(b + c / 2, e.getValue(d / 2, b, c, d), 1e-5) << "type " << type;
      }
    }
  // Elastic and exponential hit the ends exactly through their end tests.
  for (S32 type : {EaseF::Elastic, EaseF::Exponential})
    for (S32 dir : {EaseF::InOut, EaseF::In, EaseF::Out}) {
      const EaseF e(dir, type, 0.0f);
      EXPECT_EQ(b, e.getValue(0, b, c, d));
      EXPECT_EQ(b + c, e.getValue(d, b, c, d));
    }
}

TEST(EaseF, ZeroDurationGivesEndValue) {
  for (S32 type = EaseF::Linear; type <= EaseF::Bounce; ++type)
    for (S32 dir : {EaseF::InOut, EaseF::In, EaseF::Out}) {
      const F32 v = EaseF(dir, type, 0.0f).getValue(0.0f, 1.0f, 2.0f, 0.0f);
      EXPECT_EQ(3.0f, v) << "type " << type << " dir " << dir;
    }
}

TEST(EaseF, ListedValues) {
  struct Case {
    const char* name;
    F32 got, want, tol;
  } cases[] = {
      {"quadratic out d=2 at 1", mEaseOutQuad(1, 0, 1, 2), 0.75f, 0},
      {"back in dips below b", mEaseInBack(0.5f, 0, 1, 1, -1), -0.0876975f, 1e-6f},
      {"back with no overshoot is cubic", mEaseInBack(0.5f, 0, 1, 1, 0), 0.125f, 0},
      {"bounce out first arc", mEaseOutBounce(0.2f, 0, 1, 1), 7.5625f * 0.04f, 1e-6f},
      {"bounce in mirrors out", mEaseInBounce(0.3f, 0, 1, 1), 1 - mEaseOutBounce(0.7f, 0, 1, 1),
       1e-7f},
      {"sine in at half", mEaseInSine(0.5f, 0, 1, 1), 1 - 0.70710678f, 1e-6f},
      {"expo out at half", mEaseOutExpo(0.5f, 0, 1, 1), 1 - 0.03125f, 1e-6f},
      {"circ in at half", mEaseInCirc(0.5f, 0, 1, 1), 1 - 0.8660254f, 1e-6f},
      {"quint in-out at quarter", mEaseInOutQuint(0.25f, 0, 1, 1), 0.5f * 0.03125f, 1e-7f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.want, c.got, c.tol) << c.name;
}

TEST(EaseF, GetValueMatchesFreeFunctions) {
  const F32 t = 0.37f, b = 1, c = 5, d = 2;
  EXPECT_EQ(mEaseInOutCubic(t, b, c, d), EaseF(EaseF::InOut, EaseF::Cubic, 0.0f).getValue(t, b, c, d));
  EXPECT_EQ(mEaseOutSine(t, b, c, d), EaseF(EaseF::Out, EaseF::Sinusoidal, 0.0f).getValue(t, b, c, d));
  EaseF e;
  e.set(EaseF::In, EaseF::Elastic, 7.0f, 0.4f);
  EXPECT_EQ(mEaseInElastic(t, b, c, d, 7.0f, 0.4f), e.getValue(t, b, c, d));
  e.set(EaseF::InOut, EaseF::Back, 2.5f, -1.0f);
  EXPECT_EQ(mEaseInOutBack(t, b, c, d, 2.5f), e.getValue(t, b, c, d));
}

TEST(EaseF, ElasticInApproachesEndContinuously) {
  const EaseF e(EaseF::In, EaseF::Elastic, 0.0f);
  F32 prevGap = 10;
  for (F32 t : {0.99f, 0.999f, 0.9999f}) {
    const F32 gap = fabsf(e.getValue(t, 0, 1, 1) - 1.0f);
    EXPECT_LT(gap, prevGap);
    prevGap = gap;
  }
  EXPECT_LT(prevGap, 0.01f);
}

TEST(EaseF, TextFormAndCopies) {
  EaseF e;
  e.set("2 9 1 0.5");
  EXPECT_EQ(EaseF::In, e.direction);
  EXPECT_EQ(EaseF::Elastic, e.type);
  EXPECT_EQ(1.0f, e.params[0]);
  EXPECT_EQ(0.5f, e.params[1]);
  e.set("3 4");  // fields not given keep their values
  EXPECT_EQ(EaseF::Out, e.direction);
  EXPECT_EQ(EaseF::Quartic, e.type);
  EXPECT_EQ(1.0f, e.params[0]);
  e.set("junk");
  EXPECT_EQ(EaseF::Out, e.direction);

  e.value = 9;
  const EaseF copy(e);
  EXPECT_EQ(e.type, copy.type);
  EXPECT_EQ(e.params[1], copy.params[1]);
  EXPECT_EQ(0.0f, copy.value);  // value belongs to the curve's user
  EaseF assigned;
  assigned = e;
  EXPECT_EQ(9.0f, assigned.value);
  F32 p[2] = {3, 4};
  const EaseF fromArray(EaseF::Out, EaseF::Back, p);
  EXPECT_EQ(3.0f, fromArray.params[0]);
  const EaseF fromValue(EaseF::Out, EaseF::Back, 0.5f);
  EXPECT_EQ(0.5f, fromValue.value);
  EXPECT_EQ(-1.0f, fromValue.params[0]);
}

}  // namespace
