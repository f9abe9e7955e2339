// Mesh collision queries against Bullet's btConvexHullShape on the same data (Debian's
// libbullet-dev; the program never uses it).
//
// Hull rays: a closed "globe" of 8 segments and 4 rings (26 vertices, 32 hull planes) and 4096
// fixed random segments around it, about half of them hitting; ours is
// TSMesh::castRayAgainstConvexHull (the hull built before timing), Bullet's is
// btCollisionWorld::rayTestSingle on a btConvexHullShape of the same vertices (margin 0).
// Support: one frame of 1,000 random points on a sphere and 4096 fixed directions; ours is
// TSMesh::support, Bullet's localGetSupportingVertex on a btConvexHullShape of the same points.
//
// Prints "ns per hull ray: X", "ns per support: Y", "ratio hullray/bullet: R1" and
// "ratio support/bullet: R2". Targets: R1 <= 1.0, R2 <= 1.5. Best of five batches.
#include <math.h>
#include <stdio.h>

#include <btBulletCollisionCommon.h>

#include <chrono>
#include <random>
#include <vector>

#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "scene/sceneContainer.h"
#include "shapes/tsMesh.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A mesh over arrays the bench owns (a shape would own them in its block).
struct BenchMesh {
  std::vector<TSVert> verts;
  std::vector<U16> indices;
  TSDrawPrimitive prim = {0, 0, 0};
  TSMesh mesh;
  void bind() {
    mesh.vertexArray.set(verts.data(), U32(verts.size()));
    TSMesh::vertexCount += S32(verts.size());  // the destructor takes them off again
    mesh.vertsInFrame = S32(verts.size());
    mesh.vertexFrames = 1;
    prim.firstIndex = 0;
    prim.indexCount = S16(indices.size());
    prim.materialWord = TSDrawPrimitive::Triangles;
    mesh.drawPrims.set(&prim, indices.empty() ? 0 : 1);
    mesh.indexArray.set(indices.data(), U32(indices.size()));
  }
};

void addVert(BenchMesh& m, F32 x, F32 y, F32 z) {
  TSVert v;
  v.vertPoint.set(x, y, z);
  v.vertNormal.set(0, 0, 1);
  m.verts.push_back(v);
}

// Poles and rings - 1 rings of `segments` points; triangles wound so that (p2 - p0) x (p1 - p0)
// points out (the engine's clockwise-from-outside winding).
void globe(BenchMesh& m, int segments, int rings) {
  addVert(m, 0, 0, 1);
  for (int j = 1; j < rings; j++)
    for (int i = 0; i < segments; i++) {
      const double phi = M_PI * j / rings, a = 2 * M_PI * i / segments;
      addVert(m, F32(sin(phi) * cos(a)), F32(sin(phi) * sin(a)), F32(cos(phi)));
    }
  addVert(m, 0, 0, -1);
  const int bottom = int(m.verts.size()) - 1;
  auto ring = [&](int j, int i) { return 1 + (j - 1) * segments + (i % segments); };
  auto tri = [&](int a, int b, int c) {
    const Point3F& p0 = m.verts[a].vertPoint;
    const Point3F& p1 = m.verts[b].vertPoint;
    const Point3F& p2 = m.verts[c].vertPoint;
    Point3F n;
    mCross(p2 - p0, p1 - p0, &n);
    if (mDot(n, p0) < 0)
      std::swap(b, c);
    m.indices.insert(m.indices.end(), {U16(a), U16(b), U16(c)});
  };
  for (int i = 0; i < segments; i++) {
    tri(0, ring(1, i), ring(1, i + 1));
    tri(bottom, ring(rings - 1, i + 1), ring(rings - 1, i));
    for (int j = 1; j + 1 < rings; j++) {
      tri(ring(j, i), ring(j + 1, i), ring(j + 1, i + 1));
      tri(ring(j, i), ring(j + 1, i + 1), ring(j, i + 1));
    }
  }
}

btConvexHullShape* bulletHull(const BenchMesh& m) {
  btConvexHullShape* hull = new btConvexHullShape;
  for (const TSVert& v : m.verts)
    hull->addPoint(btVector3(v.vertPoint.x, v.vertPoint.y, v.vertPoint.z), false);
  hull->recalcLocalAabb();
  hull->setMargin(0);
  return hull;
}

constexpr int kCount = 4096;

}  // namespace

int main() {
  if (StringTable == nullptr)
    _StringTable::create();
  FrameAllocator::startUp(1024 * 1024);  // the support query's scratch

  BenchMesh ball;
  globe(ball, 8, 4);
  ball.bind();
  ball.mesh.buildConvexHull();
  if (ball.mesh.hullPlanesPerFrame != 32) {
    fprintf(stderr, "bench_shape_collision: the hull has %d planes, not 32\n",
            ball.mesh.hullPlanesPerFrame);
    return 1;
  }
  btConvexHullShape* ballHull = bulletHull(ball);
  btCollisionObject object;
  object.setCollisionShape(ballHull);
  btTransform identity;
  identity.setIdentity();
  object.setWorldTransform(identity);

  BenchMesh cloud;
  std::mt19937 rng(2026);
  std::normal_distribution<float> gauss;
  for (int i = 0; i < 1000; i++) {
    Point3F p(gauss(rng), gauss(rng), gauss(rng));
    p.normalize();
    addVert(cloud, p.x, p.y, p.z);
  }
  cloud.bind();
  btConvexHullShape* cloudHull = bulletHull(cloud);

  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  std::vector<Point3F> starts, ends, dirs;
  for (int i = 0; i < kCount; i++) {
    // From a shell around the globe towards a point near it.
    Point3F s(gauss(rng), gauss(rng), gauss(rng));
    s.normalize();
    starts.push_back(s * 3.0f);
    ends.push_back(Point3F(u(rng), u(rng), u(rng)) * 0.6f);
    dirs.push_back(Point3F(gauss(rng), gauss(rng), gauss(rng)));
  }

  double ourRay = 1e30, theirRay = 1e30, ourSupport = 1e30, theirSupport = 1e30;
  int ourHits = 0, theirHits = 0;
  F32 sink = 0;
  for (int run = 0; run < 5; run++) {
    ourHits = theirHits = 0;
    double t0 = now();
    for (int i = 0; i < kCount; i++) {
      RayInfo info;
      if (ball.mesh.castRayAgainstConvexHull(0, starts[i], ends[i], &info)) {
        ourHits++;
        sink += info.t;
      }
    }
    double t1 = now();
    for (int i = 0; i < kCount; i++) {
      const btVector3 a(starts[i].x, starts[i].y, starts[i].z), b(ends[i].x, ends[i].y, ends[i].z);
      btCollisionWorld::ClosestRayResultCallback cb(a, b);
      btTransform from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b);
      btCollisionWorld::rayTestSingle(from, to, &object, ballHull, identity, cb);
      if (cb.hasHit()) {
        theirHits++;
        sink += F32(cb.m_closestHitFraction);
      }
    }
    double t2 = now();
    for (int i = 0; i < kCount; i++) {
      F32 best = -1e9f;
      Point3F p(0, 0, 0);
      cloud.mesh.support(0, dirs[i], &best, &p);
      sink += p.x;
    }
    double t3 = now();
    for (int i = 0; i < kCount; i++) {
      const btVector3 p =
          cloudHull->localGetSupportingVertex(btVector3(dirs[i].x, dirs[i].y, dirs[i].z));
      sink += F32(p.x());
    }
    double t4 = now();
    ourRay = std::min(ourRay, t1 - t0);
    theirRay = std::min(theirRay, t2 - t1);
    ourSupport = std::min(ourSupport, t3 - t2);
    theirSupport = std::min(theirSupport, t4 - t3);
  }
  printf("hull ray hits: %d of %d (bullet %d)\n", ourHits, kCount, theirHits);
  printf("ns per hull ray: %.1f\n", ourRay / kCount * 1e9);
  printf("bullet ns per hull ray: %.1f\n", theirRay / kCount * 1e9);
  printf("ns per support: %.1f\n", ourSupport / kCount * 1e9);
  printf("bullet ns per support: %.1f\n", theirSupport / kCount * 1e9);
  printf("ratio hullray/bullet: %.3f\n", ourRay / theirRay);
  printf("ratio support/bullet: %.3f\n", ourSupport / theirSupport);
  fprintf(stderr, "(%g)\n", double(sink));
  delete ballHull;
  delete cloudHull;
  return 0;
}
