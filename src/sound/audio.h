// The sound layer: the `alx` functions through which game objects, GUI controls and scripts make
// and control sounds.
//
// Handles. A sound is named by a 32-bit handle; 0 is no sound. Bits:
//   31 (0x80000000) looping: the sound has a LoopingImage record
//   30 (0x40000000) streaming: the sound is an AudioStreamSource
//   29 (0x20000000) inactive: created and not played yet, or culled
//   28 (0x10000000) loading: a stream set up in a slot but not played yet
//   27-0            a counter (wraps from 0x0FFFFFFF to 1, never 0)
// Two handles name the same sound when equal under 0x4FFFFFFF (the counter and the streaming
// bit). Handles given to callers have bits 29 and 28 clear; the layer's own copies carry them.
//
// Slots. At most 16 device sources made at start-up (OpenALInitDriver). A new sound takes a free
// slot or culls the least audible one (a strictly lower score; the lowest index among equals).
// A looping sound or a stream without a slot is kept as a record and restarted by the sound
// update once it is audible enough (score above 0.1) and culled at least 500 ms ago.
//
// Gains. A sound's device gain is clamp01(volume x channel volume[type]); the 32 channel
// volumes are 1.0 at start and set only by the script function alxSetChannelVolume.
//
// Playing. alxPlay only starts the read of the sound's buffer: the next alxUpdate (about every
// 125 ms, alxCadenceUpdate) attaches the buffer and starts the device source.
//
// Failure is the result (0, false, 0.0, -1.0 or 0xFFFFFFFF), with at most one console line that
// begins with the function's name. Main thread only; nothing is locked (the device locks its own
// calls).
#ifndef KALVO_SOUND_AUDIO_H
#define KALVO_SOUND_AUDIO_H

#include "math/mPoint.h"
#include "platform/types.h"
#include "sound/audioDataBlock.h"
#include "sound/audioDescription.h"

class MatrixF;
class AudioStreamSource;

// The layer's own gain parameter: a plain factor, where AL_GAIN is given on the 0..1 scale that
// Audio::DBToLinear converts.
constexpr S32 AL_GAIN_LINEAR = 0xFF01;

namespace Audio {
// 128 gains, strictly increasing from 0.0 to 0.99.
extern const F32 logtab[128];
// <= 0 gives 0, >= 1 gives 1; otherwise mid / 128 for the binary search's last index into logtab
// (the largest entry not above the value).
F32 DBToLinear(F32 value);
// Starts the layer: the device, its context and up to 16 sources; false leaves it stopped. A
// second start first stops the first.
bool OpenALInit();
// Stops every sound, deletes the records, the sources, the context and the device.
void OpenALShutdown();
// The number of slots (0 while stopped).
U32 numSources();
}  // namespace Audio

// ---- Creating, playing, stopping ---------------------------------------------------------------

U32 alxCreateSource(const Audio::Description* description, const char* filename,
                    const MatrixF* transform = nullptr,
                    AudioSampleEnvironment* sampleEnvironment = nullptr);
U32 alxCreateSource(AudioDescription* datablock, const char* filename,
                    const MatrixF* transform = nullptr,
                    AudioSampleEnvironment* sampleEnvironment = nullptr);
// A null transform asks for a two-dimensional sound.
U32 alxCreateSource(const AudioProfile* profile, const MatrixF* transform = nullptr);
// Returns the handle, or 0 when it names nothing that can be played.
U32 alxPlay(U32 handle);
// alxCreateSource then alxPlay; `velocity` is not used.
U32 alxPlay(const AudioProfile* profile, const MatrixF* transform = nullptr,
            const Point3F* velocity = nullptr);
void alxStop(U32 handle);
void alxStopAll();

// ---- Queries -----------------------------------------------------------------------------------

bool alxIsPlaying(U32 handle);
bool alxIsValidHandle(U32 handle);
U32 alxFindSource(U32 handle);  // the slot's device source, 0xFFFFFFFF without one
U32 alxFindIndex(U32 handle);   // the slot index, 16 without one
AudioStreamSource* alxFindAudioStreamSource(U32 handle);
F32 alxGetVolume(U32 handle);
// Milliseconds of a device buffer: 8000 x size / (bits x frequency), and for 4-bit ADPCM the
// samples its frames hold; 0 for 0xFFFFFFFF.
U32 alxGetWaveLen(U32 buffer);
F32 alxGetStreamPosition(U32 handle);
F32 alxGetStreamDuration(U32 handle);
bool alxSeekToStreamPosition(U32 handle, F32 seconds);

// ---- Volume and properties ---------------------------------------------------------------------

bool alxSetVolume(U32 handle, F32 volume);
void alxUpdateTypeGain(U32 channel);
// The 32 channel volumes (no check: callers keep the channel below 32).
F32 alxGetChannelVolumeOf(U32 channel);
void alxSetChannelVolumeOf(U32 channel, F32 volume);

// Setters give the value to the slot's device source, then to the looping record and the
// stream; getters read the slot, else the looping record, else the stream (the output is left
// alone when nothing answers).
void alxSourcef(U32 handle, S32 parameter, F32 value);
void alxSourcefv(U32 handle, S32 parameter, const F32* values);
void alxSource3f(U32 handle, S32 parameter, F32 x, F32 y, F32 z);
void alxSourcei(U32 handle, S32 parameter, S32 value);
void alxGetSourcef(U32 handle, S32 parameter, F32* value);
void alxGetSourcefv(U32 handle, S32 parameter, F32* values);
void alxGetSource3f(U32 handle, S32 parameter, F32* x, F32* y, F32* z);
void alxGetSourcei(U32 handle, S32 parameter, S32* value);
void alxSourceMatrixF(U32 handle, const MatrixF* transform);
// The stored-copy halves alone.
void alxLoopSourcef(U32 handle, S32 parameter, F32 value);
void alxLoopSource3f(U32 handle, S32 parameter, F32 x, F32 y, F32 z);
void alxLoopSourcei(U32 handle, S32 parameter, S32 value);
void alxLoopGetSourcef(U32 handle, S32 parameter, F32* value);
void alxLoopGetSource3f(U32 handle, S32 parameter, F32* x, F32* y, F32* z);
void alxLoopGetSourcei(U32 handle, S32 parameter, S32* value);
void alxStreamSourcef(U32 handle, S32 parameter, F32 value);
void alxStreamSource3f(U32 handle, S32 parameter, F32 x, F32 y, F32 z);
void alxStreamSourcei(U32 handle, S32 parameter, S32 value);
void alxStreamGetSourcef(U32 handle, S32 parameter, F32* value);
void alxStreamGetSource3f(U32 handle, S32 parameter, F32* x, F32* y, F32* z);
void alxStreamGetSourcei(U32 handle, S32 parameter, S32* value);

// ---- The update, pausing, the listener ---------------------------------------------------------

// The sound update: silences sources beyond their maximum distance, frees ended slots, scores,
// starts loaded buffers, restarts loops and streams, feeds streams. Does not look at time.
void alxUpdate();
void alxUpdateMaxDistance();
void alxCloseHandles();
void alxUpdateScores(bool sourcesOnly);
void alxLoopingUpdate();
void alxStreamingUpdate();

void alxPause(U32 handle);
void alxUnpause(U32 handle);
void alxPauseAll();
void alxUnpauseAll();
bool alxIsPaused(U32 handle);

void alxListenerMatrixF(const MatrixF* transform);
void alxListenerf(S32 parameter, F32 value);
void alxGetListenerf(S32 parameter, F32* value);
void alxGetListenerPoint3F(S32 parameter, Point3F* point);

// Environment: no effect in this system.
void alxEnvironmentInit();
void alxEnvironmentDestroy();
void alxEnvironmenti(S32 parameter, S32 value);
void alxEnvironmentf(S32 parameter, F32 value);
void alxGetEnvironmenti(S32 parameter, S32* value);
void alxGetEnvironmentf(S32 parameter, F32* value);
void alxSetEnvironment(const AudioEnvironment* environment);
const AudioEnvironment* alxGetEnvironment();
void alxEnableEnvironmental(bool enable);
void alxSourceEnvironment(U32 handle, F32 level, AudioSampleEnvironment* environment);

// The client step's sound cadence: when at least 125 ms of real time (unsigned difference of
// Platform::getRealMilliseconds) have passed since the last update, alxUpdate, then the ambient
// hook, and the time is remembered.
void alxCadenceUpdate();
// The one ambient-update hook run after each cadenced update (null: nothing).
void alxSetAmbientUpdateHook(void (*hook)());

// Test tap: called with the profile of every alxCreateSource(profile, ...) and with the handle
// of every alxPlay(handle) (profile null then). The shipped program leaves it unset.
typedef void (*AudioCallTap)(const AudioProfile* profile, U32 handle, bool play);
void alxSetCallTap(AudioCallTap tap);

#endif
