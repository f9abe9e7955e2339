/*
 * Registers a global test environment whose set-up creates the string table before the console
 * starts using it.
 */
#include "objectsTestEnv.h"

#include "core/stringTable.h"

namespace {

class ObjectsEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
  }
};

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new ObjectsEnvironment);

}  // namespace
