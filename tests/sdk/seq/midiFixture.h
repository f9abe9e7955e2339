// Songs, wave tables and frames for the sequencer's and synthesiser's tests: a standard MIDI file
// assembled from events, a one-program wave table whose sample (a 500 Hz sine at 32 kHz, 64
// samples looped, root key 69) lies in arena memory, and AX frames run by hand with the three
// libraries' frames in the order the sound device runs them.
#ifndef TESTS_SDK_SEQ_MIDIFIXTURE_H
#define TESTS_SDK_SEQ_MIDIFIXTURE_H

#include <math.h>
#include <string.h>

#include <vector>

#include "sdk/ax/ax.h"
#include "sdk/mix/mix.h"
#include "sdk/seq/seq.h"
#include "sdk/syn/syn.h"
#include "tests/sdk/gd/arenaAlloc.h"

// Arena memory for the sample set: carved from MEM2 for the SDK's own tests; a test linked with
// the engine (whose heaps take the arenas whole) defines it as wiiAllocDeviceMem2 first.
#ifndef MIDI_ARENA_ALLOC
#define MIDI_ARENA_ALLOC testArenaAlloc
#endif

namespace midi {

typedef std::vector<u8> Bytes;

inline void put16(Bytes& b, u32 v) {
  b.push_back(u8(v >> 8));
  b.push_back(u8(v));
}
inline void put32(Bytes& b, u32 v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
inline void putNumber(Bytes& b, u32 v) {
  u8 tmp[5];
  int n = 0;
  do {
    tmp[n++] = u8(v & 127);
    v >>= 7;
  } while (v);
  while (n > 1)
    b.push_back(tmp[--n] | 0x80);
  b.push_back(tmp[0]);
}
// A track chunk around raw event bytes (the end-of-track event appended when `end`).
inline Bytes track(Bytes events, bool end = true) {
  if (end)
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes b = {'M', 'T', 'r', 'k'};
  put32(b, u32(events.size()));
  b.insert(b.end(), events.begin(), events.end());
  return b;
}
inline Bytes file(u16 format, u16 division, const std::vector<Bytes>& tracks) {
  Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  put16(b, format);
  put16(b, u16(tracks.size()));
  put16(b, division);
  for (const Bytes& t : tracks)
    b.insert(b.end(), t.begin(), t.end());
  return b;
}
// Events: delta, then the message bytes.
inline void event(Bytes& b, u32 delta, std::initializer_list<u8> bytes) {
  putNumber(b, delta);
  b.insert(b.end(), bytes);
}
// `count` notes of key 69 on channel 0, one beat (480 ticks) apart, each held `held` ticks.
inline Bytes notes(u32 count, u32 held = 240) {
  Bytes e;
  for (u32 i = 0; i < count; i++) {
    event(e, i == 0 ? 0 : 480 - held, {0x90, 69, 100});
    event(e, held, {0x80, 69, 0});
  }
  return file(0, 480, {track(e)});
}

struct Table {
  Bytes wt;
  u8* pcm;
  u32 pcmSize;
};

// One program (0) and one drum kit entry (128) over the same region.
inline Table table() {
  Table t;
  const u32 samples = 64;
  t.pcmSize = SYN_PCM_HEADER + samples * 2;
  t.pcm = static_cast<u8*>(MIDI_ARENA_ALLOC(t.pcmSize));
  memset(t.pcm, 0, t.pcmSize);
  memcpy(t.pcm, "KPCM", 4);
  t.pcm[4] = u8(t.pcmSize >> 24), t.pcm[5] = u8(t.pcmSize >> 16), t.pcm[6] = u8(t.pcmSize >> 8);
  t.pcm[7] = u8(t.pcmSize);
  for (u32 i = 0; i < samples; i++) {
    const s16 s = s16(lrint(16000.0 * sin(2 * M_PI * i / samples)));
    t.pcm[SYN_PCM_HEADER + 2 * i] = u8(u16(s) >> 8);
    t.pcm[SYN_PCM_HEADER + 2 * i + 1] = u8(s);
  }
  Bytes& b = t.wt;
  b = {'K', 'W', 'T', 'B'};
  put16(b, 1), put16(b, SYN_WT_HEADER), put16(b, SYN_WT_PROGRAMS), put16(b, SYN_WT_REGION);
  put32(b, 1);
  put32(b, SYN_WT_HEADER + 4 * SYN_WT_PROGRAMS + SYN_WT_REGION);
  b.resize(SYN_WT_HEADER, 0);
  for (u32 p = 0; p < SYN_WT_PROGRAMS; p++) {
    put16(b, 0);
    put16(b, p == 0 || p == 128 ? 1 : 0);
  }
  Bytes r = {0, 127, 0, 127, 69, 1};
  put16(r, 0), put16(r, 0), put16(r, 0), put16(r, AX_PB_FORMAT_PCM16), put16(r, 0);
  put32(r, 32000), put32(r, SYN_PCM_HEADER), put32(r, samples), put32(r, 0), put32(r, samples - 1);
  for (int i = 0; i < 5; i++)
    put16(r, 0x8000);  // no delay, attack, hold, decay or release time
  put16(r, 0);         // sustain at the peak
  r.resize(SYN_WT_REGION, 0);
  b.insert(b.end(), r.begin(), r.end());
  return t;
}

// Region field writers for the refusal cases.
inline u8* region(Table& t) { return t.wt.data() + SYN_WT_HEADER + 4 * SYN_WT_PROGRAMS; }
inline void set32(u8* p, u32 v) {
  p[0] = u8(v >> 24), p[1] = u8(v >> 16), p[2] = u8(v >> 8), p[3] = u8(v);
}

inline u8* zeroBuffer() {
  static u8* z = [] {
    u8* p = static_cast<u8*>(MIDI_ARENA_ALLOC(256));
    memset(p, 0, 256);
    return p;
  }();
  return z;
}

inline BOOL add(SEQSEQUENCE* s, const Bytes& song, Table& t) {
  return SEQAddSequence(s, song.data(), u32(song.size()), t.wt.data(), u32(t.wt.size()), t.pcm,
                        t.pcmSize, zeroBuffer(), 16, 15, 1);
}

inline void audioFrame() {
  SEQRunAudioFrame();
  SYNRunAudioFrame();
  MIXUpdateSettings();
}

// Runs one AX frame (the callback above first) and returns its peak over both outputs.
inline s32 runFrame() {
  hostAxRunFrame();
  s16 out[AX_FRAME_SAMPLES * 2];
  hostAxLastFrame(out);
  s32 peak = 0;
  for (s16 v : out)
    peak = v < 0 ? (-v > peak ? -v : peak) : (v > peak ? v : peak);
  return peak;
}

inline void startLibraries() {
  AXInit();
  AXSetMasterVolume(0x8000);
  MIXInit();
  SYNInit();
  SEQInit();
  AXRegisterCallback(audioFrame);
}

inline void stopLibraries() {
  AXRegisterCallback(nullptr);
  SEQQuit();
  SYNQuit();
  MIXQuit();
  AXQuit();
}

}  // namespace midi

#endif
