// The projector over a real local connection pair: its ghost update read by an independent bit
// reader, what reset and fullReset send, and the paint step of the client copy (driven directly,
// without the device) with the demo disc's paint wall, brush and projector: the truncated amount,
// "Fixed" painting with amount 0, the speed gate restarting the pencil, the surface id limiting
// the receivers, a reach below 1 and a tool too small to see.
#include <gtest/gtest.h>

#include "../../game/bitReader.h"
#include "../../game/connectionTestWorld.h"
#include "../../game/gameTestEnv.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "game/clientObject.h"
#include "game/gameConnection.h"
#include "graphics/dgl.h"
#include "kalvo/projector.h"
#include "paintTestDisc.h"

namespace {

const Point3F kCamera(0, -30, 8);

U32 countBits(const Vector<U32>& mask) {
  U32 n = 0;
  for (U32 w : mask)
    n += U32(__builtin_popcount(w));
  return n;
}

class ProjectorTest : public GameTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(paintTestDisc().ok);
    GameTest::SetUp();
    startConnectionTestWorld();
    registerBitmapResourceConstructors();
    GameConnection::setChaseQueueSize(0);
    GameConnection::smLagThresholdMS = 0;
    // The projected size of the tool needs the view's scale: 640 pixels across a 90 degree view.
    dglSetFrustum(-1, 1, -0.75, 0.75, 1, 100, false);
    dglSetViewport(RectI(0, 0, 640, 480));
    Con::evaluate(
        "datablock CameraData(PaintObserver) { mass = 1; };"
        "datablock StaticShapeData(PaintWallData) "
        "{ shapeFile = \"kalvo.game/shapes/paintwall.dts\"; };"
        "datablock StaticShapeData(PaintBrushData) "
        "{ shapeFile = \"kalvo.game/shapes/brush.dts\"; };"
        "datablock StaticShapeData(PaintProjectorData) "
        "{ shapeFile = \"kalvo.game/shapes/projector.dts\"; };"
        "new StaticShape(PaintWall) { dataBlock = PaintWallData; position = \"0 0 0\"; "
        "receiveShadows = true; };"
        // Behind the first wall, not receiving: only a surface id brings it the projection.
        "new StaticShape(BackWall) { dataBlock = PaintWallData; position = \"0 5 0\"; };"
        "new StaticShape(PaintBrush) { dataBlock = PaintBrushData; position = \"0 -2 8\"; };"
        "new Projector(PaintProjector) { dataBlock = PaintProjectorData; position = \"0 -10 8\";"
        "  toolId = PaintBrush.getId(); lightPos = \"0 -10 8\"; lightDir = \"0 10 0\";"
        "  projRadius = 8; projDist = 20; projBitValue = 100; enabled = true;"
        "  projPattern = \"kalvo.game/paint/pattern.png\"; };"
        "new Camera(PaintCamera) { dataBlock = PaintObserver; };");
    ASSERT_TRUE(Sim::findObject("PaintProjector", server));
    ASSERT_TRUE(Sim::findObject("PaintBrush", brush));
    client = new GameConnection;
    client->registerObject();
    ASSERT_STREQ(client->connectLocal(), "");
    pair = GameConnection::getLocalClientConnection();
    ASSERT_NE(pair, nullptr);
    ShapeBase* camera = nullptr;
    ASSERT_TRUE(Sim::findObject("PaintCamera", camera));
    MatrixF at(true);
    at.setPosition(kCamera);
    camera->setTransform(at);
    pair->setControlObject(camera);
    pair->activateGhosting();
    gameStep(400);
    copy = GetClientObject<Projector>(server);
    ASSERT_NE(copy, nullptr);
    tool = GetClientObject<ShapeBase>(brush);
    ASSERT_NE(tool, nullptr);
    consume();
  }
  void TearDown() override {
    GameConnection::setChaseQueueSize(0);
    GameTest::TearDown();
    ResManager::destroy();
  }
  // Field changes on the server, then the parameter (or both) blocks to the client copy.
  void send(const char* fields, bool full = false) {
    Con::evaluatef("%s PaintProjector.%s();", fields, full ? "fullReset" : "reset");
    gameStep(100);
    copy = GetClientObject<Projector>(server);
    ASSERT_NE(copy, nullptr);
    consume();
  }
  // Uses up the ticks of the frame steps: a step seen from so far away that the tool is too small
  // to paint (the motion is measured, nothing painted or drawn).
  void consume() { copy->paintStep(Point3F(0, -1e5f, 8), tool); }
  // One paint step after `ticks` 8 ms ticks of the client copy.
  bool step(U32 ticks) {
    for (U32 i = 0; i < ticks; i++)
      copy->processTick(nullptr);
    return copy->paintStep(kCamera, tool);
  }
  void moveTool(const Point3F& p) {
    MatrixF m(true);
    m.setPosition(p);
    tool->setTransform(m);
    tool->setRenderTransform(m);
  }

  Projector* server = nullptr;
  Projector* copy = nullptr;
  ShapeBase* brush = nullptr;
  ShapeBase* tool = nullptr;
  GameConnection* client = nullptr;
  GameConnection* pair = nullptr;
};

}  // namespace

TEST_F(ProjectorTest, GhostUpdateCarriesTheParameterBlockByteWise) {
  Con::evaluate("PaintProjector.toolSpeedRange = \"0.5 7\"; PaintProjector.surfaceId = 77;"
                "PaintProjector.projTextureTiling = \"2 3\"; PaintProjector.projTextureOffset = "
                "\"0.25 -1\"; PaintProjector.lightColor = \"0.1 0.2 0.3 0.4\";"
                "PaintProjector.pencilWidth = 2.5; PaintProjector.toolType = \"Pencil\";");
  const U32 mask = Projector::ProjectorParamMask;
  U8 whole[2048] = {}, parent[2048] = {};
  BitStream full(whole, sizeof(whole)), base(parent, sizeof(parent));
  server->packUpdate(pair, mask, &full);
  server->StaticShape::packUpdate(pair, mask, &base);
  ASSERT_FALSE(full.getError());
  const U32 start = U32(base.getBitPosition());
  EXPECT_EQ(U32(full.getBitPosition()), start + 2 + 93 * 8) << "two flags and 93 bytes";

  BitReader r{whole, start};
  EXPECT_EQ(r.bit(), 0u) << "no asset block without the initial-update bit";
  EXPECT_EQ(r.bit(), 1u);
  EXPECT_EQ(r.bits(8), 1u) << "enabled";
  EXPECT_EQ(S32(r.bits(32)), brush->getId()) << "toolId";
  EXPECT_EQ(S32(r.bits(32)), 1) << "toolType";
  const F32 floats1[] = {0.5f, 7};
  for (F32 f : floats1)
    EXPECT_EQ(r.f32(), f) << "toolSpeedRange";
  EXPECT_EQ(S32(r.bits(32)), 77) << "surfaceId";
  const F32 rest[] = {2, 3, 0.25f, -1, 0.1f, 0.2f, 0.3f, 0.4f, 0, -10, 8, 0, 10, 0, 100, 8, 20,
                      2.5f};
  for (F32 f : rest)
    EXPECT_EQ(r.f32(), f);

  // With the initial-update bit the asset block comes first: its flag, then three strings and
  // the mode; the parameter block still follows.
  U8 initial[2048] = {};
  BitStream first(initial, sizeof(initial));
  server->packUpdate(pair, GameBase::InitialUpdateMask | mask, &first);
  BitStream base2(parent, sizeof(parent));
  server->StaticShape::packUpdate(pair, GameBase::InitialUpdateMask | mask, &base2);
  BitReader r2{initial, U32(base2.getBitPosition())};
  EXPECT_EQ(r2.bit(), 1u);
}

TEST_F(ProjectorTest, ClientCopyFollowsResetAndFullReset) {
  Projection* p = copy->getProjection();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getWidth(), 128);
  EXPECT_TRUE(p->isStatic());
  EXPECT_EQ(copy->projRadius, 8.0f);
  EXPECT_EQ(p->getRadius(), 8.0f) << "the radius comes with the parameters";
  EXPECT_EQ(copy->getObjBox().max, Point3F(200, 200, 200)) << "10 x max(projDist, projRadius)";
  EXPECT_EQ(copy->getObjBox().min, Point3F(-200, -200, -200));
  EXPECT_EQ(countBits(p->getPatternMask(0)), 64u * 128);

  p->Fill(U8(77));
  send("PaintProjector.projMode = \"Substractive\"; PaintProjector.projRadius = 4;");
  EXPECT_EQ(copy->getProjection(), p) << "reset keeps the projection";
  EXPECT_EQ(copy->projMode, S32(Additive)) << "the mode travels only with the asset block";
  EXPECT_EQ(copy->projRadius, 4.0f);
  EXPECT_EQ(p->GetFillPercentage(76), 100u);

  send("", true);
  ASSERT_NE(copy->getProjection(), nullptr);
  EXPECT_EQ(copy->projMode, S32(Substractive));
  EXPECT_EQ(copy->getProjection()->GetFillPercentage(0), 100u) << "a new, cleared projection";
  EXPECT_EQ(copy->GetFillPercentage(0), 0u) << "the projector reports 100 minus it";

  // disablePaint on the client copy only; the server's value comes back with reset.
  copy->DisablePaint(true);
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_TRUE(server->isEnabled());
  copy->DisablePaint(true);
  EXPECT_FALSE(copy->isEnabled()) << "already off: nothing changes";
  send("");
  EXPECT_TRUE(copy->isEnabled());
}

TEST_F(ProjectorTest, AmountsAreTruncatedPerStep) {
  send("PaintProjector.projBitValue = 0.4;");
  Projection* p = copy->getProjection();
  ASSERT_TRUE(step(0)) << "the partition on the wall";
  EXPECT_EQ(p->GetFillPercentage(0), 0u) << "no tick: amount 0";
  EXPECT_EQ(copy->GetToolVelocity(), Point3F(0, 0, 0));
  EXPECT_EQ(copy->GetToolAcceleration(), Point3F(0, 0, 0));
  EXPECT_TRUE(step(1));
  EXPECT_EQ(p->GetFillPercentage(0), 0u) << "0.816 truncates to 0";
  EXPECT_TRUE(step(2));
  EXPECT_EQ(p->GetFillPercentage(0), 6u) << "1.632 truncates to 1: the brush's 1089 texels";
  EXPECT_EQ(p->GetFillPercentage(1), 0u);
  EXPECT_EQ(copy->getTickCount(), 0);
  // The painted mask takes a stroke in at the next brush step.
  EXPECT_EQ(p->TestPattern(0, 0, true), 528u);
  EXPECT_EQ(p->TestPattern(0, 0, false), 0u);
  step(2);
  EXPECT_EQ(p->TestPattern(0, 0, false), 528u);
}

TEST_F(ProjectorTest, FixedPaintsWithAmountZero) {
  send("PaintProjector.projMode = \"Fixed\"; PaintProjector.projBitValue = 0;", true);
  Projection* p = copy->getProjection();
  p->Fill(U8(100));
  EXPECT_TRUE(step(1));
  // 1089 of 16384 texels set to 0.
  EXPECT_EQ(p->GetFillPercentage(99), 93u);
  // Out of the speed range the amount is 0 too, and "Fixed" still sets the texels to it.
  send("PaintProjector.projBitValue = 1; PaintProjector.toolSpeedRange = \"5 10\";");
  p->Fill(U8(100));
  EXPECT_TRUE(step(1));
  EXPECT_EQ(p->GetFillPercentage(99), 93u);
}

TEST_F(ProjectorTest, SpeedGateRestartsThePencil) {
  send("PaintProjector.toolType = \"Pencil\"; PaintProjector.toolSpeedRange = \"0 40\";"
       "PaintProjector.pencilWidth = 1;");
  Projection* p = copy->getProjection();
  step(1);  // painting has just been switched on: the history starts at the tool
  // 0.25 units a tick (31 units a second): 2 texels, a segment.
  moveTool(Point3F(0.25f, -2, 8));
  step(1);
  EXPECT_GT(countBits(p->getBrushMask()), 0u) << "a segment inside the speed range";
  p->Clear(Additive);
  // 1 unit in a tick (125 units a second): out of the range, no line, the history restarts.
  moveTool(Point3F(1.25f, -2, 8));
  step(1);
  EXPECT_EQ(p->GetFillPercentage(0), 0u);
  // The next segment starts where the pencil restarted (texel x 74), not at the earlier point.
  moveTool(Point3F(1.5f, -2, 8));
  step(1);
  EXPECT_GT(countBits(p->getBrushMask()), 0u);
  const Vector<U32>& brushMask = p->getBrushMask();
  auto at = [&](S32 x, S32 y) { return (brushMask[U32(y * 128 + x) >> 5] >> ((y * 128 + x) & 31)) & 1u; };
  EXPECT_EQ(at(76, 64), 1u);
  EXPECT_EQ(at(70, 64), 0u) << "nothing back towards the point before the fast move";
  // A pencil that moves less than one texel draws nothing.
  p->Clear(Additive);
  moveTool(Point3F(1.55f, -2, 8));
  step(1);
  EXPECT_EQ(p->GetFillPercentage(0), 0u);
}

TEST_F(ProjectorTest, SurfaceIdLimitsTheReceivers) {
  // Light-space depth: the paint wall lies 10 from the light, the back wall 15.
  ASSERT_TRUE(step(0));
  const auto depths = [&]() {
    F32 lo = 1e9f, hi = -1e9f;
    for (const Point3F& v : copy->getProjection()->getPartitionPoints()) {
      lo = getMin(lo, v.y);
      hi = getMax(hi, v.y);
    }
    return std::make_pair(lo, hi);
  };
  EXPECT_NEAR(depths().first, 10, 1e-3f);
  EXPECT_NEAR(depths().second, 10, 1e-3f);
  send("PaintProjector.surfaceId = BackWall.getId();");
  ASSERT_TRUE(step(0)) << "the back wall receives, though its receive-shadows flag is clear";
  EXPECT_NEAR(depths().first, 15, 1e-3f);
  EXPECT_NEAR(depths().second, 15, 1e-3f);
  // An id that names no shape object: every receiving surface again.
  send("PaintProjector.surfaceId = 99999;");
  ASSERT_TRUE(step(0));
  EXPECT_NEAR(depths().first, 10, 1e-3f);
}

TEST_F(ProjectorTest, ReachBelowOneKeepsItsDepth) {
  // The wall 0.3 from the light, a reach of 0.5: gathered (the gather box is at least 1 deep)
  // and cut at 0.5.
  send("PaintProjector.setProjection(\"0 -0.3 8 0 1 0 8 0.5\");");
  ASSERT_TRUE(step(1));
  for (const Point3F& v : copy->getProjection()->getPartitionPoints())
    EXPECT_NEAR(v.y, 0.3f, 1e-3f);
  // The wall beyond the reach: no partition, nothing painted or drawn; the ticks are used up.
  send("PaintProjector.setProjection(\"0 -0.8 8 0 1 0 8 0.5\");");
  copy->getProjection()->Clear(Additive);
  EXPECT_FALSE(step(2));
  EXPECT_EQ(copy->getProjection()->GetFillPercentage(0), 0u);
  EXPECT_EQ(copy->getTickCount(), 0);
}

TEST_F(ProjectorTest, ToolTooSmallToSeePaintsNothing) {
  // 6 pixels at the least: from 4,000 units the brush (radius 3.5) is 0.56 pixels.
  Projection* p = copy->getProjection();
  copy->processTick(nullptr);
  copy->processTick(nullptr);
  EXPECT_FALSE(copy->paintStep(Point3F(0, -4000, 8), tool));
  EXPECT_EQ(p->GetFillPercentage(0), 0u);
  EXPECT_EQ(copy->getTickCount(), 0);
}
