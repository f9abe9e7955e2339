/*
 * A static initializer hands googletest an environment, which it then owns and uses to start the
 * string table, resource manager, console and chunk mappings before the tests run.
 */
#include "chunksTestEnv.h"

#include "console/chunkFile.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "platform/platform.h"

namespace {

class ChunksEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    ResManager::create();
    Con::init();
    Platform::initConsole();
    SimChunk::initChunkMappings();
  }
  void TearDown() override { ResManager::destroy(); }
};

[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new ChunksEnvironment);

}  // namespace
