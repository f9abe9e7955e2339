// The stepped relight with object-proxy doubles (a terrain and two interiors that log their
// calls) on the lighting fixture, a game connection as the connection to the server, a lamp in the
// light set and the virtual clock (the doubles spend real milliseconds by moving it). One sim
// millisecond is one step. The cache load reads ".ml" files that tools/mlWriter.py writes onto a
// temporary disc, and the engine writer's own bytes from a memory stream.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "../core/zip/zipFixture.h"
#include "console/simBase.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "game/gameConnection.h"
#include "game/objects/staticShape.h"
#include "game/objects/tsStatic.h"
#include "game/sceneLightingHooks.h"
#include "lighting/sceneLighting.h"
#include "lighting/shadowVolumeBSP.h"
#include "lightingTestEnv.h"
#include "platform/consoleLink.h"
#include "scene/lightInfo.h"
#include "tests/src/scene/sceneTestSupport.h"
#include "sdk/host/host.h"

namespace {

// The relight keeps its cache in flash: these cases run with a flash folder that cannot be made
// (under a device file), so that, as on the read-only disc, every save fails and nothing is left
// in the user's flash.
void makeFlashUnwritable() {
  HostSettings settings = *hostSettings();
  snprintf(settings.nand, sizeof(settings.nand), "%s", "/dev/null/kalvo-nand");
  hostSetSettings(&settings);
}

using Kind = SceneLighting::ObjectProxy::Kind;

std::vector<std::string> gLog;

struct DoubleSpec {
  std::string name;
  Kind kind;
  U32 crc;
  U32 msPerLight = 0;
  bool loads = true;
  bool takesVector = true;  // a terrain's preLight answer for vector lights
};
std::map<SceneObject*, DoubleSpec> gSpecs;

S32 lightIndex(const LightInfo* light) {
  const LightInfoList& lights = SceneLighting::current()->getLights();
  for (U32 i = 0; i < lights.size(); i++)
    if (lights[i] == light)
      return S32(i);
  return -1;
}

class DoubleProxy : public SceneLighting::ObjectProxy {
public:
  DoubleProxy(SceneObject* obj, const DoubleSpec& spec)
      : ObjectProxy(obj, spec.kind), mSpec(spec) {}
  bool loadResources() override { return mSpec.loads; }
  void init() override { gLog.push_back(mSpec.name + " init"); }
  bool preLight(LightInfo* light) override {
    return mSpec.kind == TerrainKind && light->mType == LightInfo::Vector && mSpec.takesVector;
  }
  void light(LightInfo* light) override {
    gLog.push_back(mSpec.name + " light " + std::to_string(lightIndex(light)));
    hostAdvanceMilliseconds(mSpec.msPerLight);
  }
  void postLight(bool) override { gLog.push_back(mSpec.name + " postLight"); }
  U32 getResourceCRC() override { return mSpec.crc; }
  bool setPersistInfo(PersistInfo::PersistChunk* chunk) override {
    gLog.push_back(mSpec.name + " setPersistInfo");
    return ObjectProxy::setPersistInfo(chunk);
  }
  bool getPersistInfo(PersistInfo::PersistChunk* chunk) override {
    if (chunk->chunkType == PersistInfo::TerrainChunkType) {
      auto* t = static_cast<PersistInfo::TerrainChunk*>(chunk);
      t->lightMap = new U16[512 * 512]();
    }
    return ObjectProxy::getPersistInfo(chunk);
  }

private:
  DoubleSpec mSpec;
};

SceneLighting::ObjectProxy* createDouble(SceneObject* obj) {
  auto it = gSpecs.find(obj);
  return it == gSpecs.end() ? nullptr : new DoubleProxy(obj, it->second);
}

int gClearedLightmaps = 0;
const RelightHooks::Table kHooks = {
    createDouble,
    nullptr,
    [](SceneObject*) -> const char* { return "building.dif"; },
    nullptr,
    [](SceneObject*) { gClearedLightmaps++; },
};

// A light-set member that registers its lights for the static relight.
class TestLamp : public SimObject {
public:
  void registerLights(LightManager* lm, bool) override {
    for (U32 i = 0; i < count; i++)
      lm->qvRegisterGlobalLight(&lights[i]);
  }
  LightInfo lights[8];  // one array: the manager's address order is the index order
  U32 count = 0;
};

class Relight : public LightingTest {
protected:
  void SetUp() override {
    makeFlashUnwritable();
    LightingTest::SetUp();
    hostSetVirtualClock(TRUE);
    connection = new GameConnection;
    ASSERT_TRUE(connection->registerObject());
    connection->setMissionCRC(0xABCD);
    NetConnection::setConnectionToServer(connection);
    lamp = new TestLamp;
    ASSERT_TRUE(lamp->registerObject());
    Sim::gLightSet->addObject(lamp);
    RelightHooks::install(&kHooks);
    gSpecs.clear();
    gLog.clear();
    gClearedLightmaps = 0;
    Con::evaluate("function relightDone() { $relightDone = $relightDone + 1; }"
                  "function firstDone() { $firstDone = $firstDone + 1; }");
    Con::setIntVariable("$relightDone", 0);
    Con::setIntVariable("$firstDone", 0);
    Con::setVariable("$Client::MissionFile", "missions/test.mis");
  }
  void TearDown() override {
    NetConnection::setConnectionToServer(nullptr);
    if (connection)
      connection->deleteObject();  // and a relight still running with it
    lamp->deleteObject();
    RelightHooks::install(nullptr);
    hostSetVirtualClock(FALSE);
    LightingTest::TearDown();
  }

  void addLight(S32 type) {
    LightInfo& l = lamp->lights[lamp->count++];
    l.mType = type;
    l.mColor = ColorF{1, 1, 1, 1};
  }
  // A client object of the type given, with its double. The container lists the newest first.
  SceneObject* place(const char* name, Kind kind, U32 crc, U32 msPerLight = 0) {
    SceneObject* obj = placeBox(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)), Point3F(0, 0, 0),
                                kind == Kind::TerrainKind ? 4 : 8, true);
    gSpecs[obj] = DoubleSpec{name, kind, crc, msPerLight};
    return obj;
  }
  bool start(const char* callback = "relightDone", U32 flags = 0) {
    return SceneLighting::lightScene(StringTable->insert(callback), flags);
  }
  // Advances the sim one millisecond at a time until the relight is gone; the progress after
  // every step.
  std::vector<F32> run(U32 maxSteps = 1000) {
    std::vector<F32> progress;
    while (SceneLighting::isLighting() && progress.size() < maxSteps) {
      Sim::advanceTime(1);
      progress.push_back(Con::getFloatVariable("SceneLighting::lightingProgress"));
    }
    return progress;
  }
  static bool logged(const char* line) {
    for (const std::string& l : tappedLines())
      if (l == line)
        return true;
    return false;
  }
  // The index in gLog of an entry, or -1.
  static int at(const std::string& entry) {
    for (size_t i = 0; i < gLog.size(); i++)
      if (gLog[i] == entry)
        return int(i);
    return -1;
  }

  GameConnection* connection = nullptr;
  TestLamp* lamp = nullptr;
};

TEST_F(Relight, VectorLightsInTheFirstPassAllOthersInTheSecondWithTheTablesProgress) {
  addLight(LightInfo::Point);
  addLight(LightInfo::Vector);
  addLight(LightInfo::Point);
  place("terrain", Kind::TerrainKind, 11);
  place("a", Kind::InteriorKind, 12);
  place("b", Kind::InteriorKind, 13);  // listed first: the newest
  tapOn();
  ASSERT_TRUE(start());
  const std::vector<F32> progress = run();
  const std::vector<std::string> expected = {
      "b init", "a init", "terrain init",
      // first pass: the vector light on the terrain alone
      "terrain light 1",
      // second pass, in container order; the terrain skips its vector light
      "b light 0", "b light 1", "b light 2", "b postLight", "a light 0", "a light 1", "a light 2",
      "a postLight", "terrain light 0", "terrain light 2", "terrain postLight"};
  EXPECT_EQ(gLog, expected);
  const F32 s = 1.0f / 18.0f;  // 3 lights x 3 objects, over two passes
  const std::vector<F32> table = {0,         0,         0,         0,         3 * s,
                                  4 * s,     5 * s,     5 * s,     5 * s,     5 * s,
                                  5 * s,     0.5f,      0.5f,      0.5f + 2 * s, 0.5f + 5 * s,
                                  0.5f + 8 * s, 0.5f + 8 * s, 1.0f,      0};
  ASSERT_EQ(progress.size(), table.size()) << "one step a sim millisecond";
  for (size_t i = 0; i < table.size(); i++)
    EXPECT_NEAR(progress[i], table[i], 1e-6) << "after step " << i + 1;
  EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
  EXPECT_EQ(gClearedLightmaps, 2) << "each interior's light maps cleared at the start";
  for (const char* line :
       {"Morvane Gaming Lighting Pack", "Starting scene lighting...",
        "  Starting QVE based scene lighting...", "    Lighting with light #2 (QVE vector light)...",
        "      Lighting interior object 1 of 3 (building.dif)...", "      Lighting object 3 of 3...",
        "      Object lighting complete (0.000 seconds)",
        "  QVE based scene lighting complete (0.000 seconds)",
        "  Starting Morvane Gaming Lighting Pack scene lighting...",
        "    Lighting interior object 2 of 3 (building.dif)...", "    Lighting object 3 of 3...",
        "    Object lighting complete (0.000 seconds)",
        "  Morvane Gaming Lighting Pack scene lighting complete (0.000 seconds)",
        "SceneLighting::light: unable to persist lighting!", "Total light map memory: 0.000M",
        "Scene lighting complete (0.000 seconds)", "//-----------------------------------------------"})
    EXPECT_TRUE(logged(line)) << line;
}

TEST_F(Relight, WithoutVectorLightsTheFirstPassLightsNothingAndProgressStaysZero) {
  addLight(LightInfo::Point);
  addLight(LightInfo::Spot);
  place("terrain", Kind::TerrainKind, 11);
  ASSERT_TRUE(start());
  const std::vector<F32> progress = run();
  // 0, 6, 7, 7, 7 -> 8, 8 -> 2: the first pass's six steps leave it at 0.
  for (size_t i = 0; i < 6; i++)
    EXPECT_EQ(progress[i], 0.0f) << "step " << i + 1;
  EXPECT_EQ(gLog, (std::vector<std::string>{"terrain init", "terrain light 0", "terrain light 1",
                                            "terrain postLight"}));
}

// The budget is tested before every light, the first included: 6 lights of 100 ms take two
// steps (five in the first, whose fifth ends at 500 ms).
TEST_F(Relight, SixHundredMillisecondsOfLightsSplitOverTwoSteps) {
  for (int i = 0; i < 6; i++)
    addLight(LightInfo::Point);
  place("a", Kind::InteriorKind, 12, 100);
  tapOn();
  ASSERT_TRUE(start());
  std::vector<size_t> lightsPerStep;
  while (SceneLighting::isLighting()) {
    const size_t before = gLog.size();
    Sim::advanceTime(1);
    size_t lit = 0;
    for (size_t i = before; i < gLog.size(); i++)
      lit += gLog[i].find(" light ") != std::string::npos;
    if (lit)
      lightsPerStep.push_back(lit);
  }
  EXPECT_EQ(lightsPerStep, (std::vector<size_t>{5, 1}));
  EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
  // Durations are real milliseconds / 1000.
  EXPECT_TRUE(logged("    Object lighting complete (0.600 seconds)"));
  EXPECT_TRUE(logged("Scene lighting complete (0.600 seconds)"));
}

TEST_F(Relight, ARestartDropsTheFirstCallbackAndADeletedObjectIsSkipped) {
  addLight(LightInfo::Vector);
  addLight(LightInfo::Point);
  place("terrain", Kind::TerrainKind, 11);
  SceneObject* doomed = place("a", Kind::InteriorKind, 12);
  tapOn();
  ASSERT_TRUE(start("firstDone"));
  run(3);
  ASSERT_TRUE(start("relightDone"));
  EXPECT_TRUE(logged("SceneLighting:: forcing restart of lighting!"));
  run(3);  // codes 0, 6, 7: the first pass has listed the interior
  doomed->deleteObject();
  run();
  EXPECT_EQ(Con::getIntVariable("$firstDone"), 0) << "a restarted relight gets no callback";
  EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
  EXPECT_TRUE(logged("   SceneLighting:: missing sceneobject on light start"));
  EXPECT_EQ(at("a light 1"), -1) << "the deleted interior is left out of the second pass";
  EXPECT_NE(at("terrain light 1"), -1);
}

TEST_F(Relight, DeletingTheConnectionDeletesTheRelightWithoutCallback) {
  addLight(LightInfo::Point);
  place("a", Kind::InteriorKind, 12);
  ASSERT_TRUE(start());
  run(2);
  NetConnection::setConnectionToServer(nullptr);
  connection->deleteObject();
  connection = nullptr;
  EXPECT_FALSE(SceneLighting::isLighting());
  EXPECT_FALSE(SceneLightingHooks::isLighting());
  Sim::advanceTime(10);
  EXPECT_EQ(Con::getIntVariable("$relightDone"), 0);
}

TEST_F(Relight, ObjectsWithoutValidationOrResourcesAreSkipped) {
  addLight(LightInfo::Point);
  place("zero", Kind::InteriorKind, 0);
  SceneObject* unloadable = place("unloadable", Kind::InteriorKind, 5);
  gSpecs[unloadable].loads = false;
  tapOn();
  EXPECT_FALSE(start()) << "no proxy left: finished at once";
  EXPECT_TRUE(logged("Failed to calculate validation info for object.  Skipped."));
  EXPECT_TRUE(logged("Failed to load resources for object.  Skipped."));
  EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
}

TEST_F(Relight, StaticShapesAreTheTerrainsShadowCasters) {
  TSStatic tsStatic;
  StaticShape staticShape;
  LitBox box(Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1)));
  EXPECT_TRUE(SceneLighting::qvIsCorrectStaticObjectType(&tsStatic));
  EXPECT_TRUE(SceneLighting::qvIsCorrectStaticObjectType(&staticShape));
  EXPECT_FALSE(SceneLighting::qvIsCorrectStaticObjectType(&box));
  EXPECT_FALSE(SceneLighting::qvIsCorrectStaticObjectType(nullptr));
}

// A unit box from z 1 to 2 over [0, 1]^2 shadows the terrain's tree: straight down its
// footprint, at 45 degrees along +x the strip [1, 3] x [0, 1] (the faces turned away from the
// light add nothing); a null proxy or a point light adds nothing (an empty tree lights
// nothing).
TEST_F(Relight, AStaticShapesFacesTowardTheSunShadowTheTerrainsTree) {
  Con::evaluate("new TestSceneBox(Caster) { box = \"0 0 1 1 1 2\"; };");
  SceneObject* caster = nullptr;
  ASSERT_TRUE(Sim::findObject("Caster", caster));
  struct Case {
    const char* name;
    Point3F direction;
    S32 type;
    bool proxy;
    F32 lit;  // of the ground square [-0.5, 3.5] x [-0.5, 1.5], area 8
  } cases[] = {
      {"straight down", Point3F(0, 0, -1), LightInfo::Vector, true, 7.0f},
      {"45 degrees", Point3F(1, 0, -1), LightInfo::Vector, true, 6.0f},
      {"no proxy", Point3F(0, 0, -1), LightInfo::Vector, false, 0.0f},
      {"a point light", Point3F(0, 0, -1), LightInfo::Point, true, 0.0f},
  };
  for (const Case& c : cases) {
    ShadowVolumeBSP bsp;
    LightInfo light;
    light.mType = c.type;
    light.mDirection = c.direction;
    light.mDirection.normalize();
    SceneLighting::addStatic(c.proxy ? &bsp : nullptr, &bsp, caster, &light, -1);
    EXPECT_EQ(bsp.root == nullptr, c.lit == 0.0f) << c.name;
    ShadowVolumeBSP::SVPoly* ground = bsp.createPoly();
    const Point3F corners[4] = {Point3F(-0.5f, -0.5f, 0), Point3F(3.5f, -0.5f, 0),
                                Point3F(3.5f, 1.5f, 0), Point3F(-0.5f, 1.5f, 0)};
    for (const Point3F& p : corners)
      ground->mWinding[ground->mWindingCount++] = p;
    ground->mPlane = PlaneF(0, 0, 1, 0);
    EXPECT_NEAR(bsp.getClippedSurfaceArea(bsp.root, ground), c.lit, 1e-4f) << c.name;
  }
}

TEST_F(Relight, CacheNameCutsAtTheFirstMisAnywhere) {
  char name[SceneLighting::CacheNameSize];
  const struct {
    const char* mission;
    const char* cache;
  } cases[] = {{"missions/test.mis", "missions/test.ml"},
               {"missions/a.mission/b.mis", "missions/a.ml"},
               {"missions/plain", "missions/plain.ml"},
               {"", ".ml"}};
  for (const auto& c : cases) {
    SceneLighting::makeCacheFileName(c.mission, name);
    EXPECT_STREQ(name, c.cache) << c.mission;
  }
}

// ---- The cache -----------------------------------------------------------------------------------

class RelightCache : public Relight {
protected:
  void SetUp() override {
    Relight::SetUp();
    ztest::startEngineBasics();  // the PNG codec's scratch memory
    disc = new ztest::TempDisc;
  }
  void TearDown() override {
    if (ResourceManager)
      ResManager::destroy();
    delete disc;
    Relight::TearDown();
  }
  // tools/mlWriter.py writes missions/test.ml, then the disc is mounted.
  void writeCache(const std::string& args) {
    ASSERT_EQ(system(("mkdir -p '" + disc->path("missions") + "' && " KALVO_TEST_PYTHON " '" +
                      KALVO_SOURCE_DIR + "/tools/mlWriter.py' disc '" +
                      disc->path("missions/test.ml") + "' " + args)
                         .c_str()),
              0);
    disc->mount();
    ResManager::create();
  }
  ztest::TempDisc* disc = nullptr;
};

TEST_F(RelightCache, AToolWrittenCacheLoadsAndFinishesAtOnce) {
  addLight(LightInfo::Vector);
  place("terrain", Kind::TerrainKind, 0x77);
  writeCache("0xABCD 0x77");
  tapOn();
  EXPECT_FALSE(start()) << "loaded: no stepped relight";
  EXPECT_TRUE(logged(" Successfully loaded mission lighting file: 'missions/test.ml'"));
  EXPECT_EQ(gLog, (std::vector<std::string>{"terrain setPersistInfo"}));
  EXPECT_EQ(Con::getIntVariable("$relightDone"), 1);
}

TEST_F(RelightCache, AnUnusableCacheGivesItsLineAndRelights) {
  addLight(LightInfo::Vector);
  const struct {
    const char* args;
    U32 objects;
    const char* line;
  } cases[] = {{"0x1111 0x77", 1, "loadPersistInfo: failed verifyMissionInfo"},
               {"0xABCD 0x77 --version 16", 1, "loadPersistInfo: failed to read stream"},
               {"0xABCD 0x77", 2, "loadPersistInfo: size mismatch"},
               {"0xABCD 0x78", 1, "loadPersistInfo: invalid chunk 0"},
               {"0xABCD", 1, "loadPersistInfo: size mismatch"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    gSpecs.clear();
    place("terrain", Kind::TerrainKind, 0x77);
    if (c.objects == 2)
      place("a", Kind::InteriorKind, 0x99);
    writeCache(c.args);
    tapOn();
    EXPECT_TRUE(start()) << "relit";
    EXPECT_TRUE(logged(c.line));
    EXPECT_TRUE(logged(" failed to load mission lighting file: 'missions/test.ml'"));
    run();
    EXPECT_EQ(at("terrain setPersistInfo"), -1) << "no chunk applied";
    ResManager::destroy();
    for (auto& [obj, spec] : gSpecs)
      obj->deleteObject();
  }
  gSpecs.clear();
  place("terrain", Kind::TerrainKind, 0x77);
  writeCache("0x1111 0x77");
  tapOn();
  EXPECT_FALSE(start("relightDone", SceneLighting::CacheOnly));
  EXPECT_TRUE(logged("Failed to load mission lighting!"));
}

// An unwritable name (every name on the disc and, here, in flash; one with ".." is refused before
// trying) still completes with the callback.
TEST_F(RelightCache, AnUnwritableCacheStillCompletes) {
  disc->mount();
  ResManager::create();
  addLight(LightInfo::Point);
  place("a", Kind::InteriorKind, 12);
  for (const char* mission : {"missions/test.mis", "../../outside/test.mis"}) {
    Con::setVariable("$Client::MissionFile", mission);
    Con::setIntVariable("$relightDone", 0);
    tapOn();
    ASSERT_TRUE(start("relightDone", SceneLighting::ForceWritable));
    run();
    EXPECT_TRUE(logged("SceneLighting::light: unable to persist lighting!")) << mission;
    EXPECT_EQ(Con::getIntVariable("$relightDone"), 1) << mission;
  }
}

// The engine writer's bytes, read back by the relight from a memory stream.
TEST_F(RelightCache, TheEngineWritersBytesLoadBack) {
  addLight(LightInfo::Point);
  place("terrain", Kind::TerrainKind, 0x77);
  place("a", Kind::InteriorKind, 0x99);
  ASSERT_TRUE(start("relightDone", SceneLighting::ForceAlways));
  std::vector<U8> buffer(1 << 20);
  MemStream out(U32(buffer.size()), buffer.data());
  ASSERT_TRUE(SceneLighting::current()->writePersistInfo(out));
  gLog.clear();
  MemStream in(out.getPosition(), buffer.data(), true, false);
  EXPECT_TRUE(SceneLighting::current()->loadPersistInfo(in));
  EXPECT_EQ(gLog, (std::vector<std::string>{"a setPersistInfo", "terrain setPersistInfo"}));
}

}  // namespace
