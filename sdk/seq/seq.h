// SEQ: the MIDI sequencer that drives the synthesiser (sdk/syn).
//
// A sequence plays a standard MIDI file from memory on its own synthesiser, with a wave table and
// a sample set (formats in sdk/syn/syn.h). The caller owns the SEQSEQUENCE record and the three
// blocks and keeps them alive from SEQAddSequence to SEQRemoveSequence.
//
// MIDI files: formats 0 and 1 (2 is refused), a PPQN division (SMPTE time is refused), at most
// SEQ_MAX_TRACKS tracks; variable-length deltas of at most 4 bytes (a longer one is refused),
// running status, the tempo meta event (0x51) and end of track (0x2F); sysex and other meta
// events are skipped by their lengths. Chunks other than MTrk are skipped. A track whose length
// runs past the file, or an event, meta length or delta that runs past its track's end, ends the
// track there: nothing is ever read outside a track. A data byte without a running status, or a
// system status other than 0xF0, 0xF7 and 0xFF, also ends the track.
//
// SEQAddSequence checks the three blocks completely (the MIDI file's chunks and every event of
// every track, the wave table's and sample set's fields, SYNCheckWaveTable) before anything plays.
// A refused sequence keeps the reason for SEQGetLastError and stays stopped for good: every
// other call on it does nothing (the getters give the stopped state, 0 dB and 120 bpm).
//
// Time: each SEQRunAudioFrame advances every running sequence by 3 ms of song time: a track's
// position moves by 0.003 x bpm / 60 x division ticks, and the events up to it are played (an
// event is due at the first frame whose start reaches its tick). A tempo event sets the tempo of
// every track. At rewind (stop, the end of a looped song) each track is back at 120 bpm.
//
// States: SEQ_STATE_STOP: all notes released, rewound. SEQ_STATE_RUN: plays; at the song's end
// (every track ended) it becomes stopped. SEQ_STATE_RUNLOOPED: plays; at the end it rewinds and
// goes on. SEQ_STATE_PAUSE: notes released, the position kept; run or run looped resumes there.
//
// Threads: the calls take the interrupt lock; SEQRunAudioFrame runs inside the audio frame (from
// the sound device's callback, before SYNRunAudioFrame).
#ifndef SDK_SEQ_H
#define SDK_SEQ_H

#include "sdk/os/sdk_types.h"
#include "sdk/syn/syn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SEQ_MAX_TRACKS 64
#define SEQ_ALL_TRACKS (-1)
#define SEQ_STATE_STOP 0
#define SEQ_STATE_RUN 1
#define SEQ_STATE_RUNLOOPED 2
#define SEQ_STATE_PAUSE 3
#define SEQ_DEFAULT_BPM 120.0f

typedef struct SEQTRACK {
  const u8* start;    // first event byte
  const u8* end;      // one past the track's last byte
  const u8* current;  // next event's delta (when `running`)
  f64 position;       // song ticks reached
  f64 nextTick;       // tick of the next event
  f32 bpm;
  u8 runningStatus;
  u8 running;         // 0 once the track has ended
} SEQTRACK;

typedef struct SEQSEQUENCE {
  struct SEQSEQUENCE* next;  // the library's list of sequences
  SYNSYNTH synth;
  SEQTRACK track[SEQ_MAX_TRACKS];
  u32 tracks;
  u32 division;   // ticks per quarter note
  u32 state;      // SEQ_STATE_*
  u32 valid;      // 0: refused (or never added)
  s32 volumeDb;
} SEQSEQUENCE;

// Starts the library; a second call while started does nothing.
void SEQInit(void);
// Forgets every sequence (their synthesisers go with SYNQuit); without a start it does nothing.
void SEQQuit(void);
// Runs one audio frame of every running sequence.
void SEQRunAudioFrame(void);
// TRUE between SEQInit and SEQQuit (tests).
BOOL hostSeqIsInit(void);

// Checks and prepares a sequence over the MIDI file, the wave table and the sample set (each with
// its size in bytes) and adds it, stopped, to the library. `zeroBuffer` (256 zero bytes in DSP
// memory) and the three voice priorities (allocation, playing, released) go to its synthesiser.
// FALSE when a block fails the checks: the sequence stays refused.
BOOL SEQAddSequence(SEQSEQUENCE* sequence, const void* midi, u32 midiSize, const void* waveTable,
                    u32 waveTableSize, const void* samples, u32 samplesSize,
                    const void* zeroBuffer, u32 priorityAllocate, u32 priorityPlay,
                    u32 priorityRelease);
// After SEQAddSequence: why it refused the sequence, or (when it took it) the damage it took it
// with ("a track is cut short: ..."), as a static text for one message; null for a clean one.
// Main thread (the caller of SEQAddSequence).
const char* SEQGetLastError(void);
// Stops it, frees its voices and takes it out of the library (it becomes refused).
void SEQRemoveSequence(SEQSEQUENCE* sequence);
// SEQ_STATE_*; other values are ignored.
void SEQSetState(SEQSEQUENCE* sequence, u32 state);
u32 SEQGetState(SEQSEQUENCE* sequence);
// Tempo in beats per minute of one track, or of every track (SEQ_ALL_TRACKS), until the song's
// next tempo event. bpm <= 0 (or NaN) and unknown tracks are ignored.
void SEQSetTempo(SEQSEQUENCE* sequence, s32 track, f32 bpm);
f32 SEQGetTempo(SEQSEQUENCE* sequence, s32 track);
// The synthesiser's master volume in dB (clamped to -90 .. +6; gain 10^(dB / 20)).
void SEQSetVolume(SEQSEQUENCE* sequence, s32 db);
s32 SEQGetVolume(SEQSEQUENCE* sequence);

#ifdef __cplusplus
}
#endif

#endif
