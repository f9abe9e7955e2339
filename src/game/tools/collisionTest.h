// CollisionTest: a diagnostic that runs the engine's collision queries around the client's
// control camera every frame and draws what they found. Each test has its own console switch
// ("Collision::testPolytope", "::testClippedPolyList", "::testExtrudedPolyList",
// "::testDepthSortList"); with all off (the start) `collide` computes only the test box and
// sphere and `render` draws nothing.
//
// The box is the camera position +- "Collision::boxSize" (2); the sphere has radius 1.5 x that.
// The depth-sort test looks at a volume 5 wide, 5 high and 20 deep along the view. The extruded
// test sweeps the box 3 units along the view; the object queries then use the box grown over the
// sweep. The box outline is drawn around the camera of the last `collide`. Every object of the client container with a type and collision enabled is visited, in
// the container's list order (not pre-selected by the box). Results stay until the next
// `collide`; "Collision::renderAlways" draws them (and the box outline) even when a test is off
// or found nothing.
//
// One instance, `collisionTest`, for the whole run; main thread only.
#ifndef KALVO_GAME_TOOLS_COLLISIONTEST_H
#define KALVO_GAME_TOOLS_COLLISIONTEST_H

#include "collision/bspNode.h"
#include "collision/clippedPolyList.h"
#include "collision/collision.h"
#include "collision/depthSortList.h"
#include "collision/extrudedPolyList.h"
#include "collision/polyhedron.h"
#include "collision/polytope.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mSphere.h"

class SceneObject;

class CollisionTest {
public:
  CollisionTest();

  // Registers the eight "Collision::" variables.
  static void consoleInit();

  void collide(const MatrixF& transform);
  // The switched-on tests against one object (key: the instance).
  static void callback(SceneObject* object, void* key);
  void render();

  // The switches and the box size (bound to the console variables).
  static F32 smBoxSize;
  static bool smTestPolytope;
  static bool smTestClippedPolyList;
  static bool smTestExtrudedPolyList;
  static bool smTestDepthSortList;
  static bool smDepthSort;
  static bool smDepthRender;
  static bool smRenderAlways;

  // What the last collide left (read by the tests).
  const Box3F& getBoundingBox() const { return mBoundingBox; }
  const SphereF& getBoundingSphere() const { return mBoundingSphere; }
  const Point3F& getBoxCentre() const { return mBoxCentre; }
  const Box3F& getDepthSortBox() const { return mDepthSortBox; }
  U32 getVisitCount() const { return mVisits; }

private:
  Box3F mBoundingBox;
  SphereF mBoundingSphere;
  Point3F mBoxCentre = Point3F(0, 0, 0);
  Box3F mDepthSortBox;
  SphereF mDepthSortSphere;
  Point3F mDepthSortExtent = Point3F(5, 20, 5);
  Chunker<BSPNode> mTree;
  Polytope mVolume;
  ClippedPolyList mPolyList;
  DepthSortList mDepthSort;
  CollisionList mCollisionList;
  Polyhedron mPolyhedron;
  Point3F mVelocity = Point3F(0, 0, 0);
  ExtrudedPolyList mExtrudedList;
  U32 mVisits = 0;  // objects visited by the last collide
};

extern CollisionTest collisionTest;

#endif
