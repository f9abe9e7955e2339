// The game object's frame step, input routing and console events, driven with real events
// through the real console and sim; the canvas and action maps are recording stand-ins installed
// in the shell's canvas hooks; the network ticks are the net interface's step counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/simBase.h"
#include "graphics/textureManager.h"
#include "net/netInterface.h"
#include "platform/platform.h"
#include "sdk/os/os.h"
#include "shell/actionMap.h"
#include "shellTestGame.h"

namespace {

struct Recorder {
  bool canvas = false;
  bool canvasTakes = false;
  std::vector<std::string> route;  // who was offered each input event, in order
  std::vector<bool> renders;       // pre-render-only flag of each canvas render
  U32 serverTicks = 0, clientTicks = 0;
};
Recorder rec;

CanvasHooks::Table recordingCanvas() {
  CanvasHooks::Table s = {};
  s.exists = [] { return rec.canvas; };
  s.processInputEvent = [](InputEvent*) {
    rec.route.push_back("canvas");
    return rec.canvasTakes;
  };
  s.renderFrame = [](bool preRenderOnly, bool swap) {
    EXPECT_TRUE(swap);
    rec.renders.push_back(preRenderOnly);
  };
  return s;
}

class FrameStep : public ::testing::Test {
protected:
  void SetUp() override {
    startShellOnce();
    rec = Recorder{};
    static const CanvasHooks::Table kCanvas = recordingCanvas();
    CanvasHooks::install(&kCanvas);
    gTimeScale = 1.0f;
    gTimeAdvance = 0;
    gFrameSkip = 0;
    gFrameCount = 0;
    gLastRealTime = 0;
    gLastTick = 0;
    gDGLRender = true;
    fpsReset();  // the figures' clock and smoothing start with the test, not with earlier frames
  }
  void TearDown() override { CanvasHooks::install(nullptr); }

  void frame(U32 elapsed) {
    const U32 server = GNet->getServerSteps(), client = GNet->getClientSteps();
    TimeEvent e;
    e.elapsedTime = elapsed;
    gGame.processTimeEvent(&e);
    rec.serverTicks += GNet->getServerSteps() - server;
    rec.clientTicks += GNet->getClientSteps() - client;
  }
};

TEST_F(FrameStep, GameAndRealTimeOfAFrame) {
  struct Case {
    const char* name;
    F32 scale;
    S32 advance;
    U32 elapsed;
    U32 game, real;
  } cases[] = {
      {"a late frame is clamped", 1.0f, 0, 5000, 1024, 1024},
      {"timeScale 0.5 truncates", 0.5f, 0, 33, 16, 33},
      {"timeAdvance fixes game time", 1.0f, 10, 500, 10, 500},
      {"timeAdvance with a short frame", 1.0f, 10, 1, 10, 1},
  };
  for (const Case& c : cases) {
    Con::setFloatVariable("timeScale", c.scale);  // through the bound variables
    Con::setIntVariable("timeAdvance", c.advance);
    const U32 sim0 = Sim::getCurrentTime(), virt0 = Platform::getVirtualMilliseconds();
    const U32 target0 = Sim::getTargetTime();
    frame(c.elapsed);
    EXPECT_EQ(Sim::getCurrentTime() - sim0, c.game) << c.name;
    EXPECT_EQ(Sim::getTargetTime() - target0, c.game) << c.name;
    // The platform's virtual clock gets the clamped real time, never the scaled step.
    EXPECT_EQ(Platform::getVirtualMilliseconds() - virt0, c.real) << c.name;
  }
}

TEST_F(FrameStep, TicksFollowRealTimeOnly) {
  gTimeScale = 0.25f;  // must not change the ticks
  for (U32 ms : {3u, 3u, 3u})
    frame(ms);
  EXPECT_EQ(rec.serverTicks, 2u) << "boundaries 8, 8, 16";
  EXPECT_EQ(rec.clientTicks, 2u);
  EXPECT_EQ(gLastTick, 16u);
  frame(0);
  EXPECT_EQ(rec.serverTicks, 2u) << "an empty frame crosses no boundary";
}

TEST_F(FrameStep, TicksKeepComingAfterDaysOfFrames) {
  // A float accumulator stops moving at 2^24 ms for 1 ms frames; whole ms in 64 bits do not.
  gLastRealTime = (1u << 24) + 0;
  gLastTick = gLastRealTime;
  for (int i = 0; i < 16; i++)
    frame(1);
  EXPECT_EQ(rec.serverTicks, 2u);
  EXPECT_EQ(gLastRealTime, (1u << 24) + 16u);
}

TEST_F(FrameStep, FrameSkipAndRenderingOff) {
  rec.canvas = true;
  gFrameSkip = 3;
  for (int i = 0; i < 7; i++)
    frame(16);
  EXPECT_EQ(rec.renders, (std::vector<bool>{false, true, true, false, true, true, false}));
  EXPECT_EQ(gFrameCount, 7u);

  gFrameSkip = 0;
  rec.renders.clear();
  frame(16);
  frame(16);
  EXPECT_EQ(rec.renders, (std::vector<bool>{false, false}));

  // Rendering off (the display went away) or no canvas: the sim runs, nothing is drawn and each
  // frame is paced by one video retrace instead of a swap.
  const U32 count = gFrameCount;
  GameDeactivate(true);
  const OSTime t0 = OSGetTime();
  const U32 sim0 = Sim::getCurrentTime();
  frame(16);
  rec.canvas = false;
  GameReactivate();
  frame(16);
  EXPECT_EQ(gFrameCount, count);
  EXPECT_EQ(rec.renders.size(), 2u);
  EXPECT_EQ(Sim::getCurrentTime() - sim0, 32u);
  EXPECT_GE(OSGetTime() - t0, 2 * (OS_TIMER_CLOCK / 60) - 2) << "two retraces waited";
  EXPECT_TRUE(gDGLRender);
}

TEST_F(FrameStep, FrameRatesArePublishedAboutEveryThreeQuartersOfASecond) {
  Con::setVariable("fps::real", "");
  // Without a canvas every frame waits one retrace: the clocks move one video frame per frame.
  const U32 start = Platform::getRealMilliseconds();
  U32 firstAt = 0;
  for (int i = 0; i < 200 && !firstAt; i++) {
    frame(16);
    if (Con::getVariable("fps::real")[0])
      firstAt = Platform::getRealMilliseconds() - start;
  }
  EXPECT_GE(firstAt, 700u);
  EXPECT_LE(firstAt, 800u);
  const double fps = atof(Con::getVariable("fps::real"));
  EXPECT_GT(fps, 55.0);  // one frame per retrace of a 60 Hz display, smoothed
  EXPECT_LT(fps, 65.0);
}

TEST_F(FrameStep, InputEventsReachOneTakerInOrder) {
  // The real global map and a pushed map; the canvas is the recording table.
  Con::evaluate("function onDeviceConnected(%c) { $conn = $conn @ \"+\" @ %c; }"
                "function onDeviceDisconnected(%c) { $conn = $conn @ \"-\" @ %c; }"
                "function routeGlobal(%v) { $route = $route @ \"global \"; }"
                "function routeTop(%v) { $route = $route @ \"top \"; }"
                "new ActionMap(RouteTopMap);"
                "RouteTopMap.bind(wiimote2, buttonA, routeTop);"
                "RouteTopMap.bind(wiimote2, xaxis, routeTop);"
                "RouteTopMap.push();");
  struct Case {
    const char* name;
    U8 action;
    bool canvas, globalTakes, canvasTakes;
    const char* route;  // who took it: the maps' functions, then the canvas when offered
  } cases[] = {
      {"connection never reaches a map", SI_CONNECTED, true, true, true, ""},
      {"disconnection likewise", SI_DISCONNECTED, true, false, false, ""},
      {"the global map takes it", SI_MAKE, true, true, true, "global "},
      {"then the canvas", SI_MAKE, true, false, true, "canvas "},
      {"then the topmost map", SI_MAKE, true, false, false, "canvas top "},
      {"no canvas: the topmost map", SI_MOVE, false, false, true, "top "},
  };
  Con::setVariable("$conn", "");
  for (const Case& c : cases) {
    rec.route.clear();
    rec.canvas = c.canvas;
    rec.canvasTakes = c.canvasTakes;
    Con::evaluate(c.globalTakes ? "GlobalActionMap.bind(wiimote2, buttonA, routeGlobal);"
                                : "GlobalActionMap.unbind(wiimote2, buttonA);");
    Con::setVariable("$route", "");
    InputEvent e;
    e.deviceType = ActionMap::WiiMoteDevice;
    e.deviceInst = 2;
    e.action = c.action;
    e.objType = c.action == SI_MOVE ? 523 : 2;
    e.objInst = c.action == SI_MOVE ? 0 : 536;
    gGame.processInputEvent(&e);
    std::string route;
    for (const auto& r : rec.route)
      route += r + " ";
    route = route.empty() ? Con::getVariable("$route") : route + Con::getVariable("$route");
    EXPECT_EQ(route, c.route) << c.name;
  }
  EXPECT_STREQ(Con::getVariable("$conn"), "+2-2");
  Con::evaluate("GlobalActionMap.unbind(wiimote2, buttonA); RouteTopMap.delete();");
  ActionMap::clearBreakTable();
}

TEST_F(FrameStep, ConsoleEventsRunAtTheNextSimAdvance) {
  ConsoleEvent e;
  const char text[] = "$fromConsole = 40 + 2;";
  memcpy(e.data, text, sizeof(text));
  e.size = U16(sizeof(Event) + sizeof(text));
  Con::setVariable("$fromConsole", "");
  gGame.postEvent(e);
  gGame.processEvents();
  EXPECT_STREQ(Con::getVariable("$fromConsole"), "") << "posted to the sim, not run at once";
  frame(16);
  EXPECT_STREQ(Con::getVariable("$fromConsole"), "42");
}

TEST_F(FrameStep, ScriptFunctionsAnswer) {
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"getVersionNumber()", "1500"},
      {"getVersionString()", "Pelzor Demo 1.5.0 (QVE 1.5.0)"},
      {"getCompileTimeString()", "Jul  1 2009 at 11:53:05"},
      {"getBuildString()", "Release"},
      {"isDebugBuild()", "0"},
      {"setNetPort(28000)", "0"},
      {"getSimTime() == getRealSimTime()", "1"},
      {"$TypeMasks::PlayerObjectType", "16384"},
      {"$TypeMasks::InteriorMapObjectType", "256"},
      {"$Video::texResidentPercentage", "-1"},
  };
  for (const Case& c : cases) {
    std::string script = std::string("return ") + c.expr + ";";
    EXPECT_STREQ(Con::evaluate(script.c_str()), c.want) << c.expr;
  }
  const U32 sim = Sim::getCurrentTime();
  EXPECT_EQ(U32(atoi(Con::evaluate("return getSimTime();"))), sim);
}

TEST_F(FrameStep, QuitEndsTheLoop) {
  EXPECT_TRUE(gGame.isRunning());
  QuitEvent q;
  gGame.postEvent(q);
  gGame.runPass();
  EXPECT_FALSE(gGame.isRunning());
  gGame.setRunning(true);
}

}  // namespace

namespace {

void countTextureEvent(U32 code, void* user) {
  static_cast<std::vector<U32>*>(user)->push_back(code);
}

// The library start-up made the texture manager and the game set-up the material map; the game
// object's texture kill and resurrect reach the manager's listeners.
TEST(GameSetUp, TexturesAndTheMaterialMapAreReady) {
  startShellOnce();
  EXPECT_TRUE(TextureManager::smTextureManagerActive);
  EXPECT_STREQ(Con::evaluate("return addMaterialMapping(\"rock\", \"sound: 3\");"), "1");
  EXPECT_STREQ(Con::evaluate("return isObject(MaterialPropertyMap);"), "1");
  std::vector<U32> events;
  const U32 key = TextureManager::registerEventCallback(countTextureEvent, &events);
  gGame.textureKill();
  EXPECT_TRUE(TextureManager::smIsZombie);
  gGame.textureResurrect();
  EXPECT_FALSE(TextureManager::smIsZombie);
  TextureManager::unregisterEventCallback(key);
  EXPECT_EQ(events, (std::vector<U32>{0, 1}));
}

}  // namespace
