// The game viewport and the HUD controls over the real console, shapes, client scene, local
// connection pair, device and GPU stand-in: the viewport's hit taken back to world space (point
// and normal both as points), its eye at the end of a control-object chain and its frame without
// a camera; the health bar's width and flip and its pulse, the damage bar's fill rules, the
// crosshair in first and third person, shape names fading and hidden behind an obstacle, and the
// clock's text against the same text drawn by a GuiTextCtrl. Shapes are the demo crate
// (2 x 2 x 2 standing on z = 0, its eye node at (0, -1, 1)), made as client copies directly.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "../../../gui/monoCanvasFixture.h"
#include "console/console.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "kalvo/gui/gui3DProjectionCtrl.h"
#include "kalvo/gui/guiHudControls.h"
#include "kalvo/gui/guiViewport.h"
#include "game/player/player.h"
#include "math/mConstants.h"
#include "net/netInterface.h"
#include "net/netStringTable.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "sdk/gx/gx.h"
#include "shapes/tsShape.h"
#include "../../../game/gameGhostFuzzDriver.h"
#include "../../../net/netTestSupport.h"

// A shape object made as a client copy (as the network layer makes a ghost) and put in the
// client scene. `controlled` is its control object; `fixedHit` answers every ray cast with the
// local point and normal (1, 0, 0) and notes the exact flag it was given.
class HudShape : public ShapeBase {
  typedef ShapeBase Parent;

public:
  DECLARE_CONOBJECT(HudShape);
  HudShape() { mNetworkFlags = GhostFlag; }
  bool onAdd() override {
    if (!Parent::onAdd())
      return false;
    addToScene();
    return true;
  }
  void onRemove() override {
    removeFromScene();
    Parent::onRemove();
  }
  ShapeBase* getControlObject() override { return controlled; }
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override {
    if (!fixedHit)
      return Parent::castRay(start, end, info);
    casts++;
    exactSeen = info->flag;
    info->point.set(1, 0, 0);
    info->normal.set(1, 0, 0);
    info->object = this;
    return true;
  }
  void addTypeBits(U32 bits) { mTypeMask |= bits; }
  // A client copy takes its name from the ghost update; here it is given directly.
  void nameIt(const char* name) { mShapeNameHandle = gNetStringTable->addString(name); }

  ShapeBase* controlled = nullptr;
  bool fixedHit = false;
  bool exactSeen = false;
  U32 casts = 0;
};
IMPLEMENT_CONOBJECT(HudShape);

// A real player made as a client copy, as the network layer makes its ghost.
class HudPlayer : public Player {
public:
  HudPlayer() { mNetworkFlags = GhostFlag; }
};

class ClientCamera : public Camera {
  typedef Camera Parent;

public:
  DECLARE_CONOBJECT(ClientCamera);
  ClientCamera() { mNetworkFlags = GhostFlag; }
  ShapeBase* getControlObject() override { return controlled; }
  ShapeBase* controlled = nullptr;
};
IMPLEMENT_CONOBJECT(ClientCamera);

// The damage bar alone, drawn at (20, 20) with the probe's damage.
class DamageProbe : public GuiCrossHairHud {
  typedef GuiCrossHairHud Parent;

public:
  DECLARE_CONOBJECT(DamageProbe);
  void onRender(Point2I, const RectI&) override { drawDamage(Point2I(20, 20), damage, 1.0f); }
  F32 damage = 0;
};
IMPLEMENT_CONOBJECT(DamageProbe);

namespace {

const GXColor kBack = {0x10, 0x20, 0x30, 255};
const u32 kBackPixel = 0xFF102030;
const u32 kRed = 0xFFFF0000;
const u32 kBlue = 0xFF0000FF;
const u32 kWhite = 0xFFFFFFFF;

u32 pixel(S32 x, S32 y) {
  u32 c = 0;
  GXPeekARGB(u16(x), u16(y), &c);
  return c | 0xFF000000;
}

const char* kCrate = R"PY(
import os, shutil, sys
os.makedirs("tm/world", exist_ok=True)
for f in ("crate.dts", "crate_wood.png", "player.dts", "player_suit.png", "player_head.png"):
    shutil.copy(os.path.join(sys.argv[1] if len(sys.argv) > 1 else "%s", "disc/world", f), "tm/world")
)PY";

class ViewportHud : public guitest::MonoFontCanvas {
protected:
  static void SetUpTestSuite() {
    std::string program = kCrate;
    program.replace(program.find("%s"), 2, KALVO_SOURCE_DIR);
    setUpDisc(program.c_str());
  }
  void SetUp() override {
    startCanvas(
        "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Mono\"; fontSize = 14;"
        "  fontColor = \"255 255 255 255\"; };"
        "new GuiControlProfile(RedProfile) { opaque = true; fillColor = \"255 0 0 255\"; };");
    netTestStartOnce();
    if (!GNet)
      new DemoNetInterface;
    SceneGraph::createGraphs();
    registerShapeResourceConstructor();
    GameConnection::setChaseQueueSize(0);
    Con::setVariable("Pref::Server::Password", "");
    Con::evaluate(
        "datablock ShapeBaseData(PlainCrate) { shapeFile = \"tm/world/crate.dts\"; };"
        "datablock ShapeBaseData(EyeCrate) { shapeFile = \"tm/world/crate.dts\"; useEyePoint = true; };"
        "datablock CameraData(HudCameraData) { mass = 1; };");
    ASSERT_TRUE(Sim::findObject("PlainCrate", plain));
    ASSERT_TRUE(Sim::findObject("EyeCrate", eyeData));
    ASSERT_TRUE(Sim::findObject("HudCameraData", cameraData));
    client = new GameConnection;
    client->registerObject();
    ASSERT_STREQ(client->connectLocal(), "");
    ASSERT_EQ(GameConnection::getConnectionToServer(), client);
  }
  void TearDown() override {
    MonoFontCanvas::TearDown();
    SceneGraph::destroyGraphs();
  }

  HudShape* shape(const Point3F& pos, ShapeBaseData* data = nullptr, F32 yaw = 0) {
    HudShape* s = new HudShape;
    s->setDataBlock(data ? data : plain);
    MatrixF m(Point3F(0, 0, yaw));  // engine convention: -pi/2 turns x onto +y
    m.setPosition(pos);
    s->setTransform(m);
    EXPECT_TRUE(s->registerObject());
    return s;
  }
  ClientCamera* camera(const Point3F& pos) {
    ClientCamera* c = new ClientCamera;
    c->setDataBlock(cameraData);
    EXPECT_TRUE(c->registerObject());
    c->setPosition(pos, Point3F(0, 0, 0));
    return c;
  }
  // The player the connection controls: a crate carrying PlayerObjectType.
  HudShape* player(const Point3F& pos) {
    HudShape* p = shape(pos);
    p->addTypeBits(0x4000);
    client->setControlObject(p);
    return p;
  }
  static void moveTo(SceneObject* obj, const Point3F& pos) {
    MatrixF m(true);
    m.setPosition(pos);
    obj->setTransform(m);
  }
  // One frame of `ctrl` at its own place on a cleared frame buffer.
  static void frame(GuiControl* ctrl) {
    deviceClearFrame(kBack);
    const RectI update(ctrl->getPosition(), ctrl->getExtent());
    dglSetClipRect(update);
    ctrl->onRender(ctrl->getPosition(), update);
    GXFlush();
    GXDrawDone();
  }
  // Controls made by script inside a 640 x 480 content control, awake; the one named `name`.
  template <class T> static T* make(const char* script, const char* name) {
    screen(script);
    T* ctrl = object<T>(name);
    EXPECT_NE(ctrl, nullptr) << script;
    return ctrl;
  }
  static F32 alphaOf(GuiControl* ctrl, const char* field) {
    F32 r, g, b, a = -1;
    sscanf(ctrl->getDataField(StringTable->insert(field), nullptr), "%g %g %g %g", &r, &g, &b, &a);
    return a;
  }
  // Pixels of row y from x0 (inclusive) to x1 (exclusive) that are `colour`.
  static S32 count(S32 y, S32 x0, S32 x1, u32 colour) {
    S32 n = 0;
    for (S32 x = x0; x < x1; x++)
      n += pixel(x, y) == colour;
    return n;
  }

  ShapeBaseData* plain = nullptr;
  ShapeBaseData* eyeData = nullptr;
  CameraData* cameraData = nullptr;
  GameConnection* client = nullptr;
};

// ---- The viewport --------------------------------------------------------------------------------

TEST_F(ViewportHud, HitPointAndNormalGoToWorldSpaceAsPoints) {
  GuiViewport* view = make<GuiViewport>("new GuiViewport(View) { extent = \"640 480\"; };", "View");
  ASSERT_NE(view, nullptr);
  ClientCamera* cam = camera(Point3F(10, -20, 1));
  view->setCameraId(S32(cam->getId()));
  // Turned 90 degrees about z and moved to (10, 0, 0): local (1, 0, 0) lands on (10, 1, 0) and
  // the local direction (1, 0, 0) on (0, 1, 0).
  HudShape* target = shape(Point3F(10, 0, 0), nullptr, F32(-M_PI / 2));
  target->fixedHit = true;
  frame(view);
  view->setRayLength(200);
  Canvas->setCursorPos(0, Point2I(320, 240));

  GuiTSRayHit hit;
  ASSERT_TRUE(view->testShapeOverMouse(target, 0, true, &hit));
  EXPECT_TRUE(target->exactSeen) << "the exact flag reaches the shape's ray cast";
  EXPECT_EQ(hit.objectId, target->getId());
  EXPECT_LT((hit.point - Point3F(10, 1, 0)).len(), 1e-5f);
  EXPECT_LT((hit.normal - Point3F(10, 1, 0)).len(), 1e-5f) << "the normal moved as a point";
  EXPECT_LT((view->getRayEnd() - Point3F(10, 180, 1)).len(), 1e-3f);

  char script[128];
  snprintf(script, sizeof script, "return View.testShapeOverMouse(%u, 9, \"true\");",
           target->getId());
  char want[128];
  snprintf(want, sizeof want, "%u 10 1 0 10 1 0", target->getId());
  // Channel 9 is channel 3, whose pointer rests at (0, 0): the ray misses the target's box.
  EXPECT_STREQ(Con::evaluate(script), "0");
  Canvas->setCursorPos(3, Point2I(320, 240));
  const std::string got = Con::evaluate(script);
  // %g of values within float rounding of the whole numbers.
  S32 id = 0;
  F32 v[6];
  ASSERT_EQ(sscanf(got.c_str(), "%d %g %g %g %g %g %g", &id, &v[0], &v[1], &v[2], &v[3], &v[4],
                   &v[5]), 7)
      << got;
  EXPECT_EQ(U32(id), target->getId());
  const F32 wantV[6] = {10, 1, 0, 10, 1, 0};
  for (int i = 0; i < 6; i++)
    EXPECT_NEAR(v[i], wantV[i], 1e-5f) << got << " (want " << want << ")";

  // A ray that is not finite is not cast: an eye at infinity, and a target scaled to 0 on an axis.
  const U32 casts = target->casts;
  cam->setPosition(Point3F(INFINITY, -20, 1), Point3F(0, 0, 0));
  EXPECT_FALSE(view->testShapeOverMouse(target, 0, false, &hit));
  cam->setPosition(Point3F(10, -20, 1), Point3F(0, 0, 0));
  target->setScale(Point3F(0, 1, 1));  // flat across the ray: its box is still crossed
  EXPECT_FALSE(view->testShapeOverMouse(target, 0, false, &hit));
  EXPECT_EQ(target->casts, casts);
  target->setScale(Point3F(1, 1, 1));
  EXPECT_TRUE(view->testShapeOverMouse(target, 0, false, &hit));
}

TEST_F(ViewportHud, EyeIsTheLastOfTheChainThatUsesItsEyePoint) {
  GuiViewport* view = make<GuiViewport>("new GuiViewport(View) { extent = \"640 480\"; };", "View");
  ASSERT_NE(view, nullptr);
  ClientCamera* cam = camera(Point3F(0, -20, 1));
  HudShape* a = shape(Point3F(5, 0, 0), eyeData);
  HudShape* b = shape(Point3F(-5, 0, 0));
  cam->controlled = a;
  a->controlled = b;
  view->setCameraId(S32(cam->getId()));
  EXPECT_EQ(view->getCamera(), cam);

  struct Case {
    ShapeBaseData* bData;
    ShapeBase* want;
    const char* what;
  } cases[] = {{plain, a, "the middle object uses its eye point, the last does not"},
               {eyeData, b, "the last object uses its eye point"}};
  for (const Case& c : cases) {
    b->setDataBlock(c.bData);
    EXPECT_EQ(view->getCameraController(), c.want) << c.what;
    CameraQuery q;
    ASSERT_TRUE(view->processCameraQuery(&q)) << c.what;
    EXPECT_EQ(q.object, c.want) << c.what;
    MatrixF eye;
    c.want->getRenderEyeTransform(&eye);
    EXPECT_EQ(q.cameraMatrix.getPosition(), eye.getPosition()) << c.what;
    EXPECT_FLOAT_EQ(q.fov, F32(F64(c.want->getCameraFov()) * M_PI_D / 180.0)) << c.what;
    EXPECT_FLOAT_EQ(q.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(q.farPlane, 1000.0f) << "no sky";
  }
  a->setDataBlock(plain);
  b->setDataBlock(plain);
  EXPECT_EQ(view->getCameraController(), cam) << "nothing on the chain qualifies";

  // A viewport without a camera draws no world and keeps its ray.
  frame(view);
  view->setRayLength(50);
  Canvas->setCursorPos(0, Point2I(320, 240));
  view->updateRay(0);
  const Point3F end = view->getRayEnd();
  view->setCameraId(S32(a->getId()));  // not a camera
  CameraQuery q;
  EXPECT_FALSE(view->processCameraQuery(&q));
  EXPECT_EQ(q.nearPlane, 0.0f) << "a query without a frustum";
  view->updateRay(0);
  EXPECT_EQ(view->getRayEnd(), end);
  GuiTSRayHit hit;
  EXPECT_FALSE(view->testShapeOverMouse(a, 0, false, &hit));
}

// ---- HUDs ------------------------------------------------------------------------------------------

TEST_F(ViewportHud, HealthBarWidthFlipAndPulse) {
  HudShape* p = player(Point3F(0, 0, 0));
  p->setDamageLevel(0.743f);  // health 0.257
  GuiHealthBarHud* bar = make<GuiHealthBarHud>(
      "new GuiHealthBarHud(Bar) { position = \"0 0\"; extent = \"100 10\"; showFill = false;"
      "  showFrame = false; damageFillColor = \"1 0 0 1\"; };",
      "Bar");
  ASSERT_NE(bar, nullptr);
  frame(bar);
  EXPECT_FLOAT_EQ(bar->getValue(), 1.0f - 0.743f);
  EXPECT_EQ(count(5, 0, 25, kRed), 25);
  EXPECT_EQ(pixel(25, 5), kBackPixel);
  Con::evaluate("Bar.flipped = true;");
  frame(bar);
  EXPECT_EQ(count(5, 75, 100, kRed), 25) << "flipped: the rightmost 25";
  EXPECT_EQ(pixel(74, 5), kBackPixel);

  // A triangle wave of the bar's alpha over 1,000 ms while below the threshold.
  Con::evaluate("Bar.pulseRate = 1000;");
  Platform::advanceTime(1000 - Platform::getVirtualMilliseconds() % 1000);
  const F32 want[] = {0, 0.5f, 1, 0.5f, 0};
  for (int i = 0; i < 5; i++) {
    frame(bar);
    EXPECT_NEAR(alphaOf(bar, "damageFillColor"), want[i], 1e-6f) << i * 250 << " ms";
    Platform::advanceTime(250);
  }
  // At the threshold and above, the alpha is 1; with pulseRate 0 it stays as it was.
  p->setDamageLevel(0.5f);
  frame(bar);
  EXPECT_EQ(alphaOf(bar, "damageFillColor"), 1.0f);
  Con::evaluate("Bar.damageFillColor = \"1 0 0 0.25\"; Bar.pulseRate = 0;");
  p->setDamageLevel(0.9f);
  frame(bar);
  EXPECT_EQ(alphaOf(bar, "damageFillColor"), 0.25f);
}

TEST_F(ViewportHud, DamageBarFillRules) {
  DamageProbe* probe = make<DamageProbe>(
      "new DamageProbe(Probe) { position = \"0 0\"; extent = \"64 64\"; damageRect = \"11 4\";"
      "  damageFrameColor = \"0 0 1 1\"; damageFillColor = \"1 0 0 1\"; };",
      "Probe");
  ASSERT_NE(probe, nullptr);
  // The frame's left edge at 20 - 11 / 2 = 15, its top at 20; the fill from (16, 21).
  struct Case {
    F32 damage;
    S32 fill;
    const char* what;
  } cases[] = {{0.0f, 10, "no damage: (11 - 1) x 1"},
               {0.85f, 2, "a fill of 1 pixel shows 2"},
               {1.0f, 0, "full damage: only the frame"}};
  for (const Case& c : cases) {
    probe->damage = c.damage;
    frame(probe);
    EXPECT_EQ(count(22, 16, 26, kRed), c.fill) << c.what;
    EXPECT_EQ(pixel(15, 20), kBlue) << c.what << ": the frame's corner";
    EXPECT_EQ(alphaOf(probe, "damageFillColor"), 1.0f);
  }
}

TEST_F(ViewportHud, CrossHairOnlyForAPlayerInFirstPerson) {
  GuiCrossHairHud* cross = make<GuiCrossHairHud>(
      "new GuiCrossHairHud(Cross) { position = \"0 0\"; extent = \"40 40\";"
      "  new GuiControl(Mark) { profile = RedProfile; position = \"10 10\"; extent = \"5 5\"; }; };",
      "Cross");
  ASSERT_NE(cross, nullptr);
  frame(cross);
  EXPECT_EQ(pixel(12, 12), kBackPixel) << "no control object";
  player(Point3F(0, 0, 0));
  frame(cross);
  EXPECT_EQ(pixel(12, 12), kRed) << "a player in first person: the bitmap control's drawing";
  client->setFirstPerson(false);
  MatrixF m;
  client->getControlCameraTransform(10.0f, &m);  // the view blend runs to third person
  ASSERT_FALSE(client->isFirstPerson());
  frame(cross);
  EXPECT_EQ(pixel(12, 12), kBackPixel) << "third person: nothing at all";
  client->setFirstPerson(true);
  client->getControlCameraTransform(10.0f, &m);
  client->setControlObject(camera(Point3F(0, -5, 1)));
  frame(cross);
  EXPECT_EQ(pixel(12, 12), kBackPixel) << "controlling a camera: nothing";
}

// A projected control attached to a real player sits at the shape's eye node (0.1 ahead, 2.1 up
// on the demo player), not at the box's centre.
TEST_F(ViewportHud, AProjectionFollowsARealPlayersEyeNode) {
  Con::evaluate("datablock PlayerData(HudEyeData) { shapeFile = \"tm/world/player.dts\"; };");
  PlayerData* data = nullptr;
  ASSERT_TRUE(Sim::findObject("HudEyeData", data));
  HudPlayer* p = new HudPlayer;
  p->setDataBlock(data);
  ASSERT_TRUE(p->registerObject());
  MatrixF at(true);
  at.setColumn(3, Point3F(3, 4, 0));
  p->setRenderTransform(at);
  MatrixF eye;
  p->getRenderEyeTransform(&eye);
  EXPECT_LT((eye.getPosition() - Point3F(3, 4.1f, 2.1f)).len(), 1e-4f);
  Gui3DProjectionCtrl* label = make<Gui3DProjectionCtrl>(
      "new Gui3DProjectionCtrl(EyeLabel) { useEyePoint = \"1 1\"; };", "EyeLabel");
  ASSERT_NE(label, nullptr);
  label->setAttachedTo(p);
  label->doPositioning();
  EXPECT_LT((label->getPointWorld() - Point3F(3, 4.1f, 2.1f)).len(), 1e-4f);
  label->setAttachedTo(nullptr);
  p->deleteObject();
}

TEST_F(ViewportHud, HealthBarAndCrossHairOfARealPlayer) {
  Con::evaluate("datablock PlayerData(HudPlayerData) { shapeFile = \"tm/world/player.dts\"; };");
  PlayerData* data = nullptr;
  ASSERT_TRUE(Sim::findObject("HudPlayerData", data));
  HudPlayer* p = new HudPlayer;
  p->setDataBlock(data);
  ASSERT_TRUE(p->registerObject());
  ASSERT_TRUE(p->isGhost());
  EXPECT_TRUE(p->getTypeMask() & PlayerObjectType);
  client->setControlObject(p);
  GuiHealthBarHud* bar = make<GuiHealthBarHud>(
      "new GuiHealthBarHud(Bar) { position = \"0 0\"; extent = \"100 10\"; showFill = false;"
      "  showFrame = false; damageFillColor = \"1 0 0 1\"; };",
      "Bar");
  ASSERT_NE(bar, nullptr);
  p->setDamageLevel(0.75f);  // health 0.25 of maxDamage 1
  frame(bar);
  EXPECT_FLOAT_EQ(bar->getValue(), 0.25f);
  EXPECT_EQ(count(5, 0, 25, kRed), 25);
  EXPECT_EQ(pixel(25, 5), kBackPixel);

  GuiCrossHairHud* cross = make<GuiCrossHairHud>(
      "new GuiCrossHairHud(Cross) { position = \"0 0\"; extent = \"40 40\";"
      "  new GuiControl(Mark) { profile = RedProfile; position = \"10 10\"; extent = \"5 5\"; }; };",
      "Cross");
  ASSERT_NE(cross, nullptr);
  frame(cross);
  EXPECT_EQ(pixel(12, 12), kRed) << "the player in first person";
  client->setControlObject(nullptr);
  p->deleteObject();
}

TEST_F(ViewportHud, NamesFadeWithDistanceAndHideBehindShapes) {
  GameTSCtrl* view = make<GameTSCtrl>(
      "new GameTSCtrl(NameView) { extent = \"640 480\";"
      "  new GuiShapeNameHud(Names) { extent = \"640 480\"; showFill = false; showFrame = false;"
      "    textColor = \"1 1 1 0.125\"; }; };",
      "NameView");
  ASSERT_NE(view, nullptr);
  GuiControl* names = object<GuiControl>("Names");
  gClientSceneGraph->setVisibleDistance(100);  // fade from 10
  player(Point3F(0, -20, 0));  // its eye, the camera, at (0, -21, 1) looking along +y
  const Point3F camera(0, -21, 1);

  HudShape* named = shape(Point3F(0, 34, 0));
  client->addObject(named);
  const F32 d = (Point3F(0, 34, 0) - camera).len();
  frame(view);
  EXPECT_EQ(alphaOf(names, "textColor"), 0.125f) << "an unnamed shape gets no name";

  named->nameIt("Crate");
  frame(view);
  EXPECT_NEAR(alphaOf(names, "textColor"), 1.0f - (d - 10.0f) / 90.0f, 1e-5f) << "faded";

  moveTo(named, Point3F(0, -15, 0));
  frame(view);
  EXPECT_EQ(alphaOf(names, "textColor"), 1.0f) << "nearer than the fade distance";

  Con::evaluate("Names.textColor = \"1 1 1 0.125\";");
  moveTo(named, Point3F(0, 34, 0));
  shape(Point3F(0, 0, 0));  // an unnamed crate between the camera and the name
  frame(view);
  EXPECT_EQ(alphaOf(names, "textColor"), 0.125f) << "hidden behind the crate";

  moveTo(named, Point3F(0, 150, 0));
  frame(view);
  EXPECT_EQ(alphaOf(names, "textColor"), 0.125f) << "beyond the visible distance";
}

TEST_F(ViewportHud, ClockDropsTheHourAndDrawsLikeATextControl) {
  GuiControlProfile* profile = object<GuiControlProfile>("GuiDefaultProfile");
  ASSERT_NE(profile, nullptr);
  GuiClockHud* clock = make<GuiClockHud>(
      "new GuiClockHud(Clock) { position = \"0 0\"; extent = \"100 30\"; showFill = false;"
      "  showFrame = false; textColor = \"1 1 1 1\"; };"
      "new GuiTextCtrl(Text) { position = \"0 0\"; text = \"02:05\"; };",
      "Clock");
  ASSERT_NE(clock, nullptr);
  GFont* font = static_cast<GFont*>(profile->mFont.operator->());
  ASSERT_NE(font, nullptr);
  const S32 w = S32(font->getStrWidth("02:05"));
  const S32 h = S32(font->getHeight());
  clock->setTime(3725);
  EXPECT_NEAR(clock->getTime(), 3725.0f, 0.001f);
  Platform::advanceTime(400);
  EXPECT_NEAR(clock->getTime(), 3725.4f, 0.001f);
  clock->setTime(1e12f);  // beyond the millisecond counter: held at its limit, no overflow
  EXPECT_TRUE(isfinite(clock->getTime()));
  clock->setTime(3725);
  clock->resize(Point2I(0, 0), Point2I(w, h));
  frame(clock);
  std::vector<u32> clockPixels;
  for (S32 y = 0; y < h; y++)
    for (S32 x = 0; x < w; x++)
      clockPixels.push_back(pixel(x, y));

  GuiControl* text = object<GuiControl>("Text");
  ASSERT_NE(text, nullptr);
  text->resize(Point2I(0, 0), Point2I(w, h));
  frame(text);
  S32 differ = 0, lit = 0;
  for (S32 y = 0; y < h; y++)
    for (S32 x = 0; x < w; x++) {
      differ += pixel(x, y) != clockPixels[size_t(y * w + x)];
      lit += pixel(x, y) == kWhite;
    }
  EXPECT_GT(lit, 20) << "the text control drew the text";
  EXPECT_EQ(differ, 0) << "\"02:05\": 1 hour, 2 minutes and 5 seconds";
}

// The dummy object's ghost fuzz seed (tests/fuzz/corpus/game_ghost/object_dummy): a first update
// naming the driver's dummy datablock (id 9), then damage and state, is taken and kept.
TEST(ObjectDummyGhost, FuzzSeedIsReadAsADummy) {
  netTestStartOnce();
  Sim::init();
  const U8 seed[] = {0x06, 0x1a, 0xf0, 0x27, 0x00, 0x00, 0x00};
  std::string why;
  EXPECT_TRUE(GameGhostFuzzDriver::feed(seed, sizeof seed, &why)) << why;
  Sim::shutdown();
}

}  // namespace
