/*
 * A global gtest environment, registered during static initialisation, runs its set-up once,
 * before the first test. Each fixture then empties the shared line list before it installs the
 * print tap, so lines printed while the sim starts count for that test.
 */
#include "kalvoTestEnv.h"

#include "core/frameAllocator.h"
#include "core/stringTable.h"

std::vector<std::string> KalvoTest::smLines;

namespace {

class KalvoEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    FrameAllocator::startUp(FrameAllocator::DefaultSize);
    Con::init();
  }
};

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new KalvoEnvironment);

}  // namespace

void KalvoTest::SetUp() {
  smLines.clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { smLines.push_back(line); });
  Sim::init();
}

void KalvoTest::TearDown() {
  Sim::shutdown();
  Con::setPrintTap(nullptr);
}

bool KalvoTest::printed(const char* part) {
  for (const std::string& line : smLines)
    if (line.find(part) != std::string::npos)
      return true;
  return false;
}
