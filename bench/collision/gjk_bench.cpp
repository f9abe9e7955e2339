// GJK distance of box pairs: GjkCollisionState::distance against Bullet's btGjkPairDetector
// (btBoxShape with margin 0, btVoronoiSimplexSolver) on the same pairs in the same run.
//
// 10^4 pairs from the tests' generator (tests/src/collision/boxPairs.h): half extents 0.5 to 2,
// random rotations, separations 0 to 8 past touching, every fourth pair overlapping. A first pass
// checks that every distance agrees within 1e-3 + 1e-3 d (an overlapping pair counting as 0 on
// both sides; exit status 1 otherwise), then each side runs the whole batch, best of three. Our
// side computes the world-to-box inverses per pair as findClosestState does.
//
// Prints `gjk: ours <a> ns, bullet <b> ns, ratio <r>, agree <k>/<k>` (a and b per pair) and, for
// information, `epa2: <c> ns` (btGjkEpaSolver2::Distance on the same pairs). Target (ours/Bullet):
// at most 1.0.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "../../tests/src/collision/boxPairs.h"
#include "collision/boxConvex.h"
#include "collision/gjk.h"

namespace {

using boxpairs::BoxPair;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

btTransform bulletTransform(const MatrixF& m) {
  const btMatrix3x3 basis(m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9],
                          m.m[10]);
  return btTransform(basis, btVector3(m.m[3], m.m[7], m.m[11]));
}

struct Ours {
  std::vector<BoxConvex*> a, b;
  GjkCollisionState state;
  explicit Ours(const std::vector<BoxPair>& pairs) {
    for (const BoxPair& p : pairs) {
      a.push_back(new BoxConvex);
      a.back()->mSize = p.halfA;
      b.push_back(new BoxConvex);
      b.back()->mSize = p.halfB;
    }
  }
  ~Ours() {
    for (BoxConvex* c : a)
      delete c;
    for (BoxConvex* c : b)
      delete c;
  }
  F32 distance(const BoxPair& p, U32 i) {
    state.a = a[i];
    state.b = b[i];
    MatrixF ia = p.ta, ib = p.tb;
    ia.affineInverse();
    ib.affineInverse();
    return state.distance(p.ta, p.tb, 1.0e10f, &ia, &ib);
  }
};

struct Bullet {
  std::vector<btBoxShape*> a, b;
  std::vector<btTransform> ta, tb;
  btVoronoiSimplexSolver simplex;
  explicit Bullet(const std::vector<BoxPair>& pairs) {
    for (const BoxPair& p : pairs) {
      a.push_back(new btBoxShape(btVector3(p.halfA.x, p.halfA.y, p.halfA.z)));
      b.push_back(new btBoxShape(btVector3(p.halfB.x, p.halfB.y, p.halfB.z)));
      a.back()->setMargin(0);
      b.back()->setMargin(0);
      ta.push_back(bulletTransform(p.ta));
      tb.push_back(bulletTransform(p.tb));
    }
  }
  ~Bullet() {
    for (btBoxShape* s : a)
      delete s;
    for (btBoxShape* s : b)
      delete s;
  }
  // An overlap (no separated result) counts as 0.
  F32 distance(U32 i) {
    btGjkPairDetector detector(a[i], b[i], &simplex, nullptr);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta[i];
    input.m_transformB = tb[i];
    btPointCollector out;
    detector.getClosestPoints(input, out, nullptr);
    if (!out.m_hasResult || out.m_distance < 0)
      return 0.0f;
    return F32(out.m_distance);
  }
  F32 epa2(U32 i) {
    btGjkEpaSolver2::sResults results;
    if (!btGjkEpaSolver2::Distance(a[i], ta[i], b[i], tb[i], btVector3(1, 0, 0), results))
      return 0.0f;
    return F32(results.distance);
  }
};

template <typename F>
double bestOfThree(U32 n, F&& f) {
  double best = 1e30;
  volatile F32 sink = 0;
  for (int run = 0; run < 3; run++) {
    F32 sum = 0;
    const double t0 = now();
    for (U32 i = 0; i < n; i++)
      sum += f(i);
    best = std::min(best, now() - t0);
    sink = sink + sum;
  }
  return best / n * 1e9;
}

}  // namespace

int main() {
  const U32 n = 10000;
  const std::vector<BoxPair> pairs = boxpairs::makeBoxPairs(2026, n, false);
  Ours ours(pairs);
  Bullet bullet(pairs);

  U32 agree = 0;
  for (U32 i = 0; i < n; i++) {
    const F32 d0 = ours.distance(pairs[i], i);
    const F32 d1 = bullet.distance(i);
    const F32 mine = pairs[i].overlapping ? 0.0f : d0;
    const F32 theirs = pairs[i].overlapping ? 0.0f : d1;
    if (pairs[i].overlapping && (d0 > 1e-3f || d1 > 1e-3f))
      fprintf(stderr, "pair %u overlaps: ours %g, bullet %g\n", i, d0, d1);
    else if (fabsf(mine - theirs) <= 1e-3f + 1e-3f * theirs)
      agree++;
    else
      fprintf(stderr, "pair %u: ours %g, bullet %g\n", i, d0, d1);
  }

  const double a = bestOfThree(n, [&](U32 i) { return ours.distance(pairs[i], i); });
  const double b = bestOfThree(n, [&](U32 i) { return bullet.distance(i); });
  const double c = bestOfThree(n, [&](U32 i) { return bullet.epa2(i); });
  printf("gjk: ours %.0f ns, bullet %.0f ns, ratio %.2f, agree %u/%u\n", a, b, a / b, agree, n);
  printf("epa2: %.0f ns\n", c);
  return agree == n ? 0 : 1;
}
