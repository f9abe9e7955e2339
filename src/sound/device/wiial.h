// The sound device: an interface in the shape of OpenAL 1.1 over the console's DSP voices.
//
// One device (alcOpenDevice) holds contexts; the current context holds a listener, a list of
// buffers (sample data) and a list of sources (parameters, a queue of buffers, a play state).
// Each playing source runs on one DSP voice per channel from the audio-frame callback (3 ms):
// ADPCM data plays from the buffer in place, PCM data is copied half a ring at a time into a
// 768-sample ring per voice. Only the subset below exists. Values are OpenAL's where the
// standard has one (wiialEnums.h); the device adds the remote-speaker parameters 0xB000-0xB003,
// the ADPCM formats 0x1110/0x1111 and alDisconnectBuffer.
//
// Names. Buffers and sources are named by two counters that start at 1 and are never reused;
// 0 names nothing. Every call finds its record by walking the current context's list.
//
// Errors. One word: each failing call overwrites it and changes nothing; alGetError reads and
// clears it. Codes: AL_INVALID_NAME (a name that names nothing), AL_INVALID_VALUE (a bad size,
// frequency or count), AL_INVALID_OPERATION (a change the state refuses). Successful calls leave
// it as it was. Unknown parameters are ignored without an error, as the sound layer expects.
//
// Threads. The main thread calls the device; the audio frame runs the callback holding the
// interrupt lock. Every call that reads or changes a source, a queue, a voice, the source list or
// the listener holds the interrupt lock for its whole work. Buffer calls that touch no source run
// unlocked: the callback only reads buffers that queue entries hold, and those calls refuse to
// change such buffers.
#ifndef KALVO_SOUND_DEVICE_WIIAL_H
#define KALVO_SOUND_DEVICE_WIIAL_H

#include "platform/types.h"
#include "sound/device/wiialEnums.h"

typedef char ALboolean;
typedef char ALchar;
typedef S32 ALint;
typedef U32 ALuint;
typedef S32 ALsizei;
typedef S32 ALenum;
typedef F32 ALfloat;
typedef void ALvoid;

#define WIIAL_ENUMERATOR(name, value) name = value,
enum : ALenum { WIIAL_OPENAL_ENUMS(WIIAL_ENUMERATOR) WIIAL_OWN_ENUMS(WIIAL_ENUMERATOR) };
#undef WIIAL_ENUMERATOR

struct TWiialDevice;
struct TWiialContext;
typedef TWiialDevice ALCdevice;
typedef TWiialContext ALCcontext;

// ---- Device and context -------------------------------------------------------------------------

// Opens the device (the name is ignored): the DSP rate 32 kHz, MIX, SYN and SEQ started, the pool
// of 1,018 queue entries made in MEM2 and the audio-frame callback registered with AX (which the
// program's entry has started). One device per program: null while one is open.
ALCdevice* alcOpenDevice(const char* deviceName);
// With the interrupt lock: every context deleted, the pool freed, the callback removed; then
// SEQ, SYN and MIX stopped. Returns AL_FALSE for null.
ALboolean alcCloseDevice(ALCdevice* device);
// A new context (attributes ignored) at the head of the device's list; not made current.
ALCcontext* alcCreateContext(ALCdevice* device, const ALint* attributes);
// Sets the current context (null: none); returns AL_TRUE.
ALboolean alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
// Deletes the context's buffers and sources and the context; the current context becomes null
// when it was this one.
void alcDestroyContext(ALCcontext* context);

// ---- Buffers ------------------------------------------------------------------------------------

void alGenBuffers(ALsizei n, ALuint* names);
// All names are checked first: one unknown (AL_INVALID_NAME) or still queued (AL_INVALID_OPERATION)
// deletes none.
void alDeleteBuffers(ALsizei n, const ALuint* names);
ALboolean alIsBuffer(ALuint name);
// Stores `size` bytes of `format` at `frequency` Hz. 8-bit data becomes signed (plus 0x80),
// stereo is split into two halves of one allocation (left, then right), 16-bit stays as given
// (big-endian, the DSP's order), ADPCM channel blocks are copied. Errors: AL_INVALID_NAME,
// AL_INVALID_VALUE for frequency 0, a queued buffer, a size that is not whole samples of every
// channel, or an ADPCM block without a frame; size 0 and unknown formats change nothing.
// AL_OUT_OF_MEMORY, with the buffer unchanged, when the console memory cannot hold the data.
void alBufferData(ALuint name, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency);
// AL_FREQUENCY, AL_BITS (4 for ADPCM), AL_CHANNELS, AL_SIZE (bytes of one channel).
void alGetBufferi(ALuint name, ALenum parameter, ALint* value);
// Every source whose queue holds the buffer is stopped (when playing or paused) and its queue
// emptied, so that the buffer can then be deleted.
void alDisconnectBuffer(ALuint name);

// ---- Sources ------------------------------------------------------------------------------------

void alGenSources(ALsizei n, ALuint* names);
void alDeleteSources(ALsizei n, const ALuint* names);
// AL_REMOTE_SPEAKER0..3, AL_LOOPING, AL_BUFFER (only while initial or stopped, else
// AL_INVALID_OPERATION), AL_SOURCE_RELATIVE, AL_CONE_INNER_ANGLE, AL_CONE_OUTER_ANGLE.
void alSourcei(ALuint name, ALenum parameter, ALint value);
// AL_CONE_INNER_ANGLE, AL_CONE_OUTER_ANGLE, AL_PITCH, AL_GAIN, AL_MIN_GAIN, AL_MAX_GAIN,
// AL_REFERENCE_DISTANCE, AL_ROLLOFF_FACTOR, AL_CONE_OUTER_GAIN, AL_MAX_DISTANCE.
void alSourcef(ALuint name, ALenum parameter, ALfloat value);
// AL_POSITION, AL_VELOCITY, AL_DIRECTION.
void alSource3f(ALuint name, ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alSourcefv(ALuint name, ALenum parameter, const ALfloat* values);
// AL_SOURCE_RELATIVE, AL_BUFFER (the buffer being read, 0 when spent), AL_SOURCE_STATE,
// AL_BUFFERS_QUEUED, AL_BUFFERS_PROCESSED, AL_LOOPING. Unknown parameters leave *value alone.
void alGetSourcei(ALuint name, ALenum parameter, ALint* value);
void alGetSourcef(ALuint name, ALenum parameter, ALfloat* value);
void alGetSourcefv(ALuint name, ALenum parameter, ALfloat* values);

// Names are all checked first (one unknown: AL_INVALID_NAME, nothing played). An empty source
// that does not loop stops; a paused one resumes; any other is rewound and plays.
void alSourcePlayv(ALsizei n, const ALuint* names);
void alSourcePlay(ALuint name);
// A playing source pauses where it is; other states are left alone.
void alSourcePause(ALuint name);
// Names checked as for alSourcePlayv. Playing and paused sources stop, every entry processed.
void alSourceStopv(ALsizei n, const ALuint* names);
void alSourceStop(ALuint name);
// Appends buffers; the source becomes streaming (AL_INVALID_OPERATION on a static one) and an
// initial or stopped one plays at once. A pool without room for all of them: AL_INVALID_OPERATION
// and nothing queued.
void alSourceQueueBuffers(ALuint name, ALsizei n, const ALuint* buffers);
// Takes n processed entries from the head (more than processed: AL_INVALID_VALUE).
void alSourceUnqueueBuffers(ALuint name, ALsizei n, ALuint* buffers);

// ---- Listener (no current context: AL_INVALID_OPERATION) ----------------------------------------

void alListenerf(ALenum parameter, ALfloat value);
void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alListenerfv(ALenum parameter, const ALfloat* values);
void alGetListeneri(ALenum parameter, ALint* value);
void alGetListenerf(ALenum parameter, ALfloat* value);
void alGetListener3f(ALenum parameter, ALfloat* x, ALfloat* y, ALfloat* z);
// AL_NONE or 0xD001-0xD006; others are ignored. Only AL_INVERSE_DISTANCE attenuates.
void alDistanceModel(ALenum model);

// ---- Other --------------------------------------------------------------------------------------

void alEnable(ALenum capability);
// AL_VENDOR, AL_VERSION, AL_RENDERER, AL_EXTENSIONS (""); null for anything else.
const ALchar* alGetString(ALenum parameter);
ALenum alGetError();

// The device's part of the heap report (five lines through OSReport); installed as the report's
// sound hook by alcOpenDevice. Takes no lock, allocates nothing.
void wiialDumpMem();

namespace Audio {
// The sound layer's hooks for loading a sound library: nothing to load here.
bool OpenALDLLInit();
void OpenALDLLShutdown();
}  // namespace Audio

#endif
