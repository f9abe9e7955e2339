// The two halves of bench_particles: the engine's frame (particles_bench.cpp) and Mesa's drawing
// of the same quads (particles_bench_mesa.cpp, the only file that sees OpenGL).
#ifndef KALVO_BENCH_FX_PARTICLES_BENCH_H
#define KALVO_BENCH_FX_PARTICLES_BENCH_H

#include <stdint.h>

#include <vector>

// One camera-facing quad: its centre, half size and colour (0..1), as the engine draws it.
struct MesaParticle {
  float pos[3];
  float half;
  float color[4];
};

// False when no software GL context can be made. `texels`: 64 x 64 0xAARRGGBB, rows top-down.
bool mesaParticlesStart(const std::vector<uint32_t>& texels);
// One frame: clear, the engine's projection (column-major), additive blending without depth
// writes, every quad in the x-z plane of the camera looking along +y, glFinish.
void mesaParticlesFrame(const float projection[16], const std::vector<MesaParticle>& quads);

#endif
