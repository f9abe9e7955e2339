// The relight's interior proxy on client copies of tools/difWriter.py's two-room building (with
// its static meshes), over the interior tests' disc, resource manager, texture manager and GL-like
// device: which lights are taken and which surfaces they reach, the spread of the records over
// the light calls, vertex normals by file version, the sheets only reached surfaces duplicate, the
// interior chunk's round trip and its refusals, and the building as a terrain shadow caster.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <string.h>
#include <vector>

#include "../graphics/deviceStart.h"
#include "../interior/instanceWorld.h"
#include "../interior/interiorFixtures.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "graphics/textureHandle.h"
#include "interior/interiorInstance.h"
#include "interior/interiorLMManager.h"
#include "interior/strukonSimpleMesh.h"
#include "lighting/lightManager.h"
#include "lighting/lightingModels.h"
#include "lighting/relightProxies.h"
#include "lighting/shadowObjects.h"
#include "scene/sceneGraph.h"
#include "terrain/sun.h"

namespace {

using InteriorProxy = SceneLighting::InteriorProxy;
using itest::ToolFiles;

class GhostInstance : public InteriorInstance {
public:
  GhostInstance() { mNetworkFlags |= GhostFlag; }
};

class InteriorProxyTest : public itest::InteriorTest {
protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (!started) {
      itest::startInstanceSuite();
      ASSERT_EQ(itest::runDifWriter("two-rooms meshes.dif --static-mesh"), 0);
      ASSERT_EQ(itest::runDifWriter("two-rooms old.dif --version 10"), 0);
    }
    started = true;
  }
  void SetUp() override {
    InteriorTest::SetUp();
    itest::startInstanceWorld();
    LightManager::qvLightingProfileQuality = 0;
    LightManager::qvLightingProfileAllowShadows = true;
  }
  void TearDown() override {
    itest::stopInstanceWorld();
    InteriorTest::TearDown();
  }

  // A client copy of a server instance of the file (the server copy stays registered).
  InteriorInstance* client(const char* file, const char* position = "0 0 0") {
    InteriorInstance* server = new InteriorInstance;
    server->setDataField(StringTable->insert("interiorFile"), nullptr, file);
    server->setDataField(StringTable->insert("position"), nullptr, position);
    if (!server->registerObject()) {
      delete server;
      return nullptr;
    }
    std::vector<U8> buffer(4096);
    BitStream out(buffer.data(), S32(buffer.size()));
    server->packUpdate(nullptr, InteriorInstance::InitMask, &out);
    BitStream in(buffer.data(), S32(buffer.size()));
    GhostInstance* ghost = new GhostInstance;
    ghost->unpackUpdate(nullptr, &in);
    if (!ghost->registerObject()) {
      delete ghost;
      return nullptr;
    }
    return ghost;
  }

  // The instance's own light-map copies of detail level 0.
  static std::vector<U32> ownCopies(InteriorInstance* inst) {
    std::vector<U32> out;
    Vector<TextureHandle*>& own =
        gInteriorLMManager.getHandles(inst->getDetailLevel(0)->getLMHandle(), inst->getLMHandle());
    for (U32 i = 0; i < own.size(); i++)
      if (own[i])
        out.push_back(i);
    return out;
  }
};

LightInfo theSun() {
  LightInfo l;
  l.mType = LightInfo::Vector;
  l.mDirection = Sun::lightDirection(0, 35);
  l.mColor = ColorF{0.7f, 0.5f, 0.2f, 1};
  l.mAmbient = ColorF{0.2f, 0.3f, 0.1f, 1};
  return l;
}

LightInfo staticPoint(const Point3F& pos, F32 radius) {
  LightInfo l;
  l.mType = LightInfo::SGStaticPoint;
  l.mPos = pos;
  l.mRadius = radius;
  l.mColor = ColorF{1, 0.9f, 0.8f, 1};
  l.mLightingModel = qvLightingModels::qvGetStockLightingModelName();
  return l;
}

// Runs the relight's calls for one instance: init, preLight and light with every light, postLight,
// and, as the relight's end does, drops the static meshes' occluder data the rays built.
void relight(InteriorProxy& proxy, std::vector<LightInfo*> lights) {
  ASSERT_TRUE(proxy.calcValidation());
  ASSERT_TRUE(proxy.loadResources());
  proxy.init();
  for (LightInfo* l : lights)
    proxy.preLight(l);
  for (LightInfo* l : lights)
    proxy.light(l);
  proxy.postLight(true);
  qvShadowObjects::qvClearStaticMeshBVPTData();
}

TEST_F(InteriorProxyTest, ALightReachesASurfaceByTypeSideAmbientOrAFacingVertex) {
  InteriorProxy::qvSurfaceInfo floor;
  floor.plane = PlaneF(0, 0, 1, 0);  // z = 0, facing up
  for (const Point3F& p : {Point3F(0, 0, 0), Point3F(1, 0, 0), Point3F(0, 1, 0)})
    floor.vertices.push_back({p, p, Point3F(0, 0, 1)});
  LightInfo sun = theSun();
  LightInfo above = staticPoint(Point3F(0.5f, 0.5f, 2), 10);
  LightInfo below = staticPoint(Point3F(0.5f, 0.5f, -2), 10);
  LightInfo ambient = below;
  ambient.mLocalAmbientAmount = 0.5f;
  ambient.mDoubleSidedAmbient = true;
  LightInfo tinyAmbient = ambient;
  tinyAmbient.mLocalAmbientAmount = 0.0039f;
  EXPECT_FALSE(InteriorProxy::lightReaches(floor, &sun)) << "an inside surface";
  floor.outsideVisible = true;
  EXPECT_TRUE(InteriorProxy::lightReaches(floor, &sun));
  EXPECT_TRUE(InteriorProxy::lightReaches(floor, &above));
  EXPECT_FALSE(InteriorProxy::lightReaches(floor, &below)) << "behind the surface";
  EXPECT_TRUE(InteriorProxy::lightReaches(floor, &ambient)) << "double-sided ambient";
  EXPECT_FALSE(InteriorProxy::lightReaches(floor, &tinyAmbient)) << "ambient below 1/255";
  floor.vertices[1].qvNormal.set(0, 0, -1);
  EXPECT_TRUE(InteriorProxy::lightReaches(floor, &below)) << "a vertex normal facing it";
}

TEST_F(InteriorProxyTest, RecordsAreSpreadOverTheLightsAndTheLastTakesTheRest) {
  InteriorInstance* inst = client("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  InteriorProxy proxy(inst);
  LightInfo a = staticPoint(Point3F(5, 5, 2), 30), b = staticPoint(Point3F(15, 5, 2), 30);
  proxy.preLight(&a);
  proxy.preLight(&b);
  ASSERT_EQ(proxy.lights.size(), 2u);
  // Three records that light nothing (no rectangle).
  for (InteriorProxy::qvSurfaceInfo* s : proxy.surfaces)
    delete s;
  proxy.surfaces.clear();
  for (int i = 0; i < 3; i++)
    proxy.surfaces.push_back(new InteriorProxy::qvSurfaceInfo);
  proxy.surfacesPerLight = 3 / 2;
  proxy.light(&a);
  EXPECT_EQ(proxy.currentSurface, 1u);
  proxy.light(&b);
  EXPECT_EQ(proxy.currentSurface, 3u);
}

// The sun and a static point light in room 1: records for every surface and static-mesh
// primitive; only sheets that some lit record sits on become the instance's copies; a light
// nothing can reach is refused and leaves the base sheets shared.
TEST_F(InteriorProxyTest, OnlyReachedSurfacesDuplicateTheirSheets) {
  InteriorInstance* inst = client("meshes.dif");
  ASSERT_NE(inst, nullptr);
  Interior* level = inst->getDetailLevel(0);
  U32 primitives = 0;
  for (U32 m = 0; m < level->getStaticMeshCount(); m++)
    primitives += level->getStaticMesh(m)->primitives.size();
  {
    InteriorProxy proxy(inst);
    LightInfo far = staticPoint(Point3F(5000, 5000, 5000), 5);
    relight(proxy, {&far});
    EXPECT_TRUE(proxy.lights.empty());
    EXPECT_TRUE(proxy.surfaces.empty());
    EXPECT_TRUE(ownCopies(inst).empty());
    EXPECT_EQ(inst->getVertexColorsNormal(0)->size(), level->windings.size())
        << "vertex colours rebuilt all the same";
  }
  InteriorProxy proxy(inst);
  LightInfo sun = theSun();
  LightInfo lamp = staticPoint(Point3F(5, 5, 2), 30);
  relight(proxy, {&sun, &lamp});
  ASSERT_EQ(proxy.lights.size(), 2u);
  EXPECT_EQ(proxy.surfaces.size(), level->getSurfaceCount() + primitives);
  EXPECT_EQ(proxy.currentSurface, proxy.surfaces.size());
  // The sheets of records some light reaches, against the copies made.
  std::vector<U32> reached;
  for (const InteriorProxy::qvSurfaceInfo* s : proxy.surfaces) {
    if (s->interior != level)
      continue;
    bool any = false;
    for (LightInfo* l : proxy.lights)
      any = any || InteriorProxy::lightReaches(*s, l);
    if (any && std::find(reached.begin(), reached.end(), s->lightMapIndex) == reached.end())
      reached.push_back(s->lightMapIndex);
  }
  std::sort(reached.begin(), reached.end());
  const std::vector<U32> copies = ownCopies(inst);
  EXPECT_FALSE(copies.empty());
  for (U32 c : copies)
    EXPECT_NE(std::find(reached.begin(), reached.end(), c), reached.end()) << "sheet " << c;
  EXPECT_LT(copies.size(), gInteriorLMManager.getNumLightmaps(level->getLMHandle()) + 1);
}

// Lexel placement from the tex-gens: on a moved, doubled building every vertex of every surface lies
// inside its light-map rectangle (border included) in lexel coordinates, and every rectangle the
// file gives fits its sheet (the border may reach past the sheet's edges). The tool's static-mesh
// tex-gens (a quarter of the sheet per unit) do not match their 8-lexel rectangles, so only the
// surfaces are placed against theirs.
TEST_F(InteriorProxyTest, EveryVertexLiesInsideItsLightMapRectangle) {
  InteriorInstance* inst = client("meshes.dif", "30 -20 4");
  ASSERT_NE(inst, nullptr);
  inst->setScale(Point3F(2, 2, 2));
  InteriorProxy proxy(inst);
  LightInfo lamp = staticPoint(Point3F(5, 5, 2), 300);
  proxy.preLight(&lamp);
  ASSERT_FALSE(proxy.surfaces.empty());
  auto dot = [](const Point3D& a, const Point3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  U32 outside = 0, checked = 0;
  for (const InteriorProxy::qvSurfaceInfo* s : proxy.surfaces) {
    EXPECT_GT(s->lightMapSize[0], 0u);
    EXPECT_TRUE(s->fitsSheet) << "surface " << s->surfaceIndex;
    if (s->surfaceIndex < 0)
      continue;
    const Point3D& S = s->lexelStepS;
    const Point3D& T = s->lexelStepT;
    const F64 ss = dot(S, S), st = dot(S, T), tt = dot(T, T), det = ss * tt - st * st;
    ASSERT_GT(det, 0.0);
    for (const qvPlanarLightMap::qvSmoothingVert& v : s->vertices) {
      const Point3D d = Point3D(v.qvPosition.x, v.qvPosition.y, v.qvPosition.z) - s->lexelOrigin;
      const F64 ds = dot(d, S), dt = dot(d, T);
      const F64 a = (ds * tt - dt * st) / det, b = (dt * ss - ds * st) / det;
      checked++;
      if (a < -0.01 || b < -0.01 || a > s->lightMapSize[0] + 0.01 || b > s->lightMapSize[1] + 0.01)
        outside++;
    }
  }
  EXPECT_GT(checked, 100u);
  EXPECT_EQ(outside, 0u);
}

// Rectangles from the file past their sheet are not lit, with one warning naming the file.
TEST_F(InteriorProxyTest, RectanglesPastTheSheetAreSkippedWithOneWarning) {
  InteriorInstance* inst = client("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  Interior* level = inst->getDetailLevel(0);
  for (U32 i = 0; i < 3; i++)
    level->surfaces[i].mapOffsetX = 1000;
  level->surfaces[3].mapSizeY = 0xFFFFFFF0u;
  itest::tapOn();
  InteriorProxy proxy(inst);
  LightInfo sun = theSun();
  LightInfo lamp = staticPoint(Point3F(5, 5, 2), 300);
  relight(proxy, {&sun, &lamp});
  U32 warnings = 0;
  for (const std::string& line : itest::printed())
    warnings += line.find("two-rooms.dif: light map rectangle of surface 0 outside") != std::string::npos;
  EXPECT_EQ(warnings, 1u) << itest::printedText();
  for (U32 i = 0; i < 4; i++)
    EXPECT_FALSE(proxy.surfaces[i]->fitsSheet);
  EXPECT_TRUE(proxy.surfaces[4]->fitsSheet);
}

// Vertex normals: from the file from version 11 on (a changed stored normal shows), the plane's
// before.
TEST_F(InteriorProxyTest, VertexNormalsComeFromTheFileFromVersionElevenOnElseThePlane) {
  struct Case {
    const char* file;
    bool fromFile;
  } cases[] = {{"two-rooms.dif", true}, {"old.dif", false}};
  for (const Case& c : cases) {
    InteriorInstance* inst = client(c.file);
    ASSERT_NE(inst, nullptr) << c.file;
    Interior* level = inst->getDetailLevel(0);
    for (Point3F& n : level->normals)
      n.set(0.6f, 0.0f, 0.8f);
    InteriorProxy proxy(inst);
    LightInfo lamp = staticPoint(Point3F(5, 5, 2), 30);
    proxy.preLight(&lamp);
    ASSERT_FALSE(proxy.surfaces.empty()) << c.file;
    U32 marked = 0, plane = 0, total = 0;
    for (const InteriorProxy::qvSurfaceInfo* s : proxy.surfaces)
      for (const qvPlanarLightMap::qvSmoothingVert& v : s->vertices) {
        total++;
        marked += (v.qvNormal - Point3F(0.6f, 0, 0.8f)).len() < 1e-5f;
        plane += (v.qvNormal - Point3F(s->plane.x, s->plane.y, s->plane.z)).len() < 1e-5f;
      }
    EXPECT_EQ(marked, c.fromFile ? total : 0u) << c.file;
    if (!c.fromFile) {
      EXPECT_EQ(plane, total) << c.file;
    }
  }
}

// The interior chunk written by the proxy, through the file's writer and reader, gives a freshly
// cleared instance the same sheets and vertex colours; each mismatch is refused. The file is the
// fuzz target's "relit-interior" seed.
TEST_F(InteriorProxyTest, TheChunkRoundTripsAndEachMismatchIsRefused) {
  InteriorInstance* inst = client("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  const U32 lm = inst->getDetailLevel(0)->getLMHandle();
  PersistInfo::InteriorChunk* written = new PersistInfo::InteriorChunk;
  std::vector<std::vector<U8>> sheets;
  std::vector<U32> copies;
  Vector<ColorI> colours;
  {
    InteriorProxy proxy(inst);
    LightInfo sun = theSun();
    LightInfo lamp = staticPoint(Point3F(5, 5, 2), 30);
    relight(proxy, {&sun, &lamp});
    copies = ownCopies(inst);
    ASSERT_FALSE(copies.empty());
    for (U32 c : copies) {
      const GBitmap* b = gInteriorLMManager.getBitmap(lm, inst->getLMHandle(), c);
      sheets.emplace_back(b->getBits(0), b->getBits(0) + b->getWidth() * b->getHeight() * 3);
    }
    colours = *inst->getVertexColorsNormal(0);
    ASSERT_TRUE(proxy.getPersistInfo(written));
  }
  EXPECT_EQ(written->chunkCRC, inst->getCRC());
  PersistInfo info;
  // The mission chunk of a connection that loaded no mission, as the program's local pair has.
  PersistInfo::MissionChunk* mission = new PersistInfo::MissionChunk;
  info.chunks.push_back(mission);
  ASSERT_TRUE(SceneLighting::getMissionInfo(mission));
  info.chunks.push_back(written);
  std::vector<char> bytes(8 << 20);
  MemStream out(U32(bytes.size()), bytes.data(), false, true);
  ASSERT_TRUE(info.write(out));
  // The fuzz target's "relit-interior" seed.
  ASSERT_EQ(system("mkdir -p '" KALVO_TEST_WORK_DIR "'"), 0);
  if (FILE* f = fopen(KALVO_TEST_WORK_DIR "/relit-interior.ml", "wb")) {
    fwrite(bytes.data(), 1, out.getPosition(), f);
    fclose(f);
  }
  MemStream in(out.getPosition(), bytes.data(), true, false);
  PersistInfo back;
  ASSERT_TRUE(back.read(in));
  PersistInfo::InteriorChunk* chunk = static_cast<PersistInfo::InteriorChunk*>(back.chunks[1]);

  gInteriorLMManager.clearLightmaps(lm, inst->getLMHandle());
  inst->getVertexColorsNormal(0)->clear();
  InteriorProxy proxy(inst);
  ASSERT_TRUE(proxy.setPersistInfo(chunk));
  EXPECT_EQ(ownCopies(inst), copies);
  for (size_t i = 0; i < copies.size(); i++) {
    const GBitmap* b = gInteriorLMManager.getBitmap(lm, inst->getLMHandle(), copies[i]);
    EXPECT_TRUE(std::equal(sheets[i].begin(), sheets[i].end(), b->getBits(0))) << copies[i];
  }
  const Vector<ColorI>& now = *inst->getVertexColorsNormal(0);
  ASSERT_EQ(now.size(), colours.size());
  EXPECT_EQ(memcmp(now.address(), colours.address(), colours.size() * sizeof(ColorI)), 0);

  // Refusals, each on a fresh copy of the chunk read back.
  struct Case {
    const char* name;
    void (*spoil)(PersistInfo::InteriorChunk&);
  } cases[] = {
      {"another detail count", [](PersistInfo::InteriorChunk& c) { c.detailVertexCounts.push_back(0); }},
      {"more light maps than the level has",
       [](PersistInfo::InteriorChunk& c) { c.detailLightMapCounts[0] = 1000; }},
      {"an index past the level's light maps",
       [](PersistInfo::InteriorChunk& c) { c.detailLightMapIndices[0] = 1000; }},
      {"a bitmap of another size",
       [](PersistInfo::InteriorChunk& c) {
         delete c.lightMaps[0];
         c.lightMaps[0] = new GBitmap(3, 3, false, GBitmap::RGB);
       }},
      {"fewer bitmaps than indices",
       [](PersistInfo::InteriorChunk& c) {
         for (GBitmap* b : c.lightMaps)
           delete b;
         c.lightMaps.clear();
       }},
      {"more vertex colours counted than held",
       [](PersistInfo::InteriorChunk& c) { c.detailVertexCounts[0] += 5; }},
  };
  for (const Case& c : cases) {
    MemStream again(out.getPosition(), bytes.data(), true, false);
    PersistInfo copy;
    ASSERT_TRUE(copy.read(again));
    PersistInfo::InteriorChunk* spoilt = static_cast<PersistInfo::InteriorChunk*>(copy.chunks[1]);
    c.spoil(*spoilt);
    EXPECT_FALSE(proxy.setPersistInfo(spoilt)) << c.name;
  }
  PersistInfo::TerrainChunk terrain;
  EXPECT_FALSE(proxy.setPersistInfo(&terrain)) << "another kind";
  SceneLighting::smUseVertexLighting = !Interior::smUseVertexLighting;
  EXPECT_FALSE(proxy.setPersistInfo(chunk)) << "another vertex-lighting mode";
  SceneLighting::smUseVertexLighting = Interior::smUseVertexLighting;
}

// As a terrain shadow caster under the sun: its outside faces toward the light fill the tree and
// the proxy's test planes (at most 8); out of the scene (in no zone, so not zone 0) and for a
// point light it adds nothing.
TEST_F(InteriorProxyTest, TheBuildingCastsOnTheTerrainOnlyFromZoneZero) {
  InteriorInstance* inst = client("two-rooms.dif");
  ASSERT_NE(inst, nullptr);
  InteriorProxy proxy(inst);
  LightInfo sun = theSun();
  {
    ShadowVolumeBSP tree;
    SceneLighting::addInterior(&tree, proxy, &sun, -1);
    EXPECT_NE(tree.root, nullptr);
    EXPECT_FALSE(proxy.terrainTestPlanes.empty());
    EXPECT_LE(proxy.terrainTestPlanes.size(), 8u);
    // Every tested plane has the building's foot shadow in front: a point just beyond the
    // building's far side (away from the sun) on the ground.
    const Box3F& box = inst->getWorldBox();
    const Point3F behind((box.min.x + box.max.x) / 2, box.min.y - 1.0f, box.min.z + 0.1f);
    for (const PlaneF& p : proxy.terrainTestPlanes)
      EXPECT_GT(p.distToPlane(behind), -0.01f);
    // The volumes face the right way: the ground just behind the building is in its shadow, the
    // ground far beside it is not.
    auto litArea = [&](F32 x0, F32 y0, F32 x1, F32 y1) {
      ShadowVolumeBSP::SVPoly* ground = tree.createPoly();
      const F32 z = box.min.z + 0.01f;
      const Point3F corners[4] = {Point3F(x0, y0, z), Point3F(x1, y0, z), Point3F(x1, y1, z),
                                  Point3F(x0, y1, z)};
      for (const Point3F& c : corners)
        ground->mWinding[ground->mWindingCount++] = c;
      ground->mPlane = PlaneF(0, 0, 1, -z);
      return tree.getClippedSurfaceArea(tree.root, ground);
    };
    const F32 midX = (box.min.x + box.max.x) / 2;
    EXPECT_LT(litArea(midX - 1, box.min.y - 3, midX + 1, box.min.y - 1), 0.01f);
    EXPECT_NEAR(litArea(box.max.x + 50, box.min.y - 3, box.max.x + 52, box.min.y - 1), 4.0f, 0.01f);
  }
  {
    ShadowVolumeBSP tree;
    LightInfo lamp = staticPoint(Point3F(5, 5, 2), 30);
    SceneLighting::addInterior(&tree, proxy, &lamp, -1);
    EXPECT_EQ(tree.root, nullptr);
  }
  inst->removeFromScene();
  ShadowVolumeBSP tree;
  SceneLighting::addInterior(&tree, proxy, &sun, -1);
  EXPECT_EQ(tree.root, nullptr) << "in no zone";
}

}  // namespace
