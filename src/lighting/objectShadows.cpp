// Dynamic object shadows (objectShadows.h).
#include "lighting/objectShadows.h"

#include <math.h>

#include "game/objects/objectShadows.h"
#include "game/objects/shadow.h"
#include "game/objects/shapeBase.h"
#include "lighting/lightManager.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "scene/lightingModel.h"
#include "scene/sceneGraph.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

// ---- the real renderer -------------------------------------------------------------------------

Shadow* asShadow(void* s) { return static_cast<Shadow*>(s); }

// The cache reaches the renderer only through such a table and holds its shadows as void*, so
// setShadowOps can swap the whole drawing side. The entries are matched by position and must keep
// the order of the fields in ShadowOps.
const qvObjectShadowCache::ShadowOps kShadowRenderer = {
    []() -> void* { return new Shadow; },
    [](void* s) { delete asShadow(s); },
    [](void* s, bool generic, bool moving, bool animating) {
      asShadow(s)->setGeneric(generic);
      asShadow(s)->setMoving(moving);
      asShadow(s)->setAnimating(animating);
    },
    [](void* s, TSShapeInstance* shape, const Point3F& scale, F32 rangeMin, F32 rangeMax) {
      asShadow(s)->setRadius(shape, scale);
      asShadow(s)->setShadowRange(rangeMin, rangeMax);
    },
    [](void* s, const Point3F& centre, const Point3F& dir, F32 length, const Point3F& scale,
       F32 dist, F32 fog, TSShapeInstance* shape) {
      return asShadow(s)->prepare(centre, dir, length, scale, dist, fog, shape);
    },
    [](void* s) { return asShadow(s)->needBitmap(); },
    [](void* s) { asShadow(s)->beginRenderToBitmap(); },
    [](void* s, TSShapeInstance* shape, F32 dist, F32 scale) {
      asShadow(s)->selectShapeDetail(shape, dist, scale, -1);
    },
    [](void* s, TSShapeInstance* shape, const MatrixF& transform, const Point3F& centre,
       const Point3F& scale) { asShadow(s)->renderToBitmap(shape, transform, centre, scale); },
    [](void* s) { asShadow(s)->endRenderToBitmap(); },
    [](void* s) { asShadow(s)->render(); },
};

// Never null: setShadowOps and setClock put the built-in choice back when given null.
const qvObjectShadowCache::ShadowOps* gOps = &kShadowRenderer;
qvObjectShadowCache::ClockFn gClock = Platform::getRealMilliseconds;

constexpr U32 kDirectionPeriod = 20;    // ms between direction updates
// Each update leaves 0.8 of the gap, so ten of them, at least 200 ms, leave about 11 percent of a
// turn.
constexpr F32 kDirectionEase = 0.2f;    // share of the way to the target per update
constexpr U32 kCleanupPeriod = 2000;    // ms between cleanups
constexpr U32 kIdleLimit = 6000;        // ms a shadow or cache may stay unused
constexpr F32 kLengthPerRadius = 10.0f; // shadow length over the shape's bounding radius
// Above 1 on purpose of the sum, not the result: qvRender clamps to 1 after the colour factor, so
// a light whose brightest channel is 0.4 still gives 3 * 0.4 = 1.2, a full shadow.
constexpr F32 kMaxStrength = 3.0f;
constexpr F32 kMinStrength = 0.1f;      // at or below it the shadow is not drawn
constexpr U32 kStaticGeometryBit = LightManager::StaticGeometryMask;

F32 largestOf(const Point3F& p) { return getMax(getMax(p.x, p.y), p.z); }

// a - b, unit length; false when they coincide.
bool unitFrom(const Point3F& a, const Point3F& b, Point3F* out) {
  // On false *out is left untouched, so the caller needs its own fallback.
  Point3F d = a - b;
  const F32 len = d.len();
  if (!(len > 0.0f))
    return false;
  *out = d / len;
  return true;
}

// The sphere a point light is scored against: around the object's position, reaching its box.
SphereF objectSphere(SceneObject* obj, const Point3F& pos) {
  // Half the box diagonal: a 2 x 2 x 1 box has a diagonal of 3 and gives a radius of 1.5.
  const Box3F& box = obj->getRenderWorldBox();
  return SphereF(pos, (box.max - box.min).len() * 0.5f);
}

LightManager* clientLights() {
  return gClientSceneGraph ? gClientSceneGraph->getLightManager() : nullptr;
}

// The best lights copied for one draw (main thread only; reused so a frame does not allocate).
LightInfoList gLightCopy;

// The list does not own its caches. releaseRecord deletes them, and the destructor takes a
// registered one off the list.
Vector<qvObjectShadowCache*> gCaches;
U32 gLastCleanup = 0;

}  // namespace

// ---- the cache ---------------------------------------------------------------------------------

void qvObjectShadowCache::setShadowOps(const ShadowOps* ops) {
  gOps = ops ? ops : &kShadowRenderer;
}
void qvObjectShadowCache::setClock(ClockFn clock) {
  gClock = clock ? clock : Platform::getRealMilliseconds;
}
U32 qvObjectShadowCache::now() { return gClock(); }

// Leaving the monitor here keeps its list free of pointers to deleted caches.
qvObjectShadowCache::~qvObjectShadowCache() {
  qvClearMap();
  if (mRegistered)
    qvObjectShadowMonitor::qvUnregister(this);
}

// The address is cut to 32 bits, so two lights may share a value on a 64-bit platform.
// qvFindShadow therefore compares the light pointers as well.
U32 qvObjectShadowCache::qvLightToHash(const LightInfo* light) {
  return U32(reinterpret_cast<uintptr_t>(light));
}

// Gives the light's slot with a live shadow in it, making either when needed. A slot whose shadow
// was cleaned up is used again with its direction state reset. Adding a slot can move the others
// in the list, so the pointer should not be kept past the next call.
qvObjectShadowCache::Slot* qvObjectShadowCache::qvFindShadow(LightInfo* light) {
  Vector<Slot>& slots = mTree.find(qvLightToHash(light))->value;
  Slot* slot = nullptr;
  for (Slot& s : slots)
    if (s.light == light) {
      slot = &s;
      break;
    }
  if (!slot) {
    slots.push_back(Slot());
    slot = &slots.last();
    slot->light = light;
  }
  if (!slot->shadow) {
    slot->shadow = gOps->create();
    // A shadow that is made but never drawn keeps 0 here, so a cleanup may drop it as soon as the
    // clock has passed the idle limit.
    slot->lastUse = 0;
    slot->directionTime = 0;
    slot->directionSet = false;
    slot->direction.set(0, 0, -1);
  }
  return slot;
}

// Only the shadows go. The slots stay with their light and a null shadow, which qvFindShadow fills
// again.
void qvObjectShadowCache::qvClearMap() {
  for (Tree* node = mTree.first(); node; node = node->next)
    for (Slot& s : node->value)
      if (s.shadow) {
        gOps->destroy(s.shadow);
        s.shadow = nullptr;
      }
}

void qvObjectShadowCache::qvCleanupUnused(U32 time) {
  for (Tree* node = mTree.first(); node; node = node->next)
    for (Slot& s : node->value)
      if (s.shadow && qvTimeElapsed(time, s.lastUse, kIdleLimit)) {
        // qvTimeElapsed has just moved lastUse to the present. That does no harm, as qvFindShadow
        // resets it together with the new shadow.
        gOps->destroy(s.shadow);
        s.shadow = nullptr;
      }
}

U32 qvObjectShadowCache::shadowCount() {
  U32 n = 0;
  for (Tree* node = mTree.first(); node; node = node->next)
    for (const Slot& s : node->value)
      n += s.shadow ? 1 : 0;
  return n;
}

// renderRecord asks this before it makes a cache, and qvRender asks again, so an object that
// cannot cast costs no memory. The last test refuses a shape whose first translucent index is 0,
// which leaves no object ahead of it to cast.
bool qvObjectShadowCache::wouldRender(TSShapeInstance* shape, F32 noShadowLevel) {
  if (!LightManager::qvAllowDynamicShadows() || Shadow::smGlobalShadowDetail < noShadowLevel)
    return false;
  const TSShape* s = shape ? shape->getShape() : nullptr;
  if (!s || s->subShapeFirstObject.empty())
    return false;
  return s->firstTranslucentObject.empty() || s->firstTranslucentObject[0] != 0;
}

// Eases the slot's direction towards the target, at most once per kDirectionPeriod however often
// it is drawn: after an update at 100 ms, a call at 110 returns the stored value and one at 120
// moves on. A clock that has gone back counts as due.
Point3F qvObjectShadowCache::qvGetShadowLightDirection(SceneObject* obj, Slot* slot) {
  const U32 time = now();
  if (time >= slot->directionTime && time - slot->directionTime < kDirectionPeriod)
    return slot->direction;
  slot->directionTime = time;

  const Point3F down(0, 0, -1);
  Point3F target = down;
  // Zone 0 is the outside. Elsewhere a vector-like light is taken to shine straight down.
  const bool outside = obj->getCurrZone(0) == 0;
  LightManager* lm = clientLights();
  const Point3F pos = obj->getPosition();
  if (LightManager::qvMultipleDynamicShadows) {
    if (outside && lm)
      target = lm->qvGetSpecialLight(LightManager::slSunLightType)->mDirection;
  } else if (lm) {
    // The two heaviest lights of the selection; ties keep the earlier light.
    const LightInfoList& best = lm->getBestLights();
    LightInfo* first = nullptr;
    LightInfo* second = nullptr;
    U32 w1 = 0, w2 = 0;
    for (LightInfo* light : best) {
      // Vector-like lights count a sixth and static ones a quarter. Scores of 600 for the sun, 600
      // for a static light and 200 for a moving one give 100, 150 and 200, so the moving light
      // comes first and the static one second.
      U32 w;
      if (light->isVectorLike())
        w = U32(light->mScore / 6);
      else if (light->isStatic())
        w = U32(F32(light->mScore) * 0.25f);
      else
        w = U32(light->mScore);
      if (w > w1) {
        second = first;
        w2 = w1;
        first = light;
        w1 = w;
      } else if (w > w2) {
        second = light;
        w2 = w;
      }
    }
    auto directionOf = [&](const LightInfo* light) {
      if (light->isVectorLike())
        return outside ? light->mDirection : down;
      Point3F d;
      return unitFrom(pos, light->mPos, &d) ? d : down;
    };
    if (first && second) {
      // Weights of 200 and 150 give t = 0.57. The sum cannot be 0, because a light needs a weight
      // above 0 to be chosen.
      const F32 t = F32(w1) / (F32(w1) + F32(w2));
      target = directionOf(first) * t + directionOf(second) * (1.0f - t);
    } else if (first) {
      target = directionOf(first);
    }
  }
  // A new shadow starts on its target: a still shape keeps the partition of its first frame, so
  // easing in from straight down would leave its shadow pointing nearly down for good.
  if (slot->directionSet)
    slot->direction += (target - slot->direction) * kDirectionEase;
  else
    slot->direction = target;
  slot->directionSet = true;
  const F32 len = slot->direction.len();
  // Two equal lights on opposite sides can cancel to a zero vector; straight down then takes its
  // place.
  slot->direction = len > 0.0f ? slot->direction / len : down;
  return slot->direction;
}

MatrixF qvTireTransform(const MatrixF& vehicle, const WheeledShadowHooks::Wheel& wheel,
                        F32 vehicleSteering) {
  // The spring lowers the hub: a hard point at z = 0.5 with a spring length of 0.4 and an
  // extension of 0.5 puts it at 0.3.
  const Point3F hub(wheel.hardPoint.x, wheel.hardPoint.y,
                    wheel.hardPoint.z - wheel.springLength * wheel.extension);
  const MatrixF steer(Point3F(0, 0, wheel.steering * vehicleSteering), hub);
  // spin counts whole turns, so 0.25 is a quarter turn.
  const MatrixF spin(Point3F(wheel.spin * M_2PI_F, 0, 0));
  const MatrixF outward(Point3F(0, 0, wheel.hardPoint.x > 0.0f ? M_PI_F / 2 : -M_PI_F / 2));
  // The last factor acts first on the tire: it is turned to face its side of the vehicle, spun,
  // steered and moved to the hub, then placed in the world. Another order would spin it about the
  // wrong axis.
  MatrixF m = vehicle;
  m.mul(steer);
  m.mul(spin);
  m.mul(outward);
  return m;
}

// Draws the object's shadows for the lights picked for it. Each light passes through the same
// steps: find its slot, work out direction and strength, prepare, redraw the bitmap if asked,
// render. With multiple shadows off only vector-like lights count, and the first one drawn ends
// the loop.
void qvObjectShadowCache::qvRender(SceneObject* obj, TSShapeInstance* shape, F32 dist,
                                   F32 fogAmount, F32 genericShadowLevel, F32 noShadowLevel,
                                   U32 shadowNode, bool canMove, bool canAnimate) {
  if (!obj || !wouldRender(shape, noShadowLevel))
    return;
  // Also brings back a cache that the monitor dropped for being idle.
  if (!mRegistered)
    qvObjectShadowMonitor::qvRegister(this);
  mLastUsed = now();

  ShapeBase* base = dynamic_cast<ShapeBase*>(obj);
  const S32 wheels = WheeledShadowHooks::wheelCount(obj);

  // The selection of this object, the first vector-like light moved last.
  LightManager* lm = clientLights();
  // The lights are copied because the swap below changes their order, and the manager's own list
  // must keep its order.
  gLightCopy.clear();
  if (lm)
    for (LightInfo* light : lm->getBestLights())
      gLightCopy.push_back(light);
  for (U32 i = 0; i < gLightCopy.size(); i++)
    if (gLightCopy[i]->isVectorLike()) {
      // A list of sun, a, b becomes b, a, sun. The sun's strength depends on how many shadows were
      // drawn before it, so it has to come after them.
      if (i + 1 < gLightCopy.size()) {
        LightInfo* swap = gLightCopy[i];
        gLightCopy[i] = gLightCopy.last();
        gLightCopy.last() = swap;
      }
      break;
    }

  // The shadow centre, world space.
  const TSShape* ts = shape->getShape();
  const bool generic = Shadow::smGlobalShadowDetail < genericShadowLevel;
  Point3F centre;
  ts->bounds.getCenter(&centre);
  const F32 length = kLengthPerRadius * ts->radius;
  if (generic)
    centre *= 0.5f;
  // The signed test lets a caller pass -1 for no node. The index is checked against both arrays,
  // since both are read.
  if (S32(shadowNode) >= 0 && shadowNode < shape->mNodeTransforms.size() &&
      shadowNode < ts->defaultTranslations.size()) {
    Point3F offset = shape->mNodeTransforms[shadowNode].getPosition() -
                     ts->defaultTranslations[shadowNode];
    // The centre follows the node's sideways movement away from its rest pose, but not its rise
    // and fall.
    offset.z = 0;
    centre += offset;
  }
  const Point3F& scale = obj->getScale();
  // Scale first, while the centre is still in object space; after the transform it would act along
  // the world axes.
  centre.convolve(scale);
  obj->getRenderTransform().mulP(centre);

  const bool multiple = LightManager::qvMultipleDynamicShadows;
  const Point3F pos = obj->getPosition();
  U32 drawn = 0;
  for (LightInfo* light : gLightCopy) {
    const bool vectorLike = light->isVectorLike();
    if (!multiple && !vectorLike)
      continue;
    if (!light->mCastsShadows)
      continue;
    if ((light->isStatic() || light->mType == LightInfo::Vector) &&
        (obj->getTypeMask() & kStaticGeometryBit))
      continue;

    Slot* slot = qvFindShadow(light);
    void* shadow = slot->shadow;
    gOps->setFlags(shadow, generic, canMove, canAnimate);

    F32 strength = kMaxStrength;
    Point3F dir;
    if (multiple) {
      if (vectorLike) {
        dir = qvGetShadowLightDirection(obj, slot);
        // Each shadow already drawn weakens the sun's: after three it starts from 3 / 4 = 0.75,
        // after five from 0.5.
        if (drawn)
          strength = kMaxStrength / F32(drawn + 1);
      } else {
        if (!unitFrom(pos, light->mPos, &dir))
          continue;
        // The model is shared and holds one light at a time. qvScoreLight reads the terms that
        // qvSetState loads, and the reset lets go of the light afterwards.
        qvLightingModel* model = qvLightingModelManager::qvGetLightingModel(light->mLightingModel);
        model->qvSetState(light);
        strength = model->qvScoreLight(light, objectSphere(obj, pos));
        model->qvResetState();
      }
    } else {
      dir = qvGetShadowLightDirection(obj, slot);
    }
    // A particle-driven light counts as one half whatever its colour; for others the brightest
    // channel decides.
    strength *= light->mParticleDriven
                    ? 0.5f
                    : getMax(getMax(light->mColor.red, light->mColor.green), light->mColor.blue);
    strength *= light->mShadowFadeScale;
    strength = mClampF(strength, 0.0f, 1.0f);
    // The negated test also skips a strength that is NaN.
    if (!(strength > kMinStrength))
      continue;
    // No entry of the ops takes a strength, so it is handed over in this static, which has to be
    // set before the shadow is prepared and rendered.
    qvObjectShadows::qvCurrentFade = strength;
    drawn++;
    if (wheels >= 0)
      centre -= dir;

    gOps->setRadiusAndRange(shadow, shape, scale, light->mShadowRangeMin, light->mShadowRangeMax);
    // The caster is no receiver of its own shadow.
    obj->disableCollision();
    const bool prepared = gOps->prepare(shadow, centre, dir, length, scale, dist, fogAmount, shape);
    // Stands ahead of the test so that collision comes back on whether or not the shadow was
    // prepared.
    obj->enableCollision();
    if (!prepared)
      continue;

    // The bitmap is redrawn only when the shadow asks for it. The object, its mounted images, its
    // first mounted object and its tires all go into the same bitmap, between one begin and one
    // end.
    if (gOps->needBitmap(shadow)) {
      gOps->beginRenderToBitmap(shadow);
      F32 detailScale = largestOf(scale);
      gOps->selectShapeDetail(shadow, shape, dist, detailScale);
      gOps->renderToBitmap(shadow, shape, obj->getRenderTransform(), centre, scale);
      if (base) {
        // Mounted images are drawn at scale 1, with their placement taken from their own render
        // transform.
        const Point3F unit(1, 1, 1);
        for (U32 i = 0; i < ShapeBase::MaxMountedImages; i++) {
          ShapeBase::MountedImage* image = base->getImageStruct(i);
          if (!image->dataBlock || !image->shapeInstance)
            continue;
          MatrixF mat;
          base->getRenderImageTransform(i, &mat);
          gOps->selectShapeDetail(shadow, image->shapeInstance, dist, detailScale);
          gOps->renderToBitmap(shadow, image->shapeInstance, mat, centre, unit);
        }
        ShapeBase* mounted = base->getMountedObjectCount() > 0 ? base->getMountedObject(0) : nullptr;
        if (mounted && mounted->getShapeInstance()) {
          detailScale = largestOf(mounted->getScale());
          gOps->selectShapeDetail(shadow, mounted->getShapeInstance(), dist, detailScale);
          gOps->renderToBitmap(shadow, mounted->getShapeInstance(), mounted->getRenderTransform(),
                               centre, mounted->getScale());
        }
      }
      if (wheels > 0) {
        const F32 steering = WheeledShadowHooks::gTable->steering(obj);
        for (S32 i = 0; i < wheels; i++) {
          WheeledShadowHooks::Wheel wheel;
          // A wheel that cannot be read or has no tire shape is left out; the others are still
          // drawn.
          if (!WheeledShadowHooks::gTable->wheel(obj, U32(i), &wheel) || !wheel.tire)
            continue;
          const MatrixF tire = qvTireTransform(obj->getRenderTransform(), wheel, steering);
          gOps->selectShapeDetail(shadow, wheel.tire, dist, detailScale);
          gOps->renderToBitmap(shadow, wheel.tire, tire, centre, scale);
        }
      }
      gOps->endRenderToBitmap(shadow);
    }
    gOps->render(shadow);
    // Reached only after a real draw, so the shadow of a light that keeps failing the tests above
    // grows idle and is cleaned up.
    slot->lastUse = mLastUsed;
    if (!multiple)
      break;
  }
}

// ---- the monitor -------------------------------------------------------------------------------

bool qvTimeElapsed(U32 now, U32& last, U32 period) {
  // The clock has gone back, so counting starts again from 0. With last at 5000 and now at 300 the
  // answer is false; with a period of 2000, a call at 2000 is then true.
  if (now < last) {
    last = 0;
    return false;
  }
  if (now - last >= period) {
    // last moves only when the period is over, so calls in between do not put it off.
    last = now;
    return true;
  }
  return false;
}

namespace qvObjectShadowMonitor {

void qvRegister(qvObjectShadowCache* cache) {
  gCaches.push_back(cache);
  cache->mRegistered = true;
}

void qvUnregister(qvObjectShadowCache* cache) {
  for (U32 i = 0; i < gCaches.size(); i++)
    if (gCaches[i] == cache) {
      // The last entry fills the gap, so the order of the list carries no meaning.
      gCaches[i] = gCaches.last();
      gCaches.pop_back();
      break;
    }
  cache->mRegistered = false;
}

// Works on two levels, at most once per kCleanupPeriod: a cache not used for the idle limit loses
// all its shadows and its place in the list, while one still in use loses only the shadows of
// lights that no longer draw.
void qvCleanupUnused() {
  const U32 time = qvObjectShadowCache::now();
  if (!qvTimeElapsed(time, gLastCleanup, kCleanupPeriod))
    return;
  // A removed cache's place takes the last one, which waits for the next pass; the bound is read
  // again after every removal.
  for (U32 i = 0; i < gCaches.size(); i++) {
    qvObjectShadowCache* cache = gCaches[i];
    if (time < cache->mLastUsed) {
      // After a step back of the clock this cache is left alone for one pass, since its age cannot
      // be told.
      cache->mLastUsed = 0;
      continue;
    }
    if (time - cache->mLastUsed > kIdleLimit) {
      // The cache object itself lives on with its record; the next qvRender registers it and makes
      // its shadows anew.
      cache->qvClearMap();
      gCaches[i] = gCaches.last();
      gCaches.pop_back();
      cache->mRegistered = false;
      continue;
    }
    cache->qvCleanupUnused(time);
  }
}

const Vector<qvObjectShadowCache*>& list() { return gCaches; }
void resetClock() { gLastCleanup = 0; }

}  // namespace qvObjectShadowMonitor

// ---- the record's drawing ----------------------------------------------------------------------

namespace {

void renderRecord(qvObjectShadows* record, SceneObject* obj, TSShapeInstance* shape, F32 dist,
                  F32 fogAmount, F32 genericShadowLevel, F32 noShadowLevel, U32 shadowNode,
                  bool moving, bool animating) {
  // The cache is made at the first draw that would show something and then stays until
  // releaseRecord.
  if (!record->mCache) {
    if (!obj || !qvObjectShadowCache::wouldRender(shape, noShadowLevel))
      return;
    record->mCache = new qvObjectShadowCache;
  }
  static_cast<qvObjectShadowCache*>(record->mCache)
      ->qvRender(obj, shape, dist, fogAmount, genericShadowLevel, noShadowLevel, shadowNode,
                 moving, animating);
}

void releaseRecord(qvObjectShadows* record) {
  // The cast gives delete the real type, so the destructor frees the shadows and unregisters the
  // cache. A null cache is fine here, and clearing the pointer lets a later draw make a new one.
  delete static_cast<qvObjectShadowCache*>(record->mCache);
  record->mCache = nullptr;
}

const qvObjectShadows::Hooks kRecordHooks = {renderRecord, releaseRecord};

}  // namespace

// The table is static, so the installed pointer stays valid for the whole run.
void lightingInstallObjectShadows() { qvObjectShadows::installHooks(&kRecordHooks); }
