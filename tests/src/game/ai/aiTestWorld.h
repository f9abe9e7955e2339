// The AI tests' set-up: the player tests' fixture (the demo player, ground and crate under
// base/world, a print tap) on a disc folder of their own, with the demo ground registered.
#ifndef KALVO_TESTS_GAME_AI_AITESTWORLD_H
#define KALVO_TESTS_GAME_AI_AITESTWORLD_H

#include "../player/playerTestWorld.h"

class TSStatic;

class AITest : public PlayerTest {
protected:
  // The demo ground (its top at z = 0) in the server container.
  static TSStatic* ground();
  // The demo crate, 2 x 2 x 2 standing on z = 0 round `pos`, as a static shape (it blocks
  // the AI's line of sight).
  static TSStatic* crate(const Point3F& pos);
  // The script text of `obj`'s id.
  static std::string idOf(const SimObject* obj) { return std::to_string(obj->getId()); }
};

#endif
