// One fuzz input into a game object's first ghost update, shared by the GameGhostFuzz tests and
// the libFuzzer target tests/fuzz/game_ghost.cpp. The first byte picks a class from `kClasses`
// (gameGhostFuzzDriver.cpp; later game classes join it), the rest is that class's first update,
// read by the client half of a fresh local pair as a new ghost of its ghost section (datablock
// "FuzzData" exists). Oracle: the ghost either is kept with its datablock, or the connection's
// error is one of the engine's texts and no ghost is left; `feed` returns false otherwise. A
// replicator ghost that was kept is then started (StartClientReplication or
// StartFoliageReplication), so it builds from what it read.
#ifndef KALVO_TESTS_GAME_GAMEGHOSTFUZZDRIVER_H
#define KALVO_TESTS_GAME_GAMEGHOSTFUZZDRIVER_H

#include <stddef.h>

#include <string>

#include "platform/types.h"

class NetObject;

namespace GameGhostFuzzDriver {
// Inputs that must have a sim up (Sim::init) and the network layer started (netTestStartOnce).
bool feed(const U8* data, size_t size, std::string* why);
// The id of "FuzzData" in every input (the first datablock of a fresh sim).
U32 fuzzDataId();
// A further oracle on a kept ghost, for classes of later layers this driver cannot see (the fuzz
// target's: a precipitation ghost's drop count); false, with `why` set, fails the input. Null:
// none.
void setGhostCheck(bool (*check)(NetObject* ghost, std::string* why));
}  // namespace GameGhostFuzzDriver

#endif
