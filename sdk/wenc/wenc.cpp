// The speaker encoder: adaptive-step 4-bit ADPCM (see wenc.h).
#include "sdk/wenc/wenc.h"

#include <string.h>

namespace {

const s16 kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the code's three magnitude bits: codes under one full step (0 to 3) shrink the step
// by one entry, larger ones grow it by 2 to 8.
const s8 kIndexMove[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The state kept in WENCInfo: the prediction and the step index.
struct State {
  s32 predicted;
  s32 index;
};

State load(const WENCInfo* info, u32 flag) {
  State s = {0, 0};
  if (flag != WENC_FLAG_FIRST)
    memcpy(&s, info->data, sizeof(s));
  // The index comes from caller memory, so it is checked before it can read outside the 89 entries
  // of kSteps.
  if (s.index < 0 || s.index > 88)
    s.index = 0;
  return s;
}

void store(WENCInfo* info, u32 flag, const State& s) {
  // Clearing first means that after WENC_FLAG_LAST even a continuing packet loads prediction 0 and
  // index 0.
  memset(info->data, 0, sizeof(info->data));
  if (flag != WENC_FLAG_LAST)
    memcpy(info->data, &s, sizeof(s));
}

// Applies one code to the state: the reconstruction both sides make.
void step(State& s, u8 code) {
  const s32 st = kSteps[s.index];
  // The eighth of a step is added for every code, so code 0 can still move the prediction once the
  // step reaches 8.
  s32 diff = st >> 3;
  if (code & 4)
    diff += st;
  if (code & 2)
    diff += st >> 1;
  if (code & 1)
    diff += st >> 2;
  s.predicted += code & 8 ? -diff : diff;
  // Keeps the prediction within 16 bits, so the decoder's cast to s16 never wraps.
  s.predicted = s.predicted > 32767 ? 32767 : s.predicted < -32768 ? -32768 : s.predicted;
  s.index += kIndexMove[code & 7];
  s.index = s.index < 0 ? 0 : s.index > 88 ? 88 : s.index;
}

// Picks the magnitude bits greedily: step, half, quarter. From a fresh state (step 7), sample 10
// sets 4 (3 left), then 2 (0 left), giving code 6; step() then predicts 0 + 7 + 3 = 10 and moves
// the index to 6 (step 13).
u8 encodeOne(State& s, s16 sample) {
  const s32 st = kSteps[s.index];
  s32 diff = s32(sample) - s.predicted;
  u8 code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  if (diff >= st) {
    code |= 4;
    diff -= st;
  }
  if (diff >= st >> 1) {
    code |= 2;
    diff -= st >> 1;
  }
  if (diff >= st >> 2)
    code |= 1;
  // Predicting from the decoded value, not the true sample, lets the next difference correct this
  // one's rounding error.
  step(s, code);
  return code;
}

}  // namespace

extern "C" {

s32 WENCGetEncodeData(WENCInfo* info, u32 flag, const s16* pcmData, s32 samples, u8* adpcmData) {
  if (!info || !pcmData || !adpcmData || samples < 0)
    return 0;
  State s = load(info, flag);
  for (s32 i = 0; i < samples; i += 2) {
    const u8 hi = encodeOne(s, pcmData[i]);
    // The padding nibble does not go through step(), so the decoder must be given the same odd
    // count or its state drifts.
    const u8 lo = i + 1 < samples ? encodeOne(s, pcmData[i + 1]) : 0;
    adpcmData[i / 2] = u8(hi << 4 | lo);
  }
  store(info, flag, s);
  return (samples + 1) / 2;
}

s32 hostWencDecode(WENCInfo* info, u32 flag, const u8* adpcmData, s32 samples, s16* pcmData) {
  if (!info || !pcmData || !adpcmData || samples < 0)
    return 0;
  State s = load(info, flag);
  for (s32 i = 0; i < samples; i++) {
    const u8 byte = adpcmData[i / 2];
    step(s, i % 2 ? byte & 15 : byte >> 4);
    pcmData[i] = s16(s.predicted);
  }
  store(info, flag, s);
  return samples;
}

}  // extern "C"
