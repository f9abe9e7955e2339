// The four audio datablocks, their field checks and network forms, and the four datablock
// pointer console types.
#include "sound/audioDataBlock.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "console/simBase.h"
#include "core/bitStream.h"
#include "math/mMathFn.h"
#include "math/mathTypes.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "sound/device/wiial.h"

IMPLEMENT_CO_DATABLOCK_V1(AudioDescription);
IMPLEMENT_CO_DATABLOCK_V1(AudioProfile);
IMPLEMENT_CO_DATABLOCK_V1(AudioEnvironment);
IMPLEMENT_CO_DATABLOCK_V1(AudioSampleEnvironment);

namespace {

// Null until setFilesDownloadedQuery installs a function, so AudioProfile::preload tests the
// pointer before calling it and takes null as "no files downloaded".
bool (*sFilesDownloaded)() = nullptr;

// ---- Encodings ------------------------------------------------------------------------------------

void writeOffset(BitStream* s, S32 value, S32 bits, S32 lo) { s->writeInt(value - lo, bits); }
// Must be given the same bits and lo as writeOffset. With 14 bits and lo -10000, a value of -2500
// travels as 7500 and comes back as -2500; the 14 bits reach from -10000 to 6383.
S32 readOffset(BitStream* s, S32 bits, S32 lo) { return s->readInt(bits) + lo; }

// Maps lo..hi linearly onto the whole codes 0 to 2^bits - 1. The clamping comes first, so that the
// code fits in the bits given to writeInt.
void writeRanged(BitStream* s, F32 value, S32 bits, F32 lo, F32 hi) {
  if (value > hi)
    value = hi;
  // Written as a negated comparison so that a NaN, for which every comparison is false, also
  // becomes lo instead of reaching the integer cast.
  if (!(value > lo))
    value = lo;
  const F32 steps = F32((1u << bits) - 1);
  // The cast truncates, so a value comes back at or slightly below what was sent. For 1.0 in 0..2
  // with 9 bits, 0.5 * 511 = 255.5 is sent as 255 and read back as about 0.998.
  s->writeInt(S32((value - lo) / (hi - lo) * steps), bits);
}
// Divides by the same step count as writeRanged, so code 0 gives lo and the highest code gives hi.
// A different range or width on the two sides would still read, but give wrong values.
F32 readRanged(BitStream* s, S32 bits, F32 lo, F32 hi) {
  const F32 steps = F32((1u << bits) - 1);
  return lo + (hi - lo) * F32(s->readInt(bits)) / steps;
}

// A field of a table-packed datablock: an S32 (Offset, Uint) or an F32 (Ranged) member.
template <class T> void packFields(BitStream* s, T* object, const PackedField* f) {
  // The entry with bits 0 is the only stop: a table without it would be read past its end.
  for (; f->bits; f++) {
    // The offset counts bytes from the start of T, so the table must have been built with Offset
    // for that same class.
    void* member = reinterpret_cast<U8*>(object) + f->offset;
    // The kind also fixes the member's C++ type: RangedFloat entries must name an F32 and the
    // other two kinds an S32, since the cast through void* checks nothing. For UnsignedInt the
    // table's lo is ignored and 0 is used.
    if (f->kind == PackedField::RangedFloat)
      writeRanged(s, *static_cast<F32*>(member), f->bits, f->lo, f->hi);
    else
      writeOffset(s, *static_cast<S32*>(member), f->bits,
                  f->kind == PackedField::OffsetInt ? S32(f->lo) : 0);
  }
}
// Walks the same table in the same order as packFields. Nothing in the stream names the fields, so
// the order, widths and ranges of a table are the network format, and both ends need the same
// table.
template <class T> void unpackFields(BitStream* s, T* object, const PackedField* f) {
  for (; f->bits; f++) {
    void* member = reinterpret_cast<U8*>(object) + f->offset;
    if (f->kind == PackedField::RangedFloat)
      *static_cast<F32*>(member) = readRanged(s, f->bits, f->lo, f->hi);
    else
      *static_cast<S32*>(member) =
          readOffset(s, f->bits, f->kind == PackedField::OffsetInt ? S32(f->lo) : 0);
  }
}

// The overload is picked by the member's type, so S32 and F32 members are packed by the same call.
// Changing the type of a member packed this way changes what is sent for it.
void writeRaw(BitStream* s, S32 v) { s->write(v); }
void writeRaw(BitStream* s, F32 v) { s->write(v); }
void readRaw(BitStream* s, S32* v) { s->read(v); }
void readRaw(BitStream* s, F32* v) { s->read(v); }

// A null object costs one clear bit. Otherwise the id follows relative to FirstDataBlockId, so id
// 12 with a first id of 3 is sent as 9, and ten bits cover ids 3 to 1026.
void writeId(BitStream* s, SimObject* object) {
  if (s->writeFlag(object != nullptr))
    writeOffset(s, S32(object->getId()), 10, S32(FirstDataBlockId));
}
// The id read (0 when the flag is clear).
U32 readId(BitStream* s) {
  // 0 can stand for "no object" because a sent id reads back as FirstDataBlockId or higher.
  return s->readFlag() ? U32(readOffset(s, 10, S32(FirstDataBlockId))) : 0;
}

}  // namespace

// These start as the constant -1, set before any constructor in this file runs. The
// initPersistFields functions pass the ids on to addField, so an id must have its real value by
// the time the fields are registered.
S32 TypeAudioProfilePtr = -1;
S32 TypeAudioDescriptionPtr = -1;
S32 TypeAudioEnvironmentPtr = -1;
S32 TypeAudioSampleEnvironmentPtr = -1;
static DataBlockPtrType<AudioProfile> sTypeProfile(&TypeAudioProfilePtr, "TypeAudioProfilePtr",
                                                   "AudioProfile");
static DataBlockPtrType<AudioDescription> sTypeDescription(&TypeAudioDescriptionPtr,
                                                           "TypeAudioDescriptionPtr",
                                                           "AudioDescription");
static DataBlockPtrType<AudioSampleEnvironment> sTypeSampleEnvironment(
    &TypeAudioSampleEnvironmentPtr, "TypeAudioSampleEnvironmentPtr", "AudioSampleEnvironment");
static DataBlockPtrType<AudioEnvironment> sTypeEnvironment(&TypeAudioEnvironmentPtr,
                                                           "TypeAudioEnvironmentPtr",
                                                           "AudioEnvironment");

namespace Audio {

void releaseBuffer(Resource<AudioBuffer>& buffer) {
  // The pointer is taken before unlock because the lock count has to be examined after this handle
  // has let go.
  ResourceObject* obj = buffer.getObject();
  buffer.unlock();
  // An empty handle gives a null object and purges nothing. If another holder's lock remains, the
  // file stays loaded, and the last holder to come through here purges it.
  if (obj && ResourceManager && obj->lockCount == 0)
    ResourceManager->purge(obj);
}

// Only the pointer is kept, and the function is asked again at each client preload, so the answer
// may change over time. Passing null goes back to the unset state.
void setFilesDownloadedQuery(bool (*query)()) { sFilesDownloaded = query; }

}  // namespace Audio

// ---- AudioDescription -----------------------------------------------------------------------------

Audio::Description Audio::defaultPlaySettings() {
  // The empty braces matter: isLooping, isStreaming and is3D are not assigned below and get their
  // false from here.
  Audio::Description d{};
  d.volume = 1.0f;
  d.priority = 0.0f;
  d.referenceDistance = 1.0f;
  d.maxDistance = 100.0f;
  d.coneInsideAngle = 360;
  d.coneOutsideAngle = 360;
  d.coneOutsideVolume = 1.0f;
  d.coneVector.set(0.0f, 0.0f, 1.0f);
  d.environmentLevel = 0.0f;
  d.loopCount = -1;
  d.minLoopGap = 0;
  d.maxLoopGap = 0;
  d.type = 0;
  d.wiimote = false;
  return d;
}

AudioDescription::AudioDescription() { mDescription = Audio::defaultPlaySettings(); }

AudioDescription::~AudioDescription() = default;

// The fields lead straight into the nested mDescription, so script values land there as written;
// onAdd brings them into range afterwards.
void AudioDescription::initPersistFields() {
  Parent::initPersistFields();
  typedef AudioDescription D;
  addField("volume", TypeF32, Offset(mDescription.volume, D));
  addField("priority", TypeF32, Offset(mDescription.priority, D));
  addField("isLooping", TypeBool, Offset(mDescription.isLooping, D));
  addField("isStreaming", TypeBool, Offset(mDescription.isStreaming, D));
  addField("is3D", TypeBool, Offset(mDescription.is3D, D));
  addField("referenceDistance", TypeF32, Offset(mDescription.referenceDistance, D));
  addField("maxDistance", TypeF32, Offset(mDescription.maxDistance, D));
  addField("coneInsideAngle", TypeS32, Offset(mDescription.coneInsideAngle, D));
  addField("coneOutsideAngle", TypeS32, Offset(mDescription.coneOutsideAngle, D));
  addField("coneOutsideVolume", TypeF32, Offset(mDescription.coneOutsideVolume, D));
  addField("coneVector", TypePoint3F, Offset(mDescription.coneVector, D));
  addField("environmentLevel", TypeF32, Offset(mDescription.environmentLevel, D));
  addField("loopCount", TypeS32, Offset(mDescription.loopCount, D));
  addField("minLoopGap", TypeS32, Offset(mDescription.minLoopGap, D));
  addField("maxLoopGap", TypeS32, Offset(mDescription.maxLoopGap, D));
  addField("type", TypeS32, Offset(mDescription.type, D));
  addField("wiimote", TypeBool, Offset(mDescription.wiimote, D));
}

bool AudioDescription::onAdd() {
  if (!Parent::onAdd())
    return false;
  Audio::Description& d = mDescription;
  Audio::correctPlaySettings(&d);
  // The level is clamped only for 3D sounds, which matches packData: a 2D description never sends
  // it.
  if (d.is3D)
    d.environmentLevel = mClampF(d.environmentLevel, 0.0f, 1.0f);
  // Compared as unsigned, so that a negative channel is refused like 32.
  if (U32(d.type) >= 32)
    d.type = 0;
  return true;
}

void Audio::correctPlaySettings(Audio::Description* settings) {
  Audio::Description& d = *settings;
  d.volume = mClampF(d.volume, 0.0f, 1.0f);
  if (d.loopCount < -1)
    d.loopCount = -1;
  // The shorter gap wins over a longer one set too low: a minimum of 500 with a maximum of 200
  // gives 500 and 500.
  if (d.maxLoopGap < d.minLoopGap)
    d.maxLoopGap = d.minLoopGap;
  if (d.minLoopGap > d.maxLoopGap)
    d.minLoopGap = d.maxLoopGap;
  if (d.minLoopGap < 0)
    d.minLoopGap = 0;
  // For a 2D sound the distances and cone values stay exactly as given, even if out of range.
  if (d.is3D) {
    if (d.referenceDistance < 0.0f)
      d.referenceDistance = 0.0f;
    // Runs after the reference distance is corrected and also separates equal distances: 20 and 20
    // become 20 and 20.01, while -5 and -1 become 0 and 0.01.
    if (d.maxDistance <= d.referenceDistance)
      d.maxDistance = d.referenceDistance + 0.01f;
    // The inside angle is settled first because it is the lower bound of the outside one. Inside
    // 400 with outside 90 ends as 360 and 360. The outside angle needs no check against 0, since
    // it is raised to an inside angle that is already at least 0.
    d.coneInsideAngle = mClamp(d.coneInsideAngle, 0, 360);
    if (d.coneOutsideAngle > 360)
      d.coneOutsideAngle = 360;
    if (d.coneOutsideAngle < d.coneInsideAngle)
      d.coneOutsideAngle = d.coneInsideAngle;
    d.coneOutsideVolume = mClampF(d.coneOutsideVolume, 0.0f, 1.0f);
    // packData sends this vector with writeNormalVector, which carries a direction and not a
    // length.
    d.coneVector.normalize();
  }
}

// The order of writes here is the format unpackData relies on; a value added, moved or resized in
// one must change in the other in the same way.
void AudioDescription::packData(BitStream* stream) {
  Parent::packData(stream);
  const Audio::Description& d = mDescription;
  stream->writeFloat(d.volume, 6);
  stream->writeFloat(d.priority, 6);
  // writeFlag returns the flag it wrote, so the same test decides what is sent here and, through
  // readFlag, what is read on the other side.
  if (stream->writeFlag(d.isLooping)) {
    writeRaw(stream, d.loopCount);
    writeRaw(stream, d.minLoopGap);
    writeRaw(stream, d.maxLoopGap);
  }
  stream->writeFlag(d.isStreaming);
  if (stream->writeFlag(d.is3D)) {
    writeRaw(stream, d.referenceDistance);
    writeRaw(stream, d.maxDistance);
    // Nine bits hold 0 to 511, enough for the 0 to 360 that correctPlaySettings leaves in both
    // angles of a 3D sound.
    stream->writeInt(d.coneInsideAngle, 9);
    stream->writeInt(d.coneOutsideAngle, 9);
    stream->writeFloat(d.coneOutsideVolume, 6);
    stream->writeNormalVector(d.coneVector, 8);
    writeRaw(stream, d.environmentLevel);
  }
  stream->writeInt(d.type, 3);
  stream->writeFlag(d.wiimote);
}

void AudioDescription::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  Audio::Description& d = mDescription;
  d.volume = stream->readFloat(6);
  d.priority = stream->readFloat(6);
  d.isLooping = stream->readFlag();
  // With the flag clear, a newly constructed receiver keeps loop count -1 and gaps of 0 from
  // defaultPlaySettings, whatever the sender had.
  if (d.isLooping) {
    readRaw(stream, &d.loopCount);
    readRaw(stream, &d.minLoopGap);
    readRaw(stream, &d.maxLoopGap);
  }
  d.isStreaming = stream->readFlag();
  d.is3D = stream->readFlag();
  // For a 2D sound a newly constructed receiver likewise keeps distances 1 and 100 and both cone
  // angles at 360.
  if (d.is3D) {
    readRaw(stream, &d.referenceDistance);
    readRaw(stream, &d.maxDistance);
    d.coneInsideAngle = stream->readInt(9);
    d.coneOutsideAngle = stream->readInt(9);
    d.coneOutsideVolume = stream->readFloat(6);
    stream->readNormalVector(&d.coneVector, 8);
    readRaw(stream, &d.environmentLevel);
  }
  d.type = stream->readInt(3);
  d.wiimote = stream->readFlag();
}

// ---- AudioProfile ---------------------------------------------------------------------------------

AudioProfile::AudioProfile() = default;

AudioProfile::~AudioProfile() { Audio::releaseBuffer(mBuffer); }

void AudioProfile::initPersistFields() {
  Parent::initPersistFields();
  addField("filename", TypeFilename, Offset(mFilename, AudioProfile));
  addField("description", TypeAudioDescriptionPtr, Offset(mDescriptionObject, AudioProfile));
  addField("environment", TypeAudioSampleEnvironmentPtr, Offset(mSampleEnvironment, AudioProfile));
  addField("preload", TypeBool, Offset(mPreload, AudioProfile));
}

bool AudioProfile::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Second attempt at the lookup made in unpackData, for a description that did not exist yet when
  // the profile was read. mDescriptionId has no script field, so it is 0 for a profile made by
  // script. An id belonging to another class gives null through dynamic_cast.
  if (!mDescriptionObject && mDescriptionId != 0)
    mDescriptionObject = dynamic_cast<AudioDescription*>(Sim::findObject(mDescriptionId));
  // A profile with a datablock id is sent to clients with its description as a short datablock id,
  // which an ordinary object's id does not fit, so that pair is refused. A profile outside the
  // datablock ids may use any description, and a missing description passes.
  if (SimDataBlock::isDataBlockId(getId()) && mDescriptionObject &&
      !SimDataBlock::isDataBlockId(mDescriptionObject->getId())) {
    Con::errorf("AudioProfile: data dataBlock not networkable (use datablock to create).");
    return false;
  }
  // Nothing is loaded without a current device context, as there would be no device to hold the
  // sound. The name is tested for null and then for empty, which is what a profile received
  // without a file name has.
  if (mPreload && mFilename && mFilename[0] && alcGetCurrentContext()) {
    mBuffer = AudioBuffer::find(mFilename);
    // getALBuffer reads and decodes the file now, so adding a preloaded profile waits for the
    // disc. Its result is not looked at: a missing or bad file leaves the profile added, only
    // without a ready sound.
    if (bool(mBuffer))
      mBuffer->getALBuffer();
  }
  return true;
}

bool AudioProfile::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // Servers skip the sound altogether. A client whose connection downloaded no files also succeeds
  // here, without taking a buffer.
  if (!server && sFilesDownloaded && sFilesDownloaded()) {
    // find only locks the resource; the decoding is left to a later getALBuffer or asynchronous
    // load. When none of the candidate files is known, the preload fails.
    mBuffer = AudioBuffer::find(mFilename);
    if (!bool(mBuffer))
      return false;
  }
  return true;
}

void AudioProfile::packData(BitStream* stream) {
  Parent::packData(stream);
  writeId(stream, mDescriptionObject);
  writeId(stream, mSampleEnvironment);
  stream->writeFlag(mPreload);
  // The empty string stands in for a null name, so writeString is never handed a null pointer.
  stream->writeString(mFilename ? mFilename : "", 255);
}

void AudioProfile::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  // The id is kept as well as the pointer, because the lookup below may come too early and onAdd
  // then needs it again.
  mDescriptionId = readId(stream);
  // Unlike the optional values of AudioDescription, a clear flag overwrites the receiver's old
  // value: the pointer becomes null.
  mDescriptionObject =
      mDescriptionId ? dynamic_cast<AudioDescription*>(Sim::findObject(mDescriptionId)) : nullptr;
  const U32 environmentId = readId(stream);
  mSampleEnvironment =
      environmentId ? dynamic_cast<AudioSampleEnvironment*>(Sim::findObject(environmentId))
                    : nullptr;
  mPreload = stream->readFlag();
  // The name is read as a string table entry, the kind of pointer mFilename holds, so the profile
  // neither copies nor frees it.
  mFilename = stream->readSTString();
}

// ---- AudioEnvironment -----------------------------------------------------------------------------

namespace {
// The numbers travel as they are in AudioEnvironment's packed form, so renumbering a preset
// changes the meaning of what is sent. Five bits leave room for values up to 31.
const EnumTable::Enums kRoomEnums[] = {
    {0, "GENERIC"},     {1, "PADDEDCELL"},      {2, "ROOM"},          {3, "BATHROOM"},
    {4, "LIVINGROOM"},  {5, "STONEROOM"},       {6, "AUDITORIUM"},    {7, "CONCERTHALL"},
    {8, "CAVE"},        {9, "ARENA"},           {10, "HANGAR"},       {11, "CARPETEDHALLWAY"},
    {12, "HALLWAY"},    {13, "STONECORRIDOR"},  {14, "ALLEY"},        {15, "FOREST"},
    {16, "CITY"},       {17, "MOUNTAINS"},      {18, "QUARRY"},       {19, "PLAIN"},
    {20, "PARKINGLOT"}, {21, "SEWERPIPE"},      {22, "UNDERWATER"},   {23, "DRUGGED"},
    {24, "DIZZY"},      {25, "PSYCHOTIC"}};
}  // namespace

// The count must equal the number of rows above and be changed along with them.
const EnumTable gAudioEnvironmentRoomTypes(26, kRoomEnums);

AudioEnvironment::AudioEnvironment() = default;
AudioEnvironment::~AudioEnvironment() = default;

void AudioEnvironment::initPersistFields() {
  Parent::initPersistFields();
  typedef AudioEnvironment E;
  addField("useRoom", TypeBool, Offset(mUseRoom, E));
  // The table turns the preset's name into its number, so "CAVE" stores 8 in mRoom.
  addField("room", TypeEnum, Offset(mRoom, E), 1, &gAudioEnvironmentRoomTypes);
  addField("roomHF", TypeS32, Offset(mRoomHF, E));
  addField("reflections", TypeS32, Offset(mReflections, E));
  addField("reverb", TypeS32, Offset(mReverb, E));
  addField("roomRolloffFactor", TypeF32, Offset(mRoomRolloffFactor, E));
  addField("decayTime", TypeF32, Offset(mDecayTime, E));
  addField("decayHFRatio", TypeF32, Offset(mDecayHFRatio, E));
  addField("reflectionsDelay", TypeF32, Offset(mReflectionsDelay, E));
  addField("reverbDelay", TypeF32, Offset(mReverbDelay, E));
  addField("roomVolume", TypeS32, Offset(mRoomVolume, E));
  addField("effectVolume", TypeF32, Offset(mEffectVolume, E));
  addField("damping", TypeF32, Offset(mDamping, E));
  addField("environmentSize", TypeF32, Offset(mEnvironmentSize, E));
  addField("environmentDiffusion", TypeF32, Offset(mEnvironmentDiffusion, E));
  addField("airAbsorption", TypeF32, Offset(mAirAbsorption, E));
  addField("flags", TypeS32, Offset(mFlags, E));
}

// The detailed parameters, in the order they travel after the clear useRoom flag.
const PackedField AudioEnvironment::kDetail[16] = {
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mRoomHF, AudioEnvironment)},
    {PackedField::OffsetInt, 15, -10000, 0, Offset(mReflections, AudioEnvironment)},
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mReverb, AudioEnvironment)},
    {PackedField::RangedFloat, 8, 0.1f, 10.0f, Offset(mRoomRolloffFactor, AudioEnvironment)},
    {PackedField::RangedFloat, 8, 0.1f, 20.0f, Offset(mDecayTime, AudioEnvironment)},
    {PackedField::RangedFloat, 8, 0.1f, 20.0f, Offset(mDecayHFRatio, AudioEnvironment)},
    {PackedField::RangedFloat, 9, 0.0f, 0.3f, Offset(mReflectionsDelay, AudioEnvironment)},
    {PackedField::RangedFloat, 7, 0.0f, 0.1f, Offset(mReverbDelay, AudioEnvironment)},
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mRoomVolume, AudioEnvironment)},
    {PackedField::RangedFloat, 8, 0.0f, 1.0f, Offset(mEffectVolume, AudioEnvironment)},
    {PackedField::RangedFloat, 9, 0.0f, 2.0f, Offset(mDamping, AudioEnvironment)},
    {PackedField::RangedFloat, 10, 1.0f, 100.0f, Offset(mEnvironmentSize, AudioEnvironment)},
    {PackedField::RangedFloat, 8, 0.0f, 1.0f, Offset(mEnvironmentDiffusion, AudioEnvironment)},
    {PackedField::RangedFloat, 10, -100.0f, 0.0f, Offset(mAirAbsorption, AudioEnvironment)},
    {PackedField::UnsignedInt, 6, 0, 0, Offset(mFlags, AudioEnvironment)},
    {PackedField::UnsignedInt, 0, 0, 0, 0},  // end
};

// Sends either the preset or the detailed parameters, never both. In the detailed form small
// losses are normal: a decay time of 5 in 0.1..20 with 8 bits becomes code 62 and arrives as about
// 4.94.
void AudioEnvironment::packData(BitStream* s) {
  Parent::packData(s);
  if (s->writeFlag(mUseRoom))
    s->writeInt(mRoom, 5);
  else
    packFields(s, this, kDetail);
}

void AudioEnvironment::unpackData(BitStream* s) {
  Parent::unpackData(s);
  // Read into the member first, since it decides which half follows. The other half keeps the
  // values the receiver already had.
  mUseRoom = s->readFlag();
  if (mUseRoom)
    mRoom = s->readInt(5);
  else
    unpackFields(s, this, kDetail);
}

// ---- AudioSampleEnvironment -----------------------------------------------------------------------

AudioSampleEnvironment::AudioSampleEnvironment() = default;
AudioSampleEnvironment::~AudioSampleEnvironment() = default;

void AudioSampleEnvironment::initPersistFields() {
  Parent::initPersistFields();
  typedef AudioSampleEnvironment E;
  addField("direct", TypeS32, Offset(mDirect, E));
  addField("directHF", TypeS32, Offset(mDirectHF, E));
  addField("room", TypeS32, Offset(mRoom, E));
  addField("obstruction", TypeF32, Offset(mObstruction, E));
  addField("obstructionLFRatio", TypeF32, Offset(mObstructionLFRatio, E));
  addField("occlusion", TypeF32, Offset(mOcclusion, E));
  addField("occlusionLFRatio", TypeF32, Offset(mOcclusionLFRatio, E));
  addField("occlusionRoomRatio", TypeF32, Offset(mOcclusionRoomRatio, E));
  addField("roomRolloff", TypeF32, Offset(mRoomRolloff, E));
  addField("airAbsorption", TypeF32, Offset(mAirAbsorption, E));
  addField("outsideVolumeHF", TypeS32, Offset(mOutsideVolumeHF, E));
  addField("flags", TypeS32, Offset(mFlags, E));
}

const PackedField AudioSampleEnvironment::kFields[14] = {
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mDirect, AudioSampleEnvironment)},
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mDirectHF, AudioSampleEnvironment)},
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mRoom, AudioSampleEnvironment)},
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mRoomHF, AudioSampleEnvironment)},
    {PackedField::RangedFloat, 9, 0.0f, 1.0f, Offset(mObstruction, AudioSampleEnvironment)},
    {PackedField::RangedFloat, 8, 0.0f, 1.0f, Offset(mObstructionLFRatio, AudioSampleEnvironment)},
    {PackedField::RangedFloat, 9, 0.0f, 1.0f, Offset(mOcclusion, AudioSampleEnvironment)},
    {PackedField::RangedFloat, 8, 0.0f, 1.0f, Offset(mOcclusionLFRatio, AudioSampleEnvironment)},
    {PackedField::RangedFloat, 9, 0.0f, 10.0f, Offset(mOcclusionRoomRatio, AudioSampleEnvironment)},
    {PackedField::RangedFloat, 9, 0.0f, 10.0f, Offset(mRoomRolloff, AudioSampleEnvironment)},
    {PackedField::RangedFloat, 9, 0.0f, 10.0f, Offset(mAirAbsorption, AudioSampleEnvironment)},
    {PackedField::OffsetInt, 14, -10000, 0, Offset(mOutsideVolumeHF, AudioSampleEnvironment)},
    {PackedField::UnsignedInt, 3, 0, 0, Offset(mFlags, AudioSampleEnvironment)},
    {PackedField::UnsignedInt, 0, 0, 0, 0},  // end
};

// With no flags or conditions, each object sends the same 134 bits after the parent's data,
// whatever its values.
void AudioSampleEnvironment::packData(BitStream* s) {
  Parent::packData(s);
  packFields(s, this, kFields);
}

// Every member in the table is overwritten, so nothing of the receiver's earlier values in them
// survives.
void AudioSampleEnvironment::unpackData(BitStream* s) {
  Parent::unpackData(s);
  unpackFields(s, this, kFields);
}
