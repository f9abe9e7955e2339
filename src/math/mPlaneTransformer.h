// PlaneTransformer: transforms many planes by one matrix and per-axis scale.
//
// `set` precomputes the normal matrix, the inverse-transpose of M diag(s), with the general
// inverse, so the transformer is correct for any invertible affine transform (unlike
// mTransformPlane, which assumes a rigid M).
#ifndef KALVO_MATH_MPLANETRANSFORMER_H
#define KALVO_MATH_MPLANETRANSFORMER_H

#include "math/mMatrix.h"
#include "math/mPlane.h"

class PlaneTransformer {
public:
  MatrixF matrix;
  Point3F scale;
  MatrixF normalMatrix;

  void set(const MatrixF& m, const Point3F& s);
  // Equal to set(identity, (1, 1, 1)).
  void setIdentity();
  void transform(const PlaneF& in, PlaneF& out) const;
};

// The plane kernel m_matF_x_scale_x_planeF: `in` transformed by m diag(scale), m rigid.
void mTransformPlane(const MatrixF& m, const Point3F& scale, const PlaneF& in, PlaneF* out);

#endif
