// PlaneTransformer and mTransformPlane.
#include "math/mPlaneTransformer.h"

void PlaneTransformer::set(const MatrixF& m, const Point3F& s) {
  matrix = m;
  scale = s;
  MatrixF scaled(m);
  scaled.scale(s);
  scaled.transpose();
  scaled.inverse();
  normalMatrix = scaled;
}

void PlaneTransformer::setIdentity() {
  // Built once on first use and copied. (A function-local static: its construction runs at the
  // first call, never during static initialisation.)
  static const PlaneTransformer sIdentity = [] {
    PlaneTransformer t;
    t.set(MatrixF(true), Point3F(1.0f, 1.0f, 1.0f));
    return t;
  }();
  *this = sIdentity;
}

void PlaneTransformer::transform(const PlaneF& in, PlaneF& out) const {
  Point3F p(in.x * -in.d, in.y * -in.d, in.z * -in.d);
  p.convolve(scale);
  matrix.mulP(p);

  const Point3F normal(in.x, in.y, in.z);
  Point3F n;
  normalMatrix.mulV(normal, &n);
  n.normalize();
  out.set(n.x, n.y, n.z);
  out.d = -mDot(p, n);
}

void mTransformPlane(const MatrixF& m, const Point3F& scale, const PlaneF& in, PlaneF* out) {
  F32 plane[4] = {in.x, in.y, in.z, in.d};
  F32 r[4];
  m_matF_x_scale_x_planeF(m.m, &scale.x, plane, r);
  out->set(r[0], r[1], r[2]);
  out->d = r[3];
}
