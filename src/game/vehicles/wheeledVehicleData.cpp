// The wheeled vehicle's datablocks: tire, spring and vehicle; fields, preload and packets
// (wheeledVehicle.h).
#include <stdio.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "fx/particleEmitter.h"
#include "game/vehicles/wheeledVehicle.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audioDataBlock.h"

// Holds the settings a wheeled vehicle is built from and carries them from server to client.
// Scripts fill the members through the registered fields; packData writes them and unpackData
// reads them back in the same order, with nothing in the stream to tell one value from the next.
// Preload has to come after unpacking, because it uses the received shape name and ids: it loads
// the tire shape, and for the vehicle it looks up sounds and emitter and reads the wheel layout
// from the body's nodes and sequences.
IMPLEMENT_CO_DATABLOCK_V1(WheeledVehicleTire);
IMPLEMENT_CO_DATABLOCK_V1(WheeledVehicleSpring);
IMPLEMENT_CO_DATABLOCK_V1(WheeledVehicleData);

// ---- tire --------------------------------------------------------------------------------------

WheeledVehicleTire::WheeledVehicleTire() { shapeName = StringTable->insert(""); }

WheeledVehicleTire::~WheeledVehicleTire() = default;

void WheeledVehicleTire::initPersistFields() {
  Parent::initPersistFields();
  typedef WheeledVehicleTire T;
  addField("shapeFile", TypeFilename, Offset(shapeName, T));
  addField("mass", TypeF32, Offset(mass, T));
  addField("radius", TypeF32, Offset(radius, T));
  addField("staticFriction", TypeF32, Offset(staticFriction, T));
  addField("kineticFriction", TypeF32, Offset(kineticFriction, T));
  addField("restitution", TypeF32, Offset(restitution, T));
  addField("lateralForce", TypeF32, Offset(lateralForce, T));
  addField("lateralDamping", TypeF32, Offset(lateralDamping, T));
  addField("lateralRelaxation", TypeF32, Offset(lateralRelaxation, T));
  addField("longitudinalForce", TypeF32, Offset(longitudinalForce, T));
  addField("longitudinalDamping", TypeF32, Offset(longitudinalDamping, T));
  addField("logitudinalRelaxation", TypeF32, Offset(longitudinalRelaxation, T));
}

// The server flag is ignored, so both sides load the shape and take the radius from it. A tire
// without a shape name passes and keeps the radius it was given.
bool WheeledVehicleTire::preload(bool, char* errorBuffer, U32 errorSize) {
  if (!shapeName || !shapeName[0])
    return true;
  Resource<TSShape> loaded;
  if (ResourceManager)
    loaded = ResourceManager->load(shapeName);
  shape = loaded;
  if (!bool(shape)) {
    dSprintf(errorBuffer, errorSize, "WheeledVehicleTire: Couldn't load shape \"%s\"", shapeName);
    return false;
  }
  // Half the shape's height replaces any radius set by script or packet: bounds from z = -0.35 to
  // 0.35 give 0.7 * 0.5 = 0.35.
  radius = (shape->bounds.max.z - shape->bounds.min.z) * 0.5f;
  return true;
}

void WheeledVehicleTire::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeString(shapeName);
  // unpackData lists the same eleven members as pointers. The two lists must change together, or
  // values land in the wrong members.
  const F32 values[] = {mass,         staticFriction,    kineticFriction,  restitution,
                        radius,       lateralForce,      lateralDamping,   lateralRelaxation,
                        longitudinalForce, longitudinalDamping, longitudinalRelaxation};
  for (F32 v : values)
    stream->write(v);
}

void WheeledVehicleTire::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  shapeName = stream->readSTString();
  F32* const values[] = {&mass,         &staticFriction,    &kineticFriction,  &restitution,
                         &radius,       &lateralForce,      &lateralDamping,   &lateralRelaxation,
                         &longitudinalForce, &longitudinalDamping, &longitudinalRelaxation};
  for (F32* v : values)
    stream->read(v);
}

// ---- spring ------------------------------------------------------------------------------------

void WheeledVehicleSpring::initPersistFields() {
  Parent::initPersistFields();
  typedef WheeledVehicleSpring S;
  addField("length", TypeF32, Offset(length, S));
  addField("force", TypeF32, Offset(force, S));
  addField("damping", TypeF32, Offset(damping, S));
  addField("antiSwayForce", TypeF32, Offset(antiSwayForce, S));
}

void WheeledVehicleSpring::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->write(length);
  stream->write(force);
  stream->write(damping);
  stream->write(antiSwayForce);
}

void WheeledVehicleSpring::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  stream->read(&length);
  stream->read(&force);
  stream->read(&damping);
  stream->read(&antiSwayForce);
}

// ---- vehicle -----------------------------------------------------------------------------------

WheeledVehicleData::WheeledVehicleData() = default;

void WheeledVehicleData::initPersistFields() {
  Parent::initPersistFields();
  typedef WheeledVehicleData W;
  addField("jetSound", TypeAudioProfilePtr, Offset(sound[JetSound], W));
  addField("engineSound", TypeAudioProfilePtr, Offset(sound[EngineSound], W));
  addField("squealSound", TypeAudioProfilePtr, Offset(sound[SquealSound], W));
  addField("WheelImpactSound", TypeAudioProfilePtr, Offset(sound[WheelImpactSound], W));
  addField("tireEmitter", TypeParticleEmitterDataPtr, Offset(tireEmitter, W));
  addField("maxWheelSpeed", TypeF32, Offset(maxWheelSpeed, W));
  addField("engineTorque", TypeF32, Offset(engineTorque, W));
  addField("engineBrake", TypeF32, Offset(engineBrake, W));
  addField("brakeTorque", TypeF32, Offset(brakeTorque, W));
}

// Pairs the wheel with the first earlier one whose y is less than 0.5 away and snaps it to that
// wheel's mirror image in x. With wheel 0 at (0.9, 1.5, -0.3), a wheel 1 at (-0.8, 1.4, -0.3)
// moves to (-0.9, 1.5, -0.3), and each stores the other's index in opposite. The argument must
// point into the wheel array, since its index comes from pointer subtraction, and the earlier
// entries must already be filled in.
bool WheeledVehicleData::mirrorWheel(Wheel* we) {
  we->opposite = -1;
  const S32 self = S32(we - wheel);
  for (S32 i = 0; i < self; i++) {
    Wheel& other = wheel[i];
    if (mFabs(other.pos.y - we->pos.y) < 0.5f) {
      we->pos.set(-other.pos.x, other.pos.y, other.pos.z);
      we->opposite = i;
      other.opposite = self;
      return true;
    }
  }
  return false;
}

bool WheeledVehicleData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;

  // Ids received in the packet name their objects only on the client; a bad one leaves the
  // reference empty.
  if (!server) {
    for (U32 i = 0; i < MaxSounds; i++) {
      if (soundId[i] != 0)
        sound[i] = dynamic_cast<AudioProfile*>(Sim::findObject(soundId[i]));
      // Clearing the id once it is used keeps a repeated preload from looking it up again.
      soundId[i] = 0;
    }
    if (tireEmitterId != 0)
      tireEmitter = dynamic_cast<ParticleEmitterData*>(Sim::findObject(tireEmitterId));
    tireEmitterId = 0;
  }

  // Reset before the shape test, so a vehicle without a shape ends with no wheels even if an
  // earlier preload found some.
  wheelCount = 0;
  steeringSequence = brakeLightSequence = -1;
  if (!bool(shape))
    return true;
  TSShapeInstance si(shape, false, nullptr);
  TSThread* thread = si.addThread();
  S32 w = 0;
  // Hub numbers may have gaps, but the wheel array is filled without them: hub0 and hub2 alone
  // become wheel[0] and wheel[1]. The spring sequence goes by the hub's number, so the second one
  // looks for spring2.
  for (S32 i = 0; i < S32(MaxWheels); i++) {
    char name[10];
    dSprintf(name, sizeof(name), "hub%d", i);
    const S32 node = shape->findNode(name);
    if (node < 0)
      continue;
    Wheel& we = wheel[w];
    we = Wheel();
    we.springNode = node;
    dSprintf(name, sizeof(name), "spring%d", i);
    we.springSequence = shape->findSequence(name);
    if (we.springSequence < 0) {
      we.pos = si.mNodeTransforms[node].getPosition();
    } else {
      // The hub's place at the start of the sequence becomes the wheel position, and its drop in z
      // by the end becomes springLength: from 0.2 to -0.1 gives 0.3. Each animate call refreshes
      // the node transforms that are read next.
      si.setSequence(thread, we.springSequence, 0.0f);
      si.animate();
      we.pos = si.mNodeTransforms[node].getPosition();
      si.setPos(thread, 1.0f);
      si.animate();
      we.springLength = we.pos.z - si.mNodeTransforms[node].getPosition().z;
      // A sequence that does not move the hub vertically is dropped; updateWheelThreads divides by
      // springLength.
      if (we.springLength == 0.0f)
        we.springSequence = -1;
    }
    // Must follow the setting of pos, which it compares and may replace.
    mirrorWheel(&we);
    w++;
  }
  wheelCount = w;
  steeringSequence = shape->findSequence("steering");
  brakeLightSequence = shape->findSequence("brakelight");
  return true;
}

void WheeledVehicleData::packData(BitStream* stream) {
  Parent::packData(stream);
  rigidSim::packRef(stream, packed ? nullptr : tireEmitter, packed ? tireEmitterId : 0);
  for (U32 i = 0; i < MaxSounds; i++)
    rigidSim::packRef(stream, packed ? nullptr : sound[i], packed ? soundId[i] : 0);
  stream->write(maxWheelSpeed);
  stream->write(engineTorque);
  stream->write(engineBrake);
  stream->write(brakeTorque);
}

void WheeledVehicleData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  // Only ids are stored here, and old pointers are cleared; preload does the lookup.
  tireEmitter = nullptr;
  tireEmitterId = 0;
  UNPACK_DB_ID(stream, tireEmitterId);
  for (U32 i = 0; i < MaxSounds; i++) {
    sound[i] = nullptr;
    soundId[i] = 0;
    UNPACK_DB_ID(stream, soundId[i]);
  }
  stream->read(&maxWheelSpeed);
  stream->read(&engineTorque);
  stream->read(&engineBrake);
  stream->read(&brakeTorque);
}
