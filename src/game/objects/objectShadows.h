// `qvObjectShadows`: the record of one shadowed object. A shape object keeps one; its drawing
// (one shadow per light that lights the object) is the lighting system's, which lies above the
// shape objects and installs it at set-up (tests install doubles). Without an installation
// `qvRender` draws nothing. The record only holds the lighting system's per-object cache, which
// that system makes on first use and frees through `release`. `qvCurrentFade` (0 .. 1) is the
// strength of the shadow being prepared. Main thread only, during the client's frame.
#ifndef KALVO_GAME_OBJECTS_OBJECTSHADOWS_H
#define KALVO_GAME_OBJECTS_OBJECTSHADOWS_H

#include "platform/types.h"

class SceneObject;
class TSShapeInstance;

class qvObjectShadows {
public:
  // The installed drawing: draws the object's shadows (keeping its cache in record->mCache);
  // release frees that cache.
  struct Hooks {
    void (*render)(qvObjectShadows* record, SceneObject* obj, TSShapeInstance* instance, F32 dist,
                   F32 fogAmount, F32 genericShadowLevel, F32 noShadowLevel, U32 shadowNode,
                   bool moving, bool animating);
    void (*release)(qvObjectShadows* record);
  };
  // A table that lives for the rest of the run, or null.
  static void installHooks(const Hooks* hooks);

  qvObjectShadows() = default;
  ~qvObjectShadows();
  qvObjectShadows(const qvObjectShadows&) = delete;
  qvObjectShadows& operator=(const qvObjectShadows&) = delete;

  // Draws the object's shadow for this frame (dist from the camera, fogAmount 0 .. 1; no shadow
  // below the no-shadow level of the global shadow detail, the generic bitmap below the generic
  // level; shadowNode 0xFFFFFFFF: the whole shape).
  void qvRender(SceneObject* obj, TSShapeInstance* instance, F32 dist, F32 fogAmount,
                F32 genericShadowLevel, F32 noShadowLevel, U32 shadowNode, bool moving,
                bool animating);

  static F32 qvCurrentFade;
  void* mCache = nullptr;  // the installed drawing's per-object cache, or null
};

#endif
