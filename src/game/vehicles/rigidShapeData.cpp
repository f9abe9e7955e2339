// RigidShapeData: fields, preload and the datablock packet (rigidShape.h).
#include <math.h>

#include <initializer_list>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "math/mathTypes.h"
#include "game/vehicles/rigidShape.h"
#include "sound/audioDataBlock.h"

// Holds the settings shared by rigid shapes, from script field to network packet.
// initPersistFields exposes the members to script, preload checks and corrects them, and packData
// and unpackData carry them to clients. Both packet methods run the one field list in packetFields
// with different operations, so writer and reader cannot drift apart in order. References to
// emitters and body sounds travel as ids and become pointers only in preload, so a received block
// is not ready for use before that has run.
IMPLEMENT_CO_DATABLOCK_V1(RigidShapeData);

using rigidSim::packRef;

// Only inherited fields are set here, replacing the parent's defaults; the class's own fields have
// their defaults in the declaration.
RigidShapeData::RigidShapeData() {
  drag = 0.7f;
  density = 4.0f;
  genericShadowLevel = 0.7f;
  noShadowLevel = 0.2f;
}

void RigidShapeData::initPersistFields() {
  Parent::initPersistFields();
  typedef RigidShapeData R;
  addField("massCenter", TypePoint3F, Offset(massCenter, R));
  addField("massBox", TypePoint3F, Offset(massBox, R));
  addField("bodyRestitution", TypeF32, Offset(bodyRestitution, R));
  addField("bodyFriction", TypeF32, Offset(bodyFriction, R));
  // Single array slots are exposed under their own names, so the enum order can change without
  // touching scripts, though not without changing the packet.
  addField("softImpactSound", TypeAudioProfilePtr, Offset(bodySound[SoftImpactSound], R));
  addField("hardImpactSound", TypeAudioProfilePtr, Offset(bodySound[HardImpactSound], R));
  addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, R));
  addField("softImpactSpeed", TypeF32, Offset(softImpactSpeed, R));
  addField("hardImpactSpeed", TypeF32, Offset(hardImpactSpeed, R));
  addField("minRollSpeed", TypeF32, Offset(minRollSpeed, R));
  addField("maxDrag", TypeF32, Offset(maxDrag, R));
  addField("minDrag", TypeF32, Offset(minDrag, R));
  addField("integration", TypeS32, Offset(integration, R));
  addField("collisionTol", TypeF32, Offset(collisionTol, R));
  addField("contactTol", TypeF32, Offset(contactTol, R));
  addField("cameraRoll", TypeBool, Offset(cameraRoll, R));
  addField("cameraLag", TypeF32, Offset(cameraLag, R));
  addField("cameraDecay", TypeF32, Offset(cameraDecay, R));
  addField("cameraOffset", TypeF32, Offset(cameraOffset, R));
  addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, R));
  addField("triggerDustHeight", TypeF32, Offset(triggerDustHeight, R));
  addField("dustHeight", TypeF32, Offset(dustHeight, R));
  // Registered as one array field, so script sets the elements by index.
  addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitter, R),
           NumSplashEmitters, nullptr);
  addField("splashFreqMod", TypeF32, Offset(splashFreqMod, R));
  addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, R));
  addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, R));
  addField("softSplashSoundVelocity", TypeF32, Offset(softSplashSoundVelocity, R));
  addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, R));
  addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, R));
  addField("exitingWater", TypeAudioProfilePtr, Offset(waterSound[ExitWater], R));
  // The script names for water impacts differ from the enum: Easy is ImpactSoft, and the three go
  // with the soft, medium and hard splash velocities.
  addField("impactWaterEasy", TypeAudioProfilePtr, Offset(waterSound[ImpactSoft], R));
  addField("impactWaterMedium", TypeAudioProfilePtr, Offset(waterSound[ImpactMedium], R));
  addField("impactWaterHard", TypeAudioProfilePtr, Offset(waterSound[ImpactHard], R));
  addField("waterWakeSound", TypeAudioProfilePtr, Offset(waterSound[Wake], R));
  addField("dragForce", TypeF32, Offset(dragForce, R));
  addField("vertFactor", TypeF32, Offset(vertFactor, R));
  addField("normalForce", TypeF32, Offset(normalForce, R));
  addField("restorativeForce", TypeF32, Offset(restorativeForce, R));
  addField("rollForce", TypeF32, Offset(rollForce, R));
  addField("pitchForce", TypeF32, Offset(pitchForce, R));
  addField("dustTrailEmitter", TypeParticleEmitterDataPtr, Offset(dustTrailEmitter, R));
  addField("dustTrailOffset", TypePoint3F, Offset(dustTrailOffset, R));
  addField("triggerTrailHeight", TypeF32, Offset(triggerTrailHeight, R));
  addField("dustTrailFreqMod", TypeF32, Offset(dustTrailFreqMod, R));
}

// Returns false only when the parent or checkBody refuses the block; the later checks correct a
// value and go on.
bool RigidShapeData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;

  // integration is passed by address so that it can be clamped in place; mass is passed by value
  // and can only be accepted or refused.
  if (!rigidSim::checkBody("RigidShapeData", getName(), mass, &integration,
                          S32(MaxIntegration), errorBuffer, errorSize))
    return false;

  if (!server) {
    // Ids are non-zero only in a block that came over the network. A zero id leaves the pointer
    // alone, which keeps a sound set directly from script, and clearing the id afterwards stops a
    // second preload from looking it up again. An id of another type, or of no object, gives a
    // null sound.
    for (U32 i = 0; i < MaxBodySounds; i++) {
      if (bodySoundId[i] != 0)
        bodySound[i] = dynamic_cast<AudioProfile*>(Sim::findObject(bodySoundId[i]));
      bodySoundId[i] = 0;
    }
  }
  // Emitter ids are resolved on the server as well, unlike the body sounds above.
  rigidSim::resolveEmitter(dustEmitter, dustEmitterId, "RigidShapeData", "dustEmitter");
  for (U32 i = 0; i < NumSplashEmitters; i++)
    rigidSim::resolveEmitter(splashEmitter[i], splashEmitterIds[i], "RigidShapeData",
                             "splashEmitter");
  // A NaN fails both comparisons below; it is taken as the smallest drag / as no vertical drag.
  if (!(dragForce > kMinDragForce)) {
    // The default dragForce is 0, so a datablock that never sets the field also ends up here and
    // gets 0.01.
    Con::warnf("RigidShapeData::preload: dragForce must be at least 0.01");
    dragForce = kMinDragForce;
  }
  if (!(vertFactor >= 0.0f && vertFactor <= 1.0f)) {
    Con::warnf("RigidShapeData::preload: vert factor must be [0, 1]");
    // A value of 1.5 becomes 1 and -0.5 becomes 0; the comparison is written so that NaN falls to
    // 0 too.
    vertFactor = vertFactor > 1.0f ? 1.0f : 0.0f;
  }
  // The centre of mass is always the object origin.
  massCenter.set(0, 0, 0);
  rigidSim::resolveEmitter(dustTrailEmitter, dustTrailEmitterId, "RigidShapeData",
                           "dustTrailEmitter");
  return true;
}

namespace {

// The packet's fields in order, shared by the writer and the reader. Each group is a run of F32
// values except where noted.
template <class Data, class F32Op, class S32Op, class FlagOp, class BodySoundOp, class WaterOp,
          class EmitterOp>
void packetFields(Data& d, F32Op f32, S32Op s32, FlagOp flag, BodySoundOp bodySound,
                  WaterOp water, EmitterOp emitter) {
  // The order of these calls is the wire format: moving, adding or removing one changes the packet
  // for both directions at once, and peers must agree on it. Each operation receives the member
  // itself, so the reader's version can assign to it while the writer's takes a copy.
  f32(d.bodyRestitution);
  f32(d.bodyFriction);
  // Passes the index rather than the member, because the operation needs both bodySound and
  // bodySoundId, and which one counts depends on the packed state.
  for (U32 i = 0; i < RigidShapeData::MaxBodySounds; i++)
    bodySound(i);
  // The braced list needs every pointer to have one type, so only F32 members fit; integration and
  // cameraRoll have to go through operations of their own.
  for (auto* v : {&d.minImpactSpeed, &d.softImpactSpeed, &d.hardImpactSpeed, &d.minRollSpeed,
                  &d.maxDrag, &d.minDrag})
    f32(*v);
  s32(d.integration);
  for (auto* v : {&d.collisionTol, &d.contactTol, &d.massCenter.x, &d.massCenter.y,
                  &d.massCenter.z, &d.massBox.x, &d.massBox.y, &d.massBox.z})
    f32(*v);
  flag(d.cameraRoll);
  for (auto* v : {&d.cameraLag, &d.cameraDecay, &d.cameraOffset, &d.triggerDustHeight,
                  &d.dustHeight, &d.exitSplashSoundVelocity, &d.softSplashSoundVelocity,
                  &d.mediumSplashSoundVelocity, &d.hardSplashSoundVelocity})
    f32(*v);
  for (U32 i = 0; i < RigidShapeData::MaxWaterSounds; i++)
    water(d.waterSound[i]);
  // Pointer and id are passed together: the writer uses whichever is set, the reader stores just
  // the id.
  emitter(d.dustEmitter, d.dustEmitterId);
  for (U32 i = 0; i < RigidShapeData::NumSplashEmitters; i++)
    emitter(d.splashEmitter[i], d.splashEmitterIds[i]);
  for (auto* v : {&d.splashFreqMod, &d.splashVelEpsilon, &d.dragForce, &d.vertFactor,
                  &d.normalForce, &d.restorativeForce, &d.rollForce, &d.pitchForce,
                  &d.dustTrailOffset.x, &d.dustTrailOffset.y, &d.dustTrailOffset.z,
                  &d.triggerTrailHeight, &d.dustTrailFreqMod})
    f32(*v);
  emitter(d.dustTrailEmitter, d.dustTrailEmitterId);
}

}  // namespace

void RigidShapeData::packData(BitStream* stream) {
  // The parent's data comes first, as it does in unpackData.
  Parent::packData(stream);
  // A block that is still packed has ids but no resolved body sounds, so the ids are sent on;
  // otherwise the pointers are. Water sounds have no stored id, hence the constant 0.
  packetFields(
      *this, [&](F32 v) { stream->write(v); }, [&](S32 v) { stream->write(v); },
      [&](bool v) { stream->writeFlag(v); },
      [&](U32 i) { packRef(stream, packed ? nullptr : bodySound[i], packed ? bodySoundId[i] : 0); },
      [&](AudioProfile* p) { packRef(stream, p, 0); },
      [&](ParticleEmitterData* e, U32 id) { packRef(stream, e, id); });
}

void RigidShapeData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  packetFields(
      *this, [&](F32& v) { stream->read(&v); }, [&](S32& v) { stream->read(&v); },
      [&](bool& v) { v = stream->readFlag(); },
      [&](U32 i) {
        // Slot and id are both cleared first, so a packet without this sound leaves none, even if
        // the block held one from an earlier packet.
        bodySound[i] = nullptr;
        bodySoundId[i] = 0;
        UNPACK_DB_ID(stream, bodySoundId[i]);
      },
      // Water sounds resolve at once; a clear flag leaves the slot as it was.
      [&](AudioProfile*& p) {
        U32 id = 0;
        // The id is local, so nothing remains for preload to retry: if the lookup finds no object
        // or one of another type, the slot becomes null.
        if (UNPACK_DB_ID(stream, id))
          p = dynamic_cast<AudioProfile*>(Sim::findObject(id));
      },
      [&](ParticleEmitterData*&, U32& id) { UNPACK_DB_ID(stream, id); });
}
