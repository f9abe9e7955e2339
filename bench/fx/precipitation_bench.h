// The two halves of bench_precipitation: the engine's frame (precipitation_bench.cpp) and Mesa's
// drawing of the same quads (precipitation_bench_mesa.cpp, the only file that sees OpenGL).
#ifndef KALVO_BENCH_FX_PRECIPITATION_BENCH_H
#define KALVO_BENCH_FX_PRECIPITATION_BENCH_H

#include <stdint.h>

#include <vector>

// One drop's quad as the engine draws it: four corners and their atlas coordinates.
struct MesaDropQuad {
  float corner[4][3];
  float uv[4][2];
};

// False when no software GL context can be made. `texels`: 64 x 64 0xAARRGGBB, rows top-down.
bool mesaPrecipStart(const std::vector<uint32_t>& texels);
// One frame: clear, the engine's projection and view (column-major), blending with source alpha
// and one minus source alpha without depth writes, every quad white, glFinish.
void mesaPrecipFrame(const float projection[16], const float modelview[16],
                     const std::vector<MesaDropQuad>& quads);

#endif
