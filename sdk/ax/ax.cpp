#include "sdk/ax/ax.h"

#include <atomic>

#include "sdk/ai/ai.h"
#include "sdk/os/os.h"

namespace {
std::atomic<bool> gInit{false};
std::atomic<AXUserCallback> gUser{nullptr};
std::atomic<u16> gMaster{0x8000}, gAuxA{0x8000}, gAuxB{0x8000}, gAuxC{0x8000};

// The DSP's audio frame: the user callback runs once per frame.
void axDmaCallback() {
  if (AXUserCallback cb = gUser.load())
    cb();
}
}  // namespace

extern "C" {
void AXInit(void) {
  if (gInit.exchange(true))
    return;
  AIRegisterDMACallback(axDmaCallback);
}
void AXQuit(void) {
  if (!gInit.exchange(false))
    return;
  AIRegisterDMACallback(nullptr);
  gUser = nullptr;
}
BOOL AXIsInit(void) { return gInit.load(); }
AXUserCallback AXRegisterCallback(AXUserCallback cb) { return gUser.exchange(cb); }
u16 AXGetMasterVolume(void) { return gMaster.load(); }
void AXSetMasterVolume(u16 v) { gMaster = v; }
u16 AXGetAuxAReturnVolume(void) { return gAuxA.load(); }
u16 AXGetAuxBReturnVolume(void) { return gAuxB.load(); }
u16 AXGetAuxCReturnVolume(void) { return gAuxC.load(); }
void AXSetAuxAReturnVolume(u16 v) { gAuxA = v; }
void AXSetAuxBReturnVolume(u16 v) { gAuxB = v; }
void AXSetAuxCReturnVolume(u16 v) { gAuxC = v; }
void hostAxRunFrame(void) {
  BOOL level = OSDisableInterrupts();
  axDmaCallback();
  OSRestoreInterrupts(level);
}
}
