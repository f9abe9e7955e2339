// Explosions: the `ExplosionData` datablock and the client-only `Explosion` object, a short
// burst of shape animation, particles, continuous emitters, debris, sub-explosions, sound,
// camera shake and a point light whose radius and colour move from a start to an end value.
//
// An explosion is never ghosted. Its creators (destroyed shape objects, splashes, other
// explosions, scripts) make it directly on the client: construct, give it the datablock, set
// the transform, `setInitialState`, `registerObject`, and delete it when registering fails (it
// refuses without a connection to a server). Once added it is owned by that connection, sits
// in the client container, scene graph and at the end of the client process list, and deletes
// itself when its elapsed time (8 ms a tick) reaches its ending time. Without an animated shape
// the life counts from creation, delay included; with one ("ambient" sequence) it restarts at
// the explosion and lasts the sequence's duration at `playSpeed`.
//
// ExplosionData packet, after the base datablock's (an id is a flag and, when set, the id - 3
// in 10 bits; f32 is four bytes little-endian):
//   explosionShape string | soundProfile id | particleEmitter id | particleDensity 14 |
//   particleRadius f32 | faceViewer 1 | explosionScale flag (differs from 1 1 1) + 3 x 16 bits
//   of hundredths | playSpeed 14 bits of twentieths | debrisTheta min, max 8 each | debrisPhi
//   min, max 9 each (whole degrees) | debrisNum, debrisNumVariance 10 each | debrisVelocity,
//   debrisVelocityVariance 14 each (tenths) | delayMS, delayVariance, lifetimeMS,
//   lifetimeVariance 16 each (>> 5) | offset f32 | shakeCamera 1 | camShakeFreq, camShakeAmp
//   (x, y, z), camShakeDuration, camShakeRadius, camShakeFalloff f32 | debris id | 4 emitter
//   ids | 5 subExplosion ids | key count 3 bits (1..4) | times writeFloat 8 | sizes 3 x 14 bits
//   of hundredths | light start, end radius as 8 bits of radius / 20 | light start, end colour
//   red, green, blue writeFloat 7 (alpha stays 1).
// Values quantised to hundredths and twentieths of radius round up when within a hundredth of
// a step below the next, so a received value travels on unchanged.
//
// Randomness: one generator (explosionRandom(), seeded 0xDEADBEEF) serves every explosion draw;
// a random integer in [a, b] is a + (randI mod (b - a + 1)). Debris directions come from
// MathUtils::randomDir, camera shake phases from gRandGen. Main thread only.
#ifndef KALVO_FX_EXPLOSION_H
#define KALVO_FX_EXPLOSION_H

#include "core/resManager.h"
#include "fx/particleEmitter.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/objects/effectData.h"
#include "math/mRandom.h"
#include "scene/lightInfo.h"
#include "shapes/tsShape.h"

class AudioProfile;
class GameConnection;
class LightManager;
class TSShapeInstance;
class TSThread;

// The type mask bit of explosions ($TypeMasks::ExplosionObjectType).
enum : U32 { ExplosionObjectType = 0x80000 };

class ExplosionData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum : U32 { EC_NUM_EMITTERS = 4, EC_MAX_SUB_EXPLOSIONS = 5, EC_NUM_TIME_KEYS = 4 };

  ExplosionData();
  ~ExplosionData() override;
  DECLARE_CONOBJECT(ExplosionData);
  static void initPersistFields();

  // The field checks and the resolution of the referenced datablocks; always true once the
  // base accepts it.
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
  // Loads the shape (its error in errorBuffer) and finds its "ambient" sequence.
  bool preload(bool server, char* errorBuffer, U32 errorSize) override;

  StringTableEntry dtsFileName = nullptr;  // field `explosionShape`
  AudioProfile* soundProfile = nullptr;
  bool faceViewer = false;
  ParticleEmitterData* particleEmitter = nullptr;
  S32 particleDensity = 10;
  F32 particleRadius = 1.0f;
  Point3F explosionScale = Point3F(1, 1, 1);
  F32 playSpeed = 1.0f;
  ParticleEmitterData* emitterList[EC_NUM_EMITTERS] = {};
  DebrisData* debrisList = nullptr;  // field `debris`
  F32 debrisThetaMin = 0.0f;
  F32 debrisThetaMax = 90.0f;
  F32 debrisPhiMin = 0.0f;
  F32 debrisPhiMax = 360.0f;
  S32 debrisNum = 1;
  S32 debrisNumVariance = 0;
  F32 debrisVelocity = 2.0f;
  F32 debrisVelocityVariance = 0.0f;
  ExplosionData* explosionList[EC_MAX_SUB_EXPLOSIONS] = {};  // field `subExplosion`
  S32 delayMS = 0;
  S32 delayVariance = 0;
  S32 lifetimeMS = 1000;
  S32 lifetimeVariance = 0;
  F32 offset = 0.0f;
  F32 times[EC_NUM_TIME_KEYS] = {0.0f, 1.0f, 1.0f, 1.0f};
  Point3F sizes[EC_NUM_TIME_KEYS] = {Point3F(1, 1, 1), Point3F(1, 1, 1), Point3F(1, 1, 1),
                                     Point3F(1, 1, 1)};
  bool shakeCamera = false;
  Point3F camShakeFreq = Point3F(10, 10, 10);
  Point3F camShakeAmp = Point3F(1, 1, 1);
  F32 camShakeDuration = 1.5f;
  F32 camShakeRadius = 10.0f;
  F32 camShakeFalloff = 10.0f;
  F32 lightStartRadius = 0.0f;
  F32 lightEndRadius = 0.0f;
  ColorF lightStartColor = {1, 1, 1, 1};
  ColorF lightEndColor = {1, 1, 1, 1};

  // Ids of the references as a packet brings them (0 none), turned into pointers by onAdd.
  U32 soundProfileId = 0;
  U32 particleEmitterId = 0;
  U32 emitterIDList[EC_NUM_EMITTERS] = {};
  U32 debrisID = 0;
  U32 explosionIDList[EC_MAX_SUB_EXPLOSIONS] = {};

  Resource<TSShape> explosionShape;
  S32 explosionAnimation = -1;  // the "ambient" sequence, -1 without one or without a shape
};

class Explosion : public GameBase {
  typedef GameBase Parent;

public:
  Explosion();
  ~Explosion() override;
  DECLARE_CONOBJECT(Explosion);

  bool onAdd() override;
  void onRemove() override;
  void registerLights(LightManager* manager, bool lightingScene) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void advanceTime(F32 dt) override;

  // Position, the direction the explosion faces (and the axis of its debris and offset), fade
  // (0..1; creators pass 1); fog back to 0.
  void setInitialState(const Point3F& point, const Point3F& normal, F32 fade = 1.0f);

  ExplosionData* getExplosionData() const { return mExplosionData; }
  bool isActive() const { return mActive; }
  U32 getElapsedMS() const { return mCurrMS; }
  U32 getEndingMS() const { return mEndingMS; }
  U32 getDelayMS() const { return mDelayMS; }
  F32 getSpinAngle() const { return mRandAngle; }
  const LightInfo& getLight() const { return mLight; }
  const Point3F& getInitialNormal() const { return mInitialNormal; }
  TSShapeInstance* getShapeInstance() const { return mExplosionInstance; }
  ParticleEmitter* getEmitter(U32 slot) const {
    return slot < ExplosionData::EC_NUM_EMITTERS ? mEmitterList[slot].getObject() : nullptr;
  }
  // The scale of the size keys at the current life fraction (what drawing applies).
  Point3F currentKeyScale() const;

private:
  bool explode();
  void launchDebris(Point3F& axis);
  void spawnSubExplosions();
  void updateEmitters(F32 dt);
  void prepModelView(SceneState* state);
  // Elapsed over ending time; an ending time of 0 counts as 1 ms.
  F32 lifeFraction() const;

  ExplosionData* mExplosionData = nullptr;
  TSShapeInstance* mExplosionInstance = nullptr;
  TSThread* mExplosionThread = nullptr;
  SimObjectPtr<ParticleEmitter> mEmitterList[ExplosionData::EC_NUM_EMITTERS];
  U32 mCurrMS = 0;
  U32 mEndingMS = 1000;
  F32 mRandAngle;
  LightInfo mLight;
  Point3F mInitialNormal = Point3F(0, 0, 1);
  F32 mFade = 1.0f;
  F32 mFog = 0.0f;
  bool mActive = false;
  U32 mDelayMS = 0;
  bool mInScene = false;
};

// The generator of every explosion draw (seeded 0xDEADBEEF at start-up); tests reseed it.
MRandomLCG& explosionRandom();
// base + a random integer in [-variance, +variance] of `rng` (variance >= 0; 0 draws nothing).
S32 effectRandomSpread(MRandomLCG& rng, S32 base, S32 variance);

// The key of `times` (count keys) an effect's age fraction t falls on: the first key i >= 1 whose
// time is at or after t, and the fraction f of the way to it from key i - 1 (equal keys met
// exactly give the later key, f = 1). False when no key reaches t.
bool effectKeyAt(const F32* times, U32 count, F32 t, U32* key, F32* f);

// A particle emitter owned by `ownerId` on `data`, registered; null after the warning "Could not
// register emitter for particle of class: <effectName>" when it is refused (nothing left behind).
ParticleEmitter* registerEffectEmitter(U32 ownerId, ParticleEmitterData* data,
                                       const SimDataBlock* effect);
// The first steps of a client-only effect's onAdd: the connection to the server (without one
// nothing else runs), the parent's onAdd, then the effect's own datablock, taken from the base's
// pointer when a script's `dataBlock = ...` set only that. The connection, or null when a step
// fails.
template <class Data, class ParentStep>
GameConnection* effectAddStep(GameBase* effect, Data*& typed, ParentStep&& parentStep) {
  GameConnection* connection = GameConnection::getConnectionToServer();
  if (!connection || !parentStep())
    return nullptr;
  if (!typed)
    typed = dynamic_cast<Data*>(effect->getDataBlock());
  return typed ? connection : nullptr;
}
// A client-only effect joins the client world: the client container and scene graph, the end
// of the client process list and `connection` (which owns it from then on).
void effectEnterClientWorld(GameBase* effect, GameConnection* connection);
// Leaves the client scene graph and container when *inScene (the process list and connection
// let go by themselves); *inScene is false after.
void effectLeaveClientWorld(GameBase* effect, bool* inScene);
// Each emitter is handed back to die out once its particles have (deleteWhenEmpty) and cleared.
void releaseEffectEmitters(SimObjectPtr<ParticleEmitter>* emitters, U32 count);
// Inserts one translucent point-sorted render image of `obj` into `state`, sorted by `sortKey` (an
// effect's datablock) at the object's reference point.
void insertEffectImage(SceneObject* obj, SceneState* state, const void* sortKey);

// The explosion debris hook: the debris pieces (game/items/debris.cpp installs it). `launch`
// creates one piece on `data` at `transform`, initialises it with `start` and `velocity` (world
// units per second) and registers it; false when registering failed (nothing left behind).
// None installed (tests): no piece is launched, but every draw of count, direction and speed
// still happens, so the random sequences are the same either way.
namespace ExplosionDebrisHooks {
struct Table {
  bool (*launch)(DebrisData* data, const MatrixF& transform, const Point3F& start,
                 const Point3F& velocity);
};
extern const Table* gTable;  // installed by the debris, or null
inline void install(const Table* table) { gTable = table; }
inline bool installed() { return gTable && gTable->launch; }
}  // namespace ExplosionDebrisHooks

// The shape objects' explode entry (EffectHooks): an explosion on `data` at `transform` with
// `centre` as position and `normal` as facing; false when it failed to register.
bool explosionFromShape(ShapeBase* obj, ExplosionData* data, const MatrixF& transform,
                        const Point3F& centre, const Point3F& normal);
// The object as an explosion datablock, or null.
ExplosionData* explosionDataOf(SimObject* obj);

#endif
