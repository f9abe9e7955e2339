// The observer camera, the field of view and the game view's helpers: flying and orbiting ticks,
// the eye pulled in front of an obstacle, the packet data and ghost update over real local pairs
// pumped by gameStep, the zoom on the virtual clock, the filter quads, the box search and the
// pointer rules of the game view controls. Crates are the demo crate of shapeBase_test.cpp's disc
// environment.
#include <math.h>

#include "console/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "game/gameProcess.h"
#include "game/gameTSCtrl.h"
#include "game/moveManager.h"
#include "game/objects/staticShape.h"
#include "connectionTestWorld.h"
#include "gameTestEnv.h"
#include "gui/guiTSControl.h"
#include "gui/guiTypes.h"
#include "net/netInterface.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "shapes/tsShape.h"
#include "../net/netTestSupport.h"

namespace {

void expectColour(const ColorF& got, const ColorF& want, const char* what) {
  EXPECT_FLOAT_EQ(got.red, want.red) << what;
  EXPECT_FLOAT_EQ(got.green, want.green) << what;
  EXPECT_FLOAT_EQ(got.blue, want.blue) << what;
  EXPECT_FLOAT_EQ(got.alpha, want.alpha) << what;
}

// Reaches the shape state a test sets directly.
class ProbeCamera : public Camera {
public:
  void setInvincibleEffect(F32 v) { mInvincibleEffect = v; }
};

class CameraTest : public GameTest {
protected:
  void SetUp() override {
    GameTest::SetUp();
    startConnectionTestWorld();
    GameConnection::setChaseQueueSize(0);
    GameConnection::smLagThresholdMS = 0;
    Con::setVariable("Pref::Server::Password", "");
    Con::evaluate("datablock StaticShapeData(CamCrate) { shapeFile = \"base/world/crate.dts\"; };"
                  "datablock CameraData(CamData) { mass = 1; };");
    ASSERT_TRUE(Sim::findObject("CamCrate", crateData));
    ASSERT_TRUE(Sim::findObject("CamData", cameraData));
    Camera::smMovementSpeed = 40;
  }
  void TearDown() override {
    GameTest::TearDown();
    ResManager::destroy();
  }
  StaticShape* crate(const Point3F& pos) {
    StaticShape* s = new StaticShape;
    s->setDataBlock(crateData);
    MatrixF m(true);
    m.setPosition(pos);
    s->setTransform(m);
    adopt(s);
    return s;
  }
  template <class T = Camera> T* camera(const Point3F& pos, const Point3F& rot = Point3F(0, 0, 0)) {
    T* c = new T;
    c->setDataBlock(cameraData);
    adopt(c);
    c->setPosition(pos, rot);
    return c;
  }
  void connect() {
    client = new GameConnection;
    client->registerObject();
    ASSERT_STREQ(client->connectLocal(), "");
    server = GameConnection::getLocalClientConnection();
    ASSERT_NE(server, nullptr);
  }
  static Move forward(bool trigger = false) {
    Move m = NullMove;
    m.y = 1;
    m.trigger[0] = trigger;
    return m;
  }

  StaticShapeData* crateData = nullptr;
  CameraData* cameraData = nullptr;
  GameConnection* client = nullptr;
  GameConnection* server = nullptr;
};

// ---- Flying ----------------------------------------------------------------------------------------

TEST_F(CameraTest, FlyingStepsPitchClampAndUnwrappedYaw) {
  Camera* cam = camera(Point3F(0, -10, 1));
  // 0.008 s x 40 per tick, summed in single precision; twice that with trigger 0 or 1.
  struct Case {
    bool trigger;
    F32 step;
  } cases[] = {{false, 0.32f}, {true, 0.64f}};
  for (const Case& c : cases) {
    cam->setPosition(Point3F(0, -10, 1), Point3F(0, 0, 0));
    F32 y = -10;
    const Move m = forward(c.trigger);
    for (int i = 0; i < 25; i++) {
      cam->processTick(&m);
      y += c.step;
    }
    EXPECT_FLOAT_EQ(cam->getPosition().y, y) << c.step;
    EXPECT_EQ(cam->getPosition().x, 0.0f);
    EXPECT_EQ(cam->getPosition().z, 1.0f);
  }
  Move trigger1 = forward();
  trigger1.trigger[1] = true;
  cam->setPosition(Point3F(0, 0, 0), Point3F(0, 0, 0));
  cam->processTick(&trigger1);
  EXPECT_FLOAT_EQ(cam->getPosition().y, 0.64f);

  Move turn = NullMove;
  turn.pitch = 0.5f;
  turn.yaw = 1.0f;
  for (int i = 0; i < 100; i++)
    cam->processTick(&turn);
  EXPECT_FLOAT_EQ(cam->getRotation().x, Camera::kPitchLimit);
  EXPECT_FLOAT_EQ(cam->getRotation().z, 100.0f);  // never wrapped
  turn.pitch = -0.5f;
  for (int i = 0; i < 100; i++)
    cam->processTick(&turn);
  EXPECT_FLOAT_EQ(cam->getRotation().x, -Camera::kPitchLimit);

  // The step uses the columns from before the tick's rotation: a quarter turn and forward in
  // one move still flies along +y.
  cam->setPosition(Point3F(0, 0, 0), Point3F(0, 0, 0));
  Move both = forward();
  both.yaw = F32(M_PI / 2);
  cam->processTick(&both);
  EXPECT_NEAR(cam->getPosition().x, 0, 1e-6);
  EXPECT_NEAR(cam->getPosition().y, 0.32f, 1e-6);
}

TEST_F(CameraTest, SetTransformKeepsPitchAndYawAndDropsRoll) {
  Camera* cam = camera(Point3F(1, 2, 3), Point3F(0.4f, 0, -2.5f));
  const MatrixF built = cam->getTransform();
  cam->setTransform(built);
  EXPECT_NEAR(cam->getRotation().x, 0.4f, 1e-5);
  EXPECT_NEAR(cam->getRotation().z, -2.5f, 1e-5);
  EXPECT_EQ(cam->getPosition(), Point3F(1, 2, 3));
  MatrixF rolled = built;
  rolled.mul(MatrixF(Point3F(0, 0.7f, 0)));
  cam->setTransform(rolled);
  EXPECT_NEAR(cam->getRotation().x, 0.4f, 1e-5);
  EXPECT_EQ(cam->getRotation().y, 0.0f);
}

// ---- Orbiting --------------------------------------------------------------------------------------

TEST_F(CameraTest, EyeStopsShortOfAnObstacleAndNeverBehindTheOrbitPoint) {
  crate(Point3F(0, 0, 0));  // 2 x 2 x 2 on z = 0: its back face is y = 1
  Camera* cam = camera(Point3F(0, 5, 1));
  cam->setOrbitMode(nullptr, Point3F(0, 5, 1), AngAxisF(Point3F(0, 0, 1), 0), 0, 10, 10, false);
  ASSERT_EQ(cam->getMode(), Camera::OrbitPointMode);
  cam->setRenderPosition(Point3F(0, 5, 1), Point3F(0, 0, 0));
  struct Case {
    F32 yaw;  // the view turned by yaw: the ray meets the face at that angle
    F32 wantY;
  } cases[] = {{0, 1.05f}};
  for (const Case& c : cases) {
    MatrixF mat;
    cam->setPosition(Point3F(0, 5, 1), Point3F(0, 0, c.yaw), &mat);
    cam->validateEyePoint(1, &mat);
    EXPECT_NEAR(mat.getPosition().y, c.wantY, 1e-4);
  }
  // At an angle: 0.05 / cos(angle) short of the hit along the ray.
  MatrixF slanted;
  const F32 yaw = 0.2f;
  cam->setPosition(Point3F(0, 5, 1), Point3F(0, 0, yaw), &slanted);
  cam->validateEyePoint(1, &slanted);
  Point3F dir;
  slanted.getColumn(1, &dir);
  const F32 hitT = 4.0f / dir.y;  // from y = 5 back to the face y = 1
  const F32 want = hitT - 0.05f / dir.y;
  EXPECT_NEAR((Point3F(0, 5, 1) - slanted.getPosition()).len(), want, 1e-4);

  // An obstacle right at the orbit point: clamped to the point itself.
  cam->setRenderPosition(Point3F(0, 1.01f, 1), Point3F(0, 0, 0));
  MatrixF close;
  cam->setPosition(Point3F(0, 1.01f, 1), Point3F(0, 0, 0), &close);
  cam->validateEyePoint(1, &close);
  EXPECT_NEAR(close.getPosition().y, 1.01f, 1e-5);
  // Nothing in the way: the whole distance; scale 0 leaves the matrix.
  cam->setRenderPosition(Point3F(50, 5, 1), Point3F(0, 0, 0));
  MatrixF clear;
  cam->setPosition(Point3F(50, 5, 1), Point3F(0, 0, 0), &clear);
  cam->validateEyePoint(1, &clear);
  EXPECT_NEAR(clear.getPosition().y, -5, 1e-5);
  cam->validateEyePoint(0, &clear);
  EXPECT_NEAR(clear.getPosition().y, -5, 1e-5);
}

TEST_F(CameraTest, DeletingTheOrbitObjectTurnsToPointOrbitAndScriptFallsBack) {
  StaticShape* box = crate(Point3F(3, 4, 0));
  Camera* cam = camera(Point3F(0, 0, 0));
  Con::evaluatef("%d.setOrbitMode(%d, \"1 2\", 1, 2, 1.5);", cam->getId(), box->getId());
  EXPECT_EQ(cam->getMode(), Camera::OrbitObjectMode);
  EXPECT_EQ(cam->getOrbitObject(), box);
  EXPECT_EQ(cam->getOrbitPosition(), Point3F(3, 4, 1));  // the world box's centre
  // The missing numbers take the defaults (axis 0 0 1, angle 0): no rotation.
  EXPECT_EQ(cam->getRotation(), Point3F(0, 1, 0));
  EXPECT_EQ(cam->getMaxOrbitDist(), 2.0f);
  const Point3F orbit = cam->getOrbitPosition();
  box->deleteObject();
  EXPECT_EQ(cam->getMode(), Camera::OrbitPointMode);
  EXPECT_EQ(cam->getOrbitObject(), nullptr);
  EXPECT_EQ(cam->getOrbitPosition(), orbit);

  Con::evaluatef("%d.setOrbitMode(NoSuch, \"0 0 0 0 0 1 0\", 0, 1, 1);", cam->getId());
  EXPECT_EQ(cam->getMode(), Camera::FlyMode);
}

// ---- Network ---------------------------------------------------------------------------------------

TEST_F(CameraTest, PacketDataRoundTripsInEachModeAndWithoutAGhostAsPointOrbit) {
  connect();
  StaticShape* box = crate(Point3F(0, 8, 0));
  Camera* cam = camera(Point3F(1, 2, 3), Point3F(0.25f, 0, 2));
  server->setControlObject(cam);
  server->activateGhosting();
  gameStep(400);
  Camera* copy = dynamic_cast<Camera*>(client->getControlObject());
  ASSERT_NE(copy, nullptr);
  ASSERT_GE(server->getGhostIndex(box), 0);

  struct Case {
    const char* what;
    GameBase* orbit;
    bool ghosted;
    S32 wantMode;
  } cases[] = {{"fly", nullptr, true, Camera::FlyMode},
               {"object", box, true, Camera::OrbitObjectMode},
               {"point", nullptr, true, Camera::OrbitPointMode},
               {"object without a ghost", box, false, Camera::OrbitPointMode}};
  for (const Case& c : cases) {
    if (c.wantMode == Camera::FlyMode)
      cam->setFlyMode();
    else
      cam->setOrbitMode(c.orbit, Point3F(5, 6, 7), AngAxisF(Point3F(0, 0, 1), 0), 1, 4, 2, true);
    cam->setPosition(Point3F(1, 2, 3), Point3F(0.25f, 0, 2));
    // Without a ghost the writer is a connection that has none.
    GameConnection* writer = c.ghosted ? server : new GameConnection;
    U8 buf[512] = {};
    BitStream out(buf, sizeof(buf));
    cam->writePacketData(writer, &out);
    BitStream in(buf, sizeof(buf));
    copy->readPacketData(client, &in);
    EXPECT_EQ(in.getBitPosition(), out.getBitPosition()) << c.what;
    EXPECT_EQ(copy->getMode(), c.wantMode) << c.what;
    EXPECT_EQ(copy->getPosition(), Point3F(1, 2, 3)) << c.what;
    EXPECT_EQ(copy->getRotation(), Point3F(0.25f, 0, 2)) << c.what;
    if (c.wantMode != Camera::FlyMode) {
      EXPECT_EQ(copy->getMaxOrbitDist(), 4.0f) << c.what;
      EXPECT_EQ(copy->getCurOrbitDist(), 2.0f) << c.what;
    }
    if (c.wantMode == Camera::OrbitObjectMode) {
      EXPECT_TRUE(copy->isObserving());
      EXPECT_EQ(copy->getOrbitObject(), client->resolveGhost(server->getGhostIndex(box)));
    }
    if (c.wantMode == Camera::OrbitPointMode) {
      // The point, or the orbit object's world-box centre, to 0.01.
      const Point3F want = c.orbit ? Point3F(0, 8, 1) : Point3F(5, 6, 7);
      EXPECT_NEAR((copy->getOrbitPosition() - want).len(), 0, 0.01f) << c.what;
      EXPECT_EQ(copy->getOrbitObject(), nullptr) << c.what;
    }
    if (!c.ghosted)
      writer->deleteObject();
  }
}

TEST_F(CameraTest, ControllingClientGetsNoMoveOrFovInGhostUpdatesAfterTheFirst) {
  connect();
  Camera* cam = camera(Point3F(1, 2, 3));
  server->setControlObject(cam);
  GameConnection* other = new GameConnection;
  other->registerObject();
  auto bits = [&](GameConnection* to, U32 mask) {
    U8 buf[512] = {};
    BitStream out(buf, sizeof(buf));
    cam->packUpdate(to, mask, &out);
    return out.getBitPosition();
  };
  const U32 both = Camera::MoveMask | Camera::FovMask;
  const U32 bare = bits(other, 0);  // three clear flags after the shape's part
  EXPECT_EQ(bits(server, both), bare - 2);
  EXPECT_EQ(bits(other, both), bare + 32 + 5 * 32);
  // The first update carries everything, to the controlling client as well.
  EXPECT_EQ(bits(server, both | GameBase::InitialUpdateMask),
            bits(other, both | GameBase::InitialUpdateMask));
  other->deleteObject();

  // The ghost takes the position and fov of an update to another connection.
  server->activateGhosting();
  gameStep(400);
  Camera* copy = dynamic_cast<Camera*>(client->getControlObject());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getPosition(), Point3F(1, 2, 3));
}

// ---- Field of view and filters --------------------------------------------------------------------

TEST_F(CameraTest, FovClampsAndZoomsOnVirtualTime) {
  struct Case {
    F32 in, target;
  } fovs[] = {{0, 1}, {500, 179}, {60, 60}};
  for (const Case& c : fovs) {
    GameSetFov(c.in);
    EXPECT_EQ(GameGetTargetFov(), c.target) << c.in;
  }
  struct SpeedCase {
    S32 in, speed;
  } speeds[] = {{-5, 0}, {9000, 2000}, {500, 500}};
  for (const SpeedCase& c : speeds) {
    GameSetZoomSpeed(c.in);
    EXPECT_EQ(GameGetZoomSpeed(), c.speed) << c.in;
  }

  GameSetCameraFov(90);
  GameUpdateCameraFov();  // the last update time is now
  GameSetFov(45);
  Platform::advanceTime(125);
  GameUpdateCameraFov();
  EXPECT_FLOAT_EQ(GameGetCameraFov(), 67.5f);
  Platform::advanceTime(125);
  GameUpdateCameraFov();
  EXPECT_FLOAT_EQ(GameGetCameraFov(), 45);
  // A frame without elapsed time jumps to the target.
  GameSetFov(90);
  GameUpdateCameraFov();
  EXPECT_FLOAT_EQ(GameGetCameraFov(), 90);
  // The default follows only when no zoom is under way.
  GameSetDefaultFov(70);
  EXPECT_EQ(GameGetTargetFov(), 70);
  GameSetCameraFov(90);
}

TEST_F(CameraTest, FilterQuadsColoursCapsAndOnlyForShapes) {
  connect();
  ShapeBase::sDamageFlashDec = 0;
  ShapeBase::sWhiteoutDec = 0;
  ProbeCamera* cam = camera<ProbeCamera>(Point3F(0, 0, 0));
  server->setControlObject(cam);
  server->activateGhosting();
  cam->setDamageFlash(1);
  cam->setWhiteOut(1.5f);
  gameStep(400);
  CameraQuery query;
  GameFilterQuad quads[GameMaxFilterQuads];
  query.object = nullptr;
  EXPECT_EQ(GameFilterQuads(query, quads), 0u);  // not a shape: nothing
  query.object = crateData;  // a datablock is not a shape either
  EXPECT_EQ(GameFilterQuads(query, quads), 0u);

  query.object = cam;
  cam->setInvincibleEffect(0.5f);
  ASSERT_EQ(GameFilterQuads(query, quads), 3u);
  expectColour(quads[0].colour, ColorF{1, 0, 0, 0.76f}, "damage flash capped at 0.76");
  expectColour(quads[1].colour, ColorF{1, 1, 0.92f, 1}, "white-out capped at 1");
  expectColour(quads[2].colour, ColorF{0, 0, 1, 0.5f}, "invincibility blue");
  client->setBlackOut(true, 0);
  ASSERT_EQ(GameFilterQuads(query, quads), 4u);
  expectColour(quads[2].colour, ColorF{0, 0, 0, 1}, "black-out");

  // The view skips the world at 1, not at 0.99.
  EXPECT_TRUE(GameTSCtrl::skipsWorld(client, true));
  client->setBlackOut(false, 0);
  cam->setDamageFlash(0);
  cam->setWhiteOut(0.99f);
  gameStep(100);
  EXPECT_NEAR(client->getWhiteOut(), 0.99f, 0.02f);
  EXPECT_FALSE(GameTSCtrl::skipsWorld(client, true));
  cam->setWhiteOut(1.5f);  // the packet's 7 bits carry 1.5 exactly
  gameStep(100);
  EXPECT_GE(client->getWhiteOut(), 1.0f);
  EXPECT_TRUE(GameTSCtrl::skipsWorld(client, true));
  EXPECT_TRUE(GameTSCtrl::skipsWorld(nullptr, true));
  EXPECT_TRUE(GameTSCtrl::skipsWorld(client, false));  // a hidden view
  ShapeBase::sDamageFlashDec = 0.007f;
  ShapeBase::sWhiteoutDec = 0.007f;
}

// ---- Script helpers --------------------------------------------------------------------------------

TEST_F(CameraTest, PlayerNamesAndTheBoxSearchSkippingDeletedObjects) {
  struct Case {
    const char* in;
    const char* out;
  } names[] = {{"__  a,b..c  ", "abc "},
               {"   ", ""},
               {"abcdefghijklmnopqrstu", "abcdefghijklmnop"},
               {"a__ _b'`c\x01", "a_b" "c"}};
  for (const Case& c : names) {
    char out[17];
    GameStrToPlayerName(c.in, out);
    EXPECT_STREQ(out, c.out) << c.in;
  }

  StaticShape* a = crate(Point3F(0, 0, 0));
  StaticShape* b = crate(Point3F(10, 0, 0));
  crate(Point3F(100, 0, 0));  // outside the box
  const U32 first = GameContainerFindFirst(StaticShapeObjectType, Point3F(0, 0, 0),
                                           Point3F(20, 20, 20));
  ASSERT_TRUE(first == a->getId() || first == b->getId());
  (first == a->getId() ? b : a)->deleteObject();  // the other one, before it is handed out
  EXPECT_EQ(GameContainerFindNext(), 0u);
  EXPECT_EQ(GameContainerFindNext(), 0u);
  EXPECT_EQ(GameContainerFindFirst(CameraObjectType, Point3F(0, 0, 0), Point3F(20, 20, 20)), 0u);
}

// ---- View controls ---------------------------------------------------------------------------------

TEST_F(CameraTest, SnapToggleStopsPointerMovesAndNoMouseLetsClicksThrough) {
  Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { modal = true; };");
  Con::evaluate("new GameTSCtrl(SnapView) { extent = \"100 100\"; };");
  Con::evaluate("function SnapView::onMouseMove(%this, %x, %y) { $moves++; }");
  Con::evaluate("new GuiControlProfile(HitProfile) { modal = true; };");
  Con::evaluate("new GuiControl(Layer) { profile = HitProfile; extent = \"200 200\";"
                "  new GuiControl(Under) { profile = HitProfile; position = \"10 10\";"
                "    extent = \"50 20\"; };"
                "  new GuiNoMouseCtrl(Over) { profile = HitProfile; extent = \"200 200\";"
                "    new GuiControl(OverChild) { profile = HitProfile; extent = \"200 200\"; };"
                "  }; };");
  GameTSCtrl* view = nullptr;
  ASSERT_TRUE(Sim::findObject("SnapView", view));
  Con::setIntVariable("$moves", 0);
  GuiEvent event;
  event.mousePoint.set(5, 5);
  view->onMouseMove(event);
  EXPECT_EQ(Con::getIntVariable("$moves"), 1);
  Con::evaluate("snapToggle();");
  view->onMouseMove(event);
  EXPECT_EQ(Con::getIntVariable("$moves"), 1);
  Con::evaluate("snapToggle();");
  view->onMouseMove(event);
  EXPECT_EQ(Con::getIntVariable("$moves"), 2);

  GuiControl* layer = nullptr;
  GuiControl* under = nullptr;
  ASSERT_TRUE(Sim::findObject("Layer", layer));
  ASSERT_TRUE(Sim::findObject("Under", under));
  GuiControl* hit = layer->findHitControl(Point2I(20, 15));
  EXPECT_EQ(hit, under) << (hit && hit->getName() ? hit->getName() : "?") << " " << layer->size();
  // Without it the child over the button takes the hit.
  Con::evaluate("Over.delete(); Layer.add(new GuiControl(Plain) { profile = HitProfile; extent = \"200 200\"; });");
  GuiControl* plain = nullptr;
  ASSERT_TRUE(Sim::findObject("Plain", plain));
  EXPECT_EQ(layer->findHitControl(Point2I(20, 15)), plain);
}

}  // namespace
