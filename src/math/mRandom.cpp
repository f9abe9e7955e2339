// The random generators, the shared seed sequence and the global generators.
#include "math/mRandom.h"

namespace {

// The running seed of default-constructed generators. Constant-initialised, so it holds its
// start value before any constructor below runs.
S32 msSeed = 0x5208DD0D;

S32 nextSharedSeed() {
  msSeed = (S32)((((U32)msSeed * 22695477u + 1u) >> 16) & 0x7FFFu);
  return msSeed;
}

}  // namespace

namespace MathJournalHooks {
const Table* gTable = nullptr;
}  // namespace MathJournalHooks

// ---- MRandomGenerator ------------------------------------------------------------------------

F32 MRandomGenerator::randF() {
  // 2^-31: raw values of 2^31 - 64 and above round to 2^31 and give exactly 1.0.
  return (F32)randI() * 4.656612873077392578125e-10f;
}

S32 MRandomGenerator::randI(S32 lo, S32 hi) {
  if (lo > hi) {
    const S32 t = lo;
    lo = hi;
    hi = t;
  }
  // The span hi - lo + 1 in unsigned arithmetic; it wraps to 0 only for the full S32 range,
  // where every raw value is already in range.
  const U32 span = (U32)hi - (U32)lo + 1u;
  const U32 r = randI();
  const U32 offset = span == 0 ? r : r % span;
  return (S32)((U32)lo + offset);
}

F32 MRandomGenerator::randF(F32 lo, F32 hi) {
  if (lo <= hi)
    return lo + (hi - lo) * randF();
  return hi + (lo - hi) * randF();
}

// ---- MRandomLCG ------------------------------------------------------------------------------

MRandomLCG::MRandomLCG() { setSeed(nextSharedSeed()); }

MRandomLCG::MRandomLCG(S32 seed) { setSeed(seed); }

void MRandomLCG::setSeed(S32 seed) { mSeed = seed; }

U32 MRandomLCG::randI() {
  const S32 q = 127773;
  const S32 r = 2836;
  const S32 m = 2147483647;
  S32 s = mSeed;
  if (s <= q) {
    // The product wraps in 32 bits; a negative product keeps a negative remainder.
    s = (S32)((U32)s * 16807u) % m;
  } else {
    const S32 hi = s / q;
    const S32 lo = s % q;
    const S32 t = 16807 * lo - r * hi;
    s = t > 0 ? t : t + m;
  }
  mSeed = s;
  return (U32)s;
}

void MRandomLCG::setGlobalRandSeed(U32 seed) {
  const S32 mode = MathJournalHooks::getMode();
  if (mode == MathJournalHooks::Playing) {
    U32 recorded = seed;
    // A journal that has run out has ended playback: the live seed is used.
    if (MathJournalHooks::read(&recorded))
      gRandGenSeed = recorded;
    else
      gRandGenSeed = seed;
  } else {
    gRandGenSeed = seed;
    if (mode == MathJournalHooks::Recording)
      MathJournalHooks::write(seed);
  }
  gRandGen.setSeed((S32)gRandGenSeed);
}

// ---- MRandomR250 -----------------------------------------------------------------------------

MRandomR250::MRandomR250() { setSeed(nextSharedSeed()); }

MRandomR250::MRandomR250(S32 seed) { setSeed(seed); }

void MRandomR250::setSeed(S32 seed) {
  mSeed = seed;
  MRandomLCG lcg(seed);
  mIndex = 0;
  for (S32 i = 0; i < 250; ++i)
    mBuffer[i] = lcg.randI();
  for (S32 i = 0; i < 250; ++i)
    if (lcg.randI() > 0x40000000u)
      mBuffer[i] |= 0x80000000u;
  // Makes the 32 words 3, 10, 17, ..., 220 linearly independent.
  U32 mask = 0xFFFFFFFFu;
  U32 bit = 0x80000000u;
  for (S32 j = 0; j < 32; ++j) {
    const S32 k = 7 * j + 3;
    mBuffer[k] = (mBuffer[k] & mask) | bit;
    mask >>= 1;
    bit >>= 1;
  }
}

U32 MRandomR250::randI() {
  const S32 j = mIndex >= 147 ? mIndex - 147 : mIndex + 103;
  const U32 v = mBuffer[mIndex] ^ mBuffer[j];
  mBuffer[mIndex] = v;
  mIndex = mIndex >= 249 ? 0 : mIndex + 1;
  return v >> 1;
}

// ---- Globals ---------------------------------------------------------------------------------
//
// Order matters: gRandGen draws the first value of the shared seed sequence, qvPlatRandom the
// second. Both are defined here so that the order is fixed by this file.

MRandomLCG gRandGen;
MRandomLCG qvPlatRandom;
U32 gRandGenSeed = 0x5208DD0D;

S32 mRandI(S32 lo, S32 hi) { return gRandGen.randI(lo, hi); }

F32 mRandF(F32 lo, F32 hi) { return gRandGen.randF(lo, hi); }
