// The engine side of the GUI benchmarks' harness (bench_gui, bench_canvas): the quads and glyph
// sheets handed to the Mesa page (bench_gui_mesa.h), the 640 x 480 display copy that ends a device
// frame, the frame loops, and the pixel comparison of the two pages. Header-only and bench-only.
#ifndef BENCH_GRAPHICS_BENCH_GUI_PAGE_H
#define BENCH_GRAPHICS_BENCH_GUI_PAGE_H

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <vector>

#include "bench_gui_mesa.h"
#include "graphics/gBitmap.h"
#include "sdk/gx/gx.h"

namespace benchgui {

constexpr int kW = 640, kH = 480;  // the page, window pixels

inline MesaGuiQuad quad(float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                        float t1, const ColorI& c) {
  return MesaGuiQuad{x0, y0, x1, y1, s0, t0, s1, t1, {c.red, c.green, c.blue, c.alpha}};
}

// A font's Alpha glyph sheet as 0xAA000000 texels (rows top-down), for mesaGuiTexture's alphaOnly.
inline std::vector<uint32_t> sheetTexels(const GBitmap* sheet) {
  const U32 w = sheet->getWidth(), h = sheet->getHeight();
  std::vector<uint32_t> alpha(size_t(w) * h);
  for (U32 y = 0; y < h; ++y)
    for (U32 x = 0; x < w; ++x) alpha[size_t(y) * w + x] = uint32_t(*sheet->getAddress(x, y)) << 24;
  return alpha;
}

// Ends a device frame as the program does: the display copy of the page into xfb (640 x 480
// YUV 4:2:2, 2 bytes a pixel) with the clear, then waits for the GPU.
inline void displayCopy(void* xfb) {
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  GXSetDispCopySrc(0, 0, kW, kH);
  GXSetDispCopyDst(kW, kH);
  GXCopyDisp(xfb, GX_TRUE);
  GXDrawDone();
}

// The device's frame buffer pixel (x, y) against Mesa's read-back (GL_RGBA, bottom row first):
// true when a colour channel differs by more than tolerance.
inline bool pixelOff(const std::vector<uint8_t>& mesa, int x, int y, int tolerance) {
  u32 c = 0;
  GXPeekARGB(u16(x), u16(y), &c);
  const uint8_t* g = &mesa[(size_t(kH - 1 - y) * kW + x) * 4];
  return abs(int((c >> 16) & 255) - g[0]) > tolerance ||
         abs(int((c >> 8) & 255) - g[1]) > tolerance || abs(int(c & 255) - g[2]) > tolerance;
}

// How many pixels of the page differ (pixelOff) between the device's frame buffer, drawn and
// waited for but not yet copied (the copy clears it), and Mesa's read-back.
inline long pixelsOff(const std::vector<uint8_t>& mesa, int tolerance) {
  long off = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) off += pixelOff(mesa, x, y, tolerance);
  return off;
}

// The timed loop of a page benchmark: frame() once an iteration, reported as frames/s.
template <typename Frame>
void runFrames(benchmark::State& state, Frame frame) {
  for (auto _ : state) frame();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The Mesa side's loop: skipped with an error when no software GL context could be made.
template <typename Frame>
void runMesaFrames(benchmark::State& state, bool failed, Frame frame) {
  if (failed) {
    state.SkipWithError("no software OpenGL context");
    return;
  }
  runFrames(state, frame);
}

}  // namespace benchgui

#endif
