// Shape collision queries of shape instances on the tool's shapes: poly lists through the
// collision layer's concrete list under a scaled list transform, ray casts over several
// objects and nodes, features, support and bounds in query space, visibility and detail
// bounds; the hull cast and support against Bullet's btConvexHullShape (a test-only peer).
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <random>

#include "collideFixtures.h"
#include "collision/concretePolyList.h"
#include "collision/convex.h"
#include "scene/sceneContainer.h"

namespace stest {
namespace {

TSShape* diskShape(const char* name) {
  return readBytes(readFile(ShapeDisc::disc->path(std::string("shapes/") + name + ".dts")));
}

// node transform x v for every vertex of frame 0 of every mesh of detail dl, in object order.
std::vector<Point3F> posedVertices(const Shaped& s, S32 dl, const MatrixF& pre) {
  std::vector<Point3F> out;
  const TSShape::Detail& d = s.shape->details[U32(dl)];
  const S32 first = s.shape->subShapeFirstObject[U32(d.subShape)];
  for (S32 o = first; o < first + s.shape->subShapeNumObjects[U32(d.subShape)]; o++) {
    TSMesh* mesh = s.mesh(o, d.objectDetail);
    if (!mesh)
      continue;
    MatrixF m = pre;
    m.mul(s.si->mNodeTransforms[U32(s.shape->objects[U32(o)].nodeIndex)]);
    for (S32 i = 0; i < mesh->vertsInFrame; i++) {
      Point3F p;
      m.mulP(mesh->vertexArray[U32(i)].vertPoint, &p);
      out.push_back(p);
    }
  }
  return out;
}

void expectNear(const Point3F& a, const Point3F& b, F32 tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST_F(Shapes, PolyListPointsAreListTransformTimesScaleTimesNodeTimesVertex) {
  Shaped s(diskShape("twoDetails"));  // detail 0: body on "near", arm on the rotated "nearArm"
  ASSERT_TRUE(s.si);
  ConcretePolyList list;
  MatrixF t(Point3F(0.3f, -0.2f, 1.1f));
  t.setPosition(Point3F(5, -2, 0.5f));
  const Point3F scale(2.0f, 0.5f, 3.0f);
  list.setTransform(&t, scale);
  ASSERT_TRUE(s.si->buildPolyList(&list, 0));

  MatrixF ts = t;
  for (int r = 0; r < 3; r++) {
    ts.m[4 * r] *= scale.x;
    ts.m[4 * r + 1] *= scale.y;
    ts.m[4 * r + 2] *= scale.z;
  }
  const std::vector<Point3F> want = posedVertices(s, 0, ts);
  ASSERT_EQ(list.mVertexList.size(), want.size());
  for (size_t i = 0; i < want.size(); i++)
    expectNear(list.mVertexList[U32(i)], want[i], 1e-5f, "point " + std::to_string(i));
  // One running surface key over both objects.
  for (U32 p = 0; p < list.mPolyList.size(); p++)
    EXPECT_EQ(list.mPolyList[p].surfaceKey, p);
  MatrixF back;
  Point3F backScale;
  list.getTransform(&back, &backScale);
  EXPECT_EQ(memcmp(back.m, t.m, sizeof(t.m)), 0) << "the list's transform is restored";
  EXPECT_EQ(backScale, scale);
}

TEST_F(Shapes, FeaturesSupportAndBoundsOfTwoNodesAreInQuerySpace) {
  Shaped s(diskShape("twoDetails"));
  ASSERT_TRUE(s.si);
  MatrixF mat(Point3F(0.0f, 0.4f, -0.7f));
  mat.setPosition(Point3F(1, 2, 3));
  ConvexFeature cf;
  ASSERT_TRUE(s.si->getFeatures(mat, Point3F(0, 0, 1), &cf, 0));
  const std::vector<Point3F> want = posedVertices(s, 0, mat);
  ASSERT_EQ(cf.mVertexList.size(), want.size());
  for (size_t i = 0; i < want.size(); i++)
    expectNear(cf.mVertexList[U32(i)], want[i], 1e-5f, "feature vertex " + std::to_string(i));

  // Support: the farthest posed vertex, whichever node it hangs on.
  const std::vector<Point3F> posed = posedVertices(s, 0, MatrixF(true));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int i = 0; i < 200; i++) {
    const Point3F v(u(rng), u(rng), u(rng));
    F32 best = -1e30f;
    for (const Point3F& p : posed)
      best = std::max(best, mDot(p, v));
    const Point3F got = s.si->support(v, 0);
    EXPECT_NEAR(mDot(got, v), best, 1e-5f) << "direction " << g3(v);
  }

  Box3F box;
  s.si->computeBounds(0, box);
  Box3F expect(1e31f, 1e31f, 1e31f, -1e31f, -1e31f, -1e31f);
  for (const Point3F& p : posed) {
    expect.min.setMin(p);
    expect.max.setMax(p);
  }
  expectNear(box.min, expect.min, 1e-5f, "bounds min");
  expectNear(box.max, expect.max, 1e-5f, "bounds max");
}

TEST_F(Shapes, RayCastOverObjectsKeepsTheNearestAndOfEqualTTheLater) {
  // Squares across the segment (0.2, 0.3, 0) -> (0.2, 0.3, 10) at the heights of their nodes.
  // "turned" lies in its node's plane y = 0 and a quarter turn about x lays it flat at z = 4.
  MeshDesc upright;
  upright.vertices = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
  upright.prims.push_back({"triangles", 1, {0, 1, 2, 0, 2, 3}});
  NodeDesc base{"base", ""}, at7{"at7", "base"}, at4{"at4", "base"}, at9{"at9", "base"};
  at7.trans = {0, 0, 7};
  at4.trans = {0, 0, 4};
  at4.rot[0] = 0.70710677;
  at4.rot[3] = 0.70710677;
  at9.trans = {0, 0, 9};
  const std::string json = shapeJson(
      {base, at7, at4, at9},
      {{"Col-a", "at7", {"flat"}}, {"Col-b", "at4", {"turned"}}, {"Col-c", "at9", {"flat"}}},
      {{"flat", squareAt(0.0)}, {"turned", upright}});
  Shaped s(fromJson(json));
  ASSERT_TRUE(s.si);
  ASSERT_EQ(s.shape->subShapeNumObjects[0], 3);
  const Point3F a(0.2f, 0.3f, 0), b(0.2f, 0.3f, 10);
  RayInfo info;
  info.flag = true;
  ASSERT_TRUE(s.si->castRay(a, b, &info, 0));
  // The stored rotation is 16-bit: the turned square is level to within about 1e-4.
  EXPECT_NEAR(info.t, 0.4f, 1e-5f);
  EXPECT_EQ(info.material, 1u);
  expectNear(info.point, Point3F(0.2f, 0.3f, 4), 1e-4f, "the point in query space");
  EXPECT_NEAR(fabsf(info.normal.z), 4.0f, 1e-3f) << g3(info.normal);
  EXPECT_NEAR(info.normal.x, 0.0f, 1e-3f);
  EXPECT_NEAR(info.normal.y, 0.0f, 1e-3f) << "turned back by the node's rotation";
  EXPECT_TRUE(s.si->castRay(a, b, nullptr, 0)) << "without info: the first hit answers";
  // Nothing along the segment: false, info untouched.
  RayInfo miss;
  miss.flag = true;
  miss.t = 0.25f;
  EXPECT_FALSE(s.si->castRay(Point3F(5, 5, 0), Point3F(5, 5, 10), &miss, 0));
  EXPECT_EQ(miss.t, 0.25f);

  // Of two hits at the same t, the later object's.
  const std::string same = shapeJson(
      {{"root", ""}}, {{"Col-a", "root", {"m0"}}, {"Col-b", "root", {"m1"}}},
      {{"m0", squareAt(4.0, 1.0, 0)}, {"m1", squareAt(4.0, 1.0, 1)}});
  Shaped t(fromJson(same));
  ASSERT_TRUE(t.si);
  RayInfo tie;
  tie.flag = true;
  ASSERT_TRUE(t.si->castRay(a, b, &tie, 0));
  EXPECT_NEAR(tie.t, 0.4f, 1e-6f);
  EXPECT_EQ(tie.material, 1u);
}

TEST_F(Shapes, BarelyVisibleObjectsAreLeftOutExceptFromBounds) {
  for (double vis : {0.01, 0.0}) {
    ObjectDesc faint{"Col-a", "root", {"m"}};
    faint.visibility = vis;
    Shaped s(fromJson(shapeJson({{"root", ""}}, {faint}, {{"m", squareAt(2.0)}})));
    ASSERT_TRUE(s.si) << vis;
    ASSERT_EQ(s.si->mMeshObjects[0].visible, F32(vis));
    ConcretePolyList list;
    EXPECT_FALSE(s.si->buildPolyList(&list, 0)) << vis;
    EXPECT_TRUE(list.isEmpty());
    RayInfo info;
    info.flag = true;
    EXPECT_FALSE(s.si->castRay(Point3F(0, 0, 0), Point3F(0, 0, 5), &info, 0)) << vis;
    ConvexFeature cf;
    EXPECT_FALSE(s.si->getFeatures(MatrixF(true), Point3F(0, 0, 1), &cf, 0)) << vis;
    EXPECT_TRUE(cf.mVertexList.empty());
    EXPECT_EQ(s.si->support(Point3F(0, 0, 1), 0), Point3F(0, 0, 0)) << vis;
    Box3F box;
    s.si->computeBounds(0, box);
    EXPECT_EQ(box.min, Point3F(-1, -1, 2)) << vis;
    EXPECT_EQ(box.max, Point3F(1, 1, 2)) << vis;
  }
}

TEST_F(Shapes, DetailsWithoutObjectsOrOutsideTheShapeAnswerNothing) {
  // Two roots: sub-shape 1 ("empty") has no objects; detail 1 shows it.
  const std::string json =
      "{\"version\": 25, \"nodes\": [{\"name\": \"full\", \"parent\": null}, {\"name\": "
      "\"empty\", \"parent\": null}], \"objects\": [{\"name\": \"Col-a\", \"node\": \"full\", "
      "\"meshes\": [\"m\"]}], \"details\": [{\"name\": \"Collision-1\", \"size\": -1}, "
      "{\"name\": \"Collision-2\", \"subShape\": 1, \"size\": -1}], \"meshes\": {\"m\": " +
      meshJson(squareAt(1.0)) + "}, \"materials\": [{\"name\": \"stone\", \"flags\": 0}]}";
  Shaped s(fromJson(json));
  ASSERT_TRUE(s.si);
  ASSERT_EQ(s.shape->subShapeNumObjects[1], 0);
  for (S32 dl : {1, -1, 2, 1000, -7}) {
    ConcretePolyList list;
    MatrixF t(true);
    t.setPosition(Point3F(3, 4, 5));
    list.setTransform(&t, Point3F(2, 2, 2));
    EXPECT_FALSE(s.si->buildPolyList(&list, dl)) << dl;
    EXPECT_TRUE(list.isEmpty()) << dl;
    MatrixF back;
    Point3F scale;
    list.getTransform(&back, &scale);
    EXPECT_EQ(back.getPosition(), Point3F(3, 4, 5)) << dl;
    EXPECT_EQ(scale, Point3F(2, 2, 2)) << dl;
    RayInfo info;
    info.flag = true;
    EXPECT_FALSE(s.si->castRay(Point3F(0, 0, 0), Point3F(0, 0, 5), &info, dl)) << dl;
    EXPECT_FALSE(s.si->castRay(Point3F(0, 0, 0), Point3F(0, 0, 5), nullptr, dl)) << dl;
    ConvexFeature cf;
    EXPECT_FALSE(s.si->getFeatures(MatrixF(true), Point3F(0, 0, 1), &cf, dl)) << dl;
    EXPECT_EQ(s.si->support(Point3F(0, 0, 1), dl), Point3F(0, 0, 0)) << dl;
    Box3F box(7, 7, 7, 8, 8, 8);
    s.si->computeBounds(dl, box);
    if (dl == 1) {
      EXPECT_EQ(box.min, Point3F(1e31f, 1e31f, 1e31f)) << "no meshes: the inverted box";
      EXPECT_EQ(box.max, Point3F(-1e31f, -1e31f, -1e31f));
    } else {
      EXPECT_EQ(box.min, Point3F(7, 7, 7)) << dl << ": untouched";
    }
    if (dl == 1) {
      ASSERT_TRUE(s.shape->getAccelerator(dl)) << "no faces: an accelerator with no vertices";
      EXPECT_EQ(s.shape->getAccelerator(dl)->vertexCount, 0);
    } else {
      EXPECT_EQ(s.shape->getAccelerator(dl), nullptr) << dl;
    }
    EXPECT_EQ(s.shape->buildConvexHull(dl), dl == 1) << dl;
  }
  // Detail 0 does answer.
  RayInfo info;
  info.flag = true;
  EXPECT_TRUE(s.si->castRay(Point3F(0, 0, 0), Point3F(0, 0, 5), &info, 0));
}

// ---- against Bullet ----------------------------------------------------------------------

btTransform toBullet(const MatrixF& m) {
  btTransform t;
  t.setBasis(btMatrix3x3(m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]));
  t.setOrigin(btVector3(m.m[3], m.m[7], m.m[11]));
  return t;
}

TEST_F(Shapes, HullCastAndSupportAgreeWithBulletsConvexHull) {
  NodeDesc node{"globeNode", ""};
  node.trans = {0.5, -0.25, 0.3};
  node.rot[2] = 0.38268343;  // 45 degrees about z
  node.rot[3] = 0.92387953;
  Shaped s(fromJson(shapeJson({node}, {{"Col-globe", "globeNode", {"g"}}},
                              {{"g", globe(10, 7, 1.0)}})));
  ASSERT_TRUE(s.si);
  TSMesh* mesh = s.mesh(0);
  ASSERT_TRUE(mesh);
  const MatrixF& nodeT = s.si->mNodeTransforms[0];

  btConvexHullShape hull;
  for (S32 i = 0; i < mesh->vertsInFrame; i++) {
    const Point3F& p = mesh->vertexArray[U32(i)].vertPoint;
    hull.addPoint(btVector3(p.x, p.y, p.z), false);
  }
  hull.recalcLocalAabb();
  hull.setMargin(0);
  btCollisionObject object;
  object.setCollisionShape(&hull);
  const btTransform world = toBullet(nodeT);
  object.setWorldTransform(world);

  ASSERT_TRUE(mesh->buildConvexHull());
  EXPECT_EQ(mesh->hullPlanesPerFrame, 2 * 10 + 10 * 5);
  MatrixF inv = nodeT;
  inv.inverse();
  // Points on two hull planes at once (within 1e-3) lie on an edge, where the peer's
  // iterative cast and the exact plane test may part.
  auto onEdge = [&](const Point3F& q) {
    Point3F local;
    inv.mulP(q, &local);
    int planes = 0;
    for (S32 i = 0; i < mesh->hullPlanesPerFrame; i++)
      planes += fabsf(mDot(mesh->hullNormals[U32(i)], local) - mesh->hullConstants[U32(i)]) < 1e-3f;
    return planes >= 2;
  };
  auto inside = [&](const Point3F& q) {
    Point3F local;
    inv.mulP(q, &local);
    for (S32 i = 0; i < mesh->hullPlanesPerFrame; i++)
      if (mDot(mesh->hullNormals[U32(i)], local) - mesh->hullConstants[U32(i)] > 0)
        return false;
    return true;
  };

  // The exact oracle: every plane through three of the vertices that has all of them behind it
  // (in double), clipped against the segment in double. Bullet's own hull computer moves the
  // vertices (by up to about 3e-4 here) and its iterative ray cast on the btConvexHullShape
  // (rayTestSingle) stops short of the surface by up to about 0.01 units, so the peer is held to
  // hit or miss away from the surface (+-0.02) and to that looser distance.
  struct Plane {
    double n[3], d;  // n . x + d > 0 outside
  };
  std::vector<Plane> planes;
  const S32 nv = mesh->vertsInFrame;
  auto pt = [&](S32 i) { return mesh->vertexArray[U32(i)].vertPoint; };
  for (S32 i = 0; i < nv; i++)
    for (S32 j = i + 1; j < nv; j++)
      for (S32 k = j + 1; k < nv; k++) {
        const Point3F pa = pt(i), pb = pt(j), pc = pt(k);
        const double e1[3] = {double(pb.x) - pa.x, double(pb.y) - pa.y, double(pb.z) - pa.z};
        const double e2[3] = {double(pc.x) - pa.x, double(pc.y) - pa.y, double(pc.z) - pa.z};
        Plane p = {{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                    e1[0] * e2[1] - e1[1] * e2[0]}, 0};
        const double l = sqrt(p.n[0] * p.n[0] + p.n[1] * p.n[1] + p.n[2] * p.n[2]);
        if (l < 1e-9)
          continue;
        for (double& x : p.n)
          x /= l;
        p.d = -(p.n[0] * pa.x + p.n[1] * pa.y + p.n[2] * pa.z);
        int above = 0, below = 0;
        for (S32 m = 0; m < nv; m++) {
          const Point3F q = pt(m);
          const double dq = p.n[0] * q.x + p.n[1] * q.y + p.n[2] * q.z + p.d;
          above += dq > 1e-9;
          below += dq < -1e-9;
        }
        if (above && below)
          continue;
        if (above)  // all in front: turn it round
          p = {{-p.n[0], -p.n[1], -p.n[2]}, -p.d};
        planes.push_back(p);
      }
  ASSERT_GE(planes.size(), size_t(mesh->hullPlanesPerFrame));
  auto exactCast = [&](const Point3F& a, const Point3F& b, double grow, double* t) {
    Point3F la, lb;
    inv.mulP(a, &la);
    inv.mulP(b, &lb);
    double enter = 0, exit = 1;
    bool entered = false;
    for (const Plane& p : planes) {
      const double d1 = p.n[0] * la.x + p.n[1] * la.y + p.n[2] * la.z + p.d - grow;
      const double d2 = p.n[0] * lb.x + p.n[1] * lb.y + p.n[2] * lb.z + p.d - grow;
      if (d1 > 0 && d2 > 0)
        return false;
      if (d1 > 0) {
        enter = std::max(enter, d1 / (d1 - d2));
        entered = true;
      } else if (d2 > 0) {
        exit = std::min(exit, d1 / (d1 - d2));
      }
    }
    *t = enter;
    return entered && enter <= exit;
  };

  std::mt19937 rng(1973);
  std::uniform_real_distribution<float> u(-2.5f, 2.5f);
  int hits = 0, compared = 0, peerCompared = 0, peerMismatches = 0;
  for (int i = 0; i < 3000; i++) {
    const Point3F a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
    if (inside(a))
      continue;  // a segment starting inside has no hull hit
    RayInfo info;
    const bool ours = s.si->castRay(a, b, &info, 0);
    double exactT = 0, unused = 0;
    const bool exact = exactCast(a, b, 0.0, &exactT);
    if ((ours && onEdge(info.point)) || (exact && onEdge(a + (b - a) * F32(exactT))))
      continue;
    compared++;
    ASSERT_EQ(ours, exact) << "segment " << i << ": " << g3(a) << " -> " << g3(b);
    if (ours) {
      hits++;
      EXPECT_NEAR(info.t, exactT, 1e-4) << "segment " << i;
    }

    btCollisionWorld::ClosestRayResultCallback cb(btVector3(a.x, a.y, a.z),
                                                  btVector3(b.x, b.y, b.z));
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(cb.m_rayFromWorld);
    to.setOrigin(cb.m_rayToWorld);
    btCollisionWorld::rayTestSingle(from, to, &object, &hull, world, cb);
    if (exactCast(a, b, 0.02, &unused) != exactCast(a, b, -0.02, &unused))
      continue;  // grazing within the peer's tolerance
    peerCompared++;
    // The peer's hit point lies on our hull's surface or just outside it, within its cast's
    // tolerance; its GJK cast now and then reports a hit well outside (counted, at most 1%).
    bool agrees = cb.hasHit() == ours;
    if (agrees && ours) {
      const Point3F q = a + (b - a) * F32(cb.m_closestHitFraction);
      Point3F local;
      inv.mulP(q, &local);
      F32 outside = -1e9f;
      for (S32 k = 0; k < mesh->hullPlanesPerFrame; k++)
        outside = std::max(outside, mDot(mesh->hullNormals[U32(k)], local) -
                                        mesh->hullConstants[U32(k)]);
      agrees = outside > -1e-3f && outside < 0.012f;
    }
    peerMismatches += !agrees;
  }
  EXPECT_GT(compared, 2500);
  EXPECT_GT(peerCompared, 2000);
  EXPECT_LE(peerMismatches, peerCompared / 100) << "of " << peerCompared;
  EXPECT_GT(hits, 400);

  // Support: the same point as the peer's supporting vertex, in query space.
  std::uniform_real_distribution<float> dir(-1, 1);
  for (int i = 0; i < 1000; i++) {
    const Point3F v(dir(rng), dir(rng), dir(rng));
    const Point3F ours = s.si->support(v, 0);
    Point3F localV;
    inv.mulV(v, &localV);
    const btVector3 sv = hull.localGetSupportingVertexWithoutMargin(
        btVector3(localV.x, localV.y, localV.z));
    Point3F theirs;
    nodeT.mulP(Point3F(sv.x(), sv.y(), sv.z()), &theirs);
    if ((ours - theirs).len() > 1e-5f) {  // only a near tie may choose another vertex
      EXPECT_NEAR(mDot(ours, v), mDot(theirs, v), 1e-5f) << "direction " << i << " " << g3(v);
    }
  }
}

}  // namespace
}  // namespace stest
