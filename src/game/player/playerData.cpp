// PlayerData: fields, preload with the action list, the datablock packet (player.h).
#include <math.h>
#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "fx/splash.h"
#include "game/player/player.h"
#include "math/mMathFn.h"
#include "math/mathTypes.h"
#include "scene/decalManager.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audioDataBlock.h"

// Describes a player type to the script, to the loader and to the network. Script fields fill the
// members on the server, packData writes them, and unpackData reads them on a client in exactly
// the same order. preload then runs on both sides: it clamps ranges, derives cosines and builds
// actionList by playing each usable sequence of the shape on a scratch instance. References travel
// as ids, so a client holds only numbers after unpackData and gets its pointers in preload. The
// index into actionList is the action number the player's animation code and ghost updates use.
IMPLEMENT_CO_DATABLOCK_V1(PlayerData);

// The position in this table is the action number, so the order must match the action constants
// such as JumpAnim and StandJumpAnim. A non-zero direction is the fallback for a sequence whose
// ground motion turns out to be nil; see getGroundInfo.
const PlayerData::ActionAnimationDef PlayerData::ActionAnimationList[NumTableActionAnims] = {
    {"root", Point3F(0, 0, 0)},  {"run", Point3F(0, 1, 0)},
    {"back", Point3F(0, -1, 0)}, {"side", Point3F(-1, 0, 0)},
    {"fall", Point3F(0, 0, 0)},  {"jump", Point3F(0, 0, 0)},
    {"standjump", Point3F(0, 0, 0)}, {"land", Point3F(0, 0, 0)},
};

// The order fills spineNode index by index, and preload also takes the first entry as the shadow
// node.
const char* const PlayerData::sSpineNodeNames[NumSpineNodes] = {
    "Bip01 Pelvis", "Bip01 Spine", "Bip01 Spine1", "Bip01 Spine2", "Bip01 Neck", "Bip01 Head"};

const char* const PlayerData::sRecoilSequenceNames[NumRecoilSequences] = {
    "light_recoil", "medium_recoil", "heavy_recoil"};

namespace {

// Script names of the sound slots, in slot order.
const char* const kSoundFields[PlayerData::MaxSounds] = {
    "FootSoftSound",      "FootHardSound",       "FootMetalSound",     "FootSnowSound",
    "FootShallowSound",   "FootWadingSound",     "FootUnderwaterSound", "FootBubblesSound",
    "movingBubblesSound", "waterBreathSound",    "impactSoftSound",    "impactHardSound",
    "impactMetalSound",   "impactSnowSound",     "impactWaterEasy",    "impactWaterMedium",
    "impactWaterHard",    "exitingWater"};

// A reference held as an id until the client resolves it; an id naming no datablock of the
// class leaves it none, with the message when there is one.
template <class T> void resolveId(T*& block, U32 id, const char* error) {
  // Id 0 means no reference, and a pointer already set wins over the id, so running preload again
  // does no harm.
  if (block || id == 0)
    return;
  // The cast gives null both for an unknown id and for an object of another class, so the two
  // cases end alike.
  block = dynamic_cast<T*>(Sim::findObject(id));
  if (!block && error)
    Con::errorf(ConsoleLogEntry::General, error, id);
}

// A delay in ticks that must fit its 7 bits: clamped into 0..127 with the range message.
void clampDelay(S32& delay, const char* message) {
  // With the limit of 127, a delay of 200 becomes 127 and -5 becomes 0. The message is a format
  // string that must take exactly one integer, the upper limit.
  if (delay > S32(PlayerData::MaxDelay) || delay < 0) {
    delay = delay < 0 ? 0 : S32(PlayerData::MaxDelay);
    Con::printf(message, S32(PlayerData::MaxDelay));
  }
}

// A reference: the block's id, or the id still waiting for the client's preload.
void packRef(BitStream* stream, const SimObject* block, U32 id) {
  // The live pointer has priority; the stored id matters only while the block has not been
  // resolved.
  PACK_DB_ID(stream, block ? block->getId() : id);
}

// Stores a received id; a clear flag leaves the id as it was.
void unpackRef(BitStream* stream, U32& id) { UNPACK_DB_ID(stream, id); }

}  // namespace

// Starting values only. None of these fields is registered or packed by this class's own code
// below.
PlayerData::PlayerData() {
  shadowEnable = true;
  shadowCanMove = true;
  shadowCanAnimate = true;
  mass = 9.0f;
  maxEnergy = 60.0f;
  genericShadowLevel = 0.4f;
  noShadowLevel = 0.01f;
}

// Ties each script name to a member by its byte offset. Renaming a string here breaks the scripts
// that set it, while renaming a member does not.
void PlayerData::initPersistFields() {
  Parent::initPersistFields();
  typedef PlayerData P;
  addField("renderFirstPerson", TypeBool, Offset(renderFirstPerson, P));
  addField("pickupRadius", TypeF32, Offset(pickupRadius, P));
  addField("minLookAngle", TypeF32, Offset(minLookAngle, P));
  addField("maxLookAngle", TypeF32, Offset(maxLookAngle, P));
  addField("maxFreelookAngle", TypeF32, Offset(maxFreelookAngle, P));
  addField("maxTimeScale", TypeF32, Offset(maxTimeScale, P));
  addField("maxStepHeight", TypeF32, Offset(maxStepHeight, P));
  addField("runForce", TypeF32, Offset(runForce, P));
  addField("runEnergyDrain", TypeF32, Offset(runEnergyDrain, P));
  addField("minRunEnergy", TypeF32, Offset(minRunEnergy, P));
  addField("maxForwardSpeed", TypeF32, Offset(maxForwardSpeed, P));
  addField("maxBackwardSpeed", TypeF32, Offset(maxBackwardSpeed, P));
  addField("maxSideSpeed", TypeF32, Offset(maxSideSpeed, P));
  addField("maxUnderwaterForwardSpeed", TypeF32, Offset(maxUnderwaterForwardSpeed, P));
  addField("maxUnderwaterBackwardSpeed", TypeF32, Offset(maxUnderwaterBackwardSpeed, P));
  addField("maxUnderwaterSideSpeed", TypeF32, Offset(maxUnderwaterSideSpeed, P));
  addField("runSurfaceAngle", TypeF32, Offset(runSurfaceAngle, P));
  addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, P));
  addField("recoverDelay", TypeS32, Offset(recoverDelay, P));
  addField("recoverRunForceScale", TypeF32, Offset(recoverRunForceScale, P));
  addField("jumpForce", TypeF32, Offset(jumpForce, P));
  addField("jumpEnergyDrain", TypeF32, Offset(jumpEnergyDrain, P));
  addField("minJumpEnergy", TypeF32, Offset(minJumpEnergy, P));
  addField("minJumpSpeed", TypeF32, Offset(minJumpSpeed, P));
  addField("maxJumpSpeed", TypeF32, Offset(maxJumpSpeed, P));
  addField("jumpSurfaceAngle", TypeF32, Offset(jumpSurfaceAngle, P));
  addField("jumpDelay", TypeS32, Offset(jumpDelay, P));
  addField("boundingBox", TypePoint3F, Offset(boundingBox, P));
  addField("boxHeadPercentage", TypeF32, Offset(boxHeadPercentage, P));
  addField("boxTorsoPercentage", TypeF32, Offset(boxTorsoPercentage, P));
  addField("boxHeadLeftPercentage", TypeS32, Offset(boxHeadLeftPercentage, P));
  addField("boxHeadRightPercentage", TypeS32, Offset(boxHeadRightPercentage, P));
  addField("boxHeadBackPercentage", TypeS32, Offset(boxHeadBackPercentage, P));
  addField("boxHeadFrontPercentage", TypeS32, Offset(boxHeadFrontPercentage, P));
  addField("horizMaxSpeed", TypeF32, Offset(horizMaxSpeed, P));
  addField("horizResistSpeed", TypeF32, Offset(horizResistSpeed, P));
  addField("horizResistFactor", TypeF32, Offset(horizResistFactor, P));
  addField("upMaxSpeed", TypeF32, Offset(upMaxSpeed, P));
  addField("upResistSpeed", TypeF32, Offset(upResistSpeed, P));
  addField("upResistFactor", TypeF32, Offset(upResistFactor, P));
  addField("decalData", TypeDecalDataPtr, Offset(decalData, P));
  addField("decalOffset", TypeF32, Offset(decalOffset, P));
  addField("footPuffEmitter", TypeParticleEmitterDataPtr, Offset(footPuffEmitter, P));
  addField("footPuffNumParts", TypeS32, Offset(footPuffNumParts, P));
  addField("footPuffRadius", TypeF32, Offset(footPuffRadius, P));
  addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, P));
  // Each sound name is bound to one element of the sound array: slot i lies i pointer sizes past
  // the start. kSoundFields must therefore keep the order of the slot constants, or a script name
  // would set another slot's sound.
  for (U32 i = FootSoft; i <= ImpactSnow; i++)
    addField(kSoundFields[i], TypeAudioProfilePtr, Offset(sound, P) + i * sizeof(AudioProfile*));
  addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, P));
  addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, P));
  addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, P));
  for (U32 i = ImpactWaterEasy; i <= ExitWater; i++)
    addField(kSoundFields[i], TypeAudioProfilePtr, Offset(sound, P) + i * sizeof(AudioProfile*));
  addField("splash", TypeSplashDataPtr, Offset(splash, P));
  addField("splashVelocity", TypeF32, Offset(splashVelocity, P));
  addField("splashAngle", TypeF32, Offset(splashAngle, P));
  addField("splashFreqMod", TypeF32, Offset(splashFreqMod, P));
  addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, P));
  addField("bubbleEmitTime", TypeF32, Offset(bubbleEmitTime, P));
  // One name covers the whole array, and the script picks the element by index.
  addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitterList, P),
           S32(NumSplashEmitters), nullptr);
  addField("footstepSplashHeight", TypeF32, Offset(footstepSplashHeight, P));
  addField("groundImpactMinSpeed", TypeF32, Offset(groundImpactMinSpeed, P));
  addField("groundImpactShakeFreq", TypePoint3F, Offset(groundImpactShakeFreq, P));
  addField("groundImpactShakeAmp", TypePoint3F, Offset(groundImpactShakeAmp, P));
  addField("groundImpactShakeDuration", TypeF32, Offset(groundImpactShakeDuration, P));
  addField("groundImpactShakeFalloff", TypeF32, Offset(groundImpactShakeFalloff, P));
}

// ---- preload -----------------------------------------------------------------------------------

bool PlayerData::isTableSequence(S32 seq) const {
  // Meaningful only once the table part of actionList is filled. A table action missing from the
  // shape holds -1 and so matches no real sequence index.
  for (U32 i = 0; i < NumTableActionAnims; i++)
    if (actionList[i].sequence == seq)
      return true;
  return false;
}

// Measures how far a sequence carries the shape along the ground and stores it as a unit direction
// and a speed. The caller must set name, sequence, direction and scalesWithVelocity first:
// direction serves as the fallback, and scalesWithVelocity may be cleared here.
void PlayerData::getGroundInfo(TSShapeInstance* instance, TSThread* thread,
                               ActionAnimation* action) {
  // Only the first five letters count, in either case, so "Death1" and "deathfall" both qualify.
  // An action without a name is not a death.
  action->isDeath = action->name && dStrnicmp(action->name, "death", 5) == 0;
  if (action->isDeath) {
    action->groundSpeed = 0;
    action->direction.set(0, 0, 0);
    return;
  }
  // Saved because reading the ground transform overwrites direction.
  const Point3F kept = action->direction;
  instance->setSequence(thread, action->sequence, 0);
  instance->animate();
  // The displacement after an advance of 1.0 is used directly as the speed, so changing this step
  // would scale every groundSpeed.
  instance->advanceTime(1.0f);
  instance->animateGround();
  instance->getGroundTransform().getColumn(3, &action->direction);
  action->groundSpeed = action->direction.len();
  // A displacement of (0, 4, 0) gives direction (0, 1, 0) and speed 4. Below 0.01 the length is
  // too small to divide by. Then "run" falls back to its table direction (0, 1, 0) with a nominal
  // speed of 1 and no velocity scaling, while "root", which has no table direction, gets speed 0.
  if (action->groundSpeed < 0.01f) {
    if (kept.len() > 0.01f) {
      action->direction = kept;
      action->groundSpeed = 1.0f;
      action->scalesWithVelocity = false;
    } else {
      action->groundSpeed = 0;
    }
  } else {
    action->direction *= 1.0f / action->groundSpeed;
  }
}

bool PlayerData::preload(bool server, char* errorBuffer, U32 errorSize) {
  // The parent goes first because the shape tested next and measured below must already be in
  // place.
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // Without a shape there is no action list, and every action index would point at nothing.
  if (!shape) {
    dSprintf(errorBuffer, errorSize, "PlayerData: Couldn't load shape \"%s\"",
             shapeName ? shapeName : "");
    return false;
  }

  if (!server)
    for (U32 i = 0; i < MaxSounds; i++) {
      // An id that names no audio profile leaves the slot null without a message. The id is then
      // cleared, so a later preload keeps the pointer instead of looking it up again.
      if (soundId[i] != 0)
        sound[i] = dynamic_cast<AudioProfile*>(Sim::findObject(soundId[i]));
      soundId[i] = 0;
    }

  // Both sides derive the cosines here, since the packet carries only the angles in degrees. The
  // steeper the limit, the smaller the value: 60 degrees gives 0.5 and 0 degrees gives 1.
  runSurfaceCos = F32(cos(F64(runSurfaceAngle) * M_PI / 180.0));
  jumpSurfaceCos = F32(cos(F64(jumpSurfaceAngle) * M_PI / 180.0));
  // Player::canJump asks for minJumpEnergy and the jump then takes jumpEnergyDrain, so this keeps
  // a jump from costing more than the player has. A minimum of 5 with a drain of 10 becomes 10.
  if (minJumpEnergy < jumpEnergyDrain)
    minJumpEnergy = jumpEnergyDrain;
  // The player's recover and jump tick counts are sent in 7 bits each, so a longer delay would not
  // survive the trip.
  clampDelay(recoverDelay, "PlayerData:: Recover delay exceeds range (0-%d)");
  clampDelay(jumpDelay, "PlayerData:: Jump delay exceeds range (0-%d)");

  TSShape* s = shape;
  // A scratch instance used only to measure ground motion; it is deleted once the list is
  // complete.
  TSShapeInstance* instance = new TSShapeInstance(shape, false, nullptr);
  TSThread* thread = instance->addThread();
  // The table actions come first and keep their numbers even when the shape lacks the sequence.
  // Such an entry stays in the list with sequence -1 and is not measured.
  for (U32 i = 0; i < NumTableActionAnims; i++) {
    ActionAnimation& a = actionList[i];
    // Clears what an earlier preload may have left in the entry.
    a = ActionAnimation();
    a.name = ActionAnimationList[i].name;
    a.direction = ActionAnimationList[i].direction;
    a.sequence = s->findSequence(a.name);
    // Set before getGroundInfo, which turns it off when the sequence has no ground motion of its
    // own.
    a.scalesWithVelocity = true;
    a.isDeath = false;
    if (a.sequence != -1)
      getGroundInfo(instance, thread, &a);
  }
  U32 count = NumTableActionAnims;
  U32 leftOut = 0;
  // Every other sequence is appended in the shape's own order. Its action number therefore depends
  // on that order, and server and client agree on the numbers they exchange only if their shapes
  // list the same sequences.
  for (U32 seq = 0; seq < s->sequences.size(); seq++) {
    if (isTableSequence(S32(seq)))
      continue;
    // A full list is no error: the surplus is counted for a single warning, and those sequences
    // cannot be played by action number.
    if (count >= MaxActionAnims) {
      leftOut++;
      continue;
    }
    ActionAnimation& a = actionList[count++];
    a = ActionAnimation();
    a.sequence = S32(seq);
    a.name = s->getName(s->sequences[seq].nameIndex);
    // No fallback direction here, so a sequence without ground motion ends with speed 0 and not
    // the nominal 1.
    a.direction.set(0, 0, 0);
    a.scalesWithVelocity = false;
    getGroundInfo(instance, thread, &a);
  }
  if (leftOut)
    Con::warnf("PlayerData(%s): the shape \"%s\" has %u sequences beyond the %u actions a "
               "player can hold; they are left out",
               getName() ? getName() : "", shapeName, leftOut, U32(MaxActionAnims));
  // Blanks the unused tail so that no entry from a previous, longer list survives.
  for (U32 i = count; i < NumActionAnims; i++)
    actionList[i] = ActionAnimation();
  // The bound for action indexes: Player::unpackUpdate turns any received action at or above it
  // into no action.
  actionCount = count;
  // The entries keep only numbers, vectors and name pointers that come from the table or the
  // shape, so nothing in them refers to the instance.
  delete instance;

  // Action 0, the root, stands in when the shape has no "look" sequence.
  lookAction = 0;
  // The loop compares addresses, not text, so the shape's names must be pointers from this same
  // string table. If several entries match, the last one wins.
  const char* look = StringTable->insert("look");
  for (U32 i = 0; i < actionCount; i++)
    if (actionList[i].name == look)
      lookAction = i;

  for (U32 i = 0; i < NumSpineNodes; i++)
    spineNode[i] = s->findNode(sSpineNodeNames[i]);
  for (U32 i = 0; i < NumRecoilSequences; i++)
    recoilSequence[i] = s->findSequence(sRecoilSequenceNames[i]);
  // Depends on the first entry of sSpineNodeNames.
  shadowNode = spineNode[0];

  // Keeps the pickup radius between one and two times the wider horizontal side of the box; the
  // height plays no part. With a box of 1.2 by 1.0, a radius of 0 becomes 1.2 and a radius of 5
  // becomes 2.4.
  const F32 m = getMax(boundingBox.x, boundingBox.y);
  if (pickupRadius < m)
    pickupRadius = m;
  else if (pickupRadius > 2.0f * m)
    pickupRadius = 2.0f * m;

  // Player::updateMove divides by the difference of the two speeds, so they must not be equal. If
  // both are 20, the maximum becomes 20.1.
  if (maxJumpSpeed <= minJumpSpeed)
    maxJumpSpeed = minJumpSpeed + 0.1f;

  // Ids arrive only with the packet: the client resolves them.
  if (server)
    return true;
  // A reference that fails to resolve is reported and stays null, but preload still succeeds, so
  // users of these pointers must expect null.
  resolveId(footPuffEmitter, footPuffID,
            "PlayerData::preload - Invalid packet, bad datablockId(footPuffEmitter): 0x%x");
  resolveId(decalData, decalID,
            "PlayerData::preload - Invalid packet, bad datablockId(decalData): 0x%x");
  resolveId(dustEmitter, dustID,
            "PlayerData::preload - Invalid packet, bad datablockId(dustEmitter): 0x%x");
  // Passes no message, so a bad splash id is dropped silently.
  resolveId(splash, splashID, nullptr);
  for (U32 i = 0; i < NumSplashEmitters; i++)
    resolveId(splashEmitterList[i], splashEmitterIDList[i],
              "PlayerData::onAdd - Invalid packet, bad datablockId(particle emitter): 0x%x");
  return true;
}

// ---- packet ------------------------------------------------------------------------------------

void PlayerData::packData(BitStream* stream) {
  // The order and width of each write is the packet format, and unpackData must change together
  // with it. The parent's part comes first on both sides. pickupRadius and the box percentages are
  // not written here, nor are the cosines, which preload derives again.
  Parent::packData(stream);
  stream->writeFlag(renderFirstPerson);
  // The order inside the braces is the order on the wire, and it must match the pointer array of
  // the same name in unpackData.
  const F32 look[] = {minLookAngle,     maxLookAngle,     maxFreelookAngle,
                      maxTimeScale,     maxStepHeight,    runForce,
                      runEnergyDrain,   minRunEnergy,     maxForwardSpeed,
                      maxBackwardSpeed, maxSideSpeed,     maxUnderwaterForwardSpeed,
                      maxUnderwaterBackwardSpeed, maxUnderwaterSideSpeed, runSurfaceAngle};
  for (F32 v : look)
    stream->write(v);
  stream->write(recoverDelay);
  const F32 jump[] = {recoverRunForceScale, jumpForce,    jumpEnergyDrain, minJumpEnergy,
                      minJumpSpeed,         maxJumpSpeed, jumpSurfaceAngle};
  for (F32 v : jump)
    stream->write(v);
  // Fits the field because preload has clamped the delay; recoverDelay above goes out at full
  // width.
  stream->writeInt(jumpDelay, JumpDelayBits);
  const F32 resist[] = {horizMaxSpeed, horizResistSpeed, horizResistFactor,
                        upMaxSpeed,    upResistSpeed,    upResistFactor,
                        splashVelocity, splashAngle, splashFreqMod, splashVelEpsilon,
                        bubbleEmitTime, mediumSplashSoundVelocity, hardSplashSoundVelocity,
                        exitSplashSoundVelocity, footstepSplashHeight, minImpactSpeed};
  for (F32 v : resist)
    stream->write(v);
  // The packed flag selects the source: the received ids while the block still holds those,
  // otherwise the sound pointers. Exactly one of the two arguments can carry a reference.
  for (U32 i = 0; i < MaxSounds; i++)
    packRef(stream, packed ? nullptr : sound[i],
            packed ? soundId[i] : 0);
  stream->write(boundingBox.x);
  stream->write(boundingBox.y);
  stream->write(boundingBox.z);
  packRef(stream, footPuffEmitter, footPuffID);
  stream->write(footPuffNumParts);
  stream->write(footPuffRadius);
  packRef(stream, decalData, decalID);
  stream->write(decalOffset);
  packRef(stream, dustEmitter, dustID);
  packRef(stream, splash, splashID);
  for (U32 i = 0; i < NumSplashEmitters; i++)
    packRef(stream, splashEmitterList[i], splashEmitterIDList[i]);
  // The two shake vectors are flattened into single floats, x, y, z each, between the minimum
  // speed and the duration.
  const F32 shake[] = {groundImpactMinSpeed,    groundImpactShakeFreq.x, groundImpactShakeFreq.y,
                       groundImpactShakeFreq.z, groundImpactShakeAmp.x,  groundImpactShakeAmp.y,
                       groundImpactShakeAmp.z,  groundImpactShakeDuration,
                       groundImpactShakeFalloff};
  for (F32 v : shake)
    stream->write(v);
}

// Mirrors packData step by step. One read too many or too few shifts everything after it, since
// the stream has no markers between fields.
void PlayerData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  renderFirstPerson = stream->readFlag();
  F32* const look[] = {&minLookAngle,     &maxLookAngle,     &maxFreelookAngle,
                       &maxTimeScale,     &maxStepHeight,    &runForce,
                       &runEnergyDrain,   &minRunEnergy,     &maxForwardSpeed,
                       &maxBackwardSpeed, &maxSideSpeed,     &maxUnderwaterForwardSpeed,
                       &maxUnderwaterBackwardSpeed, &maxUnderwaterSideSpeed, &runSurfaceAngle};
  for (F32* v : look)
    stream->read(v);
  stream->read(&recoverDelay);
  F32* const jump[] = {&recoverRunForceScale, &jumpForce,    &jumpEnergyDrain, &minJumpEnergy,
                       &minJumpSpeed,         &maxJumpSpeed, &jumpSurfaceAngle};
  for (F32* v : jump)
    stream->read(v);
  // Must use the same bit count as the write, or all later fields are misread.
  jumpDelay = stream->readInt(JumpDelayBits);
  F32* const resist[] = {&horizMaxSpeed, &horizResistSpeed, &horizResistFactor,
                         &upMaxSpeed,    &upResistSpeed,    &upResistFactor,
                         &splashVelocity, &splashAngle, &splashFreqMod, &splashVelEpsilon,
                         &bubbleEmitTime, &mediumSplashSoundVelocity, &hardSplashSoundVelocity,
                         &exitSplashSoundVelocity, &footstepSplashHeight, &minImpactSpeed};
  for (F32* v : resist)
    stream->read(v);
  // A clear flag leaves the id untouched, so both halves of the slot are reset first. Otherwise a
  // sound from an earlier packet would remain in a slot that is now empty.
  for (U32 i = 0; i < MaxSounds; i++) {
    sound[i] = nullptr;
    soundId[i] = 0;
    unpackRef(stream, soundId[i]);
  }
  stream->read(&boundingBox.x);
  stream->read(&boundingBox.y);
  stream->read(&boundingBox.z);
  // Only the id is stored here; the pointer stays as it is until preload resolves it.
  unpackRef(stream, footPuffID);
  stream->read(&footPuffNumParts);
  stream->read(&footPuffRadius);
  unpackRef(stream, decalID);
  stream->read(&decalOffset);
  unpackRef(stream, dustID);
  unpackRef(stream, splashID);
  for (U32 i = 0; i < NumSplashEmitters; i++)
    unpackRef(stream, splashEmitterIDList[i]);
  F32* const shake[] = {&groundImpactMinSpeed,    &groundImpactShakeFreq.x,
                        &groundImpactShakeFreq.y, &groundImpactShakeFreq.z,
                        &groundImpactShakeAmp.x,  &groundImpactShakeAmp.y,
                        &groundImpactShakeAmp.z,  &groundImpactShakeDuration,
                        &groundImpactShakeFalloff};
  for (F32* v : shake)
    stream->read(v);
}
