// Convex brushes: processBrush on plane sets of 6, 24 and 64 planes (tangent planes of a sphere
// at random directions, closed by a box), and castRay through the processed brushes.
//
// Prints `process P=<p>: <a> us per brush, corners <c>` and `ray P=<p>: <r> ns per ray, hits <h>
// of <n>` (best of three runs). The corner search is cubic in the planes: a map's brushes have
// 6 to a few dozen. Targets: at most 50 us for a 24-plane brush and 1 us per ray at 24 planes.
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "collision/convexBrush.h"
#include "console/console.h"
#include "core/stringTable.h"
#include "math/mRandom.h"
#include "scene/sceneContainer.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<PlaneF> planeSet(U32 count, MRandomLCG& rand) {
  std::vector<PlaneF> planes;
  const PlaneF box[6] = {PlaneF(1, 0, 0, -15), PlaneF(-1, 0, 0, -15), PlaneF(0, 1, 0, -15),
                         PlaneF(0, -1, 0, -15), PlaneF(0, 0, 1, -15), PlaneF(0, 0, -1, -15)};
  for (const PlaneF& p : box)
    planes.push_back(p);
  while (planes.size() < count) {
    Point3F n(rand.randF() * 2 - 1, rand.randF() * 2 - 1, rand.randF() * 2 - 1);
    if (n.len() < 0.2f)
      continue;
    n.normalize();
    planes.push_back(PlaneF(n.x, n.y, n.z, -10));
  }
  return planes;
}

}  // namespace

int main() {
  _StringTable::create();
  Con::init();
  MRandomLCG rand(99);
  for (U32 count : {6u, 24u, 64u}) {
    const std::vector<PlaneF> planes = planeSet(count, rand);
    const U32 reps = count <= 24 ? 2000 : 100;
    double best = 1e30;
    U32 corners = 0;
    for (U32 run = 0; run < 3; run++) {
      const double t0 = now();
      for (U32 r = 0; r < reps; r++) {
        ConvexBrush brush;
        for (const PlaneF& p : planes)
          brush.addPlane(p);
        brush.processBrush();
        corners = brush.mFaces.mPoints.size();
      }
      best = std::min(best, (now() - t0) / reps);
    }
    printf("process P=%u: %.2f us per brush, corners %u\n", count, best * 1e6, corners);

    ConvexBrush brush;
    for (const PlaneF& p : planes)
      brush.addPlane(p);
    brush.processBrush();
    const U32 rays = 100000;
    std::vector<Point3F> ends(rays * 2);
    for (U32 i = 0; i < rays * 2; i++)
      ends[i].set(rand.randF() * 60 - 30, rand.randF() * 60 - 30, rand.randF() * 60 - 30);
    double bestRay = 1e30;
    U32 hits = 0;
    for (U32 run = 0; run < 3; run++) {
      hits = 0;
      const double t0 = now();
      for (U32 i = 0; i < rays; i++) {
        RayInfo info;
        hits += brush.castRay(ends[2 * i], ends[2 * i + 1], &info) ? 1 : 0;
      }
      bestRay = std::min(bestRay, (now() - t0) / rays);
    }
    printf("ray P=%u: %.1f ns per ray, hits %u of %u\n", count, bestRay * 1e9, hits, rays);
  }
  return 0;
}
