/*
 * Records what a process list does to test objects and drives both lists through simulated time.
 * Each override calls its parent first, then updates the object's counters and appends to the one
 * shared log, so the log shows how calls to different objects interleave. Tests read it back whole
 * or by kind.
 */
#include "gameTestSupport.h"

#include <stdio.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "game/gameProcess.h"
#include "net/netInterface.h"
#include "platform/platform.h"

IMPLEMENT_CO_NETOBJECT_V1(TestTicker);

std::vector<std::string> TestTicker::log;

void TestTicker::initPersistFields() {
  Parent::initPersistFields();
  addField("tag", TypeS32, Offset(tag, TestTicker));
}

namespace {
std::string tagOf(const TestTicker* t) {
  return std::to_string(t->tag ? t->tag : S32(t->getId()));
}
// Six significant digits hide float noise, so 0.1f logs as "0.1".
std::string number(F32 v) {
  char text[32];
  snprintf(text, sizeof(text), "%g", double(v));
  return text;
}
}  // namespace

void TestTicker::processTick(const Move* move) {
  Parent::processTick(move);
  ticks++;
  // Logged before the hook runs, since nothing may touch this object once the hook could have
  // deleted it.
  log.push_back("t" + tagOf(this));
  // A copy: the hook may delete this object (and with it the hook).
  if (onTick) {
    const std::function<void(TestTicker*)> hook = onTick;
    hook(this);
  }
}

void TestTicker::interpolateTick(F32 delta) {
  Parent::interpolateTick(delta);
  interps++;
  lastInterp = delta;
  log.push_back("i" + tagOf(this) + ":" + number(delta));
}

void TestTicker::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  advances++;
  lastAdvance = dt;
  log.push_back("a" + tagOf(this) + ":" + number(dt));
}

// Returns copies, so clearing the log later leaves the result intact.
std::vector<std::string> TestTicker::logOf(char kind) {
  std::vector<std::string> out;
  for (const std::string& e : log)
    if (!e.empty() && e[0] == kind)
      out.push_back(e);
  return out;
}

// A step of 20 runs frames of 8, 8 and 4; 0 runs none.
void gameStep(U32 ms) {
  while (ms > 0) {
    const U32 frame = ms < 8 ? ms : 8;
    ms -= frame;
    Platform::advanceTime(frame);
    serverProcess(frame);
    if (GNet)
      GNet->processServer();
    Sim::advanceTime(frame);
    clientProcess(frame);
    if (GNet)
      GNet->processClient();
  }
}

ConsoleFunction(gameStep, void, 2, 2, "(ms)") { gameStep(U32(dAtoi(argv[1]))); }
ConsoleMethod(TestTicker, getTicks, S32, 2, 2, "()") { return S32(object->ticks); }
// Reads -1 until the first interpolation.
ConsoleMethod(TestTicker, getInterp, F32, 2, 2, "()") { return object->lastInterp; }
ConsoleMethod(TestTicker, getAdvances, S32, 2, 2, "()") { return S32(object->advances); }
