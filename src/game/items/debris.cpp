// Debris (debris.h): the piece's launch, flight, bounces, trail, drawing and removal, and the
// launchers' hooks for explosions, broken shapes and shell casings.
#include "game/items/debris.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "fx/explosion.h"
#include "fx/particleEmitter.h"
#include "game/gameConnection.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mRandom.h"
#include "math/mathUtils.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneHooks.h"
#include "scene/sceneState.h"
#include "shapes/detailManager.h"
#include "shapes/tsMesh.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShapeInstance.h"

// Flies client-side pieces from launch to removal. A launcher gives a new piece its datablock, and
// its part if it comes from a broken shape, before registering it, because onAdd draws the random
// lifetime, bounces, spin and speed from them. From then on advanceTime moves the render transform
// and counts the lifetime down, while processTick copies that transform to the object and deletes
// a piece whose time is up. Pieces of one broken shape share a source instance, kept alive by a
// count that makeDebris raises and onRemove lowers.
IMPLEMENT_CO_NETOBJECT_V1(Debris);

namespace {

constexpr U32 kDebrisTerrainType = 0x4;
constexpr U32 kDebrisInteriorType = 0x8;
constexpr U32 kDebrisWaterType = 0x10;
constexpr F32 kDebrisGravity = -9.81f;
constexpr F32 kDebrisUnitEpsilon = 0.0001f;

const char* debrisName(const SimObject* obj) { return obj->getName() ? obj->getName() : ""; }

// v scaled to unit length, unchanged when it is (nearly) zero.
Point3F debrisUnit(const Point3F& v) {
  // Squares are compared, so a vector counts as near zero once each component is at most 0.01 in
  // size: (0.005, 0, 0) comes back as it is, not as (1, 0, 0). Callers must accept a result that
  // is not of unit length.
  if ((v.x * v.x <= kDebrisUnitEpsilon && v.y * v.y <= kDebrisUnitEpsilon && v.z * v.z <= kDebrisUnitEpsilon) ||
      v.len() <= kDebrisUnitEpsilon)
    return v;
  return v * (1.0f / v.len());
}

}  // namespace

// ---- life cycle --------------------------------------------------------------------------------

Debris::Debris() {
  mTypeMask |= DebrisObjectType;
  // Client only: never ghosted.
  mNetworkFlags = (mNetworkFlags | GhostFlag) & ~U32(GhostableFlag);
  mLastPos = getPosition();
  mLifetime = 1.0f + 9.0f * gRandGen.randF();  // drawn again by onAdd; the order is kept
  mNumBounces = S32(gRandGen.randI() & 1u);
}

Debris::~Debris() {
  delete mShapeInstance;
  delete mPart;
}

void Debris::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("lifetime", TypeF32, Offset(mLifetime, Debris));
  endGroup("Misc");
}

bool Debris::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mDebrisData, [&] { return Parent::onNewDataBlock(data); });
}

bool Debris::onAdd() {
  // A null connection refuses the piece. The return must stay ahead of the rest, which reads
  // mDebrisData without a check.
  GameConnection* connection = effectAddStep(this, mDebrisData, [&] { return Parent::onAdd(); });
  if (!connection)
    return false;
  const DebrisData* d = mDebrisData;

  // Not symmetric about L: from L - 3v up to L + v.
  mLifetime = d->lifetime + 2.0f * d->lifetimeVariance * (2.0f * gRandGen.randF() - 1.0f) -
              d->lifetimeVariance;

  for (U32 i = 0; i < DebrisData::DDC_NUM_EMITTERS; i++)
    if (d->emitterList[i])
      mEmitterList[i] = registerEffectEmitter(getId(), d->emitterList[i], d);
  // The fourth key repeats the third: the last size holds to the end of a particle's life.
  if (ParticleEmitter* e = mEmitterList[0].getObject()) {
    // With mSize 2 the keys are 1, 2, 3 and 3.
    const F32 sizes[4] = {0.5f * mSize, mSize, 1.5f * mSize, 1.5f * mSize};
    e->setSizes(sizes);
  }
  if (ParticleEmitter* e = mEmitterList[1].getObject()) {
    const F32 sizes[4] = {0.0f, 0.5f * mSize, mSize, mSize};
    e->setSizes(sizes);
  }

  const S32 b = d->bounceVariance;
  mNumBounces = d->numBounces;
  // The remainder spans 2b + 1 values, centred on zero: a variance of 2 adds -2 to 2, so 3 bounces
  // become 1 to 5. A count of 1 or less ends at the first hit.
  if (b != 0)
    mNumBounces += S32(gRandGen.randI() % U32(2 * b + 1)) - b;

  F32 lo = d->minSpinSpeed, hi = d->maxSpinSpeed;
  if (lo > hi) {
    const F32 t = lo;
    lo = hi;
    hi = t;
  }
  const F32 s1 = lo + (hi - lo) * gRandGen.randF();
  const F32 s2 = lo + (hi - lo) * gRandGen.randF();
  // Spin speeds are in degrees per second. The z spin is cut to between a tenth and a half of its
  // draw, and y does not spin.
  const F32 f = 0.1f + 0.4f * gRandGen.randF();
  mRotationSpeeds.set(s1, 0.0f, s2 * f);

  mElasticity = d->elasticity;
  mFriction = d->friction;

  if (bool(d->shape)) {
    mObjBox = d->shape->bounds;
    // No owner: a piece is lit by the light manager's lights in each draw, not by colours
    // baked for an owner (which, never baked again, would stay black).
    mShapeInstance = new TSShapeInstance(d->shape, true, nullptr);
  } else {
    mObjBox = Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1));
  }
  // Comes after the shape's box so that a part's own bounds win. Both must be settled before
  // resetWorldBox derives the world box from mObjBox.
  if (mPart) {
    mRadius = 0.5f * mPart->getRadius();
    mObjBox = mPart->getBounds();
  }
  resetWorldBox();

  // Only the direction given by the launcher survives here; the length is drawn anew. Velocity 10
  // with variance 2 gives a speed from 8 to 12. A datablock velocity of 0 keeps the launcher's
  // vector untouched.
  if (d->velocity != 0.0f) {
    const F32 w = d->velocityVariance;
    const F32 speed = d->velocity + (-w + 2.0f * w * gRandGen.randF());
    mVelocity = debrisUnit(mVelocity) * speed;
  }

  // Larger pieces bounce, rub and spin less. A base radius of 0.5 and a radius of 2 give k = 0.25;
  // a piece smaller than the base is raised to it first, so its k is 1.
  if (d->useRadiusMass) {
    mRadius = getMax(mRadius, d->baseRadius);
    const F32 k = d->baseRadius / mRadius;
    mElasticity *= k;
    mFriction *= k;
    mRotationSpeeds *= k;
  }

  effectEnterClientWorld(this, connection);
  mInScene = true;
  return true;
}

void Debris::onRemove() {
  releaseEffectEmitters(mEmitterList, DebrisData::DDC_NUM_EMITTERS);
  if (mPart) {
    // A part piece holds one count on the source it shares with its siblings. The piece that
    // brings the count to zero frees the source.
    if (TSShapeInstance* source = mPart->getSourceShapeInstance()) {
      source->decDebrisRefCount();
      if (source->getDebrisRefCount() == 0) {
        delete mPart;  // the part points into its source: gone first
        // Cleared so that the destructor does not delete the part a second time.
        mPart = nullptr;
        delete source;
      }
    }
  }
  effectLeaveClientWorld(this, &mInScene);
  Parent::onRemove();
}

void Debris::init(const Point3F& position, const Point3F& velocity) {
  setPosition(position);
  setVelocity(velocity);
}

ParticleEmitter* Debris::getEmitter(U32 slot) const {
  return slot < DebrisData::DDC_NUM_EMITTERS ? mEmitterList[slot].getObject() : nullptr;
}

// ---- flight ------------------------------------------------------------------------------------

void Debris::processTick(const Move* move) {
  Parent::processTick(move);
  // advanceTime moves only the render transform; this brings the object's own transform up to it
  // once a tick.
  setTransform(getRenderTransform());
  if (mLifetime <= 0.0f)
    deleteObject();
}

// Runs the flight for one frame. An expired piece stops here with its lifetime at exactly 0 and
// waits for the next processTick to delete it.
void Debris::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (!mDebrisData)
    return;
  mLifetime -= dt;
  if (mLifetime <= 0.0f) {
    mLifetime = 0.0f;
    return;
  }
  // Taken before the move, so that the trail is emitted along the whole path covered in this
  // frame.
  mLastPos = getRenderPosition();
  if (!mAtRest) {
    rotate(dt);
    Point3F nextPos;
    computeNewState(&nextPos, dt);
    // bounce places the piece itself on a hit, so nextPos is used only on a miss. The count drops
    // before the test: with 2 bounces the first hit leaves 1 and the second triggers the final
    // actions.
    if (!bounce(nextPos, dt)) {
      MatrixF m = getRenderTransform();
      m.setPosition(nextPos);
      setRenderTransform(m);
    } else if (--mNumBounces <= 0) {
      // Out of bounces; every further hit repeats this.
      if (mDebrisData->explodeOnMaxBounce)
        explode();
      if (mDebrisData->snapOnMaxBounce) {
        const MatrixF& r = getRenderTransform();
        // Column 1 is the piece's own y axis. Dropping its z keeps the heading alone: (0.6, 0,
        // 0.8) becomes (0.6, 0, 0), then (1, 0, 0).
        Point3F dir(r(0, 1), r(1, 1), 0.0f);
        // A unit direction makes a rotation; a piece pointing straight up or down faces +y.
        dir = dir.len() > kDebrisUnitEpsilon ? dir * (1.0f / dir.len()) : Point3F(0, 1, 0);
        MatrixF upright = MathUtils::createOrientFromDir(dir);
        upright.setPosition(getPosition() + Point3F(0.0f, 0.0f, 0.1f));
        setRenderTransform(upright);
      }
      // At rest, the piece no longer spins, falls or tests for hits, but its lifetime still runs
      // and its emitters still get called.
      if (mDebrisData->staticOnMaxBounce)
        mAtRest = true;
    }
  }
  updateEmitters(mLastPos, getRenderPosition(), dt);
}

// Turns degrees per second into this frame's angles: 180 over half a second is a quarter turn. The
// position is put back afterwards, so only the orientation changes.
void Debris::rotate(F32 dt) {
  const Point3F angles = mRotationSpeeds * (dt * F32(M_PI) / 180.0f);
  MatrixF spin(angles);
  MatrixF m = getRenderTransform();
  const Point3F pos = m.getPosition();
  m.mul(spin);
  m.setPosition(pos);
  setRenderTransform(m);
}

// Updates the velocity first and then steps the position with the new value. A limit of 0.0001 or
// less means no limit. With a limit of 20, a speed of 25 is cut to 20; otherwise a gravModifier of
// 1 takes 0.981 off z in 0.1 s.
void Debris::computeNewState(Point3F* newPos, F32 dt) {
  const F32 limit = mDebrisData->terminalVelocity;
  if (limit > 0.0001f && mVelocity.len() > limit)
    mVelocity = debrisUnit(mVelocity) * limit;  // gravity skips this step
  else
    mVelocity.z += kDebrisGravity * mDebrisData->gravModifier * dt;
  *newPos = getRenderPosition() + mVelocity * dt;
}

bool Debris::bounce(const Point3F& nextPos, F32 dt) {
  const Point3F c = getRenderPosition();
  const Point3F d = nextPos - c;
  // Without a step, e would equal c and k would divide zero by zero.
  if (d.isZero())
    return false;
  const Point3F u = debrisUnit(d);
  // The ray reaches one radius beyond the next centre, so the piece hits with its edge and not
  // only when its centre crosses the surface.
  const Point3F e = nextPos + u * mRadius;
  const F32 k = (nextPos - c).len() / (e - c).len();
  U32 mask = kDebrisTerrainType | kDebrisInteriorType;
  if (!mDebrisData->ignoreWater)
    mask |= kDebrisWaterType;
  Container* container = getContainer() ? getContainer() : &gClientContainer;
  RayInfo ray;
  if (!container->castRay(c, e, mask, &ray))
    return false;
  const Point3F& n = ray.normal;
  // Mirrors the velocity about the surface, then friction shrinks the part along it and elasticity
  // the whole. On flat ground with both at 0.5, (3, 0, -4) becomes (3, 0, 4), (1.5, 0, 4) and
  // finally (0.75, 0, 2).
  mVelocity -= n * (2.0f * mDot(mVelocity, n));
  mVelocity -= (mVelocity - n * mDot(mVelocity, n)) * mFriction;
  mVelocity *= mElasticity;
  MatrixF m = getRenderTransform();
  m.setPosition(c + u * (ray.t * k) + mVelocity * dt);
  setRenderTransform(m);
  mRotationSpeeds *= mElasticity;
  return true;
}

void Debris::explode() {
  if (ExplosionData* data = mDebrisData->explosion) {
    const Point3F at = getRenderPosition();
    Explosion* e = new Explosion;
    MatrixF m(true);
    m.setPosition(at);
    if (e->onNewDataBlock(data)) {
      e->setTransform(m);
      e->setInitialState(at, Point3F(0, 0, 1), 1.0f);
    }
    // An explosion that refused its datablock or its registration still belongs to this method and
    // is deleted here.
    if (!e->getExplosionData() || !e->registerObject())
      delete e;
  }
  // Ends the piece even when the datablock names no explosion; the deletion itself is left to
  // processTick.
  mLifetime = 0.0f;
}

void Debris::updateEmitters(const Point3F& start, const Point3F& end, F32 dt) {
  Point3F axis = -mVelocity;
  // Particles leave against the direction of travel, or straight up when there is no velocity to
  // oppose.
  axis = axis.isZero() ? Point3F(0, 0, 1) : debrisUnit(axis);
  // Fractions of a millisecond are cut off: 0.0169 s emits for 16 ms.
  const U32 ms = U32(dt * 1000.0f);
  for (SimObjectPtr<ParticleEmitter>& emitter : mEmitterList)
    if (ParticleEmitter* e = emitter.getObject())
      e->emitParticles(start, end, axis, mVelocity, ms, nullptr);
}

F32 Debris::fadeValue() const {
  // Fading covers the last second, where the remaining lifetime serves as the opacity: 0.25 s left
  // draws at 0.25.
  return (mDebrisData && mDebrisData->fade && mLifetime < 1.0f) ? mLifetime : 1.0f;
}

// ---- drawing -----------------------------------------------------------------------------------

bool Debris::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // One pass per state and key is enough; a second would queue the piece again. The image goes in
  // through insertEffectImage, and the result is false on every path.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (!state->isObjectRendered(this) || (!mShapeInstance && !mPart))
    return false;
  const F32 dist = (getPosition() - state->getCameraPosition()).len();
  const Point3F& scale = getScale();
  // The largest axis decides: a scale of (1, 2, 4) gives 0.25.
  const F32 inverseScale = 1.0f / getMax(getMax(scale.x, scale.y), scale.z);
  if (mShapeInstance) {
    DetailManager::selectPotentialDetails(mShapeInstance, dist, inverseScale);
    if (mShapeInstance->getCurrentDetail() < 0)
      return false;
  } else {
    DetailManager::selectPotentialDetails(mPart, dist, inverseScale);
  }
  insertEffectImage(this, state, mDebrisData);
  return false;
}

void Debris::renderObject(SceneState* state, SceneRenderImage*) {
  if (!mDebrisData)
    return;
  // The lights go in under the camera's view, before the object's transform.
  const SceneGraph* graph = getSceneGraph();
  LightManager* lights = graph ? graph->getLightManager() : nullptr;
  LightingHooks::setupLights(lights, this);
  RectI viewport;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  dglGetViewport(&viewport);
  state->setupObjectProjection(this);
  wiiglMatrixMode(GL_MODELVIEW);
  const F32 fade = fadeValue();
  const bool shape = mShapeInstance && DetailManager::selectCurrentDetail(mShapeInstance);
  const bool part = !shape && mPart && DetailManager::selectCurrentDetail(mPart);
  if (shape || part) {
    wiiglPushMatrix();
    dglMultMatrix(&getTransform());
    const Point3F& scale = getScale();
    wiiglScalef(scale.x, scale.y, scale.z);
    setTransform(getRenderTransform());
    const Point3F& camera = state->getCameraPosition();
    const Point3F pos = getPosition();
    const F32 fog = state->getHazeAndFog((pos - camera).len(), pos.z - camera.z);
    // The fade is set on the TSMesh class, not on this piece, so it must return to 1 after drawing
    // or later meshes would fade as well.
    TSMesh::setOverrideFade(fade);
    if (shape) {
      // The instances share their render data: what another shape left there is reset.
      mShapeInstance->setEnvironmentMapOn(false, 1.0f);
      mShapeInstance->setupTintColor(ColorF{1, 1, 1, 1});
      mShapeInstance->setAlphaAlways(1.0f);
      mShapeInstance->setupFog(fog, state->getFogColor());
      mShapeInstance->render();
    } else if (mPart->getCurrentObjectDetail() >= 0) {
      mPart->getSourceShapeInstance()->setupFog(fog, state->getFogColor());
      mPart->render();
    }
    TSMesh::setOverrideFade(1.0f);
    wiiglPopMatrix();
  }
  // Drawn after the object's matrix is popped, because the billboard is placed by its world
  // position.
  render2D();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
  LightingHooks::resetLights(lights);
}

void Debris::render2D() {
  if (!mDebrisData->render2D)
    return;
  DGLStateSaver saved;
  wiiglBindTexture(GL_TEXTURE_2D, mDebrisData->texture.getGLName());
  wiiglColor4f(1, 1, 1, 1);
  wiiglDisable(GL_CULL_FACE);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglDisable(GL_LIGHTING);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_COLOR_ARRAY);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  dglDrawBillboard(getPosition(), 0.1f);
}

// ---- script interface --------------------------------------------------------------------------

ConsoleMethod(Debris, init, bool, 4, 4, "(position, velocity)") {
  // Zeros stand in for numbers the script leaves out: "1 2" gives (1, 2, 0).
  Point3F pos(0, 0, 0), vel(0, 0, 0);
  dSscanf(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
  dSscanf(argv[3], "%g %g %g", &vel.x, &vel.y, &vel.z);
  object->init(pos, vel);
  return true;
}

// ---- launchers ---------------------------------------------------------------------------------

namespace {

// Registers a piece made by a launcher; a refused piece is deleted (the caller logs it).
bool registerPiece(Debris* piece) {
  if (piece->registerObject())
    return true;
  delete piece;
  return false;
}

bool launchFromExplosion(DebrisData* data, const MatrixF& transform, const Point3F& start,
                         const Point3F& velocity) {
  Debris* piece = new Debris;
  if (!piece->onNewDataBlock(data)) {
    delete piece;
    return false;
  }
  piece->setTransform(transform);
  // Follows setTransform so that start replaces the matrix's position and only its orientation
  // remains. It precedes registration, so onAdd may still change the speed.
  piece->init(start, velocity);
  return registerPiece(piece);
}

bool ejectCasing(ShapeBase*, DebrisData* data, const MatrixF& transform, const Point3F& position,
                 const Point3F& velocity) {
  Debris* piece = new Debris;
  if (!piece->onNewDataBlock(data)) {
    delete piece;
    return false;
  }
  piece->setTransform(transform);
  if (!registerPiece(piece))
    return false;
  // Set after registration, so the casing leaves with exactly this velocity, whatever speed onAdd
  // drew.
  piece->init(position, velocity);
  return true;
}

// The debris datablock a shape datablock without one breaks into: made once, kept by it.
DebrisData* defaultDebrisOf(ShapeBaseData* data) {
  if (data->debris)
    return data->debris;
  DebrisData* made = new DebrisData;
  if (!made->registerObject()) {
    delete made;
    return nullptr;
  }
  // Stored only once registered, so a failed attempt is made again at the next call.
  data->debris = made;
  return made;
}

void makeDebris(ShapeBase*, ShapeBaseData* data, const MatrixF& transform, const Point3F& centre,
                const Point3F& direction) {
  if (!bool(data->debrisShape))
    return;
  DebrisData* debris = defaultDebrisOf(data);
  if (!debris)
    return;
  TSShapeInstance* source = new TSShapeInstance(data->debrisShape, true, nullptr);
  Vector<TSPartInstance*> parts;
  // No probability tables: every object of the debris shape flies as a piece of its own.
  TSPartInstance::breakShape(source, 0, parts, nullptr, nullptr, 0);
  for (TSPartInstance* part : parts) {
    Point3F axis = direction;
    // Scatters the pieces up to 50 degrees off the given direction, at any angle around it.
    const Point3F dir = MathUtils::randomDir(axis, 0.0f, 50.0f, 0.0f, 360.0f);
    Debris* piece = new Debris;
    // Must come before registration, since onAdd takes the radius and box from the part.
    piece->setPartInstance(part);
    piece->init(centre, dir);
    if (!piece->onNewDataBlock(debris)) {
      delete piece;
      continue;
    }
    piece->setTransform(transform);
    if (!registerPiece(piece)) {
      Con::warnf(ConsoleLogEntry::General, "Could not register debris for class: %s",
                 debrisName(data));
      continue;
    }
    // Counts registered pieces only, matching the one decrement each makes in onRemove.
    source->incDebrisRefCount();
  }
  if (source->getDebrisRefCount() == 0)
    delete source;  // no piece holds it
}

const DebrisHooks::Table kDebrisHooks = {makeDebris, ejectCasing};
const ExplosionDebrisHooks::Table kExplosionDebrisHooks = {launchFromExplosion};

}  // namespace

// The tables have static storage, so the installed pointers stay valid for the whole run.
void debrisInstallHooks() {
  DebrisHooks::install(&kDebrisHooks);
  ExplosionDebrisHooks::install(&kExplosionDebrisHooks);
}
