// The effect datablocks named by shape datablocks, their pointer types, and the hook record
// (effectData.h).
#include "game/objects/effectData.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "math/mathTypes.h"
#include "scene/decalManager.h"
#include "sound/audioDataBlock.h"
#include "shapes/tsShapeInstance.h"

IMPLEMENT_CO_DATABLOCK_V1(DebrisData);
IMPLEMENT_CO_DATABLOCK_V1(ProjectileData);

namespace WaterHooks {
// This and the tables below start as constant nulls, set before any static constructor runs, so
// start-up order cannot wipe a table that was stored early.
const Table* gTable = nullptr;
}
namespace PhysicalZoneHooks {
const Table* gTable = nullptr;
}
namespace EffectHooks {
const Table* gTable = nullptr;
}
namespace DebrisHooks {
const Table* gTable = nullptr;
}
namespace WindHooks {
const Table* gTable = nullptr;
}

// Registered by the explosions (fx/explosion.cpp), whose class it names; the id lives here for
// the shape datablocks' fields.
S32 TypeExplosionDataPtr = -1;
// A constant initialiser, in place before the type object below is constructed with this
// variable's address.
S32 TypeDebrisDataPtr = -1;
static DataBlockPtrType<DebrisData> sTypeDebris(&TypeDebrisDataPtr, "TypeDebrisDataPtr",
                                                "DebrisData");
S32 TypeProjectileDataPtr = -1;

namespace {

// The emitter datablocks are the particle emitters' (above this layer): a field holding one is
// set through EffectHooks::asEmitterData (without the table no object is one) and shown by the
// datablock's name, or its id when it has none, "" when null. The messages are those of the
// other datablock pointer types.
class EmitterDataPtrType final : public ConsoleBaseType {
public:
  // The field type stores one raw pointer, hence the size. The id variable is defined further
  // down, but its -1 is a constant and is set before this constructor runs.
  EmitterDataPtrType()
      : ConsoleBaseType(S32(sizeof(ParticleEmitterData*)), &TypeParticleEmitterDataPtr,
                        "TypeParticleEmitterDataPtr") {}
  // Resolves the text to an emitter datablock at once, so the block must already exist when the
  // field is assigned.
  void setData(void* data, S32 argc, const char** argv, const EnumTable*, BitSet32) override {
    if (argc > 1) {
      // Returns before the slot is touched: the field keeps its old value.
      Con::printf("Cannot set multiple args to a single pointer.");
      return;
    }
    ParticleEmitterData** slot = static_cast<ParticleEmitterData**>(data);
    *slot = nullptr;
    // The slot is already null here, so assigning an empty string clears the field without a
    // message.
    if (argc < 1 || !argv[0] || !argv[0][0])
      return;
    *slot = EffectHooks::asEmitterData(Sim::findObject(argv[0]));
    // Reached both for a name that finds nothing and for an object of another class; the field
    // stays null in either case.
    if (!*slot)
      Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0],
                  "ParticleEmitterData");
  }
  const char* getData(void* data, const EnumTable*, BitSet32) override {
    // A SimObject first in its single chain of bases, as the image packets use it.
    SimObject* block = reinterpret_cast<SimObject*>(*static_cast<ParticleEmitterData**>(data));
    char* buffer = Con::getReturnBuffer(256);
    // The name is preferred because it can be assigned back through setData; the id string serves
    // the same purpose for an unnamed block.
    const char* text = !block ? "" : block->getName() ? block->getName() : block->getIdString();
    dSprintf(buffer, 256, "%s", text);
    return buffer;
  }
  const char* getTypeClassName() override { return "ParticleEmitterData"; }
  bool isDatablock() override { return true; }
};

}  // namespace

S32 TypeParticleEmitterDataPtr = -1;
// Constructed at start-up for its side effect of registering the type; nothing else refers to the
// object.
static EmitterDataPtrType sTypeEmitter;
static DataBlockPtrType<ProjectileData> sTypeProjectile(&TypeProjectileDataPtr,
                                                        "TypeProjectileDataPtr", "ProjectileData");
S32 TypeSplashDataPtr = -1;

// ---- DebrisData --------------------------------------------------------------------------------

namespace {

constexpr TextureHandleType kDebrisTextureKind = 4;  // mip-mapped, reduced with the detail

// Turns a missing name into "", so that the result can go straight to a %s.
const char* blockName(const SimObject* block) { return block->getName() ? block->getName() : ""; }

// A range repair of DebrisData::onAdd: the warning names the field, then the replacement.
template <class T> void repairDebrisField(const DebrisData* db, const char* field, T* value,
                                          T replacement) {
  // Only a warning: the datablock is still added, with the replacement in the field.
  Con::warnf(ConsoleLogEntry::General, "DebrisData(%s)::onAdd: %s invalid", blockName(db), field);
  *value = replacement;
}

// Both ends count as inside. The test is written as a negation so that a NaN, which fails every
// comparison, counts as outside and gets repaired.
bool outside(F32 value, F32 lo, F32 hi) { return !(value >= lo && value <= hi); }

}  // namespace

DebrisData::DebrisData() = default;
DebrisData::~DebrisData() = default;  // the texture and shape handles let go by themselves

// The numeric fields carry no validators here; their ranges are enforced later, in onAdd, so
// values assigned after that are not checked.
void DebrisData::initPersistFields() {
  Parent::initPersistFields();
  typedef DebrisData D;
  addGroup("Display");
  addField("texture", TypeFilename, Offset(textureName, D));
  addField("shapeFile", TypeFilename, Offset(shapeName, D));
  addField("render2D", TypeBool, Offset(render2D, D));
  endGroup("Display");
  addGroup("Datablocks");
  // An array field: scripts address its DDC_NUM_EMITTERS slots by index.
  addField("emitters", TypeParticleEmitterDataPtr, Offset(emitterList, D), DDC_NUM_EMITTERS,
           nullptr);
  addField("explosion", TypeExplosionDataPtr, Offset(explosion, D));
  endGroup("Datablocks");
  addGroup("Physical Properties");
  addField("elasticity", TypeF32, Offset(elasticity, D));
  addField("friction", TypeF32, Offset(friction, D));
  addField("numBounces", TypeS32, Offset(numBounces, D));
  addField("bounceVariance", TypeS32, Offset(bounceVariance, D));
  addField("minSpinSpeed", TypeF32, Offset(minSpinSpeed, D));
  addField("maxSpinSpeed", TypeF32, Offset(maxSpinSpeed, D));
  addField("gravModifier", TypeF32, Offset(gravModifier, D));
  addField("terminalVelocity", TypeF32, Offset(terminalVelocity, D));
  addField("velocity", TypeF32, Offset(velocity, D));
  addField("velocityVariance", TypeF32, Offset(velocityVariance, D));
  addField("lifetime", TypeF32, Offset(lifetime, D));
  addField("lifetimeVariance", TypeF32, Offset(lifetimeVariance, D));
  addField("useRadiusMass", TypeBool, Offset(useRadiusMass, D));
  addField("baseRadius", TypeF32, Offset(baseRadius, D));
  endGroup("Physical Properties");
  addGroup("Behavior");
  addField("explodeOnMaxBounce", TypeBool, Offset(explodeOnMaxBounce, D));
  addField("staticOnMaxBounce", TypeBool, Offset(staticOnMaxBounce, D));
  addField("snapOnMaxBounce", TypeBool, Offset(snapOnMaxBounce, D));
  addField("fade", TypeBool, Offset(fade, D));
  addField("ignoreWater", TypeBool, Offset(ignoreWater, D));
  endGroup("Behavior");
}

// Serves blocks made by a script, whose pointers are already set, and blocks received in a packet,
// which hold only ids. Ids are turned into pointers first, then the texture is set up and the
// ranges are repaired. Only a failure of the parent refuses the block.
bool DebrisData::onAdd() {
  if (!Parent::onAdd())
    return false;
  for (U32 i = 0; i < DDC_NUM_EMITTERS; i++) {
    // A pointer already held wins over the id, and id 0 means that no emitter was named.
    if (emitterList[i] || emitterIDList[i] == 0)
      continue;
    emitterList[i] = EffectHooks::asEmitterData(Sim::findObject(emitterIDList[i]));
    // A failed lookup is logged and leaves the slot null; the remaining slots are still resolved.
    if (!emitterList[i])
      Con::errorf(ConsoleLogEntry::General,
                  "DebrisData::onAdd: Invalid packet, bad datablockId(emitter): 0x%x",
                  emitterIDList[i]);
  }
  if (!explosion && explosionId != 0) {
    explosion = EffectHooks::asExplosionData(Sim::findObject(explosionId));
    if (!explosion)
      Con::errorf(ConsoleLogEntry::General,
                  "DebrisData::onAdd: Invalid packet, bad datablockId(explosion): 0x%x",
                  explosionId);
  }
  // An empty name yields an empty handle, which also releases a texture held from before.
  texture = (textureName && textureName[0]) ? TextureHandle(textureName, kDebrisTextureKind, false)
                                            : TextureHandle();

  // The checks in this order: each repair can change what a later check compares with.
  if (velocityVariance > velocity)
    repairDebrisField(this, "velocityVariance", &velocityVariance, velocity);
  if (outside(friction, -10.0f, 10.0f))
    repairDebrisField(this, "friction", &friction, 0.2f);
  if (outside(elasticity, -10.0f, 10.0f))
    repairDebrisField(this, "elasticity", &elasticity, 0.2f);
  if (outside(lifetime, 0.0f, 1000.0f))
    repairDebrisField(this, "lifetime", &lifetime, 3.0f);
  // Compared with the lifetime as just repaired: a lifetime of 2000 became 3, so a variance of 5
  // that fitted before is now set to 0.
  if (outside(lifetimeVariance, 0.0f, lifetime))
    repairDebrisField(this, "lifetimeVariance", &lifetimeVariance, 0.0f);
  // A count of -1 reads as 4294967295 and becomes 3.
  if (U32(numBounces) > 10000u)  // unsigned: a negative count is too large
    repairDebrisField(this, "numBounces", &numBounces, 3);
  // Needs the repaired bounce count. Unsigned again, so a negative variance is caught along with
  // one above the count: with 3 bounces a variance of 5 becomes 0.
  if (U32(bounceVariance) > U32(numBounces))
    repairDebrisField(this, "bounceVariance", &bounceVariance, 0);
  // Also keeps the range in order: a minimum of 500 with a maximum of 200 becomes 199.
  if (outside(minSpinSpeed, -10000.0f, 10000.0f) || minSpinSpeed > maxSpinSpeed)
    repairDebrisField(this, "minSpinSpeed", &minSpinSpeed, maxSpinSpeed - 1.0f);
  if (outside(maxSpinSpeed, -10000.0f, 10000.0f))
    repairDebrisField(this, "maxSpinSpeed", &maxSpinSpeed, 0.0f);
  return true;
}

// Returns false only when the parent refuses or when a client cannot load a named shape. A block
// without a shape name, or with its shape already loaded, is done at once.
bool DebrisData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  // Loaded by the server's preload too: a local client shares the server's datablocks, whose
  // client preload never runs, and its pieces would have no shape. The server draws no piece,
  // so only a client refuses a missing shape.
  if (!shapeName || !shapeName[0] || bool(shape))
    return true;
  // Without a resource manager the shape stays empty and takes the same path as a failed load.
  if (ResourceManager)
    shape = ResourceManager->load(shapeName);
  if (!shape && server)
    return true;
  if (!shape) {
    // The reason goes back to the caller through its buffer, cut to errorSize.
    dSprintf(errorBuffer, errorSize, "DebrisData::load: Couldn't load shape \"%s\"", shapeName);
    return false;
  }
  // Made and dropped at once: on a client this loads the shape's textures ahead of the first
  // piece.
  delete new TSShapeInstance(shape, !server, nullptr);
  return true;
}

// The stream has no field tags, so the order and types here must match unpackData one for one. A
// field added, moved or dropped on one side alone shifts everything read after it.
void DebrisData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->write(elasticity);
  stream->write(friction);
  stream->write(numBounces);
  stream->write(bounceVariance);
  stream->write(minSpinSpeed);
  stream->write(maxSpinSpeed);
  stream->write(render2D);
  stream->write(explodeOnMaxBounce);
  stream->write(staticOnMaxBounce);
  stream->write(snapOnMaxBounce);
  stream->write(lifetime);
  stream->write(lifetimeVariance);
  // The two spin speeds travel a second time, and unpackData reads them a second time. The pair
  // can only go from both functions together.
  stream->write(minSpinSpeed);
  stream->write(maxSpinSpeed);
  stream->write(velocity);
  stream->write(velocityVariance);
  stream->write(fade);
  stream->write(useRadiusMass);
  stream->write(baseRadius);
  stream->write(gravModifier);
  stream->write(terminalVelocity);
  stream->write(ignoreWater);
  stream->writeString(textureName, 255);
  stream->writeString(shapeName, 255);
  // A resolved emitter sends its object's id; otherwise the id last received is passed on, so a
  // block that was never resolved can still be sent. The hook supplies the object because the
  // emitter class is not known at this layer.
  for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
    PACK_DB_ID(stream, emitterList[i] ? EffectHooks::emitterObject(emitterList[i])->getId()
                                      : emitterIDList[i]);
  PACK_DB_ID(stream, explosion ? EffectHooks::explosionObject(explosion)->getId() : explosionId);
}

// Fills in ids only. The pointers are looked up in onAdd, which must therefore run after this, and
// which leaves alone a pointer that is already set.
void DebrisData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  stream->read(&elasticity);
  stream->read(&friction);
  stream->read(&numBounces);
  stream->read(&bounceVariance);
  stream->read(&minSpinSpeed);
  stream->read(&maxSpinSpeed);
  stream->read(&render2D);
  stream->read(&explodeOnMaxBounce);
  stream->read(&staticOnMaxBounce);
  stream->read(&snapOnMaxBounce);
  stream->read(&lifetime);
  stream->read(&lifetimeVariance);
  stream->read(&minSpinSpeed);
  stream->read(&maxSpinSpeed);
  stream->read(&velocity);
  stream->read(&velocityVariance);
  stream->read(&fade);
  stream->read(&useRadiusMass);
  stream->read(&baseRadius);
  stream->read(&gravModifier);
  stream->read(&terminalVelocity);
  stream->read(&ignoreWater);
  textureName = stream->readSTString();
  shapeName = stream->readSTString();
  for (U32 i = 0; i < DDC_NUM_EMITTERS; i++)
    UNPACK_DB_ID(stream, emitterIDList[i]);  // a clear flag keeps the id held
  // Cleared first because a clear flag leaves the variable untouched: without this an explosion id
  // from an earlier packet would survive.
  explosionId = 0;
  UNPACK_DB_ID(stream, explosionId);
}

// ---- ProjectileData ----------------------------------------------------------------------------

namespace {

constexpr S32 kProjLightRadiusBits = 8;
constexpr S32 kProjColorBits = 7;
// Scales the radius to the 0..1 fraction that travels. It equals the upper limit of the
// lightRadius validator; raising only that limit would still send at most 20.
constexpr F32 kProjLightRadiusMax = 20.0f;

// The object of `id` when it is (or derives from) the class named `className`, else null: the
// classes of the effects lie above this layer.
SimObject* findOfClass(U32 id, const char* className) {
  // Climbs from the object's own class through its parents and compares names, so an instance of a
  // derived class is accepted one or more steps up. An unknown id gives a null object, skips the
  // loop and returns null.
  SimObject* obj = Sim::findObject(id);
  for (AbstractClassRep* rep = obj ? obj->getClassRep() : nullptr; rep; rep = rep->getParentClass())
    if (dStrcmp(rep->getClassName(), className) == 0)
      return obj;
  return nullptr;
}

// One received id resolved into `slot` through `find`, else the error with the id.
template <class T> void resolveProjectileRef(T*& slot, U32 id, T* (*find)(U32), const char* error) {
  // As in DebrisData, a pointer already set wins and id 0 means no reference, so neither case is
  // looked up or reported.
  if (slot || id == 0)
    return;
  // A miss leaves the slot null and logs the id through `error`, which must hold exactly one
  // integer conversion. The caller is not told and carries on.
  slot = find(id);
  if (!slot)
    Con::errorf(ConsoleLogEntry::General, error, id);
}

// Emitters and explosions are recognised through the hook table, so their classes need not be
// known here.
ParticleEmitterData* findEmitter(U32 id) { return EffectHooks::asEmitterData(Sim::findObject(id)); }
ExplosionData* findExplosion(U32 id) { return EffectHooks::asExplosionData(Sim::findObject(id)); }
// SplashData is a SimDataBlock first in its single chain of bases.
SplashData* findSplash(U32 id) {
  return reinterpret_cast<SplashData*>(findOfClass(id, "SplashData"));
}
// A dynamic_cast of null is null, so an unknown id and an object of the wrong class both come out
// as null.
AudioProfile* findSound(U32 id) { return dynamic_cast<AudioProfile*>(Sim::findObject(id)); }
DecalData* findDecal(U32 id) { return dynamic_cast<DecalData*>(Sim::findObject(id)); }

template <class T> U32 refId(T* block, U32 id) {
  // The current object's id when the block is resolved, else the id as received. The cast works on
  // classes only declared here, but relies on SimObject lying at the very start of the block; with
  // another layout getId would read the wrong memory. Sounds and decals call their own getId
  // instead.
  return block ? reinterpret_cast<SimObject*>(block)->getId() : id;
}

// Brings the colour into 0..1 in place, alpha included.
void clampColor(ColorF* c) {
  c->red = mClampF(c->red, 0.0f, 1.0f);
  c->green = mClampF(c->green, 0.0f, 1.0f);
  c->blue = mClampF(c->blue, 0.0f, 1.0f);
  c->alpha = mClampF(c->alpha, 0.0f, 1.0f);
}

// Clamped again although onAdd did so, because a field can be assigned after the block was added.
// Alpha does not travel.
void writeColor(BitStream* stream, const ColorF& c) {
  stream->writeFloat(mClampF(c.red, 0, 1), kProjColorBits);
  stream->writeFloat(mClampF(c.green, 0, 1), kProjColorBits);
  stream->writeFloat(mClampF(c.blue, 0, 1), kProjColorBits);
}

void readColor(BitStream* stream, ColorF* c) {
  c->red = stream->readFloat(kProjColorBits);
  c->green = stream->readFloat(kProjColorBits);
  c->blue = stream->readFloat(kProjColorBits);
  // Alpha is not in the packet, so a colour sent with alpha 0.5 arrives opaque.
  c->alpha = 1.0f;
}

U32 readRef(BitStream* stream) {
  // The 0 matters: a clear flag leaves `id` as it is, so an absent reference reads as 0, which the
  // resolver takes as none.
  U32 id = 0;
  UNPACK_DB_ID(stream, id);
  return id;
}

}  // namespace

ProjectileData::ProjectileData() = default;
ProjectileData::~ProjectileData() = default;

void ProjectileData::initPersistFields() {
  Parent::initPersistFields();
  typedef ProjectileData P;
  // The validators are static because the field table keeps using them after this function
  // returns.
  static FRangeValidator sLightRadius(1.0f, 20.0f);
  // One validator per field: a validator reports the field it was added with.
  static FRangeValidator sInherit(0.0f, 1.0f);
  static FRangeValidator sMuzzle(0.0f, 10000.0f);
  static FRangeValidator sElasticity(0.0f, 0.999f);
  static FRangeValidator sFriction(0.0f, 1.0f);
  static FRangeValidator sGravity(0.0f, 1.0f);
  // Scripts give these three times in milliseconds and the factor 8 turns them into 8 ms ticks, so
  // 800 is held as 100. The limits 0 and MaxTicks are in ticks.
  static IRangeValidatorScaled sLifetime(8, 0, S32(MaxTicks));
  static IRangeValidatorScaled sArming(8, 0, S32(MaxTicks));
  static IRangeValidatorScaled sFade(8, 0, S32(MaxTicks));
  addField("particleEmitter", TypeParticleEmitterDataPtr, Offset(particleEmitter, P));
  addField("particleWaterEmitter", TypeParticleEmitterDataPtr, Offset(particleWaterEmitter, P));
  addField("projectileShapeName", TypeFilename, Offset(projectileShapeName, P));
  addField("scale", TypePoint3F, Offset(scale, P));
  addField("sound", TypeAudioProfilePtr, Offset(sound, P));
  addField("explosion", TypeExplosionDataPtr, Offset(explosion, P));
  addField("waterExplosion", TypeExplosionDataPtr, Offset(waterExplosion, P));
  addField("splash", TypeSplashDataPtr, Offset(splash, P));
  // Slots may be filled with gaps; preload closes them on a client.
  addField("decals", TypeDecalDataPtr, Offset(decals, P), NumDecals, nullptr);
  addField("hasLight", TypeBool, Offset(hasLight, P));
  addFieldV("lightRadius", TypeF32, Offset(lightRadius, P), &sLightRadius);
  addField("lightColor", TypeColorF, Offset(lightColor, P));
  addField("hasWaterLight", TypeBool, Offset(hasWaterLight, P));
  addField("waterLightColor", TypeColorF, Offset(waterLightColor, P));
  addField("isBallistic", TypeBool, Offset(isBallistic, P));
  addFieldV("velInheritFactor", TypeF32, Offset(velInheritFactor, P), &sInherit);
  addFieldV("muzzleVelocity", TypeF32, Offset(muzzleVelocity, P), &sMuzzle);
  addFieldV("lifetime", TypeS32, Offset(lifetime, P), &sLifetime);
  addFieldV("armingDelay", TypeS32, Offset(armingDelay, P), &sArming);
  addFieldV("fadeDelay", TypeS32, Offset(fadeDelay, P), &sFade);
  addFieldV("bounceElasticity", TypeF32, Offset(bounceElasticity, P), &sElasticity);
  addFieldV("bounceFriction", TypeF32, Offset(bounceFriction, P), &sFriction);
  addFieldV("gravityMod", TypeF32, Offset(gravityMod, P), &sGravity);
}

// Resolves the references received as ids, except the decals, which wait for preload. A reference
// that cannot be found is logged and does not stop the block from being added.
bool ProjectileData::onAdd() {
  if (!Parent::onAdd())
    return false;
  resolveProjectileRef(particleEmitter, particleEmitterId, findEmitter,
                       "ProjectileData::onAdd: Invalid packet, bad datablockId(particleEmitter): %d");
  resolveProjectileRef(particleWaterEmitter, particleWaterEmitterId, findEmitter,
                       "ProjectileData::onAdd: Invalid packet, bad datablockId(particleWaterEmitter): %d");
  resolveProjectileRef(explosion, explosionId, findExplosion,
                       "ProjectileData::onAdd: Invalid packet, bad datablockId(explosion): %d");
  resolveProjectileRef(waterExplosion, waterExplosionId, findExplosion,
                       "ProjectileData::onAdd: Invalid packet, bad datablockId(waterExplosion): %d");
  resolveProjectileRef(splash, splashId, findSplash,
                       "ProjectileData::onAdd: Invalid packet, bad datablockId(splash): %d");
  resolveProjectileRef(sound, soundId, findSound,
                       "ProjectileData::onAdd: Invalid packet, bad datablockid(sound): %d");
  // The colour fields have no validator, so their range is enforced here.
  clampColor(&lightColor);
  clampColor(&waterLightColor);
  return true;
}

// Loads the shape, then resolves the decals, and on a client packs the decal list. Unlike debris,
// a named shape that fails to load refuses the block on the server as well.
bool ProjectileData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  if (projectileShapeName && projectileShapeName[0]) {
    // The old handle is dropped first, so without a resource manager the test below fails instead
    // of passing on a shape loaded earlier.
    projectileShape = Resource<TSShape>();
    if (ResourceManager)
      projectileShape = ResourceManager->load(projectileShapeName);
    if (!projectileShape) {
      dSprintf(errorBuffer, errorSize, "ProjectileData::load: Couldn't load shape \"%s\"",
               projectileShapeName);
      return false;
    }
    // Looked up once here, after the check that the shape exists, since the handle is
    // dereferenced.
    activateSeq = projectileShape->findSequence("activate");
    maintainSeq = projectileShape->findSequence("maintain");
    // Made only for its loading effect, as in DebrisData::preload.
    delete new TSShapeInstance(projectileShape, !server, nullptr);
  }
  for (U32 i = 0; i < NumDecals; i++)
    resolveProjectileRef(decals[i], decalId[i], findDecal,
                         "ProjectileData::preload Invalid packet, bad datablockId(decals): 0x%x");
  // Moves the decals to the front in order, so that the first decalCount slots are all filled: A,
  // null, B becomes A, B with a count of 2. The write position never passes the read position, so
  // no entry is lost. The server keeps the slots as they were given.
  if (!server) {
    decalCount = 0;
    for (U32 i = 0; i < NumDecals; i++)
      if (decals[i])
        decals[decalCount++] = decals[i];
    // Clears what the move left behind; otherwise B in that example would stand in two slots.
    for (U32 i = decalCount; i < NumDecals; i++)
      decals[i] = nullptr;
  }
  return true;
}

// Optional parts follow a flag that is written first, and unpackData must test the same flags in
// the same order.
void ProjectileData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->writeString(projectileShapeName, 255);
  stream->writeFlag(orientToCamera);
  // The usual unit scale costs one bit instead of three floats; the reader puts 1, 1, 1 back by
  // itself.
  if (stream->writeFlag(scale != Point3F(1, 1, 1))) {
    stream->write(scale.x);
    stream->write(scale.y);
    stream->write(scale.z);
  }
  // The six single references go out in this order and are told apart by position alone.
  PACK_DB_ID(stream, refId(particleEmitter, particleEmitterId));
  PACK_DB_ID(stream, refId(particleWaterEmitter, particleWaterEmitterId));
  PACK_DB_ID(stream, refId(explosion, explosionId));
  PACK_DB_ID(stream, refId(waterExplosion, waterExplosionId));
  PACK_DB_ID(stream, refId(splash, splashId));
  PACK_DB_ID(stream, sound ? sound->getId() : soundId);
  for (U32 i = 0; i < NumDecals; i++)
    PACK_DB_ID(stream, decals[i] ? decals[i]->getId() : decalId[i]);
  if (stream->writeFlag(hasLight)) {
    // Sent as a fraction of 20: a radius of 10 travels as 0.5. Values outside the range are
    // clamped first, as the encoding covers 0..1 only.
    stream->writeFloat(mClampF(lightRadius / kProjLightRadiusMax, 0, 1), kProjLightRadiusBits);
    writeColor(stream, lightColor);
  }
  if (stream->writeFlag(hasWaterLight))
    writeColor(stream, waterLightColor);
  // The fields are already in ticks. Clamping keeps a value assigned past the validator from
  // losing its high bits or its sign in TickBits bits.
  stream->writeInt(mClamp(lifetime, 0, S32(MaxTicks)), TickBits);
  stream->writeInt(mClamp(armingDelay, 0, S32(MaxTicks)), TickBits);
  stream->writeInt(mClamp(fadeDelay, 0, S32(MaxTicks)), TickBits);
  // For a projectile that is not ballistic these three stay behind, and the receiver keeps the
  // values it already has.
  if (stream->writeFlag(isBallistic)) {
    stream->write(gravityMod);
    stream->write(bounceElasticity);
    stream->write(bounceFriction);
  }
}

void ProjectileData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  projectileShapeName = stream->readSTString();
  orientToCamera = stream->readFlag();
  // Reset before the flag is read, so a block that is unpacked again does not keep an older scale.
  scale.set(1, 1, 1);
  if (stream->readFlag()) {
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
  }
  // Only ids are stored. onAdd and, for the decals, preload turn them into pointers.
  particleEmitterId = readRef(stream);
  particleWaterEmitterId = readRef(stream);
  explosionId = readRef(stream);
  waterExplosionId = readRef(stream);
  splashId = readRef(stream);
  soundId = readRef(stream);
  for (U32 i = 0; i < NumDecals; i++)
    decalId[i] = readRef(stream);
  hasLight = stream->readFlag();
  // With the flag clear, radius and colour keep their former values, so hasLight has to be tested
  // before they are used.
  if (hasLight) {
    lightRadius = stream->readFloat(kProjLightRadiusBits) * kProjLightRadiusMax;
    readColor(stream, &lightColor);
  }
  hasWaterLight = stream->readFlag();
  if (hasWaterLight)
    readColor(stream, &waterLightColor);
  // Already in ticks, so the factor 8 of the script fields must not be applied again.
  lifetime = stream->readInt(TickBits);
  armingDelay = stream->readInt(TickBits);
  fadeDelay = stream->readInt(TickBits);
  isBallistic = stream->readFlag();
  if (isBallistic) {
    stream->read(&gravityMod);
    stream->read(&bounceElasticity);
    stream->read(&bounceFriction);
  }
}
