// The fast walks of draws with the pass-through colour: triangles and whole rectangles.
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

namespace {
template <bool RECT>
struct Flat {
  template <u32 ZF, bool ZU>
  struct W {
    static constexpr RasterFn fn = rasterFast<ZF, ZU, false, RECT>;
  };
};
}  // namespace

RasterFn pickFlat(bool rect, bool zu, u32 zf) {
  if (rect) return zu ? pickDepth<true, Flat<true>::W>(zf) : pickDepth<false, Flat<true>::W>(zf);
  return zu ? pickDepth<true, Flat<false>::W>(zf) : pickDepth<false, Flat<false>::W>(zf);
}

}  // namespace gd::raster
