// Easing curves: EaseF and the equations behind it.
//
// Every curve maps a time t in [0, d] to a value moving from b (t = 0) to b + c (t = d). EaseF
// names one curve (a direction and a type with up to two tuning parameters) and evaluates it;
// GUI controls evaluate getUnitValue(t) with t clamped to [0, 1], shape threads keep a curve set
// from script text ("direction type param0 param1").
//
// Directions: 1 in-out, 2 in, 3 out; any other direction is a flat 0 curve for every type but
// linear. Types: 1 linear, 2 quadratic, 3 cubic, 4 quartic, 5 quintic, 6 sine, 7 exponential,
// 8 circular, 9 elastic, 10 back, 11 bounce; any other type is a flat 0 curve. A parameter of -1
// selects the built-in value (elastic amplitude and period, back overshoot 1.70158).
//
// A duration d of 0 has no time to move in: every curve then returns its end value b + c.
#ifndef KALVO_MATH_MEASE_H
#define KALVO_MATH_MEASE_H

#include "platform/types.h"

class EaseF {
public:
  enum Direction : S32 { InOut = 1, In = 2, Out = 3 };
  enum Type : S32 {
    Linear = 1,
    Quadratic,
    Cubic,
    Quartic,
    Quintic,
    Sinusoidal,
    Exponential,
    Circular,
    Elastic,
    Back,
    Bounce,
  };

  S32 direction;
  S32 type;
  // Kept for the curve's user (GUI controls keep their curve rate here); never read by the curve.
  F32 value;
  // params[0]: elastic amplitude or back overshoot; params[1]: elastic period.
  F32 params[2];

  EaseF();
  EaseF(S32 direction, S32 type, F32 value);
  // value is not set by this form (it starts at 0).
  EaseF(S32 direction, S32 type, F32* p);
  // Copies direction, type and parameters; value starts at 0 (it belongs to the user).
  EaseF(const EaseF& e);
  EaseF& operator=(const EaseF& e) = default;

  void set(S32 direction, S32 type, F32 value);
  void set(S32 direction, S32 type, F32* p);
  void set(S32 direction, S32 type, F32 p0, F32 p1);
  // "direction type param0 param1"; fields the text does not supply keep their values.
  void set(const char* text);

  F32 getValue(F32 t, F32 b, F32 c, F32 d) const;
  F32 getUnitValue(F32 t) const { return getValue(t, 0.0f, 1.0f, 1.0f); }
};

F32 mLinearTween(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInQuad(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutQuad(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutQuad(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInCubic(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutCubic(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutCubic(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInQuart(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutQuart(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutQuart(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInQuint(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutQuint(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutQuint(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInSine(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutSine(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutSine(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInExpo(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutExpo(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutExpo(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInCirc(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutCirc(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutCirc(F32 t, F32 b, F32 c, F32 d);
// a: amplitude, p: period (-1 or any value <= 0 selects the default).
F32 mEaseInElastic(F32 t, F32 b, F32 c, F32 d, F32 a, F32 p);
F32 mEaseOutElastic(F32 t, F32 b, F32 c, F32 d, F32 a, F32 p);
F32 mEaseInOutElastic(F32 t, F32 b, F32 c, F32 d, F32 a, F32 p);
// s: overshoot (negative selects 1.70158; 0 is no overshoot).
F32 mEaseInBack(F32 t, F32 b, F32 c, F32 d, F32 s);
F32 mEaseOutBack(F32 t, F32 b, F32 c, F32 d, F32 s);
F32 mEaseInOutBack(F32 t, F32 b, F32 c, F32 d, F32 s);
F32 mEaseInBounce(F32 t, F32 b, F32 c, F32 d);
F32 mEaseOutBounce(F32 t, F32 b, F32 c, F32 d);
F32 mEaseInOutBounce(F32 t, F32 b, F32 c, F32 d);

#endif
