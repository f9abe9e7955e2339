// The drive to a destination that the AI player and the AI wheeled vehicle share: Stopped or
// Moving, a speed factor (0..1), the half-width of the square round the destination in which it
// counts as reached (at least 0.1; x and y only), the destination, slowdown within
// SlowdownDistance, and the stuck test's stored location. Setting a destination starts a drive;
// a drive started from Stopped has no stored location, so its first test is never stuck.
#ifndef KALVO_GAME_AI_AIDRIVE_H
#define KALVO_GAME_AI_AIDRIVE_H

#include <math.h>

#include "math/mPoint.h"

class AIDrive {
public:
  enum MoveState : S32 { Stopped = 0, Moving = 1 };
  // Within this distance of the destination a drive with slowdown scales its speed down.
  static constexpr F32 SlowdownDistance = 5.0f;

  // A move speed in 0..1 (NaN reads as 0) and a move tolerance of at least 0.1.
  static F32 clampSpeed(F32 speed) { return speed > 0 ? (speed > 1 ? 1.0f : speed) : 0.0f; }
  static F32 clampTolerance(F32 tolerance) { return tolerance >= 0.1f ? tolerance : 0.1f; }
  // The stuck test of a walk or drive: `location` equals, exactly, the one the previous test
  // stored (`*lastSet`: one is stored). Stores `location`.
  static bool unmoved(const Point3F& location, Point3F* last, bool* lastSet) {
    const bool same = *lastSet && location == *last;
    *last = location;
    *lastSet = true;
    return same;
  }

  void setMoveSpeed(F32 speed) { mMoveSpeed = clampSpeed(speed); }
  F32 getMoveSpeed() const { return mMoveSpeed; }
  void stopMove() { mMoveState = Stopped; }
  S32 getMoveState() const { return mMoveState; }
  void setMoveTolerance(F32 tolerance) { mMoveTolerance = clampTolerance(tolerance); }
  F32 getMoveTolerance() const { return mMoveTolerance; }
  void setMoveDestination(const Point3F& dest, bool slowdown) {
    mMoveDestination = dest;
    mMoveSlowdown = slowdown;
    if (mMoveState != Moving)
      mLastLocationSet = false;  // a new drive
    mMoveState = Moving;
  }
  const Point3F& getMoveDestination() const { return mMoveDestination; }

protected:
  // (dx, dy) from the location to the destination lies inside the square.
  bool arrived(F32 dx, F32 dy) const {
    return fabsf(dx) < mMoveTolerance && fabsf(dy) < mMoveTolerance;
  }
  // The speed factor at (dx, dy) from the destination: with slowdown it falls off linearly
  // within SlowdownDistance.
  F32 speedAt(F32 dx, F32 dy) const {
    const F32 dist = sqrtf(dx * dx + dy * dy);
    return mMoveSlowdown && dist < SlowdownDistance ? mMoveSpeed * (dist / SlowdownDistance)
                                                    : mMoveSpeed;
  }
  // The stuck test of this drive.
  bool unmoved(const Point3F& location) {
    return unmoved(location, &mLastLocation, &mLastLocationSet);
  }

  S32 mMoveState = Stopped;
  F32 mMoveSpeed = 1.0f;
  F32 mMoveTolerance = 0.25f;
  Point3F mMoveDestination = Point3F(0, 0, 0);
  Point3F mLastLocation = Point3F(0, 0, 0);
  bool mLastLocationSet = false;  // a test of this drive stored mLastLocation
  bool mMoveSlowdown = true;
};

#endif
