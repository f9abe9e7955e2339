// GJK distance between two convexes (gjk.h).
#include "collision/gjk.h"

#include <math.h>
#include <string.h>

#include "collision/collision.h"
#include "graphics/wiigl.h"

namespace {

// Relative convergence: stop when separation - mu is within this fraction of the separation.
constexpr F32 rel_error = 1.0e-5f;
// Absolute stop: the convexes touch once the separation is at most this (world units).
constexpr F32 sTolerance = 1.0e-3f;
// The intersection loop ends once |v|^2 is at most this.
constexpr F32 sEpsilon2 = 1.0e-20f;
// More iterations than this in one call is an irregular end.
constexpr U32 sIteration = 15;

// The hot loop's own transforms and products, inline (the MatrixF and Point3F forms go through
// kernel pointers and SDK calls). Same operation order as the kernels: (a.x*b.x + a.y*b.y) + a.z*b.z.
inline F32 dot(const Point3F& a, const Point3F& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The matrix is stored by rows, with the translation in elements 3, 7 and 11.
inline Point3F mulP(const MatrixF& mat, const Point3F& p) {
  const F32* m = mat.m;
  return Point3F(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                 m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                 m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

// For directions: the translation is left out.
inline Point3F mulV(const MatrixF& mat, const Point3F& v) {
  const F32* m = mat.m;
  return Point3F(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                 m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

inline F32 length(const Point3F& v) { return sqrtf(dot(v, v)); }

}  // namespace

// Shared by all states: distance and intersect restart num_iterations on each call, while
// num_irregularities keeps adding up.
U32 GjkCollisionState::num_iterations = 0;
U32 GjkCollisionState::num_irregularities = 0;

GjkCollisionState::GjkCollisionState() {
  a = b = nullptr;
  memset(mAsupport, 0, sizeof(mAsupport));
  memset(mBsupport, 0, sizeof(mBsupport));
  memset(y, 0, sizeof(y));
  memset(det, 0, sizeof(det));
  memset(dp, 0, sizeof(dp));
}

// mDistvec points from b to a, so it changes sign with the exchange. The simplex and its support
// points are not exchanged; run distance or intersect again before reading closest points.
void GjkCollisionState::swap() {
  Convex* tc = a;
  a = b;
  b = tc;
  CollisionStateList* tl = mLista;
  mLista = mListb;
  mListb = tl;
  mDistvec = -mDistvec;
}

void GjkCollisionState::set(Convex* aa, Convex* bb, const MatrixF& a2w, const MatrixF& b2w) {
  a = aa;
  b = bb;
  bits = 0;
  all_bits = 0;
  reset(a2w, b2w);

  mLista = CollisionStateList::alloc();
  mLista->mState = this;
  mListb = CollisionStateList::alloc();
  mListb->mState = this;
}

// Starts the search from an arbitrary pair of points, one on each convex, whose world-space
// difference a - b is the first guess for the separation vector.
void GjkCollisionState::reset(const MatrixF& a2w, const MatrixF& b2w) {
  const Point3F zero(0, 0, 0);
  const Point3F pa = mulP(a2w, a->support(zero));
  const Point3F pb = mulP(b2w, b->support(zero));
  mDistvec = pa - pb;
  mDist = length(mDistvec);
}

// det[s][i] is the unnormalised weight of point i in the point of subset s nearest the origin.
// Only subsets holding the new point are computed; the others remain from earlier steps. For y0 =
// (3, 2, 0) and a new y1 = (-1, 2, 0), the weights are 5 - 1 = 4 and 13 - 1 = 12, which give (0,
// 2, 0).
void GjkCollisionState::compute_det() {
  // Dot products of the new point with the points of the simplex, and with itself.
  for (S32 i = 0, bit = 1; i < 4; ++i, bit <<= 1)
    if (bits & bit)
      dp[i][last] = dp[last][i] = dot(y[i], y[last]);
  dp[last][last] = dot(y[last], y[last]);

  det[last_bit][last] = 1.0f;
  for (S32 j = 0, sj = 1; j < 4; ++j, sj <<= 1) {
    if (!(bits & sj))
      continue;
    const S32 s2 = sj | last_bit;
    det[s2][j] = dp[last][last] - dp[last][j];
    det[s2][last] = dp[j][j] - dp[j][last];
    // k stays below j so that the pair of k and the new point is already computed when the triple
    // needs it.
    for (S32 k = 0, sk = 1; k < j; ++k, sk <<= 1) {
      if (!(bits & sk))
        continue;
      const S32 s3 = sk | s2;
      det[s3][k] = det[s2][j] * (dp[j][j] - dp[j][k]) + det[s2][last] * (dp[last][j] - dp[last][k]);
      det[s3][j] = det[sk | last_bit][k] * (dp[k][k] - dp[k][j]) +
                   det[sk | last_bit][last] * (dp[last][k] - dp[last][j]);
      det[s3][last] =
          det[sk | sj][k] * (dp[k][k] - dp[k][last]) + det[sk | sj][j] * (dp[j][k] - dp[j][last]);
    }
  }

  // Each weight of the full tetrahedron builds on the triple that lacks its point: 14 lacks point
  // 0, 13 point 1, 11 point 2 and 7 point 3.
  if (all_bits == 15) {
    det[15][0] = det[14][1] * (dp[1][1] - dp[1][0]) + det[14][2] * (dp[2][1] - dp[2][0]) +
                 det[14][3] * (dp[3][1] - dp[3][0]);
    det[15][1] = det[13][0] * (dp[0][0] - dp[0][1]) + det[13][2] * (dp[2][0] - dp[2][1]) +
                 det[13][3] * (dp[3][0] - dp[3][1]);
    det[15][2] = det[11][0] * (dp[0][0] - dp[0][2]) + det[11][1] * (dp[1][0] - dp[1][2]) +
                 det[11][3] * (dp[3][0] - dp[3][2]);
    det[15][3] = det[7][0] * (dp[0][0] - dp[0][3]) + det[7][1] * (dp[1][0] - dp[1][3]) +
                 det[7][2] * (dp[2][0] - dp[2][3]);
  }
}

// Subset s holds the nearest point when all its own weights are positive and adding any other
// current point would give that point no positive weight. With y0 = (3, 2, 0) and y1 = (1, 2, 0),
// y0 gets 5 - 7 = -2 in the pair, so the pair fails and y1 alone passes.
bool GjkCollisionState::valid(S32 s) {
  for (S32 i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (!(all_bits & bit))
      continue;
    if (s & bit) {
      if (det[s][i] <= 0.0f)
        return false;
    } else if (det[s | bit][i] > 0.0f) {
      return false;
    }
  }
  return true;
}

void GjkCollisionState::compute_vector(S32 bits2, Point3F& v) {
  F32 sum = 0.0f;
  v.set(0, 0, 0);
  for (S32 i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (bits2 & bit) {
      sum += det[bits2][i];
      v += y[i] * det[bits2][i];
    }
  }
  // The sum is positive because closest passes only subsets that valid accepted.
  v *= 1.0f / sum;
}

// Reduces the simplex to the subset nearest the origin, always keeping the new point. With bits =
// 5 it tries 5, 4 and 1 together with the new point, then the new point alone. On failure bits and
// v stay unchanged.
bool GjkCollisionState::closest(Point3F& v) {
  for (S32 s = bits; s; --s) {
    if ((s & bits) == s && valid(s | last_bit)) {
      bits = s | last_bit;
      // With all four points kept the origin lies inside the tetrahedron, so v keeps its previous
      // value; callers must check for bits == 15.
      if (bits != 15)
        compute_vector(bits, v);
      return true;
    }
  }
  if (valid(last_bit)) {
    bits = last_bit;
    v = y[last];
    return true;
  }
  return false;
}

// A support point that repeats one of the last step's points, even one since dropped from the
// simplex, brings no progress, and the loop could cycle. The comparison is exact.
bool GjkCollisionState::degenerate(const Point3F& w) {
  for (S32 i = 0, bit = 1; i < 4; ++i, bit <<= 1)
    if ((all_bits & bit) && y[i] == w)
      return true;
  return false;
}

// Takes the lowest free slot. It needs bits below 15, which both loops ensure; otherwise last
// would run past the four slots.
void GjkCollisionState::nextBit() {
  last = 0;
  last_bit = 1;
  while (bits & last_bit) {
    ++last;
    last_bit <<= 1;
  }
}

// Applies the simplex weights to each convex's own support points, so p1 is in a's space and p2 in
// b's. bits must not be 0, or the sum is zero.
void GjkCollisionState::getClosestPoints(Point3F& p1, Point3F& p2) {
  F32 sum = 0.0f;
  p1.set(0, 0, 0);
  p2.set(0, 0, 0);
  for (S32 i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (bits & bit) {
      sum += det[bits][i];
      p1 += mAsupport[i] * det[bits][i];
      p2 += mBsupport[i] * det[bits][i];
    }
  }
  const F32 s = 1.0f / sum;
  p1 *= s;
  p2 *= s;
}

// Searching a along -v and b along v gives the point of the difference a - b that lies farthest
// against v. The local points are kept for getClosestPoints.
Point3F GjkCollisionState::supportPoint(const Point3F& v, const MatrixF& a2w, const MatrixF& b2w,
                                        const MatrixF& w2a, const MatrixF& w2b) {
  mAsupport[last] = a->support(mulV(w2a, -v));
  mBsupport[last] = b->support(mulV(w2b, v));
  return mulP(a2w, mAsupport[last]) - mulP(b2w, mBsupport[last]);
}

// Narrows the separation between an upper bound, mDist, and a lower bound, mu. Both inverse
// matrices must be passed for either to be used. A result above dontCareDist may be just the lower
// bound, not the distance.
F32 GjkCollisionState::distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist,
                                const MatrixF* w2a, const MatrixF* w2b) {
  num_iterations = 0;
  MatrixF ia, ib;
  if (!w2a || !w2b) {
    ia = a2w;
    ia.inverse();
    ib = b2w;
    ib.inverse();
    w2a = &ia;
    w2b = &ib;
  }

  reset(a2w, b2w);
  bits = 0;
  all_bits = 0;
  F32 mu = 0.0f;

  // The zero-direction support points already coincide (or nearly): touching. The loop below
  // divides by the separation.
  if (mDist <= sTolerance)
    return mDist;

  Point3F& v = mDistvec;
  do {
    nextBit();
    const Point3F w = supportPoint(v, a2w, b2w, *w2a, *w2b);

    // The plane through w perpendicular to v has the whole difference a - b on its far side, so
    // its distance from the origin can only underestimate the separation. mu keeps the best such
    // bound.
    const F32 delta = dot(v, w) / mDist;
    if (delta > mu)
      mu = delta;
    if (mu > dontCareDist)
      return mu;
    if (mFabs(mDist - mu) <= mDist * rel_error)
      return mDist;

    ++num_iterations;
    // Both irregular ends return the last distance reached rather than failing.
    if (degenerate(w) || num_iterations > sIteration) {
      ++num_irregularities;
      return mDist;
    }

    y[last] = w;
    all_bits = bits | last_bit;
    compute_det();

    if (!closest(v)) {
      ++num_irregularities;
      return mDist;
    }
    mDist = length(v);
  } while (bits < 15 && mDist > sTolerance);

  // Here mDist still has the length of the v from before the tetrahedron closed, so the overlap is
  // written as 0, provided no positive lower bound was found.
  if (bits == 15 && mu <= 0.0f)
    mDist = 0.0f;
  return mDist;
}

// Needs only a yes or no, so it stops at the first separating plane instead of converging on a
// distance. Irregular ends answer false.
bool GjkCollisionState::intersect(const MatrixF& a2w, const MatrixF& b2w) {
  num_iterations = 0;
  MatrixF w2a = a2w;
  w2a.inverse();
  MatrixF w2b = b2w;
  w2b.inverse();

  reset(a2w, b2w);
  bits = 0;
  all_bits = 0;

  Point3F& v = mDistvec;
  do {
    nextBit();
    const Point3F w = supportPoint(v, a2w, b2w, w2a, w2b);
    // The whole difference a - b lies beyond a plane that excludes the origin, so the convexes
    // share no point.
    if (dot(v, w) > 0.0f)
      return false;
    if (degenerate(w)) {
      ++num_irregularities;
      return false;
    }
    y[last] = w;
    all_bits = bits | last_bit;
    ++num_iterations;
    compute_det();
    if (!closest(v)) {
      ++num_irregularities;
      return false;
    }
    if (num_iterations > sIteration) {
      ++num_irregularities;
      return false;
    }
  } while (bits < 15 && dot(v, v) > sEpsilon2);
  return true;
}

// Reads the state left by distance. The normal is a unit vector from b towards a, and the point
// lies on a. b is placed by its own transform, which must match the b2w that distance was given.
void GjkCollisionState::getCollisionInfo(const MatrixF& a2w, Collision* info) {
  if (bits) {
    Point3F pa, pb;
    getClosestPoints(pa, pb);
    info->point = mulP(a2w, pa);
    info->normal = info->point - mulP(b->getTransform(), pb);
  } else {
    // bits is still 0 when distance ended before the simplex took its first point, so there are no
    // weights to use.
    info->point = mulP(a2w, mAsupport[last]);
    info->normal = mDistvec;
  }
  // A zero normal (coinciding points) becomes +z, as the vector normalisation makes it; written
  // out so that no division by zero is ever attempted here.
  const F32 len = length(info->normal);
  if (len > 0.0f)
    info->normal *= 1.0f / len;
  else
    info->normal.set(0, 0, 1);
  info->object = b->getObject();
}

// Emits line vertices only, so it must be called between wiiglBegin(GL_LINES) and wiiglEnd.
void renderCross(const Point3F& p) {
  wiiglVertex3f(p.x - 0.1f, p.y, p.z);
  wiiglVertex3f(p.x + 0.1f, p.y, p.z);
  wiiglVertex3f(p.x, p.y - 0.1f, p.z);
  wiiglVertex3f(p.x, p.y + 0.1f, p.z);
  wiiglVertex3f(p.x, p.y, p.z - 0.1f);
  wiiglVertex3f(p.x, p.y, p.z + 0.1f);
}

void GjkCollisionState::render() {
  wiiglColor3f(1, 1, 0);
  wiiglBegin(GL_LINES);
  const MatrixF& ta = a->getTransform();
  const MatrixF& tb = b->getTransform();
  for (S32 i = 0, bit = 1; i < 4; ++i, bit <<= 1) {
    if (bits & bit) {
      renderCross(mulP(ta, mAsupport[i]));
      renderCross(mulP(tb, mBsupport[i]));
    }
  }
  Point3F pa, pb;
  // Without a simplex, getClosestPoints would divide by zero, so the support points in slot 0 are
  // drawn instead.
  if (bits) {
    getClosestPoints(pa, pb);
  } else {
    pa = mAsupport[0];
    pb = mBsupport[0];
  }
  pa = mulP(ta, pa);
  pb = mulP(tb, pb);
  renderCross(pa);
  renderCross(pb);
  wiiglVertex3fv(&pa.x);
  wiiglVertex3fv(&pb.x);
  wiiglEnd();
}
