// `qvObjectShadows`: the record of one shadowed object, one shadow for one light. A shape object
// keeps one; its drawing is installed by the shadow code (shadow.cpp) at set-up, and tests
// install doubles. Without an installation `qvRender` draws nothing. `qvCurrentFade` (0 .. 1) is
// the fade of the shadow being prepared. Main thread only, during the client's frame.
#ifndef KALVO_GAME_OBJECTS_OBJECTSHADOWS_H
#define KALVO_GAME_OBJECTS_OBJECTSHADOWS_H

#include "platform/types.h"

class SceneObject;
class TSShapeInstance;
class Shadow;

class qvObjectShadows {
public:
  // The installed drawing: draws (and keeps in record->mShadow) the object's shadow; release
  // frees what it keeps.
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
  Shadow* mShadow = nullptr;  // the installed drawing's, for the one light
};

#endif
