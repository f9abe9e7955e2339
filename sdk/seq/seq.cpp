// The sequencer: MIDI file checks, tracks and states (see seq.h).
#include "sdk/seq/seq.h"

#include <math.h>
#include <string.h>

#include "sdk/os/os.h"

namespace {

constexpr f64 kFrameSeconds = 0.003;

bool gStarted = false;
SEQSEQUENCE* gSequences = nullptr;

u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

// One event of a track, as read by `readEvent`.
struct Event {
  u8 status;      // channel status, or 0xFF meta, 0xF0 sysex
  u8 data[2];
  u8 metaType;
  const u8* body; // meta data
  u32 length;     // meta data bytes
};

enum class Read { Event, End, TooLong };

// A variable-length number of at most 4 bytes. End when it runs past `end`, TooLong at a fifth.
Read readNumber(const u8*& p, const u8* end, u32* value) {
  u32 v = 0;
  for (u32 i = 0; i < 4; i++) {
    if (p >= end)
      return Read::End;
    const u8 b = *p++;
    v = v << 7 | (b & 127);
    if (!(b & 128)) {
      *value = v;
      return Read::Event;
    }
  }
  return Read::TooLong;
}

// Reads one event after its delta; End for anything that runs past the track or is not an event.
Read readEvent(const u8*& p, const u8* end, u8* runningStatus, Event* e) {
  if (p >= end)
    return Read::End;
  u8 status = *p;
  if (status & 0x80) {
    p++;
  } else {
    if (!*runningStatus)
      return Read::End;
    status = *runningStatus;
  }
  e->status = status;
  if (status < 0xF0) {
    *runningStatus = status;
    const u32 n = (status & 0xE0) == 0xC0 ? 1 : 2;
    if (u32(end - p) < n)
      return Read::End;
    e->data[0] = p[0] & 127;
    e->data[1] = n == 2 ? p[1] & 127 : 0;
    p += n;
    return Read::Event;
  }
  *runningStatus = 0;  // system messages cancel running status
  if (status == 0xFF) {
    if (p >= end)
      return Read::End;
    e->metaType = *p++;
  } else if (status != 0xF0 && status != 0xF7) {
    return Read::End;
  }
  u32 length = 0;
  const Read r = readNumber(p, end, &length);
  if (r != Read::Event)
    return r;
  if (u32(end - p) < length)
    return Read::End;
  e->body = p;
  e->length = length;
  p += length;
  return Read::Event;
}

// Reads the delta before the next event into nextTick; false when the track ends there.
bool readDelta(SEQTRACK* t) {
  u32 delta = 0;
  if (readNumber(t->current, t->end, &delta) != Read::Event) {
    t->running = 0;
    return false;
  }
  t->nextTick += delta;
  return true;
}

void rewind(SEQSEQUENCE* s) {
  for (u32 i = 0; i < s->tracks; i++) {
    SEQTRACK* t = &s->track[i];
    t->current = t->start;
    t->position = 0.0;
    t->nextTick = 0.0;
    t->bpm = SEQ_DEFAULT_BPM;
    t->runningStatus = 0;
    t->running = 1;
    readDelta(t);
  }
}

enum class Track { Whole, Cut, TooLong };

// Every event of a track, as playing would read them: Whole up to its end-of-track event, Cut
// when it ends before one (its end, or a byte that ends it), TooLong for a delta over 4 bytes.
Track checkTrack(const u8* p, const u8* end) {
  u8 running = 0;
  for (;;) {
    u32 delta = 0;
    const Read d = readNumber(p, end, &delta);
    if (d == Read::TooLong)
      return Track::TooLong;
    if (d == Read::End)
      return Track::Cut;
    Event e;
    const Read r = readEvent(p, end, &running, &e);
    if (r == Read::TooLong)
      return Track::TooLong;
    if (r == Read::End)
      return Track::Cut;
    if (e.status == 0xFF && e.metaType == 0x2F)
      return Track::Whole;
  }
}

// What the last SEQAddSequence found (SEQGetLastError).
const char* gLastCheck = nullptr;

// Null when the MIDI file is playable (its tracks set in `s`); otherwise why not. A playable file
// with a track cut short sets *cut.
const char* checkMidi(SEQSEQUENCE* s, const u8* midi, u32 size, bool* cut) {
  if (!midi || size < 14 || memcmp(midi, "MThd", 4) != 0)
    return "not a MIDI file";
  const u32 headerLength = be32(midi + 4);
  if (headerLength < 6 || headerLength > size - 8)
    return "a truncated chunk";
  const u16 format = be16(midi + 8), tracks = be16(midi + 10), division = be16(midi + 12);
  if (format == 2)
    return "MIDI format 2 is not played";
  if (format > 1)
    return "an unknown MIDI format";
  if (tracks == 0 || tracks > SEQ_MAX_TRACKS)
    return "no tracks, or more than 64";
  if (division & 0x8000)
    return "SMPTE time division is not played";
  if (division == 0)
    return "a time division of 0";
  s->division = division;
  s->tracks = 0;
  u32 at = 8 + headerLength;
  while (s->tracks < tracks) {
    if (size - at < 8)
      return "a truncated chunk";
    const u8* chunk = midi + at;
    const u32 length = be32(chunk + 4);
    const u32 room = size - at - 8;
    const u32 body = length < room ? length : room;  // a track running past the file ends there
    if (memcmp(chunk, "MTrk", 4) == 0) {
      SEQTRACK* t = &s->track[s->tracks++];
      memset(t, 0, sizeof(*t));
      t->start = chunk + 8;
      t->end = chunk + 8 + body;
      const Track checked = checkTrack(t->start, t->end);
      if (checked == Track::TooLong)
        return "a delta longer than 4 bytes";
      if (checked == Track::Cut || length > room)
        *cut = true;
    } else if (length > room) {
      return "a truncated chunk";
    }
    at += 8 + body;
  }
  return nullptr;
}

void setTempo(SEQSEQUENCE* s, f32 bpm) {
  for (u32 i = 0; i < s->tracks; i++)
    s->track[i].bpm = bpm;
}

// Plays the events of one track that are due; false when it has ended.
void runTrack(SEQSEQUENCE* s, SEQTRACK* t) {
  while (t->running && t->nextTick <= t->position) {
    Event e;
    if (readEvent(t->current, t->end, &t->runningStatus, &e) != Read::Event) {
      t->running = 0;
      break;
    }
    if (e.status < 0xF0) {
      SYNMidiInput(&s->synth, e.status, e.data[0], e.data[1]);
    } else if (e.status == 0xFF && e.metaType == 0x2F) {
      t->running = 0;
      break;
    } else if (e.status == 0xFF && e.metaType == 0x51 && e.length == 3) {
      const u32 us = u32(e.body[0]) << 16 | u32(e.body[1]) << 8 | e.body[2];
      if (us > 0)
        setTempo(s, f32(60000000.0 / us));
    }
    readDelta(t);
  }
}

void runSequence(SEQSEQUENCE* s) {
  bool any = false;
  for (u32 i = 0; i < s->tracks; i++) {
    runTrack(s, &s->track[i]);
    any |= s->track[i].running != 0;
  }
  if (!any) {
    SYNReleaseAll(&s->synth);
    rewind(s);
    if (s->state == SEQ_STATE_RUN)
      s->state = SEQ_STATE_STOP;
    return;
  }
  for (u32 i = 0; i < s->tracks; i++) {
    SEQTRACK* t = &s->track[i];
    t->position += kFrameSeconds * t->bpm / 60.0 * s->division;
  }
}

}  // namespace

extern "C" {

void SEQInit(void) {
  const BOOL level = OSDisableInterrupts();
  gStarted = true;
  OSRestoreInterrupts(level);
}

void SEQQuit(void) {
  const BOOL level = OSDisableInterrupts();
  gSequences = nullptr;
  gStarted = false;
  OSRestoreInterrupts(level);
}

BOOL hostSeqIsInit(void) { return gStarted ? TRUE : FALSE; }

const char* SEQGetLastError(void) { return gLastCheck; }

BOOL SEQAddSequence(SEQSEQUENCE* s, const void* midi, u32 midiSize, const void* waveTable,
                    u32 waveTableSize, const void* samples, u32 samplesSize,
                    const void* zeroBuffer, u32 priorityAllocate, u32 priorityPlay,
                    u32 priorityRelease) {
  if (!s)
    return FALSE;
  memset(s, 0, sizeof(*s));
  bool cut = false;
  const char* why = checkMidi(s, static_cast<const u8*>(midi), midiSize, &cut);
  if (!why)
    why = SYNCheckWaveTable(waveTable, waveTableSize, samples, samplesSize);
  if (!why && !zeroBuffer)
    why = "no zero buffer";
  gLastCheck = why ? why : cut ? "a track is cut short: it plays up to the cut" : nullptr;
  if (why) {
    s->tracks = 0;
    return FALSE;
  }
  SYNInitSynth(&s->synth, waveTable, waveTableSize, samples, samplesSize, zeroBuffer,
               priorityAllocate, priorityPlay, priorityRelease);
  rewind(s);
  const BOOL level = OSDisableInterrupts();
  s->state = SEQ_STATE_STOP;
  s->valid = 1;
  s->next = gSequences;
  gSequences = s;
  OSRestoreInterrupts(level);
  return TRUE;
}

void SEQRemoveSequence(SEQSEQUENCE* s) {
  if (!s || !s->valid)
    return;
  const BOOL level = OSDisableInterrupts();
  for (SEQSEQUENCE** p = &gSequences; *p; p = &(*p)->next) {
    if (*p == s) {
      *p = s->next;
      break;
    }
  }
  s->next = nullptr;
  SYNQuitSynth(&s->synth);
  s->state = SEQ_STATE_STOP;
  s->valid = 0;
  OSRestoreInterrupts(level);
}

void SEQSetState(SEQSEQUENCE* s, u32 state) {
  if (!s || !s->valid || state > SEQ_STATE_PAUSE)
    return;
  const BOOL level = OSDisableInterrupts();
  if (state == SEQ_STATE_STOP) {
    SYNReleaseAll(&s->synth);
    rewind(s);
  } else if (state == SEQ_STATE_PAUSE && s->state != SEQ_STATE_STOP) {
    SYNReleaseAll(&s->synth);
  } else if (state == SEQ_STATE_PAUSE) {
    state = SEQ_STATE_STOP;  // nothing to hold
  }
  s->state = state;
  OSRestoreInterrupts(level);
}

// The frame changes the state (the end of a song) and the tempo (tempo events): read under the lock.
u32 SEQGetState(SEQSEQUENCE* s) {
  const BOOL level = OSDisableInterrupts();
  const u32 state = s && s->valid ? s->state : SEQ_STATE_STOP;
  OSRestoreInterrupts(level);
  return state;
}

void SEQSetTempo(SEQSEQUENCE* s, s32 track, f32 bpm) {
  if (!s || !s->valid || !(bpm > 0.0f) || isinf(bpm))
    return;
  const BOOL level = OSDisableInterrupts();
  if (track == SEQ_ALL_TRACKS)
    setTempo(s, bpm);
  else if (track >= 0 && u32(track) < s->tracks)
    s->track[track].bpm = bpm;
  OSRestoreInterrupts(level);
}

f32 SEQGetTempo(SEQSEQUENCE* s, s32 track) {
  if (!s || !s->valid || track < 0 || u32(track) >= s->tracks)
    return SEQ_DEFAULT_BPM;
  const BOOL level = OSDisableInterrupts();
  const f32 bpm = s->track[track].bpm;
  OSRestoreInterrupts(level);
  return bpm;
}

void SEQSetVolume(SEQSEQUENCE* s, s32 db) {
  if (!s || !s->valid)
    return;
  SYNSetMasterVolume(&s->synth, db);
  s->volumeDb = SYNGetMasterVolume(&s->synth);
}

s32 SEQGetVolume(SEQSEQUENCE* s) { return s && s->valid ? s->volumeDb : 0; }

void SEQRunAudioFrame(void) {
  const BOOL level = OSDisableInterrupts();
  for (SEQSEQUENCE* s = gSequences; s; s = s->next) {
    if (s->state == SEQ_STATE_RUN || s->state == SEQ_STATE_RUNLOOPED)
      runSequence(s);
  }
  OSRestoreInterrupts(level);
}
}
