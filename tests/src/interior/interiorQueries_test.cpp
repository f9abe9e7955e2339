// The interior's queries on the tool's interiors: ray casts against a brute force over the
// model's boxes and their edge cases, point zones, zone scans and scoping.
#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <random>
#include <vector>

#include "console/simBase.h"
#include "graphics/materialList.h"
#include "graphics/materialPropertyMap.h"
#include "interior/interiorPolytope.h"
#include "interiorFixtures.h"
#include "math/mMatrix.h"
#include "scene/sceneContainer.h"

namespace itest {
namespace {

// The two-rooms model as the tool builds it: a solid outer box with open boxes inside.
struct ModelBox {
  Point3F lo, hi;
};
const ModelBox kOuter = {{-0.5f, -0.5f, -0.5f}, {20.5f, 10.5f, 4.5f}};
const ModelBox kRooms[] = {{{0, 0, 0}, {9.75f, 10, 4}},
                           {{10.25f, 0, 0}, {20, 10, 4}},
                           {{9.75f, 4, 0}, {10.25f, 6, 3}},
                           {{4, -0.5f, 0}, {6, 0, 3}}};

bool inBox(const ModelBox& b, const Point3F& p) {
  return p.x > b.lo.x && p.x < b.hi.x && p.y > b.lo.y && p.y < b.hi.y && p.z > b.lo.z &&
         p.z < b.hi.z;
}
bool solidAt(const Point3F& p) {
  if (!inBox(kOuter, p))
    return false;
  for (const ModelBox& r : kRooms)
    if (inBox(r, p))
      return false;
  return true;
}

// The first solid point of a -> b over the model: every box face crossing is an event; the
// first interval that is solid starts the hit. Normal as the engine gives it.
bool bruteCast(const Point3F& a, const Point3F& b, F32* t, Point3F* normal) {
  const Point3F d = b - a;
  std::vector<std::pair<F64, S32>> events;  // t, axis crossed
  auto faces = [&](const ModelBox& box) {
    for (S32 k = 0; k < 3; k++)
      for (F32 c : {box.lo[k], box.hi[k]})
        if (d[k] != 0) {
          const F64 u = (F64(c) - a[k]) / d[k];
          if (u > 0 && u <= 1)
            events.push_back({u, k});
        }
  };
  faces(kOuter);
  for (const ModelBox& r : kRooms)
    faces(r);
  std::sort(events.begin(), events.end());
  if (solidAt(a)) {
    *t = 0;
    *normal = a - b;
    normal->normalize();
    return true;
  }
  for (size_t i = 0; i < events.size(); i++) {
    const F64 next = i + 1 < events.size() ? events[i + 1].first : 1.0;
    if (next == events[i].first)
      continue;  // two faces at one place: the later one decides
    const F64 mid = (events[i].first + next) / 2;
    if (solidAt(a + d * F32(mid))) {
      *t = F32(events[i].first);
      normal->set(0, 0, 0);
      (*normal)[events[i].second] = d[events[i].second] > 0 ? -1.0f : 1.0f;
      return true;
    }
  }
  return false;
}

class InteriorQueries : public InteriorTest {
protected:
  Interior it;
  void SetUp() override {
    InteriorTest::SetUp();
    ASSERT_TRUE(readBlock(it, toolBlock("two-rooms")));
  }
};

TEST_F(InteriorQueries, RaysHitWallsWithFaceAndMaterial) {
  Sim::init();
  materialPropertyMapCreate();
  MaterialPropertyMap* map = nullptr;
  ASSERT_TRUE(Sim::findObject("MaterialPropertyMap", map));
  const char* other[] = {"kalvo.game/interiors/floor"};
  const char* brick[] = {"kalvo.game/interiors/brick"};
  map->addMapping(1, other);
  map->addMapping(1, brick);

  RayInfo info;
  ASSERT_TRUE(it.castRay(Point3F(2, -5, 2), Point3F(2, 5, 2), &info));
  EXPECT_NEAR(info.point.x, 2, 1e-5);
  EXPECT_NEAR(info.point.y, -0.5, 1e-5);
  EXPECT_NEAR(info.point.z, 2, 1e-5);
  EXPECT_EQ(info.normal, Point3F(0, -1, 0));
  EXPECT_NEAR(info.t, 0.45, 1e-6);
  ASSERT_GE(info.face, 0);
  const Interior::Surface& wall = it.getSurface(U32(info.face));
  EXPECT_STREQ(it.getMaterialList()->getMaterialName(wall.textureIndex), "brick");
  EXPECT_EQ(it.getFlippedPlane(wall.planeIndex), PlaneF(0, -1, 0, -0.5f));
  EXPECT_EQ(info.material, 1u);

  // Through the entrance and the doorway to the far wall of room 2.
  const Point3F from(5 - 4.75f / 1.015f, -5, 2), via(15, 9.9f, 2);
  ASSERT_TRUE(it.castRay(from, from + (via - from) * 1.2f, &info));
  EXPECT_NEAR(info.point.y, 10, 1e-4);
  EXPECT_GT(info.point.x, 10.25);
  EXPECT_EQ(info.normal, Point3F(0, -1, 0));
  EXPECT_GE(info.face, 0);
  Sim::shutdown();
  EXPECT_EQ(printed().size(), 0u) << printedText();
}

TEST_F(InteriorQueries, RandomRaysAgreeWithTheModel) {
  std::mt19937 rng(117);
  std::uniform_real_distribution<F32> x(-3, 23), y(-3, 13), z(-3, 7), len(0.5f, 30);
  // Ends and hits away from the model's planes (all on a 0.25 grid) by more than the epsilon.
  auto offGrid = [](F32 v) { return fabsf(v * 4 - roundf(v * 4)) > 0.08f; };
  U32 tested = 0, hits = 0;
  while (tested < 10000) {
    const Point3F a(x(rng), y(rng), z(rng));
    Point3F dir(x(rng) - 10, y(rng) - 5, z(rng) - 2);
    dir.normalize();
    const Point3F b = a + dir * len(rng);
    if (!offGrid(a.x) || !offGrid(a.y) || !offGrid(a.z) || !offGrid(b.x) || !offGrid(b.y) ||
        !offGrid(b.z))
      continue;
    F32 t = 0;
    Point3F normal;
    const bool expected = bruteCast(a, b, &t, &normal);
    if (expected && t > 0) {
      // The hit point off the edges of the crossed face (a grazing ray meets the edge's other
      // plane within the epsilon).
      const Point3F p = a + (b - a) * t;
      S32 onAxes = 0;
      for (S32 k = 0; k < 3; k++)
        onAxes += fabsf(p[k] * 4 - roundf(p[k] * 4)) < 0.4f;
      if (onAxes > 1)
        continue;
    }
    tested++;
    RayInfo info;
    const bool got = it.castRay(a, b, &info);
    ASSERT_EQ(got, expected) << tested;
    if (!expected)
      continue;
    hits++;
    EXPECT_NEAR(info.t, t, 1e-5) << tested;
    // From inside solid the normal is the direction back along the piece of the ray that
    // reached the leaf, whose end is a split point: equal to the ray's within rounding.
    const F32 tolerance = t == 0 ? 1e-4f : 1e-5f;
    EXPECT_NEAR(info.normal.x, normal.x, tolerance) << tested;
    EXPECT_NEAR(info.normal.y, normal.y, tolerance) << tested;
    EXPECT_NEAR(info.normal.z, normal.z, tolerance) << tested;
    if (t > 0) {
      EXPECT_GE(info.face, 0) << tested;
    }
  }
  EXPECT_GT(hits, 1000u);
}

TEST_F(InteriorQueries, RayEdgeCases) {
  RayInfo info;
  // Starting inside the south wall: the start, t 0, face -1, the normal back along the ray.
  info.material = 77;
  ASSERT_TRUE(it.castRay(Point3F(2, -0.25f, 2), Point3F(2, 5, 2), &info));
  EXPECT_EQ(info.point, Point3F(2, -0.25f, 2));
  EXPECT_EQ(info.t, 0);
  EXPECT_EQ(info.face, -1);
  EXPECT_EQ(info.normal, Point3F(0, -1, 0));
  EXPECT_EQ(info.material, 77u);
  // Zero length inside solid.
  ASSERT_TRUE(it.castRay(Point3F(2, -0.25f, 2), Point3F(2, -0.25f, 2), &info));
  EXPECT_EQ(info.normal, Point3F(0, 0, 1));
  EXPECT_EQ(info.t, 0);
  // Zero length in a room, and a ray that stays in the rooms.
  EXPECT_FALSE(it.castRay(Point3F(2, 2, 2), Point3F(2, 2, 2), &info));
  EXPECT_FALSE(it.castRay(Point3F(1, 5, 1), Point3F(15, 5, 1), &info));
  // Along the floor plane of room 1, within the epsilon: only node children are tested there,
  // so the solid leaf under the floor is never reached and the ray runs on.
  EXPECT_FALSE(it.castRay(Point3F(1, 1, 0.002f), Point3F(8, 8, 0.002f), &info));
  // Just above the epsilon it stays in the room; just below it is in the floor.
  EXPECT_FALSE(it.castRay(Point3F(1, 1, 0.01f), Point3F(8, 8, 0.01f), &info));
  EXPECT_TRUE(it.castRay(Point3F(1, 1, -0.01f), Point3F(8, 8, -0.01f), &info));
  EXPECT_EQ(info.t, 0);
}

TEST_F(InteriorQueries, LightingRaysPassFlaggedNullLeaves) {
  // Every entry of the leaf under room 1's floor made a flagged null surface.
  RayInfo info;
  const Point3F a(3, 3, 2), b(3, 3, -0.25f);
  ASSERT_TRUE(it.castRay(a, b, &info));
  ASSERT_GE(info.face, 0);
  U32 leaf = 0;
  bool found = false;
  for (U32 l = 0; l < it.bspSolidLeaves.size() && !found; l++)
    for (U32 k = 0; k < it.bspSolidLeaves[l].surfaceCount; k++)
      if (it.solidLeafSurfaces[it.bspSolidLeaves[l].surfaceStart + k] == U32(info.face)) {
        leaf = l;
        found = true;
      }
  ASSERT_TRUE(found);
  const Interior::IBSPLeafSolid& solid = it.bspSolidLeaves[leaf];
  for (U32 k = 0; k < solid.surfaceCount; k++) {
    U32& ref = it.solidLeafSurfaces[solid.surfaceStart + k];
    if (Interior::isNullSurfaceIndex(ref)) {
      it.nullSurfaces[Interior::getNullSurfaceIndex(ref)].surfaceFlags |= 0x20;
    } else {
      const Interior::Surface& s = it.getSurface(ref);
      it.nullSurfaces.push_back({s.windingStart, s.planeIndex, 0x20, s.windingCount});
      ref = 0x80000000u | (it.nullSurfaces.size() - 1);
    }
  }
  Interior::smLightingCastRays = true;
  const bool lit = it.castRay(a, b, &info);
  Interior::smLightingCastRays = false;
  EXPECT_FALSE(lit);
  ASSERT_TRUE(it.castRay(a, b, &info));
  EXPECT_EQ(info.face, -1);  // no ordinary surface left to contain the point
  EXPECT_NEAR(info.point.z, 0, 1e-5);
  EXPECT_EQ(info.normal, Point3F(0, 0, 1));
}

TEST_F(InteriorQueries, PointZones) {
  EXPECT_EQ(it.getZoneForPoint(Point3F(5, 5, 2)), 1);
  EXPECT_EQ(it.getZoneForPoint(Point3F(15, 5, 2)), 2);
  EXPECT_EQ(it.getZoneForPoint(Point3F(10, 5, 2)), 2);  // the doorway
  EXPECT_EQ(it.getZoneForPoint(Point3F(30, 5, 2)), 0);
  EXPECT_EQ(it.getZoneForPoint(Point3F(10, 2, 2)), -1);  // inside the wall between the rooms
  Interior empty;
  EXPECT_EQ(empty.getZoneForPoint(Point3F(0, 0, 0)), -1);
}

}  // namespace
}  // namespace itest

namespace itest {
namespace {

std::vector<U32> zonesOf(const Interior& it, const Box3F& box, bool* result) {
  std::vector<U16> out(it.getNumZones());
  U32 count = 0;
  *result = it.scanZones(box, MatrixF(true), out.data(), &count);
  std::vector<U32> zones(out.begin(), out.begin() + count);
  std::sort(zones.begin(), zones.end());
  return zones;
}

TEST_F(InteriorQueries, ZoneScans) {
  bool outside = false;
  EXPECT_EQ(zonesOf(it, Box3F(Point3F(9, 4.5f, 1), Point3F(11, 5.5f, 2)), &outside),
            (std::vector<U32>{1, 2}));
  EXPECT_FALSE(outside);
  EXPECT_EQ(zonesOf(it, Box3F(Point3F(4.5f, -1, 1), Point3F(5.5f, 1, 2)), &outside),
            (std::vector<U32>{1}));
  EXPECT_TRUE(outside);
  EXPECT_TRUE(zonesOf(it, Box3F(Point3F(30, 1, 1), Point3F(31, 2, 2)), &outside).empty());
  EXPECT_TRUE(outside);
  // Inside the wall between the rooms only: no zone at all.
  EXPECT_TRUE(zonesOf(it, Box3F(Point3F(9.9f, 1, 1), Point3F(10.1f, 2, 2)), &outside).empty());
  EXPECT_TRUE(outside);
  // Rotated a quarter turn about z, the long thin box reaches across the doorway.
  MatrixF turn;
  turn.set(Point3F(0, 0, 1.5707964f), Point3F(10, 5, 1.5f));
  std::vector<U16> out(it.getNumZones());
  U32 count = 0;
  EXPECT_FALSE(it.scanZones(Box3F(Point3F(-0.2f, -1, -0.2f), Point3F(0.2f, 1, 0.2f)), turn,
                            out.data(), &count));
  EXPECT_EQ(count, 2u);

  // The polytope scan of the same doorway box.
  InteriorPolytope poly;
  poly.buildBox(Box3F(Point3F(9, 4.5f, 1), Point3F(11, 5.5f, 2)), MatrixF(true), Point3F(1, 1, 1));
  count = 0;
  it.scanZoneNew(poly, out.data(), &count);
  std::vector<U32> got(out.begin(), out.begin() + count);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<U32>{1, 2}));
}

std::vector<bool> scopedFrom(const Interior& it, S32 zone, const Point3F& p, bool* outside) {
  bool scoped[Interior::kMaxZones] = {};
  *outside = it.scopeZones(zone, p, scoped);
  return std::vector<bool>(scoped, scoped + it.getNumZones());
}

TEST_F(InteriorQueries, ScopingFollowsLinesOfSight) {
  bool outside = false;
  // The doorway is seen through the entrance from (2, -5) but not from (8, -5).
  EXPECT_EQ(scopedFrom(it, 0, Point3F(2, -5, 1.5f), &outside), (std::vector<bool>{1, 1, 1}));
  EXPECT_TRUE(outside);
  EXPECT_EQ(scopedFrom(it, 0, Point3F(8, -5, 1.5f), &outside), (std::vector<bool>{1, 1, 0}));
  // Again after a pass that recursed: the stacks were restored.
  EXPECT_EQ(scopedFrom(it, 0, Point3F(2, -5, 1.5f), &outside), (std::vector<bool>{1, 1, 1}));
  // From room 2 the entrance is seen through the doorway from (12, 6.8) only.
  EXPECT_EQ(scopedFrom(it, 2, Point3F(19, 9, 1.5f), &outside), (std::vector<bool>{0, 1, 1}));
  EXPECT_FALSE(outside);
  EXPECT_EQ(scopedFrom(it, 2, Point3F(12, 6.8f, 1.5f), &outside), (std::vector<bool>{1, 1, 1}));
  EXPECT_TRUE(outside);
  EXPECT_EQ(scopedFrom(it, -1, Point3F(0, 0, 0), &outside), (std::vector<bool>{1, 1, 1}));
  EXPECT_TRUE(outside);
}

// Surfaces on a plane (low 15 bits) whose rectangle overlaps the box in the other two axes.
std::vector<U32> surfacesOn(const Interior& it, const PlaneF& plane, const Box3F& box) {
  std::vector<U32> out;
  for (U32 i = 0; i < it.getSurfaceCount(); i++) {
    const Interior::Surface& s = it.getSurface(i);
    const PlaneF& own = it.getPlane(s.planeIndex);
    if (!(Point3F(own) == Point3F(plane)) || own.d != plane.d)
      continue;
    Box3F r;
    r.min.set(1e9, 1e9, 1e9);
    r.max.set(-1e9, -1e9, -1e9);
    for (U32 k = 0; k < s.windingCount; k++) {
      r.min.setMin(it.getPoint(it.getWinding(s.windingStart + k)));
      r.max.setMax(it.getPoint(it.getWinding(s.windingStart + k)));
    }
    bool overlaps = true;
    for (S32 a = 0; a < 3; a++)
      if (plane[a] == 0)
        overlaps &= r.min[a] < box.max[a] && box.min[a] < r.max[a];
    if (overlaps)
      out.push_back(i);
  }
  return out;
}

TEST_F(InteriorQueries, LightPolyLists) {
  std::vector<U32> out(it.getSurfaceCount());
  U32 count = 0;
  // Across room 2's east wall: its surfaces on x = 20, once each.
  const Box3F east(Point3F(19.5f, 2, 1), Point3F(20.25f, 3, 2));
  ASSERT_TRUE(it.buildLightPolyList(out.data(), &count, east, MatrixF(true), Point3F(1, 1, 1)));
  const std::vector<U32> wall = surfacesOn(it, PlaneF(1, 0, 0, -20), east);
  ASSERT_EQ(wall.size(), 1u);
  EXPECT_EQ(std::vector<U32>(out.begin(), out.begin() + count), wall);

  // Down through room 1's floor and the shell's underside: the floor and the underside, never
  // the underside's null surface, each once.
  const Box3F down(Point3F(2, 2, -0.75f), Point3F(7, 3, 0.25f));
  count = 0;
  ASSERT_TRUE(it.buildLightPolyList(out.data(), &count, down, MatrixF(true), Point3F(1, 1, 1)));
  std::vector<U32> got(out.begin(), out.begin() + count);
  std::vector<U32> expected = surfacesOn(it, PlaneF(0, 0, 1, 0), down);
  for (U32 s : surfacesOn(it, PlaneF(0, 0, 1, 0.5f), down))
    expected.push_back(s);
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_GE(got.size(), 2u);

  // Inside a room, and inside solid without crossing a plane: nothing.
  count = 0;
  EXPECT_FALSE(it.buildLightPolyList(out.data(), &count, Box3F(Point3F(2, 2, 1), Point3F(3, 3, 2)),
                                     MatrixF(true), Point3F(1, 1, 1)));
  EXPECT_FALSE(it.buildLightPolyList(out.data(), &count,
                                     Box3F(Point3F(9.9f, 1, 1), Point3F(10.1f, 1.5f, 1.5f)),
                                     MatrixF(true), Point3F(1, 1, 1)));
  EXPECT_EQ(count, 0u);
}

}  // namespace
}  // namespace itest
