// The fast walks of whole rectangles under the shading stages.
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

namespace {
template <u32 ZF, bool ZU>
struct W {
  static constexpr RasterFn fn = rasterFast<ZF, ZU, true, true>;
};
}  // namespace

RasterFn pickTexRect(bool zu, u32 zf) { return zu ? pickDepth<true, W>(zf) : pickDepth<false, W>(zf); }

}  // namespace gd::raster
