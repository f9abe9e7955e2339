// The loading heartbeat on the virtual clock, and the wrist-strap reminder's picture choice and
// header checks. The reminder's loop, timings and drawing are checked end to end through the
// program (tests/src/shell/CMakeLists.txt, strapDisc).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/host/host.h"
#include "sdk/os/os.h"
#include "shell/strapReminder.h"
#include "shellTestGame.h"

namespace {

void advanceMs(U32 ms) { hostAdvanceTicks(OSTime(ms) * (OS_TIMER_CLOCK / 1000)); }

S32 beats() { return dAtoi(Con::getVariable("$Beat::count")); }

class HeartBeatTest : public ::testing::Test {
protected:
  void SetUp() override {
    startShellOnce();
    // Every beat reads a file through the disc stream, whose reads call the heartbeat again.
    Con::evaluate(
        "function updateLoadingBar() {"
        "  $Beat::count++; $Beat::depth++;"
        "  if ($Beat::depth > $Beat::deepest) $Beat::deepest = $Beat::depth;"
        "  %f = new FileObject(); %f.openForRead(\"main.cs\"); %f.readLine(); %f.delete();"
        "  $Beat::depth--; }"
        "$Beat::count = 0; $Beat::depth = 0; $Beat::deepest = 0;");
    Con::evaluate("enableHeartBeat();");
  }
  void TearDown() override { Con::evaluate("disableHeartBeat();"); }
};

TEST_F(HeartBeatTest, CatchesUpAfterAStallThenWaitsForMoreThan500Ms) {
  // {milliseconds the clock moves before the call, beats counted after it}
  struct Step {
    U32 advance;
    S32 beats;
  };
  const Step steps[] = {
      {500, 0},                      // exactly 500 ms after enabling: nothing
      {1501, 1}, {0, 2}, {0, 3}, {0, 4},  // 2,001 ms: four beats, each 500 ms on
      {0, 4},                        // the last beat is at 2,000, the clock at 2,001
      {499, 4},                      // exactly 500 ms past the advanced beat: nothing
      {1, 5},                        // 501 ms past it: one beat
      {0, 5},
  };
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
    advanceMs(steps[i].advance);
    HeartBeat();
    EXPECT_EQ(steps[i].beats, beats()) << "step " << i;
  }
  EXPECT_EQ(1, dAtoi(Con::getVariable("$Beat::deepest"))) << "a beat ran inside a beat";
}

TEST_F(HeartBeatTest, DisabledNeverBeats) {
  Con::evaluate("disableHeartBeat();");
  advanceMs(5000);
  HeartBeat();
  EXPECT_EQ(0, beats());
}

TEST(StrapReminder, PictureByLanguageWithEnglishOutsideOneToSix) {
  const struct {
    S32 language;
    const char* word;
  } cases[] = {{1, "English"}, {2, "German"}, {3, "French"}, {4, "Spanish"}, {5, "Italian"},
               {6, "Dutch"},   {0, "English"}, {7, "English"}, {-1, "English"}, {255, "English"}};
  for (const auto& c : cases) {
    const std::string expected = std::string("strap/EU/strapA_640x480_") + c.word + ".bmp";
    EXPECT_EQ(expected, strapPictureName(c.language)) << "language " << c.language;
  }
}

// A reminder picture's headers: 640 x 480, 24 bits, no compression, pixels at `offset`.
std::vector<U8> bitmap(U32 offset, U32 pixelBytes = 640 * 480 * 3) {
  std::vector<U8> f(offset + pixelBytes, 0);
  auto put32 = [&](U32 at, U32 v) {
    for (int i = 0; i < 4; i++)
      f[at + i] = U8(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, U32(f.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, 640);
  put32(22, 480);
  f[26] = 1;
  f[28] = 24;
  return f;
}

TEST(StrapReminder, PixelsFromTheDataOffsetOfTheOneLayoutDrawn) {
  struct Case {
    const char* what;
    std::vector<U8> file;
    S32 pixelsAt;  // -1: refused
  };
  std::vector<Case> cases;
  cases.push_back({"data at 54", bitmap(54), 54});
  cases.push_back({"data at 56, two bytes of padding", bitmap(56), 56});
  cases.push_back({"data at 1078, after a palette-sized gap", bitmap(1078), 1078});
  cases.push_back({"one pixel byte short", bitmap(54, 640 * 480 * 3 - 1), -1});
  auto offsetPast = bitmap(54);
  offsetPast[10] = 0x38;  // offset 56 with the pixels of offset 54: the last two bytes missing
  cases.push_back({"data offset past what the file holds", offsetPast, -1});
  auto hugeOffset = bitmap(54);
  memset(&hugeOffset[10], 0xFF, 4);  // offset + size wraps a 32-bit sum
  cases.push_back({"data offset near 4 GiB", hugeOffset, -1});
  auto field = [&](const char* what, U32 at, U8 value) {
    auto f = bitmap(54);
    f[at] = value;
    cases.push_back({what, f, -1});
  };
  field("width 641", 18, 0x81);
  field("height 481", 22, 0xE1);
  auto topDown = bitmap(54);
  const U8 minus480[4] = {0x20, 0xFE, 0xFF, 0xFF};
  memcpy(&topDown[22], minus480, 4);
  cases.push_back({"height -480 (rows top-down)", topDown, -1});
  field("32 bits", 28, 32);
  field("8 bits", 28, 8);
  field("run-length compressed", 30, 1);
  const auto whole = bitmap(54);
  cases.push_back({"only the file header", std::vector<U8>(whole.begin(), whole.begin() + 14), -1});
  cases.push_back({"empty", {}, -1});
  for (const auto& c : cases) {
    const U8* pixels = strapBitmapPixels(c.file.data(), U32(c.file.size()));
    if (c.pixelsAt < 0)
      EXPECT_EQ(nullptr, pixels) << c.what;
    else
      EXPECT_EQ(c.file.data() + c.pixelsAt, pixels) << c.what;
  }
}

}  // namespace
