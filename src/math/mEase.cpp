// Easing equations and EaseF (see mEase.h). All arithmetic is F32; the C library's double
// functions are rounded to F32; powers of 2 are pow(2, x).
#include "math/mEase.h"

#include <stdio.h>

#include "math/mMathFn.h"

namespace {

inline F32 pow2(F32 x) { return mPow(2.0f, x); }

}  // namespace

// Every equation answers a zero duration with its end value instead of dividing by zero.
#define EASE_ZERO_DURATION(b, c, d) \
  if ((d) == 0.0f)                  \
  return (b) + (c)

// t is not clamped here: t = 2d gives b + 2c.
F32 mLinearTween(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  return c * t / d + b;
}

F32 mEaseInQuad(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d;
  return c * u * u + b;
}

// Runs the quadratic backwards, fast first: at t = d/2, u is 0.5 and the result is b + 0.75c.
F32 mEaseOutQuad(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d;
  return -c * u * (u - 2.0f) + b;
}

// v runs from 0 to 2 over the duration; the halves meet at b + c/2 when v is 1.
F32 mEaseInOutQuad(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 v = t / (d / 2.0f);
  if (v < 1.0f)
    return c / 2.0f * v * v + b;
  const F32 w = v - 1.0f;
  return -c / 2.0f * (w * (w - 2.0f) - 1.0f) + b;
}

F32 mEaseInCubic(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d;
  return c * u * u * u + b;
}

// u runs from -1 to 0, so the cube plus 1 climbs from 0 to 1; halfway it is 0.875.
F32 mEaseOutCubic(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d - 1.0f;
  return c * (u * u * u + 1.0f) + b;
}

F32 mEaseInOutCubic(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  F32 v = t / (d / 2.0f);
  if (v < 1.0f)
    return c / 2.0f * v * v * v + b;
  // Shifts the second half to -1..0, where the bracket below goes from 1 to 2 and continues from
  // c/2.
  v -= 2.0f;
  return c / 2.0f * (v * v * v + 2.0f) + b;
}

F32 mEaseInQuart(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d;
  return c * u * u * u * u + b;
}

// An even power loses the sign of u, hence the negated c and the -1, unlike the cubic and quintic
// forms. Halfway gives b + 0.9375c.
F32 mEaseOutQuart(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d - 1.0f;
  return -c * (u * u * u * u - 1.0f) + b;
}

F32 mEaseInOutQuart(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  F32 v = t / (d / 2.0f);
  if (v < 1.0f)
    return c / 2.0f * v * v * v * v + b;
  v -= 2.0f;
  return -c / 2.0f * (v * v * v * v - 2.0f) + b;
}

F32 mEaseInQuint(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d;
  return c * u * u * u * u * u + b;
}

F32 mEaseOutQuint(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d - 1.0f;
  return c * (u * u * u * u * u + 1.0f) + b;
}

F32 mEaseInOutQuint(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  F32 v = t / (d / 2.0f);
  if (v < 1.0f)
    return c / 2.0f * v * v * v * v * v + b;
  v -= 2.0f;
  return c / 2.0f * (v * v * v * v * v + 2.0f) + b;
}

// The cosine falls from 1 to about 0 over a quarter turn, so the end is b + c only to within
// rounding.
F32 mEaseInSine(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  return -c * mCos(t / d * (M_PI_F / 2.0f)) + c + b;
}

F32 mEaseOutSine(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  return c * mSin(t / d * (M_PI_F / 2.0f)) + b;
}

F32 mEaseInOutSine(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  return -c / 2.0f * (mCos(M_PI_F * t / d) - 1.0f) + b;
}

F32 mEaseInExpo(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  // The formula would give b + c/1024 at t = 0, so the start is returned exactly. The end needs no
  // such test, as 2^0 is 1.
  if (t == 0.0f)
    return b;
  return c * pow2(10.0f * (t / d - 1.0f)) + b;
}

F32 mEaseOutExpo(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  // Here the end is the inexact one: the formula stops c/1024 short of b + c.
  if (t == d)
    return b + c;
  return c * (1.0f - pow2(-10.0f * t / d)) + b;
}

// Each half has one inexact outer end, so both ends are tested; at the middle both formulas give b
// + c/2.
F32 mEaseInOutExpo(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  if (t == 0.0f)
    return b;
  if (t == d)
    return b + c;
  const F32 v = t / (d / 2.0f);
  if (v < 1.0f)
    return c / 2.0f * pow2(10.0f * (v - 1.0f)) + b;
  return c / 2.0f * (2.0f - pow2(-10.0f * (v - 1.0f))) + b;
}

// Follows a quarter circle, so t must stay within [0, d]: beyond it the value under the root turns
// negative.
F32 mEaseInCirc(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d;
  return -c * (mSqrt(1.0f - u * u) - 1.0f) + b;
}

F32 mEaseOutCirc(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  const F32 u = t / d - 1.0f;
  return c * mSqrt(1.0f - u * u) + b;
}

F32 mEaseInOutCirc(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  F32 v = t / (d / 2.0f);
  if (v < 1.0f)
    return -c / 2.0f * (mSqrt(1.0f - v * v) - 1.0f) + b;
  v -= 2.0f;
  return c / 2.0f * (mSqrt(1.0f - v * v) + 1.0f) + b;
}

namespace {

// The elastic easings' shape: the default period when none is given, then the amplitude (at
// least |c|) and the phase shift s.
void elasticShape(F32 c, F32 d, F32 defaultPeriod, F32& a, F32& p, F32& s) {
  // a and p are references to the caller's own parameters; the easings read them after this call,
  // so it has to come before their formulas.
  if (p <= 0.0f)
    p = d * defaultPeriod;
  // Taking c with its sign makes c / a equal 1, whose arcsine is a quarter turn, hence s = p / 4.
  // The default amplitude of -1 lands here too.
  if (a < mFabs(c)) {
    a = c;
    s = p / 4.0f;
  } else {
    // Chooses s so that a * sin(2 pi s / p) equals c, which makes the wave meet the curve's
    // resting value. With c = 1 and a = 2 the arcsine is pi/6 and s is p / 12.
    s = p / (2.0f * M_PI_F) * mAsin(c / a);
  }
}

}  // namespace

F32 mEaseInElastic(F32 t, F32 b, F32 c, F32 d, F32 a, F32 p) {
  EASE_ZERO_DURATION(b, c, d);
  // The decaying wave has not quite died out at t = 0, so the start is returned exactly.
  if (t == 0.0f)
    return b;
  const F32 u = t / d;
  if (u == 1.0f)
    return b + c;
  F32 s;
  elasticShape(c, d, 0.3f, a, p, s);
  const F32 w = u - 1.0f;
  return -(a * pow2(10.0f * w) * mSin((w * d - s) * (2.0f * M_PI_F) / p)) + b;
}

F32 mEaseOutElastic(F32 t, F32 b, F32 c, F32 d, F32 a, F32 p) {
  EASE_ZERO_DURATION(b, c, d);
  if (t == 0.0f)
    return b;
  const F32 u = t / d;
  // The wave still has a factor of 1/1024 at the end, so b + c is returned directly.
  if (u == 1.0f)
    return b + c;
  F32 s;
  elasticShape(c, d, 0.3f, a, p, s);
  return a * pow2(-10.0f * u) * mSin((u * d - s) * (2.0f * M_PI_F) / p) + c + b;
}

F32 mEaseInOutElastic(F32 t, F32 b, F32 c, F32 d, F32 a, F32 p) {
  EASE_ZERO_DURATION(b, c, d);
  if (t == 0.0f)
    return b;
  const F32 v = t / (d / 2.0f);
  if (v == 2.0f)
    return b + c;
  F32 s;
  elasticShape(c, d, 0.45f, a, p, s);
  // w is 0 at the middle, where both branches give b + c/2 thanks to the phase shift s.
  const F32 w = v - 1.0f;
  if (v < 1.0f)
    return -0.5f * a * pow2(10.0f * w) * mSin((w * d - s) * (2.0f * M_PI_F) / p) + b;
  return 0.5f * a * pow2(-10.0f * w) * mSin((w * d - s) * (2.0f * M_PI_F) / p) + c + b;
}

namespace {

// Any negative value selects the default, with which mEaseInBack dips about 10% of c below b; 0 is
// kept.
inline F32 backOvershoot(F32 s) { return s < 0.0f ? 1.70158f : s; }

}  // namespace

F32 mEaseInBack(F32 t, F32 b, F32 c, F32 d, F32 s) {
  EASE_ZERO_DURATION(b, c, d);
  s = backOvershoot(s);
  const F32 u = t / d;
  return c * u * u * ((s + 1.0f) * u - s) + b;
}

F32 mEaseOutBack(F32 t, F32 b, F32 c, F32 d, F32 s) {
  EASE_ZERO_DURATION(b, c, d);
  s = backOvershoot(s);
  const F32 w = t / d - 1.0f;
  return c * (w * w * ((s + 1.0f) * w + s) + 1.0f) + b;
}

F32 mEaseInOutBack(F32 t, F32 b, F32 c, F32 d, F32 s) {
  EASE_ZERO_DURATION(b, c, d);
  // Each half is scaled by c/2, so the larger s keeps the dip at about 10% of c with the default
  // overshoot.
  s = backOvershoot(s) * 1.525f;
  F32 v = t / (d / 2.0f);
  if (v < 1.0f)
    return c / 2.0f * (v * v * ((s + 1.0f) * v - s)) + b;
  v -= 2.0f;
  return c / 2.0f * (v * v * ((s + 1.0f) * v + s) + 2.0f) + b;
}

// Four parabolas share the factor 7.5625, which is 2.75 squared, and differ in centre and floor.
// Each arc reaches c where it ends: the second has half-width 0.5 / 2.75, giving 0.25 + 0.75 = 1.
// Changing one constant alone would make the curve jump.
F32 mEaseOutBounce(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  F32 u = t / d;
  if (u < 1.0f / 2.75f)
    return c * (7.5625f * u * u) + b;
  if (u < 2.0f / 2.75f) {
    u -= 1.5f / 2.75f;
    return c * (7.5625f * u * u + 0.75f) + b;
  }
  if (u < 2.5f / 2.75f) {
    u -= 2.25f / 2.75f;
    return c * (7.5625f * u * u + 0.9375f) + b;
  }
  u -= 2.625f / 2.75f;
  return c * (7.5625f * u * u + 0.984375f) + b;
}

// Plays the out bounce backwards in time and value; b is passed as 0 and added once at the end.
F32 mEaseInBounce(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  return c - mEaseOutBounce(d - t, 0.0f, c, d) + b;
}

F32 mEaseInOutBounce(F32 t, F32 b, F32 c, F32 d) {
  EASE_ZERO_DURATION(b, c, d);
  // Each half runs a full bounce at double speed and half height, the second one starting from
  // c/2.
  if (t < d / 2.0f)
    return mEaseInBounce(t * 2.0f, 0.0f, c, d) * 0.5f + b;
  return mEaseOutBounce(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

// ---- EaseF -----------------------------------------------------------------------------------

EaseF::EaseF() : direction(0), type(0), value(0.0f), params{-1.0f, -1.0f} {}

EaseF::EaseF(S32 dir, S32 typ, F32 val) { set(dir, typ, val); }

// The pointer form of set leaves value alone, so it is initialised here.
EaseF::EaseF(S32 dir, S32 typ, F32* p) : value(0.0f) { set(dir, typ, p); }

// Assignment, being defaulted, does copy value, unlike this constructor.
EaseF::EaseF(const EaseF& e)
    : direction(e.direction), type(e.type), value(0.0f), params{e.params[0], e.params[1]} {}

void EaseF::set(S32 dir, S32 typ, F32 val) {
  direction = dir;
  type = typ;
  value = val;
  params[0] = -1.0f;
  params[1] = -1.0f;
}

void EaseF::set(S32 dir, S32 typ, F32* p) {
  direction = dir;
  type = typ;
  // A null p selects the built-in values; otherwise p must point to at least two floats.
  params[0] = p ? p[0] : -1.0f;
  params[1] = p ? p[1] : -1.0f;
}

void EaseF::set(S32 dir, S32 typ, F32 p0, F32 p1) {
  direction = dir;
  type = typ;
  params[0] = p0;
  params[1] = p1;
}

// "2 9 1.5" selects an elastic ease-in with amplitude 1.5 and leaves params[1] and value as they
// were.
void EaseF::set(const char* text) {
  if (!text)
    return;
  // sscanf stops at the first field it cannot read; the fields before it are stored.
  sscanf(text, "%d %d %f %f", &direction, &type, &params[0], &params[1]);
}

F32 EaseF::getValue(F32 t, F32 b, F32 c, F32 d) const {
  // Tested before the direction, so a linear curve works with any direction.
  if (type == Linear)
    return mLinearTween(t, b, c, d);
  // The flat result is 0 itself, not b. A default-constructed EaseF, with direction and type 0,
  // ends here.
  if (direction != InOut && direction != In && direction != Out)
    return 0.0f;
  // Column order in the tables is in, out, in-out, which differs from the enum's numbering.
  const S32 di = direction == In ? 0 : (direction == Out ? 1 : 2);
  typedef F32 (*Plain)(F32, F32, F32, F32);
  // Rows follow the enum from Quadratic to Circular without gaps, because the type is used as an
  // index: Circular is 8 - 2 = row 6. A type inserted between them needs its row at the same
  // place.
  static const Plain kPlain[][3] = {
      {mEaseInQuad, mEaseOutQuad, mEaseInOutQuad},
      {mEaseInCubic, mEaseOutCubic, mEaseInOutCubic},
      {mEaseInQuart, mEaseOutQuart, mEaseInOutQuart},
      {mEaseInQuint, mEaseOutQuint, mEaseInOutQuint},
      {mEaseInSine, mEaseOutSine, mEaseInOutSine},
      {mEaseInExpo, mEaseOutExpo, mEaseInOutExpo},
      {mEaseInCirc, mEaseOutCirc, mEaseInOutCirc},
  };
  switch (type) {
    case Quadratic:
    case Cubic:
    case Quartic:
    case Quintic:
    case Sinusoidal:
    case Exponential:
    case Circular:
      return kPlain[type - Quadratic][di](t, b, c, d);
    case Elastic: {
      static const decltype(&mEaseInElastic) kElastic[3] = {mEaseInElastic, mEaseOutElastic,
                                                            mEaseInOutElastic};
      // Parameters of -1 pass through unchanged; elasticShape replaces them.
      return kElastic[di](t, b, c, d, params[0], params[1]);
    }
    case Back: {
      static const decltype(&mEaseInBack) kBack[3] = {mEaseInBack, mEaseOutBack, mEaseInOutBack};
      return kBack[di](t, b, c, d, params[0]);
    }
    case Bounce: {
      static const Plain kBounce[3] = {mEaseInBounce, mEaseOutBounce, mEaseInOutBounce};
      return kBounce[di](t, b, c, d);
    }
    default:
      return 0.0f;
  }
}

#undef EASE_ZERO_DURATION
