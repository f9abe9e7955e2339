// The reference walks (every pixel of the box on its own).
#include "sdk/gd/gdRasterWalk_local.h"

namespace gd::raster {

namespace {
template <bool TEX>
struct Ref {
  template <u32 ZF, bool ZU>
  struct W {
    static constexpr RasterFn fn = rasterRef<ZF, ZU, TEX>;
  };
};
}  // namespace

RasterFn pickRef(bool tex, bool zu, u32 zf) {
  if (tex) return zu ? pickDepth<true, Ref<true>::W>(zf) : pickDepth<false, Ref<true>::W>(zf);
  return zu ? pickDepth<true, Ref<false>::W>(zf) : pickDepth<false, Ref<false>::W>(zf);
}

}  // namespace gd::raster
