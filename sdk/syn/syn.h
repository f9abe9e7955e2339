// SYN: the wave-table synthesiser that plays MIDI notes on AX voices.
//
// A synthesiser (SYNSYNTH, one per sequence, sdk/seq) plays from two blocks of memory that the
// caller keeps alive while it exists: a wave table (".wt") and a sample set (".pcm"), both made by
// tools/make_wavetable.py. Both are big-endian.
//
// ".wt":
//   header, 32 bytes: 0 "KWTB"; 4 u16 version (1); 6 u16 header bytes (32); 8 u16 program
//     entries (256); 10 u16 region bytes (96); 12 u32 region count; 16 u32 file bytes; 20..31 0.
//   program table at 32, 256 entries of 4 bytes: u16 first region, u16 region count (0: none).
//     Entries 0..127 are the programs of bank 0, 128 + k the drum kit k (MIDI channel 10).
//   regions at 32 + 1,024, 96 bytes each:
//     0 u8 key low    1 u8 key high    2 u8 velocity low    3 u8 velocity high
//     4 u8 root key   5 u8 loop (0/1)  6 s16 tune (cents)    8 s16 pan (-500 left .. 500 right)
//     10 u16 attenuation (centibels)   12 u16 format (0 DSP-ADPCM, 10 PCM16)   14 u16 0
//     16 u32 sample rate (Hz)          20 u32 sample offset (bytes from the start of the .pcm)
//     24 u32 sample count (0: the region plays nothing)
//     28 u32 loop start  32 u32 loop end (samples, inclusive; looped regions only)
//     36 s16 delay  38 s16 attack  40 s16 hold  42 s16 decay  44 s16 release, in timecents
//        (2^(t / 1200) seconds; -32768 is no time)   46 u16 sustain (centibels below the peak)
//     48 16 x s16 ADPCM coefficients   80 u16 predictor-and-scale  82 s16 history 1
//     84 s16 history 2   86 u16 loop predictor-and-scale  88 s16 loop history 1
//     90 s16 loop history 2   92..95 0
// ".pcm": 0 "KPCM"; 4 u32 file bytes; 8..31 0; the sample blocks from 32, each at an offset that
//   is a multiple of 32: DSP-ADPCM frames (8 bytes per 14 samples, no block header) or PCM16.
//
// SYNCheckWaveTable checks all of it before anything plays: the sizes, every program entry, every
// region's ranges and that its samples lie inside the .pcm block, and that the .pcm block lies in
// DSP memory (an arena) since the voices read it in place.
//
// Notes. A note-on takes every region of its channel's program whose key and velocity ranges
// hold it (channel 10, index 9, takes the drum kit 128 + program, else kit 0) and one AX voice
// for each, acquired at the synthesiser's allocation priority, set to its play priority once
// started and to its release priority when released. The voice plays the sample in place at
//   ratio = rate x 2^((key - root + tune / 100 + bend) / 12) / 32,000  (bend +-2 semitones);
// its level is the envelope (delay, linear attack, hold, decay in dB to the sustain level,
// release in dB; a decay or release time is the time of 100 dB) run once a frame through the
// voice's Ve as a ramp over the frame, times the channel gain (CC 7 and CC 11, each
// 40 log10(v / 127) dB) and the master gain; velocity (40 log10(v / 127) dB) and attenuation go
// to the mixer (sdk/mix) as the input level, with the pan (CC 10 and the region's pan).
// A note ends when its release reaches -96 dB, its sustain level is -100 dB or lower and reached,
// a sample that does not loop has played out, or AX drops its voice.
//
// Controllers: 7 volume, 10 pan, 11 expression, 64 sustain pedal (>= 64 holds note-offs),
// 121 reset controllers, 123 all notes off; pitch bend; program change. Others are ignored.
//
// Threads: the calls take the interrupt lock; SYNRunAudioFrame runs inside the audio frame.
#ifndef SDK_SYN_H
#define SDK_SYN_H

#include "sdk/ax/ax.h"
#include "sdk/os/sdk_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SYN_CHANNELS 16
#define SYN_DRUM_CHANNEL 9
#define SYN_MAX_VOICES AX_MAX_VOICES  // notes of one synthesiser
#define SYN_WT_HEADER 32
#define SYN_WT_PROGRAMS 256
#define SYN_WT_REGION 96
#define SYN_PCM_HEADER 32
#define SYN_MASTER_DB_MIN (-90)
#define SYN_MASTER_DB_MAX 6

struct SYNSYNTH;

typedef struct SYNVOICE {
  AXVPB* axvpb;            // null: free
  struct SYNSYNTH* synth;
  const u8* region;        // the region record in the wave table
  u8 channel, key, velocity;
  u8 phase;                // envelope phase (syn.cpp)
  u8 released, held;       // note-off seen; note-off held by the sustain pedal
  u16 veLast;              // Ve volume at the end of the last frame
  f32 phaseTime;           // seconds spent in the phase
  f32 level;               // linear amplitude (delay, attack, hold)
  f32 attenuationDb;       // dB below the peak (decay, sustain, release)
  f32 staticGain;          // the part of velocity and attenuation below the mixer's 1 dB steps
} SYNVOICE;

typedef struct SYNCHANNEL {
  u8 program, volume, pan, expression, sustain;
  s16 bend;  // -8192 .. 8191
} SYNCHANNEL;

typedef struct SYNSYNTH {
  struct SYNSYNTH* next;  // the library's list of synthesisers
  const u8* waveTable;
  u32 waveTableSize;
  const u8* samples;
  u32 samplesSize;
  const void* zeroBuffer;
  u32 priorityAllocate, priorityPlay, priorityRelease;
  s32 masterDb;
  f32 masterGain;
  SYNCHANNEL channel[SYN_CHANNELS];
  SYNVOICE voice[SYN_MAX_VOICES];
} SYNSYNTH;

// Starts the library; a second call while started does nothing.
void SYNInit(void);
// Frees the voices of every synthesiser and forgets them; without a start it does nothing.
void SYNQuit(void);
// Runs one audio frame of every synthesiser: envelopes, pitch, ended notes.
void SYNRunAudioFrame(void);
// TRUE between SYNInit and SYNQuit (tests).
BOOL hostSynIsInit(void);

// Null when the two blocks are a valid wave table and sample set; otherwise why not (a static
// text for one OSReport line).
const char* SYNCheckWaveTable(const void* waveTable, u32 waveTableSize, const void* samples,
                              u32 samplesSize);
// Sets up a synthesiser over checked blocks (SYNCheckWaveTable) and links it into the library:
// controllers reset, master 0 dB, no notes.
void SYNInitSynth(SYNSYNTH* synth, const void* waveTable, u32 waveTableSize, const void* samples,
                  u32 samplesSize, const void* zeroBuffer, u32 priorityAllocate, u32 priorityPlay,
                  u32 priorityRelease);
// Frees its voices and unlinks it (also a synthesiser never set up, if zeroed).
void SYNQuitSynth(SYNSYNTH* synth);
// One channel message: status 0x80-0xEF and its data bytes (0..127).
void SYNMidiInput(SYNSYNTH* synth, u8 status, u8 data1, u8 data2);
// Releases every sounding note (their envelopes go to release) and lifts the pedals.
void SYNReleaseAll(SYNSYNTH* synth);
// Master volume in dB, clamped to -90 .. +6; the gain is 10^(dB / 20).
void SYNSetMasterVolume(SYNSYNTH* synth, s32 db);
s32 SYNGetMasterVolume(SYNSYNTH* synth);
// Notes holding a voice (tests).
u32 SYNGetActiveVoices(SYNSYNTH* synth);

#ifdef __cplusplus
}
#endif

#endif
