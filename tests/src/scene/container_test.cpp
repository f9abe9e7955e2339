// The container's bins and queries: the bin-range rule, random worlds against a brute-force
// oracle (box, polyhedron and radius queries; wraps, the overflow bin, global bounds, masks,
// collision switched off, non-finite boxes), the destructor's warning, and objects deleted while
// still binned.
#include <math.h>

#include <algorithm>
#include <map>
#include <set>

#include "../console/printCapture.h"
#include "collision/polyhedron.h"
#include "math/mRandom.h"
#include "sceneTestEnv.h"

namespace {

// A row has 16 bins of 64 units and repeats every 1024. The upper bin may exceed 15 to express a
// range that passes the end of the row: -10 wraps to 1014, which is bin 15, and 10 lies in bin 0,
// written as 16 so that the range stays ascending.
TEST(GetBinRange, Table) {
  const F32 nan = NAN, inf = INFINITY;
  struct Case {
    F32 min, max;
    U32 minBin, maxBin;
    const char* what;
  } cases[] = {
      {10, 20, 0, 0, "inside bin 0"},
      {70, 80, 1, 1, "inside bin 1"},
      {-10, 10, 15, 16, "wraps below 0"},
      {1000, 1030, 15, 16, "wraps above 1024"},
      {0, 2000, 0, 15, "a span of 1024 or more: the whole row from the minimum's bin"},
      {100, 1124, 1, 16, "exactly 1024 long"},
      {10, 1033, 0, 16, "just under 1024: 17 bin numbers, bin 0 twice"},
      {-1e-5f, -1e-5f, 15, 15, "a value that wraps to exactly 1024 is pulled inside"},
      {5, 5, 0, 0, "a point"},
      {1024, 1024, 0, 0, "a point on the period"},
      {-2048, -2048, 0, 0, "a negative multiple of the period"},
      {nan, 5, 0, 15, "NaN: the whole row"},
      {-inf, inf, 0, 15, "infinite: the whole row"},
      {1e30f, 2e30f, 0, 15, "huge finite"},
  };
  for (const Case& c : cases) {
    // Start values that no row expects, so an output left unwritten fails the comparison.
    U32 lo = 99, hi = 99;
    getBinRange(c.min, c.max, lo, hi);
    EXPECT_EQ(lo, c.minBin) << c.what;
    EXPECT_EQ(hi, c.maxBin) << c.what;
  }
}

// One random world: boxes of every kind, some moved after placement.
struct World {
  std::vector<TestSceneBox*> objects;
};

F32 randIn(MRandomLCG& r, F32 lo, F32 hi) { return lo + (hi - lo) * r.randF(); }

// The sizes drawn are half extents about the origin, so a box with sx of 1024 is 2048 wide. Out of
// 100 draws about 6 are wide in x, 4 are wide in both directions, 10 cover several bins each way,
// and the rest are small.
Box3F randomObjectBox(MRandomLCG& r) {
  const U32 kind = r.randI(0, 99);
  F32 sx = randIn(r, 0.1f, 8), sy = randIn(r, 0.1f, 8), sz = randIn(r, 0.1f, 8);
  if (kind < 6)
    sx = randIn(r, 500, 3000);  // wide in x only: 16 bins a row
  else if (kind < 10)
    sx = sy = randIn(r, 1024, 3000);  // both: the overflow bin
  else if (kind < 20)
    sx = randIn(r, 40, 200), sy = randIn(r, 40, 200);
  return Box3F(-sx, -sy, -sz, sx, sy, sz);
}

// Builds the same mixture for every test: ordinary boxes, a few with global bounds, a few with
// collision off, two non-finite ones and some that move afterwards. Objects 0 and 1 are reserved
// for the non-finite boxes, which is why the moving loop starts at 2.
World makeWorld(U32 seed, U32 n) {
  MRandomLCG r{S32(seed)};
  World w;
  for (U32 i = 0; i < n; i++) {
    // C++ leaves the order in which constructor arguments are evaluated open, so a seed may give
    // another world under another compiler. The checks still hold, because the oracle reads the
    // world that was actually built.
    const Point3F pos(randIn(r, -3000, 3000), randIn(r, -3000, 3000), randIn(r, -50, 50));
    // One of the type bits 1, 2, 4 and 8, so that masks from 1 to 15 select every combination of
    // them.
    TestSceneBox* b = placeBox(randomObjectBox(r), pos, 1u << r.randI(0, 3));
    const U32 extra = r.randI(0, 99);
    if (i < 2) {
      // kept plain: these two get non-finite boxes below
    } else if (extra < 3) {
      b->setGlobalBounds();
      b->setTransform(b->getTransform());  // the world box follows (setGlobalBounds keeps it)
    } else if (extra < 6) {
      b->disableCollision();
    }
    w.objects.push_back(b);
  }
  // Two non-finite boxes: the overflow bin, never a conversion of their coordinates.
  MatrixF bad(true);
  bad.setPosition(Point3F(NAN, 3, 3));
  w.objects[0]->setTransform(bad);
  bad.setPosition(Point3F(INFINITY, -INFINITY, 0));
  w.objects[1]->setTransform(bad);
  // Moves re-bin.
  for (U32 i = 2; i < n; i += 7) {
    // Every seventh object shifts by up to 300 units in x and y, more than four bins, so
    // references left behind in the old bins would show up in the queries.
    MatrixF mat = w.objects[i]->getTransform();
    mat.setPosition(mat.getPosition() + Point3F(randIn(r, -300, 300), randIn(r, -300, 300), 0));
    w.objects[i]->setTransform(mat);
  }
  return w;
}

// Tests each object directly, without bins. Global bounds replace only the overlap test; the mask
// and the collision switch still apply. The result is a multiset so that an object reported twice,
// as one lying in several bins could be, differs from one reported once.
std::multiset<SceneObject*> oracleBox(const World& w, const Box3F& box, U32 mask) {
  std::multiset<SceneObject*> s;
  for (TestSceneBox* o : w.objects)
    if ((o->getTypeMask() & mask) && o->isCollisionEnabled() &&
        (o->getWorldBox().isOverlapped(box) || o->isGlobalBounds()))
      s.insert(o);
  return s;
}

// Query callback; the key must point to a multiset of SceneObject pointers.
void collect(SceneObject* obj, void* key) {
  static_cast<std::multiset<SceneObject*>*>(key)->insert(obj);
}

// One query in twenty is stretched in x to between 1000 and 3000 units, often more than a full row
// of bins. Another one in twenty gets a NaN edge.
Box3F randomQueryBox(MRandomLCG& r) {
  const Point3F c(randIn(r, -3000, 3000), randIn(r, -3000, 3000), randIn(r, -60, 60));
  const U32 kind = r.randI(0, 19);
  F32 h = randIn(r, 1, 40);
  if (kind == 0)
    h = randIn(r, 500, 1500);
  const Point3F e(h, randIn(r, 1, 40), randIn(r, 1, 60));
  Box3F b(c - e, c + e, true);
  if (kind == 1)
    b.min.x = NAN;  // a non-finite query walks every bin once
  return b;
}

class ContainerWorld : public SceneTest {};

TEST_F(ContainerWorld, FindObjectsMatchesTheOracle) {
  for (U32 seed : {1u, 2u, 3u}) {
    World w = makeWorld(seed, 3000);
    MRandomLCG r(S32(seed * 7919));
    for (U32 q = 0; q < 150; q++) {
      const Box3F box = randomQueryBox(r);
      // Every tenth query uses mask 0, which must match nothing, not even objects with global
      // bounds.
      const U32 mask = q % 10 == 0 ? 0 : U32(r.randI(1, 15));
      std::multiset<SceneObject*> got;
      gServerContainer.findObjects(box, mask, collect, &got);
      const std::multiset<SceneObject*> want = oracleBox(w, box, mask);
      ASSERT_EQ(got, want) << "seed " << seed << " query " << q << " mask " << mask;
      if (mask == 0) {
        ASSERT_TRUE(got.empty());
      }
    }
    // Drops this seed's world before the next one is built. The oracle knows only the objects of
    // the new world, so any left in the container would be reported as extra.
    Sim::shutdown();
    Sim::init();
  }
}

TEST_F(ContainerWorld, PolyhedronFindObjectsUsesThePointsBox) {
  World w = makeWorld(11, 2000);
  MRandomLCG r(5);
  for (U32 q = 0; q < 100; q++) {
    const Box3F local = randomQueryBox(r);
    MatrixF turn(Point3F(randIn(r, -3, 3), randIn(r, -3, 3), randIn(r, -3, 3)));
    Polyhedron poly;
    // Re-centres the query box on the origin so that it turns about its own centre. An extent of
    // 10..30 first becomes -20..20, is halved to -10..10, and is moved back by the translation to
    // 20.
    Box3F centred(local.min - local.max, local.max - local.min, true);
    centred.min *= 0.5f;
    centred.max *= 0.5f;
    turn.setPosition((local.min + local.max) * 0.5f);
    poly.buildBox(turn, centred);
    // Starts inside out, so the first point sets both corners. The result is the axis-aligned box
    // around the turned corners, which is what the query is expected to use: objects that meet
    // only this box, and not the polyhedron itself, count as found.
    Box3F hull(1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f);
    for (const Point3F& p : poly.pointList) {
      hull.min.setMin(p);
      hull.max.setMax(p);
    }
    std::multiset<SceneObject*> got;
    gServerContainer.polyhedronFindObjects(poly, 0xF, collect, &got);
    ASSERT_EQ(got, oracleBox(w, hull, 0xF)) << "query " << q;
  }
}

TEST_F(ContainerWorld, RadiusSearchMatchesTheOracleNearestFirst) {
  World w = makeWorld(21, 3000);
  MRandomLCG r(9);
  for (U32 q = 0; q < 100; q++) {
    const Point3F c(randIn(r, -3000, 3000), randIn(r, -3000, 3000), randIn(r, -60, 60));
    // Every tenth search has radius 0.
    const F32 radius = q % 10 == 0 ? 0.0f : randIn(r, 1, 150);
    const U32 mask = U32(r.randI(1, 15));
    // The search lives in the container: this call gathers the results, and the calls below step
    // through them one at a time.
    gServerContainer.initRadiusSearch(c, radius, mask);
    std::multiset<SceneObject*> want;
    const Point3F rr(radius, radius, radius);
    // The reference answer takes two steps: first the objects overlapping the cube around the
    // sphere, then those whose box comes close enough to the centre.
    for (SceneObject* o : oracleBox(w, Box3F(c - rr, c + rr, true), mask)) {
      const Box3F& b = o->getWorldBox();
      // Squared distance from the centre to the nearest point of the box. An axis adds something
      // only when the centre lies outside the box on it: with the centre at 5 and the box at
      // 8..10, it adds 9.
      F32 d2 = 0;
      for (S32 i = 0; i < 3; i++) {
        if (c[i] < b.min[i]) {
          d2 += (c[i] - b.min[i]) * (c[i] - b.min[i]);
        } else if (c[i] > b.max[i]) {
          d2 += (c[i] - b.max[i]) * (c[i] - b.max[i]);
        }
      }
      // The comparison is strict, so with radius 0 even a box containing the centre is left out (0
      // < 0 is false) and only objects with global bounds remain.
      if (d2 < radius * radius || o->isGlobalBounds())
        want.insert(o);
    }
    std::multiset<SceneObject*> got;
    F32 last = -1;
    // An id of 0 ends the search.
    while (U32 id = gServerContainer.containerSearchNext()) {
      SceneObject* o = dynamic_cast<SceneObject*>(Sim::findObject(id));
      ASSERT_NE(o, nullptr);
      got.insert(o);
      // Belongs to the object just returned, so it has to be read before the next step. It is the
      // distance to the object's centre, not the distance to the box used for the selection above.
      F32 d = gServerContainer.containerSearchCurrDist();
      if (isnan(d))
        d = INFINITY;  // a NaN box sorts last
      const Box3F& wb = o->getWorldBox();
      ASSERT_GE(d, last) << "query " << q << ": nearest centre first; box " << wb.min.x << " "
                         << wb.min.y << " " << wb.min.z << " " << wb.max.x << " " << wb.max.y
                         << " " << wb.max.z << " global " << o->isGlobalBounds();
      last = d;
    }
    ASSERT_EQ(got, want) << "query " << q << " radius " << radius;
  }
}

TEST_F(ContainerWorld, ClientAndServerAreApartButShareTheKey) {
  TestSceneBox* server = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(5, 5, 0));
  TestSceneBox* client = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(5, 5, 0), 1, true);
  EXPECT_EQ(server->getContainer(), &gServerContainer);
  EXPECT_EQ(client->getContainer(), &gClientContainer);
  // The key marks objects as visited by a query. It is one static counter for both containers, so
  // a query on either one moves it on by 1, and the two below add 2.
  const U32 key = Container::smCurrSeqKey;
  std::multiset<SceneObject*> a, b;
  gServerContainer.findObjects(Box3F(0, 0, -5, 10, 10, 5), 1, collect, &a);
  gClientContainer.findObjects(Box3F(0, 0, -5, 10, 10, 5), 1, collect, &b);
  EXPECT_EQ(Container::smCurrSeqKey, key + 2);
  EXPECT_EQ(a, std::multiset<SceneObject*>{server});
  EXPECT_EQ(b, std::multiset<SceneObject*>{client});
}

TEST_F(SceneTest, TwinsOneWrapApartShareABinOnlyOneReported) {
  TestSceneBox* near = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(5, 5, 0));
  // 1029 = 1024 + 5, so this box falls into the same bin as the one at 5 although it is far
  // outside the query.
  TestSceneBox* twin = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(1029, 5, 0));
  TestSceneBox* masked = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(6, 5, 0), 2);
  std::multiset<SceneObject*> got;
  gServerContainer.findObjects(Box3F(0, 0, -5, 10, 10, 5), 1, collect, &got);
  EXPECT_EQ(got, std::multiset<SceneObject*>{near});
  // Objects whose box meets the query are marked visited, masked or not; the twin is rejected
  // by its reference's copy of its box, without being touched.
  EXPECT_EQ(near->getContainerSeqKey(), Container::smCurrSeqKey);
  EXPECT_EQ(masked->getContainerSeqKey(), Container::smCurrSeqKey);
  EXPECT_NE(twin->getContainerSeqKey(), Container::smCurrSeqKey);
}

// A callback that edits the container mid-query: the query goes on over the lists as they are
// then (the bins' lists are walked side by side before the callbacks run, so the walk must not
// trust what it kept from before the edit). Bin (0, 0) is walked before bin (1, 0).
TEST_F(SceneTest, CallbackEditsAreSeenByTheRestOfTheQuery) {
  struct Case {
    const char* what;
    bool moveIn;  // else: remove the later ones
  };
  for (const Case& c : {Case{"later candidates removed are not reported", false},
                        Case{"an object moved into a later bin is reported", true}}) {
    // With 64-unit bins, the box at x = 5 lies in bin 0 and those at 70 and 72 in bin 1. The one
    // at 500 starts outside both, and outside the query, which covers x from 0 to 100.
    TestSceneBox* first = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(5, 5, 0));
    TestSceneBox* later1 = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(70, 5, 0));
    TestSceneBox* later2 = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(72, 5, 0));
    TestSceneBox* away = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(500, 500, 0));
    struct Edit {
      std::multiset<SceneObject*> got;
      std::vector<TestSceneBox*> later;
      TestSceneBox* away;
      bool moveIn;
    } edit{{}, {later1, later2}, away, c.moveIn};
    // Captures nothing, so that it can be passed as a plain function pointer; all its state
    // travels through the key.
    auto callback = [](SceneObject* obj, void* key) {
      Edit* e = static_cast<Edit*>(key);
      // Read before the insert, since an empty set is what marks the first call. The edit is made
      // only once, during the walk of bin 0.
      const bool firstCall = e->got.empty();
      e->got.insert(obj);
      if (!firstCall)
        return;
      if (e->moveIn) {
        MatrixF mat(true);
        // x = 74 puts the box at 73..75, in bin 1, which the query has not yet reached.
        mat.setPosition(Point3F(74, 5, 0));
        e->away->setTransform(mat);
      } else {
        for (TestSceneBox* b : e->later)
          gServerContainer.removeObject(b);
      }
    };
    gServerContainer.findObjects(Box3F(0, 0, -5, 100, 10, 5), 1, callback, &edit);
    const std::multiset<SceneObject*> want =
        c.moveIn ? std::multiset<SceneObject*>{first, later1, later2, away}
                 : std::multiset<SceneObject*>{first};
    EXPECT_EQ(edit.got, want) << c.what;
    // The container must be empty again for the next case. In the removal case two of these are
    // already out of it, and deleting them must still work.
    for (TestSceneBox* b : {first, later1, later2, away})
      b->deleteObject();
  }
}

TEST_F(SceneTest, ObjectDeletedWhileBinnedLeavesTheBins) {
  // Placed by hand, with no onRemove to take it out: the destructor must.
  SceneObject* loose = new SceneObject;
  loose->registerObject();
  gServerContainer.addObject(loose);
  // Also enters the object in the list of zone 0, so the deletion has two kinds of list to clean
  // up.
  gServerSceneGraph->addObjectToScene(loose);
  TestSceneBox* kept = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(0, 0, 0));
  loose->deleteObject();
  std::multiset<SceneObject*> got;
  gServerContainer.findObjects(Box3F(-10, -10, -10, 10, 10, 10), 0xFFFFFFFF, collect, &got);
  EXPECT_EQ(got, std::multiset<SceneObject*>{kept});  // type 0 objects are never found anyway
  const SceneObjectRef* zone0 = gServerSceneGraph->getZoneHead(0);
  U32 members = 0;
  // The head is a placeholder, so the walk starts at its successor. Zone lists are chained through
  // the same nextInBin link as the bins.
  for (const SceneObjectRef* r = zone0->nextInBin; r; r = r->nextInBin) {
    EXPECT_NE(r->object, loose);
    members++;
  }
  // Only the box placed normally is left in the zone.
  EXPECT_EQ(members, 1u);
}

TEST_F(SceneTest, DestructorWarnsOncePerReferenceAndDetaches) {
  // The world box covers x 10..110, bins 0 and 1, and y 10..140, bins 0 to 2: six references in
  // all.
  TestSceneBox* b = placeBox(Box3F(0, 0, -1, 100, 130, 1), Point3F(10, 10, 0));  // 2 x 3 bins
  // An object holds a single container pointer, so it must leave the server container before it
  // joins another.
  gServerContainer.removeObject(b);
  {
    // Allocated on the heap so that the test decides when the destructor runs, with the capture
    // already in place.
    Container* local = new Container;
    local->addObject(b);
    EXPECT_EQ(local->getRefPoolBlockCount(), 1u);
    PrintCapture capture;
    delete local;  // with the object still in six bins
    U32 warnings = 0;
    for (const std::string& l : capture.lines)
      if (l.find("Error, a TestSceneBox (") == 0 && l.find(") isn't properly out of the bins!") != std::string::npos)
        warnings++;
    EXPECT_EQ(warnings, 6u);
    // The object outlives its container, so both its container pointer and its reference chain
    // must be cleared, or they would point into freed memory.
    EXPECT_EQ(b->getContainer(), nullptr);
    EXPECT_EQ(b->getBinRefHead(), nullptr);
  }
}

// Each bin takes its records from a run of its own, so a bin's list lies together in memory
// however insertions into different bins alternate, and a record a bin gives back is its next.
TEST_F(SceneTest, BinsTakeRecordsFromRunsOfTheirOwn) {
  Container local;
  std::vector<TestSceneBox*> boxes;
  // Alternates between the two bins, ten boxes each. Records handed out from one common run would
  // then be two apart within each list.
  for (U32 i = 0; i < 20; i++) {
    const Point3F at = i % 2 ? Point3F(5, 5, 0) : Point3F(300, 700, 0);  // bins (0, 0), (4, 10)
    TestSceneBox* b = placeBox(Box3F(-1, -1, -1, 1, 1, 1), at);
    gServerContainer.removeObject(b);
    local.addObject(b);
    boxes.push_back(b);
  }
  for (const SceneObjectRef* head : {local.getBin(0, 0), local.getBin(4, 10)}) {
    U32 count = 0;
    // Stops at the last record, which has no successor, so ten records give nine neighbouring
    // pairs.
    for (const SceneObjectRef* r = head->nextInBin; r && r->nextInBin; r = r->nextInBin, count++)
      EXPECT_EQ(r->nextInBin, r - 1) << "newest first, one record below the next newer";
    EXPECT_EQ(count, 9u);
  }
  // An odd index, so the box is in bin (0, 0), in the middle of the list. It covers one bin and
  // therefore has exactly one record.
  const SceneObjectRef* freed = boxes[5]->getBinRefHead();
  local.removeObject(boxes[5]);
  local.addObject(boxes[5]);
  EXPECT_EQ(boxes[5]->getBinRefHead(), freed) << "the bin's freed record comes back first";
  // The boxes must be taken out before local goes out of scope, as its destructor warns about each
  // reference still in a bin.
  for (TestSceneBox* b : boxes)
    local.removeObject(b);
}

TEST_F(SceneTest, PoolGrowsByBlocksAndNewestIsFirstInABin) {
  Container local;
  std::vector<TestSceneBox*> boxes;
  // All boxes share one spot and take one record each, so 5000 records have to overflow the pool's
  // first block into a second.
  for (U32 i = 0; i < 5000; i++) {
    TestSceneBox* b = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(5, 5, 0));
    gServerContainer.removeObject(b);
    local.addObject(b);
    boxes.push_back(b);
  }
  EXPECT_EQ(local.getRefPoolBlockCount(), 2u);
  EXPECT_EQ(local.getBin(0, 0)->nextInBin->object, boxes.back());
  // The container's own list of objects is newest first as well, like the bin's list.
  EXPECT_EQ(static_cast<SceneObject*>(local.getStart()->next), boxes.back());
  for (TestSceneBox* b : boxes)
    local.removeObject(b);
  // Removing every box must leave the bin's list empty behind its head.
  EXPECT_EQ(local.getBin(0, 0)->nextInBin, nullptr);
}

}  // namespace
