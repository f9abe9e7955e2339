// AudioEmitter: a world object that plays a sound at its place.
//
// The server copy holds the settings (a profile, a description datablock and a file, or the
// emitter's own embedded play settings) and is never heard; every client's ghost makes and plays
// the sound through the sound layer and registers with the ambient audio manager. Gapped and
// counted loops are played one play at a time: the ghost schedules each next play itself with an
// AudioEmitterLoopEvent (sim game time, milliseconds).
//
// Dirty mask (20 bits, one per field plus the transform), kept on both sides: on the server it
// holds the last edit's changes (the editor's change detection rebuilds it), which every update
// carrying network bit 0x4 sends, to each connection and again on a resend; on a ghost it holds
// what the last updates changed and `update` has not acted on yet.
//
// Ghost update (every row but the first two and the last is preceded by a flag; raw32 = four
// little-endian bytes, a float as its bits):
//   flag initial | flag transform [affine transform] | 0x1 [flag set [id - 3 in 10 bits]]
//   | 0x2 [the same for the description] | 0x4 [file name string, at most 255]
//   | 0x8 [flag useProfileDescription] | 0x10 [raw32 volume] | 0x20 [raw32 priority]
//   | 0x40 [flag isLooping] | 0x80 [flag is3D] | 0x100 [raw32 reference distance]
//   | 0x200 [raw32 max distance] | 0x400 [raw32 inside angle] | 0x800 [raw32 outside angle]
//   | 0x1000 [raw32 outside volume] | 0x2000 [3 x raw32 cone vector] | 0x4000 [raw32 loop count]
//   | 0x8000 [raw32 shortest gap] | 0x10000 [raw32 longest gap] | 0x40000 [raw32 type]
//   | 0x80000 [flag outsideAmbient] | one byte enableVisualFeedback.
// The reader turns gaps below 0 and types outside 0..31 into 0.
//
// Main thread only.
#ifndef KALVO_SOUND_WORLD_AUDIOEMITTER_H
#define KALVO_SOUND_WORLD_AUDIOEMITTER_H

#include "console/simEvents.h"
#include "scene/sceneObject.h"
#include "sound/audioDescription.h"

class AudioProfile;
class AudioDescription;

class AudioEmitter : public SceneObject {
  typedef SceneObject Parent;

public:
  // Network mask bits.
  enum NetMaskBits : U32 {
    InitialUpdateMask = 0x1,
    TransformUpdateMask = 0x2,
    DirtyUpdateMask = 0x4,
  };

  // Dirty bits, one per field (the transform has its own).
  enum DirtyBits : U32 {
    Profile = 0x1,
    Description = 0x2,
    Filename = 0x4,
    UseProfileDescription = 0x8,
    Volume = 0x10,
    Priority = 0x20,
    IsLooping = 0x40,
    Is3D = 0x80,
    ReferenceDistance = 0x100,
    MaxDistance = 0x200,
    ConeInsideAngle = 0x400,
    ConeOutsideAngle = 0x800,
    ConeOutsideVolume = 0x1000,
    ConeVector = 0x2000,
    LoopCount = 0x4000,
    MinLoopGap = 0x8000,
    MaxLoopGap = 0x10000,
    Transform = 0x20000,
    AudioType = 0x40000,
    OutsideAmbient = 0x80000,

    AllDirty = 0xFFFFF,
    LoopingBits = LoopCount | MinLoopGap | MaxLoopGap,
    Bits3D = ReferenceDistance | MaxDistance | ConeInsideAngle | ConeOutsideAngle |
             ConeOutsideVolume | ConeVector,
    // The embedded play settings that a description datablock or the profile's description
    // replaces (priority is always the emitter's own).
    EmbeddedBits = Volume | IsLooping | Is3D | Bits3D | LoopingBits | AudioType,
  };

  AudioEmitter();
  ~AudioEmitter() override;
  DECLARE_CONOBJECT(AudioEmitter);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPreApply() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void setScale(const Point3F&) override {}  // the scale stays as constructed
  void renderObject(SceneState*, SceneRenderImage*) override {}
  bool prepRenderImage(SceneState*, U32, U32, bool) override { return false; }

  // Makes, restarts or adjusts the ghost's sound from the dirty mask; false when it made no sound.
  bool update();
  // The next play of a gapped or counted loop.
  void processLoopEvent();

  U32 getHandle() const { return mHandle; }
  U32 getDirtyMask() const { return mDirty; }
  S32 getLoopCounter() const { return mLoopCounter; }
  U32 getLoopEventId() const { return mEventId; }
  U32 getProfileId() const { return mProfileId; }
  U32 getDescriptionId() const { return mDescriptionId; }
  const Audio::Description& getPlaySettings() const { return mDescription; }
  bool isOutsideAmbient() const { return mOutsideAmbient; }
  F32 getVolume() const { return mDescription.volume; }
  StringTableEntry getFileName() const { return mFileName; }
  bool getEnableVisualFeedback() const { return mEnableVisualFeedback; }
  bool getUseProfileDescription() const { return mUseProfileDescription; }

  // The defaults every emitter starts from (filled by initPersistFields).
  static Audio::Description smDefaultDescription;

  // Fields (public for the persistent-field offsets).
  AudioProfile* mProfile = nullptr;
  AudioDescription* mDescriptionObject = nullptr;
  StringTableEntry mFileName = nullptr;
  bool mUseProfileDescription = false;
  Audio::Description mDescription;
  bool mOutsideAmbient = true;
  bool mEnableVisualFeedback = true;

private:
  // The profile and description in force: a ghost resolves its received ids each time (an id of
  // an object of another class, or of one that is gone, gives null); the server has the fields.
  AudioProfile* profile() const;
  AudioDescription* descriptionObject() const;
  bool adjust();

  U32 mHandle = 0;
  U32 mProfileId = 0;      // as received by a ghost, 0 when none
  U32 mDescriptionId = 0;
  S32 mLoopCounter = -1;
  U32 mEventId = 0;
  U32 mDirty = 0;
};

class AudioEmitterLoopEvent : public SimEvent {
public:
  void process(SimObject* object) override;
};

#endif
