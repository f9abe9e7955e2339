// ShapeBaseImageData: fields, name resolution, preload and the datablock packet (shapeImage.h).
#include "game/objects/shapeImage.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "game/objects/shapeBase.h"
#include "math/mQuat.h"
#include "math/mathTypes.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audioDataBlock.h"

// Describes an image mounted on a ShapeBase, including the table of states it moves through.
// Script fills parallel per-state arrays; onAdd turns them into the records of state[], changing
// state names into indices. preload then loads the shape and finds its nodes and sequences, and
// packData sends the finished records. On a client, unpackData fills state[] directly and sets
// statesLoaded, which makes onAdd keep the received records. References to other datablocks travel
// as ids and become pointers in the client's preload.
IMPLEMENT_CO_DATABLOCK_V1(ShapeBaseImageData);

S32 TypeShapeBaseImageDataPtr = -1;
static DataBlockPtrType<ShapeBaseImageData> sTypeImage(&TypeShapeBaseImageDataPtr,
                                                       "TypeShapeBaseImageDataPtr",
                                                       "ShapeBaseImageData");

namespace {

// These texts are the values a script may write, and they differ from the enumerator names in
// places: "Empty" stands for NotLoaded.
const EnumTable::Enums kLoadedEnums[] = {
    {ShapeBaseImageData::StateData::IgnoreLoaded, "Ignore"},
    {ShapeBaseImageData::StateData::Loaded, "Loaded"},
    {ShapeBaseImageData::StateData::NotLoaded, "Empty"},
};
// A new value here must also fit in NumSpinBits, the width packData and unpackData use for it.
const EnumTable::Enums kSpinEnums[] = {
    {ShapeBaseImageData::StateData::IgnoreSpin, "Ignore"},
    {ShapeBaseImageData::StateData::NoSpin, "Stop"},
    {ShapeBaseImageData::StateData::SpinUp, "SpinUp"},
    {ShapeBaseImageData::StateData::SpinDown, "SpinDown"},
    {ShapeBaseImageData::StateData::FullSpin, "FullSpeed"},
};
const EnumTable::Enums kRecoilEnums[] = {
    {ShapeBaseImageData::StateData::NoRecoil, "NoRecoil"},
    {ShapeBaseImageData::StateData::LightRecoil, "LightRecoil"},
    {ShapeBaseImageData::StateData::MediumRecoil, "MediumRecoil"},
    {ShapeBaseImageData::StateData::HeavyRecoil, "HeavyRecoil"},
};
// The light type travels as a ranged value from 0 to 3, so a fifth type would need a wider range
// in packData and unpackData as well.
const EnumTable::Enums kLightEnums[] = {
    {ShapeBaseImageData::NoLight, "NoLight"},
    {ShapeBaseImageData::ConstantLight, "ConstantLight"},
    {ShapeBaseImageData::PulsingLight, "PulsingLight"},
    {ShapeBaseImageData::WeaponFireLight, "WeaponFireLight"},
};

// Seven bits give each colour channel at most 128 levels, so a received colour can differ slightly
// from the one sent.
constexpr U32 kLightColorBits = 7;
// Used signed, so a sequence index must not exceed 32767.
constexpr U32 kSequenceBits = 16;

bool hasText(const char* s) { return s && s[0]; }

// Compares exactly, with no tolerance: an element off by a rounding error makes the matrix count
// as a real offset, which is then sent in full.
bool isIdentity(const MatrixF& m) {
  const MatrixF id(true);
  for (U32 i = 0; i < 16; i++)
    if (m[i] != id[i])
      return false;
  return true;
}

// Writes a flag and then the id relative to FirstDataBlockId, so the block with id
// FirstDataBlockId + 5 sends 5. The held id serves when there is no pointer, as on a copy that was
// itself received. An id of 0 means no reference and sends the flag alone.
void packRef(BitStream* s, SimObject* block, U32 heldId) {
  const U32 id = block ? block->getId() : heldId;
  if (s->writeFlag(id != 0))
    s->writeInt(S32(id - FirstDataBlockId), DataBlockIdBits);
}

// Reads only the number; the caller must have read packRef's flag first and found it set.
U32 unpackRef(BitStream* s) {
  return U32(s->readInt(DataBlockIdBits)) + FirstDataBlockId;
}

// An id of 0 gives null silently. An id that finds nothing, or an object of another type, logs the
// error and also gives null, and preload carries on without the block.
template <class T> T* resolve(U32 id, const char* error) {
  if (id == 0)
    return nullptr;
  T* block = dynamic_cast<T*>(Sim::findObject(id));
  if (!block)
    Con::errorf(ConsoleLogEntry::General, "%s", error);
  return block;
}

// The emitter datablocks are the particle emitters' (above this layer): found through their hook.
ParticleEmitterData* resolveEmitter(U32 id) {
  // There is no test for 0 as in resolve, so the caller checks the id before calling.
  ParticleEmitterData* block = EffectHooks::asEmitterData(Sim::findObject(id));
  if (!block)
    Con::errorf(ConsoleLogEntry::General, "Error, unable to load emitter for image datablock");
  return block;
}

}  // namespace

// The counts are written by hand and must match the arrays above: 3, 5, 4 and 4 entries.
EnumTable EnumLoadedState(3, kLoadedEnums);
EnumTable EnumSpinState(5, kSpinEnums);
EnumTable EnumRecoilState(4, kRecoilEnums);
EnumTable gImageLightTypeTable(4, kLightEnums);

// The common reference for the packet: packData leaves out values equal to these and unpackData
// puts them back, so both ends must be built with the same defaults.
const ShapeBaseImageData::StateData gDefaultStateData;

namespace {
// A distinct address that is no datablock: the pending image of a slot with nothing pending.
ShapeBaseImageData* invalidImageAddress() {
  static char marker;
  return reinterpret_cast<ShapeBaseImageData*>(&marker);
}
}  // namespace
// For comparison only. Behind the address lies a single char, so it must not be dereferenced.
ShapeBaseImageData* const InvalidImagePtr = invalidImageAddress();

// Sets what a state has when the script leaves a field out; onAdd copies these values into the
// records. Field values from the script come later and overwrite them.
ShapeBaseImageData::ShapeBaseImageData() {
  mountOffset.identity();
  eyeOffset.identity();
  mountTransform.identity();
  // Brings only the built-in direction to unit length; a direction set later by the script is
  // stored as given.
  shellExitDir.normalize();
  for (U32 i = 0; i < MaxStates; i++) {
    stateTimeoutValue[i] = 0;
    stateWaitForTimeout[i] = true;
    stateFire[i] = false;
    stateEjectShell[i] = false;
    stateEnergyDrain[i] = 0;
    stateAllowImageChange[i] = true;
    stateScaleAnimation[i] = true;
    stateDirection[i] = true;
    stateLoaded[i] = StateData::IgnoreLoaded;
    stateSpin[i] = StateData::IgnoreSpin;
    stateRecoil[i] = StateData::NoRecoil;
    stateSequenceRandomFlash[i] = false;
    stateIgnoreLoadedForReady[i] = false;
    stateEmitterTime[i] = 0;
  }
}

ShapeBaseImageData::~ShapeBaseImageData() = default;

void ShapeBaseImageData::initPersistFields() {
  Parent::initPersistFields();
  typedef ShapeBaseImageData I;
  addField("emap", TypeBool, Offset(emap, I));
  addField("shapeFile", TypeFilename, Offset(shapeName, I));
  addField("projectile", TypeProjectileDataPtr, Offset(projectile, I));
  addField("cloakable", TypeBool, Offset(cloakable, I));
  addField("mountPoint", TypeS32, Offset(mountPoint, I));
  // This and the next field write to the same matrix, one its position and the other its rotation,
  // so they can be set in either order. The eye offset below works the same way.
  addField("offset", TypeMatrixPosition, Offset(mountOffset, I));
  addField("rotation", TypeMatrixRotation, Offset(mountOffset, I));
  addField("eyeOffset", TypeMatrixPosition, Offset(eyeOffset, I));
  addField("eyeRotation", TypeMatrixRotation, Offset(eyeOffset, I));
  addField("correctMuzzleVector", TypeBool, Offset(correctMuzzleVector, I));
  addField("firstPerson", TypeBool, Offset(firstPerson, I));
  addField("mass", TypeF32, Offset(mass, I));
  addField("usesEnergy", TypeBool, Offset(usesEnergy, I));
  addField("minEnergy", TypeF32, Offset(minEnergy, I));
  addField("accuFire", TypeBool, Offset(accuFire, I));
  addField("lightType", TypeEnum, Offset(lightType, I), 1, &gImageLightTypeTable);
  addField("lightColor", TypeColorF, Offset(lightColor, I));
  addField("lightTime", TypeS32, Offset(lightTime, I));
  addField("lightRadius", TypeF32, Offset(lightRadius, I));
  addField("casing", TypeDebrisDataPtr, Offset(casing, I));
  addField("shellExitDir", TypePoint3F, Offset(shellExitDir, I));
  addField("shellExitVariance", TypeF32, Offset(shellExitVariance, I));
  addField("shellVelocity", TypeF32, Offset(shellVelocity, I));

  // From here on the fields are arrays with one element per state: the same index in each of them
  // describes the same state, and onAdd gathers them into one record.
  addField("stateName", TypeCaseString, Offset(stateName, I), S32(MaxStates), nullptr);
  addField("stateTransitionOnLoaded", TypeString, Offset(stateTransitionLoaded, I), S32(MaxStates), nullptr);
  addField("stateTransitionOnNotLoaded", TypeString, Offset(stateTransitionNotLoaded, I),
           S32(MaxStates), nullptr);
  addField("stateTransitionOnAmmo", TypeString, Offset(stateTransitionAmmo, I), S32(MaxStates), nullptr);
  addField("stateTransitionOnNoAmmo", TypeString, Offset(stateTransitionNoAmmo, I), S32(MaxStates), nullptr);
  addField("stateTransitionOnTarget", TypeString, Offset(stateTransitionTarget, I), S32(MaxStates), nullptr);
  addField("stateTransitionOnNoTarget", TypeString, Offset(stateTransitionNoTarget, I),
           S32(MaxStates), nullptr);
  addField("stateTransitionOnWet", TypeString, Offset(stateTransitionWet, I), S32(MaxStates), nullptr);
  addField("stateTransitionOnNotWet", TypeString, Offset(stateTransitionNotWet, I), S32(MaxStates), nullptr);
  addField("stateTransitionOnTriggerUp", TypeString, Offset(stateTransitionTriggerUp, I),
           S32(MaxStates), nullptr);
  addField("stateTransitionOnTriggerDown", TypeString, Offset(stateTransitionTriggerDown, I),
           S32(MaxStates), nullptr);
  addField("stateTransitionOnTimeout", TypeString, Offset(stateTransitionTimeout, I), S32(MaxStates), nullptr);
  addField("stateTimeoutValue", TypeF32, Offset(stateTimeoutValue, I), S32(MaxStates), nullptr);
  addField("stateWaitForTimeout", TypeBool, Offset(stateWaitForTimeout, I), S32(MaxStates), nullptr);
  addField("stateFire", TypeBool, Offset(stateFire, I), S32(MaxStates), nullptr);
  addField("stateEjectShell", TypeBool, Offset(stateEjectShell, I), S32(MaxStates), nullptr);
  addField("stateEnergyDrain", TypeF32, Offset(stateEnergyDrain, I), S32(MaxStates), nullptr);
  addField("stateAllowImageChange", TypeBool, Offset(stateAllowImageChange, I), S32(MaxStates), nullptr);
  addField("stateDirection", TypeBool, Offset(stateDirection, I), S32(MaxStates), nullptr);
  addField("stateLoadedFlag", TypeEnum, Offset(stateLoaded, I), S32(MaxStates), &EnumLoadedState);
  addField("stateSpinThread", TypeEnum, Offset(stateSpin, I), S32(MaxStates), &EnumSpinState);
  addField("stateRecoil", TypeEnum, Offset(stateRecoil, I), S32(MaxStates), &EnumRecoilState);
  addField("stateSequence", TypeString, Offset(stateSequence, I), S32(MaxStates), nullptr);
  addField("stateSequenceRandomFlash", TypeBool, Offset(stateSequenceRandomFlash, I), S32(MaxStates), nullptr);
  addField("stateSound", TypeAudioProfilePtr, Offset(stateSound, I), S32(MaxStates), nullptr);
  addField("stateScript", TypeCaseString, Offset(stateScript, I), S32(MaxStates), nullptr);
  addField("stateEmitter", TypeParticleEmitterDataPtr, Offset(stateEmitter, I), S32(MaxStates), nullptr);
  addField("stateEmitterTime", TypeF32, Offset(stateEmitterTime, I), S32(MaxStates), nullptr);
  addField("stateEmitterNode", TypeString, Offset(stateEmitterNode, I), S32(MaxStates), nullptr);
  addField("stateIgnoreLoadedForReady", TypeBool, Offset(stateIgnoreLoadedForReady, I),
           S32(MaxStates), nullptr);
  addField("computeCRC", TypeBool, Offset(computeCRC, I));
}

// Finds a state's index by name, ignoring case; of two states with the same name the first wins.
// No name gives -1, meaning no transition. An unknown name is logged and gives 0, so that
// transition leads to the first state.
S32 ShapeBaseImageData::lookupState(const char* name) {
  if (!hasText(name))
    return -1;
  for (U32 i = 0; i < MaxStates; i++)
    if (stateName[i] && dStricmp(stateName[i], name) == 0)
      return S32(i);
  Con::errorf(ConsoleLogEntry::General, "ShapeBaseImageData:: Could not resolve state \"%s\" for image \"%s\"",
              name, getName() ? getName() : "");
  return 0;
}

bool ShapeBaseImageData::onAdd() {
  if (!Parent::onAdd())
    return false;
  // The names are resolved here and not while fields are being set, because a transition may name
  // a state with a higher index. By now the whole stateName array is filled.
  for (U32 i = 0; i < MaxStates; i++) {
    StateData& s = state[i];
    // Received records already hold indices. Building them again from the arrays, which the packet
    // does not fill, would wipe them out.
    if (!statesLoaded) {
      s.name = stateName[i];
      // In each pair, element 0 is the target when the condition is false and element 1 when it is
      // true: not loaded and loaded, no ammo and ammo, trigger up and trigger down.
      s.transition.loaded[0] = lookupState(stateTransitionNotLoaded[i]);
      s.transition.loaded[1] = lookupState(stateTransitionLoaded[i]);
      s.transition.ammo[0] = lookupState(stateTransitionNoAmmo[i]);
      s.transition.ammo[1] = lookupState(stateTransitionAmmo[i]);
      s.transition.target[0] = lookupState(stateTransitionNoTarget[i]);
      s.transition.target[1] = lookupState(stateTransitionTarget[i]);
      s.transition.wet[0] = lookupState(stateTransitionNotWet[i]);
      s.transition.wet[1] = lookupState(stateTransitionWet[i]);
      s.transition.trigger[0] = lookupState(stateTransitionTriggerUp[i]);
      s.transition.trigger[1] = lookupState(stateTransitionTriggerDown[i]);
      s.transition.timeout = lookupState(stateTransitionTimeout[i]);
      s.waitForTimeout = stateWaitForTimeout[i];
      s.timeoutValue = stateTimeoutValue[i];
      s.fire = stateFire[i];
      s.ejectShell = stateEjectShell[i];
      s.energyDrain = stateEnergyDrain[i];
      s.allowImageChange = stateAllowImageChange[i];
      s.scaleAnimation = stateScaleAnimation[i];
      s.direction = stateDirection[i];
      s.loaded = stateLoaded[i];
      s.spin = stateSpin[i];
      s.recoil = stateRecoil[i];
      s.script = stateScript[i];
      s.emitter = stateEmitter[i];
      s.emitterTime = stateEmitterTime[i];
      s.sound = stateSound[i];
      // Sequences and nodes can't be looked up before the shape is loaded, so they stay at -1
      // until preload.
      s.sequence = -1;
      s.sequenceVis = -1;
      s.emitterNode = -1;
    }
    // Keeps the first state that fires, for built and received records alike; later firing states
    // do not replace it.
    if (s.fire && fireState == -1)
      fireState = S32(i);
  }
  return true;
}

// Makes the datablock ready for use: references first, then the shape, then the indices that
// depend on it. A missing shape or a failed CRC check returns false with a text in errorBuffer,
// while an unresolved reference is merely logged.
bool ShapeBaseImageData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;

  // Only a client has ids to turn into pointers; on the server the script fields hold the pointers
  // already.
  if (!server) {
    if (projectileId)
      projectile = resolve<ProjectileData>(
          projectileId, "Error, unable to load projectile for shapebaseimagedata");
    for (U32 i = 0; i < MaxStates; i++) {
      if (stateEmitterId[i])
        state[i].emitter = resolveEmitter(stateEmitterId[i]);
      if (stateSoundId[i])
        state[i].sound = resolve<AudioProfile>(
            stateSoundId[i], "Error, unable to load sound profile for image datablock");
    }
  }

  // Uses the same exact test as the packet, so both ends agree on whether there is an eye offset.
  useEyeOffset = !isIdentity(eyeOffset);

  if (!hasText(shapeName)) {
    dSprintf(errorBuffer, errorSize, "Bad Datablock from server");
    return false;
  }
  Resource<TSShape> loaded;
  if (ResourceManager)
    loaded = ResourceManager->load(shapeName, computeCRC);
  shape = loaded;
  if (!shape) {
    dSprintf(errorBuffer, errorSize, "Unable to load shape: %s", shapeName);
    return false;
  }
  // Needs the loaded shape, and comes before the lookups so that a shape that fails the check is
  // not used for them.
  if (!checkShapeCRC(shape, shapeName, computeCRC, server, mCRC, errorBuffer, errorSize))
    return false;

  TSShape* s = shape;
  // A node the shape lacks gives -1. muzzleNode has to be found before the state loop, which falls
  // back on it for emitters.
  ejectNode = s->findNode("ejectPoint");
  muzzleNode = s->findNode("muzzlePoint");
  retractNode = s->findNode("retractionPoint");

  // The mount node's default transform up the chain to the root, inverted: the image's own
  // "mountPoint" then sits on the carrier's mount point.
  mountTransform = mountOffset;
  S32 node = s->findNode("mountPoint");
  // Without a "mountPoint" node mountTransform is just mountOffset, so the shape's own origin sits
  // on the carrier's mount point.
  if (node != -1) {
    MatrixF total(true);
    // A chain of parents can't be longer than the number of nodes, so the guard ends the walk even
    // if the parent indices form a ring.
    for (U32 guard = 0; node != -1 && guard < s->nodes.size(); guard++) {
      QuatF q;
      s->defaultRotations[U32(node)].getQuatF(&q);
      MatrixF local;
      q.setMatrix(&local);
      local.setPosition(s->defaultTranslations[U32(node)]);
      total.mul(local);
      node = s->nodes[U32(node)].parentIndex;
    }
    // For an unrotated root "mountPoint" at (0, 0, 1) the inverse moves by (0, 0, -1). With an
    // identity mountOffset, that brings the node to the origin.
    total.inverse();
    mountTransform.mul(total);
  }

  // Both flags are worked out afresh from the states below, so a hasFlash value from the packet is
  // replaced.
  isAnimated = false;
  hasFlash = false;
  const S32 sequenceCount = S32(s->sequences.size());
  const S32 nodeCount = S32(s->nodes.size());
  for (U32 i = 0; i < MaxStates; i++) {
    StateData& st = state[i];
    // The server looks the sequence up by name. The packet carries no sequence names, so on a
    // client the received index stands and needs the range check that follows.
    if (hasText(stateSequence[i]))
      st.sequence = s->findSequence(stateSequence[i]);
    // A received index the shape does not have plays nothing.
    if (st.sequence >= sequenceCount || st.sequence < -1)
      st.sequence = -1;
    if (st.sequence != -1)
      isAnimated = true;
    if (hasText(stateSequence[i]) && stateSequenceRandomFlash[i]) {
      // The buffer has room for the longest name, the four characters of "_vis" and the
      // terminator. The precision in the format cuts off anything longer. A sequence "fire" is
      // paired with "fire_vis".
      char name[MaxSequenceNameLength + 8];
      dSprintf(name, sizeof(name), "%.*s_vis", S32(MaxSequenceNameLength), stateSequence[i]);
      st.sequenceVis = s->findSequence(name);
    }
    if (st.sequenceVis >= sequenceCount || st.sequenceVis < -1)
      st.sequenceVis = -1;
    // flashSequence follows from whether the pair was found, so it can't disagree with sequenceVis
    // after this point.
    if (st.sequenceVis != -1) {
      st.flashSequence = true;
      hasFlash = true;
    } else {
      st.flashSequence = false;
    }
    // The packet does not fill the array, so on a client it still holds the constructed false, and
    // the OR keeps the received flag.
    if (!statesLoaded || hasText(stateName[i]))
      st.ignoreLoadedForReady = stateIgnoreLoadedForReady[i] || st.ignoreLoadedForReady;
    if (hasText(stateEmitterNode[i]))
      st.emitterNode = s->findNode(stateEmitterNode[i]);
    if (st.emitterNode >= nodeCount || st.emitterNode < -1)
      st.emitterNode = -1;
    // A state without a usable emitter node emits from the muzzle. The index stays -1 if the shape
    // has no "muzzlePoint" either.
    if (st.emitterNode == -1)
      st.emitterNode = muzzleNode;
  }
  ambientSequence = s->findSequence("ambient");
  spinSequence = s->findSequence("spin");

  // A casing pointer set by the script is kept; only a received id is looked up. If that fails,
  // the error is logged and preload still succeeds.
  if (!casing && casingID != 0) {
    casing = dynamic_cast<DebrisData*>(Sim::findObject(casingID));
    if (!casing)
      Con::errorf(ConsoleLogEntry::General,
                  "ShapeBaseImageData::preload: Invalid packet, bad datablockId(casing): 0x%x",
                  casingID);
  }

  // Made and dropped at once: on a client this loads the shape's materials.
  delete new TSShapeInstance(shape, !server, nullptr);
  return true;
}

// ---- the datablock packet ----------------------------------------------------------------------

void ShapeBaseImageData::packData(BitStream* stream) {
  // The order and width of everything written here must match unpackData exactly, since the stream
  // holds no field names. Call it after onAdd and preload, which provide the indices sent for the
  // states.
  Parent::packData(stream);
  // The flag is read back as computeCRC itself, and the checksum follows only when it is set.
  if (stream->writeFlag(computeCRC))
    stream->write(mCRC);
  stream->writeFlag(emap);
  stream->writeString(shapeName);
  stream->write(mountPoint);
  // Here a set flag means identity and nothing follows; the matrix comes after a clear flag. Most
  // images have no offset cost beyond that one bit when the matrix is exactly identity.
  if (!stream->writeFlag(isIdentity(mountOffset)))
    stream->writeAffineTransform(mountOffset);
  if (!stream->writeFlag(isIdentity(eyeOffset)))
    stream->writeAffineTransform(eyeOffset);
  stream->writeFlag(correctMuzzleVector);
  stream->writeFlag(firstPerson);
  stream->write(mass);
  stream->writeFlag(usesEnergy);
  stream->write(minEnergy);
  stream->writeFlag(hasFlash);
  packRef(stream, projectile, projectileId);
  stream->writeFlag(cloakable);
  // The mask keeps the value within the declared range of 0 to 3.
  stream->writeRangedU32(U32(lightType) & 3, 0, 3);
  if (lightType != NoLight) {
    stream->write(lightRadius);
    stream->write(lightTime);
    // Clamped because the short form covers only 0 to 1: a channel of 1.5 is sent as 1.
    stream->writeFloat(mClampF(lightColor.red, 0, 1), kLightColorBits);
    stream->writeFloat(mClampF(lightColor.green, 0, 1), kLightColorBits);
    stream->writeFloat(mClampF(lightColor.blue, 0, 1), kLightColorBits);
    stream->writeFloat(mClampF(lightColor.alpha, 0, 1), kLightColorBits);
  }
  stream->write(shellExitDir.x);
  stream->write(shellExitDir.y);
  stream->write(shellExitDir.z);
  stream->write(shellExitVariance);
  stream->write(shellVelocity);
  packRef(stream, casing, casingID);

  // An unnamed state costs a single clear flag, and its other settings are not sent.
  for (U32 i = 0; i < MaxStates; i++) {
    const StateData& s = state[i];
    if (!stream->writeFlag(hasText(s.name)))
      continue;
    stream->writeString(s.name);
    // The order of this list is the order in which unpackData reads the targets; change both
    // together.
    const S32 transitions[11] = {
        s.transition.loaded[0], s.transition.loaded[1], s.transition.ammo[0],
        s.transition.ammo[1],   s.transition.target[0], s.transition.target[1],
        s.transition.wet[0],    s.transition.wet[1],    s.transition.trigger[0],
        s.transition.trigger[1], s.transition.timeout};
    // Shifted by one so that -1, no transition, fits in an unsigned field: -1 goes as 0, state 0
    // as 1 and state 30 as 31, the largest value 5 bits can hold.
    for (S32 t : transitions)
      stream->writeInt(t + 1, NumStateBits);
    // A value equal to the default costs only the flag. The energy drain and the two sequence
    // indices are handled likewise.
    if (stream->writeFlag(s.timeoutValue != gDefaultStateData.timeoutValue))
      stream->write(s.timeoutValue);
    stream->writeFlag(s.waitForTimeout);
    stream->writeFlag(s.fire);
    stream->writeFlag(s.ejectShell);
    stream->writeFlag(s.scaleAnimation);
    stream->writeFlag(s.direction);
    if (stream->writeFlag(s.energyDrain != gDefaultStateData.energyDrain))
      stream->write(s.energyDrain);
    stream->writeInt(s.loaded, StateData::NumLoadedBits);
    stream->writeInt(s.spin, StateData::NumSpinBits);
    stream->writeInt(s.recoil, StateData::NumRecoilBits);
    if (stream->writeFlag(s.sequence != gDefaultStateData.sequence))
      stream->writeSignedInt(s.sequence, kSequenceBits);
    if (stream->writeFlag(s.sequenceVis != gDefaultStateData.sequenceVis))
      stream->writeSignedInt(s.sequenceVis, kSequenceBits);
    stream->writeFlag(s.flashSequence);
    stream->writeFlag(s.ignoreLoadedForReady);
    // reinterpret_cast does not adjust the pointer, so this relies on SimObject lying at the very
    // start of the emitter datablock. The sound below has the same need. Without a pointer the
    // received id is sent again.
    const U32 emitterId = s.emitter ? reinterpret_cast<SimObject*>(s.emitter)->getId() : stateEmitterId[i];
    if (stream->writeFlag(emitterId != 0)) {
      // The emitter's time and node follow only when there is an emitter; otherwise the reader
      // keeps what its record had.
      stream->writeInt(S32(emitterId - FirstDataBlockId), DataBlockIdBits);
      stream->write(s.emitterTime);
      stream->write(s.emitterNode);
    }
    packRef(stream, reinterpret_cast<SimObject*>(s.sound), stateSoundId[i]);
  }
}

void ShapeBaseImageData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  // Values are read in the order packData wrote them. One read too many or too few would shift
  // everything after it.
  computeCRC = stream->readFlag();
  if (computeCRC)
    stream->read(&mCRC);
  emap = stream->readFlag();
  char text[BitStream::StringBufferSize];
  stream->readString(text);
  // The string table keeps its own copy, which is needed because text is used again for each state
  // name.
  shapeName = StringTable->insert(text);
  stream->read(&mountPoint);
  if (stream->readFlag())
    mountOffset.identity();
  else
    stream->readAffineTransform(&mountOffset);
  if (stream->readFlag())
    eyeOffset.identity();
  else
    stream->readAffineTransform(&eyeOffset);
  correctMuzzleVector = stream->readFlag();
  firstPerson = stream->readFlag();
  stream->read(&mass);
  usesEnergy = stream->readFlag();
  stream->read(&minEnergy);
  hasFlash = stream->readFlag();
  // The pointer is cleared and just the id kept; preload looks the datablock up.
  projectile = nullptr;
  projectileId = stream->readFlag() ? unpackRef(stream) : 0;
  cloakable = stream->readFlag();
  lightType = S32(stream->readRangedU32(0, 3));
  // Must be the same test as in packData: without a light none of these values are in the stream,
  // and the members keep what they had.
  if (lightType != NoLight) {
    stream->read(&lightRadius);
    stream->read(&lightTime);
    lightColor.red = stream->readFloat(kLightColorBits);
    lightColor.green = stream->readFloat(kLightColorBits);
    lightColor.blue = stream->readFloat(kLightColorBits);
    lightColor.alpha = stream->readFloat(kLightColorBits);
  }
  stream->read(&shellExitDir.x);
  stream->read(&shellExitDir.y);
  stream->read(&shellExitDir.z);
  stream->read(&shellExitVariance);
  stream->read(&shellVelocity);
  if (stream->readFlag())
    casingID = unpackRef(stream);

  for (U32 i = 0; i < MaxStates; i++) {
    if (!stream->readFlag())
      continue;  // an unnamed state keeps its constructed defaults
    // Read aside: a record whose name is empty is one the packer never sends (it skips unnamed
    // states), so it is read through and dropped, and the state stays as an unnamed one.
    StateData s = state[i];
    U32 emitterId = stateEmitterId[i];
    U32 soundId = stateSoundId[i];
    stream->readString(text);
    s.name = StringTable->insert(text, true);
    // Index + 1 in 5 bits: 0 is none, 1..31 name the 31 records.
    auto next = [&]() { return S32(stream->readInt(NumStateBits)) - 1; };
    // Each call takes the next 5 bits from the stream, so these lines must stay in the order of
    // packData's list.
    s.transition.loaded[0] = next();
    s.transition.loaded[1] = next();
    s.transition.ammo[0] = next();
    s.transition.ammo[1] = next();
    s.transition.target[0] = next();
    s.transition.target[1] = next();
    s.transition.wet[0] = next();
    s.transition.wet[1] = next();
    s.transition.trigger[0] = next();
    s.transition.trigger[1] = next();
    s.transition.timeout = next();
    // A clear flag means the default, not whatever the record held before, so the default is put
    // in first.
    s.timeoutValue = gDefaultStateData.timeoutValue;
    if (stream->readFlag())
      stream->read(&s.timeoutValue);
    s.waitForTimeout = stream->readFlag();
    s.fire = stream->readFlag();
    s.ejectShell = stream->readFlag();
    s.scaleAnimation = stream->readFlag();
    s.direction = stream->readFlag();
    s.energyDrain = gDefaultStateData.energyDrain;
    if (stream->readFlag())
      stream->read(&s.energyDrain);
    s.loaded = stream->readInt(StateData::NumLoadedBits);
    s.spin = stream->readInt(StateData::NumSpinBits);
    s.recoil = stream->readInt(StateData::NumRecoilBits);
    // The flag is read before either branch is chosen, and the 16 bits are taken only when it is
    // set.
    s.sequence = stream->readFlag() ? stream->readSignedInt(kSequenceBits)
                                    : gDefaultStateData.sequence;
    s.sequenceVis = stream->readFlag() ? stream->readSignedInt(kSequenceBits)
                                       : gDefaultStateData.sequenceVis;
    s.flashSequence = stream->readFlag();
    s.ignoreLoadedForReady = stream->readFlag();
    // Pointers are dropped in favour of the ids, which preload resolves. The time and node are in
    // the stream only if the emitter flag is set.
    s.emitter = nullptr;
    emitterId = 0;
    if (stream->readFlag()) {
      emitterId = unpackRef(stream);
      stream->read(&s.emitterTime);
      stream->read(&s.emitterNode);
    }
    s.sound = nullptr;
    soundId = stream->readFlag() ? unpackRef(stream) : 0;
    // Tested only now, after the whole record has been read, so that the stream stands at the next
    // state's flag.
    if (!hasText(s.name))
      continue;
    // The record and its two ids are stored together, so a dropped record leaves all three as they
    // were.
    state[i] = s;
    stateEmitterId[i] = emitterId;
    stateSoundId[i] = soundId;
  }
  // From now on onAdd leaves the records alone, so the packet has to be read before onAdd runs.
  statesLoaded = true;
}
