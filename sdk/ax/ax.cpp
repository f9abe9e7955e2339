#include "sdk/ax/ax.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "sdk/ai/ai.h"
#include "sdk/os/os.h"

namespace {
std::atomic<bool> gInit{false};
std::atomic<AXUserCallback> gUser{nullptr};
std::atomic<u16> gMaster{0x8000}, gAuxA{0x8000}, gAuxB{0x8000}, gAuxC{0x8000};

// One ring of a remote output: `count` samples ending before `end` (modulo the ring).
struct RemoteRing {
  s16 samples[AX_RMT_RING_SAMPLES];
  u32 end;
  u32 count;
};
std::mutex gRmtLock;
RemoteRing gRmt[4];
std::atomic<HostAxRemoteSource> gRmtSource{nullptr};

void fillRemotes() {
  s16 frame[AX_RMT_SAMPLES_PER_FRAME];
  HostAxRemoteSource source = gRmtSource.load();
  for (s32 c = 0; c < 4; c++) {
    memset(frame, 0, sizeof(frame));
    if (source)
      source(c, frame, AX_RMT_SAMPLES_PER_FRAME);
    std::lock_guard<std::mutex> lk(gRmtLock);
    RemoteRing& r = gRmt[c];
    for (s16 v : frame) {
      r.samples[r.end] = v;
      r.end = (r.end + 1) % AX_RMT_RING_SAMPLES;
      if (r.count < AX_RMT_RING_SAMPLES)
        r.count++;
    }
  }
}

// The DSP's audio frame: the remote outputs, then the user callback.
void axDmaCallback() {
  fillRemotes();
  if (AXUserCallback cb = gUser.load())
    cb();
}
}  // namespace

extern "C" {
void AXInit(void) {
  if (gInit.exchange(true))
    return;
  AIRegisterDMACallback(axDmaCallback);
  AIStartDMA();  // the DSP plays its mix from now on: a frame every 5 ms
}
void AXQuit(void) {
  if (!gInit.exchange(false))
    return;
  AIStopDMA();
  AIRegisterDMACallback(nullptr);
  gUser = nullptr;
}
BOOL AXIsInit(void) { return gInit.load(); }
AXUserCallback AXRegisterCallback(AXUserCallback cb) { return gUser.exchange(cb); }
u16 AXGetMasterVolume(void) { return gMaster.load(); }
void AXSetMasterVolume(u16 v) { gMaster = v; }
u16 AXGetAuxAReturnVolume(void) { return gAuxA.load(); }
u16 AXGetAuxBReturnVolume(void) { return gAuxB.load(); }
u16 AXGetAuxCReturnVolume(void) { return gAuxC.load(); }
void AXSetAuxAReturnVolume(u16 v) { gAuxA = v; }
void AXSetAuxBReturnVolume(u16 v) { gAuxB = v; }
void AXSetAuxCReturnVolume(u16 v) { gAuxC = v; }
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
  u32 most = 0;
  for (RemoteRing& r : gRmt) {
    const u32 n = u32(samples) < r.count ? u32(samples) : r.count;
    r.count -= n;
    most = n > most ? n : most;
  }
  return s32(most);
}

void hostAxSetRemoteSource(HostAxRemoteSource source) { gRmtSource = source; }

void hostAxResetRemotes(void) {
  std::lock_guard<std::mutex> lk(gRmtLock);
  for (RemoteRing& r : gRmt)
    r.count = 0;
}

void hostAxRunFrame(void) {
  BOOL level = OSDisableInterrupts();
  axDmaCallback();
  OSRestoreInterrupts(level);
}
}
