// Test support of the game framework (tests only; never in the program).
//
// TestTicker: a creatable GameBase that logs what its process list does to it. Every call is
// appended to the shared log as "t<tag>", "i<tag>:<value>" or "a<tag>:<seconds>" (tag: the
// object's `tag` field, its id when 0); the counters count them per object. `onTick`, when set,
// runs inside each processTick (tests add and delete objects there).
//
// gameStep(ms): the frame step's game order in 8 ms frames (a shorter last frame for the rest):
// serverProcess, the network's server step, Sim::advanceTime, clientProcess, the network's client
// step. Script function gameStep(ms); TestTicker methods getTicks(), getInterp(), getAdvances().
#ifndef KALVO_TESTS_GAME_GAMETESTSUPPORT_H
#define KALVO_TESTS_GAME_GAMETESTSUPPORT_H

#include <functional>
#include <string>
#include <vector>

#include "game/gameBase.h"

class TestTicker : public GameBase {
  typedef GameBase Parent;

public:
  DECLARE_CONOBJECT(TestTicker);
  static void initPersistFields();
  void processTick(const Move* move) override;
  void interpolateTick(F32 delta) override;
  void advanceTime(F32 dt) override;
  // Before registration: the object becomes a client copy (a ghost), as the network layer makes.
  void makeClientObject() { mNetworkFlags = GhostFlag; }
  void setTypeBits(U32 bits) { mTypeMask |= bits; }
  Point3F getVelocity() const override { return velocity; }
  Point3F velocity = Point3F(0, 0, 0);

  S32 tag = 0;
  U32 ticks = 0;
  U32 interps = 0;
  F32 lastInterp = -1;
  U32 advances = 0;
  F32 lastAdvance = -1;
  std::function<void(TestTicker*)> onTick;

  static std::vector<std::string> log;
  // Only the entries of one kind ('t', 'i' or 'a'), in order.
  static std::vector<std::string> logOf(char kind);
};

void gameStep(U32 ms);

#endif
