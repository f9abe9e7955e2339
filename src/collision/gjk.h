// GjkCollisionState: the distance between two convexes by the Gilbert-Johnson-Keerthi algorithm,
// with Johnson's distance sub-algorithm over a simplex of at most four points.
//
// Each convex is known only through its support function: the direction -v (v the current
// separating vector, world space) is carried into A's own scaled space by the rotation-and-scale
// part of the world-to-A transform, A answers a point there (kept in mAsupport), and the point is
// carried back by A's transform; B does the same with +v. The simplex point is A's world point
// minus B's.
//
// Caches: det[s][i] is the sub-determinant of point i within the subset mask s, dp[i][j] the dot
// product of simplex points i and j. Adding a point computes only the entries of the subsets that
// contain it, so a step costs a fixed amount whatever the simplex; the whole state is one
// fixed-size record allocated once per pair.
//
// distance ends with one of: a converged separation (within rel_error of the lower bound mu);
// a separation of at most sTolerance (touching); mu above the far limit (returned at once, the
// state keeping the separation it had); 0 for overlapping convexes whose simplex reached four
// points; or, after an irregular end (a repeated point, a sixteenth iteration, no valid subset),
// the current separation, an upper bound. Every call starts afresh from the zero-direction
// support points.
#ifndef KALVO_COLLISION_GJK_H
#define KALVO_COLLISION_GJK_H

#include "collision/convex.h"

struct Collision;

class GjkCollisionState : public CollisionState {
public:
  Point3F mAsupport[4];  // A's support points, A's own scaled space
  Point3F mBsupport[4];  // B's support points, B's own scaled space
  Point3F y[4];          // simplex points, world space
  S32 bits = 0;          // the current simplex
  S32 all_bits = 0;      // the current simplex plus the newest point
  F32 det[16][4];
  F32 dp[4][4];
  S32 last = 0;
  S32 last_bit = 0;

  // Statistics: iterations of the current call, irregular ends overall. Nothing reads them.
  static U32 num_iterations;
  static U32 num_irregularities;

  GjkCollisionState();

  void swap() override;
  void set(Convex* aa, Convex* bb, const MatrixF& a2w, const MatrixF& b2w) override;
  F32 distance(const MatrixF& a2w, const MatrixF& b2w, F32 dontCareDist,
               const MatrixF* w2a = nullptr, const MatrixF* w2b = nullptr) override;
  void render() override;

  // Separating vector and separation from the two zero-direction support points.
  void reset(const MatrixF& a2w, const MatrixF& b2w);
  // Point and normal (normalised) of a record from the current simplex; object is B's.
  void getCollisionInfo(const MatrixF& a2w, Collision* info);
  // The closest points in A's and B's own spaces.
  void getClosestPoints(Point3F& p1, Point3F& p2);
  // True when the convexes overlap.
  bool intersect(const MatrixF& a2w, const MatrixF& b2w);

  void nextBit();
  bool degenerate(const Point3F& w);
  bool closest(Point3F& v);
  bool valid(S32 s);
  void compute_vector(S32 bits, Point3F& v);
  void compute_det();

private:
  // w = A's support point for -v minus B's for +v, both in world space, stored at `last`.
  Point3F supportPoint(const Point3F& v, const MatrixF& a2w, const MatrixF& b2w,
                       const MatrixF& w2a, const MatrixF& w2b);
};

// Debug drawing: three axis segments of half-length 0.1 at p.
void renderCross(const Point3F& p);

#endif
