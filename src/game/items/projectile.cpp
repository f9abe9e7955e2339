// Projectile (projectile.h): the tick, explosion, collision callbacks, trail, sound, light,
// drawing and ghost update.
#include "game/items/projectile.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simEvents.h"
#include "core/bitStream.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "fx/splash.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mRandom.h"
#include "math/mathTypes.h"
#include "math/mathUtils.h"
#include "net/netConnection.h"
#include "scene/decalManager.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "shapes/detailManager.h"
#include "shapes/tsShapeInstance.h"
#include "sound/audio.h"
#include "terrain/waterBlock.h"

// Moves a shot along a ray each 8 ms tick on server and client alike; a hit bounces it or, once it
// is armed, leads through the collision callback to the explosion. The server runs the script
// callbacks, deletes the object and reports hits through mask bits, while clients predict the same
// motion and add shape, trail, sound, light and decals. mHidden marks an exploded shot and stops
// motion and effects across the methods. Each tick leaves mDeltaBase and mBackDelta for
// interpolateTick, which places what is drawn, lit and heard. packUpdate and unpackUpdate must
// keep the same field order.
IMPLEMENT_CO_NETOBJECT_V1(Projectile);

namespace {

constexpr F32 kProjTickSec = 0.008f;
constexpr F32 kProjectileGravity = 9.81f;
constexpr F32 kBounceOffset = 0.05f;
constexpr F32 kExplodeOffset = 0.01f;
constexpr U32 kStaticTypes = 0x1 | 0x4 | 0x8;  // static, terrain, interior: no BounceMask
constexpr U32 kProjWaterType = 0x10;
constexpr S32 kSpeedBits = 13;
constexpr S32 kDirBits = 10;
constexpr S32 kSourceSlotBits = 2;
constexpr S32 kSourceGhostBits = 13;

const char* projName(const SimObject* obj) { return obj->getName() ? obj->getName() : ""; }

// v normalised, or (0, 0, 1) when every component is within 0.01 of zero.
Point3F directionOf(const Point3F& v) {
  // The test guards normalize against a vector with almost no length, such as the zero velocity
  // left by a hit. (0.005, 0, 0) gives straight up, while (0.02, 0, 0) gives (1, 0, 0).
  if (mFabs(v.x) < 0.01f && mFabs(v.y) < 0.01f && mFabs(v.z) < 0.01f)
    return Point3F(0, 0, 1);
  Point3F d = v;
  d.normalize();
  return d;
}

// Deletes its object when it is processed (the server's exploded projectile).
class ProjectileDeleteEvent : public SimEvent {
public:
  void process(SimObject* object) override { object->deleteObject(); }
};

}  // namespace

// Opacity at f ticks before currTick: 1 up to fadeDelay, then falling by 1 / lifetime for each
// whole tick. With tick 100, f 0.25, delay 50 and lifetime 200, t truncates to 99 and the result
// is 1 - 49 / 200 = 0.755. The result is not clamped and can go below zero; prepRenderImage skips
// such values.
F32 projectileFade(U32 currTick, F32 f, S32 fadeDelay, S32 lifetime) {
  const S32 t = S32(F32(currTick) - f);
  if (t <= fadeDelay)
    return 1.0f;
  // A lifetime of 0 has nothing to divide by: the shape is gone (the server deletes the
  // projectile on its first tick anyway).
  if (lifetime <= 0)
    return 0.0f;
  return 1.0f - F32(t - fadeDelay) / F32(lifetime);
}

// ---- life cycle --------------------------------------------------------------------------------

Projectile::Projectile() {
  mNetworkFlags |= GhostableFlag;
  mTypeMask |= ProjectileObjectType;
}

Projectile::~Projectile() { delete mProjectileShape; }

// The script fields write straight into the live state, so they give the start values when set
// before registration and read as the current position and velocity afterwards. sourceObject is
// looked up once, in onAdd.
void Projectile::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Physics");
  addField("initialPosition", TypePoint3F, Offset(mCurrPosition, Projectile));
  addField("initialVelocity", TypePoint3F, Offset(mCurrVelocity, Projectile));
  endGroup("Physics");
  addGroup("Source");
  addField("sourceObject", TypeS32, Offset(mSourceObjectId, Projectile));
  addField("sourceSlot", TypeS32, Offset(mSourceObjectSlot, Projectile));
  endGroup("Source");
}

// A datablock of another class fails the cast and is refused.
bool Projectile::onNewDataBlock(GameBaseData* data) {
  mProjData = dynamic_cast<ProjectileData*>(data);
  if (!mProjData || !Parent::onNewDataBlock(data))
    return false;
  if (isServerObject())
    scriptOnNewDataBlock();
  return true;
}

// The cast is unchecked: it relies on onAdd and unpackUpdate storing nothing but a ShapeBase or
// null in mSourceObject.
ShapeBase* Projectile::getSourceObject() const {
  return static_cast<ShapeBase*>(mSourceObject.getObject());
}

bool Projectile::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (!mProjData)
    mProjData = dynamic_cast<ProjectileData*>(mDataBlock);
  if (!mProjData)
    return false;
  if (isServerObject()) {
    // On the server the id names a sim object. An id of -1 means no source and passes silently;
    // another id that finds no shape logs an error, and the shot still flies, without a source.
    // Clients get their source from unpackUpdate instead.
    ShapeBase* source = dynamic_cast<ShapeBase*>(Sim::findObject(U32(mSourceObjectId)));
    if (!source && mSourceObjectId != -1)
      Con::errorf(ConsoleLogEntry::General, "Projectile::onAdd: mSourceObjectId is invalid");
    mSourceObject = source;
    mCurrTick = 0;
  } else {
    if (bool(mProjData->projectileShape)) {
      // No owner: the shot is lit by the light manager's lights in each draw, not by colours
      // baked for an owner (which, never baked again, would stay black).
      mProjectileShape = new TSShapeInstance(mProjData->projectileShape, true, nullptr);
      if (mProjData->activateSeq != -1) {
        mActivateThread = mProjectileShape->addThread();
        mProjectileShape->setTimeScale(mActivateThread, 1);
        mProjectileShape->setSequence(mActivateThread, mProjData->activateSeq, 0);
      }
    }
    ParticleEmitterData* kinds[2] = {mProjData->particleEmitter, mProjData->particleWaterEmitter};
    SimObjectPtr<ParticleEmitter>* slots[2] = {&mEmitter, &mWaterEmitter};
    // An emitter that fails to register is deleted and its slot stays unset, so the trail code has
    // to test both pointers before use.
    for (U32 i = 0; i < 2; i++) {
      if (!kinds[i])
        continue;
      ParticleEmitter* e = new ParticleEmitter;
      if (e->onNewDataBlock(kinds[i]) && e->registerObject()) {
        *slots[i] = e;
      } else {
        Con::warnf(ConsoleLogEntry::General,
                   "Could not register particle emitter for particle of class: %s",
                   projName(mProjData));
        delete e;
      }
    }
    if (mProjData->hasLight && Sim::gLightSet)
      Sim::gLightSet->addObject(this);
  }
  // Ordering the shot after its source lets the source finish its own tick first.
  if (ShapeBase* source = getSourceObject())
    processAfter(source);
  // Without a shape the box shrinks to a single point at the object's origin.
  mObjBox = bool(mProjData->projectileShape) ? mProjData->projectileShape->bounds
                                             : Box3F(Point3F(0, 0, 0), Point3F(0, 0, 0));
  resetWorldBox();
  addToScene();
  mInScene = true;
  return true;
}

void Projectile::onRemove() {
  // The emitters are released rather than deleted, so particles already in the air live out their
  // time after the shot is gone.
  if (ParticleEmitter* e = mEmitter.getObject())
    e->deleteWhenEmpty();
  if (ParticleEmitter* e = mWaterEmitter.getObject())
    e->deleteWhenEmpty();
  mEmitter = nullptr;
  mWaterEmitter = nullptr;
  if (mSoundHandle) {
    alxStop(mSoundHandle);
    mSoundHandle = 0;
  }
  if (mInScene)
    removeFromScene();
  mInScene = false;
  Parent::onRemove();
}

// ---- the tick ----------------------------------------------------------------------------------

void Projectile::placeAt(const Point3F& position) {
  // The object transform carries no rotation; the facing along the flight path exists only in the
  // render transform that interpolateTick builds.
  MatrixF m(true);
  m.setPosition(position);
  setTransform(m);
}

// Calls come in pairs around the ray cast in processTick, so a path that disables the source must
// enable it again before the tick ends.
void Projectile::setSourceCollision(bool enabled) {
  if (ShapeBase* source = getSourceObject()) {
    if (enabled)
      source->enableCollision();
    else
      source->disableCollision();
  }
}

void Projectile::processTick(const Move* move) {
  Parent::processTick(move);
  mCurrTick++;
  // From here on the shot can hit its own shooter. Dropping the source also ends the priority
  // bonus in getUpdatePriority and the source entry in later initial updates.
  if (mSourceObject.getObject() && mCurrTick > SourceIgnoreTicks) {
    mSourceObject = nullptr;
    mSourceObjectId = 0;
  }
  // This stands before the mHidden test, so an exploded shot still ages and may be deleted here
  // before its delete event comes due. Clients do not delete on lifetime; they wait for the
  // server.
  if (isServerObject() && S32(mCurrTick) >= mProjData->lifetime) {
    deleteObject();
    return;
  }
  if (mHidden)
    return;

  Point3F oldPos = mCurrPosition;
  // Gravity changes the velocity before the move, so the new speed already counts in this tick.
  // With gravityMod 1 the loss is 9.81 x 0.008 = 0.07848 units per second per tick.
  if (mProjData->isBallistic)
    mCurrVelocity.z -= kProjectileGravity * mProjData->gravityMod * kProjTickSec;
  Point3F newPos = oldPos + mCurrVelocity * kProjTickSec;

  // A shot often starts inside or next to its shooter, so the shooter is taken out of the ray
  // test. The early returns all lie above this line; one added between here and the matching call
  // would leave the source without collision.
  setSourceCollision(false);
  Container* container = isServerObject() ? &gServerContainer : &gClientContainer;
  RayInfo ray;
  if (container->castRay(oldPos, newPos, CollisionMask, &ray) && ray.object) {
    const U32 hitType = ray.object->getTypeMask();
    // Clients can predict a hit on the fixed world themselves, but a moving object may stand
    // elsewhere on their side, so such a hit sends the server's position and velocity.
    if (isServerObject() && !(hitType & kStaticTypes))
      setMaskBits(BounceMask);
    // The delay counts in ticks and the test is strict: with armingDelay 10 the first tick that
    // can explode is 11. Before that a ballistic shot bounces, and a non-ballistic one keeps its
    // full move.
    if (S32(mCurrTick) > mProjData->armingDelay) {
      placeAt(ray.point);
      // Position and velocity are settled before the callbacks, so script reading the shot finds
      // it resting at the hit point.
      mCurrPosition = ray.point;
      mCurrVelocity.set(0, 0, 0);
      setSourceCollision(true);
      onCollision(ray.point, ray.normal, ray.object);
      explode(ray.point, ray.normal, hitType);
      // The tick ends at the hit point (the projectile may be gone on a client's explosion).
      newPos = ray.point;
    } else if (mProjData->isBallistic) {
      const Point3F& n = ray.normal;
      const Point3F v = mCurrVelocity;
      // Mirrors the velocity in the surface, then takes friction from the sliding part s alone,
      // while elasticity scales the whole. For v (10, 0, -5), n (0, 0, 1), friction 0.2 and
      // elasticity 0.5: r is (10, 0, 5), s is (10, 0, 0), and the result is (4, 0, 2.5).
      const Point3F r = v - n * (2.0f * mDot(v, n));
      const Point3F s = r - n * mDot(r, n);
      mCurrVelocity = (r - s * mProjData->bounceFriction) * mProjData->bounceElasticity;
      // The lift along the normal keeps the next tick's ray from starting on the surface and
      // hitting it again at once.
      oldPos = ray.point + n * kBounceOffset;
      // No further travel unless the hit lay exactly at the segment's start.
      const F32 k = mFloor(1.0f - ray.t);
      newPos = oldPos + mCurrVelocity * (k * kProjTickSec);
    }
  }
  setSourceCollision(true);

  if (isClientObject()) {
    // mCurrPosition still holds the start of the tick here, so the trail covers the whole step;
    // the 8 is the tick length in milliseconds.
    emitParticles(mCurrPosition, newPos, mCurrVelocity, 8);
    updateSound();
  }
  // These two describe the step backwards from its end, so they must be set before mCurrPosition
  // takes the new value.
  mDeltaBase = newPos;
  mBackDelta = mCurrPosition - newPos;
  mCurrPosition = newPos;
  placeAt(mCurrPosition);
}

void Projectile::interpolateTick(F32 delta) {
  Parent::interpolateTick(delta);
  if (mHidden)
    return;
  // delta is the part of the tick still to come: 1 gives the start and 0 the end. A step from x =
  // 0 to x = 2 has base 2 and back -2, so delta 0.25 gives 1.5.
  const Point3F pos = mDeltaBase + mBackDelta * delta;
  Point3F dir = directionOf(mCurrVelocity);
  MatrixF m = MathUtils::createOrientFromDir(dir);
  m.setPosition(pos);
  setRenderTransform(m);
  mFadeValue = projectileFade(mCurrTick, delta, mProjData->fadeDelay, mProjData->lifetime);
  updateSound();
}

void Projectile::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (mHidden || dt == 0.0f || !mProjectileShape)
    return;
  // The activate sequence plays once. The step that would reach its end is not applied to it; the
  // maintain sequence starts instead, or the pose holds when there is none. A shape without an
  // activate sequence does not start the maintain one either.
  if (mActivateThread &&
      mProjectileShape->getTime(mActivateThread) + dt < mProjectileShape->getDuration(mActivateThread)) {
    mProjectileShape->advanceTime(dt, mActivateThread);
    return;
  }
  if (!mMaintainThread && mActivateThread && mProjData->maintainSeq != -1) {
    mMaintainThread = mProjectileShape->addThread();
    mProjectileShape->setTimeScale(mMaintainThread, 1);
    mProjectileShape->setSequence(mMaintainThread, mProjData->maintainSeq, 0);
  }
  if (mMaintainThread)
    mProjectileShape->advanceTime(dt, mMaintainThread);
}

// ---- collisions and the explosion --------------------------------------------------------------

void Projectile::onCollision(const Point3F& hitPosition, const Point3F& hitNormal,
                             SceneObject* hitObject) {
  if (!isServerObject() || !hitObject)
    return;
  // Both ids in buffers of their own: an object's id text lives in a shared buffer.
  char self[16], hit[16], fade[32], pos[96], normal[96];
  dSprintf(self, sizeof(self), "%u", getId());
  dSprintf(hit, sizeof(hit), "%u", hitObject->getId());
  dSprintf(fade, sizeof(fade), "%g", mFadeValue);
  dSprintf(pos, sizeof(pos), "%g %g %g", hitPosition.x, hitPosition.y, hitPosition.z);
  dSprintf(normal, sizeof(normal), "%g %g %g", hitNormal.x, hitNormal.y, hitNormal.z);
  // The count of 6 covers the method name and its five arguments and must change with them.
  Con::executef(mProjData, 6, "onCollision", self, hit, fade, pos, normal);
}

// Runs once per shot on each side. The server records the hit for its clients, calls script and
// schedules the deletion; a client creates the effects, either from its own predicted hit or from
// the server's update, whichever comes first.
void Projectile::explode(const Point3F& position, const Point3F& normal, U32 collideType) {
  if (mHidden)
    return;
  // Set before the script call below, so a second explode from within the callback returns at
  // once.
  mHidden = true;
  if (isServerObject()) {
    // Moved slightly off the surface, so that clients do not start the effect inside it. Script
    // receives this shifted point too.
    mExplosionPosition = position + normal * kExplodeOffset;
    mExplosionNormal = normal;
    mCollideHitType = collideType;
    char pos[96], fade[32];
    dSprintf(pos, sizeof(pos), "%g %g %g", mExplosionPosition.x, mExplosionPosition.y,
             mExplosionPosition.z);
    dSprintf(fade, sizeof(fade), "%g", mFadeValue);
    Con::executef(mProjData, 4, "onExplode", scriptThis(), pos, fade);
    setMaskBits(ExplosionMask);
    // Deletion waits so that the update carrying ExplosionMask can still go out; deleting at once
    // would take the object away before clients learn of the hit.
    Sim::postEvent(this, new ProjectileDeleteEvent, Sim::getCurrentTime() + DeleteDelayMs);
    return;
  }
  ExplosionData* data = (mProjData->waterExplosion && pointInWater(position))
                            ? mProjData->waterExplosion
                            : mProjData->explosion;
  if (data) {
    Explosion* e = new Explosion;
    MatrixF m(true);
    m.setPosition(position);
    bool added = false;
    if (e->onNewDataBlock(data)) {
      e->setTransform(m);
      e->setInitialState(position, normal, 1.0f);
      added = e->registerObject();
    }
    // Covers both a refused datablock and a failed registration: in either case the explosion is
    // still owned here.
    if (!added) {
      Con::errorf(ConsoleLogEntry::General, "Projectile(%s)::explode: couldn't register explosion",
                  projName(mProjData));
      delete e;
    }
  }
  if (mProjData->decalCount > 0 && (collideType & DecalMask)) {
    // Picks an index from 0 to decalCount - 1: with 3 decals and a random 0.5, ceil(1.5) - 1 = 1.
    // A random value of exactly 0 gives -1, which the range test turns into no decal, as it does
    // an index past the array.
    const S32 i = S32(mCeil(F32(mProjData->decalCount) * qvPlatRandom.randF())) - 1;
    if (i >= 0 && i < S32(ProjectileData::NumDecals) && mProjData->decals[i] && gDecalManager)
      gDecalManager->addDecal(position, normal, mProjData->decals[i]);
  }
  // With mHidden now set, this call stops the flight sound.
  updateSound();
}

bool Projectile::calculateImpact(F32, Point3F& pointOfImpact, F32& impactTime) {
  Con::warnf(ConsoleLogEntry::General, "Projectile::calculateImpact: Should never be called");
  pointOfImpact.set(0, 0, 0);
  impactTime = 0;
  return false;
}

bool Projectile::pointInWater(const Point3F& point) const {
  // A shot that is not in a scene graph falls back to the client's graph.
  SceneGraph* graph = getSceneGraph() ? getSceneGraph() : gClientSceneGraph;
  if (!graph)
    return false;
  SimpleQueryList list;
  graph->getWaterObjectList(list);
  for (SceneObject* water : list.mList)
    if (WaterBlock::objectPointSubmerged(water, point))
      return true;
  return false;
}

// ---- trail, sound, light -----------------------------------------------------------------------

void Projectile::emitSplit(ParticleEmitter* first, ParticleEmitter* second, const Point3F& a,
                           const Point3F& b, const Point3F& rayFrom, const Point3F& rayTo,
                           const Point3F& axis, const Point3F& vel, U32 ms) {
  if (!first || !second)
    return;  // a splash needs both trails
  RayInfo ray;
  if (!gClientContainer.castRay(rayFrom, rayTo, kProjWaterType, &ray))
    return;
  const Point3F c = ray.point;
  if (mProjData->splash) {
    Splash* splash = new Splash;
    MatrixF m = getTransform();
    m.setPosition(c);
    if (splash->onNewDataBlock(mProjData->splash)) {
      splash->setTransform(m);
      splash->setInitialState(c, Point3F(0, 0, 1), 1.0f);
      if (!splash->registerObject())
        delete splash;
    } else {
      delete splash;
    }
  }
  first->emitParticles(a, c, axis, vel, ms, nullptr);
  second->emitParticles(c, b, axis, vel, ms, nullptr);
}

void Projectile::emitParticles(const Point3F& from, const Point3F& to, const Point3F& vel, U32 ms) {
  if (mHidden)
    return;
  // Particles leave against the direction of flight, or straight up when the shot is nearly still.
  const Point3F axis = directionOf(-vel);
  ParticleEmitter* air = mEmitter.getObject();
  ParticleEmitter* water = mWaterEmitter.getObject();
  if (!air && !water)
    return;  // nothing would be emitted (a splash needs both): no water tests
  const bool fromIn = pointInWater(from);
  const bool toIn = pointInWater(to);
  if (!fromIn && !toIn) {
    if (air)
      air->emitParticles(from, to, axis, vel, ms, nullptr);
  } else if (fromIn && toIn) {
    if (water)
      water->emitParticles(from, to, axis, vel, ms, nullptr);
  } else if (!fromIn) {
    emitSplit(air, water, from, to, from, to, axis, vel, ms);
  } else {
    // The ray runs from the dry end to the wet end even when the shot leaves the water, so it
    // meets the surface from outside; the trail itself keeps the order of flight.
    emitSplit(water, air, from, to, to, from, axis, vel, ms);
  }
}

void Projectile::updateSound() {
  if (!mProjData || !mProjData->sound)
    return;
  if (mHidden) {
    if (mSoundHandle)
      alxStop(mSoundHandle);
    mSoundHandle = 0;
    return;
  }
  // A sound that did not start leaves the handle at 0, so the next call tries again. A running one
  // follows the render transform.
  if (!mSoundHandle)
    mSoundHandle = alxPlay(mProjData->sound, &getRenderTransform());
  if (mSoundHandle)
    alxSourceMatrixF(mSoundHandle, &getRenderTransform());
}

void Projectile::registerLights(LightManager* manager, bool lightingScene) {
  if (lightingScene || !mProjData || !mProjData->hasLight || mHidden)
    return;
  mLight.mType = LightInfo::Point;
  // The render position keeps the light on the drawn shot between ticks, and the water test uses
  // that same point.
  mLight.mPos = getRenderPosition();
  mLight.mRadius = mProjData->lightRadius;
  mLight.mColor = (mProjData->hasWaterLight && pointInWater(mLight.mPos))
                      ? mProjData->waterLightColor
                      : mProjData->lightColor;
  LightingHooks::registerGlobalLight(manager, &mLight);
}

// ---- drawing -----------------------------------------------------------------------------------

bool Projectile::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The scene may visit the object more than once for the same state; this lets through only the
  // first visit, so one image is queued.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  // Below 1 / 255 the shape would not change an 8-bit colour by a single step, so nothing is
  // queued.
  if (mHidden || mFadeValue <= 1.0f / 255.0f || !state->isObjectRendered(this))
    return false;
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = this;
  image->isTranslucent = true;
  image->sortType = SceneRenderImage::Point;
  image->textureSortKey = mProjectileShape ? mProjectileShape->getRenderSortKey() : 0;
  if (mProjectileShape) {
    const Point3F pos = getRenderPosition();
    const Point3F& scale = mProjData->scale;
    const F32 largest = getMax(getMax(scale.x, scale.y), scale.z);
    // The detail choice gets the inverse of the largest scale: a scale of (1, 2, 0.5) passes 0.5.
    // A largest scale of zero or less passes 1, which avoids a division by zero.
    DetailManager::selectPotentialDetails(mProjectileShape,
                                          (pos - state->getCameraPosition()).len(),
                                          largest > 0.0f ? 1.0f / largest : 1.0f);
  }
  state->setImageRefPoint(this, image);
  state->insertRenderImage(image);
  return false;
}

void Projectile::renderObject(SceneState* state, SceneRenderImage*) {
  // The lights go in under the camera's view, before the object's transform.
  const SceneGraph* graph = getSceneGraph();
  LightManager* lights = graph ? graph->getLightManager() : nullptr;
  LightingHooks::setupLights(lights, this);
  RectI viewport;
  wiiglMatrixMode(GL_PROJECTION);
  // Both matrix stacks and the viewport are saved here and restored at the end in reverse order,
  // finishing in modelview mode; an early return in between would unbalance them for whatever
  // draws next.
  wiiglPushMatrix();
  dglGetViewport(&viewport);
  state->setupObjectProjection(this);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&getRenderTransform());
  const Point3F& scale = mProjData->scale;
  wiiglScalef(scale.x, scale.y, scale.z);
  if (mProjectileShape && DetailManager::selectCurrentDetail(mProjectileShape)) {
    mProjectileShape->animate();
    const Point3F& camera = state->getCameraPosition();
    const Point3F pos = getRenderPosition();
    const F32 fog = state->getHazeAndFog((pos - camera).len(), pos.z - camera.z);
    // The instances share their render data: what another shape left there is reset.
    mProjectileShape->setEnvironmentMapOn(false, 1.0f);
    mProjectileShape->setupTintColor(ColorF{1, 1, 1, 1});
    // The exact comparison works because projectileFade returns a literal 1 until the fade begins.
    // While fading, fog thins the shape instead of colouring it: fade 0.5 and fog 0.4 give alpha
    // 0.5 x 0.6 = 0.3.
    if (mFadeValue == 1.0f) {
      mProjectileShape->setAlphaAlways(1.0f);
      mProjectileShape->setupFog(fog, state->getFogColor());
    } else {
      mProjectileShape->setupFog(0.0f, state->getFogColor());
      mProjectileShape->setAlphaAlways(mFadeValue * (1.0f - fog));
    }
    mProjectileShape->render();
  }
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
  LightingHooks::resetLights(lights);
}

// ---- network -----------------------------------------------------------------------------------

F32 Projectile::getUpdatePriority(CameraScopeQuery* query, U32 mask, S32 skips) {
  F32 priority = Parent::getUpdatePriority(query, mask, skips);
  // A player's own shot gets ahead of others in the update queue, for as long as the shot still
  // remembers its source.
  if (query && mSourceObject.getObject() && query->viewer == mSourceObject.getObject())
    priority += 0.2f;
  return priority;
}

U32 Projectile::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->writeCompressedPoint(getPosition(), 0.01f);
    const F32 speed = mCurrVelocity.len();
    // The flag also guards the division by speed below. A slower shot is sent as standing still.
    if (stream->writeFlag(speed > 0.02f)) {
      stream->writeNormalVector(mCurrVelocity * (1.0f / speed), kDirBits);
      // Speed travels in steps of 1 / 32: 40.5 becomes 1296 and returns exactly, while 300 would
      // be 9600 and is capped at 8191, which reads back as about 255.97.
      stream->writeInt(S32(getMin(speed * 32.0f, 8191.0f)), kSpeedBits);
    }
    // The client continues the count from here, so arming and fading follow the shot's real age.
    // Twelve bits carry 0 to 4095.
    stream->writeInt(S32(mCurrTick & 0xFFFu), 12);
    const S32 ghost = mSourceObject.getObject() ? connection->getGhostIndex(mSourceObject) : -1;
    if (stream->writeFlag(ghost != -1)) {
      stream->writeInt(ghost, kSourceGhostBits);
      stream->writeInt(S32(U32(mSourceObjectSlot) & 3u), kSourceSlotBits);
    } else if (mSourceObject.getObject()) {
      retMask |= InitialUpdateMask;  // its ghost is not there yet: sent again later
    }
  }
  // The mHidden test keeps the block from being sent before explode has filled in the hit fields.
  if (stream->writeFlag((mask & ExplosionMask) && mHidden)) {
    stream->write(mExplosionPosition.x);
    stream->write(mExplosionPosition.y);
    stream->write(mExplosionPosition.z);
    stream->write(mExplosionNormal.x);
    stream->write(mExplosionNormal.y);
    stream->write(mExplosionNormal.z);
    stream->write(mCollideHitType);
  }
  // Sends the state at the time of packing, which may be some ticks after the bounce.
  if (stream->writeFlag(mask & BounceMask)) {
    stream->write(mCurrPosition.x);
    stream->write(mCurrPosition.y);
    stream->write(mCurrPosition.z);
    stream->write(mCurrVelocity.x);
    stream->write(mCurrVelocity.y);
    stream->write(mCurrVelocity.z);
  }
  return retMask;
}

void Projectile::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    Point3F p;
    stream->readCompressedPoint(&p, 0.01f);
    if (stream->readFlag()) {
      Point3F dir;
      stream->readNormalVector(&dir, kDirBits);
      mCurrVelocity = dir * (F32(stream->readInt(kSpeedBits)) / 32.0f);
    } else {
      mCurrVelocity.set(0, 0, 0);
    }
    mDeltaBase = p;
    // Taken before mCurrPosition changes, so a repeated initial block blends from the old place to
    // the new one.
    mBackDelta = mCurrPosition - p;
    mCurrPosition = p;
    placeAt(p);
    mCurrTick = U32(stream->readInt(12));
    if (stream->readFlag()) {
      const S32 index = stream->readInt(kSourceGhostBits);
      // On a client this field holds a ghost index, not a sim object id as on the server.
      mSourceObjectId = index;
      mSourceObjectSlot = stream->readInt(kSourceSlotBits);
      // Only a shape can be a source: any other ghost (or none) leaves the source as it was.
      if (ShapeBase* source = dynamic_cast<ShapeBase*>(connection->resolveGhost(index)))
        mSourceObject = source;
    } else {
      mSourceObjectId = -1;
      mSourceObjectSlot = -1;
      mSourceObject = nullptr;
    }
  }
  // The whole block is read before mProjData is tested, because skipping a read would misalign
  // everything after it. explode ignores the block when the client has already predicted the hit.
  if (stream->readFlag()) {
    Point3F pos, normal;
    U32 hitType = 0;
    stream->read(&pos.x);
    stream->read(&pos.y);
    stream->read(&pos.z);
    stream->read(&normal.x);
    stream->read(&normal.y);
    stream->read(&normal.z);
    stream->read(&hitType);
    if (mProjData)
      explode(pos, normal, hitType);
  }
  if (stream->readFlag()) {
    // Only the simulation state is replaced; the next tick starts from it and rebuilds the
    // interpolation pair.
    stream->read(&mCurrPosition.x);
    stream->read(&mCurrPosition.y);
    stream->read(&mCurrPosition.z);
    stream->read(&mCurrVelocity.x);
    stream->read(&mCurrVelocity.y);
    stream->read(&mCurrVelocity.z);
  }
}
