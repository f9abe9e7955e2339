// WPAD: the Wii Remote library: channels, allocator, rumble, the speaker and its stream, status,
// probing and connection callbacks, and the remotes' sample clock.
//
// Samples: each remote makes 4 samples per video frame, counted from the library's first reading
// of the clock (WPADInit). The samples come from the host input back end (sdk/host/hostInput.h);
// the library takes them in order whenever the clock has moved past them: when the virtual clock
// is moved (on the thread that moves it), on the real clock at each sample's time (an alarm, on
// the alarms' thread) and at every call that reads the remotes. At each sample
// a remote that appears or goes away calls the channel's connect callback (reason 0 connect,
// WPAD_ERR_NO_CONTROLLER disconnect) holding the interrupt lock, and the console actions of the
// sample run (power and reset presses, the sticky drive state of sdk/dvd). A run on the virtual
// clock therefore repeats exactly.
//
// Thread safety: every call may come from any thread; callbacks must not call back into WPAD's
// sample clock (they may call WPADDisconnect and the status calls).
#ifndef SDK_WPAD_H
#define SDK_WPAD_H

#include "sdk/host/hostInput.h"
#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WPAD_MAX_CONTROLLERS 4
#define WPAD_MOTOR_STOP 0
#define WPAD_MOTOR_RUMBLE 1

// Results of WPADProbe and reasons of the connect callback.
#define WPAD_ERR_NONE 0
#define WPAD_ERR_NO_CONTROLLER -1
#define WPAD_ERR_BUSY -2
#define WPAD_ERR_TRANSFER -3

// Device types reported by WPADProbe.
#define WPAD_DEV_CORE 0
#define WPAD_DEV_FREESTYLE 1  // a Nunchuk is plugged in
#define WPAD_DEV_NONE 253

// Library states of WPADGetStatus.
#define WPAD_STATE_DISABLED 0
#define WPAD_STATE_SETUP 3

typedef void* (*WPADAlloc)(u32 size);
typedef u8 (*WPADFree)(void* ptr);
typedef void (*WPADConnectCallback)(s32 chan, s32 reason);

// Installs the allocator the library takes its work memory from. Returns 0.
s32 WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
// Starts the library and its sample clock (idempotent).
void WPADInit(void);
BOOL WPADIsInit(void);
// WPAD_STATE_SETUP once WPADInit ran (a test can hold it back), WPAD_STATE_DISABLED before.
s32 WPADGetStatus(void);
// WPAD_ERR_NONE with *type (WPAD_DEV_CORE or WPAD_DEV_FREESTYLE) when a remote is connected on the
// channel, WPAD_ERR_NO_CONTROLLER (type WPAD_DEV_NONE) when none is or the channel is out of range.
// `type` may be null.
s32 WPADProbe(s32 chan, u32* type);
// Disconnects the channel's remote at once. It stays away until it connects again (a new
// "connect" of the back end), which the connect callback hears; the disconnection asked for here
// is not reported to it (the caller records it). Out of range: ignored.
void WPADDisconnect(s32 chan);
// Sets the channel's connect callback (null: none); returns the previous one.
WPADConnectCallback WPADSetConnectCallback(s32 chan, WPADConnectCallback callback);
// Turns a remote's rumble motor on (1) or off (0); an out-of-range channel is ignored.
void WPADControlMotor(s32 chan, u32 command);

// The speaker. A request completes at the next remote sample: the speaker takes its new state and
// `callback` (may be null) runs holding the interrupt lock, with WPAD_ERR_NONE, or
// WPAD_ERR_NO_CONTROLLER when the remote went away meanwhile. A remote that goes away leaves its
// speaker off.
#define WPAD_SPEAKER_OFF 0
#define WPAD_SPEAKER_ON 1
#define WPAD_SPEAKER_PLAY 4
#define WPAD_STREAM_PACKET_SIZE 20
typedef void (*WPADCallback)(s32 chan, s32 result);
// Asks for off (0), on (1) or play (4). Returns WPAD_ERR_NONE when the request is taken,
// WPAD_ERR_BUSY while an earlier request of the channel is pending, WPAD_ERR_NO_CONTROLLER
// without a remote, for a bad channel or another command (the callback then never runs).
s32 WPADControlSpeaker(s32 chan, u32 command, WPADCallback callback);
// TRUE while the channel's remote is there and its speaker plays.
BOOL WPADCanSendStreamData(s32 chan);
// Sends one packet of speaker data (1 to 20 bytes of 4-bit ADPCM, sdk/wenc): WPAD_ERR_NONE, or
// WPAD_ERR_NO_CONTROLLER when it cannot be sent (see WPADCanSendStreamData; bad length).
s32 WPADSendStreamData(s32 chan, void* p, u32 len);
// The system's speaker volume setting, 0 to 127. unverified: the stand-in reports 88, taken for
// the console's factory setting.
u8 WPADGetSpeakerVolume(void);

// Host queries and controls.
// The speaker's state: WPAD_SPEAKER_OFF, _ON or _PLAY.
u32 hostWpadSpeakerState(s32 chan);
// Packets sent to the channel since the start or the last clear, and the newest of them (at
// most 1,024 kept) into `packets`, oldest first, each padded with zeros to 20 bytes; returns the
// count copied.
u64 hostWpadStreamPacketCount(s32 chan);
u32 hostWpadStreamPackets(s32 chan, u8 (*packets)[WPAD_STREAM_PACKET_SIZE], u32 max);
void hostWpadClearStream(s32 chan);
u32 hostWpadMotor(s32 chan);
WPADAlloc hostWpadAllocator(void);
// Holds WPADGetStatus below WPAD_STATE_SETUP (TRUE) or releases it.
void hostWpadHoldSetup(BOOL hold);
// Takes every sample the clock has moved past (what the calls that read the remotes do first).
void hostWpadCatchUp(void);
// Restarts the library for a test: sample clock from now, no samples, no callbacks, not started.
void hostWpadReset(void);

// For sdk/kpad: the samples of a channel not yet read, newest first (at most max, at most 16
// kept; older ones are dropped). Each sample comes with the one before it (`before`, the remote's
// state one sample earlier) so that edges and velocities can be formed. Returns the count and
// marks them read. `drop` discards unread samples without returning any.
// Buttons are the exception: every button change within the read shows at its newest sample
// only, so that sample's edges against `before` are all the read's changes; the older samples of
// the read, and every `before`, hold the buttons held just before the read's oldest sample (for
// reads every frame: what the previous read's newest sample held, also when samples between the
// two reads were dropped). A press that ends within one read is therefore not seen, nor, on the
// first read since connecting, a change older than the samples the read returns.
u32 hostWpadTakeSamples(s32 chan, HostRemoteState* samples, HostRemoteState* before, u32 max);
void hostWpadDropSamples(s32 chan);

#ifdef __cplusplus
}
#endif

#endif
