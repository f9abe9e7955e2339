// The brush map object on a temporary disc of hand-written ".map" files, with a fresh sim, scene
// graphs, resource and texture managers per test: loading and its failure, the shared resource
// scaled and converted once, the object box, ray casts, collision convexes and the ghost update.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../graphics/deviceStart.h"
#include "../../net/netTestSupport.h"
#include "../mapFixtures.h"
#include "collision/concretePolyList.h"
#include "collision/convexBrush.h"
#include "console/console.h"
#include "core/bitStream.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "interior/interiorMap.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "../../core/zip/zipFixture.h"

namespace {

ztest::TempDisc* gDisc = nullptr;
HostSettings gSaved;

std::vector<std::string>& printed() {
  static std::vector<std::string> lines;
  return lines;
}
std::string printedText() {
  std::string all;
  for (const std::string& l : printed())
    all += l + "\n";
  return all;
}

// A box 0..4 in the worldspawn, a detail box at x 10..14, a portal box at x 20..24, scaled down
// by 2 by the file's geometry scale.
std::string threeBrushes() {
  return "{\n\"classname\" \"worldspawn\"\n\"geometry_scale\" \"2\"\n" +
         mtest::boxBrush("valve", 0, "[ 1 0 0 8 ] [ 0 -1 0 0 ] 0 2 1") +
         "}\n{\n\"classname\" \"detail\"\n" + mtest::boxBrush("valve", 10) +
         "}\n{\n\"classname\" \"portal\"\n" + mtest::boxBrush("valve", 20) + "}\n";
}

class MapDiscEnv : public ::testing::Environment {
public:
  void SetUp() override {
    netTestStartOnce();
    deviceStart();
    if (FrameAllocator::getHighWaterMark() == 0)
      FrameAllocator::startUp(3 * 1024 * 1024);
    gDisc = new ztest::TempDisc;
    gDisc->write("base/world/three.map", threeBrushes());
    gDisc->write("base/world/box.map", mtest::boxMap("quake"));
    std::string q3 = mtest::boxMap("quake");
    q3.replace(q3.find(" Brick 0 0 0 1 1"), 16, " ( ( 1 0 0 ) ( 0 1 0 ) ) Brick 0 0 0");
    gDisc->write("base/world/quake3.map", q3);
    gSaved = *hostSettings();
    HostSettings s = gSaved;
    snprintf(s.disc, sizeof(s.disc), "%s", gDisc->root.c_str());
    hostSetSettings(&s);
    hostDvdRescan();
  }
  void TearDown() override {
    hostSetSettings(&gSaved);
    hostDvdRescan();
    delete gDisc;
  }
};
const ::testing::Environment* const kMapDiscEnv =
    ::testing::AddGlobalTestEnvironment(new MapDiscEnv);

class InteriorMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    Sim::init();
    SceneGraph::createGraphs();
    ResManager::create();
    ResourceManager->registerExtension(".map", constructInteriorMAP);
    ResourceManager->searchPath("base");
    TextureManager::create();
    gDGLRender = false;
    printed().clear();
    Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { printed().push_back(line); });
  }
  void TearDown() override {
    Con::setPrintTap(nullptr);
    Sim::shutdown();
    SceneGraph::destroyGraphs();
    TextureManager::destroy();
    ResManager::destroy();
  }
  // A registered object of base/world/<file> at `position`; null when it was not added.
  static InteriorMap* makeMap(const char* file, const Point3F& position) {
    InteriorMap* obj = new InteriorMap;
    const std::string name = std::string("base/world/") + file;
    obj->setDataField(StringTable->insert("File"), nullptr, name.c_str());
    MatrixF mat(true);
    mat.setPosition(position);
    obj->setTransform(mat);
    if (!obj->registerObject()) {
      delete obj;
      return nullptr;
    }
    Sim::getRootGroup()->addObject(obj);
    return obj;
  }
};

TEST_F(InteriorMapTest, LoadingScalesAndConvertsTheSharedResourceOnce) {
  InteriorMap* a = makeMap("three.map", Point3F(0, 0, 0));
  ASSERT_NE(a, nullptr) << printedText();
  InteriorMapResource* res = a->getResource();
  ASSERT_EQ(res->mBrushes.size(), 3u);
  EXPECT_STREQ(a->getFilePath(), "base/world/");
  EXPECT_STREQ(a->getTexturePathway(), "base/world/");
  EXPECT_TRUE(res->mTexGensDivided);
  // Brushes in object units: the map's units halved.
  const ConvexBrush* box = res->mBrushes[0];
  EXPECT_NEAR(box->mBounds.len_x(), 2.0f, 1e-5f);
  // No texture on the disc: 16 x 16 texels; the S axis 1 / 2 per map unit, over 16 texels, times
  // the geometry scale 2; the shift over 16.
  const ConvexBrush::TexInfo& top = box->mTexInfos[0];
  EXPECT_NEAR(top.texGens[0].x, 0.5f / 16.0f * 2.0f, 1e-6f);
  EXPECT_NEAR(top.texGens[0].d, 8.0f / 16.0f, 1e-6f);
  EXPECT_NEAR(top.texGens[1].y, -1.0f / 16.0f * 2.0f, 1e-6f);
  EXPECT_EQ(top.texDiv[0], 16.0f);
  EXPECT_EQ(a->getTextureCount(), 1u);
  EXPECT_STREQ(a->getTextureName(0), "Brick");
  EXPECT_STREQ(a->getTextureName(1), "");
  EXPECT_EQ(a->getTextureSize(0).x, 0);
  // The object box: every good brush, portal included, in object units.
  const Box3F& ob = a->getObjBox();
  EXPECT_NEAR(ob.min.x, 0.0f, 1e-4f);
  EXPECT_NEAR(ob.max.x, 12.0f, 1e-4f);
  EXPECT_NEAR(ob.max.z, 1.5f, 1e-4f);

  // A second object of the same file finds it scaled and converted.
  InteriorMap* b = makeMap("three.map", Point3F(50, 0, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getResource(), res);
  EXPECT_NEAR(box->mBounds.len_x(), 2.0f, 1e-5f);
  EXPECT_NEAR(top.texGens[0].x, 0.0625f, 1e-6f);
  EXPECT_EQ(a->getBrushIndex(res->mBrushes[2]->mID), 2);
  EXPECT_EQ(a->getBrushIndex(99), -1);
}

TEST_F(InteriorMapTest, FilesThatDoNotLoadFailTheAdd) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"none.map", "Unable to load interior: base/world/none.map\n"},
      {"quake3.map",
       "The latest Quake 3 format is incompatible with this version of mapvelt. Please use an "
       "older format.\nUnable to load interior: base/world/quake3.map\n"},
  };
  for (const Case& c : cases) {
    printed().clear();
    EXPECT_EQ(makeMap(c.file, Point3F(0, 0, 0)), nullptr) << c.file;
    EXPECT_EQ(printedText(), c.message) << c.file;
  }
}

TEST_F(InteriorMapTest, RaysHitBrushesIncludingPortalsButNotAtTheirEnd) {
  InteriorMap* m = makeMap("three.map", Point3F(0, 0, 0));
  ASSERT_NE(m, nullptr);
  struct Case {
    Point3F start, end;
    bool hit;
    F32 t;
    Point3F normal;
  };
  const Case cases[] = {
      {{1, -2, 0.5f}, {1, 2, 0.5f}, true, 0.5f, {0, -1, 0}},   // the box's y = 0 face
      {{1, -2, 0.5f}, {1, 0, 0.5f}, false, 0, {0, 0, 0}},      // ends on the face: t = 1
      {{11, 1, 3}, {11, 1, -1}, true, 0.375f, {0, 0, 1}},      // the portal box's top (z 1.5)
      {{1, 1, 1.5f}, {1, 1, -1}, false, 0, {0, 0, 0}},         // starts on the top: no entry
      {{-5, 5, 0.5f}, {30, 5, 0.5f}, false, 0, {0, 0, 0}},     // beside every brush
  };
  for (const Case& c : cases) {
    RayInfo info;
    const bool hit = m->castRay(c.start, c.end, &info);
    ASSERT_EQ(hit, c.hit) << c.start.x << " " << c.start.y << " " << c.start.z << " t " << info.t;
    if (!hit)
      continue;
    EXPECT_NEAR(info.t, c.t, 1e-4f);
    EXPECT_NEAR((info.normal - c.normal).len(), 0.0f, 1e-4f);
    EXPECT_EQ(info.object, m);
    EXPECT_EQ(info.material, U32(-1));
    EXPECT_NEAR((info.point - (c.start + (c.end - c.start) * c.t)).len(), 0.0f, 1e-4f);
  }
}

TEST_F(InteriorMapTest, ConvexesForOverlappingSolidBrushesOnly) {
  InteriorMap* m = makeMap("three.map", Point3F(100, 0, 0));
  ASSERT_NE(m, nullptr);
  auto convexes = [](Convex& asker) {
    std::vector<InteriorMapConvex*> out;
    CollisionWorkingList& wl = asker.getWorkingList();
    for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl; itr = itr->wLink.mNext) {
      EXPECT_EQ(itr->mConvex->getType(), InteriorMapConvexType);
      out.push_back(static_cast<InteriorMapConvex*>(itr->mConvex));
    }
    return out;
  };
  // World box over all three brushes (x 100..112): the box and the detail brush, twice asked.
  Convex all;
  const Box3F everything(Point3F(99, -1, -1), Point3F(113, 3, 3));
  m->buildConvex(everything, &all);
  m->buildConvex(everything, &all);
  std::vector<InteriorMapConvex*> got = convexes(all);
  ASSERT_EQ(got.size(), 2u);
  std::vector<U32> brushes;
  for (InteriorMapConvex* c : got) {
    brushes.push_back(c->brushIndex);
    EXPECT_EQ(c->getObject(), m);
    EXPECT_EQ(c->support(Point3F(1, 1, 1)), Point3F(0, 0, 0));
  }
  std::sort(brushes.begin(), brushes.end());
  EXPECT_EQ(brushes, (std::vector<U32>{0, 1}));
  const Box3F world = (got[0]->brushIndex == 0 ? got[0] : got[1])->getBoundingBox();
  EXPECT_NEAR(world.min.x, 100.0f, 1e-4f);
  EXPECT_NEAR(world.max.x, 102.0f, 1e-4f);
  // Poly lists see the faces, in world space.
  ConcretePolyList polys;
  got[0]->getPolyList(&polys);
  EXPECT_EQ(polys.mPolyList.size(), 6u);
  for (const Point3F& p : polys.mVertexList)
    EXPECT_GE(p.x, 99.9f);

  // Touching only the portal brush (x 110..112): nothing; touching the box's face: the box.
  Convex portal, face;
  m->buildConvex(Box3F(Point3F(110.5f, 0, 0), Point3F(111, 1, 1)), &portal);
  EXPECT_TRUE(convexes(portal).empty());
  m->buildConvex(Box3F(Point3F(102, 0, 0), Point3F(103, 1, 1)), &face);
  got = convexes(face);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->brushIndex, 0u);
}

TEST_F(InteriorMapTest, GhostUpdateCarriesPlacementFileAndRenderMode) {
  InteriorMap server;
  MatrixF mat(Point3F(0, 0, 1.25f));
  mat.setPosition(Point3F(-12, 8, 0.5f));
  server.setTransform(mat);
  server.setScale(Point3F(1, 2, 0.5f));
  server.setDataField(StringTable->insert("File"), nullptr, "world/shed.map");

  std::vector<U8> buffer(1024);
  BitStream out(buffer.data(), S32(buffer.size()));
  server.packUpdate(nullptr, InteriorMap::PlacementMask | InteriorMap::RenderModeMask, &out);
  const S32 bits = out.getBitPosition();
  // Flag, the transform, 96 bits of scale, the name, the flag and 32 bits of render mode.
  EXPECT_GT(bits, 1 + 96 + 1 + 32);

  BitStream in(buffer.data(), S32(buffer.size()));
  InteriorMap client;
  client.unpackUpdate(nullptr, &in);
  EXPECT_EQ(in.getBitPosition(), bits);
  EXPECT_STREQ(client.getFileName(), "world/shed.map");
  EXPECT_EQ(client.getScale(), Point3F(1, 2, 0.5f));
  EXPECT_EQ(client.getRenderMode(), 0u);
  for (U32 i = 0; i < 16; i++)
    EXPECT_NEAR(client.getTransform()[i], mat[i], 1e-4f) << i;

  // Neither bit: two clear flags.
  BitStream none(buffer.data(), S32(buffer.size()));
  server.packUpdate(nullptr, 0, &none);
  EXPECT_EQ(none.getBitPosition(), 2);
}

}  // namespace
