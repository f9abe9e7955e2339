// The display-device registry and its script functions: the console's one device as the window
// set-up installs it, and a test device with several modes and a gamma ramp for the registry's
// algorithms (device switches, stepping through resolutions, list filters, gamma).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/stringTable.h"
#include "math/mPoint.h"
#include "platform/gameInterface.h"
#include "platform/platformVideo.h"
#include "platform/wiiPlatform.h"

namespace {

// Runs once before the first test, so the console's variables and functions already exist when a
// fixture's SetUp sets its preferences. The string table is created before the console is started.
class VideoEnv : public ::testing::Environment {
public:
  void SetUp() override {
    _StringTable::create();
    Con::init();
  }
};
// The variable exists only so that its initialiser registers the environment before main runs the
// tests. GoogleTest takes ownership of the object and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const gEnv =
    ::testing::AddGlobalTestEnvironment(new VideoEnv);

// Filled by tap only while capture() has it installed. It outlives each test, which is why
// capture() empties it first.
std::vector<std::string> gLines;
void tap(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }

// Calls a console function the way script does: the first argument is the function's name, the
// rest are its text arguments. The result is copied into a std::string, so two results can be
// compared without one call overwriting the text of the other.
std::string call(std::initializer_list<const char*> args) {
  std::vector<const char*> argv(args);
  return Con::execute(S32(argv.size()), argv.data());
}

// Counts the texture kills and restores the registry asks of the game.
class TextureGame : public GameInterface {
public:
  int kills = 0, resurrects = 0;
  void textureKill() override { kills++; }
  void textureResurrect() override { resurrects++; }
};

// A device with a list of modes and a gamma ramp; it records what it is asked and whether the
// registry marked the call critical.
class TestDevice : public DisplayDevice {
public:
  // Set to false, this makes activate fail before it touches the shared mode, so a test can see
  // what the registry does after a refused switch.
  bool activateResult = true;
  bool hasGamma = true;
  F32 gamma = 1.0f;
  int shutdowns = 0;
  // Sticky: each recorded call ands the flag in, so one call made outside Video::smCritical leaves
  // it false for the rest of the device's life.
  bool allCritical = true;

  TestDevice(const char* name, std::initializer_list<Resolution> modes) {
    mDeviceName = name;
    for (const Resolution& r : modes)
      mResolutionList.push_back(r);
  }
  void initDevice() override {}
  // On success the mode is set through setScreenMode, so one activation checks the critical flag
  // twice and updates the static current mode that getRes and isFullScreen report.
  bool activate(U32 w, U32 h, U32 bpp, bool fullScreen) override {
    allCritical = allCritical && Video::smCritical;
    if (!activateResult)
      return false;
    return setScreenMode(w, h, bpp, fullScreen, true, false);
  }
  void shutdown() override {
    allCritical = allCritical && Video::smCritical;
    shutdowns++;
  }
  // Accepts any size and depth without looking at mResolutionList. Tests rely on this to reach
  // modes that the device does not list, such as 1600x1200 at 16 bits. The mode it writes is
  // static, shared by all devices.
  bool setScreenMode(U32 w, U32 h, U32 bpp, bool fullScreen, bool, bool) override {
    allCritical = allCritical && Video::smCritical;
    smCurrentRes = Resolution(w, h, bpp);
    smIsFullScreen = fullScreen;
    return true;
  }
  void swapBuffers() override {}
  const char* getDriverInfo() override { return "test driver"; }
  bool getGammaCorrection(F32& g) override {
    g = gamma;
    return hasGamma;
  }
  bool setGammaCorrection(F32 g) override {
    gamma = g;
    return hasGamma;
  }
  bool setVerticalSync(bool) override { return true; }
};

// What the video-mode hook answers. A test changes these to simulate another television mode, and
// SetUp puts 640x480 back.
U32 gModeW = 640, gModeH = 480;
void testMode(U32* w, U32* h) {
  *w = gModeW;
  *h = gModeH;
}

// The console's device as the registry sees it (name, flag, one resolution from the video mode,
// every mode recorded, never full screen), without starting the graphics: the real one is
// tested with the graphics layer.
class ConsoleLikeDevice final : public DisplayDevice {
public:
  ConsoleLikeDevice() {
    mDeviceName = "WiiGL";
    mFullScreenOnly = true;
    initDevice();
  }
  // Clears the list before adding to it, so running it again after the video mode has changed
  // leaves one entry with the new size instead of a second one.
  void initDevice() override {
    U32 w = 0, h = 0;
    Video::getVideoMode(&w, &h);
    mResolutionList.clear();
    mResolutionList.push_back(Resolution(w, h, 32));
  }
  bool activate(U32 w, U32 h, U32 bpp, bool fullScreen) override {
    return setScreenMode(w, h, bpp, fullScreen, true, false);
  }
  void shutdown() override {}
  // The full-screen argument is dropped and smIsFullScreen is left alone, which is why
  // toggleFullScreen can succeed while isFullScreen still answers 0.
  bool setScreenMode(U32 w, U32 h, U32 bpp, bool, bool, bool) override {
    smCurrentRes = Resolution(w, h, bpp);
    return true;
  }
  void swapBuffers() override {}
  const char* getDriverInfo() override { return nullptr; }
  bool getGammaCorrection(F32&) override { return false; }
  bool setGammaCorrection(F32) override { return false; }
  bool setVerticalSync(bool) override { return false; }
};
// Matches the creation hook's signature. The tests never delete the device it returns; they only
// call Video::destroy.
DisplayDevice* createConsoleLike() { return new ConsoleLikeDevice; }

class VideoTest : public ::testing::Test {
protected:
  // The hooks must be in place before initWindow, because the window set-up creates its device and
  // reads the video mode through them. The gamma values and the resurrect flag are statics that
  // would otherwise carry over from the previous test.
  void SetUp() override {
    gModeW = 640;
    gModeH = 480;
    Video::setGraphicsHooks(createConsoleLike, testMode);
    Video::qvOriginalGamma = -1.0f;
    Video::qvGammaCorrection = 0.0f;
    Video::smNeedResurrect = false;
    // Both list filters start switched off, since a filter that is on removes modes from a
    // device's list permanently.
    Con::setBoolVariable("$pref::Video::clipHigh", false);
    Con::setBoolVariable("$pref::Video::only16", false);
    // The 800x600 asked for here is not what the tests then see: the window and the current mode
    // come out as 640x480, the size the mode hook gives.
    Platform::initWindow(Point2I(800, 600), "Kalvo window");
  }
  // One test has already called Video::destroy by the time this runs, so destroy has to accept an
  // empty registry. Removing the tap keeps later console output out of gLines.
  void TearDown() override {
    Video::destroy();
    Video::setGraphicsHooks(nullptr, nullptr);
    Con::setPrintTap(nullptr);
  }
  // Called in mid-test, so that line counts start here and leave out whatever the set-up printed.
  void capture() {
    gLines.clear();
    Con::setPrintTap(tap);
  }
};

TEST_F(VideoTest, TheConsoleDeviceAfterWindowSetUp) {
  EXPECT_EQ(call({"getDisplayDeviceList"}), "WiiGL");
  EXPECT_EQ(call({"getRes"}), "640 480 32");
  EXPECT_EQ(call({"isFullScreen"}), "0");
  EXPECT_EQ(call({"getResolutionList", "WiiGL"}), "640 480 32");
  EXPECT_EQ(call({"getDesktopResolution"}), "640 480 32");
  EXPECT_EQ(call({"isDeviceFullScreenOnly", "WiiGL"}), "1");
  // Comparing with a std::string compares the text; two plain C strings given to EXPECT_EQ would
  // be compared by address.
  EXPECT_EQ(Con::getVariable("$pref::Video::appliedPref"), std::string("1"));
  EXPECT_STREQ(wiiState.windowTitle, "Kalvo window");
  const Point2I size = Platform::getWindowSize();
  EXPECT_EQ(size.x, 640);
  EXPECT_EQ(size.y, 480);

  capture();
  // Refused because the current mode is not full screen. The mode stays as it was, and exactly one
  // line is printed.
  EXPECT_EQ(call({"switchBitDepth"}), "0");
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], "Can only switch bit depth in full-screen mode!");

  // The console's device never reports full screen; these select its one mode.
  EXPECT_EQ(call({"toggleFullScreen"}), "1");
  EXPECT_EQ(call({"isFullScreen"}), "0");
  EXPECT_EQ(call({"setRes", "640", "480", "24"}), "1");
  EXPECT_EQ(call({"getRes"}), "640 480 32") << "a bpp other than 16 or 32 keeps the current one";
  EXPECT_EQ(call({"nextResolution"}), "1");
  EXPECT_EQ(call({"prevResolution"}), "1");
  EXPECT_EQ(call({"getRes"}), "640 480 32");
  EXPECT_EQ(call({"setDisplayDevice", "WiiGL"}), "1") << "re-activates with the current mode";
  EXPECT_EQ(call({"getRes"}), "640 480 32");
  // Unlike setRes, this takes a mode that is not in the device's list: 320x240 at 16 bits becomes
  // current although the list holds only 640x480 at 32.
  EXPECT_EQ(call({"setScreenMode", "320", "240", "16", "1"}), "1");
  EXPECT_EQ(call({"getRes"}), "320 240 16");
  // The device returns a null driver text here, and script must receive an empty string for it.
  EXPECT_EQ(call({"getVideoDriverInfo"}), "");
  EXPECT_EQ(call({"setVerticalSync", "1"}), "0");
  EXPECT_EQ(call({"minimizeWindow"}), "");
}

TEST_F(VideoTest, UnknownDeviceNamesWarnAndGiveNothing) {
  capture();
  EXPECT_EQ(call({"getResolutionList", "Nope"}), "");
  EXPECT_EQ(call({"isDeviceFullScreenOnly", "Nope"}), "0");
  EXPECT_EQ(call({"setDisplayDevice", "wiigl"}), "0") << "names are matched with their case";
  // Each of the three calls prints one line. The assertion stops the test before the indexing
  // below could run past the end.
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gLines[0], "\"Nope\" display device not found!");
  EXPECT_EQ(gLines[1], "\"Nope\" display device not found!");
  EXPECT_EQ(gLines[2], "\"wiigl\" display device not found!");
}

TEST_F(VideoTest, VirtualResolutionFactorsFollowTheVideoMode) {
  gModeW = 640;
  gModeH = 448;
  // A second window set-up on the same registry, needed for the changed mode to reach the factors
  // and the device's list.
  Platform::initWindow(Point2I(0, 0), "");
  F32 x = 0, y = 0;
  Video::getVirtualResolutionFactor(&x, &y);
  EXPECT_FLOAT_EQ(x, 1.0f);
  // 448 / 480 = 0.9333, while the width gives 640 / 640 = 1. The factors are therefore relative to
  // 640x480.
  EXPECT_NEAR(y, 0.9333f, 1e-4);
  EXPECT_EQ(call({"getRes"}), "640 480 32") << "the size the window set-up asks for";
  EXPECT_EQ(call({"getResolutionList", "WiiGL"}), "640 448 32");
  EXPECT_EQ(call({"getDesktopResolution"}), "640 448 32");

  // Texts fit their values, however wide.
  gModeW = 2147483647;
  gModeH = 2147483647;
  // No new window set-up is needed: the desktop size is asked of the hook at each call, so the
  // changed globals show at once.
  EXPECT_EQ(call({"getDesktopResolution"}), "2147483647 2147483647 32");
  // The largest signed 32-bit value has ten digits, so the mode text is 3 * 10 digits + 2 spaces =
  // 32 characters, and 33 bytes with its terminator. A result buffer of 32 bytes would cut it.
  EXPECT_EQ(call({"setScreenMode", "2147483647", "2147483647", "2147483647", "0"}), "1");
  EXPECT_EQ(call({"getRes"}), "2147483647 2147483647 2147483647");
}

TEST_F(VideoTest, SwitchingDevicesKillsAndRestoresTextures) {
  TextureGame game;
  TestDevice* fake = new TestDevice("Fake", {Resolution(800, 600, 32)});
  ASSERT_TRUE(Video::installDevice(fake));
  EXPECT_FALSE(Video::installDevice(nullptr));
  EXPECT_EQ(call({"getDisplayDeviceList"}), "WiiGL\tFake");

  // Going from WiiGL to another device costs one kill before the switch and one restore after it.
  EXPECT_EQ(call({"setDisplayDevice", "Fake", "800", "600", "32", "1"}), "1");
  EXPECT_EQ(game.kills, 1);
  EXPECT_EQ(game.resurrects, 1);
  EXPECT_EQ(Video::smCurrentDevice, fake);
  EXPECT_EQ(call({"getRes"}), "800 600 32");
  EXPECT_EQ(call({"isFullScreen"}), "1");
  EXPECT_EQ(call({"getVideoDriverInfo"}), "test driver");
  // Covers the activation and the mode change inside it.
  EXPECT_TRUE(fake->allCritical);

  // The same device again: no kill, no restore.
  EXPECT_EQ(call({"setDisplayDevice", "Fake"}), "1");
  EXPECT_EQ(game.kills, 1);

  // A failed activation keeps the device current and the textures killed until the next success.
  EXPECT_EQ(call({"setDisplayDevice", "WiiGL", "640", "480", "32", "0"}), "1");
  EXPECT_EQ(game.kills, 2);
  fake->activateResult = false;
  // WiiGL was current, so this is a real switch: the kill count goes from 2 to 3. The activation
  // then fails, so the restore count stays at 2 and smNeedResurrect records the debt.
  EXPECT_EQ(call({"setDisplayDevice", "Fake"}), "0");
  EXPECT_EQ(game.kills, 3);
  EXPECT_EQ(game.resurrects, 2);
  EXPECT_EQ(Video::smCurrentDevice, fake);
  EXPECT_TRUE(Video::smNeedResurrect);
  fake->activateResult = true;
  // Fake is already current, so nothing is killed again, yet the pending flag brings the third
  // restore and is then cleared.
  EXPECT_EQ(call({"setDisplayDevice", "Fake", "800", "600", "32", "1"}), "1");
  EXPECT_EQ(game.resurrects, 3);
  EXPECT_FALSE(Video::smNeedResurrect);
  EXPECT_FALSE(Video::smCritical);

  // Full screen now: the bit depth switches both ways.
  EXPECT_EQ(call({"switchBitDepth"}), "1");
  // The size is kept and only the depth changes. Fake lists 800x600 at 32 bits only, so the switch
  // does not depend on a listed 16-bit mode.
  EXPECT_EQ(call({"getRes"}), "800 600 16");
  EXPECT_EQ(call({"switchBitDepth"}), "1");
  EXPECT_EQ(call({"getRes"}), "800 600 32");
  // The game object is local to this test, so the global pointer must not keep its address once
  // the test returns.
  Game = nullptr;
}

TEST_F(VideoTest, StepsThroughResolutionsOfTheCurrentDepth) {
  TestDevice* fake = new TestDevice("Fake", {Resolution(640, 480, 32), Resolution(800, 600, 32),
                                             Resolution(1024, 768, 32), Resolution(800, 600, 16)});
  Video::installDevice(fake);
  ASSERT_EQ(call({"setDisplayDevice", "Fake", "800", "600", "32", "0"}), "1");
  struct Step {
    const char* fn;
    const char* want;
  };
  // At 32 bits the walk covers 640, 800 and 1024 wide and passes over the 16-bit entry. The row
  // with a null want is not a step: it moves to 1600x1200 at 16 bits, from where prevResolution
  // finds the only listed 16-bit mode, 800x600.
  const Step steps[] = {{"nextResolution", "1024 768 32"}, {"prevResolution", "800 600 32"},
                        {"prevResolution", "640 480 32"},  {"nextResolution", "800 600 32"},
                        {"setRes", nullptr},               {"prevResolution", "800 600 16"}};
  for (const Step& s : steps) {
    if (!s.want) {
      EXPECT_EQ(call({"setRes", "1600", "1200", "16"}), "1");
      continue;
    }
    EXPECT_EQ(call({s.fn}), "1") << s.fn;
    EXPECT_EQ(call({"getRes"}), s.want) << s.fn;
  }
  // No entry of the current depth: nothing selected.
  ASSERT_EQ(call({"setRes", "640", "480", "24"}), "1");
  // Written directly because setRes cannot produce this depth: it keeps the current one for any
  // value other than 16 or 32, as the 24 just above shows.
  DisplayDevice::smCurrentRes.bpp = 8;
  EXPECT_EQ(call({"nextResolution"}), "0");
  EXPECT_EQ(call({"prevResolution"}), "0");

  // An empty list has nothing to step to.
  fake->mResolutionList.clear();
  EXPECT_EQ(call({"nextResolution"}), "0");
  EXPECT_EQ(call({"prevResolution"}), "0");
  EXPECT_EQ(call({"getResolutionList", "Fake"}), "");
}

TEST_F(VideoTest, ResolutionListFiltersRemoveForGood) {
  TestDevice* fake = new TestDevice("Fake", {Resolution(640, 480, 16), Resolution(1280, 720, 32),
                                             Resolution(1024, 900, 16), Resolution(800, 600, 32)});
  Video::installDevice(fake);
  EXPECT_EQ(call({"getResolutionList", "Fake"}), "640 480 16\t1280 720 32\t1024 900 16\t800 600 32");
  Con::setBoolVariable("$pref::Video::clipHigh", true);
  // The filter erases entries from the device's own list while answering: 1280x720 and 1024x900
  // go, and 640x480 and 800x600 stay.
  EXPECT_EQ(call({"getResolutionList", "Fake"}), "640 480 16\t800 600 32");
  Con::setBoolVariable("$pref::Video::clipHigh", false);
  EXPECT_EQ(call({"getResolutionList", "Fake"}), "640 480 16\t800 600 32") << "removed for good";
  Con::setBoolVariable("$pref::Video::only16", true);
  // Works on what the first filter left, so the 16-bit 1024x900 mode does not come back and a
  // single entry remains.
  EXPECT_EQ(call({"getResolutionList", "Fake"}), "640 480 16");
  Con::setBoolVariable("$pref::Video::only16", false);
}

TEST_F(VideoTest, GammaCorrectionOnTopOfTheStartingGamma) {
  TestDevice* fake = new TestDevice("Fake", {Resolution(640, 480, 32)});
  fake->gamma = 1.0f;
  Video::installDevice(fake);
  ASSERT_EQ(call({"setDisplayDevice", "Fake", "640", "480", "32", "0"}), "1");
  // SetUp left this at -1, so a value of 1 shows that the activation read the device's gamma.
  EXPECT_FLOAT_EQ(Video::qvOriginalGamma, 1.0f);
  EXPECT_FLOAT_EQ(fake->gamma, 1.0f);

  struct Case {
    const char* value;
    F32 correction;
    F32 gamma;
  };
  // The correction is 0.5 minus the value, with the value first held to 0..1, and the device
  // receives the starting gamma plus the correction. For example, 0.2 gives 0.3 and a gamma of
  // 1.3, while 5 counts as 1 and gives -0.5 and a gamma of 0.5.
  const Case cases[] = {{"0.2", 0.3f, 1.3f}, {"5", -0.5f, 0.5f}, {"-1", 0.5f, 1.5f},
                        {"0.5", 0.0f, 1.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(call({"videoSetGammaCorrection", c.value}), "");
    EXPECT_FLOAT_EQ(Video::qvGammaCorrection, c.correction) << c.value;
    EXPECT_FLOAT_EQ(fake->gamma, c.gamma) << c.value;
  }
  // The same correction again does not touch the device.
  fake->gamma = 7.0f;
  // The stored correction is already 0 after the last case, so the marker value 7 must survive
  // this call.
  call({"videoSetGammaCorrection", "0.5"});
  EXPECT_FLOAT_EQ(fake->gamma, 7.0f);

  // A re-activation applies the stored correction to the starting gamma.
  call({"videoSetGammaCorrection", "0"});
  ASSERT_EQ(call({"setDisplayDevice", "Fake"}), "1");
  // 1.0 + 0.5 = 1.5. Reading the starting gamma afresh from the already corrected device would
  // give 2.0, so the first reading has to be kept across activations.
  EXPECT_FLOAT_EQ(fake->gamma, 1.5f);
}

TEST_F(VideoTest, WithoutADeviceCallsGiveNeutralResults) {
  Video::destroy();
  EXPECT_EQ(call({"getDisplayDeviceList"}), "");
  EXPECT_EQ(call({"toggleFullScreen"}), "0");
  EXPECT_EQ(call({"setScreenMode", "640", "480", "32", "0"}), "0");
  EXPECT_EQ(call({"setRes", "640", "480"}), "0");
  EXPECT_EQ(call({"nextResolution"}), "0");
  EXPECT_EQ(call({"prevResolution"}), "0");
  EXPECT_EQ(call({"getVideoDriverInfo"}), "");
  EXPECT_EQ(call({"setVerticalSync", "1"}), "0");
  // The C++ call returns a null pointer here, where the script functions turn the absence of a
  // device into an empty string or 0.
  EXPECT_EQ(Video::getResolutionList(), nullptr);
  call({"videoSetGammaCorrection", "0.1"});
  // 0.5 - 0.1 = 0.4.
  EXPECT_FLOAT_EQ(Video::qvGammaCorrection, 0.4f) << "stored even when it cannot be applied";
  EXPECT_EQ(call({"setDisplayDevice", "WiiGL"}), "0");
}

}  // namespace

namespace {

// The video functions called from script text run by the interpreter.
TEST_F(VideoTest, CalledFromScript) {
  // Results go into script globals, so they can be read back after the evaluation ends. The
  // numbers given to setRes are script literals here, not text arguments as in call().
  Con::evaluate(
      "$t::devices = getDisplayDeviceList();"
      "$t::res = getRes();"
      "$t::desktop = getDesktopResolution();"
      "$t::full = isFullScreen();"
      "$t::switched = setRes(640, 480, 24);",
      false, "video.cs");
  EXPECT_STREQ(Con::getVariable("$t::devices"), "WiiGL");
  EXPECT_STREQ(Con::getVariable("$t::res"), "640 480 32");
  EXPECT_STREQ(Con::getVariable("$t::desktop"), "640 480 32");
  EXPECT_STREQ(Con::getVariable("$t::full"), "0");
  EXPECT_STREQ(Con::getVariable("$t::switched"), "1");
}

}  // namespace
