// MathUtils (see mathUtils.h).
#include "math/mathUtils.h"

#include "math/mQuat.h"

namespace MathUtils {

// 0xDEADBEEF as S32 (negative): an explicit seed, so construction order does not matter.
MRandomLCG qvRandom((S32)0xDEADBEEFu);

namespace {

// The horizontal right vector of a direction: dir x up, or (0, -1, 0) for a vertical or near-zero
// direction, normalised when long enough.
Point3F rightOf(const Point3F& dir) {
  Point3F i = mCross(dir, Point3F(0.0f, 0.0f, 1.0f));
  if (i.magnitudeSafe() == 0.0f)
    i.set(0.0f, -1.0f, 0.0f);
  i.normalizeSafe();
  return i;
}

}  // namespace

MatrixF createOrientFromDir(Point3F& dir) {
  const Point3F i = rightOf(dir);
  // For dir (0, 1, 0) the right vector is (1, 0, 0) and this gives (0, 0, 1). As i is a unit
  // vector perpendicular to dir, k is as long as dir.
  const Point3F k = mCross(i, dir);
  MatrixF m(true);
  m.setColumn(0, i);
  m.setColumn(1, dir);
  m.setColumn(2, k);
  return m;
}

MatrixF createLightFrame(const Point3F& dir, const Point3F& pos) {
  Point3F x, z;
  // For dir (1, 0, 0) the first form would be the zero vector, which has no direction to
  // normalise; for a vertical dir the second form would fail the same way.
  if (mFabs(dir.z) > 0.001f) {
    z.set(0.0f, dir.z, -dir.y);
    z.normalize();
    mCross(dir, z, &x);
  } else {
    mCross(dir, Point3F(0, 0, 1), &x);
    x.normalize();
    mCross(x, dir, &z);
  }
  MatrixF m(true);
  m.setColumn(0, x);
  m.setColumn(1, dir);
  m.setColumn(2, z);
  m.setPosition(pos);
  return m;
}

Point3F randomDir(Point3F& axis, F32 minTheta, F32 maxTheta, F32 minPhi, F32 maxPhi) {
  const Point3F i = rightOf(axis);
  const F32 theta = minTheta + (maxTheta - minTheta) * qvRandom.randF();
  const F32 phi = minPhi + (maxPhi - minPhi) * qvRandom.randF();

  Point3F v = axis;
  MatrixF rot;
  // The tilt must come first: turning the axis around itself would leave it unchanged, so a swing
  // done before the tilt would have no effect.
  AngAxisF(i, theta * M_DEG2RAD_F).setMatrix(&rot);
  rot.mulP(v);
  AngAxisF(axis, phi * M_DEG2RAD_F).setMatrix(&rot);
  rot.mulP(v);
  return v;
}

void getAnglesFromVector(Point3F& vec, F32& yaw, F32& pitch) {
  yaw = mAtan(vec.x, vec.y);
  if (yaw < 0.0f)
    yaw += M_2PI_F;
  const F32 ax = mFabs(vec.x), ay = mFabs(vec.y);
  // For (3, 4, 5) h is 4 and the pitch about 0.896, not the 0.785 that the horizontal length 5
  // would give, so getVectorFromAngles need not return the original direction.
  const F32 h = ax > ay ? ax : ay;
  pitch = mAtan(mFabs(vec.z), h);
  if (vec.z < 0.0f)
    pitch = -pitch;
}

void getVectorFromAngles(Point3F& vec, F32& yaw, F32& pitch) {
  Point3F v(0.0f, 1.0f, 0.0f);
  MatrixF rot;
  rot.set(Point3F(-pitch, 0.0f, 0.0f));
  rot.mulV(v);
  rot.set(Point3F(0.0f, 0.0f, yaw));
  rot.mulV(v);
  vec = v;
}

void transformBoundingBox(const Box3F& box, const MatrixF& m, Point3F scale, Box3F& result) {
  Point3F center;
  box.getCenter(&center);
  center.convolve(scale);
  m.mulP(center);
  Box3F dbox(center, center, true);
  // Each bit of c picks min or max on one axis: c = 5 is min x, max y, min z.
  for (S32 c = 0; c < 8; ++c) {
    Point3F p((c & 4) ? box.min.x : box.max.x, (c & 2) ? box.min.y : box.max.y,
              (c & 1) ? box.min.z : box.max.z);
    p.convolve(scale);
    m.mulP(p);
    dbox.min.setMin(p);
    dbox.max.setMax(p);
  }
  // Written last, so result may be the same object as box, which the loop still reads.
  result = dbox;
}

}  // namespace MathUtils
