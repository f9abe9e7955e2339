#include "arrayfileTestEnv.h"

#include "console/arrayObject.h"
#include "console/fileObject.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace aftest {

namespace {

ztest::TempDisc* gDisc = nullptr;
class ArrayFileEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ztest::startEngineBasics();
    gDisc = new ztest::TempDisc;
    gDisc->mount();
    Con::init();
    Platform::initConsole();
    ResManager::create();
  }
  void TearDown() override {
    ResManager::destroy();
    Con::shutdown();
    delete gDisc;
  }
};

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new ArrayFileEnvironment);

}  // namespace

ztest::TempDisc& disc() { return *gDisc; }

}  // namespace aftest
