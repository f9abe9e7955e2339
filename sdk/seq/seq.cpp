// The sequencer's start, stop and per-frame run (see seq.h).
#include "sdk/seq/seq.h"

#include <atomic>

namespace {
std::atomic<bool> gStarted{false};
}

extern "C" {

void SEQInit(void) { gStarted.store(true); }
void SEQQuit(void) { gStarted.store(false); }
void SEQRunAudioFrame(void) {}
BOOL hostSeqIsInit(void) { return gStarted.load() ? TRUE : FALSE; }
}
