// The engine's sound calls as the GUI and the shell use them.
//
// `AudioProfile` is the datablock that names one sound; controls hold it through fields of the
// console type `TypeAudioProfilePtr`, which resolves only objects of class "AudioProfile" (any
// other name leaves the field empty). The sound device is not built yet: `alxCreateSource` makes
// no source and returns the handle 0, and `alxPlay` of any handle does nothing. Both count their
// calls for a test tap, so callers' play requests can be observed.
//
// Main thread only.
#ifndef KALVO_SOUND_AUDIO_H
#define KALVO_SOUND_AUDIO_H

#include "console/simDatablock.h"
#include "platform/types.h"

class MatrixF;

class AudioProfile : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  AudioProfile();
  DECLARE_CONOBJECT(AudioProfile);
  static void initPersistFields();
};

// A source for the profile; a null transform asks for a two-dimensional sound. 0 when no source
// can be made (always, until the sound device exists).
U32 alxCreateSource(const AudioProfile* profile, const MatrixF* transform);
// Starts the sound of a handle; 0 and unknown handles are ignored.
void alxPlay(U32 handle);

// Test tap: called with the profile of every alxCreateSource and with the handle of every
// alxPlay (profile null then). The shipped program leaves it unset.
typedef void (*AudioCallTap)(const AudioProfile* profile, U32 handle, bool play);
void alxSetCallTap(AudioCallTap tap);

extern S32 TypeAudioProfilePtr;  // AudioProfile*, shown by name or id

// The client frame's sound step: every 125 ms of real time, the sound and ambient update.
void alxCadenceUpdate();

#endif
