// The save profiles through the shell's deferred save set-up on a flash folder made by the test:
// fresh files keep the defaults, a whole version-2 file is loaded, and the no-space choice to
// continue without saving clears the can-save flag.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/frameAllocator.h"
#include "kalvo/kalvoProfiles.h"
#include "platform/wiiPlatform.h"
#include "sdk/host/host.h"
#include "sdk/nand/nand.h"
#include "shell/flashStream.h"
#include "shell/shellServices.h"
#include "tests/sdk/nand/nandTestFolder.h"

namespace {

std::string gHome;

class KalvoProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameAllocator::startUp(FrameAllocator::DefaultSize);  // the banner's record
    gHome = useNewNandFolder("kalvo-profiles");
    KalvoProfiles::installFlashHooks();
    memset(KalvoProfiles::smRecords, 0x5a, sizeof(KalvoProfiles::smRecords));
    // The checks not yet run and saving allowed, as at start-up: the no-space test leaves the
    // checks at 2 (continue without saving) and the can-save flag cleared.
    FlashStream::smSizeCheckState = 0;
    KalvoProfiles::smCanSave = true;
  }
  void TearDown() override {
    shellSetMessageBoxes(nullptr);
    removeNandFolder();
    FrameAllocator::shutDown();
  }
};

TEST_F(KalvoProfilesTest, FreshFilesKeepTheDefaultsAndAWholeFileLoads) {
  g_needFlashInit = true;
  flashStreamDeferredInit();
  EXPECT_FALSE(g_needFlashInit);
  EXPECT_EQ(1, FlashStream::smSizeCheckState);
  for (U32 i = 0; i < KalvoProfiles::ProfileCount; i++)
    EXPECT_EQ(0x5a, KalvoProfiles::smRecords[i][0]) << "version 0: the record stays";

  std::vector<U8> file(32768, 0);
  file[0] = 2;
  for (U32 i = 0; i < KalvoProfiles::RecordSize; i++)
    file[4 + i] = U8(i * 3 + 1);
  ASSERT_TRUE(writeHostFile(gHome + "/prof03.dat", std::string(file.begin(), file.end())));
  EXPECT_EQ(1u, KalvoProfiles::LoadProfiles());
  EXPECT_EQ(0, memcmp(KalvoProfiles::smRecords[2], file.data() + 4, KalvoProfiles::RecordSize));
  EXPECT_EQ(0x5a, KalvoProfiles::smRecords[1][0]);
  EXPECT_TRUE(KalvoProfiles::smCanSave);
}

TEST_F(KalvoProfilesTest, ContinuingWithoutSavingClearsTheCanSaveFlag) {
  hostNandSetFreeSpace(2, 100);
  static const ShellMessageBoxes yes = {[](const char*, const char*) -> S32 { return 1; },
                                        [](const char*, const char*) -> S32 { return 1; },
                                        nullptr};
  shellSetMessageBoxes(&yes);
  flashStreamDeferredInit();
  shellSetMessageBoxes(nullptr);
  EXPECT_FALSE(KalvoProfiles::smCanSave);
  EXPECT_EQ(2, FlashStream::smSizeCheckState);
  EXPECT_EQ(0x5a, KalvoProfiles::smRecords[0][0]);
}

}  // namespace
