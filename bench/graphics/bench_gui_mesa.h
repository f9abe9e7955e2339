// A GUI page drawn by Mesa's OpenGL 1.x on llvmpipe, as the benchmarks' peer of the 2D drawing:
// textured quads from client arrays in a 640 x 480 window-pixel frame (top-left origin, y down),
// source-alpha blending, GL_MODULATE by each vertex's colour, then the frame read back with
// glReadPixels. Bench-only (the program never links Mesa); the GL headers stay inside
// bench_gui_mesa.cpp because they define names the engine's device also uses.
//
// The context is the test helper's (tests/sdk/gx/mesaRef.h): EGL without a window and a
// 640 x 528 frame buffer object; the page uses its top 480 lines. Set LP_NUM_THREADS before
// mesaGuiInit to choose llvmpipe's threads (0: all on the calling thread).
#ifndef BENCH_GRAPHICS_BENCH_GUI_MESA_H
#define BENCH_GRAPHICS_BENCH_GUI_MESA_H

#include <stdint.h>

#include <vector>

// One textured quad: window pixels (x0, y0) top-left to (x1, y1) bottom-right, texture
// coordinates (s0, t0) at the top-left and (s1, t1) at the bottom-right, RGBA colour.
struct MesaGuiQuad {
  float x0, y0, x1, y1;
  float s0, t0, s1, t1;
  uint8_t color[4];
};

// False (with a message on stderr) when no software GL context can be made.
bool mesaGuiInit();
// A texture from w x h texels 0xAARRGGBB (rows top-down); alphaOnly uploads only the alpha as
// GL_ALPHA (a glyph sheet). Linear or nearest filtering, clamped. Returns the GL name.
unsigned mesaGuiTexture(const uint32_t* argb, int w, int h, bool alphaOnly, bool linear);
// Starts a page: clears to argb, sets the window-pixel projection, blending and the arrays.
void mesaGuiBegin(uint32_t argb);
// n quads of one texture in one glDrawArrays.
void mesaGuiDraw(unsigned texture, const MesaGuiQuad* quads, int n);
// Ends the page: waits for it and reads the 640 x 480 frame into pixels (GL_RGBA bytes, bottom
// row first).
void mesaGuiEnd(std::vector<uint8_t>& pixels);

#endif
