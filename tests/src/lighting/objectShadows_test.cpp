// Object shadows: which of an object's selected lights cast, how strongly and from where, the
// monitor's cleanup on a stepped real clock, and a wheeled vehicle's tyres, with a double of the
// shadow renderer that records its calls and the demo disc's crate as the shape.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "game/objects/objectShadows.h"
#include "game/objects/shadow.h"
#include "lighting/objectShadows.h"
#include "lightingTestEnv.h"
#include "math/mConstants.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

const ColorF kWhite = {1, 1, 1, 1};

// ---- the renderer double -----------------------------------------------------------------------

struct Prepared {
  void* shadow;
  F32 fade;
  Point3F centre, dir;
};
struct Drawn {
  TSShapeInstance* shape;
  MatrixF transform;
};
struct Record {
  int created = 0, destroyed = 0, rendered = 0;
  bool prepareAnswer = true;
  std::vector<Prepared> prepared;
  std::vector<Drawn> drawn;
} gRec;
int gTokens[64];
int gNextToken = 0;

const qvObjectShadowCache::ShadowOps kDouble = {
    []() -> void* {
      gRec.created++;
      return &gTokens[gNextToken++ % 64];
    },
    [](void*) { gRec.destroyed++; },
    [](void*, bool, bool, bool) {},
    [](void*, TSShapeInstance*, const Point3F&, F32, F32) {},
    [](void* s, const Point3F& centre, const Point3F& dir, F32, const Point3F&, F32, F32,
       TSShapeInstance*) {
      gRec.prepared.push_back({s, qvObjectShadows::qvCurrentFade, centre, dir});
      return gRec.prepareAnswer;
    },
    [](void*) { return true; },
    [](void*) {},
    [](void*, TSShapeInstance*, F32, F32) {},
    [](void*, TSShapeInstance* shape, const MatrixF& m, const Point3F&, const Point3F&) {
      gRec.drawn.push_back({shape, m});
    },
    [](void*) {},
    [](void*) { gRec.rendered++; },
};

U32 gNow = 1000;
U32 steppedClock() { return gNow; }

// A box of the crate's size at the origin whose type mask a test may set.
class Caster : public LitBox {
public:
  Caster() : LitBox(Box3F(Point3F(-1, -1, 0), Point3F(1, 1, 2), true)) { reportsAmbient = false; }
  void setType(U32 mask) { mTypeMask = mask; }
};

class ObjectShadowsTest : public LightingTest {
protected:
  void SetUp() override {
    LightingTest::SetUp();
    gRec = Record();
    gNow = 1000;
    qvObjectShadowCache::setShadowOps(&kDouble);
    qvObjectShadowCache::setClock(steppedClock);
    qvObjectShadowMonitor::resetClock();
    LightManager::qvUseDynamicShadows = true;
    LightManager::qvMultipleDynamicShadows = true;
    Shadow::smGlobalShadowDetail = 1.0f;
    if (FrameAllocator::getHighWaterMark() == 0)
      FrameAllocator::startUp(3 * 1024 * 1024);
    std::ifstream in(KALVO_SOURCE_DIR "/disc/world/crate.dts", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    mBytes = bytes.str();
    MemStream stream(U32(mBytes.size()), mBytes.data(), true, false);
    mShape = new TSShape;
    ASSERT_TRUE(mShape->read(&stream));
    mInstance = new TSShapeInstance(mShape, false, nullptr);
  }
  void TearDown() override {
    delete mInstance;
    delete mShape;
    qvObjectShadowCache::setShadowOps(nullptr);
    qvObjectShadowCache::setClock(nullptr);
    WheeledShadowHooks::install(nullptr);
    LightManager::qvUseDynamicShadows = true;
    LightManager::qvMultipleDynamicShadows = false;
    LightingTest::TearDown();
  }

  LightInfo& addLight(S32 type, const Point3F& pos, const ColorF& colour = kWhite) {
    mLights.push_back(pointLight(pos, 20.0f, colour, nullptr, type));
    LightInfo& l = mLights.back();
    l.mDirection.set(0, 0, -1);
    l.mShadowFadeScale = 1.0f;
    return l;
  }
  // Registers the lights, selects them for the caster and draws its shadows once.
  void draw(qvObjectShadowCache& cache, Caster& obj) {
    LightManager& m = *gClientSceneGraph->getLightManager();
    m.qvUnregisterAllLights();
    for (LightInfo& l : mLights)
      m.qvRegisterGlobalLight(&l);
    m.qvGetLightsForObj(&obj);
    cache.qvRender(&obj, mInstance, 10.0f, 0.0f, 0.5f, 0.2f, 0xFFFFFFFFu, true, true);
    m.qvResetLights();
  }

  std::string mBytes;
  TSShape* mShape = nullptr;
  TSShapeInstance* mInstance = nullptr;
  std::deque<LightInfo> mLights;  // stable addresses
};

TEST_F(ObjectShadowsTest, DynamicShadowsOffRegisterNothing) {
  lightingInstallObjectShadows();
  Caster obj;
  addLight(LightInfo::Vector, Point3F(0, 0, 100));
  LightManager::qvUseDynamicShadows = false;
  {
    qvObjectShadows record;
    LightManager& m = *gClientSceneGraph->getLightManager();
    m.qvRegisterGlobalLight(&mLights.front());
    m.qvGetLightsForObj(&obj);
    record.qvRender(&obj, mInstance, 10, 0, 0.5f, 0.2f, 0xFFFFFFFFu, true, true);
    EXPECT_EQ(record.mCache, nullptr);
    EXPECT_EQ(qvObjectShadowMonitor::list().size(), 0u);
    EXPECT_TRUE(gRec.prepared.empty());

    LightManager::qvUseDynamicShadows = true;
    record.qvRender(&obj, mInstance, 10, 0, 0.5f, 0.2f, 0xFFFFFFFFu, true, true);
    ASSERT_NE(record.mCache, nullptr);
    EXPECT_EQ(qvObjectShadowMonitor::list().size(), 1u);
    EXPECT_EQ(gRec.rendered, 1);
    m.qvResetLights();
  }
  EXPECT_EQ(qvObjectShadowMonitor::list().size(), 0u) << "the record's end frees its cache";
  EXPECT_EQ(gRec.destroyed, 1);
  qvObjectShadows::installHooks(nullptr);
}

TEST_F(ObjectShadowsTest, SingleShadowTakesOneVectorLightMultipleTakeEveryCaster) {
  Caster obj;
  addLight(LightInfo::Point, Point3F(3, 0, 0));
  addLight(LightInfo::Vector, Point3F(0, 0, 100));
  addLight(LightInfo::Ambient, Point3F(0, 0, 100));
  {
    LightManager::qvMultipleDynamicShadows = false;
    qvObjectShadowCache cache;
    draw(cache, obj);
    EXPECT_EQ(gRec.prepared.size(), 1u) << "one shadow, from a vector-like light";
    EXPECT_EQ(gRec.rendered, 1);
    EXPECT_EQ(cache.shadowCount(), 1u);
  }
  gRec = Record();
  {
    LightManager::qvMultipleDynamicShadows = true;
    qvObjectShadowCache cache;
    draw(cache, obj);
    EXPECT_EQ(gRec.prepared.size(), 3u);
    EXPECT_EQ(cache.shadowCount(), 3u);
    // The point light's shadow travels from the light through the object.
    bool fromPoint = false;
    for (const Prepared& p : gRec.prepared)
      fromPoint |= mFabs(p.dir.x + 1.0f) < 1e-4f;
    EXPECT_TRUE(fromPoint);
    // A failed prepare skips the draw but keeps the shadow.
    gRec.prepareAnswer = false;
    gRec.rendered = 0;
    draw(cache, obj);
    EXPECT_EQ(gRec.rendered, 0);
    EXPECT_EQ(cache.shadowCount(), 3u);
  }
}

TEST_F(ObjectShadowsTest, LaterVectorLightsWeakenAndFaintOnesAreCut) {
  Caster obj;
  const ColorF dim = {0.2f, 0.1f, 0.2f, 1};
  for (int i = 0; i < 3; i++)
    addLight(LightInfo::Vector, Point3F(0, F32(i), 100), dim);
  qvObjectShadowCache cache;
  draw(cache, obj);
  ASSERT_EQ(gRec.prepared.size(), 3u);
  const F32 expected[3] = {0.6f, 0.3f, 0.2f};  // 3, 1.5, 1 x the colour's largest 0.2
  for (int i = 0; i < 3; i++)
    EXPECT_NEAR(gRec.prepared[i].fade, expected[i], 1e-5f) << i;

  // At 0.1 or below nothing is drawn; particle-driven lights take 0.5 for their colour.
  struct Case {
    F32 colour, fadeScale;
    bool particle;
    size_t drawn;
  } cases[] = {{0.0333f, 1.0f, false, 0}, {0.04f, 1.0f, false, 1}, {0.9f, 0.06f, true, 0},
               {0.04f, 0.1f, true, 1}};
  for (const Case& c : cases) {
    mLights.clear();
    LightInfo& l = addLight(LightInfo::Vector, Point3F(0, 0, 100), {c.colour, 0, 0, 1});
    l.mShadowFadeScale = c.fadeScale;
    l.mParticleDriven = c.particle;
    gRec.prepared.clear();
    qvObjectShadowCache one;
    draw(one, obj);
    EXPECT_EQ(gRec.prepared.size(), c.drawn) << c.colour << " " << c.fadeScale;
  }
}

TEST_F(ObjectShadowsTest, SkippedLights) {
  Caster obj;
  obj.setTransform(MatrixF(true));
  // A point light exactly at the object's position has no direction: no shadow.
  addLight(LightInfo::Point, obj.getPosition());
  {
    qvObjectShadowCache cache;
    draw(cache, obj);
    EXPECT_TRUE(gRec.prepared.empty());
  }
  // Static geometry: no shadow from static and vector lights; ambient and point lights count.
  mLights.clear();
  addLight(LightInfo::Vector, Point3F(0, 0, 100));
  addLight(LightInfo::SGStaticPoint, Point3F(4, 0, 1));
  addLight(LightInfo::Ambient, Point3F(0, 0, 100));
  addLight(LightInfo::Point, Point3F(0, 4, 1)).mCastsShadows = false;
  obj.setType(LightManager::StaticGeometryMask);
  {
    qvObjectShadowCache cache;
    draw(cache, obj);
    ASSERT_EQ(gRec.prepared.size(), 1u) << "only the ambient light";
  }
}

TEST_F(ObjectShadowsTest, TheMonitorFreesIdleShadowsAndIdleCaches) {
  Caster obj;
  LightInfo& a = addLight(LightInfo::Vector, Point3F(0, 0, 100));
  LightInfo& b = addLight(LightInfo::Vector, Point3F(0, 1, 100));
  qvObjectShadowCache kept, idle;
  gNow = 1000;
  draw(kept, obj);
  draw(idle, obj);
  ASSERT_EQ(qvObjectShadowMonitor::list().size(), 2u);
  EXPECT_EQ(kept.shadowCount(), 2u);

  // Only light a draws at 5000 (b stops casting).
  gNow = 5000;
  b.mCastsShadows = false;
  draw(kept, obj);
  (void)a;

  // 7000: the idle cache's 6000 ms keep it (not over 6000) but its shadows (exactly 6000) go;
  // the kept cache loses b's shadow only.
  gNow = 7000;
  qvObjectShadowMonitor::qvCleanupUnused();
  EXPECT_EQ(kept.shadowCount(), 1u);
  EXPECT_EQ(idle.shadowCount(), 0u);
  EXPECT_EQ(qvObjectShadowMonitor::list().size(), 2u);

  // Cleanup works once per 2000 ms.
  gNow = 8000;
  draw(idle, obj);
  gNow = 8999;
  qvObjectShadowMonitor::qvCleanupUnused();
  EXPECT_EQ(idle.shadowCount(), 1u);

  // 11001: kept is 6001 ms idle and leaves the list with all its shadows; idle stays.
  gNow = 11001;
  qvObjectShadowMonitor::qvCleanupUnused();
  EXPECT_EQ(kept.shadowCount(), 0u);
  EXPECT_FALSE(kept.mRegistered);
  ASSERT_EQ(qvObjectShadowMonitor::list().size(), 1u);
  EXPECT_EQ(qvObjectShadowMonitor::list()[0], &idle);
  // Drawing again re-enters the list.
  draw(kept, obj);
  EXPECT_TRUE(kept.mRegistered);
  EXPECT_EQ(qvObjectShadowMonitor::list().size(), 2u);
}

TEST_F(ObjectShadowsTest, CleanupRemovesManyCachesInOnePassWithoutReadingPastTheList) {
  Caster obj;
  addLight(LightInfo::Vector, Point3F(0, 0, 100));
  std::vector<std::unique_ptr<qvObjectShadowCache>> caches;
  for (int i = 0; i < 5; i++) {
    caches.push_back(std::make_unique<qvObjectShadowCache>());
    draw(*caches.back(), obj);
  }
  gNow = 3000;
  draw(*caches[2], obj);  // the one recent cache
  gNow = 7500;
  qvObjectShadowMonitor::qvCleanupUnused();
  // One pass examines each cache at most once: a cache moved into a freed place waits.
  for (qvObjectShadowCache* c : qvObjectShadowMonitor::list())
    EXPECT_TRUE(c->mRegistered);
  EXPECT_TRUE(caches[2]->mRegistered);
  gNow = 9600;
  qvObjectShadowMonitor::qvCleanupUnused();
  EXPECT_EQ(qvObjectShadowMonitor::list().size(), 1u);
  EXPECT_EQ(qvObjectShadowMonitor::list()[0], caches[2].get());
  // A clock that went back resets the cache's time instead of freeing.
  gNow = 100;
  qvObjectShadowMonitor::qvCleanupUnused();  // wrapped: the cleanup's own time resets
  gNow = 2100;
  qvObjectShadowMonitor::qvCleanupUnused();
  EXPECT_EQ(caches[2]->mLastUsed, 0u);
  EXPECT_EQ(qvObjectShadowMonitor::list().size(), 1u);
}

TEST_F(ObjectShadowsTest, TimeElapsedAndLightKeys) {
  U32 last = 500;
  EXPECT_FALSE(qvTimeElapsed(400, last, 100));
  EXPECT_EQ(last, 0u) << "a wrapped clock resets";
  last = 500;
  EXPECT_FALSE(qvTimeElapsed(599, last, 100));
  EXPECT_TRUE(qvTimeElapsed(600, last, 100));
  EXPECT_EQ(last, 600u);

  // One slot per light, found again by its address.
  qvObjectShadowCache cache;
  LightInfo a, b;
  qvObjectShadowCache::Slot* sa = cache.qvFindShadow(&a);
  qvObjectShadowCache::Slot* sb = cache.qvFindShadow(&b);
  EXPECT_NE(sa->shadow, sb->shadow);
  EXPECT_EQ(cache.qvFindShadow(&a)->light, &a);
  EXPECT_EQ(qvObjectShadowCache::qvLightToHash(&a),
            U32(reinterpret_cast<uintptr_t>(&a)));
}

TEST_F(ObjectShadowsTest, DirectionEasesAtMostEvery20Ms) {
  Caster obj;
  LightManager::qvMultipleDynamicShadows = false;
  addLight(LightInfo::Vector, Point3F(0, 0, 100), {0.05f, 0.05f, 0.05f, 1});
  addLight(LightInfo::Point, Point3F(10, 0, 1));
  qvObjectShadowCache cache;
  qvObjectShadowCache::Slot* slot = cache.qvFindShadow(&mLights.front());
  LightManager& m = *gClientSceneGraph->getLightManager();
  for (LightInfo& l : mLights)
    m.qvRegisterGlobalLight(&l);
  m.qvGetLightsForObj(&obj);
  // The target blends the two heaviest lights by weight (vector-like lights score / 6): outside
  // every zone the vector light points down; the point light shines from (10, 0, 1).
  const LightInfo& vec = mLights[0];
  const LightInfo& point = mLights[1];
  const F32 w1 = F32(point.mScore), w2 = F32(U32(vec.mScore / 6));
  ASSERT_GT(w1, w2);
  Point3F fromPoint(-10, 0, -1);
  fromPoint.normalize();
  const Point3F target = fromPoint * (w1 / (w1 + w2)) + Point3F(0, 0, -1) * (w2 / (w1 + w2));
  // The first update takes the target whole.
  Point3F unitTarget = target;
  unitTarget.normalize();
  EXPECT_NEAR((cache.qvGetShadowLightDirection(&obj, slot) - unitTarget).len(), 0.0f, 1e-5f);
  // Later ones ease: a fifth of the way from where the direction stands, then normalised.
  slot->direction.set(1, 0, 0);
  gNow += 19;
  EXPECT_EQ(cache.qvGetShadowLightDirection(&obj, slot), Point3F(1, 0, 0)) << "too soon";
  gNow += 1;
  Point3F eased = Point3F(1, 0, 0) + (target - Point3F(1, 0, 0)) * 0.2f;
  eased.normalize();
  const Point3F second = cache.qvGetShadowLightDirection(&obj, slot);
  EXPECT_NEAR((second - eased).len(), 0.0f, 1e-5f);
  m.qvResetLights();
}

// ---- wheeled vehicles --------------------------------------------------------------------------

const WheeledShadowHooks::Wheel* gWheels = nullptr;
const WheeledShadowHooks::Table kWheels = {
    [](SceneObject*) -> S32 { return 2; },
    [](SceneObject*, U32 i, WheeledShadowHooks::Wheel* out) {
      *out = gWheels[i];
      return true;
    },
    [](SceneObject*) { return 0.3f; },
};

TEST_F(ObjectShadowsTest, WheeledVehiclesDrawTheirTyresAndShiftTheCentre) {
  TSShapeInstance tire(mShape, false, nullptr);
  WheeledShadowHooks::Wheel wheels[2];
  wheels[0].tire = &tire;
  wheels[0].hardPoint.set(1, 2, 0.5f);
  wheels[0].springLength = 0.5f;
  wheels[0].extension = 0.4f;
  wheels[0].spin = 0.25f;
  wheels[0].steering = 1.0f;
  wheels[1] = wheels[0];
  wheels[1].hardPoint.set(-1, 2, 0.5f);
  wheels[1].steering = 0.0f;
  gWheels = wheels;

  Caster obj;
  MatrixF at(true);
  at.setPosition(Point3F(10, 20, 0));
  obj.setTransform(at);
  obj.setRenderTransform(at);
  addLight(LightInfo::Vector, Point3F(0, 0, 100));
  addLight(LightInfo::Ambient, Point3F(0, 0, 100));

  qvObjectShadowCache plain;
  draw(plain, obj);
  ASSERT_EQ(gRec.prepared.size(), 2u);
  const Point3F plainCentre = gRec.prepared[1].centre;

  WheeledShadowHooks::install(&kWheels);
  gRec = Record();
  qvObjectShadowCache cache;
  draw(cache, obj);
  ASSERT_EQ(gRec.prepared.size(), 2u);
  // The centre moves back along each light's direction, the moves adding up.
  const Point3F moved = plainCentre - gRec.prepared[0].dir - gRec.prepared[1].dir;
  EXPECT_NEAR((gRec.prepared[1].centre - moved).len(), 0.0f, 1e-4f);

  // Per shadow: the vehicle, then its two tyres.
  ASSERT_EQ(gRec.drawn.size(), 6u);
  for (int w = 0; w < 2; w++) {
    const MatrixF& m = gRec.drawn[1 + w].transform;
    EXPECT_EQ(gRec.drawn[1 + w].shape, &tire);
    // At the sprung hub: (hard point x, y, z - 0.5 x 0.4) from the vehicle.
    const Point3F hub = m.getPosition();
    EXPECT_NEAR(hub.x, 10.0f + wheels[w].hardPoint.x, 1e-5f);
    EXPECT_NEAR(hub.y, 22.0f, 1e-5f);
    EXPECT_NEAR(hub.z, 0.3f, 1e-5f);
    // A quarter turn of spin after the outward quarter turn stands the tyre's x axis upright.
    Point3F x;
    m.getColumn(0, &x);
    EXPECT_NEAR(mFabs(x.z), 1.0f, 1e-5f) << w;
    Point3F y;
    m.getColumn(1, &y);
    EXPECT_NEAR(y.z, 0.0f, 1e-5f) << "spin and facing keep the y axis level";
  }
  // Only the first wheel steers (factor 1 x the vehicle's 0.3): the y axes part by 0.3 (their
  // facings are opposite).
  Point3F y0, y1;
  gRec.drawn[1].transform.getColumn(1, &y0);
  gRec.drawn[2].transform.getColumn(1, &y1);
  EXPECT_NEAR(mFabs(mDot(y0, y1)), mCos(0.3f), 1e-5f);
  // Left and right tyres face opposite ways.
  Point3F x0, x1;
  gRec.drawn[1].transform.getColumn(0, &x0);
  gRec.drawn[2].transform.getColumn(0, &x1);
  EXPECT_NEAR(x0.z, -x1.z, 1e-5f);
}

}  // namespace
