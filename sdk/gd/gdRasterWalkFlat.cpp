// The fast walks of draws with the pass-through colour: triangles and whole rectangles.
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

RasterFn pickFlat(bool rect, bool zu, u32 zf) {
  using Tri = FastWalk<false, false>;
  using Rect = FastWalk<false, true>;
  if (rect) return zu ? pickDepth<true, Rect::W>(zf) : pickDepth<false, Rect::W>(zf);
  return zu ? pickDepth<true, Tri::W>(zf) : pickDepth<false, Tri::W>(zf);
}

}  // namespace gd::raster
