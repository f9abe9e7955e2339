// AX: the audio DSP's voices and mixer.
//
// AXInit installs the DSP's own audio-DMA callback (AIRegisterDMACallback) and starts the audio
// DMA (AIStartDMA), so the frame callback registered with AXRegisterCallback runs once per audio
// frame (5 ms) until AXQuit stops it. Voices and mixing are
// completed with the sound system.
//
// Remote outputs: each remote channel 0-3 has a ring of the DSP's mix for its speaker, 6,000
// samples/s of signed 16-bit mono. Every audio frame (5 ms) appends 30 samples to each ring,
// before the frame callback runs: silence until the sound device routes voices there (a test
// installs a source with hostAxSetRemoteSource). A ring keeps its newest 480 samples; older ones
// are dropped when nobody takes them.
#ifndef SDK_AX_H
#define SDK_AX_H

#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*AXUserCallback)(void);

void AXInit(void);
void AXQuit(void);
BOOL AXIsInit(void);
// Installs the per-frame callback and returns the previous one.
AXUserCallback AXRegisterCallback(AXUserCallback callback);

// Master and auxiliary return volumes, 0x8000 = unity gain.
u16 AXGetMasterVolume(void);
void AXSetMasterVolume(u16 volume);
u16 AXGetAuxAReturnVolume(void);
u16 AXGetAuxBReturnVolume(void);
u16 AXGetAuxCReturnVolume(void);
void AXSetAuxAReturnVolume(u16 volume);
void AXSetAuxBReturnVolume(u16 volume);
void AXSetAuxCReturnVolume(u16 volume);

#define AX_RMT_SAMPLES_PER_FRAME 30
#define AX_RMT_RING_SAMPLES 480

// Copies up to `samples` of the channel's ring, oldest first, without taking them; returns the
// count copied (0 for a bad channel, a null buffer or a negative count). Any thread.
s32 AXRmtGetSamples(s32 chan, s16* buffer, s32 samples);
// Takes `samples` (at most what each ring holds) from every channel's ring; returns the largest
// count taken. Any thread.
s32 AXRmtAdvancePtr(s32 samples);

// Host: the samples a frame appends to a channel's ring (`count` of them into `out`); null gives
// silence. Called inside the audio frame, holding the interrupt lock.
typedef void (*HostAxRemoteSource)(s32 chan, s16* out, u32 count);
void hostAxSetRemoteSource(HostAxRemoteSource source);
// Empties every ring (tests).
void hostAxResetRemotes(void);

// Host: runs one audio frame as the DMA interrupt would (tests).
void hostAxRunFrame(void);

#ifdef __cplusplus
}
#endif

#endif
