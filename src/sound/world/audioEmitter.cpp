// AudioEmitter (audioEmitter.h): fields, the server's corrections and change detection, the
// ghost update, and the ghost's sound with its loop events.
#include "sound/world/audioEmitter.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "platform/consoleLink.h"
#include "sound/audio.h"
#include "sound/audioBuffer.h"
#include "sound/audioDataBlock.h"
#include "sound/device/wiial.h"
#include "sound/world/ambientAudioManager.h"

// Lets a positioned sound be edited on the server and heard on clients. inspectPreApply and
// inspectPostApply turn an edit into mDirty bits, packUpdate writes those rows, and unpackUpdate
// reads them in the same order on the ghost, marking its own mDirty. update then either rebuilds
// the source or leaves it to adjust, which changes the existing one. An embedded loop with gaps or
// a count is a chain of single plays: AudioEmitterLoopEvent calls processLoopEvent, which comes
// back to update.
IMPLEMENT_CO_NETOBJECT_V1(AudioEmitter);

// Filled by initPersistFields and copied by the constructor, so the fields must be registered
// before the first emitter is made. packUpdate also measures a new ghost's settings against it.
Audio::Description AudioEmitter::smDefaultDescription;

namespace {

constexpr U32 kMarkerObjectType = 0x40;
// A still-running play is looked at again this many milliseconds later.
constexpr U32 kRecheckMs = 50;
// The longest wait for a next play (about 24 days of sim time).
constexpr U64 kMaxLoopDelayMs = 0x7FFFFFFF;

// What the editor had before a change (inspectPreApply), compared by inspectPostApply.
struct Saved {
  // There is one shared copy, so each inspectPreApply must be followed by its own inspectPostApply
  // before another emitter is edited.
  Point3F position;
  AudioProfile* profile;
  AudioDescription* description;
  // Compared by pointer, which is enough for interned string table entries.
  StringTableEntry fileName;
  bool useProfileDescription;
  Audio::Description settings;
  bool outsideAmbient;
} sSaved;

bool hasName(StringTableEntry name) { return name && name[0]; }

// The overload follows the field's type, so a field's type must be the same on the writing and the
// reading side or the later rows shift.
void writeRaw(BitStream* s, F32 v) { s->write(v); }
void writeRaw(BitStream* s, S32 v) { s->write(v); }
void readRaw(BitStream* s, F32* v) { s->read(v); }
void readRaw(BitStream* s, S32* v) { s->read(v); }

// A datablock reference on the wire: a flag, then id - 3 in 10 bits. Only a datablock id fits in
// the 10 bits; any other object goes out as none rather than as a cut id naming another block.
void writeDataBlockRef(BitStream* s, const SimObject* obj) {
  // With 3 as the first datablock id, id 45 travels as 42.
  const U32 id = obj ? obj->getId() : 0;
  if (s->writeFlag(obj && SimDataBlock::isDataBlockId(id)))
    s->writeInt(S32(id - FirstDataBlockId), DataBlockObjectIdBitSize);
}

U32 readDataBlockRef(BitStream* s) {
  // The first id is added back, so a raw 0 means id 3, and a result of 0 is left free to mean no
  // datablock.
  return s->readFlag() ? U32(s->readInt(DataBlockObjectIdBitSize)) + FirstDataBlockId : 0;
}

// The dirty bits of the embedded settings that equal the defaults (the first update need not
// send them).
U32 defaultBits(const Audio::Description& d) {
  const Audio::Description& z = AudioEmitter::smDefaultDescription;
  U32 bits = 0;
  if (d.volume == z.volume)
    bits |= AudioEmitter::Volume;
  if (d.priority == z.priority)
    bits |= AudioEmitter::Priority;
  // The default is looping, so a difference means this emitter does not loop. Its loop rows are
  // then marked as not needed, while IsLooping stays unmarked and is sent. The 3D rows below work
  // the same way.
  if (d.isLooping != z.isLooping) {
    bits |= AudioEmitter::LoopingBits;
  } else {
    bits |= AudioEmitter::IsLooping;
    if (d.loopCount == z.loopCount)
      bits |= AudioEmitter::LoopCount;
    if (d.minLoopGap == z.minLoopGap)
      bits |= AudioEmitter::MinLoopGap;
    if (d.maxLoopGap == z.maxLoopGap)
      bits |= AudioEmitter::MaxLoopGap;
  }
  if (d.is3D != z.is3D) {
    bits |= AudioEmitter::Bits3D;
  } else {
    bits |= AudioEmitter::Is3D;
    if (d.referenceDistance == z.referenceDistance)
      bits |= AudioEmitter::ReferenceDistance;
    if (d.maxDistance == z.maxDistance)
      bits |= AudioEmitter::MaxDistance;
    if (d.coneInsideAngle == z.coneInsideAngle)
      bits |= AudioEmitter::ConeInsideAngle;
    if (d.coneOutsideAngle == z.coneOutsideAngle)
      bits |= AudioEmitter::ConeOutsideAngle;
    if (d.coneOutsideVolume == z.coneOutsideVolume)
      bits |= AudioEmitter::ConeOutsideVolume;
    if (d.coneVector == z.coneVector)
      bits |= AudioEmitter::ConeVector;
  }
  if (d.type == z.type)
    bits |= AudioEmitter::AudioType;
  return bits;
}

// The dirty bits of the embedded settings that differ between a and b.
U32 changedBits(const Audio::Description& a, const Audio::Description& b) {
  // Values are compared exactly, floats included, so the smallest edit marks its row; swapping a
  // and b gives the same bits.
  const auto on = [](bool differs, U32 bit) { return differs ? bit : 0u; };
  U32 bits = 0;
  bits |= on(a.volume != b.volume, AudioEmitter::Volume);
  bits |= on(a.priority != b.priority, AudioEmitter::Priority);
  bits |= on(a.isLooping != b.isLooping, AudioEmitter::IsLooping);
  bits |= on(a.is3D != b.is3D, AudioEmitter::Is3D);
  bits |= on(a.referenceDistance != b.referenceDistance, AudioEmitter::ReferenceDistance);
  bits |= on(a.maxDistance != b.maxDistance, AudioEmitter::MaxDistance);
  bits |= on(a.coneInsideAngle != b.coneInsideAngle, AudioEmitter::ConeInsideAngle);
  bits |= on(a.coneOutsideAngle != b.coneOutsideAngle, AudioEmitter::ConeOutsideAngle);
  bits |= on(a.coneOutsideVolume != b.coneOutsideVolume, AudioEmitter::ConeOutsideVolume);
  bits |= on(a.coneVector != b.coneVector, AudioEmitter::ConeVector);
  bits |= on(a.loopCount != b.loopCount, AudioEmitter::LoopCount);
  bits |= on(a.minLoopGap != b.minLoopGap, AudioEmitter::MinLoopGap);
  bits |= on(a.maxLoopGap != b.maxLoopGap, AudioEmitter::MaxLoopGap);
  bits |= on(a.type != b.type, AudioEmitter::AudioType);
  return bits;
}

// Looked up on every call and not cached. Id 0, an id with no object and an object of another type
// all give null.
template <class T> T* resolve(U32 id) {
  return id ? dynamic_cast<T*>(Sim::findObject(id)) : nullptr;
}

}  // namespace

// The event carries a plain SimObject, so an object of another type is ignored.
void AudioEmitterLoopEvent::process(SimObject* object) {
  if (AudioEmitter* emitter = dynamic_cast<AudioEmitter*>(object))
    emitter->processLoopEvent();
}

// ---- Fields -------------------------------------------------------------------------------------

AudioEmitter::AudioEmitter() {
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mTypeMask |= kMarkerObjectType;
  mDescription = smDefaultDescription;
  // The counter runs down while the description keeps the configured count; update reloads it when
  // a new LoopCount arrives.
  mLoopCounter = mDescription.loopCount;
}

// A pending loop event must not outlive the emitter it would call.
AudioEmitter::~AudioEmitter() {
  if (mEventId)
    Sim::cancelEvent(mEventId);
}

// Most sound fields point straight into mDescription and are written without a setter. That is why
// edits are found by comparing copies before and after and not at the moment of writing.
void AudioEmitter::initPersistFields() {
  Parent::initPersistFields();
  // A description's defaults, but looping and 3D.
  smDefaultDescription = Audio::defaultPlaySettings();
  smDefaultDescription.isLooping = true;
  smDefaultDescription.is3D = true;

  typedef AudioEmitter E;
  addGroup("Profile");
  addField("profile", TypeAudioProfilePtr, Offset(mProfile, E));
  addField("useProfileDescription", TypeBool, Offset(mUseProfileDescription, E));
  endGroup("Profile");
  addGroup("Media");
  addField("description", TypeAudioDescriptionPtr, Offset(mDescriptionObject, E));
  addField("fileName", TypeFilename, Offset(mFileName, E));
  addField("type", TypeS32, Offset(mDescription.type, E));
  endGroup("Media");
  addGroup("Sound");
  addField("volume", TypeF32, Offset(mDescription.volume, E));
  addField("priority", TypeF32, Offset(mDescription.priority, E));
  addField("outsideAmbient", TypeBool, Offset(mOutsideAmbient, E));
  addField("ReferenceDistance", TypeF32, Offset(mDescription.referenceDistance, E));
  addField("maxDistance", TypeF32, Offset(mDescription.maxDistance, E));
  endGroup("Sound");
  addGroup("Looping");
  addField("isLooping", TypeBool, Offset(mDescription.isLooping, E));
  addField("loopCount", TypeS32, Offset(mDescription.loopCount, E));
  addField("minLoopGap", TypeS32, Offset(mDescription.minLoopGap, E));
  addField("maxLoopGap", TypeS32, Offset(mDescription.maxLoopGap, E));
  endGroup("Looping");
  addGroup("Advanced");
  addField("enableVisualFeedback", TypeBool, Offset(mEnableVisualFeedback, E));
  addField("is3D", TypeBool, Offset(mDescription.is3D, E));
  addField("coneInsideAngle", TypeS32, Offset(mDescription.coneInsideAngle, E));
  addField("coneOutsideAngle", TypeS32, Offset(mDescription.coneOutsideAngle, E));
  addField("coneOutsideVolume", TypeF32, Offset(mDescription.coneOutsideVolume, E));
  addField("coneVector", TypePoint3F, Offset(mDescription.coneVector, E));
  endGroup("Advanced");
}

// ---- Life -------------------------------------------------------------------------------------

bool AudioEmitter::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (isServerObject()) {
    // The server corrects its settings before they are used further; a ghost applies its own
    // limits as it reads them in unpackUpdate.
    Audio::correctPlaySettings(&mDescription);
  } else {
    // The first update makes the sound, so it always builds one: a ghost given nothing to play
    // says so instead of staying silent without a word.
    mDirty |= Filename;
    if (!update())
      Con::errorf("AudioEmitter::onAdd: client failed initial update!");
    // Joins after the first update, so that addEmitter finds a handle and can apply the current
    // outside scale at once. A failed update is logged, but the ghost still joins.
    gAmbientAudioManager.addEmitter(this);
  }
  // The scale serves as the half size: a scale of 1 gives a box 2 units wide. The world box is
  // derived from it, so it is reset before the object enters the scene.
  mObjBox.min = -mObjScale;
  mObjBox.max = mObjScale;
  resetWorldBox();
  addToScene();
  return true;
}

void AudioEmitter::onRemove() {
  // The manager holds a plain pointer to this ghost, so it must let go before the object
  // disappears.
  if (isGhost()) {
    gAmbientAudioManager.removeEmitter(this);
    alxStop(mHandle);
    mHandle = 0;
  }
  removeFromScene();
  Parent::onRemove();
}

void AudioEmitter::setTransform(const MatrixF& mat) {
  // Column 1 is the facing axis, so turning the emitter also turns its cone. The ghost gets the
  // direction through the transform row, which is why ConeVector is not marked here.
  mat.getColumn(1, &mDescription.coneVector);
  Parent::setTransform(mat);
  setMaskBits(TransformUpdateMask);
}

void AudioEmitter::inspectPreApply() {
  if (isGhost())
    return;
  sSaved.position = getPosition();
  sSaved.profile = mProfile;
  sSaved.description = mDescriptionObject;
  sSaved.fileName = mFileName;
  sSaved.useProfileDescription = mUseProfileDescription;
  sSaved.settings = mDescription;
  sSaved.outsideAmbient = mOutsideAmbient;
}

void AudioEmitter::inspectPostApply() {
  if (isGhost())
    return;
  Parent::inspectPostApply();
  // Starts from nothing, so mDirty ends up holding just what this edit changed.
  mDirty = 0;
  if (getPosition() != sSaved.position)
    mDirty |= Transform;
  if (mProfile != sSaved.profile)
    mDirty |= Profile;
  if (mDescriptionObject != sSaved.description)
    mDirty |= Description;
  if (mFileName != sSaved.fileName)
    mDirty |= Filename;
  if (mUseProfileDescription != sSaved.useProfileDescription)
    mDirty |= UseProfileDescription;
  if (mOutsideAmbient != sSaved.outsideAmbient)
    mDirty |= OutsideAmbient;
  mDirty |= changedBits(mDescription, sSaved.settings);
  // An edit that changed none of the compared values sends nothing.
  if (mDirty)
    setMaskBits(DirtyUpdateMask);
}

// ---- The ghost update -----------------------------------------------------------------------------

U32 AudioEmitter::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  // Each row is a flag followed by its value when the flag is set. unpackUpdate reads by position
  // alone, so a row added, moved or resized here has to change there too.
  const U32 result = Parent::packUpdate(connection, mask, stream);
  const bool initial = (mask & InitialUpdateMask) != 0;
  // Both the flag and a profile are needed; the flag alone counts as not using one.
  const bool useProfile = mUseProfileDescription && mProfile;
  // The rows to write. The server's own mask (the last edit's changes) is only read: every
  // connection, and every resend of a lost update, carries the same change set.
  U32 dirty = (mask & DirtyUpdateMask) ? mDirty : 0;
  if (initial) {
    // A new ghost gets every row except those with nothing to say. The dropped rows rely on the
    // ghost's starting values: no profile, description or file name, useProfileDescription false
    // and outsideAmbient true.
    dirty = AllDirty;
    if (!mProfile)
      dirty &= ~Profile;
    if (!mDescriptionObject)
      dirty &= ~Description;
    if (!hasName(mFileName))
      dirty &= ~Filename;
    if (!mUseProfileDescription)
      dirty &= ~UseProfileDescription;
    if (mOutsideAmbient)
      dirty &= ~OutsideAmbient;
  }

  stream->writeFlag(initial);
  if (stream->writeFlag(initial || (mask & TransformUpdateMask)))
    stream->writeAffineTransform(getTransform());
  if (stream->writeFlag(dirty & Profile))
    writeDataBlockRef(stream, mProfile);
  if (stream->writeFlag(dirty & Description))
    writeDataBlockRef(stream, mDescriptionObject);
  // The 255 characters and their terminator fill the 256-byte buffer in unpackUpdate; raise both
  // together.
  if (stream->writeFlag(dirty & Filename))
    stream->writeString(mFileName ? mFileName : "", 255);
  if (stream->writeFlag(dirty & UseProfileDescription)) {
    // Without a profile the flag goes out as false and the embedded settings are sent.
    stream->writeFlag(useProfile);
    // Switching to the profile makes the embedded settings irrelevant, so they are dropped.
    // Switching away sends the whole set, as the ghost may hold old values from before.
    if (useProfile)
      dirty &= ~EmbeddedBits;
    else
      dirty |= EmbeddedBits;
  }
  // A description object replaces the embedded settings on the ghost, so they are not sent. This
  // must come after the block above, which may just have added them.
  if (mDescriptionObject && !useProfile)
    dirty &= ~EmbeddedBits;
  // A new ghost's constructor has already copied the same defaults, so values equal to them can be
  // left out.
  if (initial && !useProfile)
    dirty &= ~defaultBits(mDescription);

  const Audio::Description& d = mDescription;
  if (stream->writeFlag(dirty & Volume))
    writeRaw(stream, d.volume);
  if (stream->writeFlag(dirty & Priority))
    writeRaw(stream, d.priority);
  // Turning looping on brings the loop rows along, since they may have been skipped while it was
  // off; turning it off drops them. With looping off, a changed minLoopGap is therefore not sent
  // beside the flag. The 3D flag below governs its own rows likewise.
  if (stream->writeFlag(dirty & IsLooping)) {
    stream->writeFlag(d.isLooping);
    if (d.isLooping)
      dirty |= LoopingBits;
    else
      dirty &= ~LoopingBits;
  }
  if (stream->writeFlag(dirty & Is3D)) {
    stream->writeFlag(d.is3D);
    if (d.is3D)
      dirty |= Bits3D;
    else
      dirty &= ~Bits3D;
  }
  if (stream->writeFlag(dirty & ReferenceDistance))
    writeRaw(stream, d.referenceDistance);
  if (stream->writeFlag(dirty & MaxDistance))
    writeRaw(stream, d.maxDistance);
  if (stream->writeFlag(dirty & ConeInsideAngle))
    writeRaw(stream, d.coneInsideAngle);
  if (stream->writeFlag(dirty & ConeOutsideAngle))
    writeRaw(stream, d.coneOutsideAngle);
  if (stream->writeFlag(dirty & ConeOutsideVolume))
    writeRaw(stream, d.coneOutsideVolume);
  if (stream->writeFlag(dirty & ConeVector)) {
    writeRaw(stream, d.coneVector.x);
    writeRaw(stream, d.coneVector.y);
    writeRaw(stream, d.coneVector.z);
  }
  if (stream->writeFlag(dirty & LoopCount))
    writeRaw(stream, d.loopCount);
  if (stream->writeFlag(dirty & MinLoopGap))
    writeRaw(stream, d.minLoopGap);
  if (stream->writeFlag(dirty & MaxLoopGap))
    writeRaw(stream, d.maxLoopGap);
  if (stream->writeFlag(dirty & AudioType))
    writeRaw(stream, d.type);
  if (stream->writeFlag(dirty & OutsideAmbient))
    stream->writeFlag(mOutsideAmbient);
  // Written in every update without a flag of its own, so it must stay the last value on both
  // sides.
  stream->write(U8(mEnableVisualFeedback ? 1 : 0));
  return result;
}

void AudioEmitter::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  const bool initial = stream->readFlag();
  if (stream->readFlag()) {
    MatrixF mat;
    stream->readAffineTransform(&mat);
    // The parent's version is called so that a received transform neither overwrites coneVector
    // nor marks the ghost for sending.
    Parent::setTransform(mat);
    mDirty |= Transform;
  }
  if (stream->readFlag()) {
    mDirty |= Profile;
    // The id is stored and not the object; profile() looks it up when it is needed.
    // descriptionObject() does the same for the row below.
    mProfileId = readDataBlockRef(stream);
  }
  if (stream->readFlag()) {
    mDirty |= Description;
    mDescriptionId = readDataBlockRef(stream);
  }
  if (stream->readFlag()) {
    mDirty |= Filename;
    char name[256];
    stream->readString(name);
    mFileName = StringTable->insert(name);
  }
  if (stream->readFlag()) {
    mDirty |= UseProfileDescription;
    mUseProfileDescription = stream->readFlag();
  }
  Audio::Description& d = mDescription;
  if (stream->readFlag()) {
    mDirty |= Volume;
    readRaw(stream, &d.volume);
  }
  if (stream->readFlag()) {
    mDirty |= Priority;
    readRaw(stream, &d.priority);
  }
  if (stream->readFlag()) {
    mDirty |= IsLooping;
    d.isLooping = stream->readFlag();
  }
  if (stream->readFlag()) {
    mDirty |= Is3D;
    d.is3D = stream->readFlag();
  }
  if (stream->readFlag()) {
    mDirty |= ReferenceDistance;
    readRaw(stream, &d.referenceDistance);
  }
  if (stream->readFlag()) {
    mDirty |= MaxDistance;
    readRaw(stream, &d.maxDistance);
  }
  if (stream->readFlag()) {
    mDirty |= ConeInsideAngle;
    readRaw(stream, &d.coneInsideAngle);
  }
  if (stream->readFlag()) {
    mDirty |= ConeOutsideAngle;
    readRaw(stream, &d.coneOutsideAngle);
  }
  if (stream->readFlag()) {
    mDirty |= ConeOutsideVolume;
    readRaw(stream, &d.coneOutsideVolume);
  }
  if (stream->readFlag()) {
    mDirty |= ConeVector;
    readRaw(stream, &d.coneVector.x);
    readRaw(stream, &d.coneVector.y);
    readRaw(stream, &d.coneVector.z);
  }
  if (stream->readFlag()) {
    mDirty |= LoopCount;
    readRaw(stream, &d.loopCount);
  }
  if (stream->readFlag()) {
    mDirty |= MinLoopGap;
    readRaw(stream, &d.minLoopGap);
    // A negative gap would put the next play before the end of the current one, so it is cut to 0.
    if (d.minLoopGap < 0)
      d.minLoopGap = 0;
  }
  if (stream->readFlag()) {
    mDirty |= MaxLoopGap;
    readRaw(stream, &d.maxLoopGap);
    if (d.maxLoopGap < 0)
      d.maxLoopGap = 0;
  }
  if (stream->readFlag()) {
    mDirty |= AudioType;
    readRaw(stream, &d.type);
    // Compared as unsigned: a negative channel is refused like 32.
    if (U32(d.type) >= 32)
      d.type = 0;
  }
  if (stream->readFlag()) {
    mDirty |= OutsideAmbient;
    mOutsideAmbient = stream->readFlag();
  }
  U8 feedback = 0;
  if (stream->read(&feedback))
    mEnableVisualFeedback = feedback != 0;
  // On the first packet the sound waits for onAdd, which runs update itself.
  if (!initial)
    update();
}

// ---- The ghost's sound ------------------------------------------------------------------------------

AudioProfile* AudioEmitter::profile() const {
  // A ghost knows its profile by the received id, the server by the pointer its field holds.
  return isGhost() ? resolve<AudioProfile>(mProfileId) : mProfile;
}

AudioDescription* AudioEmitter::descriptionObject() const {
  return isGhost() ? resolve<AudioDescription>(mDescriptionId) : mDescriptionObject;
}

bool AudioEmitter::update() {
  // Done before the choice below, so a new count takes effect whether the source is rebuilt or
  // adjusted.
  if (mDirty & LoopCount)
    mLoopCounter = mDescription.loopCount;

  // These four decide what is played, so a change to one of them needs a new source.
  const U32 rebuildBits = Profile | Description | Filename | UseProfileDescription;
  bool rebuild = (mDirty & rebuildBits) != 0;
  // The channel, the 3D and loop switches, and the loop rows while looping, also need a new
  // source, but just when the embedded settings can be in use. Other changes, such as volume or
  // position, go to adjust without interrupting the sound.
  if (!rebuild && !mUseProfileDescription)
    rebuild = (mDescription.isLooping && (mDirty & LoopingBits)) ||
              (mDirty & (AudioType | Is3D | IsLooping));
  if (!rebuild)
    return adjust();

  alxStop(mHandle);
  mHandle = 0;
  AudioProfile* prof = profile();
  // On a ghost the id alone decides: an id that does not resolve still takes this branch and does
  // not fall back to the file name.
  if (mUseProfileDescription && (isGhost() ? mProfileId != 0 : prof != nullptr)) {
    mHandle = alxCreateSource(prof, &getTransform());
  } else {
    // The emitter's own file name wins; the profile's is used when that is null or empty.
    StringTableEntry file = hasName(mFileName) ? mFileName : (prof ? prof->mFilename : nullptr);
    if (!hasName(file)) {
      Con::errorf("AudioEmitter::update: invalid audio filename!");
      // mDirty is left set here and on the failure below, so the next update tries to build again.
      return false;
    }
    // A description object comes before the embedded settings, and its source is created without a
    // loop event.
    if (AudioDescription* desc = descriptionObject()) {
      mHandle = alxCreateSource(desc, file, &getTransform(), nullptr);
    } else if (!mDescription.isLooping) {
      mHandle = alxCreateSource(&mDescription, file, &getTransform(), nullptr);
    } else {
      // The two gaps may arrive in either order: a minimum of 500 and a maximum of 200 give lo 200
      // and hi 500.
      const S32 lo = getMax(getMin(mDescription.minLoopGap, mDescription.maxLoopGap), 0);
      const S32 hi = getMax(mDescription.minLoopGap, mDescription.maxLoopGap);
      // An endless loop without gaps is left to the device as one looping source, so no event is
      // needed.
      if (mDescription.loopCount == -1 && hi == 0) {
        mHandle = alxCreateSource(&mDescription, file, &getTransform(), nullptr);
      } else {
        // One play at a time: the next is scheduled after the play's length and a gap.
        Audio::Description once = mDescription;
        // Looping is switched off on a copy; mDescription must keep it, because processLoopEvent
        // stops the chain when it is false.
        once.isLooping = false;
        mHandle = alxCreateSource(&once, file, &getTransform(), nullptr);
        U32 length = 0;
        Resource<AudioBuffer> buffer = AudioBuffer::find(file);
        // A file not read yet is read now: without its length the loop would end here.
        if (bool(buffer) && !buffer->loading)
          length = alxGetWaveLen(buffer->getALBuffer());
        Audio::releaseBuffer(buffer);
        // With no length known, no next play is scheduled.
        if (length) {
          // Summed wide and capped: received gaps near 2^31 must not wrap the delay round to
          // "now", which would replay the sound without end within one sim step.
          const U64 wide = U64(length) + U64(lo) + U64(MathUtils::qvRandom.randI(lo, hi));
          const U32 delay = U32(wide < kMaxLoopDelayMs ? wide : kMaxLoopDelayMs);
          // An update may arrive while a play is still pending. Cancelling that event first keeps
          // a single chain running; otherwise each rebuild would add another.
          if (mEventId)
            Sim::cancelEvent(mEventId);
          mEventId = 0;
          if (isProperlyAdded())
            mEventId = Sim::postEvent(this, new AudioEmitterLoopEvent, Sim::getCurrentTime() + delay);
          if (!mHandle)
            return true;  // the next play is already due
        }
      }
    }
  }
  if (!mHandle) {
    Con::errorf("AudioEmitter::update: failed to create source!");
    return false;
  }
  alxPlay(mHandle);
  // Cleared after a successful start, as the source now reflects every pending change.
  mDirty = 0;
  return true;
}

bool AudioEmitter::adjust() {
  // With no source there is nothing to adjust, and this counts as success. The bits stay set for a
  // later update.
  if (!mHandle)
    return true;
  if (mDirty & Transform) {
    const MatrixF& mat = getTransform();
    const Point3F pos = mat.getPosition();
    Point3F dir;
    mat.getColumn(1, &dir);
    alxSource3f(mHandle, AL_POSITION, pos.x, pos.y, pos.z);
    alxSource3f(mHandle, AL_DIRECTION, dir.x, dir.y, dir.z);
  }
  // The settings are chosen in the same order as in update: profile, description object, embedded.
  // Changing the order in one place would adjust a source with values it was not built from.
  const Audio::Description* d = &mDescription;
  AudioProfile* prof = profile();
  if (mUseProfileDescription && prof) {
    d = prof->getDescription();
    if (!d)
      return true;
  } else if (AudioDescription* desc = descriptionObject()) {
    d = desc->getDescription();
  }
  if (mDirty & Volume)
    alxSourcef(mHandle, AL_GAIN_LINEAR, d->volume);
  // Either distance changing sends both, so the device gets them as a pair.
  if (mDirty & (ReferenceDistance | MaxDistance)) {
    alxSourcef(mHandle, AL_REFERENCE_DISTANCE, d->referenceDistance);
    alxSourcef(mHandle, AL_MAX_DISTANCE, d->maxDistance);
  }
  if (mDirty & ConeInsideAngle)
    alxSourcei(mHandle, AL_CONE_INNER_ANGLE, d->coneInsideAngle);
  if (mDirty & ConeOutsideAngle)
    alxSourcei(mHandle, AL_CONE_OUTER_ANGLE, d->coneOutsideAngle);
  if (mDirty & ConeOutsideVolume)
    alxSourcef(mHandle, AL_CONE_OUTER_GAIN, d->coneOutsideVolume);
  mDirty = 0;
  return true;
}

void AudioEmitter::processLoopEvent() {
  // A count that has reached 0 ends the chain. A count of -1 is not lowered below, so it repeats
  // without end.
  if (mLoopCounter == 0)
    return;
  if (mLoopCounter > 0)
    mLoopCounter--;
  // A profile brings its own settings, so the emitter does not repeat it by events.
  if (mUseProfileDescription && mProfileId)
    return;
  if (!mDescription.isLooping)
    return;
  // The same distinction as in update: an endless loop with no gap is repeated by the device, and
  // an event for it has nothing to do.
  const S32 longest = getMax(mDescription.minLoopGap, mDescription.maxLoopGap);
  if (!(mDescription.loopCount > 0 || longest != 0))
    return;
  const U32 source = alxFindSource(mHandle);
  // 0xFFFFFFFF means that the handle has no device source, so nothing can still be playing and the
  // next play starts at once.
  if (source != 0xFFFFFFFFu) {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) {
      mEventId = Sim::postEvent(this, new AudioEmitterLoopEvent, Sim::getCurrentTime() + kRecheckMs);
      return;
    }
  }
  mEventId = 0;
  // These bits force update to build a new source instead of adjusting the finished one. LoopCount
  // is left out, because it would reload mLoopCounter and the chain would not end.
  mDirty |= Profile | Description | Filename;
  update();
}
