// The fast walks of triangles under the shading stages without depth update (those with it:
// gdRasterWalkTexUpdate.cpp; the paired shader's walks of the default depth mode:
// gdRasterWalkPairs*.cpp).
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

RasterFn pickTex(bool zu, u32 zf) { return zu ? pickTexUpdate(zf) : pickDepth<false, FastWalk<true, false>::W>(zf); }

}  // namespace gd::raster
