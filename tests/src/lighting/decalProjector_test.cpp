// The decal projector over a real local connection pair: the server's ray onto ground carrying
// the terrain type bit, the ghost's one decal under its owner key, replaced when the server moves
// the projector, the error line and no decal for a projector pointing up or with a degenerate
// transform, the editor line's image only while the mission is edited, and the two script
// functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../game/connectionTestWorld.h"
#include "../game/gameTestEnv.h"
#include "../game/gameTestSupport.h"
#include "../scene/sceneTestSupport.h"
#include "console/console.h"
#include "game/clientObject.h"
#include "game/gameConnection.h"
#include "lighting/decalProjector.h"
#include "scene/decalManager.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"

namespace {

std::vector<std::string> gLines;

class DecalProjectorTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    startConnectionTestWorld();
    decalManagerCreate();
    gLines.clear();
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); });
    // The ground: a box with the terrain type bit (4), its top at z = 0, on the server and (for
    // the script functions' ray) on the client.
    Con::evaluate(
        "datablock DecalData(BarDecal) { textureName = \"bar\"; sizeX = 1; sizeY = 0.5; };"
        "new TestSceneBox(Ground) { box = \"-50 -50 -1 50 50 0\"; typeMask = 4; };");
    TestSceneBox* copy = new TestSceneBox;
    copy->mBox = Box3F(Point3F(-50, -50, -1), Point3F(50, 50, 0), true);
    copy->mBoxType = 4;
    copy->markAsClientCopy();
    ASSERT_TRUE(copy->registerObject());
  }
  void TearDown() override {
    Con::setPrintTap(nullptr);
    gEditingMission = false;
    GameTest::TearDown();
    decalManagerDestroy();
    ResManager::destroy();
  }
  // A projector at `pos` with the rotation (axis and degrees) and fields given, ghosted.
  qvDecalProjector* place(const char* name, const char* pos, const char* rotation,
                          const char* extra = "") {
    Con::evaluatef("new qvDecalProjector(%s) { dataBlock = BarDecal; position = \"%s\"; "
                   "rotation = \"%s\"; %s };",
                   name, pos, rotation, extra);
    qvDecalProjector* server = nullptr;
    Sim::findObject(name, server);
    return server;
  }
  void connect() {
    client = new GameConnection;
    client->registerObject();
    ASSERT_STREQ(client->connectLocal(), "");
    GameConnection::getLocalClientConnection()->activateGhosting();
    gameStep(400);
  }
  static std::vector<const DecalInstance*> decalsOf(U32 owner) {
    std::vector<const DecalInstance*> out;
    for (const DecalInstance* d : gDecalManager->getDecals())
      if (d->hasOwner && d->ownerId == owner)
        out.push_back(d);
    return out;
  }
  static Point3F centre(const DecalInstance* d) {
    return (d->point[0] + d->point[1] + d->point[2] + d->point[3]) * 0.25f;
  }
  // The decal centred at p (the manager keeps its queue in its own order).
  static const DecalInstance* near(const Point3F& p) {
    for (const DecalInstance* d : gDecalManager->getDecals())
      if ((centre(d) - p).len() < 0.05f)
        return d;
    return nullptr;
  }
  static size_t count(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : gLines)
      n += l == line;
    return n;
  }

  GameConnection* client = nullptr;
};

const char* const kNoDrop = "Error in _qvDropDecal: no drop object found.";

TEST_F(DecalProjectorTest, TheGhostKeepsOneDecalAndMovingTheServerObjectReplacesIt) {
  qvDecalProjector* server = place("Down", "2 3 5", "1 0 0 180");
  ASSERT_NE(server, nullptr);
  connect();
  qvDecalProjector* ghost = GetClientObject<qvDecalProjector>(server);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getDecalData(), server->getDecalData());
  ASSERT_TRUE(server->isProjected());
  EXPECT_NEAR((server->getProjectionPoint() - Point3F(2, 3, 0)).len(), 0.0f, 1e-4f);
  EXPECT_NEAR((server->getProjectionNormal() - Point3F(0, 0, 1)).len(), 0.0f, 1e-4f);
  std::vector<const DecalInstance*> decals = decalsOf(ghost->getId());
  ASSERT_EQ(decals.size(), 1u);
  EXPECT_NEAR((centre(decals[0]) - Point3F(2, 3, 0)).len(), 0.0f, 0.05f);
  EXPECT_EQ(count(kNoDrop), 0u);

  // Moved on the server: a new ray, the ghost's old decal gone and one new one.
  MatrixF at = server->getTransform();
  at.setPosition(Point3F(-6, 1, 4));
  server->setTransform(at);
  gameStep(200);
  decals = decalsOf(ghost->getId());
  ASSERT_EQ(decals.size(), 1u);
  EXPECT_NEAR((centre(decals[0]) - Point3F(-6, 1, 0)).len(), 0.0f, 0.05f);
  EXPECT_EQ(gDecalManager->getDecals().size(), 1u);

  // The ghost's end takes its decal with it.
  server->deleteObject();
  gameStep(200);
  EXPECT_EQ(gDecalManager->getDecals().size(), 0u);
}

TEST_F(DecalProjectorTest, NoSurfaceInReachOrADegenerateTransformPlacesNoDecal) {
  qvDecalProjector* up = place("Up", "0 0 1", "1 0 0 0");
  qvDecalProjector* flat = place("Flat", "5 0 1", "1 0 0 180", "scale = \"0 1 1\";");
  qvDecalProjector* far = place("Far", "9 0 150", "1 0 0 180");
  ASSERT_TRUE(up && flat && far);
  connect();
  EXPECT_EQ(count(kNoDrop), 2u) << "once each for the projector pointing up and the far one";
  for (qvDecalProjector* p : {up, flat, far}) {
    EXPECT_FALSE(p->isProjected()) << p->getName();
    qvDecalProjector* ghost = GetClientObject<qvDecalProjector>(p);
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(decalsOf(ghost->getId()).empty()) << p->getName();
  }
  EXPECT_EQ(gDecalManager->getDecals().size(), 0u);
}

TEST_F(DecalProjectorTest, TheEditorLineIsQueuedOnlyWhileTheMissionIsEdited) {
  qvDecalProjector* server = place("Down", "0 0 5", "1 0 0 180");
  connect();
  qvDecalProjector* ghost = GetClientObject<qvDecalProjector>(server);
  ASSERT_NE(ghost, nullptr);
  for (bool editing : {false, true}) {
    gEditingMission = editing;
    SceneState* state = viewState(Point3F(0, -20, 5), gClientSceneGraph, 500, 400, 500);
    const U32 before = state->getNumImages();
    ghost->prepRenderImage(state, editing ? 2 : 1, 0, false);
    EXPECT_EQ(state->getNumImages() - before, editing ? 1u : 0u);
    delete state;
  }
}

TEST_F(DecalProjectorTest, ScriptFunctionsAddDecalsAndDropOntoTheGround) {
  connect();
  Con::evaluate("_qvCreateDecal(\"1 1 0\", \"1 0 0\", \"0 0 1\", \"1 1 1\", BarDecal);");
  EXPECT_EQ(gDecalManager->getDecals().size(), 1u);
  // Dropped from above the ground: onto it, whatever normal is given.
  Con::evaluate("_qvDropDecal(\"4 4 5\", \"1 0 0\", \"1 0 0\", \"1 1 1\", BarDecal);");
  ASSERT_EQ(gDecalManager->getDecals().size(), 2u);
  const DecalInstance* dropped = near(Point3F(4, 4, 0));
  ASSERT_NE(dropped, nullptr);
  for (const Point3F& corner : dropped->point)
    EXPECT_NEAR(corner.z, 0.0f, 0.05f) << "flat on the ground: the hit normal, not the argument";
  // Over empty space: the error once, no decal; an unknown datablock: nothing at all.
  gLines.clear();
  Con::evaluate("_qvDropDecal(\"80 0 5\", \"1 0 0\", \"0 0 1\", \"1 1 1\", BarDecal);");
  EXPECT_EQ(count(kNoDrop), 1u);
  Con::evaluate("_qvDropDecal(\"80 0 5\", \"1 0 0\", \"0 0 1\", \"1 1 1\", NoSuchDecal);"
                "_qvCreateDecal(\"1 1 0\", \"1 0 0\", \"0 0 1\", \"1 1 1\", NoSuchDecal);");
  EXPECT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gDecalManager->getDecals().size(), 2u);
}

}  // namespace
