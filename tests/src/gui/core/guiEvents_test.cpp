// The pointer through the game's own dispatch: remote events handed to the real DemoGame (global
// action map, then the canvas, then the topmost map) reach controls on a canvas made by
// "createCanvas"; a logging control records what it hears. Click counts follow the virtual
// clock that the game's time events move; a control that locks the mouse on its press keeps the
// drag when the pointer leaves and hears of the leave and the return.
#include <gtest/gtest.h>

#include <string>

#include "../../shell/shellTestGame.h"
#include "console/console.h"
#include "gui/guiCanvas.h"
#include "platform/event.h"

// Appends what it hears to "$log": "down N" (with the click count), "up", "drag", "enter",
// "leave"; with "$lockOnDown" set, it locks the mouse on a press and unlocks on the release.
class GuiEventLogCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiEventLogCtrl() { mActive = true; }
  DECLARE_CONOBJECT(GuiEventLogCtrl);
  void log(const std::string& what) {
    Con::setVariable("$log", (std::string(Con::getVariable("$log")) + getName() + ":" + what + " ")
                                 .c_str());
  }
  void onMouseDown(const GuiEvent& e) override {
    log("down" + std::to_string(e.mouseClickCount));
    if (Con::getBoolVariable("$lockOnDown", false))
      mouseLock();
  }
  void onMouseUp(const GuiEvent&) override {
    log("up");
    mouseUnlock();
  }
  void onMouseDragged(const GuiEvent&) override { log("drag"); }
  void onMouseEnter(const GuiEvent& e) override {
    Parent::onMouseEnter(e);
    log("enter");
  }
  void onMouseLeave(const GuiEvent& e) override {
    Parent::onMouseLeave(e);
    log("leave");
  }
};
IMPLEMENT_CONOBJECT(GuiEventLogCtrl);

namespace {

void timePasses(U32 ms) {
  TimeEvent t;
  t.elapsedTime = ms;
  gGame.processEvent(&t);
}

void pointer(S32 x, S32 y) {
  MouseMoveEvent m;
  m.deviceInst = 0;
  m.xPos = x;
  m.yPos = y;
  m.horizonX = 1.0f;
  gGame.processEvent(&m);
}

void buttonA(bool make) {
  InputEvent e;
  e.deviceType = 4;  // remote
  e.deviceInst = 0;
  e.objType = 2;     // button
  e.objInst = 536;   // A
  e.action = make ? 1 : 2;
  e.fValue = make ? 1.0f : 0.0f;
  gGame.processEvent(&e);
}

std::string takeLog() {
  std::string log = Con::getVariable("$log");
  Con::setVariable("$log", "");
  return log;
}

class GuiEvents : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    startShellOnce();
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { modal = true;"
                  "  fontType = \"Kalvo Sans\"; fontSize = 14; };");
    ASSERT_EQ(std::string(Con::evaluate("return createCanvas(\"events\");")), "1");
    Con::evaluate("new GuiControl(Screen) {"
                  "  new GuiEventLogCtrl(BoxA) { position = \"100 100\"; extent = \"100 100\"; };"
                  "  new GuiEventLogCtrl(BoxB) { position = \"300 100\"; extent = \"100 100\"; };"
                  "};"
                  "Canvas.setContent(Screen); Canvas.showCursor(0);");
  }
  void SetUp() override {
    Con::setVariable("$lockOnDown", "0");
    pointer(10, 10);
    timePasses(1000);
    takeLog();
  }
};

TEST_F(GuiEvents, ClickCountsOfRemotePressesAt500And501Ms) {
  pointer(150, 150);
  EXPECT_EQ(takeLog(), "BoxA:enter ");
  EXPECT_EQ(std::string(Con::evaluate("return Canvas.getMouseControl();")),
            std::string(Con::evaluate("return BoxA.getId();")));
  EXPECT_EQ(std::string(Con::evaluate("return getGuiUnderMouse();")),
            std::string(Con::evaluate("return BoxA.getId();")));
  const struct {
    U32 waitMs;
    const char* log;
  } presses[] = {{0, "BoxA:down1 BoxA:up "},
                 {500, "BoxA:down2 BoxA:up "},
                 {501, "BoxA:down1 BoxA:up "},
                 {501, "BoxA:down1 BoxA:up "}};
  for (const auto& p : presses) {
    timePasses(p.waitMs);
    buttonA(true);
    buttonA(false);
    EXPECT_EQ(takeLog(), p.log) << "after " << p.waitMs << " ms";
  }
}

TEST_F(GuiEvents, TheMouseLockKeepsTheDragOffTheControlAndBack) {
  Con::setVariable("$lockOnDown", "1");
  pointer(150, 150);
  buttonA(true);
  EXPECT_EQ(takeLog(), "BoxA:enter BoxA:down1 ");
  pointer(350, 150);  // off A, over B
  EXPECT_EQ(takeLog(), "BoxA:leave BoxA:drag ") << "B hears nothing while A holds the lock";
  pointer(160, 160);  // back on A
  EXPECT_EQ(takeLog(), "BoxA:enter BoxA:drag ");
  buttonA(false);
  EXPECT_EQ(takeLog(), "BoxA:up ");
  pointer(350, 150);
  EXPECT_EQ(takeLog(), "BoxA:leave BoxB:enter ") << "unlocked: enter and leave as usual";
}

}  // namespace
