// Projectile: a scripted shot (ProjectileData, game/objects/effectData.h) that moves every 8 ms
// tick along a straight line or a ballistic arc, casts one ray over the tick's path, explodes at
// the first hit once armed and before that bounces (ballistic) or passes through (straight).
// The server lives `lifetime` ticks, calls the datablock's "onCollision" and "onExplode", and
// deletes an exploded projectile 500 ms of sim time later. Its ghost flies the same path for
// smooth motion, draws the shape along its velocity, trails particles in air and water with a
// splash where it crosses a surface, carries a light, plays its sound, fades from `fadeDelay` on
// and makes the explosion effect and a decal. Main thread only.
//
// Ghost update, after the game base's: initial flag (0x2) + compressed position (0.01), moving
// flag + direction (normal, 10 bits) + speed x 32 (13 bits), currTick (12 bits), source flag +
// ghost index (13 bits) + slot (2 bits) | explosion flag (0x40, hidden) + position, normal
// f32 x 3 each + hit type u32 | bounce flag (0x20) + position, velocity f32 x 3 each.
#ifndef KALVO_GAME_ITEMS_PROJECTILE_H
#define KALVO_GAME_ITEMS_PROJECTILE_H

#include "game/gameBase.h"
#include "game/objects/effectData.h"
#include "scene/lightInfo.h"

class ParticleEmitter;
class ShapeBase;
class TSShapeInstance;
class TSThread;

class Projectile : public GameBase {
  typedef GameBase Parent;

public:
  enum : U32 {
    BounceMask = 0x20,
    ExplosionMask = 0x40,
    // What the tick's ray hits: static, terrain, interior, player, vehicle, damageable item.
    CollisionMask = 0x0801400D,
    DecalMask = 0xC,  // terrain and interiors take decals
    SourceIgnoreTicks = 7,
    DeleteDelayMs = 500,
  };

  Projectile();
  ~Projectile() override;
  DECLARE_CONOBJECT(Projectile);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void registerLights(LightManager* manager, bool lightingScene) override;
  F32 getUpdatePriority(CameraScopeQuery* query, U32 mask, S32 skips) override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  Point3F getVelocity() const override { return mCurrVelocity; }
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 delta) override;
  void advanceTime(F32 dt) override;

  void onCollision(const Point3F& hitPosition, const Point3F& hitNormal, SceneObject* hitObject);
  void explode(const Point3F& position, const Point3F& normal, U32 collideType);
  // Never meant to be called: warns and answers nothing.
  bool calculateImpact(F32 simTime, Point3F& pointOfImpact, F32& impactTime);
  bool pointInWater(const Point3F& point) const;

  // Scripts and tests: the start state (before registration).
  void setInitialState(const Point3F& position, const Point3F& velocity) {
    mCurrPosition = position;
    mCurrVelocity = velocity;
  }
  void setSourceObject(S32 id, S32 slot) {
    mSourceObjectId = id;
    mSourceObjectSlot = slot;
  }

  ProjectileData* getProjectileData() const { return mProjData; }
  const Point3F& getCurrPosition() const { return mCurrPosition; }
  U32 getCurrTick() const { return mCurrTick; }
  bool isHidden() const { return mHidden; }
  F32 getFadeValue() const { return mFadeValue; }
  ShapeBase* getSourceObject() const;
  S32 getSourceObjectId() const { return mSourceObjectId; }
  const Point3F& getExplosionPosition() const { return mExplosionPosition; }

private:
  void emitParticles(const Point3F& from, const Point3F& to, const Point3F& vel, U32 ms);
  void emitSplit(ParticleEmitter* first, ParticleEmitter* second, const Point3F& a,
                 const Point3F& b, const Point3F& rayFrom, const Point3F& rayTo,
                 const Point3F& axis, const Point3F& vel, U32 ms);
  void updateSound();
  void placeAt(const Point3F& position);
  void setSourceCollision(bool enabled);

  ProjectileData* mProjData = nullptr;
  SimObjectPtr<ParticleEmitter> mEmitter;
  SimObjectPtr<ParticleEmitter> mWaterEmitter;
  U32 mSoundHandle = 0;
  Point3F mCurrPosition = Point3F(0, 0, 0);
  Point3F mCurrVelocity = Point3F(0, 0, 1);
  S32 mSourceObjectId = -1;
  S32 mSourceObjectSlot = -1;
  U32 mCurrTick = 0;
  SimObjectPtr<SceneObject> mSourceObject;
  TSShapeInstance* mProjectileShape = nullptr;
  TSThread* mActivateThread = nullptr;
  TSThread* mMaintainThread = nullptr;
  LightInfo mLight;
  bool mHidden = false;
  F32 mFadeValue = 1.0f;
  Point3F mDeltaBase = Point3F(0, 0, 0);
  Point3F mBackDelta = Point3F(0, 0, 0);
  Point3F mExplosionPosition = Point3F(0, 0, 0);
  Point3F mExplosionNormal = Point3F(0, 0, 1);
  U32 mCollideHitType = 0;
  bool mInScene = false;
};

// The fade of a client's shape at backwards fraction `f` of tick `currTick`: 1 until
// `fadeDelay`, then falling linearly over `lifetime` ticks; 0 for a lifetime of 0.
F32 projectileFade(U32 currTick, F32 f, S32 fadeDelay, S32 lifetime);

#endif
