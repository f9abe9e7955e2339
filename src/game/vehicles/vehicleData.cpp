// VehicleData: fields, preload and the datablock packet (vehicle.h).
#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/particleEmitter.h"
#include "game/vehicles/vehicle.h"
#include "math/mathTypes.h"
#include "sound/audioDataBlock.h"

// Carries a vehicle description from console fields to clients. Fields registered in
// initPersistFields fill the members, preload validates them, packData writes them and unpackData
// reads them back in the same order. Body sounds and emitters arrive as ids, which a later preload
// turns into pointers, while water sounds are looked up during unpacking. The stream holds no
// field names or tags, so both packet methods must change together.
IMPLEMENT_CONOBJECT(VehicleData);

using rigidSim::packRef;

namespace {

// Supplies the class name once, so the calls in preload give just the slot name. The pointer is
// taken by reference because the lookup result is stored through it.
void resolveEmitter(ParticleEmitterData*& block, U32 id, const char* slot) {
  rigidSim::resolveEmitter(block, id, "VehicleData", slot);
}

}  // namespace

// Sets starting values for inherited members, which cannot have initialisers in this class. The
// class's own fields take theirs from the declarations in the header.
VehicleData::VehicleData() {
  shadowEnable = true;
  shadowCanMove = true;
  shadowCanAnimate = true;
  drag = 0.7f;
  density = 4.0f;
  genericShadowLevel = 0.7f;
  noShadowLevel = 0.2f;
}

void VehicleData::initPersistFields() {
  Parent::initPersistFields();
  typedef VehicleData V;
  addField("jetForce", TypeF32, Offset(jetForce, V));
  addField("jetEnergyDrain", TypeF32, Offset(jetEnergyDrain, V));
  addField("minJetEnergy", TypeF32, Offset(minJetEnergy, V));
  addField("massCenter", TypePoint3F, Offset(massCenter, V));
  addField("massBox", TypePoint3F, Offset(massBox, V));
  addField("bodyRestitution", TypeF32, Offset(bodyRestitution, V));
  addField("bodyFriction", TypeF32, Offset(bodyFriction, V));
  // Both sounds live in one array but are exposed under separate field names, so the enum index
  // here decides which slot a name fills.
  addField("softImpactSound", TypeAudioProfilePtr, Offset(bodySound[SoftImpactSound], V));
  addField("hardImpactSound", TypeAudioProfilePtr, Offset(bodySound[HardImpactSound], V));
  addField("minImpactSpeed", TypeF32, Offset(minImpactSpeed, V));
  addField("softImpactSpeed", TypeF32, Offset(softImpactSpeed, V));
  addField("hardImpactSpeed", TypeF32, Offset(hardImpactSpeed, V));
  addField("minRollSpeed", TypeF32, Offset(minRollSpeed, V));
  addField("maxSteeringAngle", TypeF32, Offset(maxSteeringAngle, V));
  addField("maxDrag", TypeF32, Offset(maxDrag, V));
  addField("minDrag", TypeF32, Offset(minDrag, V));
  addField("integration", TypeS32, Offset(integration, V));
  addField("collisionTol", TypeF32, Offset(collisionTol, V));
  addField("contactTol", TypeF32, Offset(contactTol, V));
  addField("cameraRoll", TypeBool, Offset(cameraRoll, V));
  addField("cameraLag", TypeF32, Offset(cameraLag, V));
  addField("cameraDecay", TypeF32, Offset(cameraDecay, V));
  addField("cameraOffset", TypeF32, Offset(cameraOffset, V));
  addField("dustEmitter", TypeParticleEmitterDataPtr, Offset(dustEmitter, V));
  addField("triggerDustHeight", TypeF32, Offset(triggerDustHeight, V));
  addField("dustHeight", TypeF32, Offset(dustHeight, V));
  // The element count makes this an indexed field: scripts set entries 0 to 2, the last being the
  // emitter used under water.
  addField("damageEmitter", TypeParticleEmitterDataPtr, Offset(damageEmitter, V),
           NumDamageEmitters, nullptr);
  addField("splashEmitter", TypeParticleEmitterDataPtr, Offset(splashEmitter, V),
           NumSplashEmitters, nullptr);
  addField("damageEmitterOffset", TypePoint3F, Offset(damageEmitterOffset, V),
           NumDamageEmitterAreas, nullptr);
  addField("damageLevelTolerance", TypeF32, Offset(damageLevelTolerance, V), NumDamageLevels,
           nullptr);
  addField("numDmgEmitterAreas", TypeF32, Offset(numDmgEmitterAreas, V));
  addField("splashFreqMod", TypeF32, Offset(splashFreqMod, V));
  addField("splashVelEpsilon", TypeF32, Offset(splashVelEpsilon, V));
  addField("exitSplashSoundVelocity", TypeF32, Offset(exitSplashSoundVelocity, V));
  addField("softSplashSoundVelocity", TypeF32, Offset(softSplashSoundVelocity, V));
  addField("mediumSplashSoundVelocity", TypeF32, Offset(mediumSplashSoundVelocity, V));
  addField("hardSplashSoundVelocity", TypeF32, Offset(hardSplashSoundVelocity, V));
  // Field names and slot names differ: for example, impactWaterEasy fills ImpactSoft. The slot
  // order also fixes the order of the water sounds in the packet.
  addField("exitingWater", TypeAudioProfilePtr, Offset(waterSound[ExitWater], V));
  addField("impactWaterEasy", TypeAudioProfilePtr, Offset(waterSound[ImpactSoft], V));
  addField("impactWaterMedium", TypeAudioProfilePtr, Offset(waterSound[ImpactMedium], V));
  addField("impactWaterHard", TypeAudioProfilePtr, Offset(waterSound[ImpactHard], V));
  addField("waterWakeSound", TypeAudioProfilePtr, Offset(waterSound[Wake], V));
  addField("collDamageThresholdVel", TypeF32, Offset(collDamageThresholdVel, V));
  addField("collDamageMultiplier", TypeF32, Offset(collDamageMultiplier, V));
}

bool VehicleData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;

  // Integration goes in by address so that an out-of-range value can be corrected in place, while
  // mass goes by value and can only be accepted or refused. A refusal makes preload fail before
  // any reference is resolved.
  if (!rigidSim::checkBody("VehicleData", getName(), mass, &integration, S32(MaxIntegration),
                          errorBuffer, errorSize))
    return false;
  // Only two damage emitter offsets exist.
  if (numDmgEmitterAreas > F32(NumDamageEmitterAreas) || numDmgEmitterAreas < 0.0f ||
      isnan(numDmgEmitterAreas)) {
    // Values above the range become 2 and negative ones 0, so 5 gives 2 and -1 gives 0. NaN needs
    // its own test above because it fails both range comparisons; here it also fails the test
    // against zero and becomes 0. A fraction such as 1.5 is in range and stays as it is.
    const F32 clamped = numDmgEmitterAreas > 0.0f ? F32(NumDamageEmitterAreas) : 0.0f;
    Con::warnf("VehicleData(%s)::preload: numDmgEmitterAreas %g out of range 0..%d, set to %g",
               getName(), F64(numDmgEmitterAreas), S32(NumDamageEmitterAreas), F64(clamped));
    numDmgEmitterAreas = clamped;
  }

  if (!server) {
    // Body sound ids are filled by unpackData, so they are resolved on the client side alone. An
    // id of 0 means no reference and leaves the pointer untouched; an object that is missing or is
    // not an audio profile gives null. Clearing the id afterwards keeps a repeated preload from
    // looking it up again.
    for (U32 i = 0; i < MaxBodySounds; i++) {
      if (bodySoundId[i] != 0)
        bodySound[i] = dynamic_cast<AudioProfile*>(Sim::findObject(bodySoundId[i]));
      bodySoundId[i] = 0;
    }
  }
  // Emitters go through the shared helper on server and client alike, each pointer paired with the
  // id that unpackData may have stored for it.
  resolveEmitter(dustEmitter, dustEmitterId, "dustEmitter");
  for (U32 i = 0; i < NumDamageEmitters; i++)
    resolveEmitter(damageEmitter[i], damageEmitterIds[i], "damageEmitter");
  for (U32 i = 0; i < NumSplashEmitters; i++)
    resolveEmitter(splashEmitter[i], splashEmitterIds[i], "splashEmitter");
  return true;
}

void VehicleData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->write(bodyRestitution);
  stream->write(bodyFriction);
  // While the datablock is still packed, the sounds exist only as ids, so the id is sent with a
  // null pointer. Otherwise the pointer is sent and the id passed is 0.
  for (U32 i = 0; i < MaxBodySounds; i++)
    packRef(stream, packed ? nullptr : bodySound[i], packed ? bodySoundId[i] : 0);
  // The order of the array is the packet order. A value added here needs the same position in the
  // matching pointer array of unpackData, or every later value is read from the wrong bits.
  const F32 impact[] = {minImpactSpeed, softImpactSpeed,  hardImpactSpeed, minRollSpeed,
                        maxSteeringAngle, maxDrag, minDrag};
  for (F32 v : impact)
    stream->write(v);
  // This integer sits between two runs of floats and must be read back as an integer at the same
  // point.
  stream->write(integration);
  const F32 body[] = {collisionTol, contactTol, massCenter.x, massCenter.y, massCenter.z,
                      massBox.x,    massBox.y,  massBox.z,    jetForce,     jetEnergyDrain,
                      minJetEnergy};
  for (F32 v : body)
    stream->write(v);
  stream->writeFlag(cameraRoll);
  // Beyond the camera values, this run holds the two dust heights, the emitter area count and the
  // four splash sound speeds: ten floats in all.
  const F32 camera[] = {cameraLag,         cameraDecay,
                        cameraOffset,      triggerDustHeight,
                        dustHeight,        numDmgEmitterAreas,
                        exitSplashSoundVelocity, softSplashSoundVelocity,
                        mediumSplashSoundVelocity, hardSplashSoundVelocity};
  for (F32 v : camera)
    stream->write(v);
  // Water sounds have no id array, because unpackData resolves them straight to pointers, so the
  // id passed is 0.
  for (U32 i = 0; i < MaxWaterSounds; i++)
    packRef(stream, waterSound[i], 0);
  // Emitters pass both pointer and id, since before preload has resolved a received datablock just
  // the id is filled.
  packRef(stream, dustEmitter, dustEmitterId);
  for (U32 i = 0; i < NumDamageEmitters; i++)
    packRef(stream, damageEmitter[i], damageEmitterIds[i]);
  for (U32 i = 0; i < NumSplashEmitters; i++)
    packRef(stream, splashEmitter[i], splashEmitterIds[i]);
  for (U32 i = 0; i < NumDamageEmitterAreas; i++) {
    stream->write(damageEmitterOffset[i].x);
    stream->write(damageEmitterOffset[i].y);
    stream->write(damageEmitterOffset[i].z);
  }
  for (U32 i = 0; i < NumDamageLevels; i++)
    stream->write(damageLevelTolerance[i]);
  const F32 tail[] = {splashFreqMod, splashVelEpsilon, collDamageThresholdVel,
                      collDamageMultiplier};
  for (F32 v : tail)
    stream->write(v);
}

void VehicleData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  stream->read(&bodyRestitution);
  stream->read(&bodyFriction);
  for (U32 i = 0; i < MaxBodySounds; i++) {
    // Both forms are cleared first because a clear flag in the stream writes nothing; otherwise a
    // sound from an earlier packet would survive.
    bodySound[i] = nullptr;
    bodySoundId[i] = 0;
    UNPACK_DB_ID(stream, bodySoundId[i]);
  }
  // An array of member addresses mirrors the value array in packData, letting one loop fill the
  // seven fields in packet order.
  F32* const impact[] = {&minImpactSpeed,   &softImpactSpeed, &hardImpactSpeed, &minRollSpeed,
                         &maxSteeringAngle, &maxDrag,         &minDrag};
  for (F32* v : impact)
    stream->read(v);
  stream->read(&integration);
  F32* const body[] = {&collisionTol, &contactTol, &massCenter.x, &massCenter.y, &massCenter.z,
                       &massBox.x,    &massBox.y,  &massBox.z,    &jetForce,     &jetEnergyDrain,
                       &minJetEnergy};
  for (F32* v : body)
    stream->read(v);
  cameraRoll = stream->readFlag();
  F32* const camera[] = {&cameraLag,         &cameraDecay,
                         &cameraOffset,      &triggerDustHeight,
                         &dustHeight,        &numDmgEmitterAreas,
                         &exitSplashSoundVelocity, &softSplashSoundVelocity,
                         &mediumSplashSoundVelocity, &hardSplashSoundVelocity};
  for (F32* v : camera)
    stream->read(v);
  // Water sounds resolve at once; a clear flag leaves the slot as it was.
  for (U32 i = 0; i < MaxWaterSounds; i++) {
    // The id is used only if the stream held a reference. A lookup that then fails, or finds
    // another type, sets the slot to null, unlike a clear flag.
    U32 id = 0;
    if (UNPACK_DB_ID(stream, id))
      waterSound[i] = dynamic_cast<AudioProfile*>(Sim::findObject(id));
  }
  // Only emitter ids are stored here; the pointers stay unchanged until preload resolves them.
  UNPACK_DB_ID(stream, dustEmitterId);
  for (U32 i = 0; i < NumDamageEmitters; i++)
    UNPACK_DB_ID(stream, damageEmitterIds[i]);
  for (U32 i = 0; i < NumSplashEmitters; i++)
    UNPACK_DB_ID(stream, splashEmitterIds[i]);
  for (U32 i = 0; i < NumDamageEmitterAreas; i++) {
    stream->read(&damageEmitterOffset[i].x);
    stream->read(&damageEmitterOffset[i].y);
    stream->read(&damageEmitterOffset[i].z);
  }
  for (U32 i = 0; i < NumDamageLevels; i++)
    stream->read(&damageLevelTolerance[i]);
  // These four values close the packet, in the order of the tail array in packData.
  F32* const tail[] = {&splashFreqMod, &splashVelEpsilon, &collDamageThresholdVel,
                       &collDamageMultiplier};
  for (F32* v : tail)
    stream->read(v);
}
