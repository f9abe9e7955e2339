// The light manager's shadow setting (lightManager.h).
#include "scene/lightManager.h"

S32 LightManager::qvDynamicShadowQuality = 0;
