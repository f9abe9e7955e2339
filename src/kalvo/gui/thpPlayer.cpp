#include "kalvo/gui/thpPlayer.h"

#include <string.h>

#include "platform/memory.h"
#include "sdk/ai/ai.h"
#include "sdk/os/os.h"

namespace {
AIDCallback sOldAICallback = nullptr;
// One audio frame of silence (3 ms of 32 kHz stereo 16-bit samples), in MEM2 for the DMA.
constexpr U32 kSilenceBytes = 384;
void* sSilence = nullptr;

// Movie sound is mixed here once movies play; until then the DSP's frame runs unchanged.
void thpAudioMix() {
  if (sOldAICallback)
    sOldAICallback();
}
}  // namespace

bool THPPlayerInit(S32 withSound) {
  LCEnable();
  if (withSound) {
    BOOL level = OSDisableInterrupts();
    sOldAICallback = AIRegisterDMACallback(thpAudioMix);
    if (!sOldAICallback) {
      AIRegisterDMACallback(nullptr);
      OSRestoreInterrupts(level);
      return false;
    }
    OSRestoreInterrupts(level);
  } else {
    // The DMA plays it for good: made once and kept.
    if (!sSilence) {
      sSilence = _wiiAllocFromMem2(kSilenceBytes, false, __FILE__, __LINE__);
      memset(sSilence, 0, kSilenceBytes);
      DCFlushRange(sSilence, kSilenceBytes);
    }
    AIInitDMA(OSCachedToPhysical(sSilence), kSilenceBytes);
    AIStartDMA();
  }
  return true;
}

S32 THPPlayerGetState() { return 0; }
