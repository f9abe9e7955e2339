// Camera effects: the shake's transform against an independent computation, the manager's
// product in insertion order, expiry and the degenerate shakes.
#include <cmath>

#include "fx/cameraFXMgr.h"
#include "math/mRandom.h"

namespace {

// Checks a CameraShake on its own against precomputed transforms, then several effects inside a
// CameraFXManager. The phases of a shake are random, so each test seeds gRandGen before it builds
// one with makeShake. A shake given to a manager belongs to it: the manager deletes it after the
// update in which it expires, or when it is cleared.
void expectMatrixNear(const MatrixF& got, const F32 (&want)[12], const char* what) {
  // The expected values hold three rows of four, so row 1, column 3 is want[7]; the fourth column
  // is the translation.
  for (S32 r = 0; r < 3; r++)
    for (S32 c = 0; c < 4; c++)
      EXPECT_NEAR(got(r, c), want[4 * r + c], 1e-5f) << what << ": row " << r << ", column " << c;
  EXPECT_EQ(got(3, 0), 0.0f);
  EXPECT_EQ(got(3, 3), 1.0f);
}

bool isIdentity(const MatrixF& m) {
  // Indices 0, 5, 10 and 15 are the diagonal of the 4 by 4 array. The comparison is exact, so even
  // a tiny rotation counts as a change.
  for (S32 i = 0; i < 16; i++)
    if (m.m[i] != ((i % 5) == 0 ? 1.0f : 0.0f))
      return false;
  return true;
}

CameraShake* makeShake(const Point3F& freq, const Point3F& amp, F32 duration, F32 falloff) {
  CameraShake* shake = new CameraShake;
  shake->setDuration(duration);
  shake->setFrequency(freq);
  shake->setAmplitude(amp);
  shake->setFalloff(falloff);
  // init() comes last so that it works from the values set above.
  shake->init();
  return shake;
}

// tests/src/fx/shakeOracle.py: seed 1234, frequency 3 5 7, amplitude 1 0.5 0.25, duration 1.5,
// falloff 10; updates of 0.1, 0.2, 0.4, 0.5 and 0.6 s; the elapsed time and the first three
// rows of the transform.
struct OracleRow {
  F32 elapsed;
  F32 m[12];
};
const OracleRow kOracle[] = {
    {0.100000, {0.999925446, -0.007830537, 0.00936934472, 0.342380346, 0.00725734733, 0.998188721, 0.0597210859, -0.0537791695, -0.0098200224, -0.0596486369, 0.998171131, -0.0416562557}},
    {0.300000, {0.999986236, 0.00437443, 0.00289679409, -0.0653094725, -0.00434114551, 0.999925613, -0.0113984064, -0.0165985091, -0.00294644014, 0.0113856742, 0.99993084, 0.0248746257}},
    {0.700000, {0.99999922, 0.00094861373, 0.000811953878, 0.018304731, -0.000951203209, 0.999994444, 0.00319477282, -0.00465217729, -0.000808918762, -0.00319554266, 0.999994567, 0.00545002157}},
    {1.200000, {0.999999877, -0.000377498418, -0.000321887108, -0.00725660805, 0.000377090459, 0.999999127, -0.00126651669, 0.00184427879, 0.000322364935, 0.00126639516, 0.999999146, -0.00216057096}},
    {1.800000, {0.999999925, -0.00032273441, -0.000215478244, 0.00485772936, 0.000322916991, 0.999999588, 0.000847833613, 0.00123459985, 0.00021520453, -0.000847903131, 0.999999617, -0.00185017877}},
};

TEST(CameraFX, ShakeMatchesTheIndependentComputation) {
  gRandGen.setSeed(1234);
  CameraShake* shake = makeShake(Point3F(3, 5, 7), Point3F(1, 0.5f, 0.25f), 1.5f, 10.0f);
  EXPECT_EQ(shake->getTimeOffset().x, 0.0f) << "the x axis starts at phase 0";
  EXPECT_NE(shake->getTimeOffset().y, shake->getTimeOffset().z);
  // The steps add up to 0.1, 0.3, 0.7, 1.2 and 1.8 s, so only the last one passes the duration of
  // 1.5 s.
  const F32 steps[] = {0.1f, 0.2f, 0.4f, 0.5f, 0.6f};
  for (U32 i = 0; i < 5; i++) {
    shake->update(steps[i]);
    EXPECT_NEAR(shake->getElapsedTime(), kOracle[i].elapsed, 1e-5f);
    expectMatrixNear(shake->getTrans(), kOracle[i].m, "shake");
  }
  EXPECT_TRUE(shake->isExpired());
  // Past the duration the fade stays at its end: 1 / (1 + falloff)^2.
  EXPECT_FLOAT_EQ(shake->getAmplitude().x, 1.0f / 121.0f);
  // This shake was never given to a manager, so the test has to delete it.
  delete shake;
}

TEST(CameraFX, TheManagerMultipliesInInsertionOrderAndDropsTheExpired) {
  CameraFXManager mgr;
  mgr.update(0.1f);
  EXPECT_TRUE(isIdentity(mgr.getTrans())) << "an empty manager";

  gRandGen.setSeed(77);
  CameraShake* a = makeShake(Point3F(2, 3, 4), Point3F(1, 1, 1), 1.0f, 2.0f);
  // With a duration of 0.25 s this shake survives the update of 0.1 s and expires in the following
  // one, at 0.3 s; the first lasts 1 s and stays.
  CameraShake* b = makeShake(Point3F(5, 1, 3), Point3F(2, 0.5f, 1), 0.25f, 0.0f);
  mgr.addFX(a);
  mgr.addFX(b);
  EXPECT_EQ(mgr.getCount(), 2u);
  mgr.update(0.1f);
  MatrixF ab, ba;
  ab.mul(a->getTrans(), b->getTrans());
  ba.mul(b->getTrans(), a->getTrans());
  // The largest difference over all elements is measured against both orders; the second must be
  // clearly nonzero, or the first would not show which order was used.
  F32 diff = 0, swapped = 0;
  for (S32 i = 0; i < 16; i++) {
    diff = getMax(diff, mFabs(mgr.getTrans().m[i] - ab.m[i]));
    swapped = getMax(swapped, mFabs(mgr.getTrans().m[i] - ba.m[i]));
  }
  EXPECT_LT(diff, 1e-6f) << "first added times second";
  EXPECT_GT(swapped, 1e-3f) << "the order matters for these two";

  // b expires in this update and is deleted after it: the product is still a times b.
  mgr.update(0.2f);
  EXPECT_EQ(mgr.getCount(), 1u);
  // In a times b the translation is a's position plus b's offset turned by a's rotation.
  // Subtracting a's position therefore leaves a vector as long as b's offset, although b itself is
  // already deleted.
  const Point3F moved = mgr.getTrans().getPosition() - a->getTrans().getPosition();
  EXPECT_GT(moved.len(), 1e-3f) << "the expired shake's last offset is in this frame's product";
  mgr.clear();
  EXPECT_EQ(mgr.getCount(), 0u);
}

TEST(CameraFX, TheExpiringUpdateStillCountsAndDegenerateShakesAreHarmless) {
  struct Row {
    const char* what;
    Point3F freq;
    F32 duration;
    bool identity;  // the first update's product
    U32 left;       // effects after the first update
  } rows[] = {
      {"duration 0 applies once", Point3F(3, 3, 3), 0.0f, false, 0},
      {"frequency 0 is the identity", Point3F(0, 0, 0), 1.0f, true, 1},
      {"expires in its first update", Point3F(3, 3, 3), 0.05f, false, 0},
  };
  for (const Row& row : rows) {
    gRandGen.setSeed(5);
    CameraFXManager mgr;
    mgr.addFX(makeShake(row.freq, Point3F(1, 1, 1), row.duration, 10.0f));
    // After 0.1 s the durations of 0 and 0.05 s are over and the one of 1 s is not, which gives
    // the expected counts 0, 0 and 1.
    mgr.update(0.1f);
    EXPECT_EQ(isIdentity(mgr.getTrans()), row.identity) << row.what;
    EXPECT_EQ(mgr.getCount(), row.left) << row.what;
    // NaN also makes isIdentity false, so the rows that expect a real transform need this separate
    // check.
    for (S32 i = 0; i < 16; i++)
      EXPECT_FALSE(std::isnan(mgr.getTrans().m[i])) << row.what;
    // An expired effect counts in one update only, so the second product must be the identity
    // again.
    mgr.update(0.1f);
    if (row.left == 0) {
      EXPECT_TRUE(isIdentity(mgr.getTrans())) << row.what << ": nothing left";
    }
    mgr.clear();
  }
}

}  // namespace
