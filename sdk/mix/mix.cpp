// The mixer's start, stop and per-frame update (see mix.h).
#include "sdk/mix/mix.h"

#include <atomic>

namespace {
std::atomic<bool> gStarted{false};
}

extern "C" {

void MIXInit(void) { gStarted.store(true); }
void MIXQuit(void) { gStarted.store(false); }
void MIXUpdateSettings(void) {}
BOOL hostMixIsInit(void) { return gStarted.load() ? TRUE : FALSE; }
}
