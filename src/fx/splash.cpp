// Splash datablocks, rings, their drawing and the splash pointer type (splash.h).
#include "fx/splash.h"

#include "console/consoleTypes.h"
#include "console/dataBlockPtrType.h"
#include "core/bitStream.h"
#include "game/gameConnection.h"
#include "game/processList.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "math/mQuat.h"
#include "math/mathTypes.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"
#include "scene/sceneState.h"
#include "sound/audioDataBlock.h"

// Carries the splash datablock over the network and turns ticks and frame times into rings of
// moving points. References travel as ids, so unpackData must run before preload, which turns them
// into pointers that onAdd reads. processTick counts milliseconds and sets mDead at the ending
// time; advanceTime reads that flag to stop new rings while the old ones play out. Each frame
// colours, emits particles, moves the rings and appends new ones last, which keeps mRingList
// oldest first, so render can join neighbours. The splash owns its rings and frees them on expiry
// or removal.
IMPLEMENT_CO_DATABLOCK_V1(SplashData);
IMPLEMENT_CO_NETOBJECT_V1(Splash);

static DataBlockPtrType<SplashData> sTypeSplashDataPtr(&TypeSplashDataPtr, "TypeSplashDataPtr",
                                                       "SplashData");

MRandomLCG& splashRandom() {
  // 0xDEADBEEF as S32: an explicit seed, so construction order does not matter.
  static MRandomLCG sRandom((S32)0xDEADBEEFu);
  return sRandom;
}

namespace {

// Rings one frame may start at most: a huge ejectionFreq from a packet must not exhaust the
// heap in one step.
constexpr U32 kMaxRingsPerFrame = 1024;

// The pointer wins over the stored id, so a block that was received but not yet preloaded still
// packs the references it was sent. With neither set, the id is 0.
void packSplashRef(BitStream* stream, SimObject* block, U32 id) {
  PACK_DB_ID(stream, block ? block->getId() : id);
}
U32 unpackSplashRef(BitStream* stream) {
  // 0 stands for "no reference"; preload skips such a slot without an error.
  U32 id = 0;
  UNPACK_DB_ID(stream, id);
  return id;
}

// The key colour at fraction t of a ring's life (effectKeyAt); none kept when no key reaches t.
void keyColor(const SplashData& d, F32 t, ColorF* out) {
  U32 i = 0;
  F32 f = 0.0f;
  if (!effectKeyAt(d.times, SplashData::NUM_TIME_KEYS, t, &i, &f))
    return;
  // The blend reads key i - 1, so it relies on effectKeyAt giving an i of at least 1 when it
  // succeeds. With f = 0.25, a red of 1 fading to 0 gives 0.75.
  const ColorF& a = d.colors[i - 1];
  const ColorF& b = d.colors[i];
  out->red = a.red * (1.0f - f) + b.red * f;
  out->green = a.green * (1.0f - f) + b.green * f;
  out->blue = a.blue * (1.0f - f) + b.blue * f;
  out->alpha = a.alpha * (1.0f - f) + b.alpha * f;
}

}  // namespace

// ---- datablock ---------------------------------------------------------------------------------

SplashData::SplashData() = default;
SplashData::~SplashData() = default;

// The script names differ from some members: "emitter" fills emitterList and "texture" fills
// textureName. The id lists and texture handles are not exposed, as unpackData and preload fill
// them.
void SplashData::initPersistFields() {
  Parent::initPersistFields();
  typedef SplashData S;
  addField("soundProfile", TypeAudioProfilePtr, Offset(soundProfile, S));
  addField("scale", TypePoint3F, Offset(scale, S));
  addField("emitter", TypeParticleEmitterDataPtr, Offset(emitterList, S), NUM_EMITTERS, nullptr);
  addField("delayMS", TypeS32, Offset(delayMS, S));
  addField("delayVariance", TypeS32, Offset(delayVariance, S));
  addField("lifetimeMS", TypeS32, Offset(lifetimeMS, S));
  addField("lifetimeVariance", TypeS32, Offset(lifetimeVariance, S));
  addField("width", TypeF32, Offset(width, S));
  addField("numSegments", TypeS32, Offset(numSegments, S));
  addField("velocity", TypeF32, Offset(velocity, S));
  addField("height", TypeF32, Offset(height, S));
  addField("acceleration", TypeF32, Offset(acceleration, S));
  addField("times", TypeF32, Offset(times, S), NUM_TIME_KEYS, nullptr);
  addField("colors", TypeColorF, Offset(colors, S), NUM_TIME_KEYS, nullptr);
  addField("texture", TypeFilename, Offset(textureName, S), NUM_TEX, nullptr);
  addField("texWrap", TypeF32, Offset(texWrap, S));
  addField("texFactor", TypeF32, Offset(texFactor, S));
  addField("ejectionFreq", TypeF32, Offset(ejectionFreq, S));
  addField("ejectionAngle", TypeF32, Offset(ejectionAngle, S));
  addField("ringLifetime", TypeF32, Offset(ringLifetime, S));
  addField("startRadius", TypeF32, Offset(startRadius, S));
  addField("explosion", TypeExplosionDataPtr, Offset(explosion, S));
}

// The order and width of these writes are the packet format. Each must have its read at the same
// place in unpackData, or every later field is read from the wrong bits.
void SplashData::packData(BitStream* stream) {
  Parent::packData(stream);
  stream->write(scale.x);
  stream->write(scale.y);
  stream->write(scale.z);
  stream->write(delayMS);
  stream->write(delayVariance);
  stream->write(lifetimeMS);
  stream->write(lifetimeVariance);
  stream->write(width);
  stream->write(numSegments);
  stream->write(velocity);
  stream->write(height);
  stream->write(acceleration);
  stream->write(texWrap);
  stream->write(texFactor);
  stream->write(ejectionFreq);
  stream->write(ejectionAngle);
  stream->write(ringLifetime);
  stream->write(startRadius);
  packSplashRef(stream, explosion, explosionId);
  for (U32 i = 0; i < NUM_EMITTERS; i++)
    packSplashRef(stream, emitterList[i], emitterIDList[i]);
  for (U32 i = 0; i < NUM_TIME_KEYS; i++)
    stream->write(colors[i]);
  for (U32 i = 0; i < NUM_TIME_KEYS; i++)
    stream->write(times[i]);
  for (U32 i = 0; i < NUM_TEX; i++)
    stream->writeString(textureName[i] ? textureName[i] : "");
}

// The references arrive as ids; pointers already set (the local pair re-reads the server's own
// datablock) stay, and pack back as the same ids.
void SplashData::unpackData(BitStream* stream) {
  Parent::unpackData(stream);
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
  stream->read(&delayMS);
  stream->read(&delayVariance);
  stream->read(&lifetimeMS);
  stream->read(&lifetimeVariance);
  stream->read(&width);
  // The count goes into a local first, so a refused packet leaves the old numSegments in place.
  // The check waits until the end, when the other fields have already been overwritten.
  S32 segments = 0;
  stream->read(&segments);
  stream->read(&velocity);
  stream->read(&height);
  stream->read(&acceleration);
  stream->read(&texWrap);
  stream->read(&texFactor);
  stream->read(&ejectionFreq);
  stream->read(&ejectionAngle);
  stream->read(&ringLifetime);
  stream->read(&startRadius);
  explosionId = unpackSplashRef(stream);
  for (U32 i = 0; i < NUM_EMITTERS; i++)
    emitterIDList[i] = unpackSplashRef(stream);
  for (U32 i = 0; i < NUM_TIME_KEYS; i++)
    stream->read(&colors[i]);
  for (U32 i = 0; i < NUM_TIME_KEYS; i++)
    stream->read(&times[i]);
  for (U32 i = 0; i < NUM_TEX; i++)
    textureName[i] = stream->readSTString();
  // Every ring allocates numSegments + 1 points: a count from the peer is bounded.
  if (segments < 1 || segments > MaxSegments) {
    NetConnection::setLastError("Invalid packet (SplashData).");
    return;
  }
  numSegments = segments;
}

bool SplashData::preload(bool server, char* errorBuffer, U32 errorSize) {
  if (!Parent::preload(server, errorBuffer, errorSize))
    return false;
  if (!server) {
    for (U32 i = 0; i < NUM_EMITTERS; i++) {
      if (emitterList[i] || emitterIDList[i] == 0)
        continue;
      // The cast gives null for an id that belongs to another class, so it is reported just like
      // an id that is not found. The slot then stays null, preload still succeeds and onAdd passes
      // over it.
      emitterList[i] = dynamic_cast<ParticleEmitterData*>(Sim::findObject(emitterIDList[i]));
      if (!emitterList[i])
        Con::errorf(ConsoleLogEntry::General,
                    "SplashData::onAdd: Invalid packet, bad datablockId(particle emitter): 0x%x",
                    emitterIDList[i]);
    }
    for (U32 i = 0; i < NUM_TEX; i++)
      if (textureName[i] && textureName[i][0])
        textureHandle[i] = TextureHandle(textureName[i], TextureKind, false);
  }
  // This runs on both sides. A block built from script has explosionId 0, so nothing is looked up
  // for it.
  if (!explosion && explosionId != 0) {
    explosion = dynamic_cast<ExplosionData*>(Sim::findObject(explosionId));
    if (!explosion)
      Con::errorf(ConsoleLogEntry::General,
                  "SplashData::preload: Invalid packet, bad datablockId(explosion): %d",
                  S32(explosionId));
  }
  return true;
}

// ---- the splash --------------------------------------------------------------------------------

Splash::Splash() { mTypeMask |= GameBaseObjectType; }

// Covers a splash destroyed without onRemove; after onRemove the list is already empty and this
// does nothing.
Splash::~Splash() { clearRings(); }

void Splash::clearRings() {
  for (SplashRing* ring : mRingList)
    delete ring;
  // Emptying the list drops the dangling pointers, so a second call is harmless.
  mRingList.resize(0);
}

// Stores the values only: the object is not moved, and rings start from getPosition(). The normal
// steers the emitters alone, and since packUpdate does not send it, a ghost keeps the default up
// vector unless it is set there.
void Splash::setInitialState(const Point3F& point, const Point3F& normal, F32) {
  mInitialPosition = point;
  mInitialNormal = normal;
}

bool Splash::onNewDataBlock(GameBaseData* data) {
  return newDataBlockStep(data, mSplashData, [&] { return Parent::onNewDataBlock(data); });
}

bool Splash::onAdd() {
  GameConnection* connection = effectAddStep(this, mSplashData, [&] { return Parent::onAdd(); });
  if (!connection)
    return false;
  SplashData* d = mSplashData;

  // The clamp comes before the cast: a draw of -200 would otherwise become 4294967096 ms and the
  // splash would hardly ever end.
  mEndingTime = U32(getMax(effectRandomSpread(splashRandom(), d->lifetimeMS, d->lifetimeVariance), 0));
  // The first frame makes a ring. No rate (0 or below) makes none, and divides by nothing.
  mTimeSinceLastRing = d->ejectionFreq > 0.0f ? 1.0f / d->ejectionFreq : 0.0f;

  if (isGhost()) {
    for (U32 i = 0; i < SplashData::NUM_EMITTERS; i++) {
      if (!d->emitterList[i])
        continue;
      mEmitterList[i] = registerEffectEmitter(getId(), d->emitterList[i], d);
    }
    if (d->explosion) {
      // Datablock, transform and initial state are set before registerObject, because registering
      // runs the explosion's own onAdd. Until that succeeds the explosion belongs to this
      // function, so both failure paths delete it.
      Explosion* e = new Explosion;
      if (e->onNewDataBlock(d->explosion)) {
        MatrixF trans = getTransform();
        trans.setPosition(getPosition());
        e->setTransform(trans);
        e->setInitialState(getPosition(), Point3F(0.0f, 0.0f, 1.0f), 1.0f);
        if (!e->registerObject())
          delete e;
      } else {
        delete e;
      }
    }
  }

  // The box is 2 units a side about the position and does not grow with the rings. The world box
  // is derived from it, so it has to be set before resetWorldBox and before entering the client
  // world.
  mObjBox = Box3F(Point3F(-1, -1, -1), Point3F(1, 1, 1), true);
  resetWorldBox();
  effectEnterClientWorld(this, connection);
  mInScene = true;
  return true;
}

// The base class goes last, so the emitters, rings and scene links are released while the object
// is still registered.
void Splash::onRemove() {
  releaseEffectEmitters(mEmitterList, SplashData::NUM_EMITTERS);
  clearRings();
  effectLeaveClientWorld(this, &mInScene);
  Parent::onRemove();
}

U32 Splash::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // The flag bit is written even when no position follows, since unpackUpdate reads it every time.
  if (stream->writeFlag(mask & InitialUpdateMask)) {
    stream->write(mInitialPosition.x);
    stream->write(mInitialPosition.y);
    stream->write(mInitialPosition.z);
  }
  return retMask;
}

void Splash::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mInitialPosition.x);
    stream->read(&mInitialPosition.y);
    stream->read(&mInitialPosition.z);
    // Storing the position would not be enough: the rings and emitters start from the object's
    // transform.
    setPosition(mInitialPosition);
  }
}

// With an ending time of 1000 ms and a ringLifetime of 1 s, ring making stops at 1000 ms and a
// client's own splash is deleted at 2000 ms. The deletion stays last, as no member may be touched
// after it.
void Splash::processTick(const Move* move) {
  Parent::processTick(move);
  mElapsedTime += TickMs;
  if (mElapsedTime >= mEndingTime)
    mDead = true;
  // A ghost goes with its server copy; a client's own splash once its last rings are done.
  if (!isGhost() && mSplashData &&
      F32(mElapsedTime) >= F32(mEndingTime) + 1000.0f * mSplashData->ringLifetime)
    deleteObject();
}

void Splash::advanceTime(F32 dt) {
  Parent::advanceTime(dt);
  if (dt == 0.0f || !mSplashData)
    return;
  mTotalElapsed += dt;
  // Colours use the age reached in the previous frame, because updateRings adds dt afterwards. New
  // rings come last so that updateRings does not move them by a whole frame; emitRings advances
  // them by their own share.
  updateColor();
  updateEmitters(dt);
  updateRings(dt);
  if (!mDead)
    emitRings(dt);
}

// The key's alpha is written here too, but renderSegment replaces it before drawing, so only red,
// green and blue of the keys show.
void Splash::updateColor() {
  for (SplashRing* ring : mRingList)
    keyColor(*mSplashData, ring->elapsedTime / ring->lifetime, &ring->color);
}

// Not tied to mDead, so emitters keep running after the ending time until the splash is removed.
// Start and end position are the same, and dt is cut to whole milliseconds: 0.0167 s gives 16.
void Splash::updateEmitters(F32 dt) {
  const Point3F pos = getPosition();
  const U32 ms = U32(dt * 1000.0f);
  for (SimObjectPtr<ParticleEmitter>& emitter : mEmitterList)
    if (ParticleEmitter* e = emitter.getObject())
      e->emitParticles(pos, pos, mInitialNormal, Point3F(0.0f, 0.0f, 0.0f), ms, nullptr);
}

void Splash::updateRings(F32 dt) {
  // i moves on only when a ring is kept. Erasing shifts the next ring into slot i, and stepping
  // past it would skip its update for this frame.
  for (U32 i = 0; i < mRingList.size();) {
    SplashRing* ring = mRingList[i];
    ring->elapsedTime += dt;
    if (!ring->isActive()) {
      mRingList.erase(i);
      delete ring;
      continue;
    }
    updateRing(ring, dt);
    i++;
  }
}

void Splash::updateRing(SplashRing* ring, F32 dt) {
  const Point3F gravity(0.0f, 0.0f, -9.8f);
  for (SplashRingPoint& p : ring->points) {
    // The datablock's acceleration acts only after the ending time, along the point's own heading:
    // at -2 and dt 0.1, a speed of 5 drops to 4.8 before gravity is added.
    if (mDead) {
      Point3F along = p.velocity;
      along.normalizeSafe();
      p.velocity += along * (mSplashData->acceleration * dt);
    }
    // Velocity changes before position, so the move uses the new speed. A point rising at 3.54
    // with dt 0.1 slows to 2.56 and climbs 0.256.
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
}

void Splash::emitRings(F32 dt) {
  const F32 freq = mSplashData->ejectionFreq;
  // Written as a negated test so that a NaN rate is turned away as well as zero and below.
  if (!(freq > 0.0f))
    return;
  mTimeSinceLastRing += dt;
  // With a rate of 5, onAdd starts the timer at 0.2 s; a first frame of 0.02 s makes 1.1 rings
  // due, so one is made and 0.02 s is carried over.
  const F32 due = mTimeSinceLastRing * freq;
  // The cap is compared as a float, because converting a value beyond the U32 range is undefined.
  const U32 count = due >= F32(kMaxRingsPerFrame) ? kMaxRingsPerFrame : U32(due);
  if (count == 0)
    return;
  mTimeSinceLastRing -= F32(count) / freq;
  if (mTimeSinceLastRing < 0.0f)
    mTimeSinceLastRing = 0.0f;  // only after the cap: the rest of a huge backlog is dropped
  // Counts down so that the ring thrown earliest is appended first, which keeps the list in age
  // order.
  for (S32 i = S32(count) - 1; i >= 0; i--) {
    SplashRing* ring = createRing();
    // The count that failed for this ring would fail for the others too, so the loop ends.
    if (!ring)
      return;
    // Spreads the rings of a long frame instead of stacking them. For two rings, dt 0.5 and 0.12 s
    // carried over, the points are moved on by 0.37 s and then 0.12 s. Only the points advance;
    // elapsedTime stays 0.
    updateRing(ring, (F32(i) / F32(count)) * dt + mTimeSinceLastRing);
    mRingList.push_back(ring);
  }
}

SplashRing* Splash::createRing() {
  const SplashData* d = mSplashData;
  // unpackData bounds the count from a packet, but a script can set the field to anything, so it
  // is checked again before allocating.
  if (d->numSegments < 1 || d->numSegments > SplashData::MaxSegments)
    return nullptr;
  SplashRing* ring = new SplashRing;
  const U32 numPoints = U32(d->numSegments) + 1;
  ring->color = d->colors[0];
  ring->lifetime = d->ringLifetime;
  ring->elapsedTime = 0.0f;
  // Each ring keeps the coordinate of its birth time, so the texture spans the gap between
  // neighbours. With texFactor 3, a ring made at 1.25 s gets 0.75.
  ring->v = d->texFactor * mFmod(mTotalElapsed, 1.0f);
  ring->points.setSize(numPoints);

  const Point3F up(0.0f, 0.0f, 1.0f);
  // A horizontal axis. Turning up about it by ejectionAngle gives the throw direction: at 45
  // degrees and velocity 5, about 3.54 upward and 3.54 sideways.
  Point3F ejectionAxis = mCross(up, Point3F(0.0f, 1.0f, 0.0f));
  ejectionAxis.normalize();
  MatrixF tilt;
  AngAxisF(ejectionAxis, d->ejectionAngle * (M_PI_F / 180.0f)).setMatrix(&tilt);
  Point3F tilted;
  tilt.mulV(up, &tilted);
  const Point3F pos = getPosition();
  for (U32 i = 0; i < numPoints; i++) {
    // Dividing by the number of points leaves the last one short of the full circle, so none
    // coincide: 11 points lie about 32.7 degrees apart, and the strip's closing pair fills the
    // gap.
    const F32 phi = M_2PI_F * F32(i) / F32(numPoints);
    MatrixF turn;
    AngAxisF(up, phi).setMatrix(&turn);
    Point3F dir, offset;
    turn.mulV(tilted, &dir);
    // The offset turns the axis, not the throw direction, so each point leaves at right angles to
    // its radius. From a radius of 0.5, a sideways travel of 1.2 widens the ring to 1.3.
    turn.mulV(ejectionAxis, &offset);
    SplashRingPoint& p = ring->points[i];
    p.position = pos + offset * d->startRadius;
    p.velocity = dir * d->velocity;
  }
  return ring;
}

// The two halves do not meet: t = 0.49 gives 0.98, while t = 0.5 gives 0.5.
F32 Splash::ringAlpha(const SplashRing& ring) {
  const F32 t = ring.elapsedTime / ring.lifetime;
  return t < 0.5f ? 2.0f * t : 1.0f - t;
}

// A second ring with fewer points gives 0 as well, because renderSegment indexes both rings with
// the first one's count. Two rings of 11 points give 12 pairs.
U32 Splash::segmentPairs(const SplashRing& ring, const SplashRing& next) {
  if (ring.points.empty() || next.points.size() < ring.points.size())
    return 0;
  return ring.points.size() + 1;
}

bool Splash::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  if (isLastState(state, stateKey))
    return false;
  // Marks this pass as handled, so a second visit with the same key adds no second image.
  setLastState(state, stateKey);
  if (!state->isObjectRendered(this))
    return false;
  insertEffectImage(this, state, mSplashData);
  return false;
}

void Splash::renderObject(SceneState* state, SceneRenderImage*) {
  if (!mSplashData)
    return;
  // setupObjectProjection changes the projection, so the viewport and matrix are saved here and
  // put back after drawing.
  RectI viewport;
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  dglGetViewport(&viewport);
  state->setupObjectProjection(this);
  render();
  // Pushing and popping act on the current matrix mode, so projection is selected again before the
  // pop.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

void Splash::render() {
  wiiglDisable(GL_CULL_FACE);
  // The strips are still tested against depth but do not write it, so they cannot hide each other.
  wiiglDepthMask(0);
  wiiglEnable(GL_BLEND);
  // Additive blending gives the same sum in any order, so the rings need no sorting.
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglEnable(GL_TEXTURE_2D);
  // Written as i + 1 < size because size - 1 would wrap round on an empty list. Five rings make
  // four strips; a single ring draws nothing.
  for (U32 i = 0; i + 1 < mRingList.size(); i++)
    renderSegment(mRingList[i], mRingList[i + 1]);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglDepthMask(1);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void Splash::renderSegment(SplashRing* ring, SplashRing* next) {
  const U32 pairs = segmentPairs(*ring, *next);
  if (pairs == 0)
    return;
  wiiglBindTexture(GL_TEXTURE_2D, mSplashData->textureHandle[0].getGLName());
  ring->color.alpha = ringAlpha(*ring);
  next->color.alpha = ringAlpha(*next);
  const U32 n = ring->points.size();
  const F32 wrap = mSplashData->texWrap;
  wiiglBegin(GL_QUAD_STRIP);
  for (U32 i = 0; i <= n; i++) {
    // The last pair closes the strip on point 0 at u = texWrap.
    const U32 p = i < n ? i : 0;
    // The closing pair needs u = wrap rather than 0, or the last quad would squeeze the whole
    // texture in backwards.
    const F32 u = i < n ? F32(i) / F32(n) * wrap : wrap;
    wiiglTexCoord2f(u, ring->v);
    // Passes the address of red as four floats in a row, so ColorF must keep red, green, blue and
    // alpha adjacent.
    wiiglColor4fv(&ring->color.red);
    wiiglVertex3fv(&ring->points[p].position.x);
    wiiglTexCoord2f(u, next->v);
    wiiglColor4fv(&next->color.red);
    wiiglVertex3fv(&next->points[p].position.x);
  }
  wiiglEnd();
}
