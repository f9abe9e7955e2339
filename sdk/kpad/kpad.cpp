/*
 * Turns pairs of consecutive remote samples into status records whose velocities and button edges
 * are differences within each pair. KPADRead takes the pairs from the WPAD layer, and fill
 * computes each record from its own pair alone, so no motion history is kept here. The state kept
 * here is two per-channel tables, the pointer switch and the recorded parameters, both guarded by
 * one mutex. The parameters are read back by hostKpadParams and do not affect the records.
 */
#include "sdk/kpad/kpad.h"

#include <math.h>
#include <string.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex gLock;
bool gDpd[WPAD_MAX_CONTROLLERS] = {true, true, true, true};
// Indexed by channel, parameter kind, then value; starts at zero, and KPADInit leaves it as it
// was.
f32 gParams[WPAD_MAX_CONTROLLERS][3][2];

bool validChannel(s32 chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

f32 length2(f32 x, f32 y) { return sqrtf(x * x + y * y); }

// One status record from a sample and the sample before it. Velocities are the change since the
// sample before and speeds their lengths; the vertical acceleration is the (z, y) pair.
// unverified: the console library smooths these with its parameters (KPADSetPosParam, ...);
// comparing its records for a recorded motion would fix the exact values.
void fill(KPADStatus* k, const HostRemoteState& r, const HostRemoteState& b, bool dpd) {
  // Fields not set below stay zero, including the whole extension part when there is no Nunchuk.
  memset(k, 0, sizeof(*k));
  k->hold = r.buttons;
  // Bits set now but not before: with 0110 now and 0011 before, trig is 0100 and release is 0001.
  k->trig = r.buttons & ~b.buttons;
  k->release = b.buttons & ~r.buttons;
  k->acc = {r.acc[0], r.acc[1], r.acc[2]};
  k->acc_value = sqrtf(r.acc[0] * r.acc[0] + r.acc[1] * r.acc[1] + r.acc[2] * r.acc[2]);
  const f32 bValue = sqrtf(b.acc[0] * b.acc[0] + b.acc[1] * b.acc[1] + b.acc[2] * b.acc[2]);
  // Signed change of the length, not the length of the change: turning from (0, -1, 0) to (1, 0,
  // 0) gives 0.
  k->acc_speed = k->acc_value - bValue;
  k->pos = {r.pointerX, r.pointerY};
  k->vec = {r.pointerX - b.pointerX, r.pointerY - b.pointerY};
  k->speed = length2(k->vec.x, k->vec.y);
  k->horizon = {r.horizon[0], r.horizon[1]};
  k->hori_vec = {r.horizon[0] - b.horizon[0], r.horizon[1] - b.horizon[1]};
  k->hori_speed = length2(k->hori_vec.x, k->hori_vec.y);
  k->dist = r.dist;
  k->dist_vec = r.dist - b.dist;
  k->dist_speed = fabsf(k->dist_vec);
  k->acc_vertical = {r.acc[2], r.acc[1]};
  k->dev_type = r.nunchuk ? WPAD_DEV_FREESTYLE : WPAD_DEV_CORE;
  k->wpad_err = WPAD_ERR_NONE;
  k->dpd_valid_fg = r.pointerOn && dpd ? 2 : 0;
  if (r.nunchuk)
    k->ex_status.fs.stick = {r.stick[0], r.stick[1]};
}

}  // namespace

static_assert(sizeof(((KPADStatus*)nullptr)->ex_status) >= 80, "the extension part is 80 bytes");

extern "C" {

void KPADInit(void) {
  WPADInit();
  std::lock_guard<std::mutex> lk(gLock);
  for (bool& d : gDpd)
    d = true;
}

void KPADReset(void) {
  for (s32 c = 0; c < WPAD_MAX_CONTROLLERS; c++)
    hostWpadDropSamples(c);
}

s32 KPADRead(s32 chan, KPADStatus samples[], u32 length) {
  if (!validChannel(chan) || !samples || length == 0)
    return 0;
  // now[i] and before[i] form one pair. The request is capped at the size of these arrays, so a
  // length of 20 asks for 16.
  HostRemoteState now[KPAD_MAX_READ_BUFS], before[KPAD_MAX_READ_BUFS];
  const u32 n = hostWpadTakeSamples(chan, now, before,
                                    length < KPAD_MAX_READ_BUFS ? length : KPAD_MAX_READ_BUFS);
  // Copied once under the lock, so all records of one read agree even if another thread switches
  // the sensor meanwhile.
  bool dpd;
  {
    std::lock_guard<std::mutex> lk(gLock);
    dpd = gDpd[chan];
  }
  for (u32 i = 0; i < n; i++)
    fill(&samples[i], now[i], before[i], dpd);
  return s32(n);
}

// Only the channel is checked: `which` indexes the table directly, so callers must pass 0 to 2.
static void setParam(s32 chan, u32 which, f32 a, f32 b) {
  if (!validChannel(chan))
    return;
  std::lock_guard<std::mutex> lk(gLock);
  gParams[chan][which][0] = a;
  gParams[chan][which][1] = b;
}

void KPADSetBtnRepeat(s32 chan, f32 delaySec, f32 pulseSec) { setParam(chan, 0, delaySec, pulseSec); }
void KPADSetAccParam(s32 chan, f32 playRadius, f32 sens) { setParam(chan, 1, playRadius, sens); }
void KPADSetPosParam(s32 chan, f32 playRadius, f32 sens) { setParam(chan, 2, playRadius, sens); }

void KPADEnableDPD(s32 chan) {
  if (!validChannel(chan))
    return;
  std::lock_guard<std::mutex> lk(gLock);
  gDpd[chan] = true;
}

void KPADDisableDPD(s32 chan) {
  if (!validChannel(chan))
    return;
  std::lock_guard<std::mutex> lk(gLock);
  gDpd[chan] = false;
}

BOOL WPADIsDpdEnabled(s32 chan) { return hostKpadDpdEnabled(chan); }

void KPADSetConnectCallback(s32 chan, WPADConnectCallback callback) {
  WPADSetConnectCallback(chan, callback);
}

BOOL hostKpadDpdEnabled(s32 chan) {
  if (!validChannel(chan))
    return FALSE;
  std::lock_guard<std::mutex> lk(gLock);
  return gDpd[chan];
}

// Both outputs are zeroed before the check, so a bad channel or kind yields 0, 0; neither pointer
// may be null.
void hostKpadParams(s32 chan, u32 which, f32* a, f32* b) {
  *a = *b = 0;
  if (!validChannel(chan) || which > 2)
    return;
  std::lock_guard<std::mutex> lk(gLock);
  *a = gParams[chan][which][0];
  *b = gParams[chan][which][1];
}
}
