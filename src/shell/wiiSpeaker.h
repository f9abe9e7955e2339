// The remotes' speaker streams and rumble.
//
// A periodic alarm (every 6,666,667 ns, started by the input layer's start-up) takes 40 samples of
// each remote output of the DSP (6,000 samples/s), encodes them into a 20-byte ADPCM packet and
// sends it to each remote whose speaker plays; the DSP's remote buffers advance by 40 whenever any
// of them held 40 samples, whether or not anything was sent. A channel's stream:
//   idle -> (connection) speaker on requested -> (done) play requested -> (done) active, first
//   packet pending -> streaming -> (stop: last marked) last packet sent -> idle.
// A failed request leaves the channel idle; a disconnection makes it idle at once, without a last
// packet. `wiiStopSpeakerAlarm` (before the home-button menu opens) stops rumble and every stream
// and switches the speakers off; each of its waits gives up after 1 s of console time.
//
// The alarm runs in interrupt context and the speaker callbacks in the remote library's; every
// access to the channel records takes the interrupt lock.
#ifndef KALVO_SHELL_WIISPEAKER_H
#define KALVO_SHELL_WIISPEAKER_H

#include "platform/types.h"
#include "sdk/os/os.h"
#include "sdk/wenc/wenc.h"

struct SpeakerInfo {
  WENCInfo encoder;  // zeroed at the start of each stream
  S32 active;        // a stream is playing
  S32 first;         // the next packet is the stream's first
  S32 last;          // the next packet ends the stream
};

constexpr U32 kSpeakerSamples = 40;  // per channel and alarm period
// 6,666,667 ns in timer ticks (60.75 MHz): 405,000.
constexpr OSTime kSpeakerPeriodTicks = OSTime(6666667) * 243 / 4000;

// Creates and starts the speaker alarm, first at the current time (input layer start-up).
void wiiSpeakerInit();
// A connection starts the channel's speaker (on, then play); a disconnection clears its state.
// The caller holds the interrupt lock.
void wiiSpeakerStart(S32 channel);
void wiiSpeakerClear(S32 channel);
// The alarm's handler.
void UpdateSpeaker(OSAlarm* alarm, OSContext* context);
// Ends all streams and rumble and switches the speakers off (main thread).
void wiiStopSpeakerAlarm();
// A copy of a channel's record (tests); a channel outside 0-3 reads as idle.
SpeakerInfo wiiSpeakerInfo(S32 channel);
extern S32 g_speakerControlCount;

#endif
