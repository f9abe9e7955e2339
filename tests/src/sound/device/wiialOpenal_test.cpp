// The device's values held against the standard's own header at compile time (headers only:
// nothing of the library is linked or run).
#include <AL/al.h>

#include "sound/device/wiialEnums.h"

#define WIIAL_CHECK(name, value) static_assert((name) == (value), #name " differs from AL/al.h");
WIIAL_OPENAL_ENUMS(WIIAL_CHECK)
#undef WIIAL_CHECK
