// Platform::getRandom draws from the platform's generator of the math library.
#include "math/mRandom.h"
#include "platform/platform.h"

namespace Platform {

F32 getRandom() { return qvPlatRandom.randF(); }

}  // namespace Platform
