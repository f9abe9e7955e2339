// One instance of the paired-shader walk (see GD_RASTER_PAIRS).
#include "sdk/gd/gdRasterWalk_local.h"

#ifdef __SSE2__
namespace gd::raster {
GD_RASTER_PAIRS(8);
}  // namespace gd::raster
#endif
