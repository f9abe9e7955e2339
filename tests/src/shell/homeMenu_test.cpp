// The home-button menu's shell side on the demo disc's menu files: the volume fade at each
// retrace, the layout file by language, which probe results are fed, and one opening run to its
// close by a scripted HOME press, with what is frozen, muted and replaced inside it and what is
// put back afterwards. The program-level runs (selections, reset, the picture) are in
// tests/src/shell/CMakeLists.txt.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "console/console.h"
#include "platform/platform.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/ax/ax.h"
#include "sdk/hbm/hbm.h"
#include "sdk/host/hostInput.h"
#include "sdk/kpad/kpad.h"
#include "sdk/vi/vi.h"
#include "shell/demoGame.h"
#include "shell/homeMenu.h"
#include "shell/shellServices.h"
#include "shell/shell_local.h"
#include "shell/wiiSpeaker.h"
#include "shellTestGame.h"

namespace {

std::vector<U16> gAtRetrace;
VIRetraceCallback gChained = nullptr;
void recordVolume(u32 count) {
  gAtRetrace.push_back(AXGetMasterVolume());
  if (gChained)
    gChained(count);
}

std::vector<U16> fade(U16 from, U16 to) {
  AXSetMasterVolume(from);
  gAtRetrace.clear();
  gChained = VISetPostRetraceCallback(recordVolume);
  soundFadeTo(to);
  VISetPostRetraceCallback(gChained);
  return gAtRetrace;
}

TEST(HomeMenu, FadeStepsOncePerRetraceThenSetsTheTarget) {
  startShellOnce();
  const struct {
    U16 from, to;
    S32 step;
  } cases[] = {{32768, 0, -2184}, {0, 30000, 2000}, {1000, 1000, 0}, {7, 0, 0}};
  for (const auto& c : cases) {
    const std::vector<U16> seen = fade(c.from, c.to);
    ASSERT_EQ(15u, seen.size()) << c.from << " to " << c.to;
    for (S32 i = 0; i < 15; i++)  // each retrace sees the volume before its step
      EXPECT_EQ(S32(c.from) + i * c.step, S32(seen[i])) << c.from << " to " << c.to << ", retrace " << i;
    EXPECT_EQ(c.to, AXGetMasterVolume()) << c.from << " to " << c.to;
  }
  // 32,768 less 15 steps of 2,184 is 8, which the final set turns into exactly 0.
  EXPECT_EQ(8, 32768 - 15 * 2184);
}

TEST(HomeMenu, LayoutByLanguageWithTheDefaultOutsideZeroToSix) {
  const struct {
    S32 language;
    const char* file;
    S32 menuLanguage;
  } cases[] = {{0, "/homeBtn.arc", 0},     {1, "/homeBtn_ENG.arc", 1}, {2, "/homeBtn_GER.arc", 2},
               {3, "/homeBtn_FRA.arc", 3}, {4, "/homeBtn_SPA.arc", 4}, {5, "/homeBtn_ITA.arc", 5},
               {6, "/homeBtn_NED.arc", 6}, {7, "/homeBtn.arc", 0},     {-1, "/homeBtn.arc", 0}};
  for (const auto& c : cases) {
    S32 menuLanguage = 99;
    EXPECT_STREQ(c.file, homemenuLayoutFile(c.language, &menuLanguage)) << c.language;
    EXPECT_EQ(c.menuLanguage, menuLanguage) << c.language;
  }
}

TEST(HomeMenu, ProbeResultsFedToTheMenu) {
  const struct {
    S32 probe;
    bool fed;
  } cases[] = {{0, true},   {-1, false}, {-2, true},  {-3, true}, {-4, true},
               {-5, false}, {-6, false}, {-7, true}, {1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.fed, homemenuProbeFeeds(c.probe)) << "probe " << c.probe;
}

// ---- One opening, closed by HOME ----

U32 gAudioFrames = 0;
void countingAudio() { gAudioFrames++; }
int gPaused = 0, gResumed = 0;

// What the stand-in canvas sees when the menu renders the game's picture inside the opening.
struct Inside {
  bool rendered;
  U32 audioFramesRun;  // engine audio frames that ran during one DMA frame
  int paused;
  bool dpd[4];
  bool speakerPlaying;
} gInside;

void insideCanvas(bool, bool) {
  gInside.rendered = true;
  const U32 before = gAudioFrames;
  hostAxRunFrame();
  gInside.audioFramesRun = gAudioFrames - before;
  gInside.paused = gPaused;
  for (int i = 0; i < 4; i++)
    gInside.dpd[i] = WPADIsDpdEnabled(i);
  gInside.speakerPlaying = wiiSpeakerInfo(0).active != 0;
}
bool canvasYes() { return true; }

// Remote 1's HOME from 100 frames after the opening's first sample (past the speakers' stop):
// one sample in five, so within five frames a press falls on the newest sample of a read, which
// is the one the menu looks at.
u64 gFirst = ~0ull;
void menuSample(u64 index, HostRemoteState remotes[HOST_INPUT_REMOTES], u32* actions, s32* drive) {
  memcpy(remotes, gRemotes, sizeof(gRemotes));
  *actions = 0;
  *drive = HOST_DRIVE_OWN;
  if (gFirst == ~0ull)
    gFirst = index;
  if (index >= gFirst + 400 && (index - gFirst) % 5 == 0)
    remotes[0].buttons |= HOST_BUTTON_HOME;
}

class HomeMenuOpening : public ::testing::Test {
protected:
  void SetUp() override {
    startShellOnce();
    resetRemotes();
    homemenuInit();
    gRemotes[0].present = TRUE;
    gRemotes[0].connects++;
    advanceSamples(4);
    Con::evaluate("$T::opened = 0; $T::closed = 0;"
                  "function onHBMOpened() { $T::opened++; }"
                  "function onHBMClosed() { $T::closed++; }");
    static const HomeMenuSoundHooks hooks = {[] { gPaused++; }, [] { gResumed++; }};
    homemenuSetSoundHooks(&hooks);
    gPaused = gResumed = 0;
    gInside = {};
  }
  void TearDown() override {
    homemenuSetSoundHooks(nullptr);
    CanvasHooks::install(nullptr);
    AXRegisterCallback(nullptr);
  }
  // Runs one opening to its close, from the shell's own input back end.
  static void open() {
    static const HostInputBackEnd kMenuBackEnd = {"menu test", menuSample};
    const HostInputBackEnd* previous = hostInputBackEnd();
    static const CanvasHooks::Table kCanvas = {canvasYes, nullptr,      nullptr,
                                               nullptr,   insideCanvas, nullptr};
    CanvasHooks::install(&kCanvas);
    gFirst = ~0ull;
    hostSetInputBackEnd(&kMenuBackEnd);
    homemenuStart();
    hostSetInputBackEnd(previous);
    CanvasHooks::install(nullptr);
  }
};

TEST_F(HomeMenuOpening, HomeClosesItAndEverythingIsAsBefore) {
  ASSERT_TRUE(homemenuReady());
  ASSERT_TRUE(wiiSpeakerInfo(0).active) << "remote 1's speaker should play before the menu";
  AXSetMasterVolume(20000);
  AXSetAuxAReturnVolume(1000);
  AXSetAuxBReturnVolume(2000);
  AXSetAuxCReturnVolume(3000);
  AXRegisterCallback(countingAudio);
  KPADDisableDPD(1);
  const U32 realBefore = Platform::getRealMilliseconds();
  open();
  const U32 realAfter = Platform::getRealMilliseconds();

  EXPECT_EQ(1, dAtoi(Con::getVariable("$T::opened")));
  EXPECT_EQ(1, dAtoi(Con::getVariable("$T::closed")));
  ASSERT_TRUE(gInside.rendered) << "the game picture was not rendered inside the menu";
  EXPECT_EQ(0u, gInside.audioFramesRun) << "the engine's audio callback ran inside the menu";
  EXPECT_EQ(1, gInside.paused);
  EXPECT_FALSE(gInside.speakerPlaying) << "remote 1's speaker stream still plays in the menu";
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(gInside.dpd[i]) << "pointer " << i << " off inside the menu";

  EXPECT_EQ(1, gResumed);
  EXPECT_EQ(20000, AXGetMasterVolume());
  EXPECT_EQ(1000, AXGetAuxAReturnVolume());
  EXPECT_EQ(2000, AXGetAuxBReturnVolume());
  EXPECT_EQ(3000, AXGetAuxCReturnVolume());
  const U32 before = gAudioFrames;
  hostAxRunFrame();
  EXPECT_EQ(before + 1, gAudioFrames) << "the engine's audio callback was not put back";
  EXPECT_TRUE(WPADIsDpdEnabled(0));
  EXPECT_FALSE(WPADIsDpdEnabled(1)) << "a pointer that was off came back on";
  KPADEnableDPD(1);
  // About two seconds of menu, fades and speaker stop: none of it counts as real time.
  EXPECT_LT(realAfter - realBefore, 100u);
}

TEST_F(HomeMenuOpening, OpenedInsideAMuteItComesBackWithTheSavedVolumes) {
  AXSetMasterVolume(24000);
  AXSetAuxAReturnVolume(500);
  AXSetAuxBReturnVolume(600);
  AXSetAuxCReturnVolume(700);
  volumeSoundOff();  // a blocking screen's mute: every volume 0, the old ones saved
  ASSERT_EQ(0, AXGetMasterVolume());
  open();
  EXPECT_EQ(24000, AXGetMasterVolume()) << "the game was left silent";
  EXPECT_EQ(500, AXGetAuxAReturnVolume());
  EXPECT_EQ(600, AXGetAuxBReturnVolume());
  EXPECT_EQ(700, AXGetAuxCReturnVolume());
  volumeSoundOn();  // the screen's own unmute afterwards changes nothing
  EXPECT_EQ(24000, AXGetMasterVolume());
}

}  // namespace
