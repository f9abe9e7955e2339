// The save banner written through FlashStream from pictures made by a test RGB5A3 encoder, each
// file checked by an independent reader (tests/src/shell/checkBanner.py, Python's struct).
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/frameAllocator.h"
#include "sdk/host/host.h"
#include "sdk/nand/nand.h"
#include "shell/flashStream.h"
#include "shell/shellServices.h"
#include "tests/sdk/nand/nandTestFolder.h"

namespace {

// A picture of the colour rule that checkBanner.py repeats, in 4 x 4 tiles of big-endian RGB5A3.
struct TestPicture {
  std::vector<U8> bytes;
  FlashPicture picture = {};
  TestPicture() = default;
  TestPicture(U32 width, U32 height, U32 seed, U32 format = 5) {
    for (U32 ty = 0; ty < height; ty += 4)
      for (U32 tx = 0; tx < width; tx += 4)
        for (U32 y = ty; y < ty + 4; y++)
          for (U32 x = tx; x < tx + 4; x++) {
            U32 r = (x * 7 + seed * 31) & 255, g = (y * 13 + seed * 17) & 255,
                b = (x + y + seed * 5) & 255;
            U32 a = (x + y + seed) % 3 ? 255 : (x * y + seed) & 255;
            U16 t = a == 255 ? U16(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))
                             : U16((a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            bytes.push_back(U8(t >> 8));
            bytes.push_back(U8(t));
          }
    picture = {width, height, format, bytes.data(), (U32)bytes.size(), nullptr};
  }
};

std::string gFile;  // host path of banner.bin

std::string check(const std::string& title, const std::string& comment, const char* flags,
                  const char* speeds, int bannerSeed, const char* iconSeeds) {
  std::string cmd = "python3 tests/src/shell/checkBanner.py '" + gFile + "' '" + title + "' '" +
                    comment + "' " + flags + " '" + speeds + "' " + std::to_string(bannerSeed) +
                    " '" + iconSeeds + "' 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char line[512];
  while (p && fgets(line, sizeof(line), p))
    out += line;
  int status = p ? pclose(p) : -1;
  return status == 0 ? "" : out + "(status " + std::to_string(status) + ")";
}

std::string fileBytes() { return readHostFile(gFile); }

class FlashBannerTest : public ::testing::Test {
 protected:
  TestPicture banner{192, 64, 1};
  TestPicture icons[8];
  FlashStream::AnimationSpeed speeds[8];

  HostSettings mSavedSettings{};
  // Other suites of this binary start the shell once, frame allocator included, and keep using
  // it: the banner tests start and stop it only when nobody else has.
  bool mOwnsFrameAllocator = false;

  void SetUp() override {
    mSavedSettings = *hostSettings();
    mOwnsFrameAllocator = FrameAllocator::getHighWaterMark() == 0;
    if (mOwnsFrameAllocator)
      FrameAllocator::startUp(FrameAllocator::DefaultSize);
    gFile = useNewNandFolder("kalvo-banner") + "/banner.bin";
    Vector<FlashStreamEntry> none;
    ASSERT_TRUE(FlashStream::init(none));  // makes banner.bin, zero-filled
    for (int i = 0; i < 8; i++) {
      icons[i] = TestPicture(48, 48, 10 + i);
      speeds[i] = FlashStream::AnimNormal;
    }
  }
  // The first `count` icons in mIcons, no picture after them.
  void iconPictures(int count) {
    for (int i = 0; i < 8; i++)
      mIcons[i] = i < count ? icons[i].picture : FlashPicture{};
  }
  FlashPicture mIcons[8];
  void TearDown() override {
    removeNandFolder();
    if (mOwnsFrameAllocator)
      FrameAllocator::shutDown();
    flashSetPictureSource(nullptr);
    hostSetSettings(&mSavedSettings);  // the language test changes the system language
    FlashStream::smSizeCheckState = 0;
    FlashStream::smEntryList.clear();
  }
};

TEST_F(FlashBannerTest, EveryFieldAtItsOffset) {
  // A 40-character title keeps 31; an empty comment is one space; speeds {0, 1, 2, 7} give the
  // codes 3, 2, 1, 2; animation mode 0 sets flag 0x10.
  const std::string title40 = "Forty characters of title text, and more";
  speeds[0] = FlashStream::AnimSlow;
  speeds[1] = FlashStream::AnimNormal;
  speeds[2] = FlashStream::AnimFast;
  speeds[3] = FlashStream::AnimationSpeed(7);
  iconPictures(8);
  U32 mark = FrameAllocator::getWaterMark();
  ASSERT_TRUE(FlashStream::writeBanner(title40.c_str(), "", banner.picture, mIcons, speeds,
                                       FlashStream::AnimBounce));
  EXPECT_EQ(mark, FrameAllocator::getWaterMark());
  EXPECT_EQ("", check(title40.substr(0, 31), " ", "0x10", "3,2,1,2,2,2,2,2", 1,
                      "10,11,12,13,14,15,16,17"));
}

TEST_F(FlashBannerTest, TheIconsEndAtTheFirstMissingOne) {
  iconPictures(2);
  ASSERT_TRUE(FlashStream::writeBanner("Gadro", "\xe9t\xe9", banner.picture, mIcons, speeds,
                                       FlashStream::AnimLoop));
  EXPECT_EQ("", check("Gadro", "\xc3\xa9t\xc3\xa9", "0", "2,2", 1, "10,11"));
}

TEST_F(FlashBannerTest, AWrongPictureWritesNothing) {
  struct Case {
    const char* what;
    TestPicture banner;
    int badIcon;  // -1: the icons are good
    FlashPicture icon;
  } cases[] = {
      {"a banner of 190 x 64", TestPicture(190, 64, 1), -1, {}},
      {"a banner of another format", TestPicture(192, 64, 1, 4), -1, {}},
      {"no banner", TestPicture(), -1, {}},
      {"an icon of 48 x 47", TestPicture(192, 64, 1), 3, icons[3].picture},
      {"an icon without texels", TestPicture(192, 64, 1), 0, {48, 48, 5, nullptr, 0, nullptr}},
  };
  cases[3].icon.height = 47;
  for (Case& c : cases) {
    iconPictures(8);
    if (c.badIcon >= 0)
      mIcons[c.badIcon] = c.icon;
    EXPECT_FALSE(FlashStream::writeBanner("Gadro", "", c.banner.picture, mIcons, speeds,
                                          FlashStream::AnimLoop))
        << c.what;
    EXPECT_EQ(std::string(61600, '\0'), fileBytes()) << c.what;
  }
}

// The deferred set-up writes the banner from the texture manager's pictures, with the title of
// the system language.
TestPicture* gPictures[9];
const FlashPictureSource kSource = {
    [](const char* name, FlashPicture* out) {
      int i = strcmp(name, "NandIcon/wii") == 0 ? 0
              : strncmp(name, "NandIcon/k3wii", 14) == 0 ? atoi(name + 14) : -1;
      if (i < 0 || i > 8)
        return false;
      *out = gPictures[i]->picture;
      return true;
    },
    [](FlashPicture* p) { *p = FlashPicture{}; },
};

TEST_F(FlashBannerTest, TheDeferredSetUpNamesTheGameInTheSystemLanguage) {
  gPictures[0] = &banner;
  for (int i = 0; i < 8; i++)
    gPictures[i + 1] = &icons[i];
  flashSetPictureSource(&kSource);
  for (auto [language, title] : {std::pair<u8, const char*>{1, "Gadro"}, {2, "Kalvo Party"}}) {
    HostSettings s = *hostSettings();
    s.language = language;
    hostSetSettings(&s);
    FlashStream::smSizeCheckState = 0;
    flashStreamDeferredInit();
    EXPECT_EQ("", check(title, " ", "0", "2,2,2,2,2,2,2,2", 1, "10,11,12,13,14,15,16,17"))
        << title;
  }
  flashSetPictureSource(nullptr);
}

}  // namespace
