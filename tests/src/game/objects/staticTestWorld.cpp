/*
 * Builds the world the static object tests run in. A global environment starts the device and
 * writes the shape files to a temporary disc once per run, and each test then creates its own
 * managers over that disc and drops them again. Statics are made from the disc's files by name, so
 * they need both stages done first. Settings held in static variables outlive a test and are put
 * back at its end.
 */
#include "staticTestWorld.h"

#include "../../graphics/deviceStart.h"
#include "../shapeDiscFolder.h"
#include "console/console.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "game/objects/objectShadows.h"
#include "game/objects/shadow.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "scene/lightManager.h"
#include "shapes/detailManager.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

IMPLEMENT_CONOBJECT(ClientStatic);

namespace {

ShapeDiscFolder* gDisc = nullptr;

// One 2 x 2 x 2 box standing on the origin at object details 0 and 1.
const char* const kBoxObject =
    R"("objects": [{"name": "body", "node": "root", "meshes": ["box", "box"]}],
      "meshes": {"box": {"generator": "box", "size": [2, 2, 2], "center": [0, 0, 1],
                         "material": 0}},
      "materials": [{"name": "", "flags": 3}], "nodes": [{"name": "root", "parent": null}])";

class StaticDiscEnv : public ::testing::Environment {
public:
  void SetUp() override {
    deviceStart();
    // A mark of zero is taken to mean that nothing has started the allocator yet; otherwise the
    // existing one is kept.
    if (FrameAllocator::getHighWaterMark() == 0)  // the shape reader's scratch space
      FrameAllocator::startUp(3 * 1024 * 1024);
    gDisc = new ShapeDiscFolder({"ground.dts", "ground_grass.png", "crate.dts", "crate_wood.png"});
    // Collision detail 1 with its line-of-sight detail "Los-10" (1 + 9, another letter case)
    // and a line-of-sight detail of its own, "LOS-7".
    ASSERT_TRUE(gDisc->writeShape("losCase", std::string("{") + kBoxObject + R"(,
      "details": [{"name": "d2", "size": 2},
                  {"name": "Collision-1", "objectDetail": 1, "size": -1},
                  {"name": "Los-10", "objectDetail": 1, "size": -1},
                  {"name": "LOS-7", "objectDetail": 1, "size": -1}]})"));
    // No collision detail: one line-of-sight detail.
    ASSERT_TRUE(gDisc->writeShape("losOnly", std::string("{") + kBoxObject + R"(,
      "details": [{"name": "d2", "size": 2},
                  {"name": "LOS-3", "objectDetail": 1, "size": -1}]})"));
    // Comes after the last shape is written, so that the scan covers the two generated ones as
    // well.
    hostDvdRescan();
  }
  void TearDown() override {
    delete gDisc;
    gDisc = nullptr;
  }
};

// Registered during static initialization, before the tests run; googletest owns the environment
// and deletes it.
const ::testing::Environment* const kStaticDiscEnv =
    ::testing::AddGlobalTestEnvironment(new StaticDiscEnv);

}  // namespace

void StaticWorld::SetUp() {
  GameTest::SetUp();
  ResManager::create();
  registerShapeResourceConstructor();
  registerBitmapResourceConstructors();
  ResourceManager->searchPath("base");
  TextureManager::create();
  DetailManager::init();
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  // The near plane at 1 is 2 wide over 640 pixels and 1.5 high over 480, which is 320 pixels per
  // unit both ways: a radius of 1 at distance 10 covers 32 pixels.
  dglSetFrustum(-1, 1, -0.75, 0.75, 1, 1000);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
}

void StaticWorld::TearDown() {
  GameTest::TearDown();  // the objects, with their shadows and textures, go first
  DetailManager::shutdown();
  TextureManager::destroy();
  ResManager::destroy();
  // Tests change these statics freely, and without the reset the next test would start from their
  // last values.
  Shadow::setGlobalShadowDetailLevel(1.0f);
  LightPrefs::qvDynamicShadowQuality = 0;
  qvObjectShadows::qvCurrentFade = 1.0f;
  TSShapeInstance::smDetailAdjust = 1.0f;
}

// The shape name, shadow flag and transform are set before registration, and the ghost flag
// already in the constructor, so registering sees the finished object. If it fails, the object is
// deleted here and the caller gets null.
TSStatic* StaticWorld::makeStatic(const char* file, const Point3F& position, bool client,
                                  bool receiveShadows) {
  TSStatic* obj = client ? new ClientStatic : new TSStatic;
  const std::string name = std::string("base/world/") + file;
  obj->setDataField(StringTable->insert("shapeName"), nullptr, name.c_str());
  obj->receiveShadows = receiveShadows;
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
