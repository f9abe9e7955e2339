// The audio datablocks: how a sound plays (AudioDescription), what plays (AudioProfile), a room
// reverb setting (AudioEnvironment) and per-sound environment levels (AudioSampleEnvironment).
//
// Each is made by a script's datablock statement, checked by onAdd and sent to each client with
// packData/unpackData. Bit layouts (after SimDataBlock's own, which is empty):
//   flag       one bit
//   uint(n)    n bits
//   off(n, lo) value - lo as uint(n), not clamped before writing
//   rng(n, lo, hi)  the value clamped to [lo, hi], q = (v - lo) / (hi - lo) * (2^n - 1)
//              truncated; read back as lo + (hi - lo) * q / (2^n - 1)
//   unit(n)    BitStream::writeFloat of n bits
//   raw32      four bytes, little-endian (floats as their bits)
// AudioDescription: volume unit(6), priority unit(6), isLooping flag [loopCount, minLoopGap,
//   maxLoopGap raw32], isStreaming flag, is3D flag [referenceDistance, maxDistance raw32,
//   coneInsideAngle, coneOutsideAngle uint(9), coneOutsideVolume unit(6), coneVector normal(8),
//   environmentLevel raw32], type uint(3), wiimote flag. Values not sent keep the receiver's.
// AudioProfile: description flag [id off(10, 3)], environment flag [id off(10, 3)], preload
//   flag, filename string (at most 255 characters).
// AudioEnvironment: useRoom flag, then room uint(5), or the detailed parameters (see .cpp).
// AudioSampleEnvironment: thirteen values, no conditions (see .cpp).
//
// The environment datablocks change nothing that is heard; their values only survive scripts,
// checks and packing. Main thread only.
#ifndef KALVO_SOUND_AUDIODATABLOCK_H
#define KALVO_SOUND_AUDIODATABLOCK_H

#include "console/simDatablock.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "sound/audioBuffer.h"
#include "sound/audioDescription.h"

// One value of a datablock packed by table: off(bits, lo) when OffsetInt, uint(bits) when
// UnsignedInt (both of an S32 member), rng(bits, lo, hi) of an F32 member when RangedFloat. A
// table ends at bits 0.
struct PackedField {
  enum Kind : U8 { OffsetInt, UnsignedInt, RangedFloat };
  Kind kind;
  S32 bits;
  F32 lo, hi;
  dsize_t offset;
};

class AudioDescription : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  Audio::Description mDescription;

  AudioDescription();
  ~AudioDescription() override;
  DECLARE_CONOBJECT(AudioDescription);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  const Audio::Description* getDescription() const { return &mDescription; }
};

class AudioSampleEnvironment : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  S32 mDirect = 0;
  S32 mDirectHF = 0;
  S32 mRoom = 0;
  S32 mRoomHF = 0;  // no field: always 0 on a server
  F32 mObstruction = 0.0f;
  F32 mObstructionLFRatio = 0.0f;
  F32 mOcclusion = 0.0f;
  F32 mOcclusionLFRatio = 0.0f;
  F32 mOcclusionRoomRatio = 0.0f;
  F32 mRoomRolloff = 0.0f;
  F32 mAirAbsorption = 0.0f;
  S32 mOutsideVolumeHF = 0;
  S32 mFlags = 0;

  static const PackedField kFields[14];

  AudioSampleEnvironment();
  ~AudioSampleEnvironment() override;
  DECLARE_CONOBJECT(AudioSampleEnvironment);
  static void initPersistFields();
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
};

class AudioEnvironment : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  bool mUseRoom = true;
  S32 mRoom = 0;  // a room preset, 0 to 25
  S32 mRoomHF = 0;
  S32 mReflections = 0;
  S32 mReverb = 0;
  F32 mRoomRolloffFactor = 0.1f;
  F32 mDecayTime = 0.1f;
  F32 mDecayHFRatio = 0.1f;
  F32 mReflectionsDelay = 0.0f;
  F32 mReverbDelay = 0.0f;
  S32 mRoomVolume = 0;
  F32 mEffectVolume = 0.0f;
  F32 mDamping = 0.0f;
  F32 mEnvironmentSize = 10.0f;
  F32 mEnvironmentDiffusion = 1.0f;
  F32 mAirAbsorption = 0.0f;
  S32 mFlags = 0;

  static const PackedField kDetail[16];  // sent when useRoom is false

  AudioEnvironment();
  ~AudioEnvironment() override;
  DECLARE_CONOBJECT(AudioEnvironment);
  static void initPersistFields();
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
};

class AudioProfile : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  StringTableEntry mFilename = nullptr;
  AudioDescription* mDescriptionObject = nullptr;
  AudioSampleEnvironment* mSampleEnvironment = nullptr;
  bool mPreload = false;
  U32 mDescriptionId = 0;  // as received, resolved by onAdd when the description came later
  Resource<AudioBuffer> mBuffer;  // held while the profile lives, when preloaded

  AudioProfile();
  // Lets go of the buffer; a sound file nothing else holds is purged at once.
  ~AudioProfile() override;
  DECLARE_CONOBJECT(AudioProfile);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  // The description's play settings; null without a description.
  const Audio::Description* getDescription() const {
    return mDescriptionObject ? mDescriptionObject->getDescription() : nullptr;
  }
};

// The room presets of AudioEnvironment's "room" (26 names, "GENERIC" to "PSYCHOTIC").
extern const EnumTable gAudioEnvironmentRoomTypes;

// The datablock pointer console types: text is the object's name (or id), empty for null.
extern S32 TypeAudioProfilePtr;
extern S32 TypeAudioDescriptionPtr;
extern S32 TypeAudioEnvironmentPtr;
extern S32 TypeAudioSampleEnvironmentPtr;

namespace Audio {
// The settings a new AudioDescription starts from: volume 1, priority 0, not looping, not
// streamed, 2D, distances 1 and 100, cones 360 and 360, outside volume 1, cone vector (0, 0, 1),
// environment level 0, loop count -1, gaps 0 and 0, channel 0, not on the remote.
Audio::Description defaultPlaySettings();
// The corrections every set of play settings gets when it is added, except the environment level
// and the type: volume clamped to 0..1, loop count not below -1, the gaps ordered with the shorter
// not negative, and when 3D the distances, cone angles, outside volume and a unit cone vector.
void correctPlaySettings(Audio::Description* settings);
// Lets go of a held sound file; when no lock is left on it, it is purged from the resource
// manager at once, so a sound file leaves memory as soon as nothing holds it.
void releaseBuffer(Resource<AudioBuffer>& buffer);
// Whether the client's connection has downloaded files (the network layer installs the answer;
// unset: false). A client's AudioProfile::preload loads its sound only then.
void setFilesDownloadedQuery(bool (*query)());
}  // namespace Audio

#endif
