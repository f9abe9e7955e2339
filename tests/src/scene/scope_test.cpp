// scopeScene's walk and the fog settings.
#include <vector>

#include "../console/printCapture.h"
#include "net/netConnection.h"
#include "sceneTestEnv.h"

namespace {

TEST_F(SceneTest, TraversalRootInTwoZonesIsReportedAndTheWalkGoesOn) {
  // The wall manager straddles the outdoors and the hall's first slab: two zones.
  TestZoneManager* hall = placeManager(Box3F(0, 0, 0, 60, 20, 20), 2);
  TestZoneManager* wall = placeManager(Box3F(-5, 5, 5, 5, 15, 15), 1);
  ASSERT_EQ(wall->getNumCurrZones(), 2u);
  wall->assignName("Wall");
  TestSceneBox* outside = placeBox(Box3F(-1, -1, -1, 1, 1, 1), Point3F(-30, 10, 10));
  TestConnection* connection = new TestConnection;
  adopt(connection);
  PrintCapture capture;
  gServerSceneGraph->scopeScene(Point3F(-2, 10, 10), 100.0f, connection);
  EXPECT_TRUE(capture.contains(
      "Error, must have one and only one zone to be a traversal root.  Wall has 2"));
  // The walk went on from its first zone (the outdoors): the root marked zone 0 in scope.
  EXPECT_EQ(outside->getLastStateKey(), SceneGraph::smStateKey);
  EXPECT_EQ(gServerSceneRoot->getLastStateKey(), SceneGraph::smStateKey);
  (void)hall;
}

// A manager that leaves all its zones as it is asked to scope (as one whose box lost every zone
// it sat in would be), then asks to go on outward.
class VanishingRoot : public TestZoneManager {
public:
  bool scopeObject(const Point3F& p, F32 d, bool* state) override {
    TestZoneManager::scopeObject(p, d, state);
    mSceneGraph->zoneRemove(this);
    return true;
  }
};

TEST_F(SceneTest, TraversalRootInNoZoneEndsTheWalk) {
  VanishingRoot* root = new VanishingRoot;
  root->mBox = Box3F(100, 100, 100, 110, 110, 110);
  root->assignName("Loose");
  adopt(root);
  TestConnection* connection = new TestConnection;
  adopt(connection);
  PrintCapture capture;
  gServerSceneGraph->scopeScene(Point3F(105, 105, 105), 10.0f, connection);
  EXPECT_EQ(root->getLastStateKey(), SceneGraph::smStateKey);
  EXPECT_TRUE(capture.contains(
      "Error, must have one and only one zone to be a traversal root.  Loose has 0"));
  EXPECT_NE(gServerSceneRoot->getLastStateKey(), SceneGraph::smStateKey) << "nothing followed";
}

// A zone's chain far longer than the walk's batches: every member is visited once, and the ones
// in range are scoped in the chain's order (newest first), which is the order their records are
// made in, across the batch boundaries.
TEST_F(SceneTest, ScopingWalksALongZoneChainInOrder) {
  constexpr U32 kCount = 150;
  std::vector<TestSceneBox*> boxes;
  for (U32 i = 0; i < kCount; i++) {
    const F32 x = i % 3 == 2 ? 500.0f : F32(i) * 0.5f;  // every third one out of range
    boxes.push_back(placeBox(Box3F(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), Point3F(x, 0, 0)));
  }
  TestConnection* connection = new TestConnection;
  adopt(connection);
  connection->setGhostFrom(true);
  connection->activateGhosting();
  const U32 before = connection->getInUseCount();
  gServerSceneGraph->scopeScene(Point3F(0, 0, 0), 100.0f, connection);

  std::vector<NetObject*> expected;
  for (U32 i = kCount; i-- > 0;)
    if (i % 3 != 2)
      expected.push_back(boxes[i]);
  ASSERT_EQ(connection->getInUseCount() - before, U32(expected.size()));
  for (U32 i = 0; i < expected.size(); i++)
    EXPECT_EQ(connection->getGhostOrder(before + i)->object, expected[i]) << "record " << i;
  for (TestSceneBox* box : boxes)
    EXPECT_EQ(box->getLastStateKey(), SceneGraph::smStateKey);
}

TEST_F(SceneTest, FogSettings) {
  SceneGraph* g = gClientSceneGraph;
  EXPECT_EQ(g->getFogDistance(), 250.0f);
  EXPECT_EQ(g->getVisibleDistance(), 500.0f);
  EXPECT_EQ(g->getFogColor().red, 128.0f);
  EXPECT_TRUE(g->isFogDirty());
  FogVolume five[5];
  for (U32 i = 0; i < 5; i++)
    five[i] = FogVolume{F32(i), F32(i * 10), F32(i * 10 + 5), 0.5f, ColorF{1, 0, 0, 1}};
  g->setFogVolumes(5, five);
  EXPECT_EQ(g->getNumFogVolumes(), 3u);
  EXPECT_EQ(g->getFogVolumes()[2].minHeight, 20.0f);
  g->setFogVolumes(1, five);
  EXPECT_EQ(g->getNumFogVolumes(), 1u);
  SceneGraph fresh(true);
  fresh.clearFogDirty();
  fresh.setVisibleDistance(800.0f);
  EXPECT_TRUE(fresh.isFogDirty());
  EXPECT_EQ(fresh.getVisibleDistance(), 800.0f);
  fresh.clearFogDirty();
  fresh.setFogColor(ColorF{0.1f, 0.2f, 0.3f, 1});
  EXPECT_FALSE(fresh.isFogDirty()) << "the colour alone does not dirty the haze";
  fresh.setFogDistance(300.0f);
  EXPECT_TRUE(fresh.isFogDirty());
  SceneGraph::smVisibleDistanceMod = 0.5f;
  EXPECT_EQ(fresh.getFogDistanceMod(), 150.0f);
  SceneGraph::smVisibleDistanceMod = 1.0f;
  EXPECT_EQ(fresh.getFogColor().blue, 0.3f);
}

}  // namespace
