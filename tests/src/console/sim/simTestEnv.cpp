#include "simTestEnv.h"

#include "core/stringTable.h"

PrintCapture* PrintCapture::current = nullptr;

static void captureTap(ConsoleLogEntry::Level, const char* line) {
  if (PrintCapture::current)
    PrintCapture::current->lines.push_back(line);
}

PrintCapture::PrintCapture() {
  current = this;
  Con::setPrintTap(captureTap);
}

PrintCapture::~PrintCapture() {
  Con::setPrintTap(nullptr);
  current = nullptr;
}

namespace {

class SimEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
  }
};

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new SimEnvironment);

}  // namespace
