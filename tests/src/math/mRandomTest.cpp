// The generators: published check values, the seed sequence, ranges, R250 and the journal seam.
#include "math/mRandom.h"

#include <string.h>

#include <vector>

#include "gtest/gtest.h"

namespace {

// Reads the state left by static construction (the journal test below reseeds gRandGen and
// puts it back; nothing draws from qvPlatRandom).
TEST(RandomGlobals, SeedSequenceFixesGlobalSeeds) {
  EXPECT_EQ(29377, gRandGen.getSeed());
  EXPECT_EQ(15336, qvPlatRandom.getSeed());
  EXPECT_EQ(0x5208DD0Du, gRandGenSeed);
}

TEST(MRandomLCG, MinimalStandardCheckValues) {
  MRandomLCG g(1);
  EXPECT_EQ(16807u, g.randI());
  U32 v = 0;
  for (int i = 2; i <= 10000; ++i)
    v = g.randI();
  EXPECT_EQ(1043618065u, v);
  // getSeed is the state: handing it back resumes the sequence.
  MRandomLCG h(g.getSeed());
  EXPECT_EQ(g.randI(), h.randI());
}

// The minimal standard step in 64-bit arithmetic, for seeds in 1 .. 2^31 - 2.
U32 reference(S64 s) { return (U32)((s * 16807) % 2147483647); }

TEST(MRandomLCG, BothBranchesAgreeWithMinimalStandard) {
  const S32 seeds[] = {1, 2, 127772, 127773, 127774, 1000000, 2147483646, 1043618065, 16807};
  for (S32 s : seeds) {
    MRandomLCG g(s);
    EXPECT_EQ(reference(s), g.randI()) << "seed " << s;
  }
}

TEST(MRandomLCG, DegenerateSeeds) {
  MRandomLCG zero(0), top(2147483647), neg(-5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0u, zero.randI());
    EXPECT_EQ(2147483647u, top.randI());
  }
  EXPECT_EQ(0.0f, zero.randF());
  // A negative seed takes the direct branch: the wrapped product keeps its sign.
  EXPECT_EQ((U32)(-5 * 16807), neg.randI());
  EXPECT_GE(neg.randF(), 1.0f);  // a negative state read as U32 gives 1 .. 2
}

TEST(MRandomGenerator, RandFRange) {
  MRandomLCG g(1);
  for (int i = 0; i < 1000; ++i) {
    const F32 f = g.randF();
    EXPECT_GT(f, 0.0f);
    EXPECT_LE(f, 1.0f);
  }
  // The state 2147483646 converts to exactly 1.0.
  struct Fixed : MRandomGenerator {
    U32 v;
    void setSeed(S32) override {}
    U32 randI() override { return v; }
  } fixed;
  fixed.v = 2147483646u;
  EXPECT_EQ(1.0f, fixed.randF());
  fixed.v = 2147483584u;  // 2^31 - 64 rounds up as well
  EXPECT_EQ(1.0f, fixed.randF());
  fixed.v = 2147483583u;
  EXPECT_LT(fixed.randF(), 1.0f);
}

TEST(MRandomGenerator, RangedValues) {
  struct Case {
    S32 lo, hi;
  } cases[] = {{5, 5}, {3, 7}, {7, 3}, {-10, 10}, {S32_MIN, S32_MAX}, {S32_MAX, S32_MIN},
               {S32_MIN, S32_MIN + 1}, {S32_MAX - 2, S32_MAX}};
  for (const Case& c : cases) {
    MRandomLCG g(12345);
    const S32 lo = getMin(c.lo, c.hi), hi = getMax(c.lo, c.hi);
    for (int i = 0; i < 200; ++i) {
      const S32 v = g.randI(c.lo, c.hi);
      EXPECT_TRUE(v >= lo && v <= hi) << v << " outside " << c.lo << ".." << c.hi;
    }
  }
  // Either order gives the same value for the same draw.
  MRandomLCG a(99), b(99);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(a.randI(3, 7), b.randI(7, 3));
  // The modulo of the raw value, as documented.
  MRandomLCG c(1);
  EXPECT_EQ(3 + (S32)(16807u % 5u), c.randI(3, 7));
  MRandomLCG f(42), g(42);
  EXPECT_EQ(-1.0f + 3.0f * g.randF(), f.randF(2.0f, -1.0f));
}

TEST(MRandomR250, DeterministicAndSeedsFromLCG) {
  MRandomR250 a(777), b(777), other(778);
  std::vector<U32> seqA, seqB, seqO;
  for (int i = 0; i < 600; ++i) {  // more than two passes over the 250-word buffer
    seqA.push_back(a.randI());
    seqB.push_back(b.randI());
    seqO.push_back(other.randI());
  }
  EXPECT_EQ(seqA, seqB);
  EXPECT_NE(seqA, seqO);
  for (U32 v : seqA)
    EXPECT_LT(v, 0x80000000u);  // 31-bit values
  EXPECT_EQ(777, a.getSeed());

  // The first value follows from the seeding rule: word 0 xor word 103, shifted right by one.
  MRandomLCG lcg(777);
  U32 buf[250];
  for (U32& w : buf)
    w = lcg.randI();
  for (U32& w : buf)
    if (lcg.randI() > 0x40000000u)
      w |= 0x80000000u;
  U32 mask = 0xFFFFFFFFu, bit = 0x80000000u;
  for (int j = 0; j < 32; ++j, mask >>= 1, bit >>= 1)
    buf[7 * j + 3] = (buf[7 * j + 3] & mask) | bit;
  EXPECT_EQ((buf[0] ^ buf[103]) >> 1, seqA[0]);
  // Word 147 is combined with word 0 as the first step left it.
  EXPECT_EQ((buf[147] ^ buf[0] ^ buf[103]) >> 1, seqA[147]);
}

// A fake journal behind the seam.
struct FakeJournal {
  static S32 mode;
  static std::vector<U32> data;
  static size_t pos;
  static S32 getMode() { return mode; }
  static bool read(U32* v) {
    if (pos >= data.size())
      return false;
    *v = data[pos++];
    return true;
  }
  static void write(U32 v) { data.push_back(v); }
};
S32 FakeJournal::mode = 0;
std::vector<U32> FakeJournal::data;
size_t FakeJournal::pos = 0;

TEST(RandomGlobals, GlobalSeedGoesThroughJournal) {
  static const MathJournalHooks::Table hooks = {FakeJournal::getMode, FakeJournal::read,
                                                FakeJournal::write};
  // The globals go back as static construction left them, for the test that reads those.
  const MRandomLCG savedGen = gRandGen;
  const U32 savedSeed = gRandGenSeed;
  MathJournalHooks::install(&hooks);

  FakeJournal::mode = MathJournalHooks::Recording;
  MRandomLCG::setGlobalRandSeed(1);
  EXPECT_EQ(std::vector<U32>{1u}, FakeJournal::data);
  EXPECT_EQ(1u, gRandGenSeed);
  EXPECT_EQ(1, gRandGen.getSeed());
  EXPECT_EQ(3 + (S32)(16807u % 5u), mRandI(3, 7));

  FakeJournal::mode = MathJournalHooks::Playing;
  FakeJournal::data = {4242u};
  FakeJournal::pos = 0;
  MRandomLCG::setGlobalRandSeed(9);  // argument ignored while playing
  EXPECT_EQ(4242u, gRandGenSeed);
  EXPECT_EQ(4242, gRandGen.getSeed());
  MRandomLCG::setGlobalRandSeed(9);  // journal exhausted: the live seed is used
  EXPECT_EQ(9u, gRandGenSeed);

  FakeJournal::mode = MathJournalHooks::Off;
  FakeJournal::data.clear();
  MRandomLCG::setGlobalRandSeed(5);
  EXPECT_TRUE(FakeJournal::data.empty());
  EXPECT_EQ(5, gRandGen.getSeed());
  MathJournalHooks::install(nullptr);
  MRandomLCG::setGlobalRandSeed(6);
  EXPECT_EQ(6, gRandGen.getSeed());
  gRandGen = savedGen;
  gRandGenSeed = savedSeed;
}

}  // namespace
