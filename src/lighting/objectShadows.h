// Dynamic object shadows: one projected shadow (the shape objects' `Shadow`) per object and per
// light that lights it.
//
// `qvObjectShadowCache` is the per-object cache the record of a shape object
// (game/objects/objectShadows.h) holds opaquely: a tree keyed by the light's address taken as a
// U32, each entry holding one slot per light of that key (two lights whose addresses agree in
// their low 32 bits never share a shadow), each slot the light, its shadow (null once freed), the
// real time of the shadow's last use and its eased light direction. `qvRender` picks the lights
// of the object's current selection (the client light manager's best lights: the shape objects
// draw their shadow while their lights are set up), their strengths and directions, renders the
// object, its mounted images, its first mounted object and a wheeled vehicle's tyres into each
// shadow's bitmap and draws the shadow.
//
// `qvObjectShadowMonitor` lists every cache that drew since it was last found idle; its cleanup
// (once per frame, working every 2 s of real time) frees the shadows idle for 6 s and a cache's
// whole tree when the object drew nothing for more than 6 s.
//
// Times are real milliseconds (`Platform::getRealMilliseconds`; tests step their own clock). The
// shadow renderer is reached through one table (`ShadowOps`) that tests replace with a double.
// Main thread only.
#ifndef KALVO_LIGHTING_OBJECTSHADOWS_H
#define KALVO_LIGHTING_OBJECTSHADOWS_H

#include "core/tVector.h"
#include "lighting/hashMultimap.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"
#include "platform/types.h"

class SceneObject;
class TSShapeInstance;
struct LightInfo;

class qvObjectShadowCache {
public:
  // One light's shadow. `shadow` is the renderer's object (a `Shadow` unless a double is in).
  struct Slot {
    LightInfo* light = nullptr;
    void* shadow = nullptr;
    U32 lastUse = 0;       // real ms of the last draw
    U32 directionTime = 0; // real ms of the last direction update
    Point3F direction = Point3F(0, 0, -1);
    bool directionSet = false;  // the first update takes its target whole
  };
  typedef hash_multimap<U32, Vector<Slot>> Tree;

  // The shadow renderer's calls, in the order one shadow takes them per frame.
  struct ShadowOps {
    void* (*create)();
    void (*destroy)(void* shadow);
    void (*setFlags)(void* shadow, bool generic, bool moving, bool animating);
    void (*setRadiusAndRange)(void* shadow, TSShapeInstance* shape, const Point3F& scale,
                              F32 rangeMin, F32 rangeMax);
    bool (*prepare)(void* shadow, const Point3F& centre, const Point3F& lightDir, F32 length,
                    const Point3F& scale, F32 dist, F32 fogAmount, TSShapeInstance* shape);
    bool (*needBitmap)(void* shadow);
    void (*beginRenderToBitmap)(void* shadow);
    void (*selectShapeDetail)(void* shadow, TSShapeInstance* shape, F32 dist, F32 scale);
    void (*renderToBitmap)(void* shadow, TSShapeInstance* shape, const MatrixF& transform,
                           const Point3F& centre, const Point3F& scale);
    void (*endRenderToBitmap)(void* shadow);
    void (*render)(void* shadow);
  };
  // Null restores the real renderer. The table lives for the rest of the run.
  static void setShadowOps(const ShadowOps* ops);
  // The real-millisecond clock (null restores Platform::getRealMilliseconds).
  typedef U32 (*ClockFn)();
  static void setClock(ClockFn clock);
  static U32 now();

  qvObjectShadowCache() = default;
  ~qvObjectShadowCache();
  qvObjectShadowCache(const qvObjectShadowCache&) = delete;
  qvObjectShadowCache& operator=(const qvObjectShadowCache&) = delete;

  // False when nothing would be drawn (dynamic shadows off, the global shadow detail below
  // noShadowLevel, no shape, no sub-shape, or nothing opaque before the first translucent
  // object): callers need not make a cache for it.
  static bool wouldRender(TSShapeInstance* shape, F32 noShadowLevel);
  // shadowNode: a node whose horizontal offset from its default place moves the shadow centre;
  // 0xFFFFFFFF (negative as S32): none.
  void qvRender(SceneObject* obj, TSShapeInstance* shape, F32 dist, F32 fogAmount,
                F32 genericShadowLevel, F32 noShadowLevel, U32 shadowNode, bool canMove,
                bool canAnimate);
  // The direction (unit) of the slot's shadow: recomputed at most every 20 ms, each time moved a
  // fifth of the way to its target (the first time all the way).
  Point3F qvGetShadowLightDirection(SceneObject* obj, Slot* slot);
  // The light's slot, with a shadow made on first use.
  Slot* qvFindShadow(LightInfo* light);
  // Frees every shadow; the tree and its slots stay.
  void qvClearMap();
  // Frees the shadows unused for 6000 ms or more.
  void qvCleanupUnused(U32 now);
  static U32 qvLightToHash(const LightInfo* light);

  // Tests: the number of live shadows.
  U32 shadowCount();

  bool mRegistered = false;
  U32 mLastUsed = 0;

private:
  Tree mTree;
};

namespace qvObjectShadowMonitor {
void qvRegister(qvObjectShadowCache* cache);
// Removes the first occurrence; the last entry takes its place.
void qvUnregister(qvObjectShadowCache* cache);
// Once per frame; works when 2000 real ms passed since it last worked.
void qvCleanupUnused();
const Vector<qvObjectShadowCache*>& list();
// Tests: forgets when it last worked.
void resetClock();
}  // namespace qvObjectShadowMonitor

// now < last (the clock wrapped): last = 0, false. now - last >= period: last = now, true.
bool qvTimeElapsed(U32 now, U32& last, U32 period);

// What the shadows read of a wheeled vehicle, which lies above the lighting system: a table the
// vehicles install at start-up. None installed: no object is a wheeled vehicle.
namespace WheeledShadowHooks {
struct Wheel {
  TSShapeInstance* tire = nullptr;  // null: the wheel has no tyre shape
  Point3F hardPoint = Point3F(0, 0, 0);  // the hub's rest place, vehicle space
  F32 springLength = 0;
  F32 extension = 0;  // the spring's extension, 0 .. 1
  F32 spin = 0;       // turns (x 2 pi radians)
  F32 steering = 0;   // the wheel's steering factor
};
struct Table {
  // The number of wheels, or -1 when the object is no wheeled vehicle.
  S32 (*wheelCount)(SceneObject* obj);
  bool (*wheel)(SceneObject* obj, U32 index, Wheel* out);
  // The vehicle's steering, x (radians).
  F32 (*steering)(SceneObject* obj);
};
inline const Table* gTable = nullptr;
inline void install(const Table* table) { gTable = table; }
inline S32 wheelCount(SceneObject* obj) {
  return gTable && gTable->wheelCount && gTable->wheel && gTable->steering ? gTable->wheelCount(obj)
                                                                           : -1;
}
}  // namespace WheeledShadowHooks

// The tyre's transform: vehicle × [rotation about z by steering, at the sprung hub] × rotation
// about x by the spin × rotation about z by ±π/2 (the tyre faces outward).
MatrixF qvTireTransform(const MatrixF& vehicle, const WheeledShadowHooks::Wheel& wheel,
                        F32 vehicleSteering);

// Installs the object-shadow drawing into the shape objects' record (set-up).
void lightingInstallObjectShadows();

#endif
