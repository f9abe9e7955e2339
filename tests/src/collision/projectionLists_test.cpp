// The projection lists: the clipped list against an independent polygon clipper, the depth
// partition against a point-sample oracle, and the concrete list and plane extractor on
// hand-made geometry.
#include <math.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "collision/clippedPolyList.h"
#include "collision/concretePolyList.h"
#include "collision/depthSortList.h"
#include "collision/planeExtractorPolyList.h"

namespace {

using Poly3 = std::vector<Point3F>;

// Hands one polygon to a list as producers do, its plane through its first three corners.
void addPoly(AbstractPolyList& list, const Poly3& corners, U32 material = 0) {
  std::vector<U32> idx;
  for (const Point3F& p : corners)
    idx.push_back(list.addPoint(p));
  list.begin(material, 0);
  for (U32 i : idx)
    list.vertex(i);
  if (idx.size() >= 3)
    list.plane(idx[0], idx[1], idx[2]);
  list.end();
}

void identity(AbstractPolyList& list) {
  MatrixF m(true);
  list.setTransform(&m, Point3F(1, 1, 1));
}

F32 area3(const Poly3& p) {
  Point3F sum(0, 0, 0);
  for (size_t i = 0; i < p.size(); i++) {
    Point3F c;
    mCross(p[i], p[(i + 1) % p.size()], &c);
    sum += c;
  }
  return 0.5f * sum.len();
}

// Area in x and z (list space of a projection).
F32 areaXZ(const Poly3& p) {
  F32 a = 0;
  for (size_t i = 0; i < p.size(); i++) {
    const Point3F& u = p[i];
    const Point3F& v = p[(i + 1) % p.size()];
    a += u.x * v.z - v.x * u.z;
  }
  return fabsf(a) * 0.5f;
}

// The independent clipper: Sutherland-Hodgman against each plane in turn, keeping n.p + d <= 0.
Poly3 clipAll(Poly3 poly, const std::vector<PlaneF>& planes) {
  for (const PlaneF& pl : planes) {
    Poly3 out;
    for (size_t i = 0; i < poly.size(); i++) {
      const Point3F& a = poly[(i + poly.size() - 1) % poly.size()];
      const Point3F& b = poly[i];
      const F32 da = pl.distToPlane(a), db = pl.distToPlane(b);
      if ((da > 0) != (db > 0))
        out.push_back(a + (b - a) * (da / (da - db)));
      if (db <= 0)
        out.push_back(b);
    }
    poly = out;
    if (poly.size() < 3)
      return {};
  }
  return poly;
}

Poly3 keptPoly(const ClippedPolyList& list, U32 i) {
  Poly3 out;
  const ClippedPolyList::Poly& p = list.mPolyList[i];
  for (U32 k = 0; k < p.vertexCount; k++)
    out.push_back(list.mVertexList[list.mIndexList[p.vertexStart + k]].point);
  return out;
}

TEST(ClippedPolyList, AgreesWithAnIndependentClipper) {
  std::mt19937 rng(71);
  std::uniform_real_distribution<F32> u(-1, 1);
  ClippedPolyList list;
  identity(list);
  U32 kept = 0;
  for (int trial = 0; trial < 4000; trial++) {
    list.clear();
    list.mPlaneList.clear();
    std::vector<PlaneF> planes;
    const int nPlanes = 1 + trial % 6;
    for (int i = 0; i < nPlanes; i++) {
      Point3F n(u(rng), u(rng), u(rng));
      if (n.len() < 0.1f)
        n.set(0, 0, 1);
      n.normalize();
      planes.push_back(PlaneF(n.x, n.y, n.z, -0.6f * fabsf(u(rng))));
    }
    for (const PlaneF& p : planes)
      list.mPlaneList.push_back(p);
    // A convex polygon: corners on an ellipse in a random plane, in angle order.
    Point3F centre(u(rng) * 0.5f, u(rng) * 0.5f, u(rng) * 0.5f);
    Point3F a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
    std::vector<F32> angles;
    const int corners = 3 + trial % 5;
    for (int i = 0; i < corners; i++)
      angles.push_back((u(rng) + 1) * 3.14159265f);
    std::sort(angles.begin(), angles.end());
    Poly3 poly;
    for (F32 t : angles)
      poly.push_back(centre + a * cosf(t) + b * sinf(t));
    addPoly(list, poly);

    const Poly3 expected = clipAll(poly, planes);
    const F32 want = expected.empty() ? 0 : area3(expected);
    const F32 got = list.mPolyList.empty() ? 0 : area3(keptPoly(list, 0));
    ASSERT_NEAR(got, want, 1e-4f * (1 + want)) << "trial " << trial;
    if (!list.mPolyList.empty()) {
      kept++;
      const ClippedPolyList::Poly& p = list.mPolyList[0];
      EXPECT_EQ(p.vertexStart, 0u);
      EXPECT_EQ(list.mIndexList.size(), p.vertexCount) << "the run ends the index list";
    }
  }
  EXPECT_GT(kept, 1000u);
  EXPECT_LT(kept, 3900u);
}

TEST(ClippedPolyList, EdgeCases) {
  ClippedPolyList list;
  identity(list);
  // No planes: every polygon stays as added, a two-corner one too.
  addPoly(list, {Point3F(0, 0, 0), Point3F(1, 0, 0)});
  addPoly(list, {Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(1, 1, 0), Point3F(0, 1, 0)});
  ASSERT_EQ(list.mPolyList.size(), 2u);
  EXPECT_EQ(list.mPolyList[0].vertexCount, 2u);
  EXPECT_EQ(list.mPolyList[1].vertexStart, 2u);
  EXPECT_EQ(list.mPolyList[1].vertexCount, 4u);
  EXPECT_EQ(list.mPolyList[1].polyFlags, 1u);

  // One plane x <= 1: a corner on it is inside, the triangle stays unclipped.
  list.clear();
  list.mPlaneList.push_back(PlaneF(1, 0, 0, -1));
  addPoly(list, {Point3F(1, 0, 0), Point3F(0, 1, 0), Point3F(0, 0, 0)});
  ASSERT_EQ(list.mPolyList.size(), 1u);
  EXPECT_EQ(list.mPolyList[0].vertexCount, 3u);
  EXPECT_EQ(list.mVertexList.size(), 3u);

  // A quadrilateral crossing it gains two vertices at the end; its run keeps its first index.
  addPoly(list, {Point3F(0, 0, 0), Point3F(2, 0, 0), Point3F(2, 1, 0), Point3F(0, 1, 0)});
  ASSERT_EQ(list.mPolyList.size(), 2u);
  EXPECT_EQ(list.mPolyList[1].vertexStart, 3u);
  EXPECT_EQ(list.mPolyList[1].vertexCount, 4u);
  EXPECT_EQ(list.mVertexList.size(), 9u);  // 3 + 4 added + 2 crossings
  EXPECT_EQ(list.mIndexList.size(), 7u);
  EXPECT_NEAR(area3(keptPoly(list, 1)), 1.0f, 1e-6f);
  for (const Point3F& p : keptPoly(list, 1))
    EXPECT_LE(p.x, 1.0f);

  // Wholly in front of the plane: dropped, no indices left behind.
  addPoly(list, {Point3F(3, 0, 0), Point3F(4, 0, 0), Point3F(4, 1, 0)});
  EXPECT_EQ(list.mPolyList.size(), 2u);
  EXPECT_EQ(list.mIndexList.size(), 7u);

  // A second plane y <= 0: the one corner behind it is cut away by the first plane, so the run
  // left after the first holds no corner behind the second: dropped, no indices left.
  list.mPlaneList.push_back(PlaneF(0, 1, 0, 0));
  addPoly(list, {Point3F(0, 1, 0), Point3F(2, 1, 0), Point3F(2, -0.5f, 0)});
  EXPECT_EQ(list.mPolyList.size(), 2u);
  EXPECT_EQ(list.mIndexList.size(), 7u);

  // Filter normal (0, 0, 1): a face with normal (0, 0.6, 0.8) goes, one with (0, 1, 0) stays.
  ClippedPolyList filtered;
  identity(filtered);
  filtered.mNormal.set(0, 0, 1);
  PlaneF tilted(0, 0.6f, 0.8f, 0), upright(0, 1, 0, 0);
  for (const PlaneF* pl : {&tilted, &upright}) {
    const U32 a = filtered.addPoint(Point3F(0, 0, 0));
    filtered.begin(0, 0);
    filtered.vertex(a);
    filtered.plane(*pl);
    filtered.end();
  }
  ASSERT_EQ(filtered.mPolyList.size(), 1u);
  EXPECT_EQ(filtered.mPolyList[0].plane.y, 1.0f);

  // clear keeps the clip planes: points after it are masked against the same planes.
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  list.addPoint(Point3F(5, 0, 0));
  EXPECT_EQ(list.mVertexList[0].mask, 1u);

  // allowClipping is copied into the flags at begin.
  ClippedPolyList::allowClipping = false;
  addPoly(list, {Point3F(0, 0, 0), Point3F(0.5f, 0, 0), Point3F(0.5f, -0.5f, 0)});
  ClippedPolyList::allowClipping = true;
  ASSERT_EQ(list.mPolyList.size(), 1u);
  EXPECT_EQ(list.mPolyList[0].polyFlags, 0u);
}

TEST(ClippedPolyList, PlanesPastThirtyTwoAreNotClippedAgainst) {
  ClippedPolyList list;
  identity(list);
  for (int i = 0; i < 32; i++)
    list.mPlaneList.push_back(PlaneF(0, 0, 1, -100));  // far away
  list.mPlaneList.push_back(PlaneF(1, 0, 0, 0));        // 33rd: x <= 0, ignored
  addPoly(list, {Point3F(1, 0, 0), Point3F(2, 0, 0), Point3F(2, 1, 0)});
  ASSERT_EQ(list.mPolyList.size(), 1u);
  EXPECT_EQ(list.mPolyList[0].vertexCount, 3u);
  EXPECT_EQ(list.mVertexList[0].mask, 0u);
}

// ---- depth-sort list -----------------------------------------------------------------------

// A polygon of the projection's list space given in x and z, lying on the plane
// y = y0 + gx * x + gz * z; wound so that it faces the viewer (normal y < 0).
Poly3 onPlane(std::vector<std::pair<F32, F32>> xz, F32 y0, F32 gx, F32 gz) {
  Poly3 p;
  for (auto [x, z] : xz)
    p.push_back(Point3F(x, y0 + gx * x + gz * z, z));
  PlaneF pl(p[0], p[1], p[2]);
  if (pl.y > 0)
    std::reverse(p.begin(), p.end());
  return p;
}

struct Partition {
  Vector<ClippedPolyList::Poly> pieces;
  Vector<Point3F> points;
  Poly3 piece(U32 i) const {
    Poly3 out;
    for (U32 k = 0; k < pieces[i].vertexCount; k++)
      out.push_back(points[pieces[i].vertexStart + k]);
    return out;
  }
};

const F32 R = 5;

void setUpProjection(DepthSortList& list) {
  list.clear();
  MatrixF m(true);
  Point3F extent(2 * R, 20, 2 * R);
  list.set(m, extent);
  identity(list);
}

Partition partition(DepthSortList& list) {
  const Point3F square[4] = {Point3F(-R, 0, -R), Point3F(-R, 0, R), Point3F(R, 0, R),
                             Point3F(R, 0, -R)};
  Partition out;
  list.depthPartition(square, 4, out.pieces, out.points);
  return out;
}

// Point in a convex polygon (x and z), with a margin; -1 near an edge, 1 inside, 0 outside.
int insideXZ(const Poly3& p, F32 x, F32 z, F32 margin) {
  bool pos = false, neg = false, near = false;
  for (size_t i = 0; i < p.size(); i++) {
    const Point3F& a = p[i];
    const Point3F& b = p[(i + 1) % p.size()];
    const F32 ex = b.x - a.x, ez = b.z - a.z;
    const F32 len = sqrtf(ex * ex + ez * ez);
    if (len < 1e-6f)
      continue;
    const F32 s = (ex * (z - a.z) - ez * (x - a.x)) / len;
    if (fabsf(s) < margin)
      near = true;
    (s > 0 ? pos : neg) = true;
  }
  if (pos && neg)
    return near ? -1 : 0;
  return near ? -1 : 1;
}

// Depth of a planar polygon at (x, z).
F32 depthAt(const Poly3& p, F32 x, F32 z) {
  PlaneF pl(p[0], p[1], p[2]);
  return -(pl.x * x + pl.z * z + pl.d) / pl.y;
}

TEST(DepthSortList, PartitionAgreesWithPointSamples) {
  std::mt19937 rng(163);
  std::uniform_real_distribution<F32> u(-1, 1);
  int checked = 0;
  for (int trial = 0; trial < 60; trial++) {
    DepthSortList list;
    setUpProjection(list);
    struct Source {
      Poly3 poly;
      bool occludes;
    };
    std::vector<Source> sources;
    const int count = 2 + trial % 7;
    for (int s = 0; s < count; s++) {
      const F32 cx = u(rng) * 5, cz = u(rng) * 5, rad = 1.5f + 3 * fabsf(u(rng));
      const int corners = 3 + s % 4;
      std::vector<std::pair<F32, F32>> xz;
      for (int c = 0; c < corners; c++) {
        const F32 t = 6.2831853f * (c + 0.3f * u(rng)) / corners;
        xz.push_back({cx + rad * cosf(t), cz + rad * sinf(t)});
      }
      const Poly3 p = onPlane(xz, 10 + 3 * u(rng), 0.4f * u(rng), 0.4f * u(rng));
      const bool occ = (s + trial) % 3 != 0;
      ClippedPolyList::allowClipping = occ;
      addPoly(list, p);
      ClippedPolyList::allowClipping = true;
      sources.push_back({p, occ});
    }
    const Partition part = partition(list);
    for (int gx = 0; gx < 23; gx++) {
      for (int gz = 0; gz < 23; gz++) {
        const F32 x = -R + (gx + 0.5f + 0.1f * u(rng)) * (2 * R / 23);
        const F32 z = -R + (gz + 0.5f + 0.1f * u(rng)) * (2 * R / 23);
        bool skip = false;
        F32 nearestOcc = 1e9f;
        std::vector<F32> nonOcc;
        for (const Source& s : sources) {
          const int in = insideXZ(s.poly, x, z, 2e-3f);
          skip |= in < 0;
          if (in > 0) {
            const F32 d = depthAt(s.poly, x, z);
            if (s.occludes)
              nearestOcc = std::min(nearestOcc, d);
            else
              nonOcc.push_back(d);
          }
        }
        // Where two surfaces meet the sample cannot tell which one a piece lies on.
        std::vector<F32> all = nonOcc;
        for (const Source& s : sources)
          if (s.occludes && insideXZ(s.poly, x, z, 2e-3f) > 0)
            all.push_back(depthAt(s.poly, x, z));
        for (size_t i = 0; i < all.size(); i++)
          for (size_t j = i + 1; j < all.size(); j++)
            skip |= fabsf(all[i] - all[j]) < 1e-2f;
        std::vector<F32> pieceDepths;
        for (U32 i = 0; i < part.pieces.size() && !skip; i++) {
          const Poly3 pc = part.piece(i);
          const int in = insideXZ(pc, x, z, 2e-3f);
          skip |= in < 0;
          if (in > 0)
            pieceDepths.push_back(depthAt(pc, x, z));
        }
        if (skip)
          continue;
        checked++;
        int onOcc = 0;
        for (F32 d : pieceDepths) {
          if (fabsf(d - nearestOcc) < 2e-3f) {
            onOcc++;
            continue;
          }
          bool onNon = false;
          for (F32 n : nonOcc)
            onNon |= fabsf(d - n) < 2e-3f && n < nearestOcc + 2e-3f;
          EXPECT_TRUE(onNon) << "trial " << trial << " at " << x << " " << z << " depth " << d;
        }
        EXPECT_EQ(onOcc, nearestOcc < 1e8f ? 1 : 0)
            << "trial " << trial << " at " << x << " " << z << ": one occluder piece";
        int visibleNon = 0;
        for (F32 n : nonOcc)
          visibleNon += n < nearestOcc - 2e-3f;
        EXPECT_EQ(int(pieceDepths.size()) - onOcc, visibleNon)
            << "trial " << trial << " at " << x << " " << z << ": each visible non-occluder";
      }
    }
  }
  EXPECT_GT(checked, 20000);
}

TEST(DepthSortList, EdgeCases) {
  DepthSortList list;
  // Normals of y -0.05 are dropped in end, -0.06 kept (and clipped to the box).
  setUpProjection(list);
  for (F32 ny : {-0.05f, -0.06f}) {
    const U32 a = list.addPoint(Point3F(-1, 10, -1));
    const U32 b = list.addPoint(Point3F(1, 10, -1));
    const U32 c = list.addPoint(Point3F(0, 10, 1));
    list.begin(0, 0);
    list.vertex(a);
    list.vertex(b);
    list.vertex(c);
    list.plane(PlaneF(0, -1, 0, 10));
    list.mPolyList.last().plane.y = ny;  // the threshold itself, not a renormalised plane
    list.end();
  }
  ASSERT_EQ(list.mPolyList.size(), 1u);
  EXPECT_EQ(list.mPolyList[0].plane.y, -0.06f);
  EXPECT_EQ(list.mPolyIndexList.size(), 1u);
  MatrixF mapping;
  Box3F box;
  EXPECT_TRUE(list.getMapping(&mapping, &box));
  EXPECT_EQ(box.min, Point3F(-R, 0, -R));
  EXPECT_EQ(box.max, Point3F(R, 20, R));

  // No polygons: no pieces.
  setUpProjection(list);
  EXPECT_EQ(partition(list).pieces.size(), 0u);

  // One full occluder stops the partition: one piece, the square, on its plane; the polygons
  // behind it are never settled.
  setUpProjection(list);
  addPoly(list, onPlane({{-9, -9}, {9, -9}, {9, 9}, {-9, 9}}, 5, 0.1f, 0));
  for (int k = 0; k < 3; k++)
    addPoly(list, onPlane({{-2, -2}, {2, -2}, {2, 2}}, 12 + k, 0, 0));
  Partition part = partition(list);
  ASSERT_EQ(part.pieces.size(), 1u);
  EXPECT_NEAR(areaXZ(part.piece(0)), 100, 1e-3);
  for (const Point3F& p : part.piece(0))
    EXPECT_NEAR(p.y, 5 + 0.1f * p.x, 1e-4);
  EXPECT_EQ(list.mBase, 0);

  // Two polygons piercing each other: the base is split, the order grows by one and the new
  // polygon has its own extents.
  setUpProjection(list);
  addPoly(list, onPlane({{-4, -4}, {4, -4}, {4, 4}, {-4, 4}}, 10, 0.5f, 0));
  addPoly(list, onPlane({{-4, -3}, {4, -3}, {4, 3}, {-4, 3}}, 10.2f, -0.5f, 0));
  list.sort();
  ASSERT_EQ(list.mPolyIndexList.size(), 3u);
  ASSERT_EQ(list.mPolyExtentsList.size(), 3u);
  const DepthSortList::PolyExtents& e = list.getExtents(2);
  EXPECT_LT(e.xMax - e.xMin, 8.0f - 1e-3f) << "the new piece is narrower than either";
  part = partition(list);
  F32 total = 0;
  for (U32 i = 0; i < part.pieces.size(); i++)
    total += areaXZ(part.piece(i));
  EXPECT_NEAR(total, 64, 1e-3) << "the union of the two, seen once";

  // Extents that only touch across are never compared: neither is split or moved.
  setUpProjection(list);
  addPoly(list, onPlane({{-4, -1}, {0, -1}, {0, 1}, {-4, 1}}, 10, 1, 0));
  addPoly(list, onPlane({{0, -1}, {4, -1}, {4, 1}, {0, 1}}, 9, -1, 0));
  list.sort();
  EXPECT_EQ(list.mPolyList.size(), 2u);

  // A polygon missing the square entirely leaves only the square as a scrap: no pieces, and the
  // lists hold only the square's corners beyond what the polygons added.
  setUpProjection(list);
  addPoly(list, onPlane({{-4, -4}, {-3, -4}, {-3, -3}}, 10, 0, 0));
  const U32 vertices = list.mVertexList.size(), indices = list.mIndexList.size();
  const Point3F tiny[4] = {Point3F(2, 0, 2), Point3F(2, 0, 3), Point3F(3, 0, 3),
                           Point3F(3, 0, 2)};
  Partition missed;
  list.depthPartition(tiny, 4, missed.pieces, missed.points);
  EXPECT_EQ(missed.pieces.size(), 0u);
  EXPECT_EQ(list.mVertexList.size(), vertices + 4);
  EXPECT_EQ(list.mIndexList.size(), indices + 4);
}

// ---- concrete list and plane extractor ----------------------------------------------------

TEST(ConcretePolyList, KeepsEverythingInOrder) {
  ConcretePolyList list;
  identity(list);
  list.begin(3, 7);
  list.end();
  addPoly(list, {Point3F(0, 0, 0), Point3F(100, 0, 0), Point3F(0, 100, 0)}, 1);
  ASSERT_EQ(list.mPolyList.size(), 2u);
  EXPECT_EQ(list.mPolyList[0].vertexCount, 0u);
  EXPECT_EQ(list.mPolyList[0].material, 3u);
  EXPECT_EQ(list.mPolyList[1].vertexCount, 3u);
  EXPECT_EQ(list.mVertexList[1], Point3F(100, 0, 0)) << "no clipping";
  EXPECT_FALSE(list.isEmpty());
  list.clear();
  EXPECT_TRUE(list.isEmpty());
}

// A box as twelve triangles, two per face, each face's plane through its corners.
void addBoxTriangles(AbstractPolyList& list, const Box3F& box, const MatrixF& m) {
  list.setTransform(&m, Point3F(1, 1, 1));
  U32 base = list.addPoint(Point3F(box.min.x, box.min.y, box.min.z));
  for (U32 c = 1; c < 8; c++)
    list.addPoint(Point3F(c & 4 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y,
                          c & 1 ? box.max.z : box.min.z));
  // Outward-facing quads (corner c: x from bit 2, y from bit 1, z from bit 0).
  const U32 faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                           {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  for (const U32* f : faces) {
    for (U32 t = 0; t < 2; t++) {
      const U32 a = base + f[0], b = base + f[1 + t], c = base + f[2 + t];
      list.begin(0, 0);
      list.vertex(a);
      list.vertex(b);
      list.vertex(c);
      list.plane(a, b, c);
      list.end();
    }
  }
}

TEST(PlaneExtractorPolyList, KeepsDistinctPlanes) {
  Vector<PlaneF> planes;
  PlaneExtractorPolyList list;
  list.mPlaneList = &planes;
  const MatrixF id(true);
  addBoxTriangles(list, Box3F(-1, -1, -1, 1, 1, 1), id);
  EXPECT_EQ(planes.size(), 6u) << "the second triangle of each face is a duplicate";
  EXPECT_TRUE(list.isEmpty());

  // Parallel faces 50 apart: one plane. Already in the output: nothing added.
  addBoxTriangles(list, Box3F(-1, -1, 49, 1, 1, 51), id);
  EXPECT_EQ(planes.size(), 6u);

  // Turned 30 degrees about z: four new side planes.
  MatrixF turned(true);
  const F32 c30 = cosf(0.5235988f), s30 = sinf(0.5235988f);
  turned.setColumn(0, Point3F(c30, s30, 0));
  turned.setColumn(1, Point3F(-s30, c30, 0));
  addBoxTriangles(list, Box3F(-1, -1, -1, 1, 1, 1), turned);
  EXPECT_EQ(planes.size(), 10u);

  // No output set: every polygon is ignored.
  PlaneExtractorPolyList none;
  addBoxTriangles(none, Box3F(-1, -1, -1, 1, 1, 1), id);
  EXPECT_EQ(none.mVertexList.size(), 8u);
}

}  // namespace
