// The pixel engine's draw-independent work: EFB clears.
#include "sdk/gd/gdPixel_local.h"

namespace gd {

namespace {
constexpr u32 kEfbW = GD_EFB_MAX_WIDTH, kEfbH = GD_EFB_MAX_HEIGHT;
}  // namespace

void clearEfb(Gpu& g, u32 color, u32 z, u32 x, u32 y, u32 w, u32 h) {
  if (g.dirty) compileState(g);
  const DrawState& s = g.ds;
  color = pixelQuantize(s, color);
  if (s.z16) z &= 0xFFFF00u;
  for (u32 py = y; py < y + h && py < (u32)kEfbH; ++py)
    for (u32 px = x; px < x + w && px < (u32)kEfbW; ++px) {
      g.efbColor[py * kEfbW + px] = color;
      g.efbZ[py * kEfbW + px] = z;
    }
}

}  // namespace gd
