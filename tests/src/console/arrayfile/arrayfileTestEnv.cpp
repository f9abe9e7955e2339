#include "arrayfileTestEnv.h"

#include "console/arrayObject.h"
#include "console/fileObject.h"
#include "core/resManager.h"
#include "platform/platform.h"

namespace aftest {

namespace {

ztest::TempDisc* gDisc = nullptr;
PrintCapture* gCapture = nullptr;

void captureTap(ConsoleLogEntry::Level, const char* line) {
  if (gCapture)
    gCapture->lines.push_back(line);
}

class ArrayFileEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    arrayObjectLink();
    fileObjectLink();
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

PrintCapture::PrintCapture() {
  gCapture = this;
  Con::setPrintTap(captureTap);
}

PrintCapture::~PrintCapture() {
  Con::setPrintTap(nullptr);
  gCapture = nullptr;
}

}  // namespace aftest
