// The fast walks of triangles under the shading stages with depth update.
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

namespace {
template <u32 ZF, bool ZU>
struct W {
  static constexpr RasterFn fn = rasterFast<ZF, ZU, true, false>;
};
}  // namespace

RasterFn pickTexUpdate(u32 zf) { return pickDepth<true, W>(zf); }

}  // namespace gd::raster
