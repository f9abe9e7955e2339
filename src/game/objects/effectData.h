// The datablocks of the destruction effects a shape datablock names (`explosion`,
// `underwaterExplosion`, `debris`), and the hook tables through which the shape objects reach the
// subsystems that are built later: explosions and debris (blowUp), water blocks and physical
// zones (the container update and pointInWater), image emitters and shell casings, and the
// wind the sky gives the particles.
//
// `DebrisData` and `ProjectileData` are declared here so that the datablock fields resolve and
// travel as references; their objects are the items' (game/items). `ExplosionData` is the
// effects' (fx/explosion.h): here it is only a name, reached through EffectHooks. Every table is absent until its subsystem installs it at
// start-up: then no explosion or debris is created, no object is in water and no physical zone
// acts. Main thread only.
#ifndef KALVO_GAME_OBJECTS_EFFECTDATA_H
#define KALVO_GAME_OBJECTS_EFFECTDATA_H

#include "core/resManager.h"
#include "game/gameBase.h"
#include "graphics/textureHandle.h"
#include "platform/platform.h"
#include "shapes/tsShape.h"

class ShapeBase;
class ShapeBaseData;

// The effects' explosion datablock (fx/explosion.h): a SimDataBlock first in its single chain
// of bases, so its address is that of the sim object it is.
class ExplosionData;
// The emitter datablock (fx/particleEmitter.h), reached here only through EffectHooks.
class ParticleEmitterData;

// The datablock of a debris piece (game/items/debris.h builds the piece): its look, physics and
// what happens when its bounces run out. Declared here because shape datablocks and images name
// it; the emitter and explosion datablocks it names are reached through EffectHooks.
//
// Packet (4 bytes and 1 byte are the stream's plain little-endian writes, a bool as 0 or 1):
//   elasticity, friction f32 | numBounces, bounceVariance s32 | minSpinSpeed, maxSpinSpeed f32 |
//   render2D, explodeOnMaxBounce, staticOnMaxBounce, snapOnMaxBounce 1 each | lifetime,
//   lifetimeVariance, minSpinSpeed, maxSpinSpeed (again; the reader keeps the second copy),
//   velocity, velocityVariance f32 | fade, useRadiusMass 1 | baseRadius, gravModifier,
//   terminalVelocity f32 | ignoreWater 1 | texture, shapeFile strings (255) | emitter 0, 1 and
//   explosion ids (flag, id - 3 in 10 bits).
class DebrisData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum : U32 { DDC_NUM_EMITTERS = 2 };

  DebrisData();
  ~DebrisData() override;
  DECLARE_CONOBJECT(DebrisData);
  static void initPersistFields();

  // Resolves the received ids, loads the billboard texture and repairs the ranges (warnings
  // "DebrisData(<name>)::onAdd: <field> invalid").
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  // Client: loads the shape ("DebrisData::load: Couldn't load shape ..." in errorBuffer).
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  StringTableEntry textureName = nullptr;  // field `texture`
  StringTableEntry shapeName = nullptr;    // field `shapeFile`
  bool render2D = false;
  ParticleEmitterData* emitterList[DDC_NUM_EMITTERS] = {};  // field `emitters`
  ExplosionData* explosion = nullptr;
  F32 elasticity = 0.3f;
  F32 friction = 0.2f;
  S32 numBounces = 0;
  S32 bounceVariance = 0;
  F32 minSpinSpeed = 0.0f;  // degrees per second
  F32 maxSpinSpeed = 0.0f;
  F32 gravModifier = 1.0f;
  F32 terminalVelocity = 0.0f;  // world units per second; none at 0.0001 or less
  F32 velocity = 0.0f;          // launch speed; 0 keeps the launcher's
  F32 velocityVariance = 0.0f;
  F32 lifetime = 3.0f;  // seconds
  F32 lifetimeVariance = 0.0f;
  bool useRadiusMass = false;
  F32 baseRadius = 1.0f;
  bool explodeOnMaxBounce = false;
  bool staticOnMaxBounce = false;
  bool snapOnMaxBounce = false;
  bool fade = true;
  bool ignoreWater = true;

  // Received references (0 none) until onAdd resolves them.
  U32 emitterIDList[DDC_NUM_EMITTERS] = {};
  U32 explosionId = 0;

  Resource<TSShape> shape;
  TextureHandle texture;
};

class SplashData;  // fx/splash.h
class AudioProfile;
class DecalData;

// The datablock of the projectiles an image's scripts fire (game/items/projectile.h builds the
// projectile). Declared here because images name it. Times are in ticks of 8 ms: the three
// scaled fields are given in milliseconds and stored divided by 8, clamped to [0, 4095].
//
// Packet: projectileShapeName string (255) | orientToCamera flag | scale flag (not 1 1 1) + x, y,
// z f32 | particleEmitter, particleWaterEmitter, explosion, waterExplosion, splash, sound and
// six decal ids (flag, id - 3 in 10 bits) | hasLight flag + lightRadius / 20 in 8 bits, colour
// rgb 7 bits each (alpha stays home) | hasWaterLight flag + rgb 7 bits each | lifetime,
// armingDelay, fadeDelay 12 bits each | isBallistic flag + gravityMod, bounceElasticity,
// bounceFriction f32. velInheritFactor and muzzleVelocity are for scripts and stay home.
class ProjectileData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum : U32 { NumDecals = 6, MaxTicks = 4095, TickBits = 12 };

  ProjectileData();
  ~ProjectileData() override;
  DECLARE_CONOBJECT(ProjectileData);
  static void initPersistFields();

  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  ParticleEmitterData* particleEmitter = nullptr;
  ParticleEmitterData* particleWaterEmitter = nullptr;
  StringTableEntry projectileShapeName = nullptr;
  Point3F scale = Point3F(1, 1, 1);
  AudioProfile* sound = nullptr;
  ExplosionData* explosion = nullptr;
  ExplosionData* waterExplosion = nullptr;
  SplashData* splash = nullptr;
  DecalData* decals[NumDecals] = {};
  bool hasLight = false;
  F32 lightRadius = 1.0f;
  ColorF lightColor = {1, 1, 1, 1};
  bool hasWaterLight = false;
  ColorF waterLightColor = {1, 1, 1, 1};
  bool isBallistic = false;
  F32 velInheritFactor = 1.0f;
  F32 muzzleVelocity = 50.0f;
  S32 lifetime = 625;  // ticks
  S32 armingDelay = 0;
  S32 fadeDelay = 625;
  F32 bounceElasticity = 0.999f;
  F32 bounceFriction = 0.3f;
  F32 gravityMod = 1.0f;
  bool orientToCamera = false;  // travels; nothing sets or reads it

  // Received references (0 none) until onAdd and preload resolve them.
  U32 particleEmitterId = 0;
  U32 particleWaterEmitterId = 0;
  U32 explosionId = 0;
  U32 waterExplosionId = 0;
  U32 splashId = 0;
  U32 soundId = 0;
  U32 decalId[NumDecals] = {};
  U32 decalCount = 0;  // clients: decals moved to the front by preload

  Resource<TSShape> projectileShape;
  S32 activateSeq = -1;
  S32 maintainSeq = -1;
};

extern S32 TypeParticleEmitterDataPtr;  // ParticleEmitterData*, found through EffectHooks
extern S32 TypeProjectileDataPtr;
extern S32 TypeSplashDataPtr;  // registered by fx/splash.cpp; -1 in a program without it
// Registered by the explosions (fx/explosion.cpp); -1 in a program without them.
extern S32 TypeExplosionDataPtr;  // ExplosionData*, shown by name (or id)
extern S32 TypeDebrisDataPtr;     // DebrisData*, shown by name (or id)

// What a water block in which an object's position is submerged tells the object.
struct ShapeWaterBlockInfo {
  S32 liquidType = 0;
  F32 liquidHeight = 0;
  F32 density = 1;
  F32 viscosity = 15;
  F32 surfaceZ = 0;  // world height of the block's top
};

// The tables through which shape objects reach the subsystems built above them: one per
// provider (water blocks, physical zones, effects, debris), each installed once at start-up as a
// pointer to a const table that lives for the rest of the run (tests install doubles, null
// removes them). Calls go through the inline wrappers, which give the neutral answer when no
// table is installed or the entry is null.

namespace WaterHooks {
struct Table {
  // `found` is an object of the water type (0x10) overlapping the object's world box: true when
  // it is a water block and the object's position is submerged in it, with its values.
  bool (*waterBlock)(SceneObject* found, const ShapeBase* obj, ShapeWaterBlockInfo* info);
  // Whether a world point lies in a water block of the object's side.
  bool (*pointInWater)(const ShapeBase* obj, const Point3F& point);
};
extern const Table* gTable;  // installed by the water block, or null
inline void install(const Table* table) { gTable = table; }

inline bool waterBlock(SceneObject* found, const ShapeBase* obj, ShapeWaterBlockInfo* info) {
  return gTable && gTable->waterBlock && gTable->waterBlock(found, obj, info);
}
inline bool pointInWater(const ShapeBase* obj, const Point3F& point) {
  return gTable && gTable->pointInWater && gTable->pointInWater(obj, point);
}
}  // namespace WaterHooks

namespace PhysicalZoneHooks {
struct Table {
  // `found` is an object of the physical-zone type (0x800000): true when it is an active zone
  // containing the object, with its gravity factor and force.
  bool (*physicalZone)(SceneObject* found, const ShapeBase* obj, F32* gravity, Point3F* force);
};
extern const Table* gTable;  // installed by the physical zones, or null
inline void install(const Table* table) { gTable = table; }

inline bool physicalZone(SceneObject* found, const ShapeBase* obj, F32* gravity, Point3F* force) {
  return gTable && gTable->physicalZone && gTable->physicalZone(found, obj, gravity, force);
}
}  // namespace PhysicalZoneHooks

namespace EffectHooks {
struct Table {
  // Creates and registers an explosion on `data` at `transform` (position `centre`, normal
  // `normal`, fade 1); false when registering failed (the caller logs it).
  bool (*explode)(ShapeBase* obj, ExplosionData* data, const MatrixF& transform,
                  const Point3F& centre, const Point3F& normal);
  // Particle emitters of mounted images. `createEmitter` makes and registers an emitter owned by
  // the carrier on the datablock and returns its handle (null when registering failed: nothing
  // made); `emitterAlive` tells whether the handle's emitter still exists; `emitParticles`
  // emits along `axis` from the previous emission point to `point` for `ms` milliseconds;
  // `deleteWhenEmpty` lets it finish and forget the handle.
  void* (*createEmitter)(ShapeBase* carrier, ParticleEmitterData* data);
  bool (*emitterAlive)(void* emitter);
  void (*emitParticles)(void* emitter, const Point3F& point, const Point3F& axis,
                        const Point3F& velocity, U32 ms);
  void (*deleteWhenEmpty)(void* emitter);
  // The object as an emitter datablock, or null when it is none.
  ParticleEmitterData* (*asEmitterData)(SimObject* obj);
  // The object as an explosion datablock, or null when it is none.
  ExplosionData* (*asExplosionData)(SimObject* obj);
};
extern const Table* gTable;  // installed by the effects, or null
inline void install(const Table* table) { gTable = table; }

// True without a table: no explosion is made, so none failed.
inline bool explode(ShapeBase* obj, ExplosionData* data, const MatrixF& transform,
                    const Point3F& centre, const Point3F& normal) {
  return !(gTable && gTable->explode) || gTable->explode(obj, data, transform, centre, normal);
}
// Whether emitters can be made at all (an image state starts none otherwise).
inline bool makesEmitters() { return gTable && gTable->createEmitter; }
inline void* createEmitter(ShapeBase* carrier, ParticleEmitterData* data) {
  return makesEmitters() ? gTable->createEmitter(carrier, data) : nullptr;
}
// True without the entry: a handle nobody can check stays.
inline bool emitterAlive(void* emitter) {
  return !(gTable && gTable->emitterAlive) || gTable->emitterAlive(emitter);
}
inline void emitParticles(void* emitter, const Point3F& point, const Point3F& axis,
                          const Point3F& velocity, U32 ms) {
  if (gTable && gTable->emitParticles)
    gTable->emitParticles(emitter, point, axis, velocity, ms);
}
inline void deleteWhenEmpty(void* emitter) {
  if (gTable && gTable->deleteWhenEmpty)
    gTable->deleteWhenEmpty(emitter);
}
// Null without the entry: no object counts as an emitter datablock.
inline ParticleEmitterData* asEmitterData(SimObject* obj) {
  return gTable && gTable->asEmitterData && obj ? gTable->asEmitterData(obj) : nullptr;
}
// Null without the entry: no object counts as an explosion datablock.
inline ExplosionData* asExplosionData(SimObject* obj) {
  return gTable && gTable->asExplosionData && obj ? gTable->asExplosionData(obj) : nullptr;
}
// An explosion datablock as the sim object it is (see the class's declaration above).
inline SimObject* explosionObject(ExplosionData* data) {
  return reinterpret_cast<SimObject*>(data);
}
// The same for an emitter datablock (a SimDataBlock first in its single chain of bases too).
inline SimObject* emitterObject(ParticleEmitterData* data) {
  return reinterpret_cast<SimObject*>(data);
}
}  // namespace EffectHooks

// The global wind the sky hands to the particles (world units per second; particles with a wind
// coefficient of 1 accelerate against it). Installed by the particle emitters; none: the wind
// goes nowhere.
namespace WindHooks {
struct Table {
  void (*setWindVelocity)(const Point3F& wind);
};
extern const Table* gTable;  // installed by the particle emitters, or null
inline void install(const Table* table) { gTable = table; }

inline void setWindVelocity(const Point3F& wind) {
  if (gTable && gTable->setWindVelocity)
    gTable->setWindVelocity(wind);
}
}  // namespace WindHooks

namespace DebrisHooks {
struct Table {
  // Breaks the datablock's debris shape into debris objects flying out around `direction`.
  void (*makeDebris)(ShapeBase* obj, ShapeBaseData* data, const MatrixF& transform,
                     const Point3F& centre, const Point3F& direction);
  // Throws one shell casing on `data` from `position` with `velocity` (world units per second);
  // `transform` is the carrier's. False when the debris failed to register.
  bool (*ejectCasing)(ShapeBase* carrier, DebrisData* data, const MatrixF& transform,
                      const Point3F& position, const Point3F& velocity);
};
extern const Table* gTable;  // installed by the debris, or null
inline void install(const Table* table) { gTable = table; }

inline void makeDebris(ShapeBase* obj, ShapeBaseData* data, const MatrixF& transform,
                       const Point3F& centre, const Point3F& direction) {
  if (gTable && gTable->makeDebris)
    gTable->makeDebris(obj, data, transform, centre, direction);
}
// Whether casings can be thrown (the image draws no random spread otherwise).
inline bool ejectsCasings() { return gTable && gTable->ejectCasing; }
inline bool ejectCasing(ShapeBase* carrier, DebrisData* data, const MatrixF& transform,
                        const Point3F& position, const Point3F& velocity) {
  return ejectsCasings() && gTable->ejectCasing(carrier, data, transform, position, velocity);
}
}  // namespace DebrisHooks

#endif
