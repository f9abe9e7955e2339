// MIX: the audio mixer's per-voice settings layer over AX.
//
// A voice handed to the mixer (MIXInitChannel) gets a channel record: an input level in decibels
// and a pan position. MIXUpdateSettings, once per audio frame after the synthesiser's frame,
// turns every changed record into the voice's AX main mix:
//   gain  = 10^(dB / 20), dB clamped to -90 .. +6 (-90 and below is silence);
//   pan   0 (left) .. 64 (centre) .. 127 (right), p = pan / 127 around 0.5;
//   left  = gain x min(1, 2 x (1 - p)),  right = gain x min(1, 2 x p)  (centre: both at gain);
//   the volumes 0x8000 x each, clamped to 0xFFFF, with both main outputs on.
// The records are indexed by the voice's index (AX_MAX_VOICES of them). A voice the mixer holds
// must be released (MIXReleaseChannel) before it is freed or reacquired.
//
// Threads: every call takes the interrupt lock; MIXUpdateSettings runs inside the audio frame.
#ifndef SDK_MIX_H
#define SDK_MIX_H

#include "sdk/ax/ax.h"
#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MIX_DB_MIN (-90)
#define MIX_DB_MAX 6
#define MIX_PAN_LEFT 0
#define MIX_PAN_CENTRE 64
#define MIX_PAN_RIGHT 127

// Starts the mixer (every record free); a second call while started does nothing.
void MIXInit(void);
// Stops it and frees every record; without a start it does nothing.
void MIXQuit(void);
// Takes `voice` into the mixer with an input level (dB) and a pan (0..127, clamped). Null, or a
// mixer not started, does nothing.
void MIXInitChannel(AXVPB* voice, s32 inputDb, s32 pan);
// Lets the voice go (its mix is left as it is). Unknown voices: nothing.
void MIXReleaseChannel(AXVPB* voice);
void MIXSetInput(AXVPB* voice, s32 inputDb);
void MIXSetPan(AXVPB* voice, s32 pan);
// The record's values; MIX_DB_MIN and MIX_PAN_CENTRE for a voice the mixer does not hold.
s32 MIXGetInput(AXVPB* voice);
s32 MIXGetPan(AXVPB* voice);
// Writes the changed records into their voices' main mix (AXSetVoiceMix).
void MIXUpdateSettings(void);
// TRUE between MIXInit and MIXQuit (tests).
BOOL hostMixIsInit(void);
// The main-mix volumes of a level and a pan, as MIXUpdateSettings writes them (tests).
void hostMixVolumes(s32 inputDb, s32 pan, u16* left, u16* right);

#ifdef __cplusplus
}
#endif

#endif
