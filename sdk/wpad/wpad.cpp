#include "sdk/wpad/wpad.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"
#include "sdk/host/hostAlloc.h"
#include "sdk/os/os.h"

namespace {

constexpr u32 kRing = 32;     // samples kept per channel (16 readable, each with its predecessor)
constexpr u32 kReadable = 16;
constexpr u32 kKeptPackets = 1024;

struct Packet {
  u8 bytes[WPAD_STREAM_PACKET_SIZE];
};

struct Channel {
  HostRemoteState ring[kRing];
  u64 written = 0;  // samples pushed so far (ring index = written % kRing)
  u64 read = 0;     // samples handed to KPAD so far
  u64 readUpTo = 0;      // `written` at the last read that returned samples (0: none yet)
  u16 readButtons = 0;   // the buttons of that read's newest sample
  u64 connectedAt = 0;  // `written` when the remote last connected
  HostRemoteState last;  // the state at the previous sample, as the back end reported it
  bool present = false;  // as the library sees it (back end state and forced disconnects)
  bool forcedOff = false;
  u32 forcedConnects = 0;  // the back end's connect count when the library disconnected it
  WPADConnectCallback callback = nullptr;
  u32 speaker = WPAD_SPEAKER_OFF;
  bool requestPending = false;
  u32 requestCommand = 0;
  WPADCallback requestCallback = nullptr;
  Packet* packets = nullptr;  // kKeptPackets, allocated with the first packet
  u64 packetCount = 0;
};

std::recursive_mutex gLock;
std::atomic<WPADAlloc> gAlloc{nullptr};
std::atomic<WPADFree> gFree{nullptr};
std::atomic<bool> gInit{false};
std::atomic<bool> gHoldSetup{false};
std::atomic<u32> gMotor[WPAD_MAX_CONTROLLERS];
Channel gChannels[WPAD_MAX_CONTROLLERS];
OSTime gClockStart = 0;
u64 gNextSample = 0;
bool gInCatchUp = false;

OSTime samplePeriod() {
  // Four samples per video frame: 60 Hz, 50 Hz for PAL.
  return hostSettings()->tv == HOST_TV_PAL ? OS_TIMER_CLOCK / 200 : OS_TIMER_CLOCK / 240;
}

// One sample of every channel; returns what the connect callbacks must hear (-1: nothing,
// 0: connected, 1: disconnected) so they can run outside the library's lock.
void takeSample(u64 index, s8 edges[WPAD_MAX_CONTROLLERS]) {
  HostRemoteState remotes[HOST_INPUT_REMOTES];
  u32 actions = 0;
  s32 drive = HOST_DRIVE_OWN;
  hostInputBackEnd()->sample(index, remotes, &actions, &drive);
  for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) {
    Channel& ch = gChannels[c];
    const HostRemoteState& r = remotes[c];
    if (ch.forcedOff && r.connects != ch.forcedConnects)
      ch.forcedOff = false;
    const bool present = r.present && !ch.forcedOff;
    edges[c] = present == ch.present ? -1 : present ? 0 : 1;
    if (!present)
      ch.speaker = WPAD_SPEAKER_OFF;
    if (present && !ch.present)
      ch.connectedAt = ch.written;  // a fresh connection has no earlier sample
    ch.present = present;
    if (present) {
      ch.ring[ch.written % kRing] = r;
      ch.written++;
    }
    ch.last = r;
  }
  if (actions & HOST_ACTION_DRIVE)
    hostDvdSetStickyDriveStatus(drive);
  // Console actions run after the callbacks' state is recorded, in sample order.
  if (actions & HOST_ACTION_RESET)
    hostPressReset();
  if (actions & HOST_ACTION_POWER)
    hostPressPower();
}

// Lock order: the interrupt lock, then gLock. Only the catch-up takes both; the other calls take
// gLock alone and never the interrupt lock while holding it.
void catchUp() {
  if (!gInit.load())
    return;
  BOOL level = OSDisableInterrupts();
  if (gInCatchUp) {  // a callback or a console action of this catch-up moved the clock
    OSRestoreInterrupts(level);
    return;
  }
  gInCatchUp = true;
  const OSTime now = OSGetTime();
  for (;;) {
    s8 edges[WPAD_MAX_CONTROLLERS];
    WPADConnectCallback callbacks[WPAD_MAX_CONTROLLERS];
    // Speaker requests completing at this sample: whether one did, its callback and result.
    bool speakerCompleted[WPAD_MAX_CONTROLLERS] = {};
    WPADCallback speakerDone[WPAD_MAX_CONTROLLERS] = {};
    s32 speakerResult[WPAD_MAX_CONTROLLERS] = {};
    {
      std::lock_guard<std::recursive_mutex> lk(gLock);
      const u64 due = now > gClockStart ? u64((now - gClockStart) / samplePeriod()) : 0;
      if (gNextSample > due)
        break;
      takeSample(gNextSample++, edges);
      for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++) {
        Channel& ch = gChannels[c];
        callbacks[c] = ch.callback;
        if (!ch.requestPending)
          continue;
        ch.requestPending = false;
        speakerCompleted[c] = true;
        speakerResult[c] = ch.present ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER;
        if (ch.present)
          ch.speaker = ch.requestCommand;
        speakerDone[c] = ch.requestCallback;
      }
    }
    // At their sample, in channel order, holding the interrupt lock: connections, then speakers.
    for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++)
      if (edges[c] >= 0 && callbacks[c])
        callbacks[c](c, edges[c] == 0 ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER);
    for (int c = 0; c < WPAD_MAX_CONTROLLERS; c++)
      if (speakerCompleted[c] && speakerDone[c])
        speakerDone[c](c, speakerResult[c]);
  }
  gInCatchUp = false;
  OSRestoreInterrupts(level);
}

void onClockMoved() { catchUp(); }

// On the real clock nothing moves the clock: the library's own alarm takes each sample when it
// is due, so connections and speaker requests complete while nobody reads the remotes (as the
// speaker stop waits for them). The virtual clock's listener does this on its clock.
OSAlarm gSampleAlarm;
void onSampleDue(OSAlarm*, OSContext*) {
  if (!hostClockIsVirtual())
    catchUp();
}

bool validChannel(s32 chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

}  // namespace

extern "C" {
s32 WPADRegisterAllocator(WPADAlloc alloc, WPADFree free) {
  gAlloc = alloc;
  gFree = free;
  return 0;
}

void WPADInit(void) {
  {
    std::lock_guard<std::recursive_mutex> lk(gLock);
    if (gInit.load())
      return;
    gClockStart = OSGetTime();
    gNextSample = 0;
    gInit = true;
  }
  OSCancelAlarm(&gSampleAlarm);  // after a test's restart: set once only
  OSSetPeriodicAlarm(&gSampleAlarm, gClockStart + samplePeriod(), samplePeriod(), onSampleDue);
  hostSetClockListener(onClockMoved);
  catchUp();
}

BOOL WPADIsInit(void) { return gInit.load(); }

s32 WPADGetStatus(void) {
  if (!gInit.load() || gHoldSetup.load())
    return WPAD_STATE_DISABLED;
  catchUp();
  return WPAD_STATE_SETUP;
}

s32 WPADProbe(s32 chan, u32* type) {
  catchUp();
  std::lock_guard<std::recursive_mutex> lk(gLock);
  if (!validChannel(chan) || !gChannels[chan].present) {
    if (type)
      *type = WPAD_DEV_NONE;
    return WPAD_ERR_NO_CONTROLLER;
  }
  if (type)
    *type = gChannels[chan].last.nunchuk ? WPAD_DEV_FREESTYLE : WPAD_DEV_CORE;
  return WPAD_ERR_NONE;
}

void WPADDisconnect(s32 chan) {
  if (!validChannel(chan))
    return;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  Channel& ch = gChannels[chan];
  if (ch.forcedOff)
    return;
  ch.forcedOff = true;
  ch.forcedConnects = ch.last.connects;
  ch.present = false;  // at once, and without a callback: the caller records it
  ch.speaker = WPAD_SPEAKER_OFF;
}

WPADConnectCallback WPADSetConnectCallback(s32 chan, WPADConnectCallback callback) {
  if (!validChannel(chan))
    return nullptr;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  WPADConnectCallback old = gChannels[chan].callback;
  gChannels[chan].callback = callback;
  return old;
}

void WPADControlMotor(s32 chan, u32 command) {
  if (validChannel(chan))
    gMotor[chan] = command;
}

s32 WPADControlSpeaker(s32 chan, u32 command, WPADCallback callback) {
  if (!validChannel(chan) ||
      (command != WPAD_SPEAKER_OFF && command != WPAD_SPEAKER_ON && command != WPAD_SPEAKER_PLAY))
    return WPAD_ERR_NO_CONTROLLER;
  catchUp();
  std::lock_guard<std::recursive_mutex> lk(gLock);
  Channel& ch = gChannels[chan];
  if (!ch.present)
    return WPAD_ERR_NO_CONTROLLER;
  if (ch.requestPending)
    return WPAD_ERR_BUSY;
  ch.requestPending = true;
  ch.requestCommand = command;
  ch.requestCallback = callback;
  return WPAD_ERR_NONE;
}

BOOL WPADCanSendStreamData(s32 chan) {
  if (!validChannel(chan))
    return FALSE;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  const Channel& ch = gChannels[chan];
  return ch.present && ch.speaker == WPAD_SPEAKER_PLAY;
}

s32 WPADSendStreamData(s32 chan, void* p, u32 len) {
  if (!validChannel(chan) || !p || len == 0 || len > WPAD_STREAM_PACKET_SIZE)
    return WPAD_ERR_NO_CONTROLLER;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  Channel& ch = gChannels[chan];
  if (!ch.present || ch.speaker != WPAD_SPEAKER_PLAY)
    return WPAD_ERR_NO_CONTROLLER;
  if (!ch.packets)
    ch.packets = static_cast<Packet*>(hostMallocOrDie(sizeof(Packet) * kKeptPackets));
  Packet& slot = ch.packets[ch.packetCount % kKeptPackets];
  memset(slot.bytes, 0, sizeof(slot.bytes));
  memcpy(slot.bytes, p, len);
  ch.packetCount++;
  return WPAD_ERR_NONE;
}

u8 WPADGetSpeakerVolume(void) { return 88; }

u32 hostWpadSpeakerState(s32 chan) {
  if (!validChannel(chan))
    return WPAD_SPEAKER_OFF;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  return gChannels[chan].speaker;
}

u64 hostWpadStreamPacketCount(s32 chan) {
  if (!validChannel(chan))
    return 0;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  return gChannels[chan].packetCount;
}

u32 hostWpadStreamPackets(s32 chan, u8 (*packets)[WPAD_STREAM_PACKET_SIZE], u32 max) {
  if (!validChannel(chan) || !packets)
    return 0;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  const Channel& ch = gChannels[chan];
  const u64 kept = ch.packetCount < kKeptPackets ? ch.packetCount : kKeptPackets;
  const u32 n = u32(kept < max ? kept : max);
  const u64 first = ch.packetCount - n;
  for (u32 i = 0; i < n; i++)
    memcpy(packets[i], ch.packets[(first + i) % kKeptPackets].bytes, WPAD_STREAM_PACKET_SIZE);
  return n;
}

void hostWpadClearStream(s32 chan) {
  if (!validChannel(chan))
    return;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  gChannels[chan].packetCount = 0;
}

u32 hostWpadMotor(s32 chan) { return validChannel(chan) ? gMotor[chan].load() : 0; }
WPADAlloc hostWpadAllocator(void) { return gAlloc.load(); }
void hostWpadHoldSetup(BOOL hold) { gHoldSetup = hold != 0; }
void hostWpadCatchUp(void) { catchUp(); }

void hostWpadReset(void) {
  std::lock_guard<std::recursive_mutex> lk(gLock);
  for (auto& ch : gChannels) {
    free(ch.packets);
    ch = Channel{};
  }
  gInit = false;
  gHoldSetup = false;
  gNextSample = 0;
}

u32 hostWpadTakeSamples(s32 chan, HostRemoteState* samples, HostRemoteState* before, u32 max) {
  catchUp();
  if (!validChannel(chan))
    return 0;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  Channel& ch = gChannels[chan];
  if (!ch.present) {  // samples of a remote that went away are not delivered
    ch.read = ch.written;
    return 0;
  }
  if (ch.written - ch.read > kReadable)
    ch.read = ch.written - kReadable;  // older samples are lost, as on the console
  u32 n = u32(ch.written - ch.read);
  if (n > max)
    n = max;
  for (u32 i = 0; i < n; i++) {
    const u64 at = ch.written - 1 - i;  // newest first
    samples[i] = ch.ring[at % kRing];
    // The sample before: the ring keeps it unless this was the first since connecting.
    before[i] = at > ch.connectedAt && ch.written - at < kRing ? ch.ring[(at - 1) % kRing]
                                                                : samples[i];
  }
  // Buttons: every change within the read shows at its newest sample, against the buttons held
  // just before its oldest one; the older samples hold those buttons still. A back end hands its
  // state over in batches (the window's record once per catch-up, a script's press at any sample
  // of a frame), while readers take the newly pressed and released buttons from the newest sample
  // alone: so a press or release that lasts until the next read is seen there, exactly once.
  // A change older than the read (samples dropped or lost) is no edge, as it would not be on the
  // remote either.
  // Samples dropped between two reads (a frame slower than the readable samples) do not hide a
  // change: against the previous read's newest buttons, a press still held is seen once.
  if (n > 0) {
    const u16 held = ch.readUpTo > ch.connectedAt ? ch.readButtons : before[n - 1].buttons;
    for (u32 i = 0; i < n; i++) {
      if (i > 0)
        samples[i].buttons = held;
      before[i].buttons = held;
    }
  }
  ch.read = ch.written;
  if (n > 0) {
    ch.readUpTo = ch.written;
    ch.readButtons = samples[0].buttons;
  }
  return n;
}

void hostWpadDropSamples(s32 chan) {
  if (!validChannel(chan))
    return;
  std::lock_guard<std::recursive_mutex> lk(gLock);
  gChannels[chan].read = gChannels[chan].written;
}
}
