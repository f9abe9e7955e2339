// The object-shadow record (objectShadows.h).
#include "game/objects/objectShadows.h"

// Forwards an object's shadow drawing, and the freeing of its cache, to one installed table of
// functions.
F32 qvObjectShadows::qvCurrentFade = 1.0f;

namespace {
const qvObjectShadows::Hooks* gShadowHooks = nullptr;
}

void qvObjectShadows::installHooks(const Hooks* hooks) { gShadowHooks = hooks; }

qvObjectShadows::~qvObjectShadows() {
  // The table is looked up at destruction, so a cache is released by whichever table is installed
  // then, not by the one that made it.
  if (mCache && gShadowHooks && gShadowHooks->release)
    gShadowHooks->release(this);
}

void qvObjectShadows::qvRender(SceneObject* obj, TSShapeInstance* instance, F32 dist,
                               F32 fogAmount, F32 genericShadowLevel, F32 noShadowLevel,
                               U32 shadowNode, bool moving, bool animating) {
  if (gShadowHooks && gShadowHooks->render)
    gShadowHooks->render(this, obj, instance, dist, fogAmount, genericShadowLevel, noShadowLevel,
                         shadowNode, moving, animating);
}
