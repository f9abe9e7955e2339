// MatrixF: the engine's 4x4 transform.
//
// 16 F32 m[0..15], row-major: row r, column c at m[4r + c]. Points are columns multiplied from
// the right (p' = M p); columns 0, 1, 2 are the frame's x, y and z axes and column 3 (m[3], m[7],
// m[11]) its position. Affine matrices have the bottom row (0, 0, 0, 1). Heavier operations go
// through the kernel pointers of mMathFn.h and the SDK's matrix library, so a MatrixF and the
// kernels always agree.
//
// Rotation convention shared with QuatF: the matrix of a quaternion q maps v to q^-1 v q (the
// transpose of the usual column-vector matrix of q).
//
// `inverse` is the general Gauss-Jordan inverse without a singularity report (a singular matrix
// is left unchanged); `fullInverse` refuses near-singular matrices; `affineInverse` is only
// correct for rotation plus translation.
#ifndef KALVO_MATH_MMATRIX_H
#define KALVO_MATH_MMATRIX_H

#include "math/mBox.h"
#include "math/mPoint.h"

class MatrixF {
public:
  F32 m[16];

  // Identity when true; otherwise the elements are left uninitialised.
  explicit MatrixF(bool identity = false) {
    if (identity)
      this->identity();
  }
  // The rotation of the Euler angles (radians), translation 0.
  explicit MatrixF(const Point3F& euler) { set(euler); }
  MatrixF(const Point3F& euler, const Point3F& position) { set(euler, position); }

  MatrixF& set(const Point3F& euler) {
    m_matF_set_euler(&euler.x, m);
    return *this;
  }
  MatrixF& set(const Point3F& euler, const Point3F& position) {
    m_matF_set_euler_point(&euler.x, &position.x, m);
    return *this;
  }

  operator F32*() { return m; }
  operator const F32*() const { return m; }

  MatrixF& identity() {
    m_matF_identity(m);
    return *this;
  }
  MatrixF& inverse() {
    m_matF_inverse(m);
    return *this;
  }
  MatrixF& affineInverse() {
    m_matF_affineInverse(m);
    return *this;
  }
  MatrixF& transpose() {
    m_matF_transpose(m);
    return *this;
  }
  // this = this diag(s.x, s.y, s.z, 1).
  MatrixF& scale(const Point3F& s) {
    m_matF_scale(m, &s.x);
    return *this;
  }
  // Re-orthonormalises the 3x3 part, keeping the direction of column 0.
  MatrixF& normalize() {
    m_matF_normalize(m);
    return *this;
  }
  // Determinant of the upper-left 3x3.
  F32 determinant() const { return m_matF_determinant(m); }

  // Exact inverse by cofactors. False, with the matrix unchanged, when |det| < 0.00001.
  bool fullInverse();
  // Writes the full transpose to 16 floats.
  void transposeTo(F32* out) const;

  // this = this a.
  MatrixF& mul(const MatrixF& a) {
    const MatrixF left(*this);
    m_matF_x_matF(left.m, a.m, m);
    return *this;
  }
  // this = a b (either may be this).
  MatrixF& mul(const MatrixF& a, const MatrixF& b) {
    if (&a == this || &b == this) {
      const MatrixF ca(a), cb(b);
      m_matF_x_matF(ca.m, cb.m, m);
    } else {
      m_matF_x_matF(a.m, b.m, m);
    }
    return *this;
  }
  // M (p, 1).
  void mulP(Point3F& p) const { m_matF_x_point3F(m, &p.x, &p.x); }
  void mulP(const Point3F& p, Point3F* out) const { m_matF_x_point3F(m, &p.x, &out->x); }
  // Upper-left 3x3 times v.
  void mulV(Point3F& v) const { m_matF_x_vectorF(m, &v.x, &v.x); }
  void mulV(const Point3F& v, Point3F* out) const { m_matF_x_vectorF(m, &v.x, &out->x); }
  // p = M p, four rows.
  void mul(Point4F& p) const {
    const Point4F in(p);
    m_matF_x_point4F(m, &in.x, &p.x);
  }
  // b = the axis-aligned bound of the transformed box.
  void mul(Box3F& b) const { m_matF_x_box3F(m, &b.min.x, &b.max.x); }

  void getColumn(S32 col, Point3F* p) const { p->set(m[col], m[col + 4], m[col + 8]); }
  void getColumn(S32 col, Point4F* p) const {
    p->set(m[col], m[col + 4], m[col + 8], m[col + 12]);
  }
  void setColumn(S32 col, const Point3F& p) {
    m[col] = p.x;
    m[col + 4] = p.y;
    m[col + 8] = p.z;
  }
  void setColumn(S32 col, const Point4F& p) {
    m[col] = p.x;
    m[col + 4] = p.y;
    m[col + 8] = p.z;
    m[col + 12] = p.w;
  }
  void getRow(S32 row, Point3F* p) const { p->set(m[4 * row], m[4 * row + 1], m[4 * row + 2]); }
  Point3F getPosition() const { return Point3F(m[3], m[7], m[11]); }
  void setPosition(const Point3F& p) {
    m[3] = p.x;
    m[7] = p.y;
    m[11] = p.z;
  }
  // The matrix of the cross product with p: M v = p x v.
  void setCrossProduct(const Point3F& p);

  F32& operator()(S32 row, S32 col) { return m[4 * row + col]; }
  F32 operator()(S32 row, S32 col) const { return m[4 * row + col]; }
  // The index of row j, column i.
  static constexpr S32 idx(S32 i, S32 j) { return i + 4 * j; }

  // True for a rigid transform: bottom row exactly (0, 0, 0, 1) and the 3x3 part orthonormal
  // by columns and by rows within 0.0001.
  bool isAffine() const;
  // The Euler angles that m_matF_set_euler turns into this rotation (x in (-pi/2, pi/2)).
  Point3F toEuler() const;
  // Logs the matrix through Con::printf, one column per line.
  void dumpMatrix(const char* label) const;
};

#endif
