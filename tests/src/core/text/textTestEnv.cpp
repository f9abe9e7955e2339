// Start-up of what the text tools use: the frame allocator (3 MiB, as the game starts it).
#include <gtest/gtest.h>

#include "core/frameAllocator.h"

namespace {
class TextEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (FrameAllocator::getHighWaterMark() == 0) FrameAllocator::startUp(3 * 1024 * 1024);
  }
};
const ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new TextEnvironment);
}  // namespace
