// Steering arithmetic that the AI client and the AI player share. Angles in radians; a heading
// (yaw) is measured from +y towards +x, so a body at yaw a faces (sin a, cos a, 0).
#ifndef KALVO_GAME_AI_AISTEER_LOCAL_H
#define KALVO_GAME_AI_AISTEER_LOCAL_H

#include "math/mPoint.h"

namespace aiSteer {

// What a line-of-sight ray stops at: static objects (0x1), terrain (0x4), interiors (0x8) and
// static shapes (0x2000); players, vehicles and items never block the view.
constexpr U32 kSightMask = 0x200d;

// Below this a coordinate difference counts as zero.
constexpr F32 kEpsilon = 0.000001f;

// A move speed in 0..1 (NaN reads as 0) and a move tolerance of at least 0.1.
inline F32 clampSpeed(F32 speed) { return speed > 0 ? (speed > 1 ? 1.0f : speed) : 0.0f; }
inline F32 clampTolerance(F32 tolerance) { return tolerance >= 0.1f ? tolerance : 0.1f; }

// The turn from `bodyYaw` to face the direction (dx, dy), in [-pi, pi] (the shorter way); the
// wanted heading atan2(dx, dy) in `wanted` when it is not null. The caller has checked that
// dx and dy are not both below kEpsilon.
F32 turnTowards(F32 bodyYaw, F32 dx, F32 dy, F32* wanted = nullptr);

// The speed of a drive `dist` units from its destination: with slowdown it falls off linearly
// within `slowdownDistance`.
inline F32 approachSpeed(F32 speed, F32 dist, bool slowdown, F32 slowdownDistance) {
  return slowdown && dist < slowdownDistance ? speed * (dist / slowdownDistance) : speed;
}

// The stuck test of a drive: true when `location` equals, exactly, the one the previous test
// stored (`*lastSet`: one is stored); stores `location`. A new drive clears `*lastSet`.
inline bool unmoved(const Point3F& location, Point3F* last, bool* lastSet) {
  const bool same = *lastSet && location == *last;
  *last = location;
  *lastSet = true;
  return same;
}

// A world-space walking direction towards (dx, dy) whose larger component has magnitude 1 and
// whose signs are those of dx and dy.
Point3F walkDirection(F32 dx, F32 dy);

// `world` turned into the frame of a body at heading `yaw` (multiplied by the transpose of the
// rotation about z by yaw); z is dropped.
Point3F toBodyFrame(const Point3F& world, F32 yaw);

// A point as script text in `format` (three float conversions) in return space of 256 bytes.
char* pointText(const Point3F& p, const char* format);
// Three floats read from script text with `format`; missing components stay 0.
Point3F parsePoint(const char* text, const char* format);

}  // namespace aiSteer

#endif
