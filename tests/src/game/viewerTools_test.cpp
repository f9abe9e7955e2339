// The viewer tools' rules that the pictures cannot show: the shape viewer's detail slider and
// orbit limits, the debug view's lines, the speedometer's needle, the player view's drags,
// re-skinning, sequence and weapon transform, and the collision test's boxes and visits. Shapes
// are the demo disc's crate and lamp on the shape tests' temporary disc ("base/world").
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/simBase.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/objects/staticShape.h"
#include "game/tools/collisionTest.h"
#include "game/tools/debugView.h"
#include "game/tools/guiPlayerView.h"
#include "game/tools/guiSpeedometerHud.h"
#include "game/tools/showTSShape.h"
#include "gameTestEnv.h"
#include "../net/netTestSupport.h"
#include "connectionTestWorld.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShapeInstance.h"

namespace {

// Adds type bits to any scene object (the mask is the object's own; tests reach it this way).
struct TypeBits : SceneObject {
  static void add(SceneObject* obj, U32 bits) { obj->*(&TypeBits::mTypeMask) |= bits; }
  static void set(SceneObject* obj, U32 bits) { obj->*(&TypeBits::mTypeMask) = bits; }
};

// A client container object that counts the collision test's polygon requests.
class CountingObject : public SceneObject {
public:
  explicit CountingObject(U32 type) { TypeBits::set(this, type); }
  bool buildPolyList(AbstractPolyList*, const Box3F&, const SphereF&) override {
    requests++;
    return false;
  }
  S32 requests = 0;
};

std::string gPrinted;
void tap(ConsoleLogEntry::Level, const char* line) { gPrinted += std::string(line) + "\n"; }

class ViewerToolsTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    startConnectionTestWorld();
    gPrinted.clear();
  }
  void TearDown() override {
    Con::setPrintTap(nullptr);
    GameTest::TearDown();
    ResManager::destroy();
  }
};

}  // namespace

TEST(ShowDetail, SliderValueSelectsLevelAndBlend) {
  const struct {
    F32 value;
    S32 detail;
    F32 blend;
  } cases[] = {{2.25f, 2, 0.75f}, {0.0f, 0, 1.0f}, {1.99f, 1, 0.01f}};
  for (const auto& c : cases) {
    S32 detail = -1;
    F32 blend = -1;
    showDetailFromSlider(c.value, &detail, &blend);
    EXPECT_EQ(detail, c.detail) << c.value;
    EXPECT_NEAR(blend, c.blend, 1e-5f) << c.value;
  }
}

TEST_F(ViewerToolsTest, OrbitNeverComesNearerThanTheShapesRadius) {
  Con::evaluate("showShapeLoad(\"base/world/crate.dts\");");
  ShowTSShape* shape = ShowTSShape::currentShow;
  ASSERT_NE(shape, nullptr);
  ShowState& s = showState();
  const F32 radius = shape->getShapeInstance()->getShape()->radius;
  EXPECT_EQ(s.orbitPos, &shape->getCentre());
  EXPECT_EQ(s.minOrbitDist, radius);
  // Forward for many frames: the distance stops at the radius, the camera on the orbit.
  for (S32 i = 0; i < 50; i++)
    EXPECT_TRUE(ShowTSShape::handleMovement(0, 0, 1, 0, 0, 0, 5.0f));
  EXPECT_EQ(s.orbitDist, radius);
  EXPECT_NEAR((s.camPos - shape->getCentre()).len(), radius, 1e-4f);
  // Up: the pitch step is clamped to asin(0.2) a frame.
  const F32 pitch = s.camRot.x;
  ShowTSShape::handleMovement(0, 0, 0, 0, 100, 0, 5.0f);
  EXPECT_NEAR(s.camRot.x - pitch, asinf(0.2f), 1e-5f);

  Con::evaluate("showSetCamera(\"f\");");
  EXPECT_EQ(s.orbitPos, nullptr);
  EXPECT_FALSE(ShowTSShape::handleMovement(0, 0, 1, 0, 0, 0, 5.0f));
  shape->deleteObject();
  EXPECT_EQ(ShowTSShape::currentShow, nullptr);
}

TEST_F(ViewerToolsTest, DebugViewLines) {
  DebugView* view = new DebugView;
  ASSERT_TRUE(view->registerObject("Dbg"));
  Con::evaluate("Dbg.setText(3, \"keep\", \"0 1 0\");"
                "Dbg.setText(64, \"x\", \"1 0 0\"); Dbg.setText(-1, \"x\");"
                "Dbg.clearText(64);");
  EXPECT_STREQ(view->getTextLine(3), "keep");
  EXPECT_EQ(view->getTextColour(3).green, 1.0f);
  for (U32 i = 0; i < DebugView::MaxTextLines; i++)
    EXPECT_STREQ(view->getTextLine(i), i == 3 ? "keep" : "") << i;

  const std::string longText(300, 'q');
  view->setTextLine(5, longText.c_str(), nullptr);
  EXPECT_EQ(std::string(view->getTextLine(5)), longText.substr(0, 255));
  Con::evaluate("Dbg.clearText(5);");
  EXPECT_STREQ(view->getTextLine(5), "");
  EXPECT_STREQ(view->getTextLine(3), "keep");
  Con::evaluate("Dbg.clearText();");
  EXPECT_STREQ(view->getTextLine(3), "");

  Con::setPrintTap(tap);
  Con::evaluate("Dbg.addLine(\"0 0 0\", \"1 2 3\", \"1 0.5 0\");"
                "Dbg.addLine(\"0 0 0\", \"1 2\", \"1 0 0\");"
                "Dbg.addLine(\"0 0\", \"1 2 3\", \"1 0 0\");"
                "Dbg.addLine(\"0 0 0\", \"1 2 3\", \"red\");");
  ASSERT_EQ(view->getLines().size(), 1u);
  const ColorF& c = view->getLines()[0].colour;
  EXPECT_EQ(c.red, 1.0f);
  EXPECT_EQ(c.green, 128.0f / 255.0f);
  EXPECT_EQ(c.blue, 0.0f);
  EXPECT_EQ(c.alpha, 1.0f);
  EXPECT_EQ(view->getLines()[0].end, Point3F(1, 2, 3));
  EXPECT_NE(gPrinted.find("addLine() - invalid end point.\n"), std::string::npos) << gPrinted;
  EXPECT_NE(gPrinted.find("addLine() - invalid start point.\n"), std::string::npos) << gPrinted;
  EXPECT_NE(gPrinted.find("addLine() - invalid color.\n"), std::string::npos) << gPrinted;
  Con::evaluate("Dbg.clearLines();");
  EXPECT_EQ(view->getLines().size(), 0u);
  view->deleteObject();
}

TEST_F(ViewerToolsTest, SpeedometerNeedleAndVehicleTest) {
  GuiSpeedometerHud* hud = new GuiSpeedometerHud;
  ASSERT_TRUE(hud->registerObject("Speedo"));
  hud->resize(Point2I(0, 0), Point2I(128, 64));
  EXPECT_EQ(hud->needleAngle(0.0f), 200.0f);
  EXPECT_EQ(hud->needleAngle(100.0f), 0.0f);
  EXPECT_EQ(hud->needleAngle(50.0f), 100.0f);
  EXPECT_EQ(hud->needlePivot(), Point2F(64, 32));
  Con::evaluate("Speedo.center = \"0 10\";");
  EXPECT_EQ(hud->needlePivot(), Point2F(0, 10));
  // A dial without a range rests at the minimum angle.
  Con::evaluate("Speedo.maxSpeed = 0;");
  EXPECT_EQ(hud->needleAngle(0.0f), 200.0f);
  hud->deleteObject();

  // Only a control object with the vehicle bit is followed.
  EXPECT_EQ(GuiSpeedometerHud::followedVehicle(), nullptr);
  GameConnection* client = new GameConnection;
  client->registerObject();
  ASSERT_STREQ(client->connectLocal(), "");
  GameConnection* server = GameConnection::getLocalClientConnection();
  Con::evaluate("datablock StaticShapeData(HudCrate) { shapeFile = \"base/world/crate.dts\"; };");
  StaticShapeData* db = nullptr;
  ASSERT_TRUE(Sim::findObject("HudCrate", db));
  StaticShape* crate = new StaticShape;
  crate->setDataBlock(db);
  adopt(crate);
  server->setControlObject(crate);
  server->activateGhosting();
  gameStep(400);
  ShapeBase* copy = client->getControlObject();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GuiSpeedometerHud::followedVehicle(), nullptr);
  TypeBits::add(copy, VehicleObjectType);
  EXPECT_EQ(GuiSpeedometerHud::followedVehicle(), copy);
}

TEST_F(ViewerToolsTest, PlayerViewDragsSkinsSequencesAndWeapon) {
  const struct {
    const char* material;
    const char* skin;
    const char* want;  // null: left as it is
  } names[] = {{"base.body", "blue", "blue.body"},
               {"xbase.y", "red", "xred.y"},
               {"base", "blue", nullptr},
               {"crate_wood", "blue", nullptr}};
  for (const auto& n : names) {
    char out[GuiPlayerView::MaxSkinName + 1] = "";
    EXPECT_EQ(GuiPlayerView::skinnedName(n.material, n.skin, out), n.want != nullptr) << n.material;
    if (n.want) {
      EXPECT_STREQ(out, n.want);
    }
  }
  // Names of 200 characters or more, and results over 255, are left alone (never cut).
  char out[GuiPlayerView::MaxSkinName + 1];
  EXPECT_FALSE(GuiPlayerView::skinnedName((std::string(195, 'a') + "base.bb").c_str(), "s", out));
  EXPECT_TRUE(GuiPlayerView::skinnedName((std::string(190, 'a') + "base.b").c_str(), "s", out));
  EXPECT_FALSE(GuiPlayerView::skinnedName((std::string(190, 'a') + "base.b").c_str(),
                                          std::string(70, 's').c_str(), out));

  GuiPlayerView* view = new GuiPlayerView;
  ASSERT_TRUE(view->registerObject("Player"));
  view->onWake();
  view->setPlayerModel("base/world/crate.dts", "red");
  ASSERT_NE(view->getModel(), nullptr);
  const F32 radius = view->getModel()->getShape()->radius;
  EXPECT_EQ(view->getMinOrbitDistance(), radius);
  EXPECT_GE(view->getRotation().z, -4.14f);
  EXPECT_LE(view->getRotation().z, -1.0f);

  CameraQuery query;
  GuiEvent event;
  const auto zoomBy = [&](S32 dy) {
    event.mousePoint.set(0, 0);
    view->onRightMouseDown(event);
    event.mousePoint.set(0, dy);
    view->onRightMouseDragged(event);
    view->onRightMouseUp(event);
    EXPECT_TRUE(view->processCameraQuery(&query));
  };
  zoomBy(1000);
  EXPECT_EQ(view->getOrbitDistance(), 5.0f);
  zoomBy(-1000);
  EXPECT_EQ(view->getOrbitDistance(), radius);
  EXPECT_EQ(query.fov, 0.8975714f);

  Con::evaluate("Player.setSeq(6); Player.setSeq(7); Player.setSeq(-1);");
  EXPECT_EQ(view->getSequence(), 6);

  // The crate's mount0 (0, 0, 2) carries the lamp, whose "mountPoint" lies at its origin... or is
  // missing: either way the weapon stands on the lid, never indexing past the node list.
  MatrixF weapon;
  view->getWeaponTransform(&weapon);
  ASSERT_NE(view->getWeapon(), nullptr);
  EXPECT_NEAR((weapon.getPosition() - Point3F(0, 0, 2)).len(), 0.0f, 1e-4f);

  // A model without "mount0" (the lamp itself) holds the weapon at its origin.
  view->setPlayerModel("base/world/lamp.dts", "red");
  view->getWeaponTransform(&weapon);
  EXPECT_NEAR(weapon.getPosition().len(), 0.0f, 1e-4f);
  view->deleteObject();
}

TEST_F(ViewerToolsTest, CollisionTestBoxesAndVisits) {
  CountingObject plain(StaticObjectType), untyped(0), disabled(StaticObjectType);
  disabled.disableCollision();
  for (CountingObject* o : {&plain, &untyped, &disabled})
    gClientContainer.addObject(o);
  CollisionTest test;
  MatrixF eye(true);
  eye.setPosition(Point3F(1, 2, 3));

  test.collide(eye);
  EXPECT_EQ(test.getVisitCount(), 0u);
  EXPECT_EQ(test.getBoundingBox(), Box3F(-1, 0, 1, 3, 4, 5));
  EXPECT_EQ(test.getBoundingSphere().radius, 3.0f);

  CollisionTest::smTestClippedPolyList = true;
  test.collide(eye);
  EXPECT_EQ(test.getVisitCount(), 1u);
  EXPECT_EQ(plain.requests, 1);
  EXPECT_EQ(untyped.requests + disabled.requests, 0);
  EXPECT_EQ(test.getBoxCentre(), Point3F(1, 2, 3));

  CollisionTest::smBoxSize = 0;
  test.collide(eye);
  EXPECT_EQ(test.getBoundingBox(), Box3F(1, 2, 3, 1, 2, 3));
  EXPECT_EQ(test.getBoundingSphere().radius, 0.0f);

  // The extruded list sweeps 3 units along the view (+y): the query box covers the sweep.
  CollisionTest::smBoxSize = 2;
  CollisionTest::smTestClippedPolyList = false;
  CollisionTest::smTestExtrudedPolyList = true;
  test.collide(eye);
  EXPECT_EQ(test.getBoundingBox(), Box3F(-1, 0, 1, 3, 7, 5));
  EXPECT_EQ(test.getBoundingSphere().radius, 6.0f);
  EXPECT_EQ(plain.requests, 3);

  // The depth-sort volume: 5 wide, 5 high, 20 deep along the view.
  CollisionTest::smTestExtrudedPolyList = false;
  CollisionTest::smTestDepthSortList = true;
  test.collide(eye);
  EXPECT_EQ(test.getDepthSortBox(), Box3F(-1.5f, 2, 0.5f, 3.5f, 22, 5.5f));
  CollisionTest::smTestDepthSortList = false;
  for (CountingObject* o : {&plain, &untyped, &disabled})
    gClientContainer.removeObject(o);
}
