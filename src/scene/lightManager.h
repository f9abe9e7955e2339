// What layers below the lighting system read of the light manager's preferences
// (lighting/lightManager.h registers them as console variables).
//
// `LightPrefs::qvDynamicShadowQuality` ("$pref::LightPrefs::qvDynamicShadowQuality") is the
// index (0 .. 6) of the shadow pixel-size table every shadow draws with; shadows clamp it and
// write the clamped value back. It is signed, so a negative setting clamps to the finest table,
// not to the coarsest. Main thread only.
#ifndef KALVO_SCENE_LIGHTMANAGER_H
#define KALVO_SCENE_LIGHTMANAGER_H

#include "platform/types.h"

namespace LightPrefs {
extern S32 qvDynamicShadowQuality;
}

#endif
