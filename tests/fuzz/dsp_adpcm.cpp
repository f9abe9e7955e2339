// Fuzz target: DSP voices on untrusted sample blocks. The input is a control header and a block:
//   0     flags: bit 0 loop, bit 1 streaming type, bit 2 no converter, bits 3-4 format
//         (0 ADPCM, 1 PCM16, 2 PCM8)
//   1..4  the ratio (a float, any bits)
//   5..6  the loop start, 7..8 the start, as offsets into the block's samples (mod its count)
//   9     frames to mix (1 to 8)
//   10... the block: for ADPCM a channel block (64-byte header: samples at 0, coefficients at 4,
//         ps at 38, history at 40 and 42; then 8-byte frames), for PCM the samples.
// The voice is set up as the sound device does (the ADPCM end from the header's sample count,
// clamped to the frames present), mixed by the fast path and then, from the same start, by the
// reference path: both must give the same samples, and neither may read outside the block (the
// bytes around it are poisoned for AddressSanitizer).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include "sdk/ax/ax.h"
#include "sdk/os/os.h"
#include "tests/sdk/gd/arenaAlloc.h"

namespace {

constexpr u32 kMax = 1u << 16;
constexpr u32 kGuard = 64;

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }

void runVoice(BOOL reference, const AXPBADDR& a, const AXPBADPCM& d, u16 type, u16 src, f32 ratio,
              u32 frames, s16* out) {
  hostAxUseReferenceMixer(reference);
  AXVPB* v = AXAcquireVoice(10, nullptr, nullptr);
  AXSetVoiceAdpcm(v, &d);
  const AXPBADPCMLOOP l = {d.pred_scale, d.yn1, d.yn2};
  AXSetVoiceAdpcmLoop(v, &l);
  AXSetVoiceAddr(v, &a);
  AXSetVoiceType(v, type);
  AXSetVoiceSrcType(v, src);
  AXSetVoiceSrcRatio(v, ratio);
  const AXPBMIX m = {0x8000, 0x7000};
  AXSetVoiceMix(v, AX_PB_MIXCTRL_L | AX_PB_MIXCTRL_R, &m);
  AXPBRMTMIX r = {};
  r.values[AX_RMT_MAIN_SLOT(1)] = 0x8000;
  AXSetVoiceRmtMix(v, AX_PB_RMTCTRL_MAIN(1), &r);
  AXSetVoiceRmtOn(v, 1);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  for (u32 f = 0; f < frames; f++) {
    hostAxRunFrame();
    hostAxLastFrame(out + f * AX_FRAME_SAMPLES * 2);
  }
  AXFreeVoice(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static u8* arena = static_cast<u8*>(testArenaAlloc(kMax + 2 * kGuard + 32));
  static bool started = false;
  if (!started) {
    started = true;
    AXInit();  // frames by hand: the virtual clock stands still
  }
  if (size < 10 || size - 10 > kMax)
    return 0;
  const u8 flags = data[0];
  f32 ratio;
  memcpy(&ratio, data + 1, 4);
  const u32 loopOff = be16(data + 5), startOff = be16(data + 7);
  const u32 frames = 1 + data[9] % 8;
  const u32 bytes = u32(size - 10);
  const u32 format = (flags >> 3) & 3;
  // The block ends where the poisoned guard begins.
  u8* block = arena + kGuard + ((kMax - bytes) & ~31u);
  memcpy(block, data + 10, bytes);
  AXPBADDR a = {};
  AXPBADPCM d = {};
  a.loopFlag = flags & 1;
  const u32 phys = OSCachedToPhysical(block);
  if (format == 0) {
    if (bytes < 64 + 8)
      return 0;
    const u32 frameCount = (bytes - 64) / 8;
    u32 n = be32(block);
    if (n == 0 || n > frameCount * 14)
      n = frameCount * 14;  // the device clamps the count to the frames present
    for (int i = 0; i < 16; i++)
      d.a[i / 2][i % 2] = s16(be16(block + 4 + 2 * i));
    d.pred_scale = be16(block + 38);
    d.yn1 = s16(be16(block + 40));
    d.yn2 = s16(be16(block + 42));
    const u32 base = (phys + 64) * 2;
    const u32 start = base + 2;
    a.format = AX_PB_FORMAT_ADPCM;
    a.endAddress = base + 16 * ((n - 1) / 14) + (n - 1) % 14 + 2;
    // Offsets in samples, mapped to nibble addresses that skip the headers.
    auto at = [&](u32 off) { off %= n; return base + 16 * (off / 14) + off % 14 + 2; };
    a.loopAddress = a.loopFlag ? at(loopOff) : start;
    a.currentAddress = at(startOff);
  } else if (format == 1) {
    const u32 n = bytes / 2;
    if (n == 0)
      return 0;
    a.format = AX_PB_FORMAT_PCM16;
    a.loopAddress = phys / 2 + loopOff % n;
    a.currentAddress = phys / 2 + startOff % n;
    a.endAddress = phys / 2 + n - 1;
  } else {
    if (bytes == 0)
      return 0;
    a.format = AX_PB_FORMAT_PCM8;
    a.loopAddress = phys + loopOff % bytes;
    a.currentAddress = phys + startOff % bytes;
    a.endAddress = phys + bytes - 1;
  }
  if (a.loopAddress > a.endAddress)
    a.loopAddress = a.endAddress;
  ASAN_POISON_MEMORY_REGION(arena, block - arena);
  ASAN_POISON_MEMORY_REGION(block + bytes, arena + kMax + 2 * kGuard + 32 - (block + bytes));
  static s16 fast[8 * AX_FRAME_SAMPLES * 2], reference[8 * AX_FRAME_SAMPLES * 2];
  const u16 type = (flags >> 1) & 1, src = (flags & 4) ? AX_SRC_TYPE_NONE : AX_SRC_TYPE_LINEAR;
  runVoice(FALSE, a, d, type, src, ratio, frames, fast);
  runVoice(TRUE, a, d, type, src, ratio, frames, reference);
  ASAN_UNPOISON_MEMORY_REGION(arena, kMax + 2 * kGuard + 32);
  if (memcmp(fast, reference, frames * AX_FRAME_SAMPLES * 4) != 0)
    __builtin_trap();
  return 0;
}
