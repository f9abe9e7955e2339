// The remotes' speaker streams: the alarm, the request callbacks and the stop routine.
#include "shell/wiiSpeaker.h"

#include <string.h>

#include "sdk/ax/ax.h"
#include "sdk/kpad/kpad.h"
#include "sdk/wpad/wpad.h"

// Streams DSP output to the remotes' speakers through one record per channel. Completed speaker
// requests arm a record, the periodic alarm uses up its flags as it sends packets, and the stop
// routine marks streams as ending and polls until the alarm has cleared them. The shared counter
// rises once per finished request chain, so the stop can tell when its switch-off requests are
// through.
S32 g_speakerControlCount = 0;

namespace {

SpeakerInfo info[4];
s16 AudioBuffer[4][kSpeakerSamples];
OSAlarm g_speakerAlarm;

constexpr OSTime kWaitLimit = OS_TIMER_CLOCK;  // 1 s of console time per wait

bool validChannel(S32 c) { return c >= 0 && c < 4; }

void wpadPlayCallback(s32 chan, s32 result) {
  if (result == WPAD_ERR_NONE && validChannel(chan)) {
    OSReport("Chan[%d] is ready\n", chan);
    info[chan].active = 1;
    info[chan].first = 1;
    info[chan].last = 0;
    // The encoder carries state from packet to packet, so a new stream must not continue from the
    // previous one's.
    memset(&info[chan].encoder, 0, sizeof(info[chan].encoder));
  }
  g_speakerControlCount++;
}

// Success is not counted here, because the play request that follows does its own counting.
void wpadSpeakerOnCallback(s32 chan, s32 result) {
  if (result == WPAD_ERR_NONE)
    WPADControlSpeaker(chan, WPAD_SPEAKER_PLAY, wpadPlayCallback);
  else
    g_speakerControlCount++;
}

void wpadSpeakerOffCallback(s32 chan, s32 result) {
  OSReport("wpadSpeakerOffCallback(%d) : %d\n", chan, result);
  if (result == WPAD_ERR_NONE && validChannel(chan))
    info[chan].active = info[chan].first = info[chan].last = 0;
  g_speakerControlCount++;
}

// Lets the alarm and the remote library run while the main thread waits: a real clock sleeps, a
// virtual one is moved on (which runs the due alarms and remote samples).
void waitALittle() { OSSleepTicks(OSMillisecondsToTicks(1)); }

}  // namespace

void wiiSpeakerInit() {
  OSCreateAlarm(&g_speakerAlarm);
  OSSetPeriodicAlarm(&g_speakerAlarm, OSGetTime(), kSpeakerPeriodTicks, UpdateSpeaker);
}

void wiiSpeakerStart(S32 channel) {
  if (validChannel(channel))
    WPADControlSpeaker(channel, WPAD_SPEAKER_ON, wpadSpeakerOnCallback);
}

void wiiSpeakerClear(S32 channel) {
  if (validChannel(channel))
    info[channel].active = info[channel].first = info[channel].last = 0;
}

void UpdateSpeaker(OSAlarm*, OSContext*) {
  bool took = false;
  for (S32 c = 0; c < 4; c++) {
    if (AXRmtGetSamples(c, AudioBuffer[c], kSpeakerSamples) != s32(kSpeakerSamples))
      continue;
    took = true;
    if (!info[c].active)
      continue;
    BOOL level = OSDisableInterrupts();
    // While the library cannot take a packet, this period's samples are dropped, but first and
    // last stay set for the next period.
    if (WPADCanSendStreamData(c)) {
      u32 flag = WENC_FLAG_CONT;
      if (info[c].first) {
        info[c].first = 0;
        flag = WENC_FLAG_FIRST;
      } else if (info[c].last) {
        info[c].last = 0;
        info[c].active = 0;
        flag = WENC_FLAG_LAST;
      }
      u8 packet[WPAD_STREAM_PACKET_SIZE];
      WENCGetEncodeData(&info[c].encoder, flag, AudioBuffer[c], kSpeakerSamples, packet);
      WPADSendStreamData(c, packet, sizeof(packet));
    }
    OSRestoreInterrupts(level);
  }
  if (took)
    AXRmtAdvancePtr(kSpeakerSamples);
}

void wiiStopSpeakerAlarm() {
  for (S32 c = 0; c < 4; c++)
    WPADControlMotor(c, WPAD_MOTOR_STOP);
  BOOL level = OSDisableInterrupts();
  // Clearing first matters: the alarm tests it before last, so a stream still waiting to begin
  // would otherwise need one more period to end.
  for (SpeakerInfo& i : info)
    if (i.active) {
      i.last = 1;
      i.first = 0;
    }
  OSRestoreInterrupts(level);
  // Each channel's last packet, or a forced stop when it cannot come.
  for (S32 c = 0; c < 4; c++) {
    const OSTime start = OSGetTime();
    for (;;) {
      level = OSDisableInterrupts();
      SpeakerInfo& i = info[c];
      // Active without last means the play callback armed the channel after the marking above; it
      // is stopped at once instead of waiting.
      const bool stuck = i.active && (!i.last || OSGetTime() - start >= kWaitLimit);
      if (stuck) {
        OSReport("!!!! Force stop Wiimote speaker %d\n", c);
        i.active = i.first = i.last = 0;
      }
      const bool done = !i.active;
      OSRestoreInterrupts(level);
      if (done)
        break;
      waitALittle();
    }
  }
  level = OSDisableInterrupts();
  g_speakerControlCount = 0;
  S32 accepted = 0;
  for (S32 c = 0; c < 4; c++) {
    // Without the callback, a remote connecting from now on cannot start a new stream.
    KPADSetConnectCallback(c, nullptr);
    if (WPADControlSpeaker(c, WPAD_SPEAKER_OFF, wpadSpeakerOffCallback) == WPAD_ERR_NONE)
      accepted++;
  }
  OSRestoreInterrupts(level);
  const OSTime start = OSGetTime();
  for (;;) {
    level = OSDisableInterrupts();
    // A start request still under way may also raise the counter, hence the test for at least, not
    // exactly, the accepted number.
    const bool done = g_speakerControlCount >= accepted;
    OSRestoreInterrupts(level);
    if (done)
      break;
    if (OSGetTime() - start >= kWaitLimit) {
      OSReport("!!!! Force stop Wiimote speakers: %d of %d switched off\n",
               g_speakerControlCount, accepted);
      break;
    }
    waitALittle();
  }
}

SpeakerInfo wiiSpeakerInfo(S32 channel) {
  SpeakerInfo copy = {};
  if (!validChannel(channel))
    return copy;
  BOOL level = OSDisableInterrupts();
  copy = info[channel];
  OSRestoreInterrupts(level);
  return copy;
}
