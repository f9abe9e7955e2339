// The depth partition as shadows and the paint projector use it: a 10 x 10 height-field patch of
// 200 triangles (all occluders, gently rolling, seen straight down) under a projection of
// radius 5 and depth 20. Each run fills a fresh list (not timed) and times depthPartition of the
// projection square, which includes the lazy sort it needs. Prints
// `depthPartition 200 polygons r=5: median <m> us, best <b> us, pieces <k>`.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "collision/depthSortList.h"

namespace {

F32 height(F32 x, F32 z) { return 10.0f + 0.6f * sinf(0.9f * x) * cosf(0.7f * z) + 0.05f * x; }

void fill(DepthSortList& list) {
  list.clear();
  MatrixF id(true);
  Point3F extent(10.0f, 20.0f, 10.0f);
  list.set(id, extent);
  list.setTransform(&id, Point3F(1, 1, 1));
  U32 idx[11][11];
  for (int i = 0; i <= 10; i++)
    for (int j = 0; j <= 10; j++) {
      const F32 x = -5.0f + i, z = -5.0f + j;
      idx[i][j] = list.addPoint(Point3F(x, height(x, z), z));
    }
  auto tri = [&](U32 a, U32 b, U32 c) {
    // Facing the viewer (normal y < 0) needs a clockwise turn in x and z.
    const Point3F& pa = list.mVertexList[a].point;
    const Point3F& pb = list.mVertexList[b].point;
    const Point3F& pc = list.mVertexList[c].point;
    if (PlaneF(pa, pb, pc).y > 0)
      std::swap(b, c);
    list.begin(0, 0);
    list.vertex(a);
    list.vertex(b);
    list.vertex(c);
    list.plane(a, b, c);
    list.end();
  };
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 10; j++) {
      tri(idx[i][j], idx[i + 1][j], idx[i + 1][j + 1]);
      tri(idx[i][j], idx[i + 1][j + 1], idx[i][j + 1]);
    }
}

}  // namespace

int main() {
  const Point3F square[4] = {Point3F(-5, 0, -5), Point3F(-5, 0, 5), Point3F(5, 0, 5),
                             Point3F(5, 0, -5)};
  DepthSortList list;
  Vector<ClippedPolyList::Poly> partition;
  Vector<Point3F> points;
  std::vector<double> times;
  U32 pieces = 0;
  for (int run = 0; run < 300; run++) {
    fill(list);
    partition.clear();
    points.clear();
    const auto t0 = std::chrono::steady_clock::now();
    list.depthPartition(square, 4, partition, points);
    const auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    pieces = partition.size();
  }
  if (list.mPolyList.size() < 200) {
    fprintf(stderr, "bench_projection: only %u polygons kept\n", list.mPolyList.size());
    return 1;
  }
  std::sort(times.begin(), times.end());
  printf("depthPartition 200 polygons r=5: median %.1f us, best %.1f us, pieces %u\n",
         times[times.size() / 2], times[0], pieces);
  return 0;
}
