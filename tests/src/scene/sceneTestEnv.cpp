/*
 * Gives each test a fresh sim and scene graphs; the placing helpers set their fields before adopt,
 * because onAdd copies them into the live object.
 */
#include "sceneTestEnv.h"


void SceneTest::SetUp() {
  netTestStartOnce();
  Sim::init();
  SceneGraph::createGraphs();
}

void SceneTest::TearDown() {
  // Goes first: objects leaving the sim still call into their scene graph.
  Sim::shutdown();
  SceneGraph::destroyGraphs();
}

TestSceneBox* placeBox(const Box3F& box, const Point3F& pos, U32 type, bool ghost) {
  TestSceneBox* b = new TestSceneBox;
  b->mBox = box;
  b->mBoxType = S32(type);
  MatrixF mat(true);
  mat.setPosition(pos);
  b->setTransform(mat);
  if (ghost)
    b->markAsClientCopy();
  adopt(b);
  return b;
}

TestZoneManager* placeManager(const Box3F& box, U32 n) {
  TestZoneManager* m = new TestZoneManager;
  m->mBox = box;
  m->mZones = S32(n);
  adopt(m);
  return m;
}
