// Fuzz target: the sequencer and synthesiser on untrusted songs, wave tables and sample sets, as
// midiCreate hands the three files to SEQAddSequence. The input is
//   0..3  u32 big-endian: bytes of the MIDI file     4..7  u32: bytes of the wave table
//   8...  the MIDI file, the wave table, then the sample set (the rest)
// (lengths are cut to what the input holds). The MIDI file and the wave table are exact-size host
// blocks, so a sanitizer sees any read past them; the sample set lies in DSP memory, and after
// every frame each sounding voice's addresses must lie inside it. A song that is accepted runs
// 200 frames looped, with a pause, a tempo and a volume change on the way.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "platform/memory.h"
#include "sdk/ax/ax.h"
#include "sdk/mix/mix.h"
#include "sdk/os/os.h"
#include "sdk/seq/seq.h"
#include "sdk/syn/syn.h"

namespace {

void frame() {
  SEQRunAudioFrame();
  SYNRunAudioFrame();
  MIXUpdateSettings();
}

u32 be32(const uint8_t* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

// Every sounding voice reads inside [lo, hi] (addresses in its format's units).
void checkVoices(const SEQSEQUENCE& seq, const u8* pcm, u32 size) {
  const u32 physical = OSCachedToPhysical(pcm);
  for (const SYNVOICE& v : seq.synth.voice) {
    if (!v.axvpb || v.axvpb->pb.state != AX_PB_STATE_RUN)
      continue;
    const AXPBADDR& a = v.axvpb->pb.addr;
    const bool adpcm = a.format == AX_PB_FORMAT_ADPCM;
    const u64 lo = adpcm ? u64(physical) * 2 : physical / 2;
    const u64 hi = adpcm ? (u64(physical) + size) * 2 - 1 : (u64(physical) + size) / 2 - 1;
    if (a.loopAddress < lo || a.endAddress > hi || a.currentAddress < lo || a.loopAddress > hi)
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static u8* zero = [] {
    AXInit();
    AXSetMasterVolume(0x8000);
    MIXInit();
    SYNInit();
    SEQInit();
    AXRegisterCallback(frame);
    u8* z = static_cast<u8*>(wiiAllocDeviceMem2(256));
    memset(z, 0, 256);
    return z;
  }();
  if (size < 8 || size > (1u << 20))
    return 0;
  size_t rest = size - 8;
  const size_t midiBytes = be32(data) < rest ? be32(data) : rest;
  rest -= midiBytes;
  const size_t wtBytes = be32(data + 4) < rest ? be32(data + 4) : rest;
  rest -= wtBytes;
  std::vector<u8> midi(data + 8, data + 8 + midiBytes);
  std::vector<u8> wt(data + 8 + midiBytes, data + 8 + midiBytes + wtBytes);
  u8* pcm = rest ? static_cast<u8*>(wiiAllocDeviceMem2(u32(rest))) : nullptr;
  if (pcm)
    memcpy(pcm, data + 8 + midiBytes + wtBytes, rest);

  SEQSEQUENCE seq;
  if (SEQAddSequence(&seq, midi.data(), u32(midi.size()), wt.data(), u32(wt.size()), pcm,
                     u32(rest), zero, 16, 15, 1)) {
    SEQSetState(&seq, SEQ_STATE_RUNLOOPED);
    for (int f = 0; f < 200; f++) {
      if (f == 60)
        SEQSetState(&seq, SEQ_STATE_PAUSE);
      if (f == 70)
        SEQSetState(&seq, SEQ_STATE_RUN);
      if (f == 100) {
        SEQSetTempo(&seq, SEQ_ALL_TRACKS, 400.0f);
        SEQSetVolume(&seq, -6);
      }
      hostAxRunFrame();
      checkVoices(seq, pcm, u32(rest));
    }
  } else {
    SEQSetState(&seq, SEQ_STATE_RUN);
    hostAxRunFrame();
    if (SEQGetState(&seq) != SEQ_STATE_STOP || SYNGetActiveVoices(&seq.synth) != 0)
      abort();
  }
  SEQRemoveSequence(&seq);
  hostAxRunFrame();
  if (pcm)
    wiiFreeDeviceMem2(pcm);
  return 0;
}
