// The AI tests' set-up (aiTestWorld.h).
#include "aiTestWorld.h"

#include "core/frameAllocator.h"
#include "game/objects/tsStatic.h"
#include "../shapeDiscFolder.h"

namespace {

// Gives the whole test run a disc folder with the buggy and tire shapes and their textures, made
// before the first test and deleted after the last, and builds the registered static shapes that
// the AI fixture hands out. The host rescans its disc once the folder is filled.
ShapeDiscFolder* gDisc = nullptr;

class AIDiscEnv : public ::testing::Environment {
public:
  void SetUp() override {
    if (FrameAllocator::getHighWaterMark() == 0)  // the shape reader's scratch space
      FrameAllocator::startUp(3 * 1024 * 1024);
    gDisc = new ShapeDiscFolder({"buggy.dts", "buggy_paint.png", "tire.dts", "tire_rubber.png"});
    hostDvdRescan();
  }
  void TearDown() override {
    delete gDisc;
    gDisc = nullptr;
  }
};

// gtest takes ownership of the environment and deletes it, so nothing here may.
const ::testing::Environment* const kAIDiscEnv = ::testing::AddGlobalTestEnvironment(new AIDiscEnv);

TSStatic* staticShape(const char* file, const Point3F& pos) {
  TSStatic* obj = new TSStatic;
  obj->setDataField(StringTable->insert("shapeName"), nullptr, file);
  MatrixF mat(true);
  mat.setColumn(3, pos);
  obj->setTransform(mat);
  EXPECT_TRUE(obj->registerObject()) << file;
  Sim::getRootGroup()->addObject(obj);
  return obj;
}

}  // namespace

TSStatic* AITest::ground() { return staticShape("base/world/ground.dts", Point3F(0, 0, 0)); }

TSStatic* AITest::crate(const Point3F& pos) { return staticShape("base/world/crate.dts", pos); }
