// The camera spline (cameraSpline.h).
#include "game/cameraSpline.h"

#include "math/mMathFn.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"

namespace {
// Knot time between two samples of the map, about twenty to a segment. The builder samples through
// value with skipRotation set, because the rotation part of value needs the finished map and would
// call the builder again.
constexpr F32 kMapStep = 0.05f;
constexpr F32 kDefaultEpsilon = 0.9f;

F32 mapEpsilon() {
  // Changing the variable does not mark the map dirty, so a new ratio takes hold only when a
  // change of the ring forces a rebuild.
  const char* text = Con::getVariable("CameraSpline::epsilon");
  return (text && text[0]) ? F32(dAtof(text)) : kDefaultEpsilon;
}
}  // namespace

CameraSpline::CameraSpline() = default;

CameraSpline::~CameraSpline() { removeAll(); }

void CameraSpline::push_back(Knot* w) {
  if (!mFront) {
    mFront = w;
    w->next = w;
    w->prev = w;
  } else {
    Knot* last = mFront->prev;
    w->prev = last;
    w->next = mFront;
    last->next = w;
    mFront->prev = w;
  }
  ++mSize;
  mIsMapDirty = true;
}

// In a ring the place after the last knot is also the place before the first, so appending and
// then moving mFront puts w at index 0.
void CameraSpline::push_front(Knot* w) {
  push_back(w);
  mFront = w;
  mIsMapDirty = true;
}

CameraSpline::Knot* CameraSpline::remove(Knot* w) {
  if (w->next == w) {
    mFront = nullptr;
  } else {
    w->prev->next = w->next;
    w->next->prev = w->prev;
    if (mFront == w)
      mFront = w->next;
  }
  w->next = nullptr;
  w->prev = nullptr;
  --mSize;
  mIsMapDirty = true;
  return w;
}

void CameraSpline::removeAll() {
  while (mFront)
    delete remove(mFront);
  mSize = 0;
  mIsMapDirty = true;
}

CameraSpline::Knot* CameraSpline::getKnot(S32 i) {
  Knot* k = mFront;
  while (i-- > 0)
    k = k->next;
  return k;
}

void CameraSpline::value(F32 t, Knot* result, bool skipRotation) {
  const F32 whole = mFloor(t);
  Knot* a = getKnot(S32(whole));
  Knot* b = next(a);
  const F32 f = t - whole;

  if (a->mPath == Knot::SPLINE) {
    // A kink stands in for its own outer neighbour, so the curve on one side ignores the knots on
    // the other and can turn a corner there. At both ends prev and next have the same effect.
    const Knot* p0 = a->mType == Knot::KINK ? a : prev(a);
    const Knot* p3 = b->mType == Knot::KINK ? b : next(b);
    result->mPosition.x =
        m_catmullrom(f, p0->mPosition.x, a->mPosition.x, b->mPosition.x, p3->mPosition.x);
    result->mPosition.y =
        m_catmullrom(f, p0->mPosition.y, a->mPosition.y, b->mPosition.y, p3->mPosition.y);
    result->mPosition.z =
        m_catmullrom(f, p0->mPosition.z, a->mPosition.z, b->mPosition.z, p3->mPosition.z);
  } else {
    result->mPosition.interpolate(a->mPosition, b->mPosition, f);
  }
  if (skipRotation)
    return;

  buildTimeMap();
  S32 s = S32(whole);
  S32 e = b == a ? s : s + 1;
  // Widens the span past position-only knots: if only knot 1 is one, t = 1.5 blends knots 0 and 2.
  // An end knot stops the walk and is used whatever its type.
  while (a->mType == Knot::POSITION_ONLY && a != mFront) {
    a = prev(a);
    --s;
  }
  while (b->mType == Knot::POSITION_ONLY && b != back()) {
    b = next(b);
    ++e;
  }
  if (s == e) {
    result->mRotation = a->mRotation;
    result->mSpeed = a->mSpeed;
    return;
  }
  const F32 d = getDistance(t);
  const F32 ds = getDistance(F32(s));
  const F32 de = getDistance(F32(e));
  // Knots at the same place have no arc between them; the division below would be 0 / 0.
  if (ds == de) {
    result->mRotation = b->mRotation;
    result->mSpeed = b->mSpeed;
    return;
  }
  // With distances 0 and 10 at the two knots and 7.5 at t, u is 0.75; speeds 4 and 8 then give 7.
  const F32 u = (d - ds) / (de - ds);
  result->mRotation.interpolate(a->mRotation, b->mRotation, u);
  result->mSpeed = a->mSpeed * (1.0f - u) + b->mSpeed * u;
}

// Arc length is accumulated from the start of the spline; a new entry is taken where the chord
// from the last entry falls short of the arc by the epsilon ratio, at each knot crossing and at
// the end. A NaN ratio (length still 0) counts as not below epsilon.
void CameraSpline::buildTimeMap() {
  if (!mIsMapDirty)
    return;
  mTimeMap.clear();
  mTimeMap.reserve(U32(mSize * 3));
  mTimeMap.push_back(TimeMap{0.0f, 0.0f});

  Knot k;
  value(0.0f, &k, true);
  Point3F prior = k.mPosition;
  Point3F anchor = prior;
  F32 length = 0.0f;
  const F32 epsilon = mapEpsilon();
  const F32 end = F32(mSize - 1);
  F32 lastTime = 0.0f;
  F32 time = 0.0f;
  do {
    time += kMapStep;
    // Makes the last entry fall exactly on the last knot, which repeated float steps could miss.
    // The loop body runs even for a single knot, so the map gets at least two entries.
    if (time > end)
      time = end;
    value(time, &k, true);
    const Point3F current = k.mPosition;
    length += (current - prior).len();
    const F32 segment = (current - anchor).len();
    if (segment / length < epsilon || time == end || mFloor(lastTime) != mFloor(time)) {
      mTimeMap.push_back(TimeMap{time, length});
      anchor = current;
    }
    prior = current;
    lastTime = time;
  } while (time < end);
  mIsMapDirty = false;
}

F32 CameraSpline::getDistance(F32 t) {
  if (mSize <= 1)
    return 0.0f;
  U32 k = 1;
  // Stops at the last pair, whose slope then serves any later t. Map times rise strictly once
  // there are two knots, so this division needs no guard; getTime has one because distances can
  // repeat.
  while (k + 1 < mTimeMap.size() && mTimeMap[k].mTime < t)
    ++k;
  const TimeMap& lo = mTimeMap[k - 1];
  const TimeMap& hi = mTimeMap[k];
  return lo.mDistance + (t - lo.mTime) / (hi.mTime - lo.mTime) * (hi.mDistance - lo.mDistance);
}

F32 CameraSpline::getTime(F32 d) {
  if (mSize <= 1)
    return 0.0f;
  U32 k = 1;
  while (k + 1 < mTimeMap.size() && mTimeMap[k].mDistance < d)
    ++k;
  const TimeMap& lo = mTimeMap[k - 1];
  const TimeMap& hi = mTimeMap[k];
  if (hi.mDistance - lo.mDistance == 0.0f)
    return hi.mTime;
  return lo.mTime + (d - lo.mDistance) / (hi.mDistance - lo.mDistance) * (hi.mTime - lo.mTime);
}

F32 CameraSpline::advanceTime(F32 t, S32 ms) {
  buildTimeMap();
  Knot k;
  value(t, &k, false);
  if (mSize <= 1)
    return 0.0f;
  // A speed of 5 for 200 ms moves 1 unit along the arc.
  return getTime(getDistance(t) + k.mSpeed * F32(ms) / 1000.0f);
}

F32 CameraSpline::advanceDist(F32 t, F32 dist) {
  buildTimeMap();
  if (mSize <= 1)
    return 0.0f;
  return getTime(getDistance(t) + dist);
}
