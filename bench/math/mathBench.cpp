// 10 million MatrixF products and point transforms against the same operations in Eigen, in one
// run; prints the time ratios (engine / Eigen, so below 1 means the engine is faster).
//
// Both sides work on the same small ring of matrices and points so the data stays in cache and
// the loop measures arithmetic and call overhead: the engine reaches its product through the
// kernel pointer and the SDK's matrix library, as every caller does.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <Eigen/Dense>
#include <chrono>

#include "math/mMatrix.h"

namespace {

constexpr int kOps = 10000000;
constexpr int kRing = 64;

struct Data {
  MatrixF mats[kRing];
  Point3F pts[kRing];
  Eigen::Matrix4f emats[kRing];
  Eigen::Vector3f epts[kRing];
  Data() {
    for (int i = 0; i < kRing; ++i) {
      mats[i].set(Point3F(0.01f * i, -0.02f * i, 0.03f * i), Point3F((F32)i, 1.0f, -2.0f));
      pts[i].set(0.5f * i, 1.0f - i, 2.0f);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          emats[i](r, c) = mats[i](r, c);
      epts[i] = Eigen::Vector3f(pts[i].x, pts[i].y, pts[i].z);
    }
  }
};

Data& data() {
  static Data d;
  return d;
}

double engineMul() {
  Data& d = data();
  MatrixF acc(true);
  for (int i = 0; i < kOps; ++i) {
    MatrixF r;
    r.mul(d.mats[i & (kRing - 1)], d.mats[(i + 7) & (kRing - 1)]);
    acc.m[i & 15] += r.m[(i >> 4) & 15];
    benchmark::DoNotOptimize(r);
  }
  return acc.m[0];
}

double eigenMul() {
  Data& d = data();
  Eigen::Matrix4f acc = Eigen::Matrix4f::Identity();
  for (int i = 0; i < kOps; ++i) {
    Eigen::Matrix4f r = d.emats[i & (kRing - 1)] * d.emats[(i + 7) & (kRing - 1)];
    acc.data()[i & 15] += r.data()[(i >> 4) & 15];
    benchmark::DoNotOptimize(r);
  }
  return acc(0, 0);
}

double enginePoint() {
  Data& d = data();
  Point3F acc(0, 0, 0);
  for (int i = 0; i < kOps; ++i) {
    Point3F p;
    d.mats[i & (kRing - 1)].mulP(d.pts[(i + 3) & (kRing - 1)], &p);
    acc += p;
    benchmark::DoNotOptimize(p);
  }
  return acc.x;
}

double eigenPoint() {
  Data& d = data();
  Eigen::Vector3f acc = Eigen::Vector3f::Zero();
  for (int i = 0; i < kOps; ++i) {
    const Eigen::Matrix4f& m = d.emats[i & (kRing - 1)];
    Eigen::Vector3f p = m.topLeftCorner<3, 3>() * d.epts[(i + 3) & (kRing - 1)] +
                        m.topRightCorner<3, 1>();
    acc += p;
    benchmark::DoNotOptimize(p);
  }
  return acc.x();
}

double seconds(double (*fn)()) {
  const auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(fn());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MatrixMul(benchmark::State& state) {
  double e = 0, g = 0;
  for (auto _ : state) {
    e = seconds(engineMul);
    g = seconds(eigenMul);
  }
  state.counters["engine_s"] = e;
  state.counters["eigen_s"] = g;
  state.counters["ratio"] = e / g;
  printf("MatrixF::mul x %d: engine %.3f s, Eigen %.3f s, ratio engine/Eigen %.2f\n", kOps, e, g,
         e / g);
}

void BM_PointTransform(benchmark::State& state) {
  double e = 0, g = 0;
  for (auto _ : state) {
    e = seconds(enginePoint);
    g = seconds(eigenPoint);
  }
  state.counters["engine_s"] = e;
  state.counters["eigen_s"] = g;
  state.counters["ratio"] = e / g;
  printf("MatrixF::mulP x %d: engine %.3f s, Eigen %.3f s, ratio engine/Eigen %.2f\n", kOps, e, g,
         e / g);
}

BENCHMARK(BM_MatrixMul)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointTransform)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
