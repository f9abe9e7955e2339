// The graphics reports on the debug output (standard error) and the colour and power-of-two
// helpers.
#include "graphics/wiiglReport.h"

#include "console/console.h"
#include "platform/memory.h"
#include "textureFixture.h"

namespace {

using namespace ttest;

// Runs fn and returns what it wrote to standard error. GoogleTest allows one such capture at a
// time, so calls must not be nested.
std::string stderrOf(const std::function<void()>& fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

using Reports = Textures;

TEST_F(Reports, WiiglReportCountsTexturesByFormat) {
  // The device's own textures (the default texture) are counted; the test adds a known set.
  const std::string before = stderrOf(wiiglDumpMemory);
  // Searching backwards from position 0 can only match at the start, so this checks the beginning
  // of the report.
  EXPECT_EQ(before.rfind("*** Wiigl Report ***\n\tMemory: \n\t\tTotal Display List Memory: ", 0),
            0u)
      << before;
  const char* const named[] = {"GX_TF_I4",     "GX_TF_I8",     "GX_TF_IA4", "GX_TF_IA8",
                               "GX_TF_RGB565", "GX_TF_RGB5A3", "GX_TF_RGBA8", "GX_TF_C4",
                               "GX_TF_C8",     "GX_TF_CMPR"};
  for (const char* n : named)
    EXPECT_NE(before.find(std::string("\t\tTexture Memory ") + n + ": "), std::string::npos) << n;
  // Together with the search for each name above, the count of 10 rules out a repeated or
  // additional format line.
  size_t lines = 0;
  for (size_t p = before.find("Texture Memory GX"); p != std::string::npos;
       p = before.find("Texture Memory GX", p + 1))
    ++lines;
  EXPECT_EQ(lines, 10u) << "one line per named format";

  // Reads the byte and texture counts from one format's line, skipping the format name. Both stay
  // -1 when the line is missing.
  auto countIn = [](const std::string& text, const char* fmt) {
    int bytes = -1, count = -1;
    const size_t p = text.find(std::string("Texture Memory ") + fmt + ": ");
    if (p != std::string::npos)
      sscanf(text.c_str() + p, "Texture Memory %*s %d (%d textures)", &bytes, &count);
    return std::pair<int, int>(bytes, count);
  };
  const auto rgba0 = countIn(before, "GX_TF_RGBA8");
  // Kind 1 uploads a single level, so the texture adds exactly 16 * 16 * 4 = 1024 bytes. The
  // handle must live until the second report is taken.
  TextureHandle t(nullptr, filled(16, 16, 9, GBitmap::RGBA), 1, true);
  const std::string after = stderrOf(wiiglDumpMemory);
  const auto rgba1 = countIn(after, "GX_TF_RGBA8");
  EXPECT_EQ(rgba1.second, rgba0.second + 1) << after;
  EXPECT_EQ(rgba1.first, rgba0.first + 16 * 16 * 4) << after;
}

TEST_F(Reports, HeapReportKeepsTheOtherHooksAndPrintsTheGraphicsReport) {
  WiiHeapReportHooks hooks = {};
  // Installing the graphics report must leave this hook in place, so it returns a number that is
  // easy to find in the output.
  hooks.frameAllocatorMax = [] { return U32(4321); };
  wiiSetHeapReportHooks(hooks);
  wiiglInstallHeapReport();
  const std::string out = stderrOf(wiiDumpHeap);
  EXPECT_NE(out.find("FrameAllocator max - 4321\n"), std::string::npos) << out;
  EXPECT_NE(out.find("*** Wiigl Report ***\n"), std::string::npos) << out;
  EXPECT_LT(out.find("MEM2 Heap - "), out.find("*** Wiigl Report ***")) << out;
  // The hooks are global, so they are cleared here for the tests that follow.
  wiiSetHeapReportHooks(WiiHeapReportHooks{});
}

// The two headings go to standard error and the lists to the console, so each part is captured in
// its own way.
TEST_F(Reports, LoadedResourcesFromScript) {
  TextureHandle t("tm/ui/logo", 0, false);
  const std::string out = stderrOf([] { Con::evaluate("wiiDumpLoadedResources();"); });
  const size_t res = out.find("\n\n*** Loaded Resources:\n\n");
  const size_t tex = out.find("\n*** Loaded Textures:\n\n");
  ASSERT_NE(res, std::string::npos) << out;
  ASSERT_NE(tex, std::string::npos) << out;
  EXPECT_LT(res, tex);
  // The lists themselves go to the console log, seen through the tap.
  tapOn();
  wiiDumpLoadedResources();
  tapOff();
  bool listed = false;
  // Only the start of the line is compared, as size and format follow the name. The lines outlive
  // tapOff, which does not clear them.
  for (const std::string& l : printed()) listed |= l.find("Texture: tm/ui/logo") == 0;
  EXPECT_TRUE(listed);
}

// Zero counts as a power of two and stays 0. Above 0x80000000 the next power does not fit in 32
// bits, so the result is 0.
TEST(GraphicsHelpers, PowersOfTwo) {
  struct Case {
    U32 v, next;
    bool power;
  } cases[] = {{0, 0, true},   {1, 1, true},     {2, 2, true},       {3, 4, false},
               {17, 32, false}, {32, 32, true},  {24, 32, false},    {0x80000000u, 0x80000000u, true},
               {0x80000001u, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(getNextPower2(c.v), c.next) << c.v;
    EXPECT_EQ(isPower2(c.v), c.power) << c.v;
  }
}

TEST(GraphicsHelpers, Colours) {
  struct Case {
    Colorf32 in;
    GXColor out;
  } cases[] = {
      {{1.2f, -0.1f, 0.0f, 1.0f}, {255, 0, 0, 255}},
      {{0.5f, 0.25f, 1.0f, 0.999f}, {127, 63, 255, 254}},
  };
  for (const Case& c : cases) {
    // The starting values differ from every expected channel, so a channel left unwritten would be
    // noticed.
    GXColor got = {1, 2, 3, 4};
    // Channels are limited to 0 to 1, scaled by 255 and cut, not rounded: 0.5 * 255 = 127.5 gives
    // 127, and 0.999 * 255 = 254.7 gives 254.
    GXColorSetf(&got, c.in);
    EXPECT_TRUE(GXColorEqual(got, c.out))
        << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a);
  }
  Colorf32 f;
  GXColorGetf(GXColor{255, 0, 51, 255}, &f);
  EXPECT_TRUE(Colorf32Equal(f, Colorf32{1.0f, 0.0f, 51 * (1.0f / 255.0f), 1.0f}));
  EXPECT_FALSE(Colorf32Equal(f, Colorf32{1.0f, 0.0f, 0.2f, 0.5f}));
  // The product is divided by 256, not 255, so white times white is 65025 / 256, cut to 254.
  // Likewise 128 * 128 gives 64 and 255 * 128 gives 127.
  const GXColor m = GXColorMultiply(GXColor{255, 128, 0, 255}, GXColor{255, 128, 77, 128});
  EXPECT_TRUE(GXColorEqual(m, GXColor{254, 64, 0, 127}));
  // A difference of one step in alpha alone is enough to make two colours unequal.
  EXPECT_FALSE(GXColorEqual(m, GXColor{254, 64, 0, 128}));
  EXPECT_TRUE(VecEqual(Vec{1, 2, 3}, Vec{1, 2, 3}));
  EXPECT_FALSE(VecEqual(Vec{1, 2, 3}, Vec{1, 2, 4}));
  EXPECT_TRUE(Vec4Equal(Vec4{1, 2, 3, 4}, Vec4{1, 2, 3, 4}));
  EXPECT_FALSE(Vec4Equal(Vec4{1, 2, 3, 4}, Vec4{1, 2, 3, 5}));
}

}  // namespace
