/*
 * Registers a gtest environment that creates the string table and then initialises the console
 * before any test runs.
 */
#include "simTestEnv.h"

#include "core/stringTable.h"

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
