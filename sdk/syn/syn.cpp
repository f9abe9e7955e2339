// The wave-table synthesiser: checks, notes on AX voices, envelopes (see syn.h).
#include "sdk/syn/syn.h"

#include <math.h>
#include <string.h>

#include "sdk/mix/mix.h"
#include "sdk/os/os.h"

namespace {

constexpr f32 kFrameSeconds = 0.003f;  // one audio frame
constexpr f32 kDspRate = 32000.0f;
constexpr f32 kEndDb = 96.0f;          // a release this far down is silent (16-bit)
constexpr u32 kFrameSamples = 14;      // samples of one 8-byte ADPCM frame

// The order matters: release() treats every phase before kDecay as one whose loudness is in
// `level` rather than in attenuationDb.
enum Phase : u8 { kDelay, kAttack, kHold, kDecay, kSustain, kRelease };

bool gStarted = false;
SYNSYNTH* gSynths = nullptr;

u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }
s16 bes16(const u8* p) { return s16(be16(p)); }
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

// Bytes of a block of `count` samples in `format`.
u64 blockBytes(u16 format, u32 count) {
  // ADPCM rounds up to whole frames: 15 samples take 2 frames, 16 bytes. PCM16 takes 2 bytes a
  // sample.
  return format == AX_PB_FORMAT_ADPCM ? u64((count + kFrameSamples - 1) / kFrameSamples) * 8
                                      : u64(count) * 2;
}

// Seconds of a timecent value (-32768: none).
f32 seconds(s16 tc) { return tc == -32768 ? 0.0f : powf(2.0f, tc / 1200.0f); }

f32 dbGain(f32 db) { return powf(10.0f, db / 20.0f); }
// The concave MIDI curve: 40 log10(v / 127) dB, -inf at 0.
f32 curveDb(u8 v) { return v == 0 ? -200.0f : 40.0f * log10f(v / 127.0f); }

// The ADPCM nibble address of sample i of a block starting at nibble `base`.
u32 adpcmAddress(u32 base, u32 i) { return base + 16 * (i / kFrameSamples) + i % kFrameSamples + 2; }

// The program is left alone, so controller 121 keeps the channel's instrument.
void resetControllers(SYNCHANNEL* c) {
  c->volume = 100;
  c->pan = 64;
  c->expression = 127;
  c->sustain = 0;
  c->bend = 0;
}

// A null axvpb marks a note slot as free, so calling this on a free slot does nothing. The mixer
// channel is released first, while the voice is still ours.
void freeVoice(SYNVOICE* v) {
  if (v->axvpb) {
    MIXReleaseChannel(v->axvpb);
    AXFreeVoice(v->axvpb);
  }
  v->axvpb = nullptr;
}

// AX takes the voice away (a higher priority wants it): the note ends here.
void dropCallback(AXVPB* voice) {
  SYNVOICE* v = static_cast<SYNVOICE*>(voice->userContext);
  // userContext is the slot given to AXAcquireVoice. The comparison keeps a slot that no longer
  // holds this voice from being cleared.
  if (v && v->axvpb == voice) {
    MIXReleaseChannel(voice);
    v->axvpb = nullptr;
  }
}

void release(SYNVOICE* v) {
  // A second release must not restart a fade that is already under way.
  if (!v->axvpb || v->phase == kRelease)
    return;
  // Before the decay the loudness is a linear level; turning it into dB lets the release go on
  // from there without a jump. Level 0.5 gives about 6 dB; level 0, still in the delay, gives
  // kEndDb, so the next step ends the note.
  if (v->phase < kDecay) {
    v->attenuationDb = v->level > 0.0f ? -20.0f * log10f(v->level) : kEndDb;
  }
  v->phase = kRelease;
  // From here phaseTime counts the time since the release, which startVoice compares to find the
  // oldest released note.
  v->phaseTime = 0.0f;
  v->released = 1;
  v->held = 0;
  AXSetVoicePriority(v->axvpb, v->synth->priorityRelease);
}

// Adding the dB values multiplies the two gains: volume 100 with expression 127 is about -4.2 dB,
// a gain of 0.62.
f32 channelGain(const SYNCHANNEL& c) { return dbGain(curveDb(c.volume) + curveDb(c.expression)); }

s32 panOf(const SYNCHANNEL& c, const u8* region) {
  // The region's pan is in thousandths: -500 moves the channel's 64 by -63, to 1.
  const s32 p = s32(c.pan) + (s32(bes16(region + 8)) * 127) / 1000;
  return p < 0 ? 0 : p > 127 ? 127 : p;
}

f32 ratioOf(const SYNVOICE& v, const SYNCHANNEL& c) {
  const u8* r = v.region;
  // Semitones from the region's root key, plus its tuning in cents, plus the bend, where 8192
  // steps are 2 semitones.
  const f32 semis = f32(v.key) - f32(r[4]) + bes16(r + 6) / 100.0f + c.bend * (2.0f / 8192.0f);
  // Source samples per output sample: a 16000 Hz sample gives 0.5 at its root key and 1.0 an
  // octave higher.
  return f32(be32(r + 16)) * powf(2.0f, semis / 12.0f) / kDspRate;
}

// The envelope's amplitude after one more frame; false when the note has ended.
bool stepEnvelope(SYNVOICE* v, f32* amplitude) {
  const u8* r = v->region;
  const f32 sustainDb = be16(r + 46) / 10.0f;
  v->phaseTime += kFrameSeconds;
  // Each finished phase passes its leftover time to the next, so one frame can cross several. With
  // no delay, a 1 ms attack and a 1 ms hold, the first 3 ms step arrives 1 ms into the decay.
  for (;;) {
    switch (v->phase) {
    case kDelay:
      if (v->phaseTime < seconds(bes16(r + 36))) {
        *amplitude = 0.0f;
        return true;
      }
      v->phaseTime -= seconds(bes16(r + 36));
      v->phase = kAttack;
      continue;
    case kAttack: {
      const f32 t = seconds(bes16(r + 38));
      // A time of 0 fails this test, so the division below never sees it.
      if (v->phaseTime < t) {
        v->level = v->phaseTime / t;
        *amplitude = v->level;
        return true;
      }
      v->phaseTime -= t;
      // Full level also for the hold, so that a release during it starts at 0 dB.
      v->level = 1.0f;
      v->phase = kHold;
      continue;
    }
    case kHold:
      if (v->phaseTime < seconds(bes16(r + 40))) {
        *amplitude = 1.0f;
        return true;
      }
      v->phaseTime -= seconds(bes16(r + 40));
      v->attenuationDb = 0.0f;
      v->phase = kDecay;
      continue;
    case kDecay: {
      const f32 t = seconds(bes16(r + 42));
      // The region gives the time for a 100 dB fall, not the time to reach the sustain level: with
      // 1 s and a 20 dB sustain, the decay ends after 0.2 s.
      v->attenuationDb = t > 0.0f ? 100.0f * v->phaseTime / t : sustainDb;
      if (v->attenuationDb < sustainDb) {
        *amplitude = dbGain(-v->attenuationDb);
        return true;
      }
      v->attenuationDb = sustainDb;
      v->phase = kSustain;
      continue;
    }
    case kSustain:
      // A sustain this quiet would hold an AX voice without being heard, so the note ends instead.
      if (sustainDb >= kEndDb)
        return false;
      *amplitude = dbGain(-v->attenuationDb);
      return true;
    default: {  // kRelease
      const f32 t = seconds(bes16(r + 44));
      // The release time is also for 100 dB: 0.3 s adds 1 dB a frame, so a note at full level ends
      // on about the 96th. No release time adds kEndDb and ends it at once.
      v->attenuationDb += t > 0.0f ? 100.0f * kFrameSeconds / t : kEndDb;
      if (v->attenuationDb >= kEndDb)
        return false;
      *amplitude = dbGain(-v->attenuationDb);
      return true;
    }
    }
  }
}

// Sets the voice's level ramp for the coming frame; false when the note has ended.
bool runVoice(SYNVOICE* v) {
  const SYNSYNTH* s = v->synth;
  const SYNCHANNEL& c = s->channel[v->channel];
  if (v->axvpb->pb.state == AX_PB_STATE_STOP)
    return false;  // a sample without a loop played out
  f32 amplitude = 0.0f;
  if (!stepEnvelope(v, &amplitude))
    return false;
  // 32768 is a gain of 1, which leaves room for a master volume above 0 dB. The clamp comes before
  // the conversion because a float outside the u16 range has no defined result.
  const f32 target = amplitude * v->staticGain * channelGain(c) * s->masterGain * 32768.0f;
  const u16 next = u16(target >= 65535.0f ? 65535.0f : target <= 0.0f ? 0.0f : target);
  // The ramp starts at the last frame's target and spreads the difference over the frame. The
  // division drops a remainder, but it can't build up, since every frame starts again from the
  // exact veLast.
  const AXPBVE ve = {v->veLast, s16((s32(next) - s32(v->veLast)) / AX_FRAME_SAMPLES)};
  AXSetVoiceVe(v->axvpb, &ve);
  v->veLast = next;
  // Pitch and pan are worked out again each frame, so bends and pan changes reach notes that are
  // already sounding.
  AXSetVoiceSrcRatio(v->axvpb, ratioOf(*v, c));
  MIXSetPan(v->axvpb, panOf(c, v->region));
  return true;
}

// Starts one voice of a note on a region; nothing when the region has no sample or AX no voice.
void startVoice(SYNSYNTH* s, u8 channel, u8 key, u8 velocity, const u8* r) {
  const u32 count = be32(r + 24), offset = be32(r + 20);
  const u16 format = be16(r + 12);
  // A region with no samples passes checkRegion, so it has to be turned away here. The sum is
  // 64-bit so that a large offset can't wrap below samplesSize.
  if (count == 0 || offset < SYN_PCM_HEADER ||
      u64(offset) + blockBytes(format, count) > s->samplesSize)
    return;
  SYNVOICE* v = nullptr;
  for (SYNVOICE& candidate : s->voice) {
    if (!candidate.axvpb) {
      v = &candidate;
      break;
    }
  }
  if (!v) {  // every note slot is taken: the oldest released note gives its slot up
    for (SYNVOICE& candidate : s->voice) {
      if (candidate.released && (!v || candidate.phaseTime > v->phaseTime))
        v = &candidate;
    }
    // With no released note to take over, the new note is dropped and the sounding ones play on.
    if (!v)
      return;
    freeVoice(v);
  }
  // The slot is cleared only once AX has given a voice; on failure its axvpb is still null and it
  // stays free.
  AXVPB* ax = AXAcquireVoice(s->priorityAllocate, dropCallback, v);
  if (!ax)
    return;
  // Also sets veLast to 0, which must match the silent level given to AX below, or the first ramp
  // would start with a jump.
  memset(v, 0, sizeof(*v));
  v->axvpb = ax;
  v->synth = s;
  // Points into the caller's wave table and is read every frame, so the table must outlive the
  // note.
  v->region = r;
  v->channel = channel;
  v->key = key;
  v->velocity = velocity;
  v->phase = kDelay;

  const bool loop = r[5] != 0;
  const u32 loopStart = be32(r + 28), loopEnd = be32(r + 32);
  const u32 physical = OSCachedToPhysical(s->samples + offset);
  AXPBADDR addr;
  addr.loopFlag = loop ? 1 : 0;
  addr.format = format;
  if (format == AX_PB_FORMAT_ADPCM) {
    // ADPCM addresses count nibbles, two to a byte. Sample 0 lies at base + 2, past the frame's
    // header byte, and sample 14 at base + 18, past the next one.
    const u32 base = physical * 2;
    addr.currentAddress = adpcmAddress(base, 0);
    addr.loopAddress = loop ? adpcmAddress(base, loopStart) : addr.currentAddress;
    // The end address is that of the last sample played, not one past it: 28 samples without a
    // loop end at sample 27, base + 31.
    addr.endAddress = adpcmAddress(base, loop ? loopEnd : count - 1);
    AXPBADPCM adpcm;
    for (u32 i = 0; i < 16; i++)
      adpcm.a[i / 2][i % 2] = bes16(r + 48 + 2 * i);
    adpcm.gain = 0;
    // The start address skips the first frame's header byte, so its predictor and scale are handed
    // over here.
    adpcm.pred_scale = s->samples[offset];
    adpcm.yn1 = bes16(r + 82);
    adpcm.yn2 = bes16(r + 84);
    // The decoder state for the jump back to the loop start, where the preceding samples are not
    // decoded again.
    const AXPBADPCMLOOP adpcmLoop = {be16(r + 86), bes16(r + 88), bes16(r + 90)};
    AXSetVoiceAdpcm(ax, &adpcm);
    AXSetVoiceAdpcmLoop(ax, &adpcmLoop);
  } else {
    // PCM16 addresses count 16-bit samples, hence half the byte address.
    const u32 base = physical / 2;
    addr.currentAddress = base;
    addr.loopAddress = loop ? base + loopStart : base;
    addr.endAddress = base + (loop ? loopEnd : count - 1);
  }
  AXSetVoiceAddr(ax, &addr);
  AXSetVoiceType(ax, AX_PB_TYPE_NORMAL);
  AXSetVoiceSrcType(ax, AX_SRC_TYPE_LINEAR);
  const AXPBVE silent = {0, 0};
  AXSetVoiceVe(ax, &silent);
  // The mixer takes whole decibels; the rest of the note's fixed level rides on the envelope.
  const f32 fixedDb = curveDb(velocity) - be16(r + 10) / 10.0f;
  // Rounds to the nearest decibel: velocity 64 with no region attenuation is -11.9 dB, so the
  // mixer gets -12 and staticGain makes up the other 0.1 dB, about 1.01.
  const s32 mixDb = s32(floorf(fixedDb + 0.5f));
  v->staticGain = mixDb <= MIX_DB_MIN ? 0.0f : dbGain(fixedDb - f32(mixDb));
  MIXInitChannel(ax, mixDb, panOf(s->channel[channel], r));
  AXSetVoiceSrcRatio(ax, ratioOf(*v, s->channel[channel]));
  // The envelope's first step is the synthesiser's frame, which runs after the sequencer's in
  // the same audio frame and before AX mixes it.
  AXSetVoiceState(ax, AX_PB_STATE_RUN);
  // The allocation priority counts only for getting the voice; from here the playing priority
  // defends it.
  AXSetVoicePriority(ax, s->priorityPlay);
}

void noteOn(SYNSYNTH* s, u8 channel, u8 key, u8 velocity) {
  const u8* wt = s->waveTable;
  u32 entry = s->channel[channel].program;
  if (channel == SYN_DRUM_CHANNEL) {
    entry = 128 + entry;
    // A drum kit without regions falls back to the first kit: program 8 looks at entry 136, then
    // at 128.
    if (be16(wt + SYN_WT_HEADER + 4 * entry + 2) == 0)
      entry = 128;
  }
  const u8* e = wt + SYN_WT_HEADER + 4 * entry;
  const u32 first = be16(e), n = be16(e + 2);
  const u8* regions = wt + SYN_WT_HEADER + 4 * SYN_WT_PROGRAMS;
  // Every region that matches starts its own voice, so layered regions make one key use several
  // slots. The indices need no check here because SYNCheckWaveTable has bounded each program's
  // range.
  for (u32 i = first; i < first + n; i++) {
    const u8* r = regions + SYN_WT_REGION * i;
    if (key >= r[0] && key <= r[1] && velocity >= r[2] && velocity <= r[3])
      startVoice(s, channel, key, velocity, r);
  }
}

// Ends every unreleased voice of the key, which covers layers and a key struck twice.
void noteOff(SYNSYNTH* s, u8 channel, u8 key) {
  for (SYNVOICE& v : s->voice) {
    if (!v.axvpb || v.channel != channel || v.key != key || v.released)
      continue;
    // With the pedal down the note sounds on, marked so that lifting the pedal releases it.
    if (s->channel[channel].sustain >= 64)
      v.held = 1;
    else
      release(&v);
  }
}

void controller(SYNSYNTH* s, u8 channel, u8 number, u8 value) {
  SYNCHANNEL& c = s->channel[channel];
  switch (number) {
  case 7: c.volume = value; break;
  case 10: c.pan = value; break;
  case 11: c.expression = value; break;
  case 64:
    c.sustain = value;
    // Lifting the pedal releases only notes whose key is already up; keys still down keep
    // sounding.
    if (value < 64) {
      for (SYNVOICE& v : s->voice)
        if (v.axvpb && v.channel == channel && v.held)
          release(&v);
    }
    break;
  case 121: resetControllers(&c); break;
  // The notes fade over their release times rather than being cut.
  case 123:
    for (SYNVOICE& v : s->voice)
      if (v.axvpb && v.channel == channel)
        release(&v);
    break;
  default: break;
  }
}

const char* checkRegion(const u8* r, u32 samplesSize) {
  if (r[0] > r[1] || r[1] > 127 || r[2] > r[3] || r[3] > 127 || r[4] > 127 || r[5] > 1)
    return "a region's key, velocity or root is out of range";
  const u16 format = be16(r + 12);
  if (format != AX_PB_FORMAT_ADPCM && format != AX_PB_FORMAT_PCM16)
    return "a region has an unknown sample format";
  const u32 rate = be32(r + 16), offset = be32(r + 20), count = be32(r + 24);
  // An empty region is accepted before its rate, offset and loop are looked at; startVoice skips
  // it.
  if (count == 0)
    return nullptr;  // plays nothing
  if (rate == 0 || rate > 192000)
    return "a region's sample rate is out of range";
  if (offset < SYN_PCM_HEADER || offset % 32 != 0 ||
      u64(offset) + blockBytes(format, count) > samplesSize)
    return "a region's samples lie outside the sample set";
  // The loop end is the last sample of the loop, so with 100 samples it can be at most 99.
  if (r[5] && (be32(r + 28) > be32(r + 32) || be32(r + 32) >= count))
    return "a region's loop lies outside its samples";
  return nullptr;
}

}  // namespace

extern "C" {

void SYNInit(void) {
  const BOOL level = OSDisableInterrupts();
  gStarted = true;
  OSRestoreInterrupts(level);
}

void SYNQuit(void) {
  const BOOL level = OSDisableInterrupts();
  // The records belong to their callers. A later SYNQuitSynth on one of them finds no voice to
  // free and no list entry to unlink, and is harmless.
  for (SYNSYNTH* s = gSynths; s; s = s->next)
    for (SYNVOICE& v : s->voice)
      freeVoice(&v);
  gSynths = nullptr;
  gStarted = false;
  OSRestoreInterrupts(level);
}

BOOL hostSynIsInit(void) { return gStarted ? TRUE : FALSE; }

const char* SYNCheckWaveTable(const void* waveTable, u32 waveTableSize, const void* samples,
                              u32 samplesSize) {
  const u8* wt = static_cast<const u8*>(waveTable);
  const u8* pcm = static_cast<const u8*>(samples);
  // Makes the header and the whole program table readable before any field in them is used.
  if (!wt || waveTableSize < SYN_WT_HEADER + 4 * SYN_WT_PROGRAMS)
    return "the wave table is too short";
  if (memcmp(wt, "KWTB", 4) != 0 || be16(wt + 4) != 1 || be16(wt + 6) != SYN_WT_HEADER ||
      be16(wt + 8) != SYN_WT_PROGRAMS || be16(wt + 10) != SYN_WT_REGION)
    return "the wave table's header is not a version 1 wave table";
  const u32 regions = be32(wt + 12);
  // Added up in 64 bits, so a huge region count can't wrap round to the right size.
  if (be32(wt + 16) != waveTableSize ||
      u64(SYN_WT_HEADER) + 4 * SYN_WT_PROGRAMS + u64(regions) * SYN_WT_REGION != waveTableSize)
    return "the wave table's sizes do not match its bytes";
  if (!pcm || samplesSize < SYN_PCM_HEADER || memcmp(pcm, "KPCM", 4) != 0 ||
      be32(pcm + 4) != samplesSize)
    return "the sample set's header does not match its bytes";
  // startVoice hands AX physical addresses inside this block.
  if (!OSIsArenaRange(pcm, samplesSize))
    return "the sample set is not in DSP memory";
  for (u32 p = 0; p < SYN_WT_PROGRAMS; p++) {
    const u8* e = wt + SYN_WT_HEADER + 4 * p;
    // An entry is a first region and a count; noteOn relies on their sum staying within the table.
    if (u32(be16(e)) + be16(e + 2) > regions)
      return "a program's regions lie outside the wave table";
  }
  const u8* r = wt + SYN_WT_HEADER + 4 * SYN_WT_PROGRAMS;
  for (u32 i = 0; i < regions; i++, r += SYN_WT_REGION)
    if (const char* why = checkRegion(r, samplesSize))
      return why;
  return nullptr;
}

void SYNInitSynth(SYNSYNTH* s, const void* waveTable, u32 waveTableSize, const void* samples,
                  u32 samplesSize, const void* zeroBuffer, u32 priorityAllocate, u32 priorityPlay,
                  u32 priorityRelease) {
  const BOOL level = OSDisableInterrupts();
  // Wipes the voice slots and the list link too, so the record must not still be in use by the
  // library. The blocks are not checked here: SYNCheckWaveTable comes first, as in SEQAddSequence.
  // The zeroed masterDb agrees with the gain of 1 set below.
  memset(s, 0, sizeof(*s));
  s->waveTable = static_cast<const u8*>(waveTable);
  s->waveTableSize = waveTableSize;
  s->samples = static_cast<const u8*>(samples);
  s->samplesSize = samplesSize;
  s->zeroBuffer = zeroBuffer;
  s->priorityAllocate = priorityAllocate;
  s->priorityPlay = priorityPlay;
  s->priorityRelease = priorityRelease;
  s->masterGain = 1.0f;
  for (SYNCHANNEL& c : s->channel)
    resetControllers(&c);
  s->next = gSynths;
  gSynths = s;
  OSRestoreInterrupts(level);
}

void SYNQuitSynth(SYNSYNTH* s) {
  const BOOL level = OSDisableInterrupts();
  // Frees the voices at once, without a release fade, so that AX no longer holds pointers to these
  // slots.
  for (SYNVOICE& v : s->voice)
    freeVoice(&v);
  for (SYNSYNTH** p = &gSynths; *p; p = &(*p)->next) {
    if (*p == s) {
      *p = s->next;
      break;
    }
  }
  s->next = nullptr;
  OSRestoreInterrupts(level);
}

void SYNMidiInput(SYNSYNTH* s, u8 status, u8 data1, u8 data2) {
  const u8 channel = status & 15;
  // Keeps the program and key numbers in 0..127 whatever the caller passes.
  data1 &= 127;
  data2 &= 127;
  const BOOL level = OSDisableInterrupts();
  if (s->waveTable) {
    switch (status & 0xF0) {
    case 0x80: noteOff(s, channel, data1); break;
    case 0x90:
      // In MIDI a note-on with velocity 0 is a note-off.
      if (data2 == 0)
        noteOff(s, channel, data1);
      else
        noteOn(s, channel, data1, data2);
      break;
    case 0xB0: controller(s, channel, data1, data2); break;
    // Affects only later notes; a sounding voice keeps the region it started with.
    case 0xC0: s->channel[channel].program = data1; break;
    // Two 7-bit halves, low one first, centred on 0: data 0 and 64 give 0, data 127 and 127 give
    // 8191.
    case 0xE0: s->channel[channel].bend = s16((data2 << 7 | data1) - 8192); break;
    default: break;  // key and channel pressure
    }
  }
  OSRestoreInterrupts(level);
}

void SYNReleaseAll(SYNSYNTH* s) {
  const BOOL level = OSDisableInterrupts();
  // The pedals go up as well, so that note-offs after this are not held.
  for (SYNCHANNEL& c : s->channel)
    c.sustain = 0;
  // The voices are not silent yet: SYNRunAudioFrame still has to run their release, even when the
  // sequence has stopped.
  for (SYNVOICE& v : s->voice)
    release(&v);
  OSRestoreInterrupts(level);
}

void SYNSetMasterVolume(SYNSYNTH* s, s32 db) {
  db = db < SYN_MASTER_DB_MIN ? SYN_MASTER_DB_MIN : db > SYN_MASTER_DB_MAX ? SYN_MASTER_DB_MAX : db;
  const BOOL level = OSDisableInterrupts();
  s->masterDb = db;
  // The lowest setting is a true mute, not just a very small gain. Sounding notes pick up the
  // change in their next frame's ramp.
  s->masterGain = db <= SYN_MASTER_DB_MIN ? 0.0f : dbGain(f32(db));
  OSRestoreInterrupts(level);
}

s32 SYNGetMasterVolume(SYNSYNTH* s) { return s->masterDb; }

u32 SYNGetActiveVoices(SYNSYNTH* s) {
  const BOOL level = OSDisableInterrupts();
  u32 n = 0;
  // Counts notes that are fading out as well, until their voices are freed.
  for (const SYNVOICE& v : s->voice)
    n += v.axvpb ? 1 : 0;
  OSRestoreInterrupts(level);
  return n;
}

void SYNRunAudioFrame(void) {
  const BOOL level = OSDisableInterrupts();
  for (SYNSYNTH* s = gSynths; s; s = s->next) {
    for (SYNVOICE& v : s->voice) {
      // A slot whose voice AX has taken away is already null and is passed over; a note that ends
      // here gives its voice back in the same frame.
      if (v.axvpb && !runVoice(&v))
        freeVoice(&v);
    }
  }
  OSRestoreInterrupts(level);
}
}
