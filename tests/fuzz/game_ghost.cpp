// A game object's first ghost update: the first byte picks the class, the rest is the update
// read by the client half of a fresh local pair (tests/src/game/gameGhostFuzzDriver.h). Oracle:
// the ghost is kept with its datablock, or the connection fails with one of the engine's texts
// and no ghost is left; a kept precipitation ghost holds at most Precipitation::kMaxDrops drops.
#include <string>

#include "fuzzHarness.h"
#include "fx/precipitation.h"
#include "shapes/tsShape.h"
#include "tests/src/game/gameGhostFuzzDriver.h"
#include "tests/src/net/netTestSupport.h"

namespace {
bool checkGhost(NetObject* ghost, std::string* why) {
  const Precipitation* rain = dynamic_cast<Precipitation*>(ghost);
  if (rain && rain->getDropCount() > Precipitation::kMaxDrops) {
    *why = "a precipitation ghost with more drops than the limit";
    return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  // The player's and the wheeled vehicles' datablocks load the demo player and buggy shapes.
  static const bool shape = [] {
    registerShapeResourceConstructor();
    return fuzz::copyDemoDiscFile("disc/world/player.dts", "world/player.dts") &&
           fuzz::copyDemoDiscFile("disc/world/buggy.dts", "world/buggy.dts");
  }();
  (void)shape;
  netTestStartOnce();
  GameGhostFuzzDriver::setGhostCheck(checkGhost);
  Sim::init();
  std::string why;
  const bool ok = GameGhostFuzzDriver::feed(data, size, &why);
  Sim::shutdown();
  if (!ok) {
    fprintf(stderr, "fuzz: game_ghost: %s\n", why.c_str());
    abort();
  }
  return 0;
}
