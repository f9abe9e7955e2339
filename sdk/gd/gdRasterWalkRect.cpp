// The fast walks of whole rectangles under the shading stages.
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

RasterFn pickTexRect(bool zu, u32 zf) {
  using Rect = FastWalk<true, true>;
  return zu ? pickDepth<true, Rect::W>(zf) : pickDepth<false, Rect::W>(zf);
}

}  // namespace gd::raster
