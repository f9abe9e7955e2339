// Packed rotations, the approximate interpolation and the 192-member sets.
#include <gtest/gtest.h>

#include "core/memStream.h"
#include "shapes/tsTransform.h"

namespace {

// Values pack as v * 512 cut to an integer in the range -512 to 511: 0.999 gives 511.488 and reads
// 511, -0.0021 gives -1.0752 and reads -1. 1.0 would need 512, one past the top, so it wraps to
// -512.
TEST(ShapeTransform, PackedRotationsKeepTheirComponents) {
  Quat16 q16;
  q16.identity();
  Quat8 q8;
  q8.set(q16);
  EXPECT_EQ(q8.getW(), -512) << "+1.0 packs to -1.0, the same rotation";
  QuatF q;
  q8.getQuatF(&q);
  EXPECT_EQ(q.w, -1.0f);
  EXPECT_EQ(q.x, 0.0f);
  Quat8 id;
  id.identity();
  EXPECT_TRUE(id == q8);
  struct Case {
    F32 in;
    S16 packed;
  } cases[] = {{-1.0f, -512}, {0.999f, 511}, {0.5f, 256}, {-0.5f, -256}, {0.0019f, 0},
               {-0.0021f, -1}, {0.25f, 128}};
  for (const Case& c : cases) {
    Quat8 p;
    p.identity();
    p.setY(c.in);
    EXPECT_EQ(p.getY(), c.packed) << c.in;
    EXPECT_EQ(p.getW(), -512) << "the other components stay";
  }
  // Quat16 truncates towards zero and stores four little-endian S16.
  q16.set(QuatF(0.5f, -0.5f, 0.99999f, -1.0f));
  // 0.5 * 32767 is 16383.5, and truncation makes both signs lose the half.
  EXPECT_EQ(q16.x, 16383);
  EXPECT_EQ(q16.y, -16383);
  EXPECT_EQ(q16.z, 32766);
  EXPECT_EQ(q16.w, -32767);
  U8 buf[8];
  MemStream s(8, buf);
  ASSERT_TRUE(q16.write(&s));
  // 16383 is 0x3FFF, so the low byte comes first.
  EXPECT_EQ(buf[0], 0xFF);
  EXPECT_EQ(buf[1], 0x3F);
  s.setPosition(0);
  Quat16 back;
  ASSERT_TRUE(back.read(&s));
  EXPECT_TRUE(back == q16);
}

TEST(ShapeTransform, InterpolationTakesTheShortArcAndNearlyNormalises) {
  const QuatF a(0, 0, 0, 1), b(0, 0, 0.70710677f, 0.70710677f);
  QuatF out;
  TSTransform::interpolate(a, b, 0.0f, &out);
  // The length correction is an approximation, so even the end points come out slightly longer
  // than 1.
  EXPECT_FLOAT_EQ(out.w, 1.000037f) << "k(1)";
  TSTransform::interpolate(a, b, 1.0f, &out);
  EXPECT_NEAR(out.z, 0.70710677f * 1.000037f, 1e-6);
  // d < 0: -q1 is used.
  TSTransform::interpolate(QuatF(0, 0, 0, -1), b, 0.0f, &out);
  EXPECT_GT(out.w, 0.0f);
  TSTransform::interpolate(a, b, 0.5f, &out);
  // This is the squared length, so the tolerance of 0.002 allows about 0.001 on the length itself.
  const F32 len = out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w;
  EXPECT_NEAR(len, 1.0f, 0.002f);
}

TEST(ShapeTransform, ScalesMultiplyTheColumns) {
  MatrixF m(true);
  TSTransform::applyScale(2.0f, &m);
  EXPECT_EQ(m.m[0], 2.0f);
  EXPECT_EQ(m.m[10], 2.0f);
  MatrixF n(true);
  TSTransform::applyScale(Point3F(1, 3, 1), &n);
  EXPECT_EQ(n.m[5], 3.0f);
  // An arbitrary scale about a frame turned 90 degrees about z scales y by the x factor.
  MatrixF r(true);
  TSScale s;
  s.rotate.set(0, 0, 0.70710677f, 0.70710677f);
  s.scale.set(2, 1, 1);
  TSTransform::applyScale(s, &r);
  EXPECT_NEAR(r.m[0], 1.0f, 1e-5);
  EXPECT_NEAR(r.m[5], 2.0f, 1e-5);
  EXPECT_NEAR(r.m[10], 1.0f, 1e-5);
}

TEST(ShapeTransform, IntegerSets) {
  TSIntegerSet set;
  // An empty set has start 192 and end 0, so a loop from start to end does not run.
  EXPECT_EQ(set.start(), 192);
  EXPECT_EQ(set.end(), 0);
  set.set(3);
  set.set(40);
  EXPECT_EQ(set.start(), 3);
  // The end is one past the highest member, here 40.
  EXPECT_EQ(set.end(), 41);
  int i = 3;
  set.next(i);
  EXPECT_EQ(i, 40);
  set.next(i);
  EXPECT_EQ(i, 192);
  i = 191;
  // Set and cleared again, so the set written below is still {3, 40}.
  set.set(191);
  set.clear(191);
  set.next(i);
  EXPECT_EQ(i, 192) << "without reading past the sixth word";
  U32 buf[16] = {};
  MemStream s(sizeof(buf), buf);
  ASSERT_TRUE(set.write(&s));
  // Four words: a zero, the count of words that follow (2), then the bits. Member 40 is bit 8 of
  // the second bit word (40 - 32).
  EXPECT_EQ(s.getPosition(), 16u);
  EXPECT_EQ(buf[0], 0u);
  EXPECT_EQ(buf[1], 2u);
  EXPECT_EQ(buf[2], 1u << 3);
  EXPECT_EQ(buf[3], 1u << 8);
  s.setPosition(0);
  TSIntegerSet back;
  ASSERT_TRUE(back.read(&s));
  EXPECT_EQ(back.start(), 3);
  EXPECT_EQ(back.end(), 41);
  // More words than a set holds: refused, the set left empty.
  buf[1] = 7;
  s.setPosition(0);
  EXPECT_FALSE(back.read(&s));
  EXPECT_FALSE(back.testAll());

  TSIntegerSet all;
  all.setAll(40);
  EXPECT_TRUE(all.test(39));
  EXPECT_FALSE(all.test(40));
  all.setAll(192);
  for (int w = 0; w < 6; w++)
    EXPECT_EQ(all.word(w), 0xFFFFFFFFu);
  all.takeAway(set);
  EXPECT_FALSE(all.test(3));
  all.clearAll(192);
  // overlap is a union: the emptied set takes over members 3 and 40.
  all.overlap(set);
  EXPECT_EQ(all.count(), 2);
}

}  // namespace
