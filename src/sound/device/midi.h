// MIDI music: songs of three files (a standard MIDI file, a wave table ".wt" and a sample set
// ".pcm", formats in sdk/syn/syn.h) played by the sequencer (sdk/seq) on the synthesiser's
// voices, from the sound device's audio-frame callback.
//
// Each file is loaded whole through the resource manager and stays locked while a song uses it,
// because the sequencer and the synthesiser read the blocks in place. The sample set is read into
// DSP memory (a MEM2 arena block) since the voices play it where it lies. A song is an integer id
// (from 1, never reused); scripts drive it through the console functions midiCreate, midiDestroy,
// midiDestroyAll, midiSetState, midiSetVolume and midiSetTempo.
//
// Main thread only; the sequencer's own calls lock out the audio frame.
#ifndef KALVO_SOUND_DEVICE_MIDI_H
#define KALVO_SOUND_DEVICE_MIDI_H

#include "core/resManager.h"
#include "platform/types.h"
#include "sdk/seq/seq.h"

// One whole file in memory, owned. The three classes differ only in their file type (and the
// sample set in where its bytes live).
class MidiFileData : public ResourceInstance {
public:
  U8* data = nullptr;
  U32 size = 0;
  ~MidiFileData() override;
  // Reads the whole stream into a new block; false (and nothing held) when the read fails.
  bool readStream(Stream& stream);

protected:
  explicit MidiFileData(bool dspMemory) : mDspMemory(dspMemory) {}

private:
  bool mDspMemory;
  void release();
};

class MidiResource : public MidiFileData {
public:
  MidiResource() : MidiFileData(false) {}
  static ResourceInstance* construct(Stream& stream);
  static Resource<MidiResource> find(const char* fileName);
};

class MidiWaveTableResource : public MidiFileData {
public:
  MidiWaveTableResource() : MidiFileData(false) {}
  static ResourceInstance* construct(Stream& stream);
  static Resource<MidiWaveTableResource> find(const char* fileName);
};

class MidiSampleSetResource : public MidiFileData {
public:
  MidiSampleSetResource() : MidiFileData(true) {}
  static ResourceInstance* construct(Stream& stream);
  static Resource<MidiSampleSetResource> find(const char* fileName);
};

class MidiInstance {
public:
  // Takes the three loaded, non-empty resources and adds the sequence (stopped; refused blocks
  // leave it refused, SEQGetLastError saying why: midiCreate warns with it). The id is the next
  // one.
  MidiInstance(const Resource<MidiResource>& midi, const Resource<MidiWaveTableResource>& waveTable,
               const Resource<MidiSampleSetResource>& sampleSet);
  ~MidiInstance();
  MidiInstance(const MidiInstance&) = delete;
  MidiInstance& operator=(const MidiInstance&) = delete;

  static MidiInstance* getById(U32 id);
  static void destroyAll();
  U32 getID() const { return mId; }

  void setState(U32 state) { SEQSetState(&mSequence, state); }
  U32 getState() { return SEQGetState(&mSequence); }
  void setVolume(S32 db) { SEQSetVolume(&mSequence, db); }
  S32 getVolume() { return SEQGetVolume(&mSequence); }
  void setTempo(F32 bpm) { SEQSetTempo(&mSequence, SEQ_ALL_TRACKS, bpm); }
  F32 getTempo() { return SEQGetTempo(&mSequence, 0); }

  static U32 s_nextID;
  static MidiInstance* s_pMidiList;

private:
  Resource<MidiResource> mMidi;
  Resource<MidiWaveTableResource> mWaveTable;
  Resource<MidiSampleSetResource> mSampleSet;
  SEQSEQUENCE mSequence;
  U32 mId;
  MidiInstance* mNext = nullptr;
  MidiInstance* mPrev = nullptr;
};

// 256 zero bytes in DSP memory, shared by every sequence (null before midiSystemInit).
extern void* g_zeroBuffer;

// Registers the loaders of ".mid", ".midi", ".pcm" and ".wt" (in that order) and makes the zero
// buffer. Called once by the library start-up.
void midiSystemInit();
// The state of a state name ("SEQ_STATE_STOP", "SEQ_STATE_RUN", "SEQ_STATE_RUNLOOPED",
// "SEQ_STATE_PAUSE", exact case), -1 for any other text.
S32 midiGetEnum(const char* name);

#endif
