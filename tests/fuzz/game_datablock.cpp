// The network form of a game datablock from the input: the first byte picks the class
// (ShapeBaseData, StaticShapeData, ShapeBaseImageData, PlayerData, VehicleData,
// RigidShapeData, WheeledVehicleTire, WheeledVehicleSpring, WheeledVehicleData, DRUVVehicleData,
// HoverVehicleData, FlyingVehicleData), the rest is read by its unpackData, then the client's
// preload of what arrived (no resource manager: every named shape is missing). Oracles: the texts
// are at most 255 characters, the received ids lie in 3..1026 or are none, a failed preload
// leaves a terminated message within its 256 bytes, and the datablock packs again into the same
// values.
#include <math.h>
#include <string.h>

#include <vector>

#include "core/bitStream.h"
#include "fuzzHarness.h"
#include "game/objects/shapeBase.h"
#include "game/objects/shapeImage.h"
#include "game/objects/staticShape.h"
#include "game/player/player.h"
#include "game/vehicles/druvVehicle.h"
#include "game/vehicles/flyingVehicle.h"
#include "game/vehicles/hoverVehicle.h"
#include "game/vehicles/rigidShape.h"
#include "game/vehicles/vehicle.h"
#include "game/vehicles/wheeledVehicle.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "fuzz: game_datablock: %s\n", what);
  abort();
}

void checkText(StringTableEntry s, const char* what) {
  if (s && strlen(s) > 255)
    fail(what);
}

void checkId(U32 id, const char* what) {
  if (id != 0 && (id < 3 || id > 1026))
    fail(what);
}

// Equal as values or as bits: a NaN that arrived compares equal to itself, and -0 equals 0 (a
// zero is sent as "no value" by its flag and comes back as +0).
bool same(F32 a, F32 b) { return a == b || memcmp(&a, &b, sizeof(F32)) == 0; }

// The datablock packed again (into a zeroed 4 KiB buffer) and read back into `copy` (a block of
// its class), which is returned.
template <class T>
T* repacked(T* block, T* copy) {
  static U8 out[4096];
  memset(out, 0, sizeof(out));
  BitStream again(out, sizeof(out));
  block->packData(&again);
  BitStream back(out, sizeof(out));
  copy->unpackData(&back);
  return copy;
}

// The client's preload of the block; a refusal must leave a terminated message within its 256
// bytes (`what` names the fault).
template <class T>
bool preloadChecked(T* block, const char* what) {
  char error[256];
  memset(error, 'x', sizeof(error));
  error[0] = 0;
  const bool ok = block->preload(false, error, sizeof(error));
  if (!ok && !memchr(error, 0, sizeof(error)))
    fail(what);
  return ok;
}

// The mounted image's packet: transitions stay inside the 31 records, the texts within their
// bound, and the image packs again into the values it holds.
void imageCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  ShapeBaseImageData* block = new ShapeBaseImageData;
  block->unpackData(&stream);
  checkText(block->shapeName, "image shapeFile over 255 characters");
  checkId(block->projectileId, "projectile id");
  checkId(block->casingID, "casing id");
  for (U32 i = 0; i < ShapeBaseImageData::MaxStates; i++) {
    const ShapeBaseImageData::StateData& st = block->state[i];
    checkText(st.name, "state name over 255 characters");
    const S32 t[] = {st.transition.loaded[0],  st.transition.loaded[1], st.transition.ammo[0],
                     st.transition.ammo[1],    st.transition.target[0], st.transition.target[1],
                     st.transition.wet[0],     st.transition.wet[1],    st.transition.trigger[0],
                     st.transition.trigger[1], st.transition.timeout};
    for (S32 v : t)
      if (v < -1 || v >= S32(ShapeBaseImageData::MaxStates))
        fail("a transition outside the 31 states");
    checkId(block->stateEmitterId[i], "emitter id");
    checkId(block->stateSoundId[i], "sound id");
  }
  ShapeBaseImageData* copy = repacked(block, new ShapeBaseImageData);
  if (strcmp(copy->shapeName, block->shapeName) != 0 || copy->lightType != block->lightType ||
      !same(copy->mass, block->mass) || copy->casingID != block->casingID ||
      copy->state[30].transition.timeout != block->state[30].transition.timeout ||
      !same(copy->state[0].timeoutValue, block->state[0].timeoutValue))
    fail("the image does not pack into the values it holds");
  preloadChecked(block, "an image preload message without its terminator");
  delete copy;
  delete block;
}

// The player's packet: the delays fit their bits, the received ids are ids, the datablock packs
// again into the same bits, and the client's preload (no shape: it fails) leaves an action list
// no larger than the table.
void playerCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  PlayerData* block = new PlayerData;
  block->unpackData(&stream);
  checkText(block->shapeName, "player shapeFile over 255 characters");
  if (block->jumpDelay < 0 || block->jumpDelay > 127)
    fail("a jump delay outside its 7 bits");
  for (U32 id : block->soundId)
    checkId(id, "sound id");
  checkId(block->footPuffID, "foot puff id");
  checkId(block->decalID, "decal id");
  checkId(block->dustID, "dust id");
  checkId(block->splashID, "splash id");
  for (U32 id : block->splashEmitterIDList)
    checkId(id, "splash emitter id");
  PlayerData* copy = repacked(block, new PlayerData);
  if (copy->recoverDelay != block->recoverDelay || copy->jumpDelay != block->jumpDelay ||
      !same(copy->maxJumpSpeed, block->maxJumpSpeed) || !same(copy->boundingBox.z, block->boundingBox.z) ||
      copy->soundId[17] != block->soundId[17] || copy->splashEmitterIDList[2] != block->splashEmitterIDList[2] ||
      !same(copy->groundImpactShakeFalloff, block->groundImpactShakeFalloff))
    fail("the player datablock does not pack into the values it holds");
  preloadChecked(block, "a player preload message without its terminator");
  if (block->actionCount > PlayerData::MaxActionAnims || block->lookAction >= PlayerData::NumActionAnims)
    fail("an action list beyond its table");
  delete copy;
  delete block;
}

// The vehicle's packet: the received ids are ids, the datablock packs again into the same
// values, and the client's preload keeps the sub-steps and damage areas in range (or fails with
// a terminated message for a bad mass).
void vehicleCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  VehicleData* block = new VehicleData;
  block->unpackData(&stream);
  checkText(block->shapeName, "vehicle shapeFile over 255 characters");
  for (U32 id : block->bodySoundId)
    checkId(id, "body sound id");
  checkId(block->dustEmitterId, "dust emitter id");
  for (U32 id : block->damageEmitterIds)
    checkId(id, "damage emitter id");
  for (U32 id : block->splashEmitterIds)
    checkId(id, "splash emitter id");
  VehicleData* copy = repacked(block, new VehicleData);
  if (copy->integration != block->integration || copy->cameraRoll != block->cameraRoll ||
      !same(copy->bodyRestitution, block->bodyRestitution) ||
      !same(copy->numDmgEmitterAreas, block->numDmgEmitterAreas) ||
      !same(copy->collDamageMultiplier, block->collDamageMultiplier) ||
      copy->bodySoundId[1] != block->bodySoundId[1] ||
      copy->splashEmitterIds[1] != block->splashEmitterIds[1])
    fail("the vehicle datablock does not pack into the values it holds");
  if (!preloadChecked(block, "a vehicle preload message without its terminator")) {
    // Refused: its message was checked.
  } else if (block->integration < 0 || block->integration > S32(VehicleData::MaxIntegration) ||
             !(block->numDmgEmitterAreas >= 0 && block->numDmgEmitterAreas <= 2) ||
             !(block->mass > 0)) {
    fail("a preloaded vehicle datablock out of range");
  }
  delete copy;
  delete block;
}

// The rigid shape's packet: the received ids are ids, the datablock packs again into the same
// values, and the client's preload keeps the sub-steps, drag and vertical factor in range (or
// fails with a terminated message for a bad mass).
void rigidShapeCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  RigidShapeData* block = new RigidShapeData;
  block->unpackData(&stream);
  checkText(block->shapeName, "rigid shape shapeFile over 255 characters");
  for (U32 id : block->bodySoundId)
    checkId(id, "body sound id");
  checkId(block->dustEmitterId, "dust emitter id");
  checkId(block->dustTrailEmitterId, "dust trail emitter id");
  for (U32 id : block->splashEmitterIds)
    checkId(id, "splash emitter id");
  RigidShapeData* copy = repacked(block, new RigidShapeData);
  if (copy->integration != block->integration || copy->cameraRoll != block->cameraRoll ||
      !same(copy->bodyRestitution, block->bodyRestitution) ||
      !same(copy->vertFactor, block->vertFactor) ||
      !same(copy->dustTrailFreqMod, block->dustTrailFreqMod) ||
      copy->bodySoundId[1] != block->bodySoundId[1] ||
      copy->dustTrailEmitterId != block->dustTrailEmitterId)
    fail("the rigid shape datablock does not pack into the values it holds");
  if (!preloadChecked(block, "a rigid shape preload message without its terminator")) {
    // Refused: its message was checked.
  } else if (block->integration < 0 ||
             block->integration > S32(RigidShapeData::MaxIntegration) ||
             !(block->dragForce >= 0.01f) ||
             !(block->vertFactor >= 0 && block->vertFactor <= 1) || !(block->mass > 0)) {
    fail("a preloaded rigid shape datablock out of range");
  }
  delete copy;
  delete block;
}

// The wheels' datablocks: a tire and a spring pack into the values they hold; a tire that names a
// shape fails its preload with a terminated message (nothing is on a disc here).
void tireCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  WheeledVehicleTire block;
  block.unpackData(&stream);
  checkText(block.shapeName, "tire shapeFile over 255 characters");
  WheeledVehicleTire copy;
  repacked(&block, &copy);
  if (strcmp(copy.shapeName, block.shapeName) != 0 || !same(copy.radius, block.radius) ||
      !same(copy.longitudinalRelaxation, block.longitudinalRelaxation) ||
      !same(copy.mass, block.mass))
    fail("the tire does not pack into the values it holds");
  preloadChecked(&block, "a tire preload message without its terminator");
}

void springCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  WheeledVehicleSpring block;
  block.unpackData(&stream);
  WheeledVehicleSpring copy;
  repacked(&block, &copy);
  if (!same(copy.length, block.length) || !same(copy.antiSwayForce, block.antiSwayForce))
    fail("the spring does not pack into the values it holds");
}

// The wheeled vehicle's datablock (or the DRUV's): ids in range, the same values packed again,
// and a preload without a shape finds no hubs.
void wheeledCase(const std::vector<U8>& packet, bool druv) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  WheeledVehicleData* block = druv ? new DRUVVehicleData : new WheeledVehicleData;
  block->unpackData(&stream);
  checkText(block->shapeName, "wheeled vehicle shapeFile over 255 characters");
  checkId(block->tireEmitterId, "tire emitter id");
  for (U32 id : block->soundId)
    checkId(id, "wheeled vehicle sound id");
  WheeledVehicleData* copy = repacked(block, druv ? new DRUVVehicleData : new WheeledVehicleData);
  if (copy->tireEmitterId != block->tireEmitterId || copy->soundId[2] != block->soundId[2] ||
      !same(copy->maxWheelSpeed, block->maxWheelSpeed) ||
      !same(copy->brakeTorque, block->brakeTorque) || copy->integration != block->integration)
    fail("the wheeled vehicle datablock does not pack into the values it holds");
  if (!preloadChecked(block, "a wheeled vehicle preload message without its terminator")) {
    // Refused: its message was checked.
  } else if (block->wheelCount != 0) {
    fail("wheels without a shape");
  }
  delete copy;
  delete block;
}

// The hover vehicle's packet: the received ids are ids, the datablock packs again into the same
// values, and the client's preload keeps the drag, the factors and the derived top speed sound.
void hoverCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  HoverVehicleData* block = new HoverVehicleData;
  block->unpackData(&stream);
  for (U32 id : block->soundId)
    checkId(id, "hover sound id");
  for (U32 id : block->jetEmitterId)
    checkId(id, "hover jet emitter id");
  checkId(block->dustTrailEmitterId, "hover dust trail emitter id");
  HoverVehicleData* copy = repacked(block, new HoverVehicleData);
  if (!same(copy->dragForce, block->dragForce) || !same(copy->stabLenMax, block->stabLenMax) ||
      !same(copy->dustTrailOffset.z, block->dustTrailOffset.z) ||
      !same(copy->brakingActivationSpeed, block->brakingActivationSpeed) ||
      copy->soundId[2] != block->soundId[2] || copy->jetEmitterId[2] != block->jetEmitterId[2] ||
      copy->dustTrailEmitterId != block->dustTrailEmitterId)
    fail("the hover datablock does not pack into the values it holds");
  if (!preloadChecked(block, "a hover preload message without its terminator")) {
    // Refused: its message was checked.
  } else if (!(block->dragForce >= 0.01f) ||
             !(block->vertFactor >= 0 && block->vertFactor <= 1) ||
             !(block->floatingThrustFactor >= 0 && block->floatingThrustFactor <= 1) ||
             block->massCenter != Point3F(0, 0, 0)) {
    fail("a preloaded hover datablock out of range");
  } else if (isfinite(block->stabLenMin) && isfinite(block->stabLenMax - block->stabLenMin) &&
             isfinite(block->maxThrustSpeed)) {
    // Finite lengths and top speed (0 included) give a finite stabilizer at any speed.
    for (F32 speed : {0.0f, 1.0f, 1e6f})
      if (!isfinite(block->stabilizerLength(speed)))
        fail("a stabilizer length that is not a number");
  }
  delete copy;
  delete block;
}

// The flying vehicle's packet: the received ids are ids, the datablock packs again into the same
// values, and after the client's preload the contrail slice of a frame lies within the frame.
void flyingCase(const std::vector<U8>& packet) {
  BitStream stream(const_cast<U8*>(packet.data()), S32(packet.size()));
  FlyingVehicleData* block = new FlyingVehicleData;
  block->unpackData(&stream);
  for (U32 id : block->soundId)
    checkId(id, "flying sound id");
  for (U32 id : block->jetEmitterId)
    checkId(id, "flying emitter id");
  FlyingVehicleData* copy = repacked(block, new FlyingVehicleData);
  if (!same(copy->maneuveringForce, block->maneuveringForce) ||
      !same(copy->vertThrustMultiple, block->vertThrustMultiple) ||
      !same(copy->minDrag, block->minDrag) || copy->soundId[1] != block->soundId[1] ||
      copy->jetEmitterId[3] != block->jetEmitterId[3])
    fail("the flying datablock does not pack into the values it holds");
  if (!preloadChecked(block, "a flying preload message without its terminator")) {
    // Refused: its message was checked.
  } else {
    for (F32 u : {0.0f, 1.0f, 50.0f, 1e6f}) {
      const F32 t = block->contrailTime(u, 0.03f);
      if (!(t >= 0.0f && t <= 0.03f))
        fail("a contrail slice outside its frame");
    }
  }
  delete copy;
  delete block;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (size == 0)
    return 0;
  const U32 kind = data[0] % 12;
  const bool isStatic = kind == 1;
  // The packet in its own block, so a read outside it is seen by the address sanitizer.
  std::vector<U8> packet(data + 1, data + size);
  if (kind == 2) {
    imageCase(packet);
    return 0;
  }
  if (kind == 3) {
    playerCase(packet);
    return 0;
  }
  if (kind == 4) {
    vehicleCase(packet);
    return 0;
  }
  if (kind == 5) {
    rigidShapeCase(packet);
    return 0;
  }
  if (kind == 6) {
    tireCase(packet);
    return 0;
  }
  if (kind == 7) {
    springCase(packet);
    return 0;
  }
  if (kind == 8 || kind == 9) {
    wheeledCase(packet, kind == 9);
    return 0;
  }
  if (kind == 10) {
    hoverCase(packet);
    return 0;
  }
  if (kind == 11) {
    flyingCase(packet);
    return 0;
  }
  BitStream stream(packet.data(), S32(packet.size()));
  ShapeBaseData* block = isStatic ? new StaticShapeData : new ShapeBaseData;
  block->unpackData(&stream);
  checkText(block->shapeName, "shapeFile over 255 characters");
  checkText(block->cloakTexName, "cloakTexture over 255 characters");
  checkText(block->debrisShapeName, "debrisShapeName over 255 characters");
  checkId(block->explosionId, "explosion id");
  checkId(block->underwaterExplosionId, "underwater explosion id");
  checkId(block->debrisId, "debris id");

  // Packing clamps the default field of view into its limits (and stores it back) first.
  ShapeBaseData* copy = repacked(block, isStatic ? new StaticShapeData : new ShapeBaseData);
  if (isStatic) {
    const StaticShapeData* a = static_cast<StaticShapeData*>(block);
    const StaticShapeData* b = static_cast<StaticShapeData*>(copy);
    if (a->isMovable != b->isMovable || a->noIndividualDamage != b->noIndividualDamage ||
        a->dynamicType != b->dynamicType)
      fail("the static shape fields do not pack into the values they hold");
  }
  if (!same(copy->mass, block->mass) || !same(copy->cameraDefaultFov, block->cameraDefaultFov) ||
      !same(copy->cameraMaxFov, block->cameraMaxFov) || copy->computeCRC != block->computeCRC ||
      copy->mCRC != block->mCRC || strcmp(copy->shapeName, block->shapeName) != 0 ||
      copy->useEyePoint != block->useEyePoint)
    fail("the datablock does not pack into the values it holds");

  preloadChecked(block, "a preload message without its terminator");
  delete copy;
  delete block;
  return 0;
}
