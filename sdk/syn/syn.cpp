// The synthesiser's start, stop and per-frame run (see syn.h).
#include "sdk/syn/syn.h"

#include <atomic>

namespace {
std::atomic<bool> gStarted{false};
}

extern "C" {

void SYNInit(void) { gStarted.store(true); }
void SYNQuit(void) { gStarted.store(false); }
void SYNRunAudioFrame(void) {}
BOOL hostSynIsInit(void) { return gStarted.load() ? TRUE : FALSE; }
}
