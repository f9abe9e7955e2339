// The datablocks of the destruction effects a shape datablock names (`explosion`,
// `underwaterExplosion`, `debris`), and the hook record through which the shape objects reach the
// subsystems that are built later: explosions and debris (blowUp), water blocks and physical
// zones (the container update and pointInWater).
//
// `ExplosionData` and `DebrisData` carry no fields of their own yet; they exist so that the
// datablock fields resolve and travel as references. Every hook of `gShapeBaseHooks` is null
// until its subsystem installs it at start-up: then no explosion or debris is created, no object
// is in water and no physical zone acts. Main thread only.
#ifndef KALVO_GAME_OBJECTS_EFFECTDATA_H
#define KALVO_GAME_OBJECTS_EFFECTDATA_H

#include "game/gameBase.h"
#include "platform/platform.h"

class ShapeBase;
class ShapeBaseData;

class ExplosionData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(ExplosionData);
};

class DebrisData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(DebrisData);
};

// Datablocks of the particle emitters a mounted image's states start and of the projectiles its
// scripts fire: no fields of their own until their subsystems land.
class ParticleEmitterData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(ParticleEmitterData);
};

class ProjectileData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(ProjectileData);
};

extern S32 TypeParticleEmitterDataPtr;
extern S32 TypeProjectileDataPtr;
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

struct ShapeBaseHooks {
  // `found` is an object of the water type (0x10) overlapping the object's world box: true when
  // it is a water block and the object's position is submerged in it, with its values.
  bool (*waterBlock)(SceneObject* found, const ShapeBase* obj, ShapeWaterBlockInfo* info) = nullptr;
  // `found` is an object of the physical-zone type (0x800000): true when it is an active zone
  // containing the object, with its gravity factor and force.
  bool (*physicalZone)(SceneObject* found, const ShapeBase* obj, F32* gravity,
                       Point3F* force) = nullptr;
  // Whether a world point lies in a water block of the object's side.
  bool (*pointInWater)(const ShapeBase* obj, const Point3F& point) = nullptr;
  // Creates and registers an explosion on `data` at `transform` (position `centre`, normal
  // `normal`, fade 1); false when registering failed (the caller logs it).
  bool (*explode)(ShapeBase* obj, ExplosionData* data, const MatrixF& transform,
                  const Point3F& centre, const Point3F& normal) = nullptr;
  // Breaks the datablock's debris shape into debris objects flying out around `direction`.
  void (*makeDebris)(ShapeBase* obj, ShapeBaseData* data, const MatrixF& transform,
                     const Point3F& centre, const Point3F& direction) = nullptr;

  // Particle emitters of mounted images. `createEmitter` makes and registers an emitter owned by
  // the carrier on the datablock and returns its handle (null when registering failed: nothing
  // made); `emitterAlive` tells whether the handle's emitter still exists; `emitParticles`
  // emits along `axis` from the previous emission point to `point` for `ms` milliseconds;
  // `deleteWhenEmpty` lets it finish and forget the handle.
  void* (*createEmitter)(ShapeBase* carrier, ParticleEmitterData* data) = nullptr;
  bool (*emitterAlive)(void* emitter) = nullptr;
  void (*emitParticles)(void* emitter, const Point3F& point, const Point3F& axis,
                        const Point3F& velocity, U32 ms) = nullptr;
  void (*deleteWhenEmpty)(void* emitter) = nullptr;
  // Throws one shell casing on `data` from `position` with `velocity` (world units per second);
  // `transform` is the carrier's. False when the debris failed to register.
  bool (*ejectCasing)(ShapeBase* carrier, DebrisData* data, const MatrixF& transform,
                      const Point3F& position, const Point3F& velocity) = nullptr;
};

extern ShapeBaseHooks gShapeBaseHooks;

#endif
