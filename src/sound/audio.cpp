// The sound layer's spine: handles, slots, scores and culling, looping records, creating,
// playing and stopping sounds, and the property tables. The update and the listener are in
// audioUpdate.cpp; start-up and the script functions in audioFunctions.cpp.
#include "sound/audio.h"

#include <math.h>

#include "console/console.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "sound/audio_local.h"

// Keeps the table of playing sounds and the records of loops and streams. A slot is one index into
// the parallel arrays of gAlx, and handle 0 marks it free. Creating a sound reserves a slot in the
// inactive state, and alxPlay clears that state and starts the buffer's read. When the slots run
// out, a sound with a lower score loses its slot; a loop or stream survives this through its
// record, which is found by the same handle. Property setters therefore write to both the device
// source and the record.
AlxState gAlx;

namespace {

// Called before any argument is checked, so it also sees requests that are then refused. The last
// argument is false for a creation and true for a play.
AudioCallTap sTap = nullptr;

// Numbers wrap around inside IdMask and skip 0, since 0 stands for a free slot and for no sound.
U32 getNewHandle() {
  gAlx.lastHandle = (gAlx.lastHandle + 1) & AlxHandle::IdMask;
  if (gAlx.lastHandle == 0)
    gAlx.lastHandle = 1;
  return gAlx.lastHandle;
}

}  // namespace

// Returns the lowest free index, or kMaxSlots when every slot is taken; callers must test for that
// before indexing.
U32 alxFindFreeSource() {
  for (U32 i = 0; i < gAlx.numSources; i++)
    if (gAlx.handle[i] == 0)
      return i;
  return kMaxSlots;
}

namespace {

// A reused record was cleared by recycleImage, so it comes without a buffer, a handle or an old
// placement.
LoopingImage* createLoopingImage() {
  if (gAlx.loopingFree.size()) {
    LoopingImage* image = gAlx.loopingFree.last();
    gAlx.loopingFree.pop_back();
    return image;
  }
  return new LoopingImage;
}

// A loop's record that ends: handle 0, buffer let go, cleared, onto the free list.
void recycleImage(LoopingImage* image) {
  // Only the looping list is updated here. The caller must first take the record off the inactive
  // or culled list, or that list would keep pointing at a record that the next loop reuses.
  image->handle = 0;
  image->clear();
  gAlx.loopingFree.push_back(image);
  gAlx.looping.remove(image);
}

// The looping list holds a loop's record whether or not it has a slot; the inactive and culled
// lists hold extra pointers to the same records.
LoopingImage* findLoop(U32 handle) { return gAlx.looping.findImage(handle, AlxHandle::Looping); }
AudioStreamSource* findStream(U32 handle) {
  return gAlx.streaming.findImage(handle, AlxHandle::Streaming);
}

// Falls in a straight line from 1 at the reference distance to 0 at the maximum. With reference 10
// and maximum 50, a distance of 20 gives 1 - 10 / 40 = 0.75. The two early returns also keep equal
// distances from reaching the division.
F32 approximate3DVolume(const Audio::Description* d, const Point3F& position) {
  const F32 dist = alxListenerDistance(position);
  if (dist >= d->maxDistance)
    return 0.0f;
  if (dist < d->referenceDistance)
    return 1.0f;
  return 1.0f - (dist - d->referenceDistance) / (d->maxDistance - d->referenceDistance);
}

// Callers use column 3 of a transform as the position and column 1 as the direction.
Point3F column(const MatrixF* m, S32 c) {
  Point3F p;
  m->getColumn(c, &p);
  return p;
}

// The settings of a device source for a sound; neither attaches the buffer nor starts it.
void sourcePlay(U32 source, const Audio::Description* d, const Point3F* position, bool setLooping) {
  alSourcef(source, AL_GAIN, alxChannelGain(d->volume, d->type));
  // Sources pass from sound to sound, so a one-shot must write 0 here or it could inherit the loop
  // flag of the slot's previous sound.
  if (setLooping)
    alSourcei(source, AL_LOOPING, d->isLooping ? 1 : 0);
  alSourcef(source, AL_PITCH, 1.0f);
  alSourcei(source, AL_CONE_INNER_ANGLE, d->coneInsideAngle);
  alSourcei(source, AL_CONE_OUTER_ANGLE, d->coneOutsideAngle);
  alSourcef(source, AL_CONE_OUTER_GAIN, d->coneOutsideVolume);
  alSourcei(source, AL_REMOTE_SPEAKER0, d->wiimote ? 1 : 0);
  if (position) {
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSource3f(source, AL_POSITION, position->x, position->y, position->z);
    alSource3f(source, AL_DIRECTION, d->coneVector.x, d->coneVector.y, d->coneVector.z);
  } else {
    // Without a position the source is placed relative to the listener, so the sound does not
    // change as the listener moves.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 1.0f);
  }
  alSourcef(source, AL_REFERENCE_DISTANCE, d->referenceDistance);
  alSourcef(source, AL_MAX_DISTANCE, d->maxDistance);
}

S32 compareScores(const void* a, const void* b, F32 (*score)(const void*)) {
  return S32(score(b) - score(a));
}
// The sort passes addresses of array elements, and the elements are themselves pointers to
// records, hence the double indirection.
template <class T> F32 scoreOf(const void* p) { return (*static_cast<T* const*>(p))->score; }
template <class T> S32 compareRecords(const void* a, const void* b) {
  return compareScores(a, b, scoreOf<T>);
}

// What the three creation forms share, without the test tap.
U32 createSource(const Audio::Description* desc, const char* filename, const MatrixF* transform,
                 AudioSampleEnvironment* sampleEnvironment) {
  if (!gAlx.context || !desc || !filename || !filename[0])
    return 0;
  // This becomes the sound's score: its own volume, scaled by distance for a 3D sound and by the
  // channel volume below. The master volume has no part in it.
  F32 volume = desc->volume;
  if (transform && desc->is3D)
    volume *= approximate3DVolume(desc, column(transform, 3));
  // Compared as unsigned, so that a negative channel is refused like 32.
  if (U32(desc->type) >= kChannels)
    return 0;
  const bool oneShot = !desc->isLooping && !desc->isStreaming;
  if (oneShot && gAlx.audioTypeVolume[desc->type] == 0.0f)
    return 0;
  volume *= gAlx.audioTypeVolume[desc->type];
  // An inaudible one-shot is refused outright: volume 0.5 at distance factor 0.2 on a channel at
  // 0.4 scores 0.04. Loops and streams go on, since they may become audible later.
  if (oneShot && volume <= 0.05f)
    return 0;

  U32 index = alxFindFreeSource();
  if (index == kMaxSlots) {
    // The stored scores are brought up to date before they are compared with the new sound's
    // volume. The cull succeeds only if some slot scores strictly lower.
    alxUpdateScores(true);
    if (!alxCullSource(&index, volume))
      index = kMaxSlots;
  }

  const Point3F position = transform ? column(transform, 3) : Point3F(0.0f, 0.0f, 0.0f);
  const Point3F direction = transform ? column(transform, 1) : Point3F(0.0f, 1.0f, 0.0f);

  // No slot could be had. A loop or stream still gets a record and a valid handle and waits in its
  // inactive list; a one-shot has nothing to wait in and is refused.
  if (index == kMaxSlots) {
    if (desc->isLooping && !desc->isStreaming) {
      // The buffer is looked up before a record or handle is taken, so a missing file leaves
      // nothing to undo.
      Resource<AudioBuffer> buffer = AudioBuffer::find(filename);
      if (!bool(buffer))
        return 0;
      LoopingImage* image = createLoopingImage();
      const U32 h = getNewHandle();
      image->handle = h | AlxHandle::Looping | AlxHandle::Inactive;
      image->buffer = buffer;
      image->description = *desc;
      image->score = volume;
      image->environment = sampleEnvironment;
      if (transform) {
        image->position = position;
        image->direction = direction;
      }
      gAlx.looping.push_back(image);
      gAlx.loopingInactive.push_back(image);
      // The caller's handle carries the kind bit, which the record searches require, but not the
      // inactive bit, which only the record holds.
      return h | AlxHandle::Looping;
    }
    if (desc->isStreaming) {
      AudioStreamSource* stream = AudioStreamSourceFactory::getNewInstance(filename);
      if (!stream)
        return 0;
      const U32 h = getNewHandle();
      stream->handle = h | AlxHandle::Streaming | AlxHandle::Inactive;
      stream->source = 0;
      stream->description = *desc;
      stream->score = volume;
      stream->environment = sampleEnvironment;
      if (transform) {
        stream->position = position;
        stream->direction = direction;
      }
      gAlx.streaming.push_back(stream);
      gAlx.streamingInactive.push_back(stream);
      return h | AlxHandle::Streaming;
    }
    return 0;
  }

  alGetError();
  Resource<AudioBuffer> buffer;
  if (!desc->isStreaming) {
    buffer = AudioBuffer::find(filename);
    if (!bool(buffer))
      return 0;
  }
  const U32 h = getNewHandle();
  // The slot is reserved but silent: alxPlay acts only on a handle that still has the inactive
  // bit.
  gAlx.handle[index] = h | AlxHandle::Inactive;
  gAlx.type[index] = desc->type;
  if (!desc->isStreaming)
    gAlx.buffer[index] = buffer;
  gAlx.score[index] = volume;
  gAlx.sourceVolume[index] = desc->volume;
  gAlx.sourcePriority[index] = desc->priority;
  gAlx.sampleEnvironment[index] = sampleEnvironment;
  // A stream's source is set up further down by alxSourcePlay, once its record exists.
  if (!desc->isStreaming)
    sourcePlay(gAlx.source[index], desc, desc->is3D && transform ? &position : nullptr, true);

  if (desc->isLooping && !desc->isStreaming) {
    // The kind bit goes into the slot before the handle is copied to the record, so both hold the
    // same value.
    gAlx.handle[index] |= AlxHandle::Looping;
    LoopingImage* image = createLoopingImage();
    image->handle = gAlx.handle[index];
    image->buffer = buffer;
    image->description = *desc;
    image->score = volume;
    image->environment = sampleEnvironment;
    if (transform) {
      image->position = position;
      image->direction = direction;
    }
    // A loop that owns a slot goes on the looping list alone; the inactive list is for loops
    // without one.
    gAlx.looping.push_back(image);
  }
  if (desc->isStreaming) {
    gAlx.handle[index] |= AlxHandle::Streaming | AlxHandle::Loading;
    AudioStreamSource* stream = AudioStreamSourceFactory::getNewInstance(filename);
    if (!stream) {
      // alxFreeSlot does not touch the environment, so it is cleared separately when the slot is
      // given back.
      gAlx.sampleEnvironment[index] = nullptr;
      alxFreeSlot(index);
      return 0;
    }
    stream->handle = gAlx.handle[index];
    stream->source = gAlx.source[index];
    stream->description = *desc;
    stream->score = volume;
    stream->environment = sampleEnvironment;
    if (transform) {
      stream->position = position;
      stream->direction = direction;
    }
    alxSourcePlay(stream);
    gAlx.streaming.push_back(stream);
  }
  return gAlx.handle[index] & ~AlxHandle::StateMask;
}

}  // namespace

// ---- Records and lists ----------------------------------------------------------------------------

void LoopingImage::clear() {
  Audio::releaseBuffer(buffer);
  handle = 0;
  description = Audio::Description{};
  environment = nullptr;
  // createSource leaves placement alone when it gets no transform, so a reused record must already
  // hold these defaults.
  position.set(0.0f, 0.0f, 0.0f);
  direction.set(0.0f, 1.0f, 0.0f);
  pitch = 1.0f;
  score = 0.0f;
  cullTime = 0;
}

template <class T> T* AlxList<T>::findImage(U32 handle, U32 bit) const {
  // A handle without the kind bit is refused without a search, which lets callers try the loop and
  // the stream lookup on any handle.
  if (!(handle & bit))
    return nullptr;
  for (U32 i = 0; i < this->size(); i++)
    if (AlxHandle::equal((*this)[i]->handle, handle))
      return (*this)[i];
  return nullptr;
}

template <class T> bool AlxList<T>::remove(T* record) {
  // The result tells whether the record was in this list; alxStop uses it to try the inactive list
  // first and then the culled one.
  for (U32 i = 0; i < this->size(); i++)
    if ((*this)[i] == record) {
      this->erase_fast(i);
      return true;
    }
  return false;
}

void alxSortByScore(Vector<LoopingImage*>& records) {
  if (records.size() > 1)
    dQsort(records.address(), records.size(), sizeof(LoopingImage*), compareRecords<LoopingImage>);
}
void alxSortByScore(Vector<AudioStreamSource*>& records) {
  if (records.size() > 1)
    dQsort(records.address(), records.size(), sizeof(AudioStreamSource*),
           compareRecords<AudioStreamSource>);
}

// The member templates are defined in this source file, so other files can link to them only
// through these explicit instantiations.
template struct AlxList<LoopingImage>;
template struct AlxList<AudioStreamSource>;

// ---- Shared helpers -------------------------------------------------------------------------------

F32 alxChannelGain(F32 volume, S32 type) {
  // The modulus keeps the table index in range for any type. Master 0.8, volume 0.5 and channel
  // 0.5 give 0.2; the result is held between 0 and 1.
  const F32 g = gAlx.masterVolume * (volume * gAlx.audioTypeVolume[U32(type) % kChannels]);
  if (g <= 0.0f)
    return 0.0f;
  if (g >= 1.0f)
    return 1.0f;
  return g;
}

// Scales s in a straight line down to 0 at the maximum distance: s 0.8, reference 10, maximum 50
// and d 20 give 0.8 * 30 / 40 = 0.6. The division is reached only with d strictly between the two
// distances, so the divisor is positive.
F32 alxDistanceScale(F32 s, F32 d, F32 referenceDistance, F32 maxDistance) {
  if (d >= maxDistance)
    return 0.0f;
  if (d > referenceDistance)
    return s * (maxDistance - d) / (maxDistance - referenceDistance);
  return s;
}

F32 alxListenerDistance(const Point3F& position) {
  Point3F l(0.0f, 0.0f, 0.0f);
  alGetListener3f(AL_POSITION, &l.x, &l.y, &l.z);
  const Point3F v = l - position;
  // An offset of up to about 0.01 on each axis counts as standing at the listener.
  if (v.x * v.x <= 0.0001f && v.y * v.y <= 0.0001f && v.z * v.z <= 0.0001f)
    return 0.0f;
  return v.len();
}

U32 alxSourceState(U32 source) {
  // Starting from 0 means a query that writes nothing reads as neither playing nor paused.
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return U32(state);
}

// Clears only the handle and the buffer reference. Stopping the source and resetting the pending
// flag and the environment are up to the caller.
void alxFreeSlot(U32 i) {
  gAlx.handle[i] = 0;
  Audio::releaseBuffer(gAlx.buffer[i]);
}

bool alxCullSource(U32* index, F32 volume) {
  alGetError();
  F32 best = volume;
  U32 found = kMaxSlots;
  for (U32 i = 0; i < gAlx.numSources; i++)
    if (gAlx.score[i] < best) {
      best = gAlx.score[i];
      found = i;
    }
  if (found == kMaxSlots)
    return false;
  const U32 h = gAlx.handle[found];
  const U32 now = Platform::getRealMilliseconds();
  // Whether the loop had been started decides its list: an unstarted one goes back to wait for
  // alxPlay, while a started one is stamped with the time and may be restarted by
  // alxLoopingUpdate. A one-shot has no record, so its handle ends with the slot.
  if (LoopingImage* image = findLoop(h)) {
    if (h & AlxHandle::Inactive) {
      gAlx.loopingInactive.push_back(image);
    } else {
      image->handle |= AlxHandle::Inactive;
      image->cullTime = now;
      gAlx.loopingCulled.push_back(image);
    }
  }
  if (AudioStreamSource* stream = findStream(h)) {
    if (h & AlxHandle::Inactive) {
      gAlx.streamingInactive.push_back(stream);
    } else {
      stream->handle |= AlxHandle::Inactive;
      // The device source is about to go to another sound, so the stream has to let go of it here.
      stream->freeStream();
      stream->cullTime = now;
      gAlx.streamingCulled.push_back(stream);
    }
  }
  alSourceStop(gAlx.source[found]);
  alxFreeSlot(found);
  // The next sound in this slot must neither start without alxPlay nor skip its read.
  gAlx.asyncPending[found] = false;
  gAlx.sampleEnvironment[found] = nullptr;
  *index = found;
  return true;
}

void alxSourcePlay(U32 source, const LoopingImage* image) {
  sourcePlay(source, &image->description, image->description.is3D ? &image->position : nullptr,
             true);
}

void alxSourcePlay(AudioStreamSource* stream) {
  stream->initStream(false);
  const Audio::Description* d = &stream->description;
  // The record is given the same placement that sourcePlay uses for a sound without a position.
  if (!d->is3D)
    stream->position.set(0.0f, 0.0f, 1.0f);
  sourcePlay(stream->source, d, d->is3D ? &stream->position : nullptr, false);
}

// ---- Gain -----------------------------------------------------------------------------------------

namespace Audio {

// The nearest single-precision floats to the three-decimal values.
const F32 logtab[128] = {
    0.000f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f, 0.010f, 0.011f, 0.012f, 0.013f, 0.014f,
    0.015f, 0.016f, 0.020f, 0.021f, 0.022f, 0.023f, 0.024f, 0.025f, 0.030f, 0.031f, 0.032f,
    0.033f, 0.034f, 0.040f, 0.041f, 0.042f, 0.043f, 0.044f, 0.050f, 0.051f, 0.052f, 0.053f,
    0.054f, 0.060f, 0.061f, 0.062f, 0.063f, 0.064f, 0.070f, 0.071f, 0.072f, 0.073f, 0.080f,
    0.081f, 0.082f, 0.083f, 0.084f, 0.090f, 0.091f, 0.092f, 0.093f, 0.094f, 0.100f, 0.101f,
    0.102f, 0.103f, 0.110f, 0.111f, 0.112f, 0.113f, 0.120f, 0.121f, 0.122f, 0.123f, 0.124f,
    0.130f, 0.131f, 0.132f, 0.140f, 0.141f, 0.142f, 0.143f, 0.150f, 0.151f, 0.152f, 0.160f,
    0.161f, 0.162f, 0.170f, 0.171f, 0.172f, 0.180f, 0.181f, 0.190f, 0.191f, 0.192f, 0.200f,
    0.201f, 0.210f, 0.211f, 0.220f, 0.221f, 0.230f, 0.231f, 0.240f, 0.250f, 0.251f, 0.260f,
    0.270f, 0.271f, 0.280f, 0.290f, 0.300f, 0.301f, 0.310f, 0.320f, 0.330f, 0.340f, 0.350f,
    0.360f, 0.370f, 0.380f, 0.390f, 0.400f, 0.410f, 0.430f, 0.500f, 0.600f, 0.650f, 0.700f,
    0.750f, 0.800f, 0.850f, 0.900f, 0.950f, 0.970f, 0.990f};

// Finds the last logtab entry not above value by halving the range, and returns its index divided
// by 128. For 0.5 the probes are 64, 96, 112, 120, 116, 118 and 117, where the entry equals 0.5,
// so the result is 117 / 128 = 0.9140625. A value between two entries takes the lower one. Inputs
// at or outside 0 and 1 never reach the search.
F32 DBToLinear(F32 value) {
  if (value <= 0.0f)
    return 0.0f;
  if (value >= 1.0f)
    return 1.0f;
  S32 lo = 0, hi = 128, mid = 64;
  for (;;) {
    if (logtab[mid] == value)
      break;
    if (logtab[mid] < value)
      lo = mid;
    else
      hi = mid;
    // Once lo and hi are neighbours the midpoint is lo again, and the unchanged index ends the
    // loop.
    const S32 next = lo + (hi - lo) / 2;
    if (next == mid)
      break;
    mid = next;
  }
  return F32(mid) * 0.0078125f;
}

U32 numSources() { return gAlx.numSources; }

}  // namespace Audio

// ---- Creating and playing -------------------------------------------------------------------------

U32 alxCreateSource(const Audio::Description* description, const char* filename,
                    const MatrixF* transform, AudioSampleEnvironment* sampleEnvironment) {
  return createSource(description, filename, transform, sampleEnvironment);
}

U32 alxCreateSource(AudioDescription* datablock, const char* filename, const MatrixF* transform,
                    AudioSampleEnvironment* sampleEnvironment) {
  if (!datablock)
    return 0;
  return createSource(datablock->getDescription(), filename, transform, sampleEnvironment);
}

U32 alxCreateSource(const AudioProfile* profile, const MatrixF* transform) {
  if (sTap)
    sTap(profile, 0, false);
  if (!profile || !profile->getDescription())
    return 0;
  return createSource(profile->getDescription(), profile->mFilename, transform,
                      profile->mSampleEnvironment);
}

U32 alxPlay(U32 handle) {
  if (sTap)
    sTap(nullptr, handle, true);
  if (!handle)
    return 0;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    // A sound already started is left alone; playing it twice does not restart it.
    if (!(gAlx.handle[i] & AlxHandle::Inactive))
      return handle;
    // The slot and the record must lose their state bits together, because a later cull reads the
    // slot's handle to choose the list and alxStop reads the record's.
    gAlx.handle[i] &= ~AlxHandle::StateMask;
    if (LoopingImage* image = findLoop(gAlx.handle[i]))
      image->handle &= ~AlxHandle::StateMask;
    if (AudioStreamSource* stream = findStream(gAlx.handle[i]))
      stream->handle &= ~AlxHandle::StateMask;
    // A buffer whose read another slot started (or a stopped slot left) is waited for as well:
    // the update that finds the read finished binds it for every slot waiting on it.
    if (!gAlx.asyncPending[i] && bool(gAlx.buffer[i]) &&
        (gAlx.buffer[i]->loading || gAlx.buffer[i]->beginAsyncLoad()))
      gAlx.asyncPending[i] = true;
    return handle;
  }
  if (handle & AlxHandle::Looping) {
    if (LoopingImage* image = gAlx.loopingInactive.findImage(handle, AlxHandle::Looping)) {
      // Moving the loop to the culled list makes it a candidate for alxLoopingUpdate. The handle
      // is returned even if no slot is found now, as the loop then stays waiting there.
      gAlx.loopingCulled.push_back(image);
      gAlx.loopingInactive.remove(image);
      alxLoopingUpdate();
      return handle;
    }
    if (gAlx.loopingCulled.findImage(handle, AlxHandle::Looping)) {
      alxLoopingUpdate();
      return handle;
    }
  }
  return 0;
}

U32 alxPlay(const AudioProfile* profile, const MatrixF* transform, const Point3F*) {
  const U32 handle = alxCreateSource(profile, transform);
  return handle ? alxPlay(handle) : 0;
}

void alxStop(U32 handle) {
  if (!handle)
    return;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    // With the flag cleared, a read that finishes later no longer counts this slot as waiting. The
    // buffer is detached before alxFreeSlot releases it, since OpenAL does not delete a buffer
    // that a source still holds.
    gAlx.asyncPending[i] = false;
    alSourceStop(gAlx.source[i]);
    alSourcei(gAlx.source[i], AL_BUFFER, 0);
    gAlx.sampleEnvironment[i] = nullptr;
    alxFreeSlot(i);
  }
  // This is done whether or not a slot was found, so a loop that is only waiting ends here too.
  if (LoopingImage* image = findLoop(handle)) {
    if (image->handle & AlxHandle::Inactive) {
      // An inactive record may be in either waiting list, or in neither if it owns a slot but was
      // never played; a failed removal does no harm.
      if (!gAlx.loopingInactive.remove(image))
        gAlx.loopingCulled.remove(image);
    }
    recycleImage(image);
  }
  if (AudioStreamSource* stream = findStream(handle)) {
    if (stream->handle & AlxHandle::Inactive) {
      if (!gAlx.streamingInactive.remove(stream))
        gAlx.streamingCulled.remove(stream);
    }
    stream->freeStream();
    gAlx.streaming.remove(stream);
    // Any pointer obtained from alxFindAudioStreamSource for this handle is dead from here on.
    delete stream;
  }
}

void alxStopAll() {
  for (U32 i = gAlx.numSources; i-- > 0;)
    if (gAlx.handle[i])
      alxStop(gAlx.handle[i]);
  // The slot pass misses loops and streams that are waiting without a slot. Each alxStop takes its
  // record off the list, which is what ends these loops.
  while (gAlx.looping.size())
    alxStop(gAlx.looping.last()->handle);
  while (gAlx.streaming.size())
    alxStop(gAlx.streaming.last()->handle);
}

// The looping records waiting in the culled list, restarted while slots can be had.
void alxLoopingUpdate() {
  // Candidates are copied out first because the loop below removes records from the culled list,
  // and a cull adds new ones to it. The vector is static so its storage can be reused between
  // calls.
  static Vector<LoopingImage*> candidates;
  const U32 now = Platform::getRealMilliseconds();
  if (!gAlx.loopingCulled.size())
    return;
  candidates.clear();
  for (U32 i = 0; i < gAlx.loopingCulled.size(); i++) {
    LoopingImage* image = gAlx.loopingCulled[i];
    // The unsigned difference stays correct when the millisecond counter wraps around. The delay
    // keeps a loop that has just been culled from taking a slot straight back.
    if (image->score > 0.1f && now - image->cullTime >= kRestartDelay)
      candidates.push_back(image);
  }
  if (!candidates.size())
    return;
  alxSortByScore(candidates);
  for (U32 c = 0; c < candidates.size(); c++) {
    LoopingImage* image = candidates[c];
    U32 i = alxFindFreeSource();
    if (i == kMaxSlots) {
      // When no slot scores lower, the remaining candidates stay in the culled list for a later
      // call.
      if (!alxCullSource(&i, image->score))
        return;
      if (!bool(image->buffer)) {
        gAlx.loopingCulled.remove(image);
        // The record is recycled only while the looping list still holds this very record under
        // its handle.
        if (gAlx.looping.findImage(image->handle, AlxHandle::Looping) == image)
          recycleImage(image);
        continue;
      }
    }
    gAlx.loopingCulled.remove(image);
    // The copied handle still has the inactive bit, which alxPlay below needs in order to get past
    // its early return. Because the slot is filled first, alxPlay finds it there and does not call
    // back into this function.
    gAlx.handle[i] = image->handle;
    gAlx.buffer[i] = image->buffer;
    gAlx.score[i] = image->score;
    gAlx.sourceVolume[i] = image->description.volume;
    gAlx.sourcePriority[i] = image->description.priority;
    gAlx.type[i] = image->description.type;
    gAlx.sampleEnvironment[i] = image->environment;
    alGetError();
    alxSourcePlay(gAlx.source[i], image);
    alxPlay(gAlx.handle[i]);
  }
}

// ---- Queries --------------------------------------------------------------------------------------

U32 alxFindIndex(U32 handle) {
  // Free slots are skipped before the comparison, and kMaxSlots stands for not found.
  for (U32 i = 0; i < gAlx.numSources; i++)
    if (gAlx.handle[i] && AlxHandle::equal(gAlx.handle[i], handle))
      return i;
  return kMaxSlots;
}

U32 alxFindSource(U32 handle) {
  const U32 i = alxFindIndex(handle);
  return i == kMaxSlots ? AlxHandle::NoSource : gAlx.source[i];
}

bool alxIsPlaying(U32 handle) {
  if (!handle)
    return false;
  const U32 i = alxFindIndex(handle);
  if (i == kMaxSlots)
    return false;
  // A sound whose buffer is still being read counts as playing, although its source has not
  // started.
  return alxSourceState(gAlx.source[i]) == AL_PLAYING || gAlx.asyncPending[i];
}

bool alxIsValidHandle(U32 handle) {
  if (!handle)
    return false;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    // A sound created but not yet played is valid. Once started, it stays valid only while its
    // source plays, is paused or waits for its buffer, so a finished one-shot turns invalid even
    // if its slot still holds the handle.
    if (gAlx.handle[i] & AlxHandle::Inactive)
      return true;
    const U32 state = alxSourceState(gAlx.source[i]);
    return state == AL_PLAYING || state == AL_PAUSED || gAlx.asyncPending[i];
  }
  return findLoop(handle) != nullptr || findStream(handle) != nullptr;
}

AudioStreamSource* alxFindAudioStreamSource(U32 handle) { return findStream(handle); }

// Gives the sound's own volume, before channel and master are applied, and 0 for a handle without
// a slot.
F32 alxGetVolume(U32 handle) {
  const U32 i = handle ? alxFindIndex(handle) : kMaxSlots;
  return i == kMaxSlots ? 0.0f : gAlx.sourceVolume[i];
}

U32 alxGetWaveLen(U32 buffer) {
  if (buffer == AlxHandle::NoSource)
    return 0;
  ALint frequency = 0, bits = 0, channels = 0, size = 0;
  alGetBufferi(buffer, AL_FREQUENCY, &frequency);
  alGetBufferi(buffer, AL_BITS, &bits);
  alGetBufferi(buffer, AL_CHANNELS, &channels);
  alGetBufferi(buffer, AL_SIZE, &size);
  // Frequency and bits are divisors below, so a buffer without them is reported and gives 0.
  if (!frequency || !bits || !channels) {
    Con::errorf("alxGetWaveLen: invalid buffer");
    return 0;
  }
  if (bits == 4) {
    // A console ADPCM block: a 64-byte header, then 8-byte frames of 14 samples each.
    const F64 frames = size > 64 ? F64((size - 64) / 8) : 0.0;
    // In milliseconds: 1664 bytes leave 1600 after the header, which is 200 frames or 2800
    // samples, and at 28000 Hz that lasts 100 ms.
    return U32(frames * 14.0 * 1000.0 / F64(frequency));
  }
  return U32(8000.0 * F64(size) / (F64(bits) * F64(frequency)));
}

// The result is -1 when the handle has no stream, because 0 is a real position.
F32 alxGetStreamPosition(U32 handle) {
  AudioStreamSource* stream = handle ? findStream(handle) : nullptr;
  return stream ? stream->getElapsedTime() : -1.0f;
}

F32 alxGetStreamDuration(U32 handle) {
  AudioStreamSource* stream = handle ? findStream(handle) : nullptr;
  return stream ? stream->getTotalTime() : -1.0f;
}

bool alxSeekToStreamPosition(U32 handle, F32 seconds) {
  AudioStreamSource* stream = handle ? findStream(handle) : nullptr;
  return stream ? stream->seekToTime(seconds) : false;
}

// ---- Volume ---------------------------------------------------------------------------------------

bool alxSetVolume(U32 handle, F32 volume) {
  const U32 i = handle ? alxFindIndex(handle) : kMaxSlots;
  if (i == kMaxSlots)
    return false;
  // The unscaled volume is kept so that the gain can be worked out again when the channel volume
  // changes.
  gAlx.sourceVolume[i] = volume;
  alSourcef(gAlx.source[i], AL_GAIN, alxChannelGain(volume, gAlx.type[i]));
  return true;
}

// Works from the stored channel volume, so the new value has to be set before this is called.
void alxUpdateTypeGain(U32 channel) {
  for (U32 i = 0; i < gAlx.numSources; i++) {
    if (!gAlx.handle[i] || U32(gAlx.type[i]) != channel)
      continue;
    const U32 state = alxSourceState(gAlx.source[i]);
    if (state == AL_PLAYING || state == AL_PAUSED)
      alSourcef(gAlx.source[i], AL_GAIN, alxChannelGain(gAlx.sourceVolume[i], gAlx.type[i]));
  }
}

F32 alxGetChannelVolumeOf(U32 channel) { return gAlx.audioTypeVolume[channel % kChannels]; }
void alxSetChannelVolumeOf(U32 channel, F32 volume) {
  gAlx.audioTypeVolume[channel % kChannels] = volume;
}

// ---- Properties -----------------------------------------------------------------------------------

namespace {

// The stored copy of a looping record or a stream (both have the same fields).
template <class R> void storeF(R* r, S32 parameter, F32 value) {
  switch (parameter) {
    // AL_GAIN passes through the table, so 0.5 is stored as 0.9140625; AL_GAIN_LINEAR is stored as
    // given.
    case AL_GAIN: r->description.volume = Audio::DBToLinear(value); break;
    case AL_GAIN_LINEAR: r->description.volume = value; break;
    case AL_PITCH: r->pitch = value; break;
    case AL_REFERENCE_DISTANCE: r->description.referenceDistance = value; break;
    case AL_CONE_OUTER_GAIN: r->description.coneOutsideVolume = value; break;
    default: break;
  }
}
template <class R> void readF(const R* r, S32 parameter, F32* value) {
  switch (parameter) {
    case AL_GAIN: *value = mClampF(r->description.volume, 0.0f, 1.0f); break;
    case AL_GAIN_LINEAR: *value = r->description.volume; break;
    case AL_PITCH: *value = r->pitch; break;
    case AL_REFERENCE_DISTANCE: *value = r->description.referenceDistance; break;
    case AL_CONE_OUTER_GAIN: *value = r->description.coneOutsideVolume; break;
    // Other parameters leave the output untouched, so the caller should set it beforehand.
    default: break;
  }
}
template <class R> void store3(R* r, S32 parameter, F32 x, F32 y, F32 z) {
  if (parameter == AL_POSITION)
    r->position.set(x, y, z);
  else if (parameter == AL_DIRECTION)
    r->direction.set(x, y, z);
}
template <class R> void read3(const R* r, S32 parameter, F32* x, F32* y, F32* z) {
  const Point3F* p = parameter == AL_POSITION    ? &r->position
                     : parameter == AL_DIRECTION ? &r->direction
                                                 : nullptr;
  // Only position and direction are kept in a record; for anything else the three outputs stay as
  // they were.
  if (p) {
    *x = p->x;
    *y = p->y;
    *z = p->z;
  }
}
template <class R> void storeI(R* r, S32 parameter, S32 value) {
  if (parameter == AL_CONE_INNER_ANGLE)
    r->description.coneInsideAngle = value;
  else if (parameter == AL_CONE_OUTER_ANGLE)
    r->description.coneOutsideAngle = value;
}
template <class R> void readI(const R* r, S32 parameter, S32* value) {
  if (parameter == AL_LOOPING)
    *value = 1;
  else if (parameter == AL_CONE_INNER_ANGLE)
    *value = r->description.coneInsideAngle;
  else if (parameter == AL_CONE_OUTER_ANGLE)
    *value = r->description.coneOutsideAngle;
}

}  // namespace

// Nothing happens when no loop has this handle. The general setters below rely on that and call
// the loop and stream forms in turn without asking which kind of sound it is.
void alxLoopSourcef(U32 h, S32 p, F32 v) {
  if (LoopingImage* r = findLoop(h)) storeF(r, p, v);
}
void alxLoopSource3f(U32 h, S32 p, F32 x, F32 y, F32 z) {
  if (LoopingImage* r = findLoop(h)) store3(r, p, x, y, z);
}
void alxLoopSourcei(U32 h, S32 p, S32 v) {
  if (LoopingImage* r = findLoop(h)) storeI(r, p, v);
}
void alxLoopGetSourcef(U32 h, S32 p, F32* v) {
  if (LoopingImage* r = findLoop(h)) readF(r, p, v);
}
void alxLoopGetSource3f(U32 h, S32 p, F32* x, F32* y, F32* z) {
  if (LoopingImage* r = findLoop(h)) read3(r, p, x, y, z);
}
void alxLoopGetSourcei(U32 h, S32 p, S32* v) {
  if (LoopingImage* r = findLoop(h)) readI(r, p, v);
}
void alxStreamSourcef(U32 h, S32 p, F32 v) {
  if (AudioStreamSource* r = findStream(h)) storeF(r, p, v);
}
void alxStreamSource3f(U32 h, S32 p, F32 x, F32 y, F32 z) {
  if (AudioStreamSource* r = findStream(h)) store3(r, p, x, y, z);
}
void alxStreamSourcei(U32 h, S32 p, S32 v) {
  if (AudioStreamSource* r = findStream(h)) storeI(r, p, v);
}
void alxStreamGetSourcef(U32 h, S32 p, F32* v) {
  if (AudioStreamSource* r = findStream(h)) readF(r, p, v);
}
void alxStreamGetSource3f(U32 h, S32 p, F32* x, F32* y, F32* z) {
  if (AudioStreamSource* r = findStream(h)) read3(r, p, x, y, z);
}
void alxStreamGetSourcei(U32 h, S32 p, S32* v) {
  if (AudioStreamSource* r = findStream(h)) readI(r, p, v);
}

void alxSourcef(U32 handle, S32 parameter, F32 value) {
  if (!handle)
    return;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    // Gain cannot go to the device as given: the channel and master volumes have to be multiplied
    // in.
    if (parameter == AL_GAIN || parameter == AL_GAIN_LINEAR) {
      gAlx.sourceVolume[i] = parameter == AL_GAIN ? Audio::DBToLinear(value) : value;
      alSourcef(gAlx.source[i], AL_GAIN, alxChannelGain(gAlx.sourceVolume[i], gAlx.type[i]));
    } else {
      alSourcef(gAlx.source[i], parameter, value);
    }
  }
  // The record is updated even when a slot was found, so a loop that is culled and restarted gets
  // its new settings from there.
  alxLoopSourcef(handle, parameter, value);
  alxStreamSourcef(handle, parameter, value);
}

void alxGetSourcef(U32 handle, S32 parameter, F32* value) {
  if (!handle)
    return;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    // Gain is answered from the slot, because the device holds the value with channel and master
    // already mixed in.
    if (parameter == AL_GAIN)
      *value = mClampF(gAlx.sourceVolume[i], 0.0f, 1.0f);
    else if (parameter == AL_GAIN_LINEAR)
      *value = gAlx.sourceVolume[i];
    else
      alGetSourcef(gAlx.source[i], parameter, value);
  } else if (findLoop(handle)) {
    alxLoopGetSourcef(handle, parameter, value);
  } else {
    alxStreamGetSourcef(handle, parameter, value);
  }
}

void alxSource3f(U32 handle, S32 parameter, F32 x, F32 y, F32 z) {
  if (!handle)
    return;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    const F32 v[3] = {x, y, z};
    alSourcefv(gAlx.source[i], parameter, v);
  }
  alxLoopSource3f(handle, parameter, x, y, z);
  alxStreamSource3f(handle, parameter, x, y, z);
}

void alxSourcefv(U32 handle, S32 parameter, const F32* values) {
  // OpenAL numbers position, direction and velocity consecutively, so this range picks out the
  // three-component parameters. They go through alxSource3f, which also updates the records; the
  // others reach only the device.
  if (parameter >= AL_POSITION && parameter <= AL_VELOCITY) {
    alxSource3f(handle, parameter, values[0], values[1], values[2]);
    return;
  }
  const U32 i = handle ? alxFindIndex(handle) : kMaxSlots;
  if (i != kMaxSlots)
    alSourcefv(gAlx.source[i], parameter, values);
}

void alxGetSource3f(U32 handle, S32 parameter, F32* x, F32* y, F32* z) {
  if (!handle)
    return;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    // Seeded with the caller's values, so a query that writes nothing hands them back unchanged.
    F32 v[3] = {*x, *y, *z};
    alGetSourcefv(gAlx.source[i], parameter, v);
    *x = v[0];
    *y = v[1];
    *z = v[2];
  } else if (findLoop(handle)) {
    alxLoopGetSource3f(handle, parameter, x, y, z);
  } else {
    alxStreamGetSource3f(handle, parameter, x, y, z);
  }
}

void alxGetSourcefv(U32 handle, S32 parameter, F32* values) {
  if (parameter >= AL_POSITION && parameter <= AL_VELOCITY)
    alxGetSource3f(handle, parameter, &values[0], &values[1], &values[2]);
}

void alxSourcei(U32 handle, S32 parameter, S32 value) {
  if (!handle)
    return;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots)
    alSourcei(gAlx.source[i], parameter, value);
  alxLoopSourcei(handle, parameter, value);
  alxStreamSourcei(handle, parameter, value);
}

void alxGetSourcei(U32 handle, S32 parameter, S32* value) {
  if (!handle)
    return;
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots)
    alGetSourcei(gAlx.source[i], parameter, value);
  else if (findLoop(handle))
    alxLoopGetSourcei(handle, parameter, value);
  else
    alxStreamGetSourcei(handle, parameter, value);
}

void alxSourceMatrixF(U32 handle, const MatrixF* transform) {
  if (!handle || !transform)
    return;
  const Point3F position = column(transform, 3);
  const Point3F direction = column(transform, 1);
  const U32 i = alxFindIndex(handle);
  if (i != kMaxSlots) {
    alSource3f(gAlx.source[i], AL_POSITION, position.x, position.y, position.z);
    alSource3f(gAlx.source[i], AL_DIRECTION, -direction.x, -direction.y, -direction.z);
  }
  // The records follow as well, so a 3D loop that waits for a slot, or loses one later, starts at
  // its latest position.
  alxLoopSource3f(handle, AL_POSITION, position.x, position.y, position.z);
  alxLoopSource3f(handle, AL_DIRECTION, direction.x, direction.y, direction.z);
  alxStreamSource3f(handle, AL_POSITION, position.x, position.y, position.z);
  alxStreamSource3f(handle, AL_DIRECTION, direction.x, direction.y, direction.z);
}

// Only one tap is held at a time; null turns it off.
void alxSetCallTap(AudioCallTap tap) { sTap = tap; }
