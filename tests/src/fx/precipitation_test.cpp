// Precipitation, the under-lava overlay and the spinning quad over a real local connection pair
// (the game tests' fixture) with an observer camera as the control object and test boxes as the
// world the drops' rays meet. Drawing is recorded at the device's entry points through the
// link's wraps: every triangle fan's four corners and texture coordinates, and each
// glBegin/glEnd strip with its vertex count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../game/connectionTestWorld.h"
#include "../game/fuzzSeeds.h"
#include "../game/gameTestEnv.h"
#include "../game/gameTestSupport.h"
#include "../graphics/deviceStart.h"
#include "../net/netTestSupport.h"
#include "../scene/sceneTestSupport.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "fx/fxRenderObject.h"
#include "fx/precipitation.h"
#include "fx/underLava.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "platform/platform.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"

// ---- the recording device ----------------------------------------------------------------------

namespace {
struct Quad {
  Point3F corner[4];
  Point2F uv[4];
};
std::vector<Quad> gQuads;
U32 gFans = 0;  // four-vertex fan draws
std::vector<U32> gStripVertices;  // vertices of each glBegin .. glEnd
bool gInBegin = false;
const F32* gVertexArray = nullptr;
const F32* gTexArray = nullptr;
}  // namespace

extern "C" void __real__Z18wiiglVertexPointerijiPKv(GLint, GLenum, GLsizei, const void*);
extern "C" void __wrap__Z18wiiglVertexPointerijiPKv(GLint n, GLenum t, GLsizei s, const void* p) {
  gVertexArray = static_cast<const F32*>(p);
  __real__Z18wiiglVertexPointerijiPKv(n, t, s, p);
}
extern "C" void __real__Z20wiiglTexCoordPointerijiPKv(GLint, GLenum, GLsizei, const void*);
extern "C" void __wrap__Z20wiiglTexCoordPointerijiPKv(GLint n, GLenum t, GLsizei s,
                                                      const void* p) {
  gTexArray = static_cast<const F32*>(p);
  __real__Z20wiiglTexCoordPointerijiPKv(n, t, s, p);
}
extern "C" void __real__Z15wiiglDrawArraysjii(GLenum, GLint, GLsizei);
extern "C" void __wrap__Z15wiiglDrawArraysjii(GLenum mode, GLint first, GLsizei count) {
  // A four-vertex fan is one quad, a GL_QUADS draw count / 4 of them.
  const bool quads =
      (mode == GL_TRIANGLE_FAN && count == 4) || (mode == GL_QUADS && count % 4 == 0);
  gFans += mode == GL_TRIANGLE_FAN && count == 4;
  for (GLint v = first; quads && gVertexArray && gTexArray && v < first + count; v += 4) {
    Quad q;
    for (GLint i = 0; i < 4; i++) {
      const GLint k = v + i;
      q.corner[i].set(gVertexArray[3 * k], gVertexArray[3 * k + 1], gVertexArray[3 * k + 2]);
      q.uv[i].set(gTexArray[2 * k], gTexArray[2 * k + 1]);
    }
    gQuads.push_back(q);
  }
  __real__Z15wiiglDrawArraysjii(mode, first, count);
}
extern "C" void __real__Z10wiiglBeginj(GLenum);
extern "C" void __wrap__Z10wiiglBeginj(GLenum mode) {
  gStripVertices.push_back(0);
  gInBegin = true;
  __real__Z10wiiglBeginj(mode);
}
extern "C" void __real__Z13wiiglVertex2fff(GLfloat, GLfloat);
extern "C" void __wrap__Z13wiiglVertex2fff(GLfloat x, GLfloat y) {
  if (gInBegin && !gStripVertices.empty())
    gStripVertices.back()++;
  __real__Z13wiiglVertex2fff(x, y);
}

namespace {

void ensureDevice() {
  static bool deviceUp = false;
  if (!deviceUp) {
    deviceStart();
    deviceUp = true;
  }
}

// Device states the overlays must leave as they found them.
struct DeviceState {
  GLint modelviewDepth, projectionDepth, depthMask;
  GLboolean blend, texture;
  bool operator==(const DeviceState& o) const {
    return modelviewDepth == o.modelviewDepth && projectionDepth == o.projectionDepth &&
           depthMask == o.depthMask && blend == o.blend && texture == o.texture;
  }
};
DeviceState deviceState() {
  DeviceState s;
  wiiglGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelviewDepth);
  wiiglGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projectionDepth);
  wiiglGetIntegerv(GL_DEPTH_WRITEMASK, &s.depthMask);
  s.blend = wiiglIsEnabled(GL_BLEND);
  s.texture = wiiglIsEnabled(GL_TEXTURE_2D);
  return s;
}

std::vector<std::string> gLines;
bool logged(const std::string& text) {
  for (const std::string& l : gLines)
    if (l.find(text) != std::string::npos)
      return true;
  return false;
}

// A state for a camera at `camera` looking along +y (world to camera: the inverse placement).
SceneState* cameraState(const Point3F& camera) {
  MatrixF modelview(true);
  modelview.setPosition(-camera);
  return new SceneState(nullptr, 1, -1, 1, -0.75, 0.75, 1, 1000, RectI(0, 0, 640, 480), camera,
                        modelview, 500, 1000, ColorF{0.5f, 0.5f, 0.5f, 1}, 0, nullptr,
                        TextureHandle(), 1.0f);
}

class PrecipitationTest : public GameTest {
protected:
  void SetUp() override {
    ensureDevice();
    GameTest::SetUp();
    startConnectionTestWorld();
    TextureManager::create();
    // A 4 x 4 white atlas under both texture names the datablocks use (kind 4, wrapped).
    for (const char* name : {"precip/drop", "precip/splash", "precip/quad"}) {
      GBitmap* bitmap = new GBitmap(4, 4, false, GBitmap::RGBA);
      for (U32 y = 0; y < 4; y++)
        for (U32 x = 0; x < 4; x++)
          for (U32 c = 0; c < 4; c++)
            bitmap->getAddress(x, y)[c] = 255;
      mTextures.push_back(TextureHandle(name, bitmap, dStrcmp(name, "precip/quad") ? 4 : 0,
                                        !dStrcmp(name, "precip/quad")));
    }
    GameConnection::setChaseQueueSize(0);
    gLines.clear();
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); });
    Con::setVariable("$pref::precipitationDensity", "1");
    Con::evaluate(
        "datablock CameraData(CamData) { mass = 1; };"
        "datablock PrecipitationData(Rain) { dropTexture = \"precip/drop\";"
        "  splashTexture = \"precip/splash\"; dropSize = 0.25; splashSize = 0.75; splashMS = 200;"
        "  useTrueBillboards = false; };"
        "datablock PrecipitationData(DryRain) { dropTexture = \"precip/drop\"; };");
  }
  void TearDown() override {
    Con::setPrintTap(nullptr);
    GameTest::TearDown();
    mTextures.clear();
    TextureManager::preDestroy();
    TextureManager::destroy();
    ResManager::destroy();
  }

  // The local pair with an observer camera at `at` looking along +y as the control object.
  void connect(const Point3F& at = Point3F(0, 0, 10)) {
    ASSERT_NO_FATAL_FAILURE(connectCameraPair(at, &client, &server));
  }
  Precipitation* rain(const char* fields, const char* db = "Rain") {
    Con::evaluatef("new Precipitation(TheRain) { dataBlock = %s; %s };", db, fields);
    Precipitation* p = nullptr;
    Sim::findObject("TheRain", p);
    return p;
  }
  template <class T> T* ghostOf(T* object) {
    const S32 index = server->getGhostIndex(object);
    return index < 0 ? nullptr : dynamic_cast<T*>(client->resolveGhost(index));
  }
  // A client-side box the drops' rays see as terrain.
  static TestSceneBox* clientGround(const Box3F& bounds) {
    TestSceneBox* copy = new TestSceneBox;
    copy->mBox = bounds;
    copy->mBoxType = 0x4;
    copy->markAsClientCopy();
    EXPECT_TRUE(copy->registerObject());
    return copy;
  }

  GameConnection* client = nullptr;
  GameConnection* server = nullptr;
  std::vector<TextureHandle> mTextures;
};

// ---- drop counts, percentage and storms ---------------------------------------------------------

TEST(PrecipitationCounts, TargetIsTruncatedDensityTimesDropsTimesPercentageWithinLimits) {
  struct Case {
    F32 density;
    S32 drops;
    F32 percentage;
    U32 want;
  } cases[] = {{0.5f, 5000, 0.5f, 1250},  {1, 5000, 0, 0},       {1, 5000, 2, 10000},
               {1, 3, 0.5f, 1},           {1, -5000, 1, 0},      {1, 5000, -1, 0},
               {1, 0x7FFFFFFF, 2, 100000}, {1e30f, 5000, 1, 100000},
               {1, 5000, NAN, 0},         {NAN, 5000, 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(Precipitation::dropTarget(c.density, c.drops, c.percentage), c.want)
        << c.density << " x " << c.drops << " x " << c.percentage;
}

TEST(PrecipitationStorm, PercentageMovesLinearlyAndEndsAtTheTarget) {
  struct Case {
    F32 start, target;
    U32 duration, elapsed;
    F32 want;
    bool done;
  } cases[] = {{0.2f, 1, 10000, 5000, 0.6f, false}, {0.2f, 1, 10000, 0, 0.2f, false},
               {0.2f, 1, 10000, 10000, 1, true},    {1, 0, 4000, 1000, 0.75f, false},
               {0.4f, 0.9f, 0, 0, 0.9f, true},      {0.4f, 0.9f, 10, 0xFFFFFF00u, 0.9f, true}};
  for (const Case& c : cases) {
    bool done = false;
    const F32 got = Precipitation::stormPercentage(c.start, c.target, 1000, c.duration,
                                                   1000 + c.elapsed, &done);
    EXPECT_NEAR(got, c.want, 1e-5f) << c.start << " to " << c.target << " at " << c.elapsed;
    EXPECT_EQ(done, c.done) << c.elapsed << " of " << c.duration;
  }
}

TEST_F(PrecipitationTest, TheClientHoldsTheDropsOfDensityPercentageAndStorm) {
  Con::setVariable("$pref::precipitationDensity", "0.5");
  connect();
  Precipitation* p = rain("numDrops = 5000; doCollision = false;");
  ASSERT_NE(p, nullptr);
  Con::evaluate("TheRain.setPercentage(0.5);");
  gameStep(200);
  Precipitation* ghost = ghostOf(p);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getDropCount(), 1250u);
  EXPECT_EQ(ghost->getPercentage(), 0.5f);

  // Stored unclamped on the server, sent as it is; the client caps its drop count.
  Con::evaluate("TheRain.setPercentage(2);");
  gameStep(100);
  EXPECT_EQ(p->getPercentage(), 2.0f);
  EXPECT_EQ(ghost->getPercentage(), 2.0f);
  EXPECT_EQ(ghost->getDropCount(), 5000u);
  Con::evaluate("TheRain.setPercentage(0);");
  gameStep(100);
  EXPECT_EQ(ghost->getDropCount(), 0u);
  EXPECT_EQ(ghost->getDrops(), nullptr);

  // A storm target is clamped to 1 and reached over the duration on the client.
  Con::evaluate("TheRain.modifyStorm(2, 0.4);");
  EXPECT_EQ(p->getStormTarget(), 1.0f);
  EXPECT_EQ(p->getStormDuration(), 400u);
  gameStep(100);
  EXPECT_TRUE(ghost->isStormActive());
  gameStep(600);
  EXPECT_FALSE(ghost->isStormActive());
  EXPECT_EQ(ghost->getPercentage(), 1.0f);
  EXPECT_EQ(ghost->getDropCount(), 2500u);

  // A storm of no duration ends at its target on the next tick.
  Con::evaluate("TheRain.modifyStorm(0.2, 0);");
  gameStep(100);
  EXPECT_FALSE(ghost->isStormActive());
  EXPECT_FLOAT_EQ(ghost->getPercentage(), 0.2f);
  EXPECT_EQ(ghost->getDropCount(), 500u);
  EXPECT_FALSE(logged("rror"));
}

TEST_F(PrecipitationTest, BoxSizesAtOrBelowZeroAreRefusedOnAddAndOnUpdate) {
  connect();
  Precipitation* p = rain("numDrops = 10; boxWidth = 0; boxHeight = -4;");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->boxWidth, 200.0f);
  EXPECT_EQ(p->boxHeight, 100.0f);
  EXPECT_TRUE(logged("Precipitation(TheRain) boxWidth 0 must be above 0: kept 200"));
  EXPECT_TRUE(logged("Precipitation(TheRain) boxHeight -4 must be above 0: kept 100"));
  gameStep(100);
  Precipitation* ghost = ghostOf(p);
  ASSERT_NE(ghost, nullptr);
  // A server value that slipped past (a direct write) reaches the client, which keeps its own.
  for (F32 bad : {-1.0f, NAN, INFINITY}) {
    p->boxWidth = 50.0f;
    p->boxHeight = bad;
    p->setMaskBits(Precipitation::DataMask);
    gameStep(100);
    EXPECT_EQ(ghost->boxWidth, 50.0f);
    EXPECT_EQ(ghost->boxHeight, 100.0f) << bad;
  }
  gameStep(100);  // the ticks of the kept box end
}

// ---- movement, wrap and collision --------------------------------------------------------------

TEST(PrecipitationWrap, OneAxisComesBackByWholeWidthsInOneStep) {
  struct Case {
    F32 value, want;
  } cases[] = {{550, -50},   {-550, 50}, {0, 0},        {100, 100}, {-100, -100},
               {300, 100},   {-300, -100}, {101, -99},  {-101, 99}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Precipitation::wrapAxis(c.value, -100, 200), c.want) << c.value;
  // Far away it still takes one step and lands inside the box.
  const F32 far = Precipitation::wrapAxis(1e30f, -100, 200);
  EXPECT_TRUE(far >= -100 && far <= 100) << far;
}

TEST_F(PrecipitationTest, DropsStayInTheCameraBoxAndStopAboveTheGroundWithSplashes) {
  connect(Point3F(1000, 2000, 10));
  // Ground from z 4 to 5 under the whole box (z 0 to 20); its top is where drops end.
  TestSceneBox* ground = clientGround(Box3F(Point3F(0, 1000, 4), Point3F(2000, 3000, 5), true));
  Precipitation* p = rain("numDrops = 300; boxWidth = 40; boxHeight = 20; minSpeed = 0.5;"
                          " maxSpeed = 0.5;");
  ASSERT_NE(p, nullptr);
  gameStep(100);
  Precipitation* ghost = ghostOf(p);
  ASSERT_NE(ghost, nullptr);
  bool sawSplash = false;
  for (int frame = 0; frame < 40; frame++) {
    gameStep(24);
    // The box: centred a quarter width ahead of the camera (it looks along +y). A drop
    // respawned at the bottom this tick is placed from the box's low corner and may lie up to
    // half a width below it in x and y until the next tick's wrap.
    for (const Raindrop* d = ghost->getDrops(); d; d = d->next) {
      ASSERT_TRUE(d->position.x >= 980 - 20.01f && d->position.x <= 1000 + 20.01f)
          << d->position.x;
      ASSERT_TRUE(d->position.y >= 1990 - 20.01f && d->position.y <= 2030.01f)
          << d->position.y;
      if (!d->valid && d->position.z > 5.0f) {
        // Stopped: it rests at its last place above the hit point.
        EXPECT_NEAR(d->hitPos.z, 5.0f, 1e-3f);
        EXPECT_FALSE(d->toRender);
      }
    }
    for (const Raindrop* s = ghost->getSplashes(); s; s = s->splashOlder) {
      sawSplash = true;
      EXPECT_NEAR(s->hitPos.z, 5.0f, 1e-3f);
      EXPECT_LE(s->splashFrame, 3u);
      if (s->splashOlder) {
        EXPECT_EQ(s->splashOlder->splashNewer, s);
      }
    }
  }
  EXPECT_TRUE(sawSplash);

  // Deleting drops takes splashing ones out of the splash list first.
  Con::evaluate("TheRain.setPercentage(0);");
  gameStep(100);
  EXPECT_EQ(ghost->getSplashes(), nullptr);
  ground->deleteObject();
}

TEST_F(PrecipitationTest, WithoutCollisionOrSplashTextureDropsMakeNoSplash) {
  connect();
  clientGround(Box3F(Point3F(-500, -500, -1), Point3F(500, 500, 0), true));
  Precipitation* off = rain("numDrops = 100; doCollision = false;");
  ASSERT_NE(off, nullptr);
  gameStep(1000);
  Precipitation* ghost = ghostOf(off);
  ASSERT_NE(ghost, nullptr);
  for (const Raindrop* d = ghost->getDrops(); d; d = d->next) {
    EXPECT_EQ(d->hitPos.z, Precipitation::kNoHitZ);
    EXPECT_TRUE(d->valid);
  }
  EXPECT_EQ(ghost->getSplashes(), nullptr);
  off->deleteObject();

  Precipitation* dry = rain("numDrops = 100;", "DryRain");
  ASSERT_NE(dry, nullptr);
  gameStep(1000);
  Precipitation* dryGhost = ghostOf(dry);
  ASSERT_NE(dryGhost, nullptr);
  U32 stopped = 0;
  for (const Raindrop* d = dryGhost->getDrops(); d; d = d->next)
    stopped += !d->valid;
  EXPECT_GT(stopped, 0u);
  EXPECT_EQ(dryGhost->getSplashes(), nullptr);
}

// ---- drawing -----------------------------------------------------------------------------------

TEST_F(PrecipitationTest, AtlasEntriesPickTheirCells) {
  Precipitation p;
  const Point2F* five = p.dropTexCoords(5);
  EXPECT_EQ(five[0], Point2F(0.25f, 0.25f));
  EXPECT_EQ(five[1], Point2F(0.5f, 0.25f));
  EXPECT_EQ(five[2], Point2F(0.5f, 0.5f));
  EXPECT_EQ(five[3], Point2F(0.25f, 0.5f));
  const Point2F* fifteen = p.dropTexCoords(15);
  EXPECT_EQ(fifteen[2], Point2F(1.0f, 1.0f));
  const Point2F* three = p.splashTexCoords(3);
  EXPECT_EQ(three[0], Point2F(0.5f, 0.5f));
  EXPECT_EQ(three[2], Point2F(1.0f, 1.0f));
  EXPECT_EQ(p.splashTexCoords(0)[2], Point2F(0.5f, 0.5f));
}

TEST_F(PrecipitationTest, StretchedQuadsFollowTheFallAndLeanAgainstCameraMotion) {
  Precipitation p;
  Raindrop drop;
  drop.velocity = 1.5f;
  drop.mass = 1.0f;
  drop.renderPosition.set(5, 10, 0);
  Point3F right, up;
  // No wind, camera at rest: a vertical quad whose flat side faces the camera.
  p.rotateWithCamVel = true;
  p.dropAxes(&drop, Point3F(5, 0, 0), Point3F(0, 0, 0), Point3F(0, 0, 0), &right, &up);
  EXPECT_NEAR(up.x, 0.0f, 1e-5f);
  EXPECT_NEAR(up.y, 0.0f, 1e-5f);
  EXPECT_NEAR(mFabs(up.z), 0.5f, 1e-5f);  // the default half-size without a datablock
  EXPECT_NEAR(mFabs(right.x), 0.5f, 1e-5f);
  EXPECT_NEAR(right.y, 0.0f, 1e-5f);
  EXPECT_NEAR(right.z, 0.0f, 1e-5f);

  // Camera moving at 10 along x, the drop 1 away: 10 x 0.3 / 2 = 1.5 taken off, so with a fall
  // of 1.5 the quad leans 45 degrees against the motion.
  drop.renderPosition.set(0, 1, 0);
  p.dropAxes(&drop, Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(0, 0, 0), &right, &up);
  const F32 k = 0.5f * 0.70710678f;
  EXPECT_NEAR(mFabs(up.x), k, 1e-4f);
  EXPECT_NEAR(mFabs(up.z), k, 1e-4f);
  EXPECT_GT(up.x * up.z, 0.0f);
  EXPECT_NEAR(up.y, 0.0f, 1e-4f);
  // Not leaning with the option off.
  p.rotateWithCamVel = false;
  p.dropAxes(&drop, Point3F(0, 0, 0), Point3F(10, 0, 0), Point3F(0, 0, 0), &right, &up);
  EXPECT_NEAR(up.x, 0.0f, 1e-5f);
}

TEST_F(PrecipitationTest, RenderingDrawsOneQuadPerVisibleDropAndSplashWithTheirAtlasCells) {
  connect();
  clientGround(Box3F(Point3F(-500, -500, -1), Point3F(500, 500, 0), true));
  Precipitation* p = rain("numDrops = 1000; rotateWithCamVel = false;");
  ASSERT_NE(p, nullptr);
  gameStep(800);
  Precipitation* ghost = ghostOf(p);
  ASSERT_NE(ghost, nullptr);
  ghost->interpolateTick(0.0f);
  U32 visible = 0, splashes = 0;
  for (const Raindrop* d = ghost->getDrops(); d; d = d->next)
    visible += d->toRender;
  for (const Raindrop* s = ghost->getSplashes(); s; s = s->splashOlder)
    splashes++;
  ASSERT_GT(visible, 300u);  // more than one batch of quads
  ASSERT_GT(splashes, 0u);
  // A drop gone non-finite is drawn alone (the GPU refuses a whole primitive for it), in its
  // place, and costs the others nothing.
  Raindrop* bad = ghost->getDrops();
  while (!bad->toRender)
    bad = bad->next;
  for (U32 n = 0; n < 100; n++)
    do
      bad = bad->next;
    while (!bad->toRender);
  bad->renderPosition.x = std::numeric_limits<F32>::quiet_NaN();

  SceneState* state = cameraState(Point3F(0, 0, 10));
  const DeviceState before = deviceState();
  gQuads.clear();
  gFans = 0;
  ghost->renderObject(state, nullptr);
  EXPECT_TRUE(deviceState() == before);
  EXPECT_EQ(gFans, 1u);
  ASSERT_EQ(gQuads.size(), size_t(visible + splashes));
  // Drops first, in list order, each with its atlas entry; stretched quads are 0.25 half-size.
  size_t i = 0;
  for (const Raindrop* d = ghost->getDrops(); d; d = d->next) {
    if (!d->toRender)
      continue;
    const Quad& q = gQuads[i++];
    const Point2F* uv = ghost->dropTexCoords(d->texCoordIndex);
    for (U32 c = 0; c < 4; c++)
      EXPECT_EQ(q.uv[c], uv[c]);
    if (d == bad) {
      EXPECT_TRUE(std::isnan(q.corner[0].x));
      continue;
    }
    Point3F centre = (q.corner[0] + q.corner[2]) * 0.5f;
    EXPECT_NEAR((centre - d->renderPosition).len(), 0.0f, 1e-3f);
    EXPECT_NEAR((q.corner[0] - q.corner[1]).len(), 0.5f, 1e-3f);
  }
  // Splashes newest first: view-facing squares of half-size 0.75 round their hit points.
  for (const Raindrop* s = ghost->getSplashes(); s; s = s->splashOlder) {
    const Quad& q = gQuads[i++];
    const Point2F* uv = ghost->splashTexCoords(s->splashFrame);
    EXPECT_EQ(q.uv[0], uv[0]);
    EXPECT_EQ(q.corner[0], s->hitPos + Point3F(0.75f, 0, 0.75f));
    EXPECT_EQ(q.corner[2], s->hitPos - Point3F(0.75f, 0, 0.75f));
  }
  delete state;
}

TEST_F(PrecipitationTest, TrueBillboardsTakeTheViewAxes) {
  connect();
  Con::evaluate("datablock PrecipitationData(Flat) { dropTexture = \"precip/drop\"; };");
  Precipitation* p = rain("numDrops = 50; doCollision = false;", "Flat");
  ASSERT_NE(p, nullptr);
  gameStep(200);
  Precipitation* ghost = ghostOf(p);
  ASSERT_NE(ghost, nullptr);
  ghost->interpolateTick(0.5f);
  SceneState* state = cameraState(Point3F(0, 0, 10));
  gQuads.clear();
  ghost->renderObject(state, nullptr);
  ASSERT_FALSE(gQuads.empty());
  for (const Quad& q : gQuads) {
    const Point3F d = q.corner[0] - q.corner[2];  // right + up, both doubled
    EXPECT_NEAR(d.x, 1.0f, 1e-4f);
    EXPECT_NEAR(d.y, 0.0f, 1e-4f);
    EXPECT_NEAR(d.z, 1.0f, 1e-4f);
  }
  delete state;
}

// ---- wire forms --------------------------------------------------------------------------------

TEST_F(PrecipitationTest, DatablockAndUpdatesRoundTripBitForBit) {
  PrecipitationData* rainData = nullptr;
  ASSERT_TRUE(Sim::findObject("Rain", rainData));
  U8 a[512] = {}, b[512] = {};
  BitStream out(a, sizeof(a));
  rainData->packData(&out);
  BitStream in(a, out.getPosition());
  PrecipitationData copy;
  copy.unpackData(&in);
  EXPECT_STREQ(copy.dropTexture, "precip/drop");
  EXPECT_STREQ(copy.splashTexture, "precip/splash");
  EXPECT_EQ(copy.dropSize, 0.25f);
  EXPECT_EQ(copy.splashSize, 0.75f);
  EXPECT_EQ(copy.splashMS, 200);
  EXPECT_FALSE(copy.useTrueBillboards);
  BitStream again(b, sizeof(b));
  copy.packData(&again);
  ASSERT_EQ(again.getPosition(), out.getPosition());
  EXPECT_EQ(memcmp(a, b, out.getPosition()), 0);

  Precipitation* p = rain("numDrops = 77; minSpeed = 0.25; maxMass = 3; boxHeight = 33;"
                          " useTurbulence = true; doCollision = false;");
  ASSERT_NE(p, nullptr);
  p->setPercentage(0.75f);
  p->modifyStorm(0.5f, 1234);
  for (U32 mask : {U32(Precipitation::DataMask | Precipitation::PercentageMask),
                   U32(Precipitation::StormMask), ~0u}) {
    U8 c[512] = {}, d[512] = {};
    BitStream first(c, sizeof(c));
    p->packUpdate(nullptr, mask, &first);
    BitStream read(c, first.getPosition());
    Precipitation copyObject;
    copyObject.unpackUpdate(nullptr, &read);
    EXPECT_EQ(read.getPosition(), first.getPosition()) << mask;
    BitStream second(d, sizeof(d));
    copyObject.packUpdate(nullptr, mask, &second);
    ASSERT_EQ(second.getPosition(), first.getPosition()) << mask;
    EXPECT_EQ(memcmp(c, d, first.getPosition()), 0) << mask;
    if (mask & Precipitation::DataMask) {
      EXPECT_EQ(copyObject.numDrops, 77);
      EXPECT_EQ(copyObject.boxHeight, 33.0f);
      EXPECT_TRUE(copyObject.useTurbulence);
      EXPECT_FALSE(copyObject.doCollision);
      EXPECT_EQ(copyObject.getPercentage(), 0.75f);
    }
    // The storm only travels on its own: a full update carries none.
    EXPECT_EQ(copyObject.getStormDuration(), mask == Precipitation::StormMask ? 1234u : 0u);
  }
}

// ---- the spinning quad -------------------------------------------------------------------------

TEST(SpinningQuad, TheTurnIsTheSpeedTimesTimeFoldedIntoOneTurn) {
  struct Case {
    F32 seconds, want;
  } cases[] = {{2, 180}, {5, 90}, {0, 0}, {4, 0}, {-1, -90}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(fxRenderObject::advanceAngle(0, 90, c.seconds), c.want) << c.seconds;
}

TEST_F(PrecipitationTest, SpinningQuadGhostsTurnsWhileDrawnAndNeedsItsTexture) {
  connect();
  Con::evaluate("new fxRenderObject(Quad) { position = \"0 20 10\"; QuadSize = 4;"
                " Texture = \"precip/quad\"; ObjColor = \"1 2 3 4\"; };"
                "new fxRenderObject(Bare) { position = \"0 20 10\"; };");
  fxRenderObject* quad = nullptr;
  fxRenderObject* bare = nullptr;
  ASSERT_TRUE(Sim::findObject("Quad", quad) && Sim::findObject("Bare", bare));
  gameStep(200);
  fxRenderObject* ghost = ghostOf(quad);
  fxRenderObject* bareGhost = ghostOf(bare);
  ASSERT_TRUE(ghost && bareGhost);
  EXPECT_EQ(ghost->quadSize, 4.0f);
  EXPECT_EQ(ghost->objColor.blue, 3);
  EXPECT_TRUE(ghost->getTexture().isValid());
  EXPECT_EQ(ghost->getObjBox().max, Point3F(2, 0.5f, 2));
  EXPECT_EQ(ghost->getPosition(), Point3F(0, 20, 10));

  SceneState* state = cameraState(Point3F(0, 0, 10));
  ghost->renderObject(state, nullptr);
  const F32 start = ghost->getAngle();
  Platform::advanceTime(2000);
  gStripVertices.clear();
  const DeviceState before = deviceState();
  ghost->renderObject(state, nullptr);
  EXPECT_TRUE(deviceState() == before);
  EXPECT_FLOAT_EQ(ghost->getAngle() - start, 180.0f);
  EXPECT_EQ(gStripVertices.size(), 1u);

  // No texture: nothing drawn and no turn.
  bareGhost->renderObject(state, nullptr);
  Platform::advanceTime(1000);
  gStripVertices.clear();
  bareGhost->renderObject(state, nullptr);
  EXPECT_TRUE(gStripVertices.empty());
  EXPECT_EQ(bareGhost->getAngle(), 0.0f);

  // The update round trip, bit for bit.
  U8 a[512] = {}, b[512] = {};
  BitStream out(a, sizeof(a));
  quad->packUpdate(server, fxRenderObject::UpdateMask, &out);
  BitStream in(a, out.getPosition());
  fxRenderObject copy;
  copy.unpackUpdate(server, &in);
  BitStream again(b, sizeof(b));
  copy.packUpdate(server, fxRenderObject::UpdateMask, &again);
  ASSERT_EQ(again.getPosition(), out.getPosition());
  EXPECT_EQ(memcmp(a, b, out.getPosition()), 0);
  delete state;
}

// ---- the under-lava overlay --------------------------------------------------------------------

TEST(UnderLava, ColumnsFollowTheIntegerAspectAndDegenerateViewportsAreSafe) {
  ensureDevice();
  struct Case {
    S32 w, h, columns;
    F32 scaleU;
  } cases[] = {{640, 480, 50, 1},  {854, 480, 50, 1}, {1280, 640, 100, 2},
               {480, 640, 2, 0},   {640, 0, 0, 0}};
  for (const Case& c : cases) {
    dglSetViewport(RectI(0, 0, c.w, c.h));
    UnderLavaFX fx;
    fx.init();
    EXPECT_EQ(fx.columns, c.columns) << c.w << " x " << c.h;
    EXPECT_EQ(fx.texScaleU, c.scaleU) << c.w << " x " << c.h;
    EXPECT_EQ(fx.rows, 50u);
  }
  dglSetViewport(RectI(0, 0, 640, 480));
}

TEST(UnderLava, WithoutTexturesNothingIsDrawnAndEveryStateComesBack) {
  ensureDevice();
  dglSetViewport(RectI(0, 0, 640, 480));
  const DeviceState before = deviceState();
  gStripVertices.clear();
  UnderLavaFX fx;
  fx.render();
  EXPECT_TRUE(gStripVertices.empty());
  EXPECT_TRUE(deviceState() == before);
  // One strip alone: two vertices for each of the 50 columns.
  fx.renderRow(0, 49, 49);
  ASSERT_EQ(gStripVertices.size(), 1u);
  EXPECT_EQ(gStripVertices[0], 100u);
}

}  // namespace

namespace {

// Writes the fuzz targets' seeds of precipitation and the spinning quad (tests/fuzz/corpus:
// fx_particle_datablocks, game_ghost). The ghost driver's precipitation datablock has id 17, as
// the fillers here make the seed's. Run by hand from the checkout:
// test_fx_precipitation --gtest_also_run_disabled_tests --gtest_filter=*Seeds*
TEST_F(PrecipitationTest, DISABLED_WriteSeeds) {
  for (int i = 0;; i++) {
    Con::evaluatef("datablock GameBaseData(Filler%d) { category = \"\"; };", i);
    GameBaseData* filler = nullptr;
    char name[32];
    dSprintf(name, sizeof(name), "Filler%d", i);
    ASSERT_TRUE(Sim::findObject(name, filler));
    ASSERT_LE(filler->getId(), 16u);
    if (filler->getId() == 16)
      break;
  }
  Con::evaluate("datablock PrecipitationData(SeedRain) { dropTexture = \"world/rain_drops\";"
                "  splashTexture = \"world/rain_splash\"; dropSize = 0.3; splashMS = 300; };");
  PrecipitationData* data = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedRain", data));
  ASSERT_EQ(data->getId(), 17u);
  connect();
  Precipitation* p = rain("numDrops = 40; boxWidth = 30; boxHeight = 20;", "SeedRain");
  ASSERT_NE(p, nullptr);
  p->setPercentage(0.5f);
  Con::evaluate("new fxRenderObject(SeedQuad) { position = \"1 2 3\"; QuadSize = 2;"
                " Texture = \"world/crate_wood\"; };");
  fxRenderObject* quad = nullptr;
  ASSERT_TRUE(Sim::findObject("SeedQuad", quad));
  gameStep(100);

  const std::string corpus = "tests/fuzz/corpus/";
  const FuzzSeed seeds[] = {
      {"fx_particle_datablocks/precipitation-data", '8', [&](BitStream* o) { data->packData(o); }},
      {"game_ghost/precipitation", 17, [&](BitStream* o) { p->packUpdate(server, ~0u, o); }},
      // The most drops a packet can ask for, and a box of no width.
      {"game_ghost/precipitation_huge", 17,
       [&](BitStream* o) {
         p->numDrops = 0x7FFFFFFF;
         p->setPercentage(2.0f);
         p->packUpdate(server, ~0u, o);
       }},
      {"game_ghost/precipitation_no_box", 17,
       [&](BitStream* o) {
         p->numDrops = 40;
         p->boxWidth = 0.0f;
         p->packUpdate(server, ~0u, o);
       }},
      {"game_ghost/fx_render_object", 18, [&](BitStream* o) { quad->packUpdate(server, ~0u, o); }},
  };
  writeFuzzSeeds(corpus, seeds, 512);
}

}  // namespace
