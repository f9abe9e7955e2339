// The virtual clock: the first field of wiiState, advanced by the game's time events.
#include "platform/platform.h"
#include "platform/wiiPlatform.h"

namespace Platform {

U32 getVirtualMilliseconds() { return wiiState.virtualTime; }

void advanceTime(U32 ms) { wiiState.virtualTime += ms; }

}  // namespace Platform
