// The sound layer's tables, shared by audio.cpp (slots, handles, culling, records, properties),
// audioUpdate.cpp (the update, pausing, the listener) and audioFunctions.cpp (start-up and the
// script functions). Nothing outside src/sound includes this.
#ifndef KALVO_SOUND_AUDIO_LOCAL_H
#define KALVO_SOUND_AUDIO_LOCAL_H

#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mMatrix.h"
#include "sound/audio.h"
#include "sound/audioBuffer.h"
#include "sound/audioStreamSource.h"
#include "sound/device/wiial.h"

namespace AlxHandle {
constexpr U32 Looping = 0x80000000;
constexpr U32 Streaming = 0x40000000;
constexpr U32 Inactive = 0x20000000;
constexpr U32 Loading = 0x10000000;
constexpr U32 StateMask = Inactive | Loading;  // cleared on every handle given to a caller
constexpr U32 IdMask = 0x4FFFFFFF;             // counter and streaming bit
constexpr U32 NoSource = 0xFFFFFFFF;
inline bool equal(U32 a, U32 b) { return (a & IdMask) == (b & IdMask); }
}  // namespace AlxHandle

constexpr U32 kMaxSlots = 16;
constexpr U32 kChannels = 32;
// A culled loop or stream waits this long (real milliseconds) before it may come back.
constexpr U32 kRestartDelay = 500;

// The kept state of one looping sound.
struct LoopingImage {
  U32 handle = 0;
  Resource<AudioBuffer> buffer;
  Audio::Description description{};
  AudioSampleEnvironment* environment = nullptr;
  Point3F position{0.0f, 0.0f, 0.0f};
  Point3F direction{0.0f, 1.0f, 0.0f};
  F32 pitch = 1.0f;
  F32 score = 0.0f;
  U32 cullTime = 0;

  // Lets go of the buffer and restores every default.
  void clear();
};

// Unordered lists of records: removal moves the last element into the gap.
template <class T> struct AlxList : Vector<T*> {
  // The first record equal to the handle under the id mask; only for a handle with `bit`.
  T* findImage(U32 handle, U32 bit) const;
  // Removes the record if present; true when it was.
  bool remove(T* record);
};

// Highest score first, by dQsort (not stable); the comparison truncates (b - a) to an integer, so
// scores closer than 1.0 compare equal.
void alxSortByScore(Vector<LoopingImage*>& records);
void alxSortByScore(Vector<AudioStreamSource*>& records);

struct AlxState {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  U32 requestSources = 16;
  U32 numSources = 0;
  U32 source[kMaxSlots] = {};
  U32 handle[kMaxSlots] = {};
  Resource<AudioBuffer> buffer[kMaxSlots];
  F32 score[kMaxSlots] = {};
  F32 sourceVolume[kMaxSlots] = {};
  F32 sourcePriority[kMaxSlots] = {};
  S32 type[kMaxSlots] = {};
  bool asyncPending[kMaxSlots] = {};
  AudioSampleEnvironment* sampleEnvironment[kMaxSlots] = {};
  F32 audioTypeVolume[kChannels];
  F32 masterVolume = 1.0f;
  U32 lastHandle = 0;
  bool environmentEnabled = false;

  AlxList<LoopingImage> looping;
  AlxList<LoopingImage> loopingFree;
  AlxList<LoopingImage> loopingInactive;
  AlxList<LoopingImage> loopingCulled;
  AlxList<AudioStreamSource> streaming;
  AlxList<AudioStreamSource> streamingInactive;
  AlxList<AudioStreamSource> streamingCulled;

  AlxState() {
    for (F32& v : audioTypeVolume)
      v = 1.0f;
  }
};

extern AlxState gAlx;

// The clamped device gain of a volume on a channel.
F32 alxChannelGain(F32 volume, S32 type);
// Distance-scaled score: s for d <= ref, s x (max - d) / (max - ref) between, 0 at max or more.
F32 alxDistanceScale(F32 s, F32 d, F32 referenceDistance, F32 maxDistance);
// The distance from the listener (0 when every squared component is at most 0.0001).
F32 alxListenerDistance(const Point3F& position);
bool alxCullSource(U32* index, F32 volume);
U32 alxFindFreeSource();  // the first free slot, or kMaxSlots
void alxSourcePlay(U32 source, const LoopingImage* image);
void alxSourcePlay(AudioStreamSource* stream);
void alxFreeSlot(U32 index);  // handle 0 and the buffer let go
U32 alxSourceState(U32 source);

#endif
