// The periodic half of the sound layer (the update, run about eight times a second), pausing,
// the listener, the empty environment operations, and the client step's sound cadence.
#include "console/console.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "sound/audio_local.h"

namespace {

// The client step's update period, real milliseconds.
constexpr U32 kUpdatePeriod = 125;

// Called after each cadence update; null means no hook is set.
void (*sAmbientHook)() = nullptr;
U32 sLastCadenceUpdate = 0;
const AudioEnvironment* sCurrentEnvironment = nullptr;

}  // namespace

// Silences each placed source beyond its maximum distance and gives the others their channel gain
// again, so a sound returns when the listener comes back. With a maximum of 50, a source at 60
// gets gain 0, while one at exactly 50 is still heard.
void alxUpdateMaxDistance() {
  Point3F l(0.0f, 0.0f, 0.0f);
  alGetListener3f(AL_POSITION, &l.x, &l.y, &l.z);
  for (U32 i = 0; i < gAlx.numSources; i++) {
    if (!gAlx.handle[i])
      continue;
    // The position of a relative source is an offset from the listener, so comparing it with the
    // listener's world position would mean nothing.
    ALint relative = 0;
    alGetSourcei(gAlx.source[i], AL_SOURCE_RELATIVE, &relative);
    if (relative == 1)
      continue;
    F32 p[3] = {0.0f, 0.0f, 0.0f};
    F32 maxDistance = 0.0f;
    alGetSourcefv(gAlx.source[i], AL_POSITION, p);
    alGetSourcef(gAlx.source[i], AL_MAX_DISTANCE, &maxDistance);
    const F32 d = (Point3F(p[0], p[1], p[2]) - l).len();
    alSourcef(gAlx.source[i], AL_GAIN,
              maxDistance - d < 0.0f ? 0.0f
                                     : alxChannelGain(gAlx.sourceVolume[i], gAlx.type[i]));
  }
}

// Frees the slots whose source has ended. Handles marked Loading and slots with asyncPending set
// are kept, since their source has not started yet and would look ended.
void alxCloseHandles() {
  for (U32 i = 0; i < gAlx.numSources; i++) {
    const U32 h = gAlx.handle[i];
    if (!h || (h & AlxHandle::Loading))
      continue;
    const U32 state = alxSourceState(gAlx.source[i]);
    if (state == AL_PLAYING || state == AL_PAUSED || gAlx.asyncPending[i])
      continue;
    // A loop whose source was stopped from outside (its voice taken) goes back to the culled
    // list; its old cull time makes it at once old enough to return.
    if (!(h & AlxHandle::Inactive) && (h & AlxHandle::Looping)) {
      LoopingImage* image = gAlx.looping.findImage(h, AlxHandle::Looping);
      // The flag check keeps an image that is already culled from being put on the list twice.
      if (image && !(image->handle & AlxHandle::Inactive)) {
        gAlx.loopingCulled.push_back(image);
        image->handle |= AlxHandle::Inactive;
      }
    }
    alxFreeSlot(i);
  }
}

// Rates how much each sound deserves a slot; a higher score wins when there are too few. Free
// slots get 0. With sourcesOnly the waiting loops and streams keep their old scores.
void alxUpdateScores(bool sourcesOnly) {
  Point3F l(0.0f, 0.0f, 0.0f);
  alGetListener3f(AL_POSITION, &l.x, &l.y, &l.z);
  for (U32 i = 0; i < gAlx.numSources; i++) {
    if (!gAlx.handle[i]) {
      gAlx.score[i] = 0.0f;
      continue;
    }
    // Volume 0.8 on a channel at 0.5 with priority 1 gives 0.8 * 0.5 + 1 = 1.4, before any scaling
    // by distance.
    F32 s = gAlx.sourceVolume[i] * gAlx.audioTypeVolume[U32(gAlx.type[i]) % kChannels] +
            gAlx.sourcePriority[i];
    ALint relative = 0;
    alGetSourcei(gAlx.source[i], AL_SOURCE_RELATIVE, &relative);
    if (relative == 0) {
      F32 p[3] = {0.0f, 0.0f, 0.0f};
      F32 ref = 0.0f, maxDistance = 0.0f;
      alGetSourcefv(gAlx.source[i], AL_POSITION, p);
      alGetSourcef(gAlx.source[i], AL_REFERENCE_DISTANCE, &ref);
      alGetSourcef(gAlx.source[i], AL_MAX_DISTANCE, &maxDistance);
      s = alxDistanceScale(s, alxListenerDistance(Point3F(p[0], p[1], p[2])), ref, maxDistance);
    }
    gAlx.score[i] = s;
  }
  if (sourcesOnly)
    return;
  const U32 now = Platform::getRealMilliseconds();
  // Works for loops and streams alike, as both have handle, cullTime, description, position and
  // score. Only records without a slot are scored, and only once kRestartDelay has passed since
  // they were culled. The unsigned difference stays right when the clock wraps.
  auto scoreRecord = [now](auto* r) {
    if (!(r->handle & AlxHandle::Inactive) || now - r->cullTime < kRestartDelay)
      return;
    const Audio::Description& d = r->description;
    F32 s = d.volume + d.priority;
    if (d.is3D)
      s = alxDistanceScale(s, alxListenerDistance(r->position), d.referenceDistance,
                           d.maxDistance);
    // The channel volume scales the priority here too: volume 0.8, priority 1 and channel 0.5 give
    // 1.8 * 0.5 = 0.9.
    r->score = s * gAlx.audioTypeVolume[U32(d.type) % kChannels];
  };
  for (U32 i = 0; i < gAlx.looping.size(); i++)
    scoreRecord(gAlx.looping[i]);
  for (U32 i = 0; i < gAlx.streaming.size(); i++)
    scoreRecord(gAlx.streaming[i]);
}

// Feeds the streams that hold a slot and stops the finished ones, then tries to bring culled
// streams back. It relies on alxUpdateScores having run just before, since the restart goes by the
// scores set there.
void alxStreamingUpdate() {
  // Static so that the two lists keep their memory between updates; each is cleared before use.
  static Vector<U32> finished;
  static Vector<AudioStreamSource*> candidates;
  if (gAlx.streaming.size()) {
    finished.clear();
    for (U32 i = 0; i < gAlx.streaming.size(); i++) {
      AudioStreamSource* stream = gAlx.streaming[i];
      if (stream->handle & AlxHandle::Inactive)
        continue;
      // Handles are gathered here and stopped after the walk, because stopping a stream deletes it
      // while this loop still goes through the list.
      if (stream->finished)
        finished.push_back(stream->handle);
      else
        stream->updateBuffers();
    }
    for (U32 i = 0; i < finished.size(); i++)
      alxStop(finished[i]);
  }
  const U32 now = Platform::getRealMilliseconds();
  if (!gAlx.streamingCulled.size())
    return;
  candidates.clear();
  for (U32 i = 0; i < gAlx.streamingCulled.size(); i++) {
    AudioStreamSource* stream = gAlx.streamingCulled[i];
    // A stream that is barely audible, at 0.1 or less, is not worth a slot and stays culled.
    if (stream->score > 0.1f && now - stream->cullTime >= kRestartDelay)
      candidates.push_back(stream);
  }
  if (!candidates.size())
    return;
  alxSortByScore(candidates);
  for (U32 c = 0; c < candidates.size(); c++) {
    AudioStreamSource* stream = candidates[c];
    // A free slot is taken first; otherwise alxCullSource is asked to make room for this score.
    // The first candidate that gets neither ends the pass, and the rest wait for a later update.
    U32 i = alxFindFreeSource();
    if (i == kMaxSlots && !alxCullSource(&i, stream->score))
      return;
    gAlx.streamingCulled.remove(stream);
    // The stream must know its device source before it is started, because its set-up stops,
    // empties and queues on that source.
    stream->source = gAlx.source[i];
    alxSourcePlay(stream);
    // The slot is filled in completely before alxPlay, which is given only the handle.
    gAlx.handle[i] = stream->handle;
    gAlx.score[i] = stream->score;
    gAlx.sourceVolume[i] = stream->description.volume;
    gAlx.sourcePriority[i] = stream->description.priority;
    gAlx.type[i] = stream->description.type;
    gAlx.sampleEnvironment[i] = stream->environment;
    alGetError();
    alxPlay(gAlx.handle[i]);
  }
}

// The order matters: ended sounds give up their slots first, then scores are set, and only then do
// loops and streams compete for the slots that are free.
void alxUpdate() {
  alxUpdateMaxDistance();
  alxCloseHandles();
  alxUpdateScores(false);
  for (U32 i = 0; i < gAlx.numSources; i++) {
    if (!gAlx.asyncPending[i])
      continue;
    // The buffer is gone, so there is nothing to wait for. Clearing the flag ends the slot's
    // protection from alxCloseHandles.
    if (!bool(gAlx.buffer[i])) {
      gAlx.asyncPending[i] = false;
      continue;
    }
    if (!gAlx.buffer[i]->isAsyncLoadFinished())
      continue;  // still being read: the slot keeps waiting
    // If the load failed nothing is played, but the flag is still cleared below so that the slot
    // does not wait forever.
    if (gAlx.buffer[i]->endAsyncLoad()) {
      alSourcei(gAlx.source[i], AL_BUFFER, ALint(gAlx.buffer[i]->getALBuffer()));
      alSourcePlay(gAlx.source[i]);
    }
    gAlx.asyncPending[i] = false;
  }
  alxLoopingUpdate();
  alxStreamingUpdate();
}

// May be called at every client step, but works at most once per 125 ms: after an update at 1000,
// a call at 1124 returns and one at 1125 runs. The time of the call is stored, so a long pause
// leads to one update and not to a burst of missed ones.
void alxCadenceUpdate() {
  const U32 now = Platform::getRealMilliseconds();
  if (now - sLastCadenceUpdate < kUpdatePeriod)
    return;
  alxUpdate();
  if (sAmbientHook)
    sAmbientHook();
  sLastCadenceUpdate = now;
}

// Replaces the earlier hook; null turns it off.
void alxSetAmbientUpdateHook(void (*hook)()) { sAmbientHook = hook; }

// ---- Pausing ----------------------------------------------------------------------------------------

void alxPause(U32 handle) {
  if (handle)
    alSourcePause(alxFindSource(handle));
}

void alxUnpause(U32 handle) {
  if (handle)
    alSourcePlay(alxFindSource(handle));
}

// Culled loops and streams are not paused: an update while paused may restart them.
void alxPauseAll() {
  for (U32 i = gAlx.numSources; i-- > 0;)
    if (gAlx.handle[i])
      alSourcePause(gAlx.source[i]);
}

void alxUnpauseAll() {
  for (U32 i = gAlx.numSources; i-- > 0;)
    if (gAlx.handle[i])
      alSourcePlay(gAlx.source[i]);
}

bool alxIsPaused(U32 handle) {
  // kMaxSlots stands for "no slot", so handle 0 and a culled sound both read as not paused.
  const U32 i = handle ? alxFindIndex(handle) : kMaxSlots;
  return i != kMaxSlots && alxSourceState(gAlx.source[i]) == AL_PAUSED;
}

// ---- Listener ---------------------------------------------------------------------------------------

void alxListenerMatrixF(const MatrixF* transform) {
  if (!transform)
    return;
  Point3F p, at, up;
  transform->getColumn(3, &p);
  transform->getColumn(2, &at);
  transform->getColumn(1, &up);
  alListener3f(AL_POSITION, p.x, p.y, p.z);
  // OpenAL takes the forward vector and then the up vector. Column 2 points backwards, hence the
  // minus signs: an identity transform gives forward (0, 0, -1) and up (0, 1, 0), which is
  // OpenAL's own default.
  const F32 orientation[6] = {-at.x, -at.y, -at.z, up.x, up.y, up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

void alxListenerf(S32 parameter, F32 value) {
  // The device does not know AL_GAIN_LINEAR, so it is turned into AL_GAIN here, with 1.5 clamped
  // to 1. Other parameters pass through unclamped.
  if (parameter == AL_GAIN_LINEAR)
    alListenerf(AL_GAIN, mClampF(value, 0.0f, 1.0f));
  else
    alListenerf(parameter, value);
}

void alxGetListenerf(S32 parameter, F32* value) {
  if (parameter == AL_GAIN_LINEAR) {
    F32 gain = *value;
    alGetListenerf(AL_GAIN, &gain);
    *value = Audio::DBToLinear(gain);
  } else {
    alGetListenerf(parameter, value);
  }
}

void alxGetListenerPoint3F(S32 parameter, Point3F* point) {
  alGetListener3f(parameter, &point->x, &point->y, &point->z);
}

// ---- Environment: no effect in this system ------------------------------------------------------------

void alxEnvironmentInit() {}
void alxEnvironmentDestroy() {}
void alxEnvironmenti(S32, S32) {}
void alxEnvironmentf(S32, F32) {}
void alxGetEnvironmenti(S32, S32*) {}
void alxGetEnvironmentf(S32, F32*) {}
void alxSetEnvironment(const AudioEnvironment*) {}
// Gives null, because alxSetEnvironment stores nothing.
const AudioEnvironment* alxGetEnvironment() { return sCurrentEnvironment; }
// Only records the setting; no sound is changed here.
void alxEnableEnvironmental(bool enable) { gAlx.environmentEnabled = enable; }
void alxSourceEnvironment(U32, F32, AudioSampleEnvironment*) {}
