// The collision test (collisionTest.h).
#include "game/tools/collisionTest.h"

#include "platform/platform.h"
#include "console/console.h"
#include "console/consoleTypes.h"
#include "game/gameProcess.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "scene/sceneContainer.h"
#include "scene/sceneObject.h"

// Runs up to four collision queries around a given transform and draws their results. collide
// rebuilds the volumes and empties the lists of the tests that are on, then passes the client
// container's objects to callback, which adds each object's geometry to them. render draws what
// the last collide left, so collide has to come first in a frame. The static switches are read
// afresh in all three.
CollisionTest collisionTest;

F32 CollisionTest::smBoxSize = 2.0f;
bool CollisionTest::smTestPolytope = false;
bool CollisionTest::smTestClippedPolyList = false;
bool CollisionTest::smTestExtrudedPolyList = false;
bool CollisionTest::smTestDepthSortList = false;
bool CollisionTest::smDepthSort = false;
bool CollisionTest::smDepthRender = false;
bool CollisionTest::smRenderAlways = false;

// The chunker's blocks: 16,376 bytes (a 16 KB block less its header).
CollisionTest::CollisionTest() : mTree(16376) {
  mBoundingBox = Box3F(0, 0, 0, 0, 0, 0);
  mBoundingSphere.center.set(0, 0, 0);
  mBoundingSphere.radius = 0;
  mDepthSortBox = mBoundingBox;
  mDepthSortSphere = mBoundingSphere;
}

void CollisionTest::consoleInit() {
  Con::addVariable("Collision::boxSize", TypeF32, &smBoxSize);
  Con::addVariable("Collision::testPolytope", TypeBool, &smTestPolytope);
  Con::addVariable("Collision::testClippedPolyList", TypeBool, &smTestClippedPolyList);
  Con::addVariable("Collision::testExtrudedPolyList", TypeBool, &smTestExtrudedPolyList);
  Con::addVariable("Collision::testDepthSortList", TypeBool, &smTestDepthSortList);
  Con::addVariable("Collision::depthSort", TypeBool, &smDepthSort);
  Con::addVariable("Collision::depthRender", TypeBool, &smDepthRender);
  Con::addVariable("Collision::renderAlways", TypeBool, &smRenderAlways);
}

void CollisionTest::collide(const MatrixF& transform) {
  Point3F pos;
  transform.getColumn(3, &pos);
  const F32 b = smBoxSize;
  const Point3F half(b, b, b);
  // With a box size of 2, a camera at (10, 0, 5) gives the box (8, -2, 3) to (12, 2, 7) and a
  // sphere of radius 3.
  mBoundingBox = Box3F(pos - half, pos + half, true);
  mBoundingSphere.center = pos;
  mBoundingSphere.radius = 1.5f * b;
  // The outline follows the camera even with every test off ("renderAlways" alone).
  mBoxCentre = pos;

  const MatrixF identity(true);
  if (smTestPolytope) {
    // The box is already in world space, hence the identity transform.
    mVolume.buildBox(identity, mBoundingBox);
    mTree.clear();
  }
  if (smTestClippedPolyList) {
    mPolyList.clear();
    mPolyList.mNormal.set(0, 0, 0);
    // Two corners are enough for six planes: lo lies on the three minimum faces and hi on the
    // three maximum ones.
    const Point3F& lo = mBoundingBox.min;
    const Point3F& hi = mBoundingBox.max;
    const struct {
      Point3F normal;
      const Point3F* through;
    } planes[6] = {{{-1, 0, 0}, &lo}, {{0, 1, 0}, &hi},  {{1, 0, 0}, &hi},
                   {{0, -1, 0}, &lo}, {{0, 0, -1}, &lo}, {{0, 0, 1}, &hi}};
    for (const auto& p : planes) {
      // The normals point outwards, so a point inside the box gives a negative value on each
      // plane. With hi.x = 12 the constant is -12: x = 10 gives -2, x = 13 gives 1.
      PlaneF plane(p.normal.x, p.normal.y, p.normal.z, -mDot(*p.through, p.normal));
      mPolyList.mPlaneList.push_back(plane);
    }
  }
  if (smTestDepthSortList) {
    mDepthSort.clear();
    mDepthSortExtent.set(5, 20, 5);
    // The list takes the inverse, from world to camera. It is made on a copy because the axes
    // below are read from the original transform.
    MatrixF toList = transform;
    toList.inverse();
    mDepthSort.set(toList, mDepthSortExtent);
    Point3F x, y, z;
    transform.getColumn(0, &x);
    transform.getColumn(1, &y);
    transform.getColumn(2, &z);
    // x and z reach half the extent to either side, while y keeps its full length because the
    // volume starts at the camera and runs forward.
    x *= 0.5f * mDepthSortExtent.x;
    z *= 0.5f * mDepthSortExtent.z;
    y *= mDepthSortExtent.y;
    mDepthSortBox = Box3F(pos, pos, true);
    // Bits 0 and 1 of i choose the sides, bit 2 the near or far end. An unrotated camera at the
    // origin gives (-2.5, 0, -2.5) to (2.5, 20, 2.5).
    for (U32 i = 0; i < 8; i++) {
      const Point3F corner =
          pos + ((i & 1) ? x : -x) + ((i & 2) ? z : -z) + ((i & 4) ? y : Point3F(0, 0, 0));
      mDepthSortBox.min.setMin(corner);
      mDepthSortBox.max.setMax(corner);
    }
    mDepthSortBox.getCenter(&mDepthSortSphere.center);
    // This is the whole diagonal, not half of it: about 21.2 for the unrotated volume, so the
    // sphere encloses the box with room to spare.
    mDepthSortSphere.radius = (mDepthSortBox.max - mDepthSortBox.min).len();
  }
  if (smTestExtrudedPolyList) {
    // The polyhedron and the clip planes above are built before the box is widened below, so they
    // keep the unswept box.
    mPolyhedron.buildBox(identity, mBoundingBox);
    // mulV turns the vector without adding the camera's position.
    transform.mulV(Point3F(0, 3, 0), &mVelocity);
    // render reads the count to decide on the outline and the time to place the swept box, so both
    // start afresh with each sweep.
    mCollisionList.count = 0;
    mCollisionList.t = 2.0f;
    mExtrudedList.extrude(mPolyhedron, mVelocity);
    mExtrudedList.setVelocity(mVelocity);
    mExtrudedList.setCollisionList(&mCollisionList);
    // The object queries cover the whole sweep.
    mBoundingBox = Box3F(pos, pos, true);
    // With the camera at the origin, a sweep of (0, 3, 0) and a half size of 2, the box becomes
    // (-2, -2, -2) to (2, 5, 2) and the radius grows from 3 to 6. The other tests' object queries
    // use this larger box too.
    mBoundingBox.min.setMin(pos + mVelocity);
    mBoundingBox.max.setMax(pos + mVelocity);
    mBoundingBox.min -= half;
    mBoundingBox.max += half;
    mBoundingSphere.radius += mVelocity.len();
  }

  // Reset before the early return, so the count is 0 when no test is on.
  mVisits = 0;
  if (!(smTestPolytope || smTestClippedPolyList || smTestExtrudedPolyList || smTestDepthSortList))
    return;
  // The whole object list, newest first; the box selects nothing.
  const Container::Link* end = gClientContainer.getEnd();
  // The start and end links only mark the list's ends and must not be cast to objects. The next
  // link is read before the callback, so the walk does not need the object's link afterwards.
  for (const Container::Link* link = gClientContainer.getStart()->next; link != end;) {
    SceneObject* obj = static_cast<SceneObject*>(const_cast<Container::Link*>(link));
    link = link->next;
    if (obj->getTypeMask() != 0 && obj->isCollisionEnabled())
      callback(obj, this);
  }
  // Runs once, after every visited object has had its turn with the list.
  if (smTestExtrudedPolyList)
    mExtrudedList.adjustCollisionTime();
}

void CollisionTest::callback(SceneObject* object, void* key) {
  CollisionTest* test = static_cast<CollisionTest*>(key);
  test->mVisits++;
  if (smTestPolytope) {
    // The tree holds this object's nodes only: its root is the first one allocated.
    test->mTree.clear();
    // The root is tested as well, since a build that reports success may still have allocated no
    // node.
    if (object->buildCollisionBSP(&test->mTree, test->mBoundingBox, test->mBoundingSphere) &&
        test->mTree.first())
      test->mVolume.intersect(object, test->mTree.first());
  }
  if (smTestClippedPolyList)
    object->buildPolyList(&test->mPolyList, test->mBoundingBox, test->mBoundingSphere);
  if (smTestExtrudedPolyList)
    object->buildPolyList(&test->mExtrudedList, test->mBoundingBox, test->mBoundingSphere);
  if (smTestDepthSortList)
    object->buildPolyList(&test->mDepthSort, test->mDepthSortBox, test->mDepthSortSphere);
}

void CollisionTest::render() {
  // Only the clipped and extruded tests set this; the other two draw their own results without
  // calling for the box outline.
  bool found = false;
  if (smTestPolytope || smRenderAlways) {
    if (mVolume.didIntersect())
      mVolume.render();
  }
  if (smTestClippedPolyList || smRenderAlways) {
    mPolyList.render();
    found |= !mPolyList.isEmpty();
  }
  if (smTestExtrudedPolyList || smRenderAlways) {
    mExtrudedList.render();
    found |= mCollisionList.count != 0;
    // The pushed group includes the depth test switch, so the pop gives it back as it was.
    wiiglPushAttrib(GL_DEPTH_BUFFER_BIT);
    wiiglEnable(GL_DEPTH_TEST);
    mPolyhedron.render(mVelocity, mCollisionList.t);
    wiiglPopAttrib();
  }
  if (smTestDepthSortList || smRenderAlways) {
    // A list left over from an earlier collide is drawn in the order it has; it is sorted only
    // while its test is on.
    if (smDepthSort && smTestDepthSortList)
      mDepthSort.sort();
    DepthSortList::renderWithDepth = smDepthRender;
    mDepthSort.render();
  }
  if (found || smRenderAlways) {
    // Plain coloured lines: whatever textures or light the scene left on stay off them.
    dglSetCanonicalState();
    wireCube(smBoxSize, mBoxCentre);
  }
}
