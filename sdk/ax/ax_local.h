// AX internals shared by the voice code (ax.cpp) and the mixers (axMix.cpp).
#ifndef SDK_AX_AX_LOCAL_H
#define SDK_AX_AX_LOCAL_H

#include "sdk/ax/ax.h"

// The buses of one frame, 32-bit sums at 32 kHz.
struct AxBuses {
  s32 left[AX_FRAME_SAMPLES];
  s32 right[AX_FRAME_SAMPLES];
  s32 remote[4][AX_FRAME_SAMPLES];
};

// A running voice's checked sample window for one frame: host bytes of the sample addresses
// [lo, end], lo = min(loop, current) (for ADPCM from the header of lo's frame).
struct AxWindow {
  const u8* host;  // host address of the byte `loByte`
  u32 loByte;      // byte address (relative to the sample unit's origin) of host[0]
};

// Checks a running voice's addressing and fills `w`; false (after one OSReport line per voice
// and bad setting) when the voice must stop.
bool axCheckWindow(AXVPB* v, AxWindow* w);

// Mixes one voice's 96 output samples into the buses and advances it: the fast path and the
// plain reference path (one source sample and one output sample at a time). Both leave the
// voice and the buses in the same state. Return the source samples read (for the cycle estimate).
u32 axMixVoiceFast(AXVPB* v, const AxWindow& w, AxBuses* buses);
u32 axMixVoiceReference(AXVPB* v, const AxWindow& w, AxBuses* buses);

// The 32.32 step of a voice for one output sample.
inline u64 axStep(const AXVPB* v) {
  return v->pb.srcSelect == AX_SRC_TYPE_NONE ? (u64(1) << 32) : v->pb.src.ratio;
}

inline s16 axClamp16(s32 x) { return s16(x < -32768 ? -32768 : x > 32767 ? 32767 : x); }

#endif
