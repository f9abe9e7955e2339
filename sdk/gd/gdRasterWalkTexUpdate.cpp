// The fast walks of triangles under the shading stages with depth update.
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

RasterFn pickTexUpdate(u32 zf) { return pickDepth<true, FastWalk<true, false>::W>(zf); }

}  // namespace gd::raster
