// The fast walks of triangles under the shading stages without depth update (those with it:
// gdRasterWalkTexUpdate.cpp; the paired shader's walks of the default depth mode:
// gdRasterWalkPairs*.cpp).
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

namespace {
template <u32 ZF, bool ZU>
struct W {
  static constexpr RasterFn fn = rasterFast<ZF, ZU, true, false>;
};
}  // namespace

RasterFn pickTex(bool zu, u32 zf) { return zu ? pickTexUpdate(zf) : pickDepth<false, W>(zf); }

}  // namespace gd::raster
