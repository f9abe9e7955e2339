// KPAD: the Wii Remote reading library over WPAD: one status record per sample, with the buttons
// held, newly pressed and released against the sample before, the pointer (position -1..1, y
// down, with velocity and speed), acceleration, distance, horizon and the Nunchuk's stick.
//
// KPADRead returns the samples since the last read, newest first, at most 16 (older ones are
// dropped; the remote makes 4 per video frame). A channel without a remote returns 0.
// The buttons pressed or released within a read show at its newest sample (`trig` and
// `release`); the older samples of the read hold the buttons as they were before it, with no
// edges. A press or release that lasts until the next read is thus seen once, at whichever
// sample of a frame it came (see hostWpadTakeSamples).
// The pointer is valid while the remote's pointer is on the screen and the pointer sensor (DPD)
// is enabled; the position is reported either way (the last aimed position).
//
// Thread safety: any thread; the parameter setters only record their values.
#ifndef SDK_KPAD_H
#define SDK_KPAD_H

#include "sdk/os/sdk_types.h"
#include "sdk/wpad/wpad.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KPAD_MAX_READ_BUFS 16

typedef struct Vec2 {
  f32 x, y;
} Vec2;

typedef struct KPADVec {
  f32 x, y, z;
} KPADVec;

typedef struct KPADStatus {
  u32 hold, trig, release;  // button masks (sdk/host/hostInput.h bits)
  KPADVec acc;
  f32 acc_value, acc_speed;
  Vec2 pos, vec;
  f32 speed;
  Vec2 horizon, hori_vec;
  f32 hori_speed;
  f32 dist, dist_vec, dist_speed;
  Vec2 acc_vertical;
  u8 dev_type;   // WPAD_DEV_CORE, or WPAD_DEV_FREESTYLE with a Nunchuk
  s8 wpad_err;
  s8 dpd_valid_fg;  // > 0: the pointer is valid
  u8 data_format;
  // The extension's part: for a Nunchuk (dev_type 1) `fs`.
  union {
    struct {
      Vec2 stick;  // -1..1, up positive
      KPADVec acc;
      f32 acc_value, acc_speed;
    } fs;
    u8 raw[80];
  } ex_status;
} KPADStatus;

void KPADInit(void);
// Drops every channel's unread samples.
void KPADReset(void);
// Copies up to `length` (at most 16) samples read since the last call into `samples`, newest
// first; returns the count, 0 for no new samples, an absent remote or a bad channel.
s32 KPADRead(s32 chan, KPADStatus samples[], u32 length);
void KPADSetBtnRepeat(s32 chan, f32 delaySec, f32 pulseSec);
void KPADSetAccParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADSetPosParam(s32 chan, f32 playRadius, f32 sensitivity);
void KPADEnableDPD(s32 chan);
void KPADDisableDPD(s32 chan);
void KPADSetConnectCallback(s32 chan, WPADConnectCallback callback);
// Whether the channel's pointer sensor is enabled. A WPAD call on the console; here the sensor's
// state is KPAD's (KPADEnableDPD/KPADDisableDPD), so the query lives with it. FALSE for a bad
// channel.
BOOL WPADIsDpdEnabled(s32 chan);

// Host queries: whether the channel's pointer sensor is on (on after KPADInit); the recorded
// parameters (0 repeat, 1 acc, 2 pos: two values each).
BOOL hostKpadDpdEnabled(s32 chan);
void hostKpadParams(s32 chan, u32 which, f32* a, f32* b);

#ifdef __cplusplus
}
#endif

#endif
