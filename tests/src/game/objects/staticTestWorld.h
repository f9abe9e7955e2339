// The fixture of the static three-space object and shadow tests: the graphics device started
// once (shadows register textures and draw), a temporary disc with the demo ground and crate and
// the fixtures of `kStaticFixtures`, and per test a fresh sim (GameTest) with the resource and
// texture managers, the detail manager, a 640 x 480 viewport under a frustum of focal length 320
// (a radius r at distance d projects to 320 r / d pixels), and the shadow statics at their
// defaults afterwards.
#ifndef KALVO_TESTS_GAME_OBJECTS_STATICTESTWORLD_H
#define KALVO_TESTS_GAME_OBJECTS_STATICTESTWORLD_H

#include <string>

#include "game/objects/tsStatic.h"
#include "../gameTestEnv.h"

class GBitmap;

// A TSStatic made as a client copy (in the client container and scene graph), as ghosting makes
// one.
class ClientStatic : public TSStatic {
  typedef TSStatic Parent;

public:
  ClientStatic() { mNetworkFlags |= GhostFlag; }
  DECLARE_CONOBJECT(ClientStatic);
};

class StaticWorld : public GameTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // A registered static of base/world/<file> at `position` (a client copy when client is set),
  // adopted by the root group; null when it was not added.
  static TSStatic* makeStatic(const char* file, const Point3F& position, bool client,
                              bool receiveShadows = true);
};

#endif
