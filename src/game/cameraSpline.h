// The curve a path camera moves along: an ordered ring of knots (position, rotation, speed).
//
// A place on the curve is a knot time: integer part the knot index, fraction the way to the next
// knot. Positions follow a uniform Catmull-Rom curve or a straight line per segment (the segment's
// first knot decides); rotation and speed are interpolated by arc length between the nearest knots
// that are not position-only. A time map (knot time -> arc length from knot time 0), rebuilt lazily
// after each change of the ring, lets the camera move at the knots' speeds (units per second).
//
// Limits the user guarantees: at least one knot before value / buildTimeMap / advanceTime /
// advanceDist, and knot times handed to value are never negative. All arithmetic is single
// precision; the time map is stepped by 0.05 and its density is steered by the console variable
// "CameraSpline::epsilon" (0.9 when unset), read at every rebuild.
//
// Main thread only.
#ifndef KALVO_GAME_CAMERASPLINE_H
#define KALVO_GAME_CAMERASPLINE_H

#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mQuat.h"

class CameraSpline {
public:
  struct Knot {
    enum Type : S32 { NORMAL = 0, POSITION_ONLY = 1, KINK = 2 };
    enum Path : S32 { LINEAR = 0, SPLINE = 1 };

    Point3F mPosition;
    QuatF mRotation;
    F32 mSpeed;
    Type mType;
    Path mPath;
    Knot* prev;
    Knot* next;

    Knot() {}  // sets nothing
    Knot(const Point3F& p, const QuatF& r, F32 s, Type type = NORMAL, Path path = SPLINE)
        : mPosition(p), mRotation(r), mSpeed(s), mType(type), mPath(path), prev(nullptr),
          next(nullptr) {}
    Knot(const Knot& k)
        : mPosition(k.mPosition), mRotation(k.mRotation), mSpeed(k.mSpeed), mType(k.mType),
          mPath(k.mPath), prev(nullptr), next(nullptr) {}
    Knot& operator=(const Knot&) = default;  // copies the links too
  };

  struct TimeMap {
    F32 mTime;
    F32 mDistance;
  };

  CameraSpline();
  ~CameraSpline();
  CameraSpline(const CameraSpline&) = delete;
  CameraSpline& operator=(const CameraSpline&) = delete;

  // The spline owns knots handed to push_back / push_front; remove only unlinks (caller deletes).
  void push_back(Knot* w);
  void push_front(Knot* w);
  Knot* remove(Knot* w);
  void removeAll();

  Knot* getKnot(S32 i);
  Knot* front() { return mFront; }
  Knot* back() { return mFront ? mFront->prev : nullptr; }
  S32 size() const { return mSize; }
  // Never wrap round the ring: the last knot's next and front's prev are the knot itself.
  Knot* next(Knot* k) { return k->next == mFront ? k : k->next; }
  Knot* prev(Knot* k) { return k == mFront ? k : k->prev; }

  // Position into result; unless skipRotation, also rotation and speed (rebuilding a dirty map).
  // The result's type, path and links are untouched.
  void value(F32 t, Knot* result, bool skipRotation = false);
  void buildTimeMap();
  // Lookups on the map as it stands (no rebuild); 0 when size <= 1; extrapolate at both ends.
  F32 getDistance(F32 t);
  F32 getTime(F32 d);
  // Knot time after ms milliseconds from t at the speed interpolated at t (negative: backwards).
  F32 advanceTime(F32 t, S32 ms);
  F32 advanceDist(F32 t, F32 dist);

  const Vector<TimeMap>& getTimeMap() const { return mTimeMap; }
  bool isMapDirty() const { return mIsMapDirty; }

private:
  Knot* mFront = nullptr;
  S32 mSize = 0;
  bool mIsMapDirty = true;
  Vector<TimeMap> mTimeMap;
};

#endif
