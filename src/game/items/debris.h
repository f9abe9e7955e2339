// Debris: a short-lived client-only piece (a small shape, or a part broken off a shape) that
// falls under gravity, spins, bounces off terrain and interiors (and water unless the datablock
// ignores it) a limited number of times, trails up to two particle emitters, fades out over its
// last second, and explodes, stands upright or settles when its bounces run out. Its datablock
// is DebrisData (game/objects/effectData.h).
//
// A piece is never ghosted: `onAdd` refuses without a connection to the server, and a registered
// piece sits in the client container, scene graph and at the end of the client process list,
// owned by that connection. Launchers: construct, give it the datablock (and a part, before
// registration), place it, `registerObject`, delete it when that fails. Randomness: the
// constructor and `onAdd` draw from gRandGen in a fixed order (constructor: randF, then randI).
// Main thread only.
#ifndef KALVO_GAME_ITEMS_DEBRIS_H
#define KALVO_GAME_ITEMS_DEBRIS_H

#include "game/gameBase.h"
#include "game/objects/effectData.h"

class ParticleEmitter;
class TSPartInstance;
class TSShapeInstance;

// $TypeMasks::DebrisObjectType.
enum : U32 { DebrisObjectType = 0x400000 };

class Debris : public GameBase {
  typedef GameBase Parent;

public:
  Debris();
  ~Debris() override;
  DECLARE_CONOBJECT(Debris);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void setVelocity(const Point3F& vel) override { mVelocity = vel; }
  Point3F getVelocity() const override { return mVelocity; }
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void advanceTime(F32 dt) override;

  // Places the piece (object and render transform) and sets its velocity (units per second).
  void init(const Point3F& position, const Point3F& velocity);
  // The emitters' particle size scale; only before registration.
  void setSize(F32 size) { mSize = size; }
  // A part broken off a shape, owned from now on; before registration.
  void setPartInstance(TSPartInstance* part) { mPart = part; }

  DebrisData* getDebrisData() const { return mDebrisData; }
  S32 getBouncesLeft() const { return mNumBounces; }
  F32 getLifetime() const { return mLifetime; }
  F32 getRadius() const { return mRadius; }
  F32 getElasticity() const { return mElasticity; }
  F32 getFriction() const { return mFriction; }
  const Point3F& getRotationSpeeds() const { return mRotationSpeeds; }
  bool isAtRest() const { return mAtRest; }
  ParticleEmitter* getEmitter(U32 slot) const;
  // The shape's fade in drawing: the lifetime left over the last second when fading, else 1.
  F32 fadeValue() const;

private:
  void rotate(F32 dt);
  void computeNewState(Point3F* newPos, F32 dt);
  bool bounce(const Point3F& nextPos, F32 dt);
  void explode();
  void updateEmitters(const Point3F& start, const Point3F& end, F32 dt);
  void render2D();

  S32 mNumBounces;
  F32 mSize = 2.0f;
  Point3F mLastPos;
  Point3F mVelocity = Point3F(0, 0, 4);
  F32 mLifetime;
  DebrisData* mDebrisData = nullptr;
  TSShapeInstance* mShapeInstance = nullptr;
  TSPartInstance* mPart = nullptr;
  Point3F mRotationSpeeds = Point3F(0, 0, 0);  // degrees per second about local x, y, z
  F32 mRadius = 0.2f;
  bool mAtRest = false;
  F32 mElasticity = 0.3f;
  F32 mFriction = 0.2f;
  SimObjectPtr<ParticleEmitter> mEmitterList[DebrisData::DDC_NUM_EMITTERS];
  bool mInScene = false;
};

// Installs the launchers' hooks: the shape objects' broken shapes and shell casings
// (DebrisHooks) and the explosions' pieces (ExplosionDebrisHooks).
void debrisInstallHooks();

#endif
