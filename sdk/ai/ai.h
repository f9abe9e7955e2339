// AI: the audio interface's DMA from main memory to the audio output.
//
// Periods. While DMA runs (AIStartDMA to AIStopDMA) one period passes every AI_FRAME_TICKS of
// console time: period k at start + k x 182,250 ticks (3 ms), k = 1, 2, ..., so a second of
// console time holds 333 or 334 of them. On the virtual clock the periods passed run when the
// clock moves, in due order with the OS alarms, on the moving thread; on the real clock an sdk
// thread runs them at their absolute deadlines (a late period runs at once, none is skipped).
// Each period, holding the interrupt lock: the DMA callback (with whatever callbacks it chains),
// then the AI_FRAME_BYTES at AIGetDMAStartAddr (host-order s16 left/right pairs, 96 of them) go
// to the host's audio back ends (sdk/host: a device, a WAV file, a test capture). A DMA address
// whose bytes are not in the console's memory plays silence.
#ifndef SDK_AI_H
#define SDK_AI_H

#include "sdk/os/os.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*AIDCallback)(void);

// One audio period in timer ticks: 3 ms (96 samples at 32 kHz).
#define AI_FRAME_TICKS ((OSTime)OS_TIMER_CLOCK * 3 / 1000)
#define AI_FRAME_SAMPLES 96
#define AI_FRAME_BYTES (AI_FRAME_SAMPLES * 4)

// The DSP's sample rate: 0 is 32,000 Hz, 1 is 48,000 Hz (stored and read back; the output
// always runs at 32 kHz).
#define AI_SAMPLERATE_32KHZ 0
#define AI_SAMPLERATE_48KHZ 1

// Initialises the interface; `stack` (a stack for the callback on the console) is unused.
void AIInit(u8* stack);
BOOL AICheckInit(void);
// Installs the DMA callback and returns the previous one (null when none).
AIDCallback AIRegisterDMACallback(AIDCallback callback);
// Sets the transfer of the next periods: `addr` (physical) 32-byte aligned, `length` a multiple of
// 32 bytes (both rounded down). The output takes AI_FRAME_BYTES a period from `addr`.
void AIInitDMA(u32 addr, u32 length);
void AIStartDMA(void);
void AIStopDMA(void);
u32 AIGetDMAStartAddr(void);
u32 AIGetDMALength(void);
void AISetDSPSampleRate(u32 rate);
u32 AIGetDSPSampleRate(void);
BOOL hostAiDmaRunning(void);
// Periods run since start-up (tests).
u64 hostAiPeriodCount(void);

#ifdef __cplusplus
}
#endif

#endif
