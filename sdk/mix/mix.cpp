// The mixer's channel records and their per-frame update (see mix.h).
#include "sdk/mix/mix.h"

#include <math.h>

#include "sdk/os/os.h"

namespace {

// Holds one mixer record per AX voice index and turns the changed ones into left and right
// volumes. The setters only store a clamped value and mark the record; MIXUpdateSettings later
// computes the volumes, hands them to AX and clears the mark. The records and the started flag are
// shared, so they are touched with interrupts disabled. MIXInitChannel takes a voice only after
// MIXInit.
struct Channel {
  AXVPB* voice;  // null: free
  s32 inputDb;
  s32 pan;
  bool dirty;
};

bool gStarted = false;
Channel gChannels[AX_MAX_VOICES];

s32 clampDb(s32 db) { return db < MIX_DB_MIN ? MIX_DB_MIN : db > MIX_DB_MAX ? MIX_DB_MAX : db; }
s32 clampPan(s32 pan) { return pan < 0 ? 0 : pan > 127 ? 127 : pan; }

// The index picks the slot, and the pointer comparison then rejects a voice whose slot is free or
// held by another voice. Callers keep interrupts disabled while they use the result.
Channel* channelOf(AXVPB* voice) {
  if (!voice || voice->index >= AX_MAX_VOICES)
    return nullptr;
  Channel* c = &gChannels[voice->index];
  return c->voice == voice ? c : nullptr;
}

u16 volume(f64 gain) {
  // A gain of 1.0 is 32768; the +6 dB limit gives about 1.995, or 65380 after truncation. Clamping
  // comes before the cast because converting an out-of-range float to an integer is undefined.
  const f64 v = gain * 32768.0;
  return u16(v >= 65535.0 ? 65535.0 : v <= 0.0 ? 0.0 : v);
}

// Changes one field of the voice's record, marking it for the next update when it moves.
void setField(AXVPB* voice, s32 Channel::*field, s32 value) {
  const BOOL level = OSDisableInterrupts();
  if (Channel* c = channelOf(voice)) {
    // Or-ing keeps an earlier change pending when the same value is set again before the update.
    c->dirty |= c->*field != value;
    c->*field = value;
  }
  OSRestoreInterrupts(level);
}

s32 getField(AXVPB* voice, s32 Channel::*field, s32 absent) {
  const BOOL level = OSDisableInterrupts();
  const Channel* c = channelOf(voice);
  const s32 value = c ? c->*field : absent;
  OSRestoreInterrupts(level);
  return value;
}

}  // namespace

extern "C" {

void MIXInit(void) {
  const BOOL level = OSDisableInterrupts();
  if (!gStarted) {
    for (Channel& c : gChannels)
      c = Channel{nullptr, MIX_DB_MIN, MIX_PAN_CENTRE, false};
    gStarted = true;
  }
  OSRestoreInterrupts(level);
}

void MIXQuit(void) {
  const BOOL level = OSDisableInterrupts();
  // Clearing the voice is enough: channelOf no longer matches the record, and MIXInitChannel
  // rewrites every field.
  for (Channel& c : gChannels)
    c.voice = nullptr;
  gStarted = false;
  OSRestoreInterrupts(level);
}

void MIXInitChannel(AXVPB* voice, s32 inputDb, s32 pan) {
  if (!voice || voice->index >= AX_MAX_VOICES)
    return;
  const BOOL level = OSDisableInterrupts();
  // The record starts dirty so the next update writes its mix even if no setter is called.
  if (gStarted)
    gChannels[voice->index] = Channel{voice, clampDb(inputDb), clampPan(pan), true};
  OSRestoreInterrupts(level);
}

void MIXReleaseChannel(AXVPB* voice) {
  const BOOL level = OSDisableInterrupts();
  if (Channel* c = channelOf(voice))
    c->voice = nullptr;
  OSRestoreInterrupts(level);
}

void MIXSetInput(AXVPB* voice, s32 inputDb) { setField(voice, &Channel::inputDb, clampDb(inputDb)); }
void MIXSetPan(AXVPB* voice, s32 pan) { setField(voice, &Channel::pan, clampPan(pan)); }

s32 MIXGetInput(AXVPB* voice) { return getField(voice, &Channel::inputDb, MIX_DB_MIN); }
s32 MIXGetPan(AXVPB* voice) { return getField(voice, &Channel::pan, MIX_PAN_CENTRE); }

void hostMixVolumes(s32 inputDb, s32 pan, u16* left, u16* right) {
  inputDb = clampDb(inputDb);
  // Without the special case, -90 dB would still give a volume of 1 instead of silence.
  const f64 gain = inputDb <= MIX_DB_MIN ? 0.0 : pow(10.0, inputDb / 20.0);
  // 64 / 127 is slightly above 0.5 and would pull the left side down to about 0.992 of the gain.
  const f64 p = clampPan(pan) == MIX_PAN_CENTRE ? 0.5 : clampPan(pan) / 127.0;
  // Pan 32 at 0 dB gives l = 1.496, capped to 1, and r = 0.504: volumes 32768 and 16513.
  const f64 l = 2.0 * (1.0 - p), r = 2.0 * p;
  *left = volume(gain * (l > 1.0 ? 1.0 : l));
  *right = volume(gain * (r > 1.0 ? 1.0 : r));
}

void MIXUpdateSettings(void) {
  const BOOL level = OSDisableInterrupts();
  if (gStarted) {
    for (Channel& c : gChannels) {
      if (!c.voice || !c.dirty)
        continue;
      AXPBMIX mix;
      hostMixVolumes(c.inputDb, c.pan, &mix.vL, &mix.vR);
      AXSetVoiceMix(c.voice, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R, &mix);
      // Interrupts are still off, so no setter can change the record between the calculation and
      // this clear.
      c.dirty = false;
    }
  }
  OSRestoreInterrupts(level);
}

BOOL hostMixIsInit(void) { return gStarted ? TRUE : FALSE; }
}
