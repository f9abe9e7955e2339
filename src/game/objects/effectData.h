// The datablocks of the destruction effects a shape datablock names (`explosion`,
// `underwaterExplosion`, `debris`), and the hook tables through which the shape objects reach the
// subsystems that are built later: explosions and debris (blowUp), water blocks and physical
// zones (the container update and pointInWater), image emitters and shell casings, and the
// wind the sky gives the particles.
//
// `DebrisData` carries no fields of its own yet; it exists so that the datablock fields resolve
// and travel as references. `ExplosionData` is the effects' (fx/explosion.h): here it is only a
// name, reached through EffectHooks. Every table is absent until its subsystem installs it at
// start-up: then no explosion or debris is created, no object is in water and no physical zone
// acts. Main thread only.
#ifndef KALVO_GAME_OBJECTS_EFFECTDATA_H
#define KALVO_GAME_OBJECTS_EFFECTDATA_H

#include "game/gameBase.h"
#include "platform/platform.h"

class ShapeBase;
class ShapeBaseData;

// The effects' explosion datablock (fx/explosion.h): a SimDataBlock first in its single chain
// of bases, so its address is that of the sim object it is.
class ExplosionData;

class DebrisData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(DebrisData);
};

// The datablock of the projectiles an image's scripts fire: no fields of its own until the
// projectiles land. The emitter datablock a mounted image's states start is the particle
// emitters' (fx/particleEmitter.h), reached here only through EffectHooks.
class ParticleEmitterData;

class ProjectileData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(ProjectileData);
};

class SplashData;  // fx/splash.h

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
