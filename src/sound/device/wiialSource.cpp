// Sources: creation and deletion, parameters, play control and buffer queues.
//
// Every entry point here holds the interrupt lock for its whole work, getters included: the
// audio-frame callback runs on another thread on this host and changes sources, queues and
// states.
#include <string.h>

#include "sdk/os/os.h"
#include "sound/device/wiial_local.h"

namespace {

// Every name names a source of the current context (0 never does).
bool allNamed(ALsizei n, const ALuint* names) {
  // An empty list passes, and so would a negative count, which is why callers run badList first.
  // Without a current context no name is found.
  for (ALsizei i = 0; i < n; i++)
    if (!wiialFindSource(names[i]))
      return false;
  return true;
}

// A null list is acceptable when the count is 0, since nothing is then read from it.
bool badList(ALsizei n, const void* names) { return n < 0 || (n > 0 && !names); }

// Drops the buffer's reference before the entry is freed, because e cannot be read afterwards. It
// does not unlink the entry; the caller must already have saved its next pointer.
void returnEntry(TWiialBufferEntry* e) {
  e->buffer->refCount--;
  MEMFreeToUnitHeap(g_bufferEntryHeap, e);
}

}  // namespace

// Empties the queue and forgets its format, so the next buffer with data decides the format again.
// Voices are left alone; the caller deals with them.
void sourceDeleteBufferQueue(TWiialSource* s) {
  for (TWiialBufferEntry* e = s->queueHead; e;) {
    TWiialBufferEntry* next = e->next;
    returnEntry(e);
    e = next;
  }
  s->queueHead = s->queueTail = s->current = nullptr;
  s->buffersQueued = s->buffersProcessed = 0;
  s->channels = 0;
  s->formatKnown = false;
}

// Makes the whole queue unplayed again. With the processed count back at 0, none of its buffers
// can be unqueued until they have played once more.
void sourceRewindQueue(TWiialSource* s) {
  for (TWiialBufferEntry* e = s->queueHead; e; e = e->next)
    e->offset = 0;
  s->current = s->queueHead;
  s->buffersProcessed = 0;
}

// The caller holds the lock. The context is passed in because alcDestroyContext may be destroying
// one that is not current.
void sourceDelete(TWiialContext* context, TWiialSource* s) {
  if (s->prev)
    s->prev->next = s->next;
  else
    context->sources = s->next;
  if (s->next)
    s->next->prev = s->prev;
  g_sourceCount--;
  sourceDeleteBufferQueue(s);
  sourceReleaseVoices(s);
  delete s;
}

void alGenSources(ALsizei n, ALuint* names) {
  if (badList(n, names))
    return wiialSetError(AL_INVALID_VALUE);
  WiialLock lock;
  if (!g_context)
    return wiialSetError(AL_INVALID_OPERATION);
  // The request is refused as a whole: with a limit of 32 and 30 sources alive, asking for 3
  // creates none.
  if (g_sourceLimit > 0 && g_sourceCount + n > g_sourceLimit)
    return wiialSetError(AL_INVALID_VALUE);
  for (ALsizei i = 0; i < n; i++) {
    TWiialSource* s = new TWiialSource;
    s->name = g_alSourceName++;
    // Added at the head, so the list runs from the newest source to the oldest.
    s->next = g_context->sources;
    if (s->next)
      s->next->prev = s;
    g_context->sources = s;
    g_sourceCount++;
    names[i] = s->name;
  }
}

void alDeleteSources(ALsizei n, const ALuint* names) {
  if (badList(n, names))
    return wiialSetError(AL_INVALID_VALUE);
  WiialLock lock;
  // All names are checked before the first deletion, so one bad name leaves every source in place.
  if (!allNamed(n, names))
    return wiialSetError(AL_INVALID_NAME);
  for (ALsizei i = 0; i < n; i++)
    if (TWiialSource* s = wiialFindSource(names[i]))  // a name given twice is deleted once
      sourceDelete(g_context, s);
}

// ---- Parameters ---------------------------------------------------------------------------------

void alSourcei(ALuint name, ALenum parameter, ALint value) {
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  switch (parameter) {
    case AL_REMOTE_SPEAKER0:
    case AL_REMOTE_SPEAKER1:
    case AL_REMOTE_SPEAKER2:
    case AL_REMOTE_SPEAKER3: {
      // Each remote has one bit. With speaker 0 already on (mask 1), turning on speaker 2 gives
      // bit 4 and mask 5. The source is flagged only if the mask really changes.
      const U32 bit = 1u << (parameter - AL_REMOTE_SPEAKER0);
      const U32 mask = value ? (s->remoteMask | bit) : (s->remoteMask & ~bit);
      if (mask != s->remoteMask)
        s->dirty = true;
      s->remoteMask = mask;
      break;
    }
    case AL_LOOPING:
      // A PCM source reads this when its queue runs out, so a change takes effect while it plays.
      // An ADPCM voice copied it into its loop flag when it was acquired.
      s->looping = value != 0;
      break;
    case AL_BUFFER: {
      // The queue is about to be replaced, so the source must be neither playing nor paused.
      if (s->state != AL_INITIAL && s->state != AL_STOPPED)
        return wiialSetError(AL_INVALID_OPERATION);
      TWiialBuffer* b = nullptr;
      // A value of 0 detaches the buffer and skips the lookup and the pool check.
      if (value) {
        b = wiialFindBuffer(ALuint(value));
        if (!b)
          return wiialSetError(AL_INVALID_NAME);
        if (!s->queueHead && MEMCountFreeBlockForUnitHeap(g_bufferEntryHeap) == 0)
          return wiialSetError(AL_INVALID_OPERATION);  // the pool is full
      }
      sourceDeleteBufferQueue(s);  // returns at least the entry this buffer needs
      if (b) {
        // The source is not playing here, so sourceQueueBuffer counts the buffer as processed at
        // once; the rewind in alSourcePlayv sets that count back to 0.
        sourceQueueBuffer(s, b);
        // Makes alSourceQueueBuffers refuse this source until AL_BUFFER is set to 0, which returns
        // the type to undetermined.
        s->sourceType = AL_STATIC;
      } else {
        s->sourceType = AL_UNDETERMINED;
      }
      break;
    }
    case AL_SOURCE_RELATIVE:
      s->relative = value != 0;
      s->dirty = true;
      break;
    case AL_CONE_INNER_ANGLE:
      s->coneInnerAngle = F32(value);
      s->dirty = true;
      break;
    case AL_CONE_OUTER_ANGLE:
      s->coneOuterAngle = F32(value);
      s->dirty = true;
      break;
    default:
      break;
  }
}

namespace {

// The setter and the getter share this mapping, so a new float parameter is added once, here. The
// pointer leads into the source and must be used while the lock is held.
F32* floatField(TWiialSource* s, ALenum parameter) {
  switch (parameter) {
    case AL_CONE_INNER_ANGLE:
      return &s->coneInnerAngle;
    case AL_CONE_OUTER_ANGLE:
      return &s->coneOuterAngle;
    case AL_PITCH:
      return &s->pitch;
    case AL_GAIN:
      return &s->gain;
    case AL_MIN_GAIN:
      return &s->minGain;
    case AL_MAX_GAIN:
      return &s->maxGain;
    case AL_REFERENCE_DISTANCE:
      return &s->referenceDistance;
    case AL_ROLLOFF_FACTOR:
      return &s->rolloffFactor;
    case AL_CONE_OUTER_GAIN:
      return &s->coneOuterGain;
    case AL_MAX_DISTANCE:
      return &s->maxDistance;
    default:
      return nullptr;
  }
}

// Returns the first of three floats. Like floatField, it gives null for a parameter it does not
// know, which callers treat as nothing to do.
F32* vectorField(TWiialSource* s, ALenum parameter) {
  switch (parameter) {
    case AL_POSITION:
      return s->position;
    case AL_VELOCITY:
      return s->velocity;
    case AL_DIRECTION:
      return s->direction;
    default:
      return nullptr;
  }
}

}  // namespace

void alSourcef(ALuint name, ALenum parameter, ALfloat value) {
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  if (F32* f = floatField(s, parameter))
    *f = value;
  s->dirty = true;
}

void alSource3f(ALuint name, ALenum parameter, ALfloat x, ALfloat y, ALfloat z) {
  // No lock here: alSourcefv takes it and does the lookup.
  const ALfloat v[3] = {x, y, z};
  alSourcefv(name, parameter, v);
}

void alSourcefv(ALuint name, ALenum parameter, const ALfloat* values) {
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  if (F32* v = vectorField(s, parameter); v && values)
    memcpy(v, values, 3 * sizeof(F32));
  // Volumes are not computed here; the callback does that at its next frame if the source is
  // playing.
  s->dirty = true;
}

void alGetSourcei(ALuint name, ALenum parameter, ALint* value) {
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  if (!value)
    return;
  switch (parameter) {
    case AL_SOURCE_RELATIVE:
      *value = s->relative ? 1 : 0;
      break;
    // Reports the buffer now being read into the ring, or 0 when the queue is spent or empty.
    case AL_BUFFER:
      *value = s->current ? ALint(s->current->buffer->name) : 0;
      break;
    case AL_SOURCE_STATE:
      *value = s->state;
      break;
    case AL_BUFFERS_QUEUED:
      *value = ALint(s->buffersQueued);
      break;
    case AL_BUFFERS_PROCESSED:
      *value = ALint(s->buffersProcessed);
      break;
    case AL_LOOPING:
      *value = s->looping ? 1 : 0;
      break;
    default:
      break;
  }
}

void alGetSourcef(ALuint name, ALenum parameter, ALfloat* value) {
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  // An unknown parameter leaves *value as it was and sets no error.
  if (const F32* f = floatField(s, parameter); f && value)
    *value = *f;
}

void alGetSourcefv(ALuint name, ALenum parameter, ALfloat* values) {
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  if (const F32* v = vectorField(s, parameter); v && values)
    memcpy(values, v, 3 * sizeof(F32));
}

// ---- Play control
// ---------------------------------------------------------------------------------

void alSourcePlayv(ALsizei n, const ALuint* names) {
  if (badList(n, names))
    return wiialSetError(AL_INVALID_VALUE);
  WiialLock lock;
  if (!allNamed(n, names))
    return wiialSetError(AL_INVALID_NAME);
  for (ALsizei i = 0; i < n; i++) {
    TWiialSource* s = wiialFindSource(names[i]);
    // With nothing queued, a source that does not loop stops at once. A looping one goes on to
    // AL_PLAYING without voices and starts when a buffer with data is queued.
    if (s->buffersQueued == 0 && !s->looping) {
      s->state = AL_STOPPED;
      continue;
    }
    if (s->state == AL_PLAYING) {
      sourceRewindQueue(s);
      sourceRewindVoices(s);
    } else if (s->state != AL_PAUSED) {
      // A source that is initial or stopped starts from the head of its queue. A paused one skips
      // this and resumes where it was.
      sourceRewindQueue(s);
    }
    // Set before the refresh, because sourceRefreshVoices reads the state to decide whether voices
    // are acquired, run, halted or released.
    s->state = AL_PLAYING;
    sourceRefreshVoices(s);
  }
}

void alSourcePlay(ALuint name) { alSourcePlayv(1, &name); }

void alSourcePause(ALuint name) {
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  if (s->state != AL_PLAYING)
    return;
  // A paused source keeps its voices and rings; they are only halted, so alSourcePlay continues
  // from the same position.
  s->state = AL_PAUSED;
  sourceRefreshVoices(s);
}

void alSourceStopv(ALsizei n, const ALuint* names) {
  if (badList(n, names))
    return wiialSetError(AL_INVALID_VALUE);
  WiialLock lock;
  if (!allNamed(n, names))
    return wiialSetError(AL_INVALID_NAME);
  for (ALsizei i = 0; i < n; i++) {
    TWiialSource* s = wiialFindSource(names[i]);
    // A source that has not been played stays AL_INITIAL.
    if (s->state != AL_PLAYING && s->state != AL_PAUSED)
      continue;
    s->state = AL_STOPPED;
    // Lets the caller unqueue everything after a stop: with 4 queued and 1 processed, the
    // processed count becomes 4.
    s->buffersProcessed = s->buffersQueued;
    // Releases the voices before returning, so the DSP no longer reads the buffers' data.
    sourceRefreshVoices(s);
  }
}

void alSourceStop(ALuint name) { alSourceStopv(1, &name); }

// ---- Queues
// ---------------------------------------------------------------------------------------

void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* buffers) {
  if (badList(n, buffers))
    return wiialSetError(AL_INVALID_VALUE);
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  if (s->sourceType == AL_STATIC)
    return wiialSetError(AL_INVALID_OPERATION);
  // This check and the pool check below come before any change, so a refused call queues nothing
  // and leaves the state as it was.
  for (ALsizei i = 0; i < n; i++)
    if (!wiialFindBuffer(buffers[i]))
      return wiialSetError(AL_INVALID_NAME);
  if (U32(n) > MEMCountFreeBlockForUnitHeap(g_bufferEntryHeap))
    return wiialSetError(AL_INVALID_OPERATION);
  // Queuing also starts the source: an initial or stopped one becomes playing without a call to
  // alSourcePlay. The state changes before the buffers are added, because sourceQueueBuffer would
  // count them as processed on a source that is not in play.
  s->sourceType = AL_STREAMING;
  if (s->state == AL_INITIAL || s->state == AL_STOPPED)
    s->state = AL_PLAYING;
  // The voices start once the whole list is queued: refreshing after each buffer would fill the
  // ring from the first alone (silence, or the first again when looping) before the rest.
  for (ALsizei i = 0; i < n; i++)
    sourceQueueBuffer(s, wiialFindBuffer(buffers[i]), i + 1 == n);
}

void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* buffers) {
  if (badList(n, buffers))
    return wiialSetError(AL_INVALID_VALUE);
  WiialLock lock;
  TWiialSource* s = wiialFindSource(name);
  if (!s)
    return wiialSetError(AL_INVALID_NAME);
  // Only played buffers may leave. With 3 queued and 2 processed, asking for 3 is refused and
  // removes none. The check also ensures that the loop below finds an entry at the head each time.
  if (U32(n) > s->buffersProcessed)
    return wiialSetError(AL_INVALID_VALUE);
  for (ALsizei i = 0; i < n; i++) {
    // Entries leave from the head, oldest first, and their names are returned in that order. The
    // name is read before returnEntry frees the entry.
    TWiialBufferEntry* e = s->queueHead;
    buffers[i] = e->buffer->name;
    s->queueHead = e->next;
    // Stops current from pointing at a freed entry. While it is null, sourceQueueBuffer makes the
    // next buffer added the current one.
    if (s->current == e)
      s->current = nullptr;
    returnEntry(e);
  }
  s->buffersQueued -= U32(n);
  s->buffersProcessed -= U32(n);
  // Worked out again from what is left. If only buffers without data remain, it stays false, and
  // the next buffer with data releases the voices and sets the format.
  s->formatKnown = false;
  if (!s->queueHead) {
    // A stale tail would make sourceQueueBuffer link the next entry to a freed one. The source
    // type stays as it was.
    s->queueTail = nullptr;
    s->channels = 0;
    return;
  }
  // A buffer with 0 channels has no data and says nothing about the format, so the search goes on
  // to the first that has some.
  for (const TWiialBufferEntry* e = s->queueHead; e; e = e->next)
    if (e->buffer->channels) {
      s->formatKnown = true;
      break;
    }
}
