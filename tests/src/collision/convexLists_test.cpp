// Working lists, state lists and their pooled nodes over TestSceneBoxes in the server container:
// the box convexes' building protocol, collision disabled, deleted objects, touching boxes, one
// state per pair, the closest state, contacts, convexes shared by two movers, garbage collection,
// and node pools that stay flat over many ticks of moving boxes.
#include <math.h>

#include <vector>

#include "collision/boxConvex.h"
#include "collision/collision.h"
#include "collision/concretePolyList.h"
#include "collision/gjk.h"
#include "math/mRandom.h"
#include "../scene/sceneTestEnv.h"

namespace {

class ConvexListTest : public SceneTest {};

// A mover: a placed box and its own convex, ticked as vehicles do.
struct Mover {
  TestSceneBox* box;
  BoxConvex* own;
  explicit Mover(TestSceneBox* b) : box(b), own(b->makeConvex()) {}
  ~Mover() { delete own; }
  void gather(F32 grow = 2.0f, U32 mask = ~0u) {
    Box3F region = box->getWorldBox();
    region.min -= Point3F(grow, grow, grow);
    region.max += Point3F(grow, grow, grow);
    box->disableCollision();
    own->updateWorkingList(region, mask);
    box->enableCollision();
  }
  CollisionState* closest(F32 far = 100.0f) {
    return own->findClosestState(box->getTransform(), box->getScale(), far);
  }
};

U32 workingCount(Convex* c) {
  U32 n = 0;
  for (CollisionWorkingList* w = c->mWorking.wLink.mNext; w != &c->mWorking; w = w->wLink.mNext)
    n++;
  return n;
}

U32 referenceCount(Convex* c) {
  U32 n = 0;
  for (CollisionWorkingList* w = c->mReference.rLink.mNext; w != &c->mReference;
       w = w->rLink.mNext)
    n++;
  return n;
}

U32 stateCount(Convex* c) {
  U32 n = 0;
  for (CollisionStateList* s = c->mList.mNext; s != &c->mList; s = s->mNext)
    n++;
  return n;
}

U32 ownCount(TestSceneBox* b) {
  U32 n = 0;
  for (Convex* c = b->mConvexList.mNext; c != &b->mConvexList; c = c->mNext)
    n++;
  return n;
}

const Box3F kUnit(-1, -1, -1, 1, 1, 1);

TEST_F(ConvexListTest, BuildingProtocolAndCollisionDisabled) {
  Mover m(placeBox(kUnit, Point3F(0, 0, 0)));
  TestSceneBox* other = placeBox(kUnit, Point3F(3, 0, 0));
  placeBox(kUnit, Point3F(30, 0, 0));  // outside the region

  m.gather();
  EXPECT_EQ(workingCount(m.own), 1u);
  EXPECT_EQ(ownCount(other), 1u);
  Convex* oc = other->mConvexList.mNext;
  EXPECT_EQ(oc->getObject(), other);
  EXPECT_EQ(oc->getType(), S32(BoxConvexType));
  EXPECT_EQ(referenceCount(oc), 1u);

  m.gather();
  EXPECT_EQ(workingCount(m.own), 1u) << "a convex already present is not built twice";
  EXPECT_EQ(ownCount(other), 1u);

  // Collision disabled: out of the working list at the next update, even while overlapping.
  other->disableCollision();
  m.gather();
  EXPECT_EQ(workingCount(m.own), 0u);
  EXPECT_EQ(referenceCount(oc), 0u);
  other->enableCollision();
  m.gather();
  EXPECT_EQ(workingCount(m.own), 1u);
  EXPECT_EQ(ownCount(other), 1u) << "the unnamed convex was collected, a new one built";
}

TEST_F(ConvexListTest, TouchingBoxesOverlapInBothUpdates) {
  // The region's maximum x equals the other box's minimum x; the state box (grown by 1) of the
  // mover reaches x = 2, the other's minimum.
  Mover m(placeBox(kUnit, Point3F(0, 0, 0)));
  placeBox(kUnit, Point3F(3, 0, 0));
  m.gather(1.0f);
  ASSERT_EQ(workingCount(m.own), 1u);
  m.own->updateStateList(m.box->getTransform(), m.box->getScale(), nullptr);
  EXPECT_EQ(stateCount(m.own), 1u);
  // Once more: never a second state for the same convex.
  m.own->updateStateList(m.box->getTransform(), m.box->getScale(), nullptr);
  EXPECT_EQ(stateCount(m.own), 1u);

  // Moved just out of touch the state goes; still in the working list, no new one is made.
  MatrixF mat(true);
  mat.setPosition(Point3F(3.5f, 0, 0));
  static_cast<TestSceneBox*>(m.own->mWorking.wLink.mNext->mConvex->getObject())->setTransform(mat);
  m.own->updateStateList(m.box->getTransform(), m.box->getScale(), nullptr);
  EXPECT_EQ(stateCount(m.own), 0u);
  EXPECT_EQ(workingCount(m.own), 1u);
  // A displacement towards it brings it back.
  const Point3F toward(1, 0, 0);
  m.own->updateStateList(m.box->getTransform(), m.box->getScale(), &toward);
  EXPECT_EQ(stateCount(m.own), 1u);
}

// A box convex whose world box answers far and near in turn, so that one updateStateList sees
// it leave (its state is deleted) and come back (in the working-list walk) in the same call.
struct FlickerConvex : BoxConvex {
  mutable U32 calls = 0;
  Box3F getBoundingBox() const override {
    const Box3F near = mObject->getWorldBox();
    Box3F far = near;
    far.min += Point3F(100, 0, 0);
    far.max += Point3F(100, 0, 0);
    return (calls++ % 2) ? near : far;
  }
};

TEST_F(ConvexListTest, NoNewStateForOneJustDropped) {
  Mover m(placeBox(kUnit, Point3F(0, 0, 0)));
  TestSceneBox* other = placeBox(kUnit, Point3F(3, 0, 0));
  FlickerConvex* fc = new FlickerConvex;
  fc->init(other);
  fc->mSize.set(1, 1, 1);
  other->mConvexList.registerObject(fc);
  m.own->addToWorkingList(fc);
  fc->calls = 1;  // near for the first state walk's absence: the working walk makes the state
  m.own->updateStateList(m.box->getTransform(), m.box->getScale(), nullptr);
  ASSERT_EQ(stateCount(m.own), 1u);
  // Far in the state walk (deleted), near in the working walk: tagged, so no new state.
  m.own->updateStateList(m.box->getTransform(), m.box->getScale(), nullptr);
  EXPECT_EQ(stateCount(m.own), 0u);
  EXPECT_EQ(stateCount(fc), 0u);
}

TEST_F(ConvexListTest, ClosestStateAndFarLimit) {
  Mover m(placeBox(kUnit, Point3F(0, 0, 0)));
  EXPECT_EQ(m.closest(), nullptr) << "empty state list";

  placeBox(kUnit, Point3F(3, 0, 0));
  placeBox(kUnit, Point3F(0, 2.5f, 0));
  m.gather();
  CollisionState* st = m.closest();
  ASSERT_NE(st, nullptr);
  EXPECT_NEAR(st->mDist, 0.5f, 1e-3f);
  EXPECT_EQ(st->a, m.own) << "the asker is convex A";
  EXPECT_EQ(m.closest(0.4f), nullptr) << "all at or beyond the far limit";

  // Asked from the other side, the state is swapped so that the asker is A.
  CollisionState* s2 = st;
  Convex* other = st->b;
  s2->swap();
  EXPECT_EQ(m.closest(), st);
  EXPECT_EQ(st->a, m.own);
  EXPECT_EQ(st->b, other);
}

TEST_F(ConvexListTest, ContactsAndOldContacts) {
  Mover m(placeBox(Box3F(-0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f), Point3F(0.7f, 0.3f, 0.3f)));
  TestSceneBox* floor = placeBox(Box3F(-2, -2, -1, 2, 2, 0), Point3F(0, 0, 0));
  floor->mMaterial = 5;
  m.gather();
  CollisionState* st = m.closest();
  ASSERT_NE(st, nullptr);
  EXPECT_NEAR(st->mDist, 0.05f, 1e-4f);

  CollisionList list;
  EXPECT_TRUE(m.own->getCollisionInfo(m.box->getTransform(), m.box->getScale(), &list, 0.1f));
  ASSERT_EQ(list.count, 4);
  for (S32 i = 0; i < 4; i++) {
    EXPECT_EQ(list.collision[i].object, floor);
    EXPECT_EQ(list.collision[i].normal, Point3F(0, 0, 1));
    EXPECT_NEAR(list.collision[i].distance, 0.05f, 1e-4f);
  }

  // The state's own record: B's object, unit normal from B towards A.
  Collision info;
  static_cast<GjkCollisionState*>(st)->getCollisionInfo(st->a->getTransform(), &info);
  EXPECT_EQ(info.object, floor);
  EXPECT_NEAR(info.normal.z, 1.0f, 1e-4f);

  // Below the tolerance nothing is added, but contacts already held still make it true.
  CollisionList none;
  EXPECT_FALSE(m.own->getCollisionInfo(m.box->getTransform(), m.box->getScale(), &none, 0.01f));
  CollisionList old;
  old.count = 1;
  EXPECT_TRUE(m.own->getCollisionInfo(m.box->getTransform(), m.box->getScale(), &old, 0.01f));
  EXPECT_EQ(old.count, 1);
}

TEST_F(ConvexListTest, OverlappingPairGivesFiniteContacts) {
  // Deeply overlapping boxes: separation 0, the features are taken along +z; every contact is
  // finite.
  Mover m(placeBox(kUnit, Point3F(0, 0, 0)));
  placeBox(kUnit, Point3F(0.2f, 0.1f, 0.3f));
  m.gather();
  CollisionState* st = m.closest();
  ASSERT_NE(st, nullptr);
  EXPECT_LE(st->mDist, 1e-3f);
  st->mDistvec.set(0, 0, 0);
  CollisionList list;
  m.own->getCollisionInfo(m.box->getTransform(), m.box->getScale(), &list, 0.1f);
  for (S32 i = 0; i < list.count; i++) {
    const Collision& c = list.collision[i];
    EXPECT_TRUE(isfinite(c.normal.x) && isfinite(c.normal.y) && isfinite(c.normal.z));
    EXPECT_TRUE(isfinite(c.distance));
  }
  Collision info;
  static_cast<GjkCollisionState*>(st)->bits = 0;
  static_cast<GjkCollisionState*>(st)->getCollisionInfo(st->a->getTransform(), &info);
  EXPECT_EQ(info.normal, Point3F(0, 0, 1)) << "a zero separating vector";
}

TEST_F(ConvexListTest, DeletedObjectsAndSharedConvexes) {
  Mover m1(placeBox(kUnit, Point3F(0, 0, 0)));
  Mover m2(placeBox(kUnit, Point3F(6, 0, 0)));
  TestSceneBox* shared = placeBox(kUnit, Point3F(3, 0, 0));
  // Each asker gets its own convex by the building protocol; a convex held by two movers is
  // one handed to the second mover directly (as a mount would).
  m1.gather();
  Convex* sc = shared->mConvexList.mNext;
  m2.own->addToWorkingList(sc);
  ASSERT_NE(m1.closest(), nullptr);
  ASSERT_NE(m2.closest(), nullptr);
  EXPECT_EQ(referenceCount(sc), 2u) << "one convex, named by both movers";
  EXPECT_EQ(stateCount(sc), 2u);
  EXPECT_EQ(ownCount(shared), 1u);

  // Deleting the convex (its owner's nukeList) clears both movers' working and state lists.
  shared->mConvexList.nukeList();
  EXPECT_EQ(workingCount(m1.own), 0u);
  EXPECT_EQ(workingCount(m2.own), 0u);
  EXPECT_EQ(stateCount(m1.own), 0u);
  EXPECT_EQ(stateCount(m2.own), 0u);

  // A deleted object leaves no state and no contact.
  m1.gather();
  ASSERT_NE(m1.closest(), nullptr);
  shared->deleteObject();
  EXPECT_EQ(stateCount(m1.own), 0u);
  EXPECT_EQ(m1.closest(), nullptr);
  CollisionList list;
  EXPECT_FALSE(m1.own->getCollisionInfo(m1.box->getTransform(), m1.box->getScale(), &list, 10.0f));
}

TEST_F(ConvexListTest, CollectGarbageKeepsNamedConvexes) {
  Mover m1(placeBox(kUnit, Point3F(0, 0, 0)));
  Mover m2(placeBox(kUnit, Point3F(0, 30, 0)));
  TestSceneBox* other = placeBox(kUnit, Point3F(3, 0, 0));
  m1.gather();
  // A second convex of the same object, named by m2 only.
  BoxConvex* extra = other->makeConvex();
  other->mConvexList.registerObject(extra);
  m2.own->addToWorkingList(extra);
  EXPECT_EQ(ownCount(other), 2u);
  other->mConvexList.collectGarbage();
  EXPECT_EQ(ownCount(other), 2u);

  // m1 moves away: its node goes, and garbage collection drops the convex it named.
  MatrixF mat(true);
  mat.setPosition(Point3F(-40, 0, 0));
  m1.box->setTransform(mat);
  m1.gather();
  EXPECT_EQ(workingCount(m1.own), 0u);
  other->mConvexList.collectGarbage();
  ASSERT_EQ(ownCount(other), 1u);
  EXPECT_EQ(other->mConvexList.mNext, extra);
}

TEST_F(ConvexListTest, OrthoBoxAndPolyList) {
  TestSceneBox* b = placeBox(Box3F(-1, -2, -3, 1, 2, 3), Point3F(4, 5, 6));
  MatrixF mat(Point3F(0.3f, 0.4f, 0.5f));
  mat.setPosition(Point3F(4, 5, 6));
  b->setTransform(mat);
  b->mOrthoConvex = true;
  BoxConvex* c = b->makeConvex();
  const MatrixF& t = c->getTransform();
  const F32 expect[16] = {1, 0, 0, 4, 0, 1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 1};
  for (S32 i = 0; i < 16; i++)
    EXPECT_EQ(t.m[i], expect[i]) << "element " << i;

  ConcretePolyList list;
  c->getPolyList(&list);
  EXPECT_EQ(list.mVertexList.size(), 8u);
  ASSERT_EQ(list.mPolyList.size(), 6u);
  for (U32 i = 0; i < 6; i++) {
    EXPECT_EQ(list.mPolyList[i].surfaceKey, i);
    EXPECT_EQ(list.mPolyList[i].material, 0u);
    EXPECT_EQ(list.mPolyList[i].vertexCount, 4u);
    EXPECT_EQ(list.mPolyList[i].object, b);
  }
  // The axis-aligned box at the object's position: face 5 (maximum z) lies at z = 6 + 3.
  EXPECT_NEAR(list.mPolyList[5].plane.z, 1.0f, 1e-6f);
  EXPECT_NEAR(list.mPolyList[5].plane.d, -9.0f, 1e-5f);
  delete c;
}

TEST_F(ConvexListTest, PoolsStayFlatOverManyTicks) {
  MRandomLCG r(11);
  std::vector<Mover*> movers;
  for (S32 i = 0; i < 2; i++)
    movers.push_back(new Mover(placeBox(kUnit, Point3F(F32(i) * 4, 0, 0))));
  std::vector<TestSceneBox*> others;
  for (S32 i = 0; i < 4; i++)
    others.push_back(placeBox(Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), Point3F(0, 0, 0)));

  U32 carvedStates = 0, carvedWorking = 0, nearTicks = 0;
  const U32 ticks = 100000;
  for (U32 tick = 0; tick < ticks; tick++) {
    // Everything circles through a 12-unit area with a common period of 1000 ticks, the
    // positions repeating exactly, so one period reaches the pools' high-water mark.
    const F32 phase = F32(tick % 1000) * F32(2 * M_PI / 1000);
    for (U32 i = 0; i < others.size(); i++) {
      const F32 a = phase * F32(i + 1);
      MatrixF mat(Point3F(0, 0, a));
      mat.setPosition(Point3F(2 + 5 * cosf(a), 5 * sinf(2 * a), 0));
      others[i]->setTransform(mat);
    }
    for (U32 i = 0; i < movers.size(); i++) {
      const F32 a = phase + F32(i) * 3.0f;
      MatrixF mat(true);
      mat.setPosition(Point3F(2 + 4 * sinf(a), 4 * cosf(a), 0));
      movers[i]->box->setTransform(mat);
      movers[i]->gather(1.0f);
      if (movers[i]->closest(1.0f)) {
        nearTicks++;
        CollisionList list;
        movers[i]->own->getCollisionInfo(movers[i]->box->getTransform(), movers[i]->box->getScale(),
                                         &list, 0.1f);
      }
    }
    if (tick == 1000) {
      carvedStates = CollisionStateList::sCarved;
      carvedWorking = CollisionWorkingList::sCarved;
    }
  }
  EXPECT_GT(nearTicks, ticks / 10) << "the movers meet the boxes often";
  EXPECT_GT(carvedStates, 0u);
  EXPECT_EQ(CollisionStateList::sCarved, carvedStates);
  EXPECT_EQ(CollisionWorkingList::sCarved, carvedWorking);
  for (Mover* m : movers)
    delete m;
}

}  // namespace
