// AX: voice records, acquisition and stealing, the setters, the audio frame and the remote rings.
// The per-voice mixing is axMix.cpp.
#include "sdk/ax/ax.h"

#include <math.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "sdk/ai/ai.h"
#include "sdk/ax/ax_local.h"
#include "sdk/os/os.h"

namespace {

// Where the two output buffers lie in the system memory below the MEM1 arena.
constexpr u32 kOutputPhysical = 0x400;
// The two buffers lie back to back and must end before the arena, or a frame would overwrite
// memory that the arena hands out.
static_assert(kOutputPhysical + 2 * AX_FRAME_BYTES <= OS_MEM1_SYSTEM_SIZE);

// Estimated DSP cost: a frame's fixed work, each running voice, each source sample read.
// unverified: the console's DSP microcode costs; the figures only need to grow with the load.
constexpr u32 kCyclesFrame = 4000, kCyclesVoice = 600, kCyclesSample = 6;
constexpr u32 kMaxDspCycles = 486000;  // 3 ms of a 162 MHz DSP

std::atomic<bool> gInit{false};
std::atomic<AXUserCallback> gUser{nullptr};
std::atomic<u16> gMaster{0x8000}, gAuxA{0x8000}, gAuxB{0x8000}, gAuxC{0x8000};
std::atomic<bool> gReference{
#if defined(KALVO_REFERENCE_PATHS)
    true
#else
    false
#endif
};

// The records are read and changed with interrupts masked, so a setter cannot change a voice in
// the middle of a frame.
AXVPB gVoices[AX_MAX_VOICES];
u64 gAcquireCount = 0;
// Read without the interrupt lock: the heap report asks for it holding the allocator lock, and
// the lock order is the interrupt lock before the allocator lock, never the reverse.
std::atomic<u32> gCycles{0};
u32 gOutIndex = 0;
s16 gLastFrame[AX_FRAME_SAMPLES * 2];

// One ring of a remote output: `count` samples ending before `end` (modulo the ring).
struct RemoteRing {
  // `end` is the slot the next sample goes to, so the oldest kept sample lies `count` slots before
  // it.
  s16 samples[AX_RMT_RING_SAMPLES];
  u32 end;
  u32 count;
};
std::mutex gRmtLock;
RemoteRing gRmt[4];
std::atomic<HostAxRemoteSource> gRmtSource{nullptr};

// Takes interrupts for the calls made from any thread.
struct Masked {
  // Restores the level it found instead of enabling interrupts, so it nests: a callback run inside
  // a frame may call the setters.
  BOOL level = OSDisableInterrupts();
  ~Masked() { OSRestoreInterrupts(level); }
};

s16* outputBuffer(u32 index) {
  return static_cast<s16*>(OSPhysicalToCached(kOutputPhysical + index * AX_FRAME_BYTES));
}

// Clearing the record also makes the voice free, so a caller that acquires it must set the
// priority afterwards. The index is put back because the clear wipes it. The ratio is 32.32 fixed
// point, here 1.0.
void resetVoice(AXVPB* v) {
  const u32 index = u32(v - gVoices);
  memset(v, 0, sizeof(*v));
  v->index = index;
  v->pb.ve.currentVolume = 0x8000;
  v->pb.srcSelect = AX_SRC_TYPE_LINEAR;
  v->pb.src.ratio = u64(1) << 32;
}

bool gRecordsReady = false;
void resetAll() {
  for (AXVPB& v : gVoices)
    resetVoice(&v);
  gRecordsReady = true;
}

// Rejects null, pointers outside the array and freed voices. A stolen voice still passes, since
// its record is in use again, so the old holder must forget its pointer when the drop callback
// comes.
bool ours(const AXVPB* v) {
  return v >= gVoices && v < gVoices + AX_MAX_VOICES && v->priority != AX_PRIORITY_FREE;
}

// Bytes of sample address `a` for a format (ADPCM: the nibble's byte).
u64 byteOf(u32 format, u32 a) {
  // PCM16 address 0x100 is byte 0x200, and ADPCM nibble 0x101 is byte 0x80. The result is 64 bits
  // wide because doubling a PCM16 address can pass 32 bits.
  switch (format) {
    case AX_PB_FORMAT_PCM16: return u64(a) * 2;
    case AX_PB_FORMAT_PCM8: return a;
    default: return a >> 1;
  }
}

// The sync bits' fields into the mix copy the mixer reads.
void applySync(AXVPB* v) {
  // Serves holders that edit `pb` directly and set sync bits: their edits reach the mixer together
  // at the start of a frame. The mix setters write both copies themselves and need no bit.
  const u32 s = v->sync;
  if (s & AX_SYNC_USER_MIXCTRL) v->dspMixerCtrl = v->pb.mixerCtrl;
  if (s & AX_SYNC_USER_MIX) v->dspMix = v->pb.mix;
  if (s & AX_SYNC_USER_REMOTE) v->dspRemote = v->pb.remote;
  if (s & AX_SYNC_USER_RMTMIXCTRL) v->dspRmtMixerCtrl = v->pb.rmtMixerCtrl;
  if (s & AX_SYNC_USER_RMTMIX) v->dspRmtMix = v->pb.rmtMix;
  v->sync = 0;
}

void pushRemote(s32 chan, const s16* frame) {
  std::lock_guard<std::mutex> lk(gRmtLock);
  RemoteRing& r = gRmt[chan];
  for (u32 i = 0; i < AX_RMT_SAMPLES_PER_FRAME; i++) {
    r.samples[r.end] = frame[i];
    r.end = (r.end + 1) % AX_RMT_RING_SAMPLES;
    // In a full ring the count stays while `end` moves on, so the newest sample replaces the
    // oldest.
    if (r.count < AX_RMT_RING_SAMPLES)
      r.count++;
  }
}

// Remote outputs: 96 samples at 32 kHz become 18 at 6 kHz, each the mean of its window
// [floor(16j / 3), floor(16(j + 1) / 3)) (5, 5, 6 samples): a box low-pass with its first zero
// near 6 kHz, then decimation.
void remotesOut(const AxBuses& b) {
  HostAxRemoteSource source = gRmtSource.load();
  for (s32 c = 0; c < 4; c++) {
    s16 frame[AX_RMT_SAMPLES_PER_FRAME];
    if (source) {
      // Cleared first, so a source that writes fewer samples leaves silence and not stack
      // contents.
      memset(frame, 0, sizeof(frame));
      source(c, frame, AX_RMT_SAMPLES_PER_FRAME);
    } else {
      for (u32 j = 0; j < AX_RMT_SAMPLES_PER_FRAME; j++) {
        // The last window, j = 17, runs from 90 to 96 and so ends exactly with the frame; no
        // samples carry over to the next one.
        const u32 lo = 16 * j / 3, hi = 16 * (j + 1) / 3;
        s64 sum = 0;
        for (u32 i = lo; i < hi; i++)
          sum += b.remote[c][i];
        frame[j] = axClamp16(s32(sum / s64(hi - lo)));
      }
    }
    pushRemote(c, frame);
  }
}

// One audio frame, interrupts masked: the user callback, the voices, the output buffer.
void runFrame() {
  // Runs before the voices are mixed, so what the callback changes is heard in this frame.
  if (AXUserCallback cb = gUser.load())
    cb();
  // Static to keep the buses off the stack of the interrupted thread; the interrupt lock keeps two
  // frames from sharing them.
  static AxBuses buses;
  memset(&buses, 0, sizeof(buses));
  const bool reference = gReference.load(std::memory_order_relaxed);
  u32 cycles = kCyclesFrame;
  for (AXVPB& v : gVoices) {
    if (v.priority == AX_PRIORITY_FREE)
      continue;
    // Done for stopped voices too, so edits made before a start are in place when the voice first
    // runs.
    applySync(&v);
    if (v.pb.state != AX_PB_STATE_RUN)
      continue;
    AxWindow w;
    // The window is checked on every frame because the setters accept any address; a voice that
    // fails is stopped before the mixer reads a sample.
    if (!axCheckWindow(&v, &w)) {
      v.pb.state = AX_PB_STATE_STOP;
      continue;
    }
    const u32 read = reference ? axMixVoiceReference(&v, w, &buses) : axMixVoiceFast(&v, w, &buses);
    cycles += kCyclesVoice + kCyclesSample * read;
  }
  // Two running voices that read 96 samples each count 4000 + 2 x (600 + 6 x 96) = 6352 cycles.
  gCycles.store(cycles, std::memory_order_relaxed);
  // A master volume of 0x8000 is 1.0 and 0x4000 halves: 20000 becomes 10000. The product is taken
  // in 64 bits and clipped only after scaling, so a loud sum that the master volume brings back
  // into range is not distorted.
  const s64 master = gMaster.load(std::memory_order_relaxed);
  s16* out = outputBuffer(gOutIndex);
  for (u32 i = 0; i < AX_FRAME_SAMPLES; i++) {
    const s64 l = (s64(buses.left[i]) * master) >> 15, r = (s64(buses.right[i]) * master) >> 15;
    out[2 * i] = s16(l < -32768 ? -32768 : l > 32767 ? 32767 : l);
    out[2 * i + 1] = s16(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
  }
  memcpy(gLastFrame, out, sizeof(gLastFrame));
  // The frame is complete and flushed before the DMA is pointed at it. As this runs inside the AI
  // callback, the same period plays it, and the next frame goes to the other buffer.
  DCFlushRange(out, AX_FRAME_BYTES);
  AIInitDMA(kOutputPhysical + gOutIndex * AX_FRAME_BYTES, AX_FRAME_BYTES);
  gOutIndex ^= 1;
  remotesOut(buses);
}

void axDmaCallback() { runFrame(); }

}  // namespace

// Checks that the samples a voice can reach lie in console memory and gives the mixer the host
// pointer and byte address of the lowest one. On failure `w` is left unset.
bool axCheckWindow(AXVPB* v, AxWindow* w) {
  const AXPBADDR& a = v->pb.addr;
  const char* why = nullptr;
  const u32 format = a.format;
  // A primed voice may stand one past its end: with end 99, current address 100 passes when primed
  // and fails otherwise, and 101 fails either way.
  if (format != AX_PB_FORMAT_ADPCM && format != AX_PB_FORMAT_PCM16 && format != AX_PB_FORMAT_PCM8)
    why = "an unknown sample format";
  else if (a.loopAddress > a.endAddress)
    why = "a loop address past the end";
  else if (a.currentAddress > a.endAddress && (a.currentAddress - a.endAddress > 1 || !v->pb.src.primed))
    why = "a current address past the end";
  if (!why) {
    // The window starts at the lower of the two addresses, as a loop can jump back behind the
    // current one. For ADPCM it is rounded down to a 16-nibble block, 0x2B to 0x20, since decoding
    // needs the block's header.
    u32 lo = a.loopAddress < a.currentAddress ? a.loopAddress : a.currentAddress;
    if (format == AX_PB_FORMAT_ADPCM)
      lo &= ~15u;
    const u64 loByte = byteOf(format, lo);
    // One past the last byte: a PCM16 end address of 99 gives 198 + 2 = 200.
    const u64 hiByte = byteOf(format, a.endAddress) + (format == AX_PB_FORMAT_PCM16 ? 2 : 1);
    const void* host = loByte <= 0xFFFFFFFFu ? OSPhysicalToCached(u32(loByte)) : nullptr;
    if (!host || hiByte > 0x100000000ull || !OSIsArenaRange(host, hiByte - loByte))
      why = "samples outside the console's memory";
    else {
      w->host = static_cast<const u8*>(host);
      w->loByte = u32(loByte);
    }
  }
  if (!why)
    return true;
  // One report per fault, not one per frame; setting an address or resetting the voice allows the
  // next.
  if (!v->reported) {
    v->reported = 1;
    OSReport("AX: voice %u stopped: %s (format %u, loop 0x%08x, end 0x%08x, current 0x%08x)\n",
             v->index, why, format, a.loopAddress, a.endAddress, a.currentAddress);
  }
  return false;
}

extern "C" {

void AXInit(void) {
  Masked m;
  if (gInit.exchange(true))
    return;
  // Also clears voices acquired before the start, so their pointers do not outlive this call.
  resetAll();
  // Both buffers are silenced before the DMA starts, so no stale memory is played.
  memset(outputBuffer(0), 0, 2 * AX_FRAME_BYTES);
  gOutIndex = 0;
  AIRegisterDMACallback(axDmaCallback);
  AIInitDMA(kOutputPhysical, AX_FRAME_BYTES);
  AIStartDMA();
}

void AXQuit(void) {
  Masked m;
  if (!gInit.exchange(false))
    return;
  AIStopDMA();
  AIRegisterDMACallback(nullptr);
  gUser = nullptr;
  // Frees all voices without calling their drop callbacks; pointers held from before are no longer
  // valid.
  resetAll();
}

BOOL AXIsInit(void) { return gInit.load(); }
AXUserCallback AXRegisterCallback(AXUserCallback cb) { return gUser.exchange(cb); }

AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback dropCallback, void* userContext) {
  if (priority < AX_PRIORITY_LOWEST || priority > AX_PRIORITY_NODROP)
    return nullptr;
  Masked m;
  if (!gRecordsReady)
    resetAll();  // before AXInit (a tool or a test): the records are still zero
  AXVPB* pick = nullptr;
  for (AXVPB& v : gVoices)
    if (v.priority == AX_PRIORITY_FREE) {
      pick = &v;
      break;
    }
  if (!pick) {
    // Only a strictly lower priority is stolen: the lowest first, then the one acquired longest
    // ago. With voices at 5 (acquired third), 5 (acquired ninth) and 20, a request at 16 takes the
    // third. A voice at AX_PRIORITY_NODROP is out of reach, as no request may rank above it.
    for (AXVPB& v : gVoices)
      if (v.priority < priority &&
          (!pick || v.priority < pick->priority ||
           (v.priority == pick->priority && v.acquired < pick->acquired)))
        pick = &v;
    if (!pick)
      return nullptr;
    if (pick->callback)
      pick->callback(pick);  // the holder learns before the voice changes hands
  }
  resetVoice(pick);
  pick->priority = priority;
  pick->callback = dropCallback;
  pick->userContext = userContext;
  pick->acquired = ++gAcquireCount;
  return pick;
}

// Does not call the drop callback, and a second free of the same voice does nothing while it stays
// free.
void AXFreeVoice(AXVPB* v) {
  Masked m;
  if (ours(v))
    resetVoice(v);
}

void AXSetVoicePriority(AXVPB* v, u32 priority) {
  Masked m;
  // The free priority is refused here, so a voice is released only through AXFreeVoice. Its age
  // for stealing is kept.
  if (ours(v) && priority >= AX_PRIORITY_LOWEST && priority <= AX_PRIORITY_NODROP)
    v->priority = priority;
}

// The lock lasts to the end of the calling function, so the macro can be used once in each. A body
// must hold no bare comma, which would split the macro's argument.
#define AX_SETTER(body) \
  Masked m;             \
  if (!ours(v))         \
    return;             \
  body

void AXSetVoiceState(AXVPB* v, u16 state) { AX_SETTER(v->pb.state = state ? AX_PB_STATE_RUN : AX_PB_STATE_STOP;) }
void AXSetVoiceType(AXVPB* v, u16 type) { AX_SETTER(v->pb.type = type ? AX_PB_TYPE_STREAM : AX_PB_TYPE_NORMAL;) }
void AXSetVoiceSrcType(AXVPB* v, u32 type) {
  AX_SETTER(v->pb.srcSelect = type == AX_SRC_TYPE_NONE ? AX_SRC_TYPE_NONE : AX_SRC_TYPE_LINEAR;)
}
void AXSetVoiceSrcRatio(AXVPB* v, f32 ratio) {
  // NaN fails every comparison: it is taken as 0, as a negative ratio is.
  const double r = ratio > 0.0f ? (ratio < AX_MAX_RATIO ? double(ratio) : double(AX_MAX_RATIO)) : 0.0;
  // Converts to 32.32 fixed point: 1.5 becomes 0x180000000.
  AX_SETTER(v->pb.src.ratio = u64(llround(r * 4294967296.0));)
}
void AXSetVoiceAddr(AXVPB* v, const AXPBADDR* addr) {
  if (!addr)
    return;
  // The resampler starts afresh, so no sample or fraction from the old position blends into the
  // new one. The ADPCM decoder state is not touched and has its own setter.
  AX_SETTER(v->pb.addr = *addr; v->pb.src.primed = 0; v->pb.src.currentFrac = 0; v->reported = 0;)
}
void AXSetVoiceCurrentAddr(AXVPB* v, u32 address) {
  AX_SETTER(v->pb.addr.currentAddress = address; v->pb.src.primed = 0; v->pb.src.currentFrac = 0; v->reported = 0;)
}
// Unlike the current address, the loop and end addresses leave the resampler alone, so they can
// move under a playing voice without a break.
void AXSetVoiceLoopAddr(AXVPB* v, u32 address) { AX_SETTER(v->pb.addr.loopAddress = address; v->reported = 0;) }
void AXSetVoiceEndAddr(AXVPB* v, u32 address) { AX_SETTER(v->pb.addr.endAddress = address; v->reported = 0;) }
void AXSetVoiceLoop(AXVPB* v, u16 loop) { AX_SETTER(v->pb.addr.loopFlag = loop ? 1 : 0;) }
void AXSetVoiceAdpcm(AXVPB* v, const AXPBADPCM* adpcm) {
  if (!adpcm)
    return;
  AX_SETTER(v->pb.adpcm = *adpcm;)
}
void AXSetVoiceAdpcmLoop(AXVPB* v, const AXPBADPCMLOOP* loop) {
  if (!loop)
    return;
  AX_SETTER(v->pb.adpcmLoop = *loop;)
}
void AXSetVoiceVe(AXVPB* v, const AXPBVE* ve) {
  if (!ve)
    return;
  AX_SETTER(v->pb.ve = *ve;)
}
void AXSetVoiceMix(AXVPB* v, u16 mixerCtrl, const AXPBMIX* mix) {
  if (!mix)
    return;
  AX_SETTER(v->pb.mixerCtrl = v->dspMixerCtrl = mixerCtrl; v->pb.mix = v->dspMix = *mix;)
}
void AXSetVoiceRmtOn(AXVPB* v, u16 on) { AX_SETTER(v->pb.remote = v->dspRemote = on ? 1 : 0;) }
void AXSetVoiceRmtMix(AXVPB* v, u16 rmtMixerCtrl, const AXPBRMTMIX* mix) {
  if (!mix)
    return;
  AX_SETTER(v->pb.rmtMixerCtrl = v->dspRmtMixerCtrl = rmtMixerCtrl; v->pb.rmtMix = v->dspRmtMix = *mix;)
}
#undef AX_SETTER

u16 AXGetMasterVolume(void) { return gMaster.load(); }
void AXSetMasterVolume(u16 v) { gMaster = v; }
u16 AXGetAuxAReturnVolume(void) { return gAuxA.load(); }
u16 AXGetAuxBReturnVolume(void) { return gAuxB.load(); }
u16 AXGetAuxCReturnVolume(void) { return gAuxC.load(); }
void AXSetAuxAReturnVolume(u16 v) { gAuxA = v; }
void AXSetAuxBReturnVolume(u16 v) { gAuxB = v; }
void AXSetAuxCReturnVolume(u16 v) { gAuxC = v; }

u32 AXGetDspCycles(void) { return gCycles.load(std::memory_order_relaxed); }
u32 AXGetMaxDspCycles(void) { return kMaxDspCycles; }

// Copies the oldest samples first and does not consume them: a second call returns the same ones
// until AXRmtAdvancePtr drops them. Returns fewer than asked when the ring holds fewer.
s32 AXRmtGetSamples(s32 chan, s16* buffer, s32 samples) {
  if (chan < 0 || chan > 3 || !buffer || samples <= 0)
    return 0;
  std::lock_guard<std::mutex> lk(gRmtLock);
  const RemoteRing& r = gRmt[chan];
  const u32 n = u32(samples) < r.count ? u32(samples) : r.count;
  const u32 start = (r.end + AX_RMT_RING_SAMPLES - r.count) % AX_RMT_RING_SAMPLES;
  for (u32 i = 0; i < n; i++)
    buffer[i] = r.samples[(start + i) % AX_RMT_RING_SAMPLES];
  return s32(n);
}

s32 AXRmtAdvancePtr(s32 samples) {
  if (samples <= 0)
    return 0;
  std::lock_guard<std::mutex> lk(gRmtLock);
  // All four channels advance by the same request, each limited to what it holds; the result is
  // the largest number dropped.
  u32 most = 0;
  for (RemoteRing& r : gRmt) {
    const u32 n = u32(samples) < r.count ? u32(samples) : r.count;
    r.count -= n;
    most = n > most ? n : most;
  }
  return s32(most);
}

// Null goes back to the mixed remote buses from the next frame on.
void hostAxSetRemoteSource(HostAxRemoteSource source) { gRmtSource = source; }

void hostAxResetRemotes(void) {
  std::lock_guard<std::mutex> lk(gRmtLock);
  for (RemoteRing& r : gRmt)
    r.count = 0;
}

// Mixes a frame without waiting for an AI period, so a test or tool can step the voices by hand.
void hostAxRunFrame(void) {
  Masked m;
  runFrame();
}

void hostAxLastFrame(s16 out[AX_FRAME_SAMPLES * 2]) {
  // Masked so that the copy cannot mix two frames.
  Masked m;
  memcpy(out, gLastFrame, sizeof(gLastFrame));
}

// Takes effect at the next frame, since runFrame reads the flag once before its voices.
void hostAxUseReferenceMixer(BOOL reference) { gReference = reference != FALSE; }

}  // extern "C"
