// AI: the audio interface's DMA from main memory to the audio output.
//
// While DMA runs (from AIStartDMA to AIStopDMA) the DMA callback is called once per audio frame,
// every 5 ms of console time (on the real or the virtual clock, as an alarm: holding the interrupt
// lock), the first one frame after the start. The output back end itself (a device or a WAV
// file) is completed with the sound system; until then DMA buffers are accepted and not played,
// and the frames are paced by the console clock alone.
#ifndef SDK_AI_H
#define SDK_AI_H

#include "sdk/os/os.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*AIDCallback)(void);

// One audio frame in timer ticks: 5 ms.
#define AI_FRAME_TICKS (OS_TIMER_CLOCK / 200)

// Initialises the interface; `stack` (a stack for the callback on the console) is unused.
void AIInit(u8* stack);
BOOL AICheckInit(void);
// Installs the DMA callback and returns the previous one (null when none).
AIDCallback AIRegisterDMACallback(AIDCallback callback);
// Sets the next DMA transfer: `addr` 32-byte aligned, `length` a multiple of 32 bytes.
void AIInitDMA(u32 addr, u32 length);
void AIStartDMA(void);
void AIStopDMA(void);
u32 AIGetDMAStartAddr(void);
u32 AIGetDMALength(void);
BOOL hostAiDmaRunning(void);

#ifdef __cplusplus
}
#endif

#endif
