// The sharing poly list, convex brushes and polytopes cut by BSP trees. Corner sets and volumes
// are checked against qhull's halfspace intersection (qhalf) and hull volume (qconvex) on the
// same plane sets: an independent solver, run as a separate program.
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collision/bspNode.h"
#include "collision/convexBrush.h"
#include "collision/optimizedPolyList.h"
#include "collision/polytope.h"
#include "core/stringTable.h"
#include "math/mRandom.h"
#include "scene/sceneContainer.h"

namespace {

// Checks run in two stages: a shape is built from planes or a box, then its corners, faces and
// volume are compared with a second solution. Planes and points are written as text, passed
// through runTool to an external program and parsed back, so those tests need the qhull tools on
// the path. Point lists are compared as sets, since the two solvers may order corners differently.
// The brush tests use this fixture, which gives each of them a fresh string table; the poly list
// and polytope tests run without it.
class BrushTest : public ::testing::Test {
protected:
  void SetUp() override { _StringTable::create(); }
  void TearDown() override { _StringTable::destroy(); }
};

// Runs a command with the input on its stdin and returns all it prints. popen in "r" mode gives
// only the output pipe, so the input goes through a temporary file. stderr is merged in, so a
// shell message such as an unknown command ends up in the failure text of the callers.
std::string runTool(const std::string& command, const std::string& input) {
  // mkstemp replaces the six X in place, so this must be a writable array; afterwards it holds the
  // real name used by the command and by unlink.
  char path[] = "/tmp/kalvo_qhalfXXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs(input.c_str(), f);
  // Closing flushes the buffered text to the file; it must happen before the command starts, or
  // the tool could read a partial or empty input.
  fclose(f);
  std::string out;
  FILE* p = popen((command + " < " + path + " 2>&1").c_str(), "r");
  char buf[512];
  // A failed popen leaves the output empty, which the parsers report. Lines longer than the buffer
  // arrive in pieces and are joined again by the appending.
  while (p && fgets(buf, sizeof(buf), p))
    out += buf;
  if (p)
    pclose(p);
  // Removed only after pclose has waited for the command to end, so the file is there for as long
  // as the tool may open it.
  unlink(path);
  return out;
}

// The vertices of the intersection of the halfspaces n . x + d <= 0, by qhalf, with a point
// strictly inside.
std::vector<Point3F> qhalfVertices(const std::vector<PlaneF>& planes, const Point3F& inside) {
  // The header gives the dimension and one interior point, then 4 numbers per halfspace and their
  // count. For kCube around the origin it reads "3 1", three zeros, "4" and "6", followed by six
  // plane rows.
  std::string in = "3 1\n" + std::to_string(inside.x) + " " + std::to_string(inside.y) + " " +
                   std::to_string(inside.z) + "\n4\n" + std::to_string(planes.size()) + "\n";
  char line[160];
  for (const PlaneF& p : planes) {
    // Nine significant digits bring a 32-bit float back unchanged, so the tool solves the very
    // planes that the brush was given.
    snprintf(line, sizeof(line), "%.9g %.9g %.9g %.9g\n", p.x, p.y, p.z, p.d);
    in += line;
  }
  const std::string out = runTool("qhalf Fp", in);
  std::vector<Point3F> points;
  int dim = 0, count = 0, used = 0;
  const char* at = out.c_str();
  // %n stores how many characters were consumed and is not counted in the result, so 2 means that
  // both numbers were read. The offset then moves the cursor to the first point.
  if (sscanf(at, "%d %d%n", &dim, &count, &used) != 2 || dim != 3) {
    ADD_FAILURE() << "qhalf: " << out;
    return points;
  }
  at += used;
  for (int i = 0; i < count; i++) {
    Point3F q;
    // A list that ends early returns the points read so far; the missing ones then show up as a
    // mismatch in expectSameSet.
    if (sscanf(at, "%f %f %f%n", &q.x, &q.y, &q.z, &used) != 3)
      break;
    at += used;
    points.push_back(q);
  }
  return points;
}

// Volume of the convex hull of the points, read from the qconvex report. Without a volume in the
// output it records a failure and returns -1, which no real volume can equal.
F32 hullVolume(const std::vector<Point3F>& points) {
  std::string in = "3\n" + std::to_string(points.size()) + "\n";
  char line[128];
  for (const Point3F& p : points) {
    snprintf(line, sizeof(line), "%.9g %.9g %.9g\n", p.x, p.y, p.z);
    in += line;
  }
  const std::string out = runTool("qconvex FA", in);
  const size_t at = out.find("volume:");
  EXPECT_NE(at, std::string::npos) << out;
  // 7 is the length of "volume:"; atof skips the blanks that follow it.
  return at == std::string::npos ? -1.0f : F32(atof(out.c_str() + at + 7));
}

// Every point of a has one in b within tol, and the other way round.
void expectSameSet(const std::vector<Point3F>& a, const std::vector<Point3F>& b, F32 tol,
                   const char* what) {
  // One direction alone would accept a missing corner: {p} is covered by {p, q}, but {p, q} is not
  // covered by {p}. Order and near-duplicates do not matter, which is why tests of point sharing
  // also check the exact count.
  auto covered = [tol](const std::vector<Point3F>& from, const std::vector<Point3F>& in) {
    for (const Point3F& p : from) {
      bool found = false;
      for (const Point3F& q : in)
        found = found || (mFabs(p.x - q.x) < tol && mFabs(p.y - q.y) < tol && mFabs(p.z - q.z) < tol);
      if (!found)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(covered(a, b) && covered(b, a)) << what << ": " << a.size() << " against " << b.size();
}

std::vector<Point3F> points(const Vector<Point3F>& v) { return std::vector<Point3F>(v.begin(), v.end()); }

// Normals point outwards and the inside is n . p + d <= 0, so the first plane means x <= 1. The
// order +x, -x, +y, -y, +z, -z matters: tests pick faces by index, such as 1 for -x, and leave out
// the last one to open the bottom.
const PlaneF kCube[6] = {PlaneF(1, 0, 0, -1), PlaneF(-1, 0, 0, -1), PlaneF(0, 1, 0, -1),
                         PlaneF(0, -1, 0, -1), PlaneF(0, 0, 1, -1), PlaneF(0, 0, -1, -1)};

void addCube(ConvexBrush& brush) {
  for (const PlaneF& p : kCube)
    brush.addPlane(p);
}

// The planes of a processed brush, one per face.
std::vector<PlaneF> facePlanes(const ConvexBrush& brush) {
  std::vector<PlaneF> planes;
  for (U32 f = 0; f < brush.mFaces.mPolyList.size(); f++)
    planes.push_back(brush.facePlane(f));
  return planes;
}

// Each face holds exactly the corners on its plane, wound clockwise seen from its normal.
void expectFacesHoldTheirCorners(const ConvexBrush& brush) {
  const OptimizedPolyList& faces = brush.mFaces;
  for (U32 f = 0; f < faces.mPolyList.size(); f++) {
    const OptimizedPolyList::Poly& poly = faces.mPolyList[f];
    const PlaneF& plane = brush.facePlane(f);
    // The end is reached by adding the count to the start pointer, because indexing the end
    // directly would go past the list for the last face.
    std::vector<U32> held(&faces.mIndexList[poly.vertexStart],
                          &faces.mIndexList[poly.vertexStart] + poly.vertexCount);
    std::vector<U32> on;
    // Collects the expected corners from the plane alone, independently of the face's index list.
    // The indices come out ascending, so the held ones are sorted in a copy while the original
    // keeps its winding order.
    for (U32 i = 0; i < faces.mPoints.size(); i++)
      if (mFabs(plane.distToPlane(faces.mPoints[i])) < 1e-3f)
        on.push_back(i);
    std::vector<U32> sorted = held;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, on) << "face " << f;
    // Walks a fan from corner 0: four corners give the triangles 0,1,2 and 0,2,3, and each must
    // have nearly the face's normal. Only status 1 is checked, since a brush with bad faces may
    // hold some without a usable winding. Writing j + 2 keeps the unsigned comparison right for
    // fewer than three corners.
    for (U32 j = 0; brush.mStatus == 1 && j + 2 < held.size(); j++) {
      const PlaneF wound(faces.mPoints[held[0]], faces.mPoints[held[j + 1]], faces.mPoints[held[j + 2]]);
      EXPECT_GT(mDot(wound, plane), 0.99f) << "face " << f << " winding";
    }
  }
}

// ---- OptimizedPolyList -------------------------------------------------------------------------

TEST(OptimizedPolyList, SharesPointsAndPlanesWithinTolerance) {
  OptimizedPolyList list;
  const U32 a = list.addPoint(Point3F(0, 0, 0));
  // Each axis is off by less than 0.01 although the offset is about 0.016 long, so a limit of 0.01
  // on the length would fail here.
  EXPECT_EQ(list.addPoint(Point3F(0.009f, -0.009f, 0.0099f)), a);
  EXPECT_NE(list.addPoint(Point3F(0.02f, 0, 0)), a);
  EXPECT_EQ(list.mPoints[a].x, 0.0f) << "the first added stays";

  const U32 p = list.addPlane(PlaneF(0, 0, 1, -1));
  // Planes share by the same idea: d off by 0.005 gives the old index, off by 0.02 a new one.
  EXPECT_EQ(list.addPlane(PlaneF(0, 0, 1, -1.005f)), p);
  EXPECT_NE(list.addPlane(PlaneF(0, 0, 1, -1.02f)), p);

  // Two faces with the same plane through plane(a, b, c) share it too.
  const U32 b = list.addPoint(Point3F(1, 0, 0)), c = list.addPoint(Point3F(0, 1, 0));
  list.begin(0, 0);
  list.plane(c, a, b);
  list.begin(0, 1);
  list.plane(c, a, b);
  EXPECT_EQ(list.mPolyList[0].plane, list.mPolyList[1].plane);

  OptimizedPolyList::TriangleLighting light = {7, {0, 0, 0, 0}, {0, 0, 0, 0}};
  list.mTriangleLightingList.push_back(light);
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.mPoints.size(), 0u);
  EXPECT_EQ(list.mPlaneList.size(), 0u);
  ASSERT_NE(list.getTriangleLighting(0), nullptr) << "clear keeps the lighting";
  EXPECT_EQ(list.getTriangleLighting(0)->texture, 7u);
  EXPECT_EQ(list.getTriangleLighting(1), nullptr) << "past the end";
}

TEST(OptimizedPolyList, FullPolyAndCopies) {
  OptimizedPolyList list;
  const U32 a = list.addPoint(Point3F(0, 0, 0)), b = list.addPoint(Point3F(1, 0, 0)),
            c = list.addPoint(Point3F(0, 1, 0));
  list.begin(5, 9);
  // The loop is closed by naming the first corner again, giving four indexes over three points.
  for (U32 i : {a, b, c, a})
    list.vertex(i);
  list.plane(PlaneF(0, 0, 1, 0));
  list.end();
  const OptimizedPolyList::FullPoly full = list.getFullPoly(0);
  EXPECT_EQ(full.points.size(), 3u) << "a repeated corner is stored once";
  ASSERT_EQ(full.indexes.size(), 4u);
  EXPECT_EQ(full.indexes[3], full.indexes[0]);
  EXPECT_EQ(full.material, 5u);
  EXPECT_EQ(full.surfaceKey, 9u);

  // Copies go through the destination's transform.
  OptimizedPolyList dest;
  MatrixF move(true);
  move.setColumn(3, Point3F(10, 0, 0));
  dest.setTransform(&move, Point3F(1, 1, 1));
  // The two overloads, by index in the source and by an extracted FullPoly, must give the same
  // result.
  list.copyPolyToList(&dest, 0);
  list.copyPolyToList(&dest, full);
  ASSERT_EQ(dest.mPolyList.size(), 2u);
  EXPECT_EQ(dest.mPoints.size(), 3u) << "both copies share the moved corners";
  EXPECT_EQ(dest.mPoints[1].x, 11.0f);
  EXPECT_EQ(dest.mPolyList[0].plane, dest.mPolyList[1].plane);
  // The first copy fills index entries 0 to 3, the repeated corner included, so the second starts
  // at 4 even though no new points were added.
  EXPECT_EQ(dest.mPolyList[1].vertexStart, 4u);
  EXPECT_EQ(dest.mPolyList[1].material, 5u);
}

// ---- ConvexBrush -------------------------------------------------------------------------------

TEST_F(BrushTest, CubeIsClosedAndConvex) {
  ConvexBrush brush;
  addCube(brush);
  ASSERT_TRUE(brush.processBrush());
  EXPECT_EQ(brush.mStatus, 1u);
  // Six faces of four corners make 24 uses of only 8 points, and 24 sides that pair up into 12
  // edges.
  EXPECT_EQ(brush.mFaces.mPoints.size(), 8u);
  EXPECT_EQ(brush.mFaces.mEdgeList.size(), 12u);
  for (const OptimizedPolyList::Poly& poly : brush.mFaces.mPolyList)
    EXPECT_EQ(poly.vertexCount, 4u);
  for (const OptimizedPolyList::Edge& edge : brush.mFaces.mEdgeList) {
    EXPECT_EQ(edge.type, 2u);
    // With the lower index first an edge has one form, whichever of its two faces it is reached
    // from.
    EXPECT_LT(edge.vertexes[0], edge.vertexes[1]);
  }
  EXPECT_EQ(brush.mBounds.min, Point3F(-1, -1, -1));
  EXPECT_EQ(brush.mBounds.max, Point3F(1, 1, 1));
  expectFacesHoldTheirCorners(brush);
  EXPECT_FALSE(brush.processBrush()) << "processed once";

  // Classification against planes through and beyond it.
  EXPECT_EQ(brush.whichSide(PlaneF(1, 0, 0, 0)), 3u);
  EXPECT_EQ(brush.whichSide(PlaneF(1, 0, 0, 5)), 0u);
  EXPECT_EQ(brush.whichSide(PlaneF(1, 0, 0, -5)), 1u);
  EXPECT_EQ(brush.whichSide(PlaneF(1, 0, 0, 0), 99), 4u);
  EXPECT_TRUE(brush.isInsideBox(PlaneF(1, 0, 0, -5), PlaneF(-1, 0, 0, -5), PlaneF(0, 1, 0, -5),
                                PlaneF(0, -1, 0, -5)));
  // Set by hand, and last in the test, because from here on the otherwise good brush is passed
  // over by the box and ray queries.
  brush.mStatus = 7;
  EXPECT_FALSE(brush.isInsideBox(PlaneF(1, 0, 0, -5), PlaneF(-1, 0, 0, -5), PlaneF(0, 1, 0, -5),
                                 PlaneF(0, -1, 0, -5)));
  RayInfo info;
  EXPECT_FALSE(brush.castRay(Point3F(-5, 0, 0), Point3F(5, 0, 0), &info)) << "status 7 is ignored";
}

TEST_F(BrushTest, FailureStatusesAndTexts) {
  ConvexBrush three;
  // Takes +x, +y and +z, which meet in a single corner and enclose nothing.
  for (U32 i = 0; i < 3; i++)
    three.addPlane(kCube[i * 2]);
  EXPECT_FALSE(three.processBrush());
  EXPECT_EQ(three.mStatus, 3u);
  EXPECT_STREQ(three.mDebugInfo, "This brush only has 3 planes which is insufficent to create a convex "
                                 "volume. Possibly a badly formatted .map?");

  ConvexBrush empty;  // the cube and x <= -5: every corner lies in front of some plane
  addCube(empty);
  empty.addPlane(PlaneF(1, 0, 0, 5));
  EXPECT_FALSE(empty.processBrush());
  EXPECT_EQ(empty.mStatus, 4u);
  EXPECT_STREQ(empty.mDebugInfo, "There are bad faces on this brush. This is most likely caused by a "
                                 "flat or non-volumetric brush.");

  ConvexBrush open;  // no bottom: the side planes' corners never close
  for (U32 i = 0; i < 5; i++)
    open.addPlane(kCube[i]);
  EXPECT_FALSE(open.processBrush());
  EXPECT_EQ(open.mStatus, 4u);

  ConvexBrush many;  // over the face limit: refused before the cubic corner search
  // The normals have unit length (0.36 + 0.64) and every d differs, so no two planes coincide. 300
  // planes would mean 4,455,100 triples to try in a corner search.
  for (U32 i = 0; i < 300; i++) {
    const F32 a = F32(i) * 0.1f;
    many.addPlane(PlaneF(cosf(a) * 0.6f, sinf(a) * 0.6f, 0.8f * (i % 2 ? 1 : -1), -F32(i) - 1));
  }
  EXPECT_FALSE(many.processBrush());
  EXPECT_EQ(many.mStatus, 2u);
  EXPECT_NE(strstr(many.mDebugInfo, "300"), nullptr) << many.mDebugInfo;

  // Zero and non-finite normals make no corner: the cube is still the cube.
  ConvexBrush odd;
  addCube(odd);
  odd.addPlane(PlaneF(0, 0, 0, -1));
  odd.addPlane(PlaneF(NAN, 0, 1, -1));
  // The result is left unasserted; what counts is that the two odd planes add no corner and move
  // none.
  odd.processBrush();
  EXPECT_EQ(odd.mFaces.mPoints.size(), 8u);
  for (const Point3F& p : points(odd.mFaces.mPoints))
    EXPECT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z));
}

TEST_F(BrushTest, SharedCornerStoredOnce) {
  // A square pyramid: the apex lies on four planes, found by four triples.
  ConvexBrush brush;
  // The sides are x + z <= 1 and its three turns, divided by the square root of 2 to get unit
  // normals. That puts the apex at (0, 0, 1) and the base corners at (+-1, +-1, 0), so 5 points
  // and 8 edges are expected.
  const F32 s = 1.0f / sqrtf(2.0f);
  brush.addPlane(PlaneF(0, 0, -1, 0));
  brush.addPlane(PlaneF(s, 0, s, -s));
  brush.addPlane(PlaneF(-s, 0, s, -s));
  brush.addPlane(PlaneF(0, s, s, -s));
  brush.addPlane(PlaneF(0, -s, s, -s));
  ASSERT_TRUE(brush.processBrush()) << brush.mDebugInfo;
  EXPECT_EQ(brush.mFaces.mPoints.size(), 5u);
  EXPECT_EQ(brush.mFaces.mEdgeList.size(), 8u);
  expectFacesHoldTheirCorners(brush);
}

TEST_F(BrushTest, RayCasts) {
  ConvexBrush brush;
  addCube(brush);
  // Set before processing, so the hit below also shows that processBrush keeps a face's material.
  brush.mFaces.mPolyList[1].material = 42;  // the -x face
  ASSERT_TRUE(brush.processBrush());
  RayInfo info;
  ASSERT_TRUE(brush.castRay(Point3F(-5, 0, 0), Point3F(5, 0, 0), &info));
  // The ray runs 10 units from x = -5 and enters at x = -1: 4 / 10.
  EXPECT_FLOAT_EQ(info.t, 0.4f);
  EXPECT_EQ(info.normal, Point3F(-1, 0, 0));
  EXPECT_EQ(info.material, 42u);
  EXPECT_FALSE(brush.castRay(Point3F(0, 0, 0), Point3F(5, 0, 0), &info)) << "from inside";
  EXPECT_FALSE(brush.castRay(Point3F(-5, 0, 0), Point3F(-2, 0, 0), &info)) << "stopping short";

  // Under a transform and a per-axis scale: brush space is world space moved back and divided.
  brush.mTransform.setColumn(3, Point3F(10, 0, 0));
  // Centred on x = 10 and doubled along x, the cube spans 8 to 12 in the world, so a ray from 0 to
  // 20 enters at 8 / 20, again 0.4.
  brush.mScale.set(2, 1, 1);
  ASSERT_TRUE(brush.castRay(Point3F(0, 0, 0), Point3F(20, 0, 0), &info));
  EXPECT_FLOAT_EQ(info.t, 0.4f);  // x from -5 to 5 in brush space
}

TEST_F(BrushTest, ScaleAndPolyList) {
  ConvexBrush brush;
  addCube(brush);
  ASSERT_TRUE(brush.processBrush());
  // setScale divides the geometry itself: bounds and plane distances go from 1 to 1/32. That is
  // separate from mScale, the per-axis factor used in the ray test.
  brush.setScale(32);
  EXPECT_FLOAT_EQ(brush.mBounds.max.x, 1.0f / 32);
  for (const PlaneF& p : facePlanes(brush))
    EXPECT_FLOAT_EQ(p.d, -1.0f / 32);

  brush.mTransform.setColumn(3, Point3F(0, 0, 5));
  OptimizedPolyList list;
  ASSERT_TRUE(brush.getPolyList(&list));
  EXPECT_EQ(list.mPolyList.size(), 6u);
  EXPECT_EQ(list.mPoints.size(), 8u);
  for (const Point3F& p : points(list.mPoints))
    EXPECT_FLOAT_EQ(mFabs(p.z - 5.0f), 1.0f / 32);
  for (U32 f = 0; f < 6; f++) {
    EXPECT_EQ(list.mPolyList[f].surfaceKey, f);
    // The cube's centre moves to (0, 0, 5) and must lie 1/32 behind each plane, which fails if a
    // plane is flipped or copied without the transform.
    EXPECT_NEAR(list.mPlaneList[list.mPolyList[f].plane].distToPlane(Point3F(0, 0, 5)), -1.0f / 32,
                1e-5f);
  }
  ConvexBrush none;
  EXPECT_FALSE(none.getPolyList(&list));
}

TEST_F(BrushTest, RandomConvexSetsMatchQhalf) {
  // A fixed seed makes every run produce the same planes, so a failing round can be repeated.
  MRandomLCG rand(1234);
  for (U32 round = 0; round < 6; round++) {
    ConvexBrush brush;
    std::vector<PlaneF> planes;
    const U32 count = 12 + round * 4;
    for (U32 i = 0; i < count; i++) {
      Point3F n(rand.randF() * 2 - 1, rand.randF() * 2 - 1, rand.randF() * 2 - 1);
      // A very short vector has a poorly defined direction, so it is drawn again.
      if (n.len() < 0.1f) {
        // Repeats the same i to keep the count and the every-fourth pattern. At i = 0 the unsigned
        // value wraps round and the loop's increment brings it back to 0.
        i--;
        continue;
      }
      n.normalize();
      // Every fourth plane lies far out: redundant, it touches no corner.
      const F32 dist = (i % 4 == 3) ? 40.0f : 8.0f + rand.randF() * 4.0f;
      // d is at most -8, so the origin is strictly inside every halfspace, as qhalf requires of
      // the point passed below.
      const PlaneF plane(n.x, n.y, n.z, -dist);
      planes.push_back(plane);
      brush.addPlane(plane);
    }
    // Close it with a box so that the volume is bounded whatever the directions.
    for (const PlaneF& p : kCube) {
      // The box also makes the far planes surely redundant: its corners are about 26 from the
      // origin (15 times the square root of 3), short of 40.
      const PlaneF far(p.x, p.y, p.z, -15.0f);
      planes.push_back(far);
      brush.addPlane(far);
    }
    // The redundant planes touch no corner: their faces are bad (status 4), the corners stand.
    brush.processBrush();
    const std::vector<Point3F> expected = qhalfVertices(planes, Point3F(0, 0, 0));
    expectSameSet(points(brush.mFaces.mPoints), expected, 1e-3f, "corners");
    EXPECT_EQ(brush.mStatus, 4u);
    expectFacesHoldTheirCorners(brush);

    // The planes that make faces alone: a good brush with the same corners.
    ConvexBrush tight;
    for (U32 f = 0; f < brush.mFaces.mPolyList.size(); f++)
      if (brush.mFaces.mPolyList[f].vertexCount >= 3)
        tight.addPlane(brush.facePlane(f));
    ASSERT_TRUE(tight.processBrush()) << "round " << round << ": " << tight.mDebugInfo;
    expectSameSet(points(tight.mFaces.mPoints), expected, 1e-3f, "tight corners");
    expectFacesHoldTheirCorners(tight);
    // Edges + 2 = corners + faces for a closed convex solid; the cube gives 12 + 2 = 8 + 6. It
    // holds only here, where each remaining plane makes a real face.
    EXPECT_EQ(tight.mFaces.mEdgeList.size() + 2,
              tight.mFaces.mPoints.size() + tight.mFaces.mPolyList.size()) << "Euler";
  }
}

TEST_F(BrushTest, SplitHalvesAddUpAndKeepMaterials) {
  ConvexBrush brush;
  const PlaneF gens[2] = {PlaneF(1, 0, 0, 0), PlaneF(0, 1, 0, 0)};
  const F32 scale[2] = {1, 1};
  // A pyramid with its base on z = 0, reaching 3.75 to each side, and its apex at z = 5.
  // setScale(2) below halves that to 1.875 and 2.5.
  const PlaneF planes[5] = {PlaneF(0, 0, -1, 0), PlaneF(0.8f, 0, 0.6f, -3), PlaneF(-0.8f, 0, 0.6f, -3),
                            PlaneF(0, 0.8f, 0.6f, -3), PlaneF(0, -0.8f, 0.6f, -3)};
  for (U32 i = 0; i < 5; i++)
    brush.addFace(planes[i], gens, scale, 10 + i);
  ASSERT_TRUE(brush.processBrush()) << brush.mDebugInfo;
  brush.setScale(2);

  ConvexBrush front, back;
  PlaneF cut(0.3f, 0.2f, 0.93f, -0.5f);
  cut.normalize();
  // Set again after normalize, so that the cut lies exactly 0.5 from the origin whatever normalize
  // did to d.
  cut.d = -0.5f;
  ASSERT_TRUE(brush.splitBrush(cut, &front, &back));
  ASSERT_EQ(front.mStatus, 1u) << front.mDebugInfo;
  ASSERT_EQ(back.mStatus, 1u) << back.mDebugInfo;
  EXPECT_FLOAT_EQ(brush.mUnitScale, 2.0f);
  EXPECT_FLOAT_EQ(front.mUnitScale, 2.0f);

  // The mean of the corners is strictly inside a convex solid with volume, which gives qhalf its
  // interior point. The volume is taken from qhalf's corners, after checking that the brush has
  // the same ones.
  auto volume = [](const ConvexBrush& b) {
    Point3F inside(0, 0, 0);
    for (const Point3F& p : points(b.mFaces.mPoints))
      inside += p;
    inside /= F32(b.mFaces.mPoints.size());
    const std::vector<Point3F> corners = qhalfVertices(facePlanes(b), inside);
    expectSameSet(points(b.mFaces.mPoints), corners, 1e-3f, "split corners");
    return hullVolume(corners);
  };
  const F32 whole = volume(brush), halves = volume(front) + volume(back);
  // Keeps the sum below meaningful: near-zero volumes would agree without proving anything.
  EXPECT_GT(whole, 0.1f);
  EXPECT_NEAR(halves, whole, whole * 1e-3f);

  // Faces on an original plane keep its material; the cap faces do not have one.
  for (ConvexBrush* half : {&front, &back}) {
    U32 kept = 0;
    for (U32 f = 0; f < half->mFaces.mPolyList.size(); f++) {
      const PlaneF& q = half->facePlane(f);
      // Planes are matched by exact equality, so a face taken over from the original must keep its
      // plane bit for bit; one that was recomputed would not be counted.
      for (U32 g = 0; g < brush.mFaces.mPolyList.size(); g++)
        if (brush.facePlane(g) == Point3F(q) && brush.facePlane(g).d == q.d) {
          EXPECT_EQ(half->mFaces.mPolyList[f].material, brush.mFaces.mPolyList[g].material);
          kept++;
        }
    }
    // The one face left over in each half is the cap made by the cut.
    EXPECT_EQ(kept + 1, half->mFaces.mPolyList.size());
  }
}

// ---- Polytope ----------------------------------------------------------------------------------

const Box3F kUnitBox(Point3F(-1, -1, -1), Point3F(1, 1, 1), true);

// Edges are linked by index through next, with -1 as the end; a head of -1 counts as 0.
S32 chainLength(const Polytope& poly, S32 head) {
  S32 n = 0;
  for (S32 e = head; e != -1; e = poly.mEdgeList[U32(e)].next)
    n++;
  return n;
}

// Collects the end points of a volume's edges. Each corner is met once per edge that ends there,
// and exact comparison is enough to drop the repeats because edges refer to vertices by index.
std::vector<Point3F> volumePoints(const Polytope& poly, U32 volume) {
  std::vector<Point3F> out;
  for (S32 e = poly.mVolumeList[volume].edgeList; e != -1; e = poly.mEdgeList[U32(e)].next)
    for (S32 v : poly.mEdgeList[U32(e)].vertex) {
      const Point3F& p = poly.mVertexList[U32(v)].point;
      if (std::find(out.begin(), out.end(), p) == out.end())
        out.push_back(p);
    }
  return out;
}

TEST(Polytope, LeavesAndMisses) {
  Chunker<BSPNode> nodes;
  Polytope poly;
  Polytope::Collision record;
  // A marker value, so that a failed findCollision writing to the record would be noticed.
  record.distance = 123.0f;
  poly.intersect(nullptr, nodes.alloc());  // no box yet: nothing happens
  EXPECT_TRUE(poly.mVolumeList.empty());
  EXPECT_FALSE(poly.findCollision(Point3F(0, 0, 1), &record));

  poly.buildBox(MatrixF(true), kUnitBox);
  EXPECT_FALSE(poly.didIntersect());
  EXPECT_EQ(chainLength(poly, 0), 12);
  EXPECT_FALSE(poly.findCollision(Point3F(0, 0, 1), &record));
  EXPECT_EQ(record.distance, 123.0f) << "the record is untouched";

  BSPNode* leaf = nodes.alloc();
  leaf->material = 77;
  poly.intersect(nullptr, leaf);
  ASSERT_TRUE(poly.didIntersect());
  // Entry 0 stands for the box itself and reached leaves follow from 1. With no plane to cut by,
  // the leaf takes over the box's own edge chain, starting at edge 0.
  ASSERT_EQ(poly.mVolumeList.size(), 2u);
  EXPECT_EQ(poly.mVolumeList[1].material, 77);
  EXPECT_EQ(poly.mVolumeList[1].edgeList, 0);

  // A plane missing the box: twelve copies in one chain, one child visited.
  poly.buildBox(MatrixF(true), kUnitBox);
  BSPNode* root = nodes.alloc();
  // The whole box has x <= 1 and so lies behind x = 10; only the back leaf, material 2, is
  // reached.
  root->plane = PlaneF(1, 0, 0, -10);
  root->front = nodes.alloc();
  root->front->material = 1;
  root->back = nodes.alloc();
  root->back->material = 2;
  poly.intersect(nullptr, root);
  ASSERT_EQ(poly.mVolumeList.size(), 2u);
  EXPECT_EQ(poly.mVolumeList[1].material, 2);
  EXPECT_EQ(chainLength(poly, poly.mVolumeList[1].edgeList), 12);
  // The box's 12 edges stay in the list beside the 12 copies made for the child.
  EXPECT_EQ(poly.mEdgeList.size(), 24u);
  EXPECT_FALSE(poly.findCollision(Point3F(0, 0, 1), &record)) << "no cut face";

  // A plane through a corner classes it positive: both leaves are reached, the corner alone in
  // front.
  poly.buildBox(MatrixF(true), kUnitBox);
  PlaneF corner(1, 1, 1, 0);
  corner.normalize();
  // Puts the plane through (1, 1, 1), with the other seven corners behind it.
  corner.d = -mDot(corner, Point3F(1, 1, 1));
  root->plane = corner;
  poly.intersect(nullptr, root);
  EXPECT_EQ(poly.mVertexList[6].sideMark, 2) << "on the plane: the positive mark";
  EXPECT_EQ(poly.mVertexList[0].sideMark, 3);
  EXPECT_EQ(poly.mVolumeList.size(), 3u);
}

TEST(Polytope, ThreeAxisCutsGiveEightOctants) {
  Chunker<BSPNode> nodes;
  // x, then y, then z: leaf material = 4 (x >= 0) + 2 (y >= 0) + (z >= 0).
  auto split = [&nodes](const PlaneF& plane, BSPNode* front, BSPNode* back) {
    BSPNode* n = nodes.alloc();
    n->plane = plane;
    n->front = front;
    n->back = back;
    return n;
  };
  auto leaf = [&nodes](U32 material) {
    BSPNode* n = nodes.alloc();
    n->material = material;
    return n;
  };
  // The tree is built from the leaves up. Index 1 is the non-negative side and goes to the front
  // child, so ys[1] holds the leaves 4 to 7.
  BSPNode* ys[2];
  for (U32 x = 0; x < 2; x++) {
    BSPNode* zs[2];
    for (U32 y = 0; y < 2; y++)
      zs[y] = split(PlaneF(0, 0, 1, 0), leaf(x * 4 + y * 2 + 1), leaf(x * 4 + y * 2));
    ys[x] = split(PlaneF(0, 1, 0, 0), zs[1], zs[0]);
  }
  BSPNode* root = split(PlaneF(1, 0, 0, 0), ys[1], ys[0]);

  Polytope poly;
  MatrixF move(true);
  // The moved box spans (-0.75, -1.5, -1.5) to (2.25, 1.5, 1). The origin is strictly inside, so
  // each of the eight octants gets a piece with volume.
  move.setColumn(3, Point3F(0.25f, 0.5f, -0.5f));
  const Box3F box(Point3F(-1, -2, -1), Point3F(2, 1, 1.5f), true);
  poly.buildBox(move, box);
  poly.intersect(nullptr, root);
  ASSERT_EQ(poly.mVolumeList.size(), 9u);

  std::vector<U32> seen;
  for (U32 v = 1; v < 9; v++) {
    const U32 m = U32(poly.mVolumeList[v].material);
    seen.push_back(m);
    // The box's six planes and the octant's three half-spaces.
    std::vector<PlaneF> planes;
    for (const Polytope::Face& f : poly.mFaceList)
      if (f.original)
        planes.push_back(f.plane);
    // Halfspaces keep n . p <= 0, so a set bit needs a negative normal: for material 5 the signs
    // are -1, 1, -1 and the interior point is (0.1, -0.1, 0.1).
    const F32 sx = (m & 4) ? -1.0f : 1.0f, sy = (m & 2) ? -1.0f : 1.0f, sz = (m & 1) ? -1.0f : 1.0f;
    planes.push_back(PlaneF(sx, 0, 0, 0));
    planes.push_back(PlaneF(0, sy, 0, 0));
    planes.push_back(PlaneF(0, 0, sz, 0));
    const Point3F inside(-sx * 0.1f, -sy * 0.1f, -sz * 0.1f);
    expectSameSet(volumePoints(poly, v), qhalfVertices(planes, inside), 1e-3f, "octant");
  }
  // Sorted because the order in which leaves are visited is not part of the check; each material
  // must turn up exactly once.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<U32>{0, 1, 2, 3, 4, 5, 6, 7}));

  // The deepest cut-face vertex along -z (smallest p . dir) lies on the top of the box.
  Polytope::Collision record;
  ASSERT_TRUE(poly.findCollision(Point3F(0, 0, -1), &record));
  // The x and y cuts reach up to the top of the box at z = 1, where p . dir is -1.
  EXPECT_FLOAT_EQ(record.point.z, 1.0f);
  EXPECT_FLOAT_EQ(record.distance, -1.0f);
  EXPECT_EQ(record.plane, Point3F(0, 0, 1)) << "the face least facing the direction";
}

TEST(Polytope, ExtrudeAndSegmentCut) {
  Polytope poly, out;
  poly.buildBox(MatrixF(true), kUnitBox);
  poly.extrudeFace(5, Point3F(0, 0, 2), &out);  // the top face swept up by 2
  // The sweep runs from z = 1 to z = 3: four corners at each end, two end faces and four sides.
  EXPECT_EQ(out.mVertexList.size(), 8u);
  EXPECT_EQ(out.mFaceList.size(), 6u);
  EXPECT_EQ(out.mEdgeList.size(), 12u);
  EXPECT_EQ(chainLength(out, 0), 12);
  for (const Polytope::Edge& e : out.mEdgeList)
    EXPECT_TRUE(e.face[0] >= 0 && e.face[1] >= 0) << "every sweep edge got two sides";

  const U32 before = poly.mVertexList.size();
  // The segment runs from z = -1 to z = 3 and meets the plane a quarter of the way along; the
  // crossing is appended as a new vertex.
  EXPECT_TRUE(poly.intersect(PlaneF(0, 0, 1, 0), Point3F(0, 0, -1), Point3F(0, 0, 3)));
  ASSERT_EQ(poly.mVertexList.size(), before + 1);
  EXPECT_EQ(poly.mVertexList.last().point, Point3F(0, 0, 0));
  // Both ends lie at z = 1, on the same side of the plane, so there is no crossing to find.
  EXPECT_FALSE(poly.intersect(PlaneF(0, 0, 1, 0), Point3F(0, 0, 1), Point3F(5, 0, 1)));
}

}  // namespace
