// The reference walks (every pixel of the box on its own).
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

RasterFn pickRef(bool tex, bool zu, u32 zf) {
  if (tex) return zu ? pickDepth<true, RefWalk<true>::W>(zf) : pickDepth<false, RefWalk<true>::W>(zf);
  return zu ? pickDepth<true, RefWalk<false>::W>(zf) : pickDepth<false, RefWalk<false>::W>(zf);
}

}  // namespace gd::raster
