// The remotes' input layer through the real KPAD and WPAD libraries: a test back end sets each
// remote's state between samples and the events posted to the game object are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/platformVideo.h"
#include "sdk/wpad/wpad.h"
#include "shell/shellServices.h"
#include "shell/wiiInput.h"
#include "shellTestGame.h"

namespace {

class RemoteInput : public ::testing::Test {
protected:
  void SetUp() override {
    startShellOnce();
    resetRemotes();
  }

  // One main-loop pass of the input layer; returns what it posted.
  std::vector<PostedEvent> pass() {
    gGame.posted.clear();
    wiiInputProcess();
    gGame.processEvents();  // delivered to the game object's handlers, then dropped
    return gGame.posted;
  }
  void connect(int channel) {
    gRemotes[channel].present = TRUE;
    gRemotes[channel].connects++;
    advanceSamples(1);
    pass();
  }
  // Points into `evs`, which must outlive the result (no temporaries).
  static std::vector<const PostedEvent*> inputs(const std::vector<PostedEvent>&& evs, U16, U32) =
      delete;
  static std::vector<const PostedEvent*> inputs(const std::vector<PostedEvent>& evs, U16 objType,
                                               U32 channel) {
    std::vector<const PostedEvent*> out;
    for (const auto& e : evs)
      if (e.type == InputEventType && e.input.objType == objType && e.input.deviceInst == channel)
        out.push_back(&e);
    return out;
  }
  static const char* eval(const std::string& expr) {
    return Con::evaluate(("return " + expr + ";").c_str());
  }
};

TEST_F(RemoteInput, PointerPixelsAndAxisMoves) {
  // The position is taken whether or not the pointer is valid: the connecting sample aims at
  // (0, 0), the frame's centre, and the first move reports the whole position.
  gRemotes[0].present = TRUE;
  gRemotes[0].connects++;
  advanceSamples(1);
  auto first = pass();
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].input.action, SI_CONNECTED);
  EXPECT_EQ(first[1].move.xPos, 320);
  EXPECT_EQ(first[2].input.fValue, 320.0f);
  EXPECT_EQ(first[3].input.fValue, 240.0f);
  gRemotes[0].pointerOn = TRUE;
  struct Case {
    F32 px, py;
    S32 x, y;
  } cases[] = {
      {-1.0f, -1.0f, 0, 0},     {1.0f, 1.0f, 640, 480},  {-1.5f, 2.0f, -160, 720},
      {0.0f, 0.0f, 320, 240},   {0.5f, -0.5f, 480, 120},
  };
  S32 lastX = 320, lastY = 240;
  for (const Case& c : cases) {
    gRemotes[0].pointerX = c.px;
    gRemotes[0].pointerY = c.py;
    advanceSamples(1);
    auto evs = pass();
    ASSERT_EQ(evs.size(), 3u) << c.px << "," << c.py;
    EXPECT_EQ(evs[0].type, MouseMoveEventType);
    EXPECT_EQ(evs[0].move.xPos, c.x) << "expected x " << c.x << " for " << c.px;
    EXPECT_EQ(evs[0].move.yPos, c.y) << "expected y " << c.y << " for " << c.py;
    EXPECT_EQ(evs[0].move.horizonX, 1.0f);
    EXPECT_EQ(evs[1].input.objType, 523);
    EXPECT_EQ(evs[1].input.fValue, F32(c.x - lastX));
    EXPECT_EQ(evs[2].input.objType, 524);
    EXPECT_EQ(evs[2].input.fValue, F32(c.y - lastY));
    EXPECT_EQ(evs[1].input.action, SI_MOVE);
    EXPECT_EQ(evs[1].input.deviceType, 4);
    lastX = c.x;
    lastY = c.y;
  }
  EXPECT_STREQ(eval("isWiiMoteOnScreen(0)"), "1");

  // A pointer that stays on its pixel posts nothing, while distance and position keep averaging.
  gRemotes[0].pointerX = 0.5001f;  // same pixel
  gRemotes[0].dist = 3.0f;
  advanceSamples(4);
  EXPECT_TRUE(pass().empty());
  EXPECT_GT(atof(eval("wiiMoteDist()")), 1.0);
  EXPECT_GT(atof(eval("wiiMotePos(0)")), 0.05);
  gRemotes[0].pointerOn = FALSE;
  advanceSamples(1);
  pass();
  EXPECT_STREQ(eval("isWiiMoteOnScreen(0)"), "0");
}

// The pointer's -1..1 spans the picture in every TV mode: y is taken in the mode's lines, so the
// pointer lands where the remote aims on a 448- or 528-line picture too.
TEST_F(RemoteInput, PointerYIsInTheModesLines) {
  connect(0);
  gRemotes[0].pointerOn = TRUE;
  static U32 sLines;
  struct Case {
    U32 lines;
    F32 py;
    S32 y;
  } cases[] = {{448, 1.0f, 448}, {448, 0.0f, 224}, {528, 1.0f, 528}, {528, -0.5f, 132},
               {528, 2.0f, 792}, {480, 0.5f, 360}};
  F32 px = 0.0f;
  for (const Case& c : cases) {
    sLines = c.lines;
    Video::setGraphicsHooks(nullptr, [](U32* w, U32* h) {
      *w = 640;
      *h = sLines;
    });
    px += 0.25f;  // a new x each time: every pass posts a move
    gRemotes[0].pointerX = px;
    gRemotes[0].pointerY = c.py;
    advanceSamples(1);
    auto evs = pass();
    Video::setGraphicsHooks(nullptr, nullptr);
    ASSERT_FALSE(evs.empty()) << c.lines << " lines, y " << c.py;
    EXPECT_EQ(evs[0].type, MouseMoveEventType);
    EXPECT_EQ(evs[0].move.yPos, c.y) << "expected y " << c.y << " for " << c.py << " in "
                                     << c.lines << " lines";
  }
}

TEST_F(RemoteInput, OnlyTheNewestSampleMakesButtonEvents) {
  connect(0);
  // The remote library shows a read's button changes at its newest sample, against what was held
  // before the read: the newest sample's masks are all there is to see.
  struct Case {
    const char* name;
    std::vector<u16> samples;  // the button mask at each sample of one read
    std::vector<U8> actions;   // A's events
  } cases[] = {
      {"press", {HOST_BUTTON_A}, {SI_MAKE}},
      {"held", {HOST_BUTTON_A, HOST_BUTTON_A}, {}},
      {"released and pressed again in one read", {0, HOST_BUTTON_A}, {}},
      {"released at an older sample", {0, 0, 0, 0}, {SI_BREAK}},
      {"pressed at an older sample", {0, HOST_BUTTON_A, HOST_BUTTON_A, HOST_BUTTON_A}, {SI_MAKE}},
      {"released and pressed again, then released", {0, HOST_BUTTON_A, 0}, {SI_BREAK}},
      {"press and release in one read", {HOST_BUTTON_A, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    for (u16 mask : c.samples) {
      gRemotes[0].buttons = mask;
      advanceSamples(1);
    }
    std::vector<U8> got;
    const auto evs = pass();
    for (const auto* e : inputs(evs, 2, 0))
      if (e->input.objInst == 536)
        got.push_back(e->input.action);
    EXPECT_EQ(got, c.actions) << c.name;
  }
  gRemotes[0].buttons = HOST_BUTTON_B | HOST_BUTTON_MINUS;
  advanceSamples(1);
  const auto posted = pass();
  auto evs = inputs(posted, 2, 0);
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0]->input.objInst, 537);
  EXPECT_EQ(evs[1]->input.objInst, 545);
  EXPECT_EQ(evs[0]->input.fValue, 1.0f);
  gRemotes[0].buttons = 0;
  advanceSamples(1);
  pass();
}

TEST_F(RemoteInput, NunchukStickAndAcceleration) {
  connect(0);
  gRemotes[0].nunchuk = TRUE;
  gRemotes[0].stick[0] = 0.25f;
  gRemotes[0].stick[1] = 0.5f;  // pushed up
  gRemotes[0].acc[2] = 1.0f;
  advanceSamples(1);
  auto evs = pass();
  auto rx = inputs(evs, 526, 0), ry = inputs(evs, 527, 0), az = inputs(evs, 560, 0);
  ASSERT_EQ(rx.size(), 1u);
  ASSERT_EQ(ry.size(), 1u);
  EXPECT_EQ(rx[0]->input.fValue, 0.25f);
  EXPECT_EQ(ry[0]->input.fValue, -0.5f) << "up is negative";
  EXPECT_EQ(ry[0]->input.objInst, 1);
  ASSERT_EQ(az.size(), 1u);
  EXPECT_EQ(az[0]->input.fValue, 1.0f);
  EXPECT_TRUE(inputs(evs, 558, 0).empty()) << "x stood still";
  advanceSamples(2);
  EXPECT_TRUE(pass().empty()) << "nothing moved";
  EXPECT_STREQ(eval("getWord(wiiMoteAcc(), 2)"), "0.100000") << "one of ten values is 1";
}

TEST_F(RemoteInput, ConnectionEdgesAndChannelSelection) {
  // Connected and disconnected between two passes: only the disconnection is posted.
  gRemotes[1].present = TRUE;
  gRemotes[1].connects++;
  advanceSamples(1);
  gRemotes[1].present = FALSE;
  advanceSamples(1);
  auto evs = pass();
  ASSERT_EQ(evs.size(), 1u);
  EXPECT_EQ(evs[0].input.action, SI_DISCONNECTED);
  EXPECT_EQ(evs[0].input.deviceInst, 1u);

  connect(0);
  connect(2);
  gRemotes[0].buttons = HOST_BUTTON_A;
  gRemotes[2].buttons = HOST_BUTTON_A;
  Con::evaluate("setActiveInputDevice(2);");
  gRemotes[3].present = TRUE;
  gRemotes[3].connects++;
  advanceSamples(1);
  evs = pass();
  EXPECT_TRUE(inputs(evs, 2, 0).empty()) << "channel 0 is not read";
  EXPECT_EQ(inputs(evs, 2, 2).size(), 1u);
  ASSERT_EQ(inputs(evs, 2, 3).size(), 1u) << "connections are posted for every channel";
  EXPECT_EQ(inputs(evs, 2, 3)[0]->input.action, SI_CONNECTED);
  EXPECT_STREQ(eval("getActiveInputDevice()"), "2");
  Con::evaluate("setActiveInputDevice(-1);");

  // One remote only: the others are disconnected at once and no longer read.
  Con::evaluate("setWiiMoteCount(1);");
  EXPECT_STREQ(eval("isWiiMoteConnected(2)"), "0");
  gRemotes[2].buttons = 0;
  gRemotes[0].buttons = 0;
  advanceSamples(1);
  evs = pass();
  EXPECT_EQ(inputs(evs, 2, 2).size(), 1u);
  EXPECT_EQ(inputs(evs, 2, 2)[0]->input.action, SI_DISCONNECTED);
  EXPECT_EQ(inputs(evs, 2, 3)[0]->input.action, SI_DISCONNECTED);
  EXPECT_TRUE(inputs(evs, 2, 0).empty())
      << "channel 0 read again: A pressed and released within that read makes no event";
  // A remote that connects on a channel beyond the count is sent away again.
  gRemotes[2].connects++;
  advanceSamples(1);
  EXPECT_STREQ(eval("isWiiMoteConnected(2)"), "0");
  EXPECT_EQ(WPADProbe(2, nullptr), WPAD_ERR_NO_CONTROLLER);
  Con::evaluate("setWiiMoteCount(4);");
}

TEST_F(RemoteInput, HomeEndsThePassAtItsChannel) {
  connect(0);
  connect(1);
  Con::evaluate("WiiMoteHomeButtonEnable(false);"
                "function onShowHomeButtonIcon() { $homeIcon++; }");
  gRemotes[0].buttons = HOST_BUTTON_A;
  gRemotes[1].buttons = HOST_BUTTON_HOME | HOST_BUTTON_B;
  advanceSamples(1);
  auto evs = pass();
  EXPECT_EQ(inputs(evs, 2, 0).size(), 1u) << "channel 0's events of the pass are posted";
  EXPECT_TRUE(inputs(evs, 2, 1).empty()) << "channel 1's are not";
  EXPECT_STREQ(Con::getVariable("$homeIcon"), "1");
}

TEST_F(RemoteInput, MissingRequiredRemoteAfterThirtyOneChecks) {
  Con::evaluate("setWiiMoteRequired(3, true);");
  for (int i = 0; i < 31; i++)
    ASSERT_EQ(wiiInputErrorMessageCallback(), nullptr) << "check " << i + 1;
  ASSERT_NE(wiiInputErrorMessageCallback(), nullptr);
  EXPECT_STREQ(wiiInputErrorMessageCallback(),
               "Communications with the Wii Remote have been interrupted.");
  // Back, but without the Nunchuk it needs: the count starts again.
  Con::evaluate("setWiiMoteNeedNunchuk(3, true);");
  connect(3);  // its pass made the first check
  for (int i = 1; i < 31; i++)
    ASSERT_EQ(wiiInputErrorMessageCallback(), nullptr);
  EXPECT_STREQ(wiiInputErrorMessageCallback(), "Connect a Nunchuk to the (P1) Wii Remote.");
  gRemotes[3].nunchuk = TRUE;
  advanceSamples(1);
  EXPECT_EQ(wiiInputErrorMessageCallback(), nullptr) << "cleared at the first check";
}

TEST_F(RemoteInput, ChannelArgumentsOutOfRange) {
  connect(0);
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"isWiiMoteConnected(0)", "1"},  {"isWiiMoteConnected(4)", "0"},
      {"isWiiMoteConnected(-1)", "0"}, {"isWiiMoteOnScreen(9)", "0"},
      {"wiiMoteDist(9)", "0"},  // clamped to channel 3: the signal's start
      {"isJoystickDetected()", "0"},   {"getJoystickAxes(0)", ""},
  };
  Con::evaluate("setWiiMoteRequired(7, true); setWiiMoteNeedNunchuk(-2, true);");
  for (const Case& c : cases)
    EXPECT_STREQ(eval(c.expr), c.want) << c.expr;
  const std::string status = eval("wiiMoteStatus(0)");
  EXPECT_EQ(status.rfind("Valid(false)\n  Pos( 0.00 0.00 )", 0), 0u) << status;
  EXPECT_NE(status.find("Dist( 1.00 )"), std::string::npos) << status;
}

TEST_F(RemoteInput, ControllerStartUpGivesUpAfterOneSecond) {
  hostWpadHoldSetup(TRUE);
  const OSTime t0 = OSGetTime();
  wiiInitControllers();
  const OSTime waited = OSGetTime() - t0;
  hostWpadHoldSetup(FALSE);
  EXPECT_GE(waited, OS_TIMER_CLOCK);
  EXPECT_LT(waited, OS_TIMER_CLOCK + OS_TIMER_CLOCK / 10);
  EXPECT_EQ(Input::mActiveDevice, -1);
}

}  // namespace
