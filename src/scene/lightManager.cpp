// The light manager's preferences read below the lighting system (lightManager.h).
#include "scene/lightManager.h"

namespace LightPrefs {
S32 qvDynamicShadowQuality = 0;
}
