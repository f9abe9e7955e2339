// TestSceneBox's convexes and two script functions over them (sceneTestSupport.h):
//
//   testConvexDistance(mover, other, farLimit)  the mover's own convex gathers a working list over
//       a box around both (the mover's collision disabled meanwhile), then findClosestState: the
//       separation of the closest state, or "none"
//   testContacts(mover, other, tolerance)       the same, then getCollisionInfo:
//       "count nx ny nz distance" of the first contact, or "0"
#include "collision/boxConvex.h"
#include "collision/collision.h"
#include "console/console.h"
#include "platform/platform.h"
#include "sceneTestSupport.h"

BoxConvex* TestSceneBox::makeConvex() {
  BoxConvex* cp = mOrthoConvex ? new OrthoBoxConvex : new BoxConvex;
  cp->init(this);
  cp->mCenter = (mObjBox.min + mObjBox.max) * 0.5f;
  cp->mSize = (mObjBox.max - mObjBox.min) * 0.5f;
  return cp;
}

void TestSceneBox::buildConvex(const Box3F& box, Convex* convex) {
  mConvexList.collectGarbage();
  if (!box.isOverlapped(getWorldBox()))
    return;
  CollisionWorkingList& wl = convex->getWorkingList();
  for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext)
    if (itr->mConvex->getType() == BoxConvexType && itr->mConvex->getObject() == this)
      return;
  BoxConvex* cp = makeConvex();
  mConvexList.registerObject(cp);
  convex->addToWorkingList(cp);
}

namespace {

// The mover's own convex with its working list gathered around both boxes, and the closest
// state; null when either name is not a TestSceneBox.
struct MoverQuery {
  TestSceneBox* mover = nullptr;
  BoxConvex* own = nullptr;
  CollisionState* state = nullptr;

  MoverQuery(const char* moverName, const char* otherName, F32 farLimit) {
    mover = dynamic_cast<TestSceneBox*>(Sim::findObject(moverName));
    TestSceneBox* other = dynamic_cast<TestSceneBox*>(Sim::findObject(otherName));
    if (!mover || !other)
      return;
    own = mover->makeConvex();
    Box3F box = mover->getWorldBox();
    box.min.setMin(other->getWorldBox().min);
    box.max.setMax(other->getWorldBox().max);
    mover->disableCollision();
    own->updateWorkingList(box, other->getTypeMask());
    mover->enableCollision();
    state = own->findClosestState(own->getTransform(), mover->getScale(), farLimit);
  }
  ~MoverQuery() { delete own; }
};

}  // namespace

ConsoleFunction(testConvexDistance, const char*, 4, 4, "(mover, other, farLimit)") {
  MoverQuery q(argv[1], argv[2], F32(dAtof(argv[3])));
  if (!q.state)
    return "none";
  char* ret = Con::getReturnBuffer(32);
  dSprintf(ret, 32, "%g", q.state->mDist);
  return ret;
}

ConsoleFunction(testContacts, const char*, 4, 4, "(mover, other, tolerance)") {
  MoverQuery q(argv[1], argv[2], 1.0e10f);
  if (!q.own)
    return "0";
  CollisionList list;
  q.own->getCollisionInfo(q.own->getTransform(), q.mover->getScale(), &list, F32(dAtof(argv[3])));
  if (list.count == 0)
    return "0";
  const Collision& c = list.collision[0];
  char* ret = Con::getReturnBuffer(128);
  dSprintf(ret, 128, "%d %g %g %g %g", list.count, c.normal.x, c.normal.y, c.normal.z, c.distance);
  return ret;
}
