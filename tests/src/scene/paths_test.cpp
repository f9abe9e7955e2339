// The path tables: times and bits, lookups along a path in every smoothing mode, the path event
// and the demo block on their wire forms, and the refusals of short or lying input; markers in
// play and in the editor, their order in a path and their update. The tables over a real
// connection pair and the mission's Path objects are checked by scripts/paths.cs and
// kalvo_path_disc.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "console/simBase.h"
#include "core/bitStream.h"
#include "math/mMathFn.h"
#include "scene/pathManager.h"
#include "scene/simPath.h"
#include "sceneTestEnv.h"
#include "../net/demoTestSupport.h"
#include "../net/netTestSupport.h"

namespace {

// Fixture that gives each test fresh path tables. Server paths are written straight into
// gServerPathManager through addPath and read back with at(), while the client table is filled by
// processing PathManagerEvent objects, as the network would do. The two tables are separate, so a
// test has to look at the one it wrote to.
class Paths : public ::testing::Test {
protected:
  void SetUp() override {
    netTestStartOnce();
    // Sim comes up before the path tables, and TearDown undoes the two in the opposite order.
    Sim::init();
    PathManager::init();
  }
  void TearDown() override {
    PathManager::destroy();
    Sim::shutdown();
  }

  // A server path over the points with the times and types given (identity rotations unless
  // turned).
  U32 addPath(std::initializer_list<Point3F> points, std::initializer_list<U32> times,
              U32 type = 0, const Vector<QuatF>* turned = nullptr) {
    Vector<Point3F> p;
    Vector<QuatF> r;
    Vector<U32> t, s;
    for (const Point3F& point : points) {
      p.push_back(point);
      r.push_back(QuatF(0, 0, 0, 1));
      s.push_back(type);
    }
    for (U32 ms : times)
      t.push_back(ms);
    // The given rotations replace the identities built above as a whole, so turned needs one entry
    // per point.
    if (turned)
      r = *turned;
    // The id has to be allocated first because updatePath fills an existing entry; until then the
    // entry has no waypoints.
    const U32 id = gServerPathManager->allocatePathId();
    gServerPathManager->updatePath(id, p, r, t, s);
    return id;
  }

  Point3F at(U32 id, F64 ms, QuatF* rot = nullptr) {
    // The outputs start at the origin and identity, so a lookup that writes nothing looks the same
    // here as one that answers the origin. Tests that must tell the two apart call getPathPosition
    // themselves with other starting values.
    Point3F p(0, 0, 0);
    QuatF q(0, 0, 0, 1);
    gServerPathManager->getPathPosition(id, ms, p, q);
    if (rot)
      *rot = q;
    return p;
  }
};

void expectNear(const Point3F& got, const Point3F& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

const Point3F kTriangle[3] = {Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(10, 10, 0)};

TEST_F(Paths, TimesAndBits) {
  const U32 id = addPath({kTriangle[0], kTriangle[1], kTriangle[2]}, {1000, 2000, 500});
  // The total includes the last time, which is the way back to the first waypoint: 1000 + 2000 +
  // 500.
  EXPECT_EQ(gServerPathManager->getPathTotalTime(id), 3500u);
  EXPECT_EQ(gServerPathManager->getPathNumWaypoints(id), 3u);
  EXPECT_EQ(gServerPathManager->getWaypointTime(id, 0), 0u);
  // A waypoint's time is the sum of the times before it, here 1000 + 2000, so the closing 500 is
  // not in it.
  EXPECT_EQ(gServerPathManager->getWaypointTime(id, 2), 3000u);
  // 3500 lies between 2048 and 4095 and so takes 12 bits; three waypoints take 2.
  EXPECT_EQ(gServerPathManager->getPathTimeBits(id), 12u);
  EXPECT_EQ(gServerPathManager->getPathWaypointBits(id), 2u);
  // An entry without waypoints still reports one bit for both widths, not zero.
  const U32 empty = gServerPathManager->allocatePathId();
  EXPECT_EQ(gServerPathManager->getPathTimeBits(empty), 1u) << "a total time of 0";
  EXPECT_EQ(gServerPathManager->getPathWaypointBits(empty), 1u);
  EXPECT_EQ(gServerPathManager->getPathTotalTime(99), 0u) << "no such path";
}

TEST_F(Paths, LinearLookupsLoopBackToTheFirstWaypoint) {
  // The legs last 1000, 2000 and 500 ms, so 2000 is halfway along the second leg and 3250 halfway
  // along the closing one. 5000 lies past the total of 3500 and stays at the first waypoint;
  // wrapping round would give 1500 ms and (10, 2.5, 0).
  const U32 id = addPath({kTriangle[0], kTriangle[1], kTriangle[2]}, {1000, 2000, 500});
  const struct {
    F64 ms;
    Point3F want;
  } cases[] = {
      {0, Point3F(0, 0, 0)},       {500, Point3F(5, 0, 0)},     {1000, Point3F(10, 0, 0)},
      {2000, Point3F(10, 5, 0)},   {3000, Point3F(10, 10, 0)},  {3250, Point3F(5, 5, 0)},
      {3500, Point3F(0, 0, 0)},    {5000, Point3F(0, 0, 0)},
  };
  for (const auto& c : cases)
    expectNear(at(id, c.ms), c.want, ("at " + std::to_string(c.ms)).c_str());
}

TEST_F(Paths, SplineEasedAndUnknownModes) {
  const Point3F p[4] = {Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(10, 10, 0),
                        Point3F(0, 10, 3)};
  const U32 spline = addPath({p[0], p[1], p[2], p[3]}, {1000, 1000, 1000, 1000}, 1);
  // The first segment takes the last waypoint as the point before it.
  const Point3F s = at(spline, 250);
  EXPECT_FLOAT_EQ(s.x, m_catmullrom(0.25f, p[3].x, p[0].x, p[1].x, p[2].x));
  EXPECT_FLOAT_EQ(s.y, m_catmullrom(0.25f, p[3].y, p[0].y, p[1].y, p[2].y));
  EXPECT_FLOAT_EQ(s.z, m_catmullrom(0.25f, p[3].z, p[0].z, p[1].z, p[2].z));
  // The last segment wraps: after is the second waypoint.
  const Point3F w = at(spline, 3500);
  // 3500 is halfway through the fourth segment, from p[3] back to p[0], so t is 0.5 and the outer
  // control points are p[2] and p[1].
  EXPECT_FLOAT_EQ(w.x, m_catmullrom(0.5f, p[2].x, p[3].x, p[0].x, p[1].x));

  const U32 eased = addPath({p[0], p[1]}, {1000, 1000}, 2);
  // A quarter of the segment eases to t = 0.5 - 0.5 * 0.7071, about 0.146, so x is about 1.46
  // where linear motion would give 2.5.
  const F64 t = 0.5 + 0.5 * sin(M_PI * 0.25 - M_PI / 2);
  EXPECT_NEAR(at(eased, 250).x, 10 * t, 1e-4) << "eased by the sine";

  const U32 other = addPath({p[0], p[1]}, {1000, 1000}, 7);
  // Starts away from the origin, so that an untouched position can be told from one reset to zero.
  Point3F kept(1, 2, 3);
  QuatF q;
  gServerPathManager->getPathPosition(other, 250, kept, q);
  expectNear(kept, Point3F(1, 2, 3), "an unknown type leaves the position");
}

TEST_F(Paths, RotationsSlerpWithTheSameT) {
  Vector<QuatF> turned;
  turned.push_back(QuatF(0, 0, 0, 1));
  turned.push_back(QuatF(0, 0, sinf(M_PI / 4), cosf(M_PI / 4)));  // 90 degrees about z
  const U32 linear = addPath({Point3F(0, 0, 0), Point3F(10, 0, 0)}, {1000, 1000}, 0, &turned);
  QuatF q;
  at(linear, 500, &q);
  QuatF want;
  // Half of the 1000 ms segment, so the expected rotation is the interpolation at 0.5.
  want.interpolate(turned[0], turned[1], 0.5f);
  EXPECT_NEAR(q.z, want.z, 1e-6);
  EXPECT_NEAR(q.w, want.w, 1e-6);
  const U32 eased = addPath({Point3F(0, 0, 0), Point3F(10, 0, 0)}, {1000, 1000}, 2, &turned);
  at(eased, 250, &q);
  // At 250 ms the rotation must use the eased value of about 0.146, the same as the position does,
  // and not the plain 0.25.
  want.interpolate(turned[0], turned[1], F32(0.5 + 0.5 * sin(M_PI * 0.25 - M_PI / 2)));
  EXPECT_NEAR(q.z, want.z, 1e-6) << "the eased t";
}

TEST_F(Paths, LookupsOutsideThePathGiveTheOrigin) {
  // The first segment lasts 0 ms, so no fraction of it can be formed; the answer is the origin
  // even though the waypoint itself is at (4, 4, 4).
  const U32 zero = addPath({Point3F(4, 4, 4), Point3F(8, 8, 8)}, {0, 1000});
  const U32 none = gServerPathManager->allocatePathId();
  const struct {
    const char* what;
    U32 id;
  } cases[] = {{"an id outside the table", 42}, {"no waypoints", none},
               {"a zero time to next", zero}};
  for (const auto& c : cases) {
    // Both outputs start with other values, which shows that these lookups write the origin and
    // identity. An unknown smoothing type differs: it leaves the position alone.
    Point3F p(1, 2, 3);
    QuatF q(0.5f, 0.5f, 0.5f, 0.5f);
    gServerPathManager->getPathPosition(c.id, 0, p, q);
    expectNear(p, Point3F(0, 0, 0), c.what);
    EXPECT_EQ(q.w, 1.0f) << c.what;
  }
}

TEST_F(Paths, EventWireFormRoundTrip) {
  PathManager::PathEntry path;
  path.totalTime = 1500;
  path.positions.push_back(Point3F(1, 2, 3));
  path.positions.push_back(Point3F(-4, 5.5f, 6));
  path.rotations.push_back(QuatF(0, 0, 0, 1));
  path.rotations.push_back(QuatF(0.5f, 0.5f, 0.5f, 0.5f));
  path.msToNext.push_back(1000);
  path.msToNext.push_back(500);
  path.smoothingTypes.push_back(1);
  path.smoothingTypes.push_back(0);
  // The four bytes of the id differ from each other, so the buffer checks below reveal the byte
  // order.
  PathManagerEvent sent(0x01020304, true, path);
  U8 buffer[512] = {};
  BitStream out(buffer, sizeof(buffer));
  sent.pack(nullptr, &out);
  // Id 32 bits, clear flag 1, total time and waypoint count 64, then nine 32-bit values per
  // waypoint: three for position, four for rotation, one time and one smoothing type. Two
  // waypoints make 673 bits.
  EXPECT_EQ(out.getBitPosition(), 32 + 1 + 64 + 2 * 9 * 32);
  EXPECT_EQ(buffer[0], 0x04) << "32-bit values little-endian";
  EXPECT_EQ(buffer[3], 0x01);
  EXPECT_EQ(buffer[4] & 1, 1) << "the clear flag is one bit";

  // The one-bit flag leaves the length off a byte boundary, so it is rounded up: 673 bits become
  // 85 bytes. Rounding down would cut off the end of the last value.
  BitStream in(buffer, (out.getBitPosition() + 7) >> 3);
  PathManagerEvent got;
  got.unpack(nullptr, &in);
  ASSERT_TRUE(got.mValid);
  EXPECT_EQ(got.mModifiedPath, 0x01020304u);
  EXPECT_TRUE(got.mClearPaths);
  EXPECT_EQ(got.mPath.totalTime, 1500u);
  ASSERT_EQ(got.mPath.positions.size(), 2u);
  EXPECT_EQ(got.mPath.positions[1].y, 5.5f);
  EXPECT_EQ(got.mPath.rotations[1].w, 0.5f);
  EXPECT_EQ(got.mPath.msToNext[1], 500u);
  EXPECT_EQ(got.mPath.smoothingTypes[0], 1u);
}

// At 288 bits per waypoint this count needs 0x1200000000 bits, which becomes 0 when cut to 32
// bits. A size check that multiplies in 32 bits would therefore accept it, so the count must be
// tested without overflow and before any array is sized.
TEST_F(Paths, EventCountBeyondTheBitsLeftIsRefused) {
  U8 buffer[64] = {};
  BitStream out(buffer, sizeof(buffer));
  out.write(U32(0));
  out.writeFlag(false);
  out.write(U32(1000));
  out.write(U32(0x10000000));  // waypoints the packet cannot hold
  // The reader covers the whole buffer, so the fields before the count can be read and the count
  // alone causes the refusal.
  BitStream in(buffer, sizeof(buffer));
  PathManagerEvent got;
  got.unpack(nullptr, &in);
  EXPECT_FALSE(got.mValid);
  EXPECT_STREQ(NetConnection::getLastError(), "Invalid packet.");
  EXPECT_EQ(got.mPath.positions.size(), 0u) << "nothing sized";
  // Id 0 equals the count of the empty client table, so an accepted event would have appended an
  // entry here.
  got.process(nullptr);
  EXPECT_EQ(gClientPathManager->getPathCount(), 0u) << "a refused event changes nothing";
  // The error text is static and would outlive this test, so it is overwritten.
  NetConnection::setLastError("%s", "");
}

TEST_F(Paths, ProcessClearsAppendsOverwritesAndIgnores) {
  // These entries carry no rotations or smoothing types; only counts and total times are read
  // back, no positions.
  PathManager::PathEntry one, two;
  one.totalTime = 100;
  one.positions.push_back(Point3F(1, 0, 0));
  one.msToNext.push_back(100);
  two.totalTime = 200;
  two.positions.push_back(Point3F(2, 0, 0));
  two.msToNext.push_back(200);
  auto process = [](U32 id, bool clear, const PathManager::PathEntry& path) {
    PathManagerEvent(id, clear, path).process(nullptr);
  };
  // The id decides what happens: equal to the count appends, below it overwrites, above it is
  // dropped. Events must therefore arrive in id order, which is why a new set begins with id 0 and
  // the clear flag.
  process(0, true, one);
  process(1, false, two);
  EXPECT_EQ(gClientPathManager->getPathCount(), 2u) << "appended at the entry count";
  process(0, false, two);
  EXPECT_EQ(gClientPathManager->getPathTotalTime(0), 200u) << "an existing entry overwritten";
  process(5, false, one);
  EXPECT_EQ(gClientPathManager->getPathCount(), 2u) << "an id beyond the count is ignored";
  // Clearing comes before the id is compared: the count drops from 2 to 0, then id 0 appends,
  // leaving one entry.
  process(0, true, one);
  EXPECT_EQ(gClientPathManager->getPathCount(), 1u) << "the flag clears the table first";
  EXPECT_EQ(gClientPathManager->getPathTotalTime(0), 100u);
}

TEST_F(Paths, DemoBlockRoundTripAndRefusals) {
  PathManager::PathEntry path;
  path.totalTime = 3000;
  path.positions.push_back(Point3F(0, 0, 0));
  path.positions.push_back(Point3F(10, 0, 0));
  path.rotations.push_back(QuatF(0, 0, 0, 1));
  path.rotations.push_back(QuatF(0, 0, 1, 0));
  path.msToNext.push_back(1000);
  path.msToNext.push_back(2000);
  path.smoothingTypes.push_back(1);
  path.smoothingTypes.push_back(1);
  PathManagerEvent(0, true, path).process(nullptr);

  U8 buffer[256] = {};
  BitStream out(buffer, sizeof(buffer));
  ASSERT_TRUE(gClientPathManager->dumpState(&out));
  // A path stores its total time and waypoint count, a waypoint its position and time to next: 4 +
  // 8 + 32 = 44 bytes. Rotations and smoothing types are left out, so they do not survive the
  // round trip.
  EXPECT_EQ(out.getPosition(), 4u + 8u + 2u * 16u) << "count, per path 8, per waypoint 16";

  // A table of its own, so the result cannot come from entries still in the client table.
  PathManager restored(false);
  BitStream in(buffer, out.getPosition());
  ASSERT_TRUE(restored.readState(&in));
  EXPECT_EQ(restored.getPathTotalTime(0), 3000u);
  EXPECT_EQ(restored.getPathNumWaypoints(0), 2u);
  Point3F p;
  QuatF q;
  restored.getPathPosition(0, 500, p, q);
  expectNear(p, Point3F(5, 0, 0), "no smoothing types stored: linear");
  // The source path turns by 180 degrees over this segment, so a stored rotation would give a w of
  // about 0.707 halfway.
  EXPECT_EQ(q.w, 1.0f) << "no rotations stored: the identity";

  // The first two sizes overflow 32 bits exactly to 0: 0x40000000 paths of 8 bytes and 0x10000000
  // waypoints of 16 bytes. The third declares 44 bytes but supplies 30, which is enough for one
  // waypoint and 2 bytes of the next.
  const struct {
    const char* what;
    U32 paths, waypoints;
    U32 bytes;
  } bad[] = {{"more paths than the block holds", 0x40000000, 0, 12},
             {"more waypoints than the block holds", 1, 0x10000000, 12},
             {"a block cut short", 1, 2, 30}};
  for (const auto& c : bad) {
    U8 lying[64] = {};
    BitStream w(lying, sizeof(lying));
    w.write(c.paths);
    w.write(U32(3000));
    w.write(c.waypoints);
    BitStream r(lying, c.bytes);
    EXPECT_FALSE(restored.readState(&r)) << c.what;
    // A refused block leaves the table empty, neither partly filled nor with its old content; on
    // the first pass the path restored above has to go.
    EXPECT_EQ(restored.getPathCount(), 0u) << c.what;
  }
}

}  // namespace

namespace {

// A client table of two paths, as the server's events leave it.
void fillClientTable() {
  // The arrays of an entry run in parallel, so the loop below adds one rotation and one smoothing
  // type per position.
  PathManager::PathEntry a, b;
  a.positions.push_back(Point3F(0, 0, 0));
  a.positions.push_back(Point3F(10, 0, 0));
  a.msToNext.push_back(1000);
  a.msToNext.push_back(1000);
  a.totalTime = 2000;
  b.positions.push_back(Point3F(1, 2, 3));
  b.msToNext.push_back(250);
  b.totalTime = 250;
  for (PathManager::PathEntry* e : {&a, &b})
    for (U32 i = 0; i < e->positions.size(); i++) {
      e->rotations.push_back(QuatF(0, 0, 0, 1));
      e->smoothingTypes.push_back(0);
    }
  // The first event clears the table and the second has id 1, the count at that point. Swapped,
  // the entry with id 1 would be lost to the clear.
  PathManagerEvent(0, true, a).process(nullptr);
  PathManagerEvent(1, false, b).process(nullptr);
}

// The caller ends the connection with deleteObject.
NetConnection* newConnection() {
  TestConnection* c = new TestConnection;
  c->registerObject();
  return c;
}

}  // namespace

TEST_F(Paths, TheDemoStartBlockCarriesTheClientTable) {
  fillClientTable();
  NetConnection* recorder = newConnection();
  ResizeBitStream block;
  recorder->writeDemoStartBlock(&block);
  const U32 bytes = block.getPosition();
  // Emptied between writing and reading, so the two paths found afterwards can only come from the
  // block.
  gClientPathManager->clearPaths();

  NetConnection* player = newConnection();
  // The reader is limited to the bytes written, not to the size of the stream's buffer.
  BitStream in(block.getBuffer(), S32(bytes));
  EXPECT_TRUE(player->readDemoStartBlock(&in));
  ASSERT_EQ(gClientPathManager->getPathCount(), 2u) << "read by the path manager's hook";
  EXPECT_EQ(gClientPathManager->getPathTotalTime(0), 2000u);
  EXPECT_EQ(gClientPathManager->getPathNumWaypoints(1), 1u);
  recorder->deleteObject();
  player->deleteObject();
}

// Writes demo_file seeds whose start blocks hold a path table (tests/fuzz/corpus/demo_file).
// Run by hand: test_scene_decals --gtest_also_run_disabled_tests --gtest_filter=*PathSeeds*
TEST_F(Paths, DISABLED_WritePathSeeds) {
  // The table is filled before recording starts, because the start block is to carry it.
  fillClientTable();
  DemoConnection* c = new DemoConnection;
  ASSERT_TRUE(c->registerObject());
  std::vector<U8> file;
  ASSERT_TRUE(c->recordInto(&file));
  std::vector<U8> packet(64, 0x5A);
  c->recordBlock(1, 0, nullptr);
  c->recordBlock(0, 64, packet.data());
  c->stopRecording();
  // The path is relative, so run this from the directory that holds tests; the folder must exist,
  // and an existing seed is replaced.
  FILE* f = fopen("tests/fuzz/corpus/demo_file/paths", "wb");
  ASSERT_NE(f, nullptr);
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  c->deleteObject();
}

// ---- Paths and markers ----------------------------------------------------------------------------

namespace {

// Fixture for markers, which need a scene as well as the path tables. The tables are created after
// the scene and destroyed before it.
class Markers : public SceneTest {
protected:
  void SetUp() override {
    SceneTest::SetUp();
    PathManager::init();
  }
  void TearDown() override {
    // Reset here and not in the test, so that the editor flag does not leak into later tests when
    // an assertion returns early.
    gEditingMission = false;
    PathManager::destroy();
    SceneTest::TearDown();
  }

  Marker* marker(const Point3F& at, S32 seqNum = 0) {
    Marker* m = new Marker;
    MatrixF mat(true);
    mat.setPosition(at);
    // Transform and sequence number are set before registering, so they are already in place when
    // the marker joins the simulation.
    m->setTransform(mat);
    m->mSeqNum = seqNum;
    EXPECT_TRUE(m->registerObject());
    return m;
  }
};

TEST_F(Markers, OnlyTheEditorPlacesAndGhostsThem) {
  Marker* play = marker(Point3F(1, 2, 3));
  EXPECT_EQ(play->getContainer(), nullptr) << "in play a marker is in no container";
  EXPECT_EQ(play->getNetFlags() & NetObject::GhostableFlag, 0u);
  EXPECT_EQ(play->getObjBox().max.x, 0.25f);
  EXPECT_EQ(play->getTypeMask() & 64u, 64u);

  // The flag is switched between the two registrations; the first marker was registered in play
  // and the second counts as an editor's.
  gEditingMission = true;
  Marker* edited = marker(Point3F(4, 5, 6));
  EXPECT_EQ(edited->getContainer(), &gServerContainer);
  EXPECT_EQ(edited->getSceneGraph(), gServerSceneGraph);
  EXPECT_NE(edited->getNetFlags() & NetObject::GhostableFlag, 0u);
  EXPECT_NE(edited->getNetFlags() & NetObject::ScopeAlwaysFlag, 0u);
  edited->deleteObject();
  play->deleteObject();
}

TEST_F(Markers, SortPutsOtherMembersFirstThenSeqNum) {
  Path* path = new Path;
  ASSERT_TRUE(path->registerObject());
  Marker* a = marker(Point3F(0, 0, 0));
  Marker* b = marker(Point3F(1, 0, 0));
  SimObject* other = new SimObject;
  ASSERT_TRUE(other->registerObject());
  path->addObject(a);
  path->addObject(b);
  path->addObject(other);
  // Both markers were made with number 0; joining the path numbers them from 1 in the order they
  // were added.
  EXPECT_EQ(a->mSeqNum, 1) << "joining renumbers";
  EXPECT_EQ(b->mSeqNum, 2);
  // Writing the number directly does not move the marker; the order changes when sortMarkers runs.
  // With a at 9 and b at 2 the result is other, b, a.
  a->mSeqNum = 9;
  path->sortMarkers();
  EXPECT_EQ((*path)[0], other);
  EXPECT_EQ((*path)[1], b);
  EXPECT_EQ((*path)[2], a);
  EXPECT_EQ(path->getPathIndex(), U32(Path::NoPathIndex)) << "no id before an update";
  EXPECT_EQ(gServerPathManager->getPathCount(), 0u) << "joining a path without an id";
  // The first update gives the path its id and writes its waypoints to the server table: two,
  // although the path has three members.
  path->updatePath();
  EXPECT_EQ(gServerPathManager->getPathNumWaypoints(path->getPathIndex()), 2u)
      << "members that are not markers are ignored";
  path->deleteObject();
}

TEST_F(Markers, UpdateCarriesTheTransformOnly) {
  Marker* from = marker(Point3F(7, -8, 9));
  // Differs from the default of 1000, so the receiver would show it if the field were sent.
  from->mMSToNext = 123;
  U8 buffer[256] = {};
  BitStream out(buffer, sizeof(buffer));
  // The mask has every bit set, and a result of 0 means no bits are left over for a later update.
  EXPECT_EQ(from->packUpdate(nullptr, 0xFFFFFFFF, &out), 0u);
  Marker to;
  BitStream in(buffer, out.getPosition());
  to.unpackUpdate(nullptr, &in);
  EXPECT_NEAR(to.getPosition().x, 7, 1e-3);
  EXPECT_NEAR(to.getPosition().y, -8, 1e-3);
  EXPECT_NEAR(to.getPosition().z, 9, 1e-3);
  EXPECT_EQ(to.mMSToNext, 1000) << "fields are not sent";
  from->deleteObject();
}

}  // namespace
