// The video control's pure pieces: the render mode for every TV setting, the centred movie
// rectangle and the disc path a name plays. Playback itself is checked end to end through the
// program (tests/src/kalvo/gui/CMakeLists.txt, checkVideoCtrl.py).
#include <gtest/gtest.h>

#include <string>

#include "kalvo/gui/guiVideoCtrl.h"
#include "kalvo/gui/videoPlayerTHP.h"
#include "sdk/host/host.h"

TEST(VideoPlayerTHP, RenderModeFollowsEveryTvSetting) {
  struct Case {
    HostTvFormat tv;
    BOOL progressive;
    const GXRenderModeObj* mode;
    U16 height;
  };
  const Case cases[] = {
      {HOST_TV_NTSC, FALSE, &GXNtsc480Int, 480},     {HOST_TV_NTSC, TRUE, &GXNtsc480Prog, 480},
      {HOST_TV_PAL, FALSE, &GXPal528Int, 528},       {HOST_TV_PAL, TRUE, &GXEurgb60Hz480Prog, 480},
      {HOST_TV_EURGB60, FALSE, &GXEurgb60Hz480Int, 480},
      {HOST_TV_EURGB60, TRUE, &GXEurgb60Hz480Prog, 480},
      {HOST_TV_MPAL, FALSE, &GXNtsc480Int, 480},     {HOST_TV_MPAL, TRUE, &GXNtsc480Prog, 480},
  };
  // A copy by value, since the loop changes the live settings. Every case starts from it, and the
  // checks in the loop do not end the test on failure, so the restore at the end is reached.
  const HostSettings saved = *hostSettings();
  for (const Case& c : cases) {
    HostSettings s = saved;
    s.tv = c.tv;
    s.progressive = c.progressive;
    hostSetSettings(&s);
    const GXRenderModeObj* mode = CVideoPlayerTHP::GetRenderMode();
    EXPECT_EQ(c.mode, mode) << c.tv << " " << c.progressive;
    EXPECT_EQ(640, mode->fbWidth);
    EXPECT_EQ(c.height, mode->efbHeight) << c.tv << " " << c.progressive;
  }
  hostSetSettings(&saved);
}

// The origin is half the difference between screen and movie, and the size passes through
// unchanged. A movie larger than the screen gets a negative origin: (640 - 704) / 2 = -32. Plain
// integer division would turn -1.5 into -1, so the negative odd case needs real rounding down.
TEST(GuiTHPCtrl, MovieIsCentredAtItsSizeRoundingDown) {
  struct Case {
    S32 screenW, screenH, w, h;
    RectI expected;
  };
  const Case cases[] = {
      {640, 480, 512, 448, RectI(64, 16, 512, 448)},
      {640, 480, 704, 480, RectI(-32, 0, 704, 480)},
      {640, 480, 320, 240, RectI(160, 120, 320, 240)},
      {640, 528, 336, 240, RectI(152, 144, 336, 240)},
      {640, 480, 656, 483, RectI(-8, -2, 656, 483)},  // -1.5 rounds down to -2
      {640, 480, 16, 17, RectI(312, 231, 16, 17)},    // 231.5 rounds down to 231
  };
  for (const Case& c : cases) {
    const RectI r = GuiTHPCtrl::movieRect(c.screenW, c.screenH, c.w, c.h);
    EXPECT_EQ(c.expected.point.x, r.point.x) << c.w << "x" << c.h;
    EXPECT_EQ(c.expected.point.y, r.point.y) << c.w << "x" << c.h;
    EXPECT_EQ(c.expected.extent.x, r.extent.x);
    EXPECT_EQ(c.expected.extent.y, r.extent.y);
  }
}

// Only a dot followed by exactly three characters at the end counts as an extension, so
// "clip.data" and "intro." both get ".thp" added. The 200-character name is cut to 127 characters
// plus the terminator, which leaves no room for the added extension.
TEST(GuiTHPCtrl, PathTakesAThreeLetterExtensionOrAddsThp) {
  const std::string longName(200, 'm');
  struct Case {
    std::string name, path;
  };
  const Case cases[] = {
      {"intro", "intro.thp"},
      {"intro.thp", "intro.thp"},
      {"clip.data", "clip.data.thp"},
      {"movies/a.b/intro", "movies/a.b/intro.thp"},
      {"intro.", "intro..thp"},
      {"x.mov", "x.mov"},
      {longName, longName.substr(0, 127)},
  };
  for (const Case& c : cases) {
    char path[GuiTHPCtrl::PathSize];
    GuiTHPCtrl::buildPath(c.name.c_str(), path);
    EXPECT_EQ(c.path, path) << c.name;
  }
}
