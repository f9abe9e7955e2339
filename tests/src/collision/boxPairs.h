// Random pairs of turned (and optionally scaled) boxes and an exact distance oracle in double
// precision, shared by the convex tests and bench_gjk (test and bench code only).
//
// A pair: box A at the origin, box B along a random direction d, both turned at random. Every
// fourth pair overlaps (B's centre at a random fraction below 0.9 of the touching distance along
// d); the others are moved past touching by 0 to 8 units along d. Half extents 0.5 to 2.
//
// Oracle: 0 when the separating-axis test (15 axes) finds no separating axis, else the minimum
// over every corner of one box against the other box (clamped in its frame: vertex-face, -edge
// and -vertex distances) and every edge pair (segment-segment distance). For two separated convex
// polytopes the closest pair of points lies on such features, so the minimum is the distance.
#ifndef KALVO_TESTS_COLLISION_BOXPAIRS_H
#define KALVO_TESTS_COLLISION_BOXPAIRS_H

#include <math.h>

#include <algorithm>
#include <vector>

#include "math/mMatrix.h"
#include "math/mRandom.h"

namespace boxpairs {

struct BoxPair {
  Point3F halfA, halfB;    // unscaled half extents (the convexes' own space)
  Point3F scaleA, scaleB;  // the objects' scales
  MatrixF ta, tb;          // rigid object-to-world transforms
  bool overlapping;        // by construction
};

// An oriented box in world space: centre, unit axes, half extents with the scale folded in.
struct Obb {
  double c[3];
  double u[3][3];
  double h[3];
};

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline Obb obbOf(const MatrixF& rigid, const Point3F& half, const Point3F& scale) {
  Obb o;
  for (int i = 0; i < 3; i++) {
    o.c[i] = rigid.m[4 * i + 3];
    for (int r = 0; r < 3; r++)
      o.u[i][r] = rigid.m[4 * r + i];
    o.h[i] = double((&half.x)[i]) * double((&scale.x)[i]);
  }
  return o;
}

inline void corner(const Obb& o, int v, double* out) {
  for (int r = 0; r < 3; r++) {
    out[r] = o.c[r];
    for (int i = 0; i < 3; i++)
      out[r] += ((v >> i) & 1 ? o.h[i] : -o.h[i]) * o.u[i][r];
  }
}

inline double pointObbDistance(const double* p, const Obb& o) {
  double d[3] = {p[0] - o.c[0], p[1] - o.c[1], p[2] - o.c[2]};
  double sq = 0;
  for (int i = 0; i < 3; i++) {
    const double t = dot3(d, o.u[i]);
    const double clamped = std::max(-o.h[i], std::min(o.h[i], t));
    sq += (t - clamped) * (t - clamped);
  }
  return sqrt(sq);
}

// The distance between segments p1..q1 and p2..q2 (closest points clamped to both).
inline double segmentDistance(const double* p1, const double* q1, const double* p2,
                              const double* q2) {
  double d1[3], d2[3], r[3];
  for (int i = 0; i < 3; i++) {
    d1[i] = q1[i] - p1[i];
    d2[i] = q2[i] - p2[i];
    r[i] = p1[i] - p2[i];
  }
  const double a = dot3(d1, d1), e = dot3(d2, d2), f = dot3(d2, r), c = dot3(d1, r),
               b = dot3(d1, d2);
  const double denom = a * e - b * b;
  double s = denom > 1e-12 * a * e ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
  double t = (b * s + f) / e;
  if (t < 0) {
    t = 0;
    s = std::clamp(-c / a, 0.0, 1.0);
  } else if (t > 1) {
    t = 1;
    s = std::clamp((b - c) / a, 0.0, 1.0);
  }
  double sq = 0;
  for (int i = 0; i < 3; i++) {
    const double dd = (p1[i] + d1[i] * s) - (p2[i] + d2[i] * t);
    sq += dd * dd;
  }
  return sqrt(sq);
}

inline bool separatedOn(const Obb& a, const Obb& b, const double* axis) {
  const double len = sqrt(dot3(axis, axis));
  if (len < 1e-9)
    return false;
  double ra = 0, rb = 0;
  for (int i = 0; i < 3; i++) {
    ra += a.h[i] * fabs(dot3(a.u[i], axis));
    rb += b.h[i] * fabs(dot3(b.u[i], axis));
  }
  const double d[3] = {b.c[0] - a.c[0], b.c[1] - a.c[1], b.c[2] - a.c[2]};
  return fabs(dot3(d, axis)) > ra + rb;
}

inline bool overlap(const Obb& a, const Obb& b) {
  for (int i = 0; i < 3; i++)
    if (separatedOn(a, b, a.u[i]) || separatedOn(a, b, b.u[i]))
      return false;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      const double* x = a.u[i];
      const double* y = b.u[j];
      const double axis[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                              x[0] * y[1] - x[1] * y[0]};
      if (separatedOn(a, b, axis))
        return false;
    }
  return true;
}

inline double oracleDistance(const Obb& a, const Obb& b) {
  if (overlap(a, b))
    return 0.0;
  double ca[8][3], cb[8][3];
  for (int v = 0; v < 8; v++) {
    corner(a, v, ca[v]);
    corner(b, v, cb[v]);
  }
  double best = 1e300;
  for (int v = 0; v < 8; v++) {
    best = std::min(best, pointObbDistance(ca[v], b));
    best = std::min(best, pointObbDistance(cb[v], a));
  }
  for (int v = 0; v < 8; v++)
    for (int i = 0; i < 3; i++) {
      if ((v >> i) & 1)
        continue;
      const int v2 = v | (1 << i);
      for (int w = 0; w < 8; w++)
        for (int j = 0; j < 3; j++) {
          if ((w >> j) & 1)
            continue;
          best = std::min(best, segmentDistance(ca[v], ca[v2], cb[w], cb[w | (1 << j)]));
        }
    }
  return best;
}

inline double oracleDistance(const BoxPair& p) {
  return oracleDistance(obbOf(p.ta, p.halfA, p.scaleA), obbOf(p.tb, p.halfB, p.scaleB));
}

inline F32 randIn(MRandomLCG& r, F32 lo, F32 hi) { return lo + (hi - lo) * r.randF(); }

// n pairs from `seed`; with `scaled`, each box also gets a scale of 0.5 to 2 per axis.
inline std::vector<BoxPair> makeBoxPairs(S32 seed, U32 n, bool scaled) {
  MRandomLCG r(seed);
  std::vector<BoxPair> pairs;
  pairs.reserve(n);
  for (U32 k = 0; k < n; k++) {
    BoxPair p;
    p.halfA.set(randIn(r, 0.5f, 2), randIn(r, 0.5f, 2), randIn(r, 0.5f, 2));
    p.halfB.set(randIn(r, 0.5f, 2), randIn(r, 0.5f, 2), randIn(r, 0.5f, 2));
    p.scaleA.set(1, 1, 1);
    p.scaleB.set(1, 1, 1);
    if (scaled) {
      p.scaleA.set(randIn(r, 0.5f, 2), randIn(r, 0.5f, 2), randIn(r, 0.5f, 2));
      p.scaleB.set(randIn(r, 0.5f, 2), randIn(r, 0.5f, 2), randIn(r, 0.5f, 2));
    }
    p.ta = MatrixF(Point3F(randIn(r, -3.2f, 3.2f), randIn(r, -3.2f, 3.2f), randIn(r, -3.2f, 3.2f)));
    p.ta.setPosition(Point3F(0, 0, 0));
    p.tb = MatrixF(Point3F(randIn(r, -3.2f, 3.2f), randIn(r, -3.2f, 3.2f), randIn(r, -3.2f, 3.2f)));
    Point3F d;
    do {
      d.set(randIn(r, -1, 1), randIn(r, -1, 1), randIn(r, -1, 1));
    } while (d.lenSquared() < 0.01f || d.lenSquared() > 1.0f);
    d *= 1.0f / sqrtf(d.lenSquared());

    // Touching distance along d by bisection (the overlapping t form one interval around 0).
    const Obb a = obbOf(p.ta, p.halfA, p.scaleA);
    F32 lo = 0, hi = 20;
    for (int it = 0; it < 40; it++) {
      const F32 mid = 0.5f * (lo + hi);
      p.tb.setPosition(d * mid);
      if (overlap(a, obbOf(p.tb, p.halfB, p.scaleB)))
        lo = mid;
      else
        hi = mid;
    }
    p.overlapping = (k % 4) == 0;
    const F32 t = p.overlapping ? randIn(r, 0, 0.9f) * lo : hi + randIn(r, 0, 8);
    p.tb.setPosition(d * t);
    pairs.push_back(p);
  }
  return pairs;
}

}  // namespace boxpairs

#endif
