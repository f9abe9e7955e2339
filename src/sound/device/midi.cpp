// MIDI music: the three file resources, the songs and their console functions (see midi.h).
#include "sound/device/midi.h"

#include <string.h>

#include "console/console.h"
#include "core/stream.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

// Sizes both the allocation and the clearing in midiSystemInit, so the two cannot drift apart.
constexpr U32 kZeroBufferBytes = 256;
// The voice priorities of a song's notes: allocating, playing, released. The sound device's own
// voices hold 31, so they take released notes first, then playing ones.
constexpr U32 kPriorityAllocate = 16, kPriorityPlay = 15, kPriorityRelease = 1;

// Shared body of the three construct callbacks. T's constructor decides which memory the bytes go
// to; a failed read deletes the half-made resource and hands null back to the manager.
template <class T> ResourceInstance* constructAs(Stream& stream) {
  T* resource = new T;
  if (!resource->readStream(stream)) {
    delete resource;
    return nullptr;
  }
  return resource;
}

// Loads the file; when that gives nothing but the manager knows the file, an empty resource is
// registered under its path (which every caller then treats as a missing file). A file loaded as
// another class gives an empty handle.
template <class T> Resource<T> findAs(const char* fileName) {
  if (!fileName || !*fileName || !ResourceManager)
    return Resource<T>();
  Resource<T> handle(ResourceManager->load(fileName, false));
  if (handle) {
    // A file of another type (a script naming a bitmap as the song) is no song file.
    if (dynamic_cast<T*>(handle.getObject()->instance))
      return handle;
    return Resource<T>();
  }
  // A name the manager cannot place gives an empty handle, and nothing is registered for it.
  if (!ResourceManager->getPathOf(fileName))
    return Resource<T>();
  T* empty = new T;
  // A refused add leaves ownership here, so the placeholder is deleted at once.
  if (!ResourceManager->add(fileName, empty, false)) {
    delete empty;
    return Resource<T>();
  }
  return Resource<T>(ResourceManager->load(fileName, false));
}

// Testing the handle alone is not enough: the placeholder from findAs, or a zero-length file,
// gives a valid handle whose data is null and size 0.
template <class T> bool usable(const Resource<T>& r) { return r && r->data && r->size > 0; }

}  // namespace

// Must be set before the first MidiInstance is made, since the constructor hands this pointer to
// SEQAddSequence.
void* g_zeroBuffer = nullptr;

// ---- The file resources -------------------------------------------------------------------------

MidiFileData::~MidiFileData() { release(); }

// The block goes back to the allocator it came from, so mDspMemory must not change while data is
// held.
void MidiFileData::release() {
  if (mDspMemory)
    wiiFreeDeviceMem2(data);
  else
    delete[] data;
  // Cleared so that a later call, such as the destructor's after readStream, does not free the
  // same block twice.
  data = nullptr;
  size = 0;
}

bool MidiFileData::readStream(Stream& stream) {
  release();
  const U32 bytes = stream.getStreamSize();
  // An empty stream counts as a successful read with data null and size 0; midiCreate later
  // rejects it through usable().
  if (bytes == 0)
    return true;
  // The block stays local until the read succeeds. On failure it is freed here and the members
  // keep the null and 0 that release() left.
  U8* block = mDspMemory ? static_cast<U8*>(wiiAllocDeviceMem2(bytes)) : new U8[bytes];
  if (!stream.readFully(bytes, block)) {
    if (mDspMemory)
      wiiFreeDeviceMem2(block);
    else
      delete[] block;
    return false;
  }
  data = block;
  size = bytes;
  return true;
}

ResourceInstance* MidiResource::construct(Stream& s) { return constructAs<MidiResource>(s); }
ResourceInstance* MidiWaveTableResource::construct(Stream& s) {
  return constructAs<MidiWaveTableResource>(s);
}
ResourceInstance* MidiSampleSetResource::construct(Stream& s) {
  return constructAs<MidiSampleSetResource>(s);
}
Resource<MidiResource> MidiResource::find(const char* f) { return findAs<MidiResource>(f); }
Resource<MidiWaveTableResource> MidiWaveTableResource::find(const char* f) {
  return findAs<MidiWaveTableResource>(f);
}
Resource<MidiSampleSetResource> MidiSampleSetResource::find(const char* f) {
  return findAs<MidiSampleSetResource>(f);
}

// ---- Songs --------------------------------------------------------------------------------------

U32 MidiInstance::s_nextID = 1;
// Head of a doubly linked list, newest song first.
MidiInstance* MidiInstance::s_pMidiList = nullptr;

MidiInstance::MidiInstance(const Resource<MidiResource>& midi,
                           const Resource<MidiWaveTableResource>& waveTable,
                           const Resource<MidiSampleSetResource>& sampleSet)
    : mMidi(midi), mWaveTable(waveTable), mSampleSet(sampleSet) {
  // The sequencer gets raw pointers into the resources, so the handles are copied into members
  // first and keep the blocks loaded for the song's whole life.
  SEQAddSequence(&mSequence, mMidi->data, mMidi->size, mWaveTable->data, mWaveTable->size,
                 mSampleSet->data, mSampleSet->size, g_zeroBuffer, kPriorityAllocate,
                 kPriorityPlay, kPriorityRelease);
  mId = s_nextID++;
  mNext = s_pMidiList;
  if (mNext)
    mNext->mPrev = this;
  s_pMidiList = this;
}

MidiInstance::~MidiInstance() {
  // The sequence is stopped and removed before anything else; the resource handles are released
  // only after this body ends, so the sequencer never holds pointers to unloaded blocks.
  SEQSetState(&mSequence, SEQ_STATE_STOP);
  SEQRemoveSequence(&mSequence);
  if (mPrev)
    mPrev->mNext = mNext;
  else
    s_pMidiList = mNext;
  if (mNext)
    mNext->mPrev = mPrev;
}

// Ids start at 1, so the 0 that midiCreate returns on failure finds no song here.
MidiInstance* MidiInstance::getById(U32 id) {
  for (MidiInstance* m = s_pMidiList; m; m = m->mNext)
    if (m->mId == id)
      return m;
  return nullptr;
}

void MidiInstance::destroyAll() {
  // Each delete unlinks the head in the destructor and moves s_pMidiList on, which is what ends
  // the loop.
  while (s_pMidiList)
    delete s_pMidiList;
}

void midiSystemInit() {
  // The extension alone picks the class built for a file, which findAs later checks with its
  // dynamic_cast.
  ResourceManager->registerExtension(".mid", MidiResource::construct);
  ResourceManager->registerExtension(".midi", MidiResource::construct);
  ResourceManager->registerExtension(".pcm", MidiSampleSetResource::construct);
  ResourceManager->registerExtension(".wt", MidiWaveTableResource::construct);
  // A second call keeps the existing buffer, which live sequences may still point to.
  if (!g_zeroBuffer) {
    g_zeroBuffer = wiiAllocDeviceMem2(kZeroBufferBytes);
    memset(g_zeroBuffer, 0, kZeroBufferBytes);
  }
}

S32 midiGetEnum(const char* name) {
  // The index is the state value passed to SEQSetState, so the order must match the sequencer's
  // constants: "SEQ_STATE_RUNLOOPED" gives 2.
  static const char* const kNames[] = {"SEQ_STATE_STOP", "SEQ_STATE_RUN", "SEQ_STATE_RUNLOOPED",
                                       "SEQ_STATE_PAUSE"};
  for (S32 i = 0; i < 4; i++)
    if (name && strcmp(name, kNames[i]) == 0)
      return i;
  return -1;
}

// ---- Console functions --------------------------------------------------------------------------

ConsoleFunction(midiCreate, S32, 4, 4, "") {
  Resource<MidiResource> midi = MidiResource::find(argv[1]);
  Resource<MidiWaveTableResource> waveTable = MidiWaveTableResource::find(argv[2]);
  Resource<MidiSampleSetResource> sampleSet = MidiSampleSetResource::find(argv[3]);
  if (!usable(midi) || !usable(waveTable) || !usable(sampleSet)) {
    Con::warnf("midiPlay: missing file(s) %s, %s, %s", argv[1], argv[2], argv[3]);
    return 0;
  }
  // No pointer is kept here: the song lives in the list until midiDestroy or midiDestroyAll
  // deletes it. A refused song is listed too and returns a nonzero id.
  MidiInstance* song = new MidiInstance(midi, waveTable, sampleSet);
  // A refused song (or one taken with a cut track) is said once, here, with its files.
  if (const char* why = SEQGetLastError())
    Con::warnf("midiCreate: %s, %s, %s: %s", argv[1], argv[2], argv[3], why);
  Con::printf("midiPlay:: found file %s", argv[1]);
  return S32(song->getID());
}

ConsoleFunction(midiDestroyAll, void, 1, 1, "") { MidiInstance::destroyAll(); }

ConsoleFunction(midiDestroy, bool, 2, 2, "") {
  MidiInstance* song = MidiInstance::getById(U32(dAtoi(argv[1])));
  if (!song)
    return false;
  delete song;
  return true;
}

ConsoleFunction(midiSetState, bool, 3, 3, "") {
  // The name is checked before the id, so a bad state warns even when the song does not exist,
  // while an unknown id just returns false.
  const S32 state = midiGetEnum(argv[2]);
  if (state < 0) {
    Con::warnf("midiSetState: invalid state %s", argv[2]);
    return false;
  }
  MidiInstance* song = MidiInstance::getById(U32(dAtoi(argv[1])));
  if (!song)
    return false;
  song->setState(U32(state));
  return true;
}

ConsoleFunction(midiSetVolume, bool, 3, 3, "") {
  MidiInstance* song = MidiInstance::getById(U32(dAtoi(argv[1])));
  if (!song)
    return false;
  song->setVolume(dAtoi(argv[2]));
  return true;
}

ConsoleFunction(midiSetTempo, bool, 3, 3, "") {
  MidiInstance* song = MidiInstance::getById(U32(dAtoi(argv[1])));
  if (!song)
    return false;
  // Applies to all tracks of the song at once, through SEQ_ALL_TRACKS in setTempo.
  song->setTempo(dAtof(argv[2]));
  return true;
}
