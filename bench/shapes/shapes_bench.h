// The two halves of bench_shapes: the engine's frame (shapes_bench.cpp) and Mesa's frame of the
// same triangles (shapes_bench_mesa.cpp, apart because the GL headers define the names the
// device's enums use).
#ifndef KALVO_BENCH_SHAPES_SHAPES_BENCH_H
#define KALVO_BENCH_SHAPES_SHAPES_BENCH_H

#include <stdint.h>

#include <vector>

// One mesh of detail 0: positions and normals (3 floats a vertex), coordinates (2), and the
// triangle indices of each of its materials.
struct MesaBenchMesh {
  std::vector<float> positions, normals, coords;
  std::vector<std::vector<uint16_t>> indicesByMaterial;
};

// One draw: a mesh at a modelview (column-major, as GL loads it).
struct MesaBenchDraw {
  int mesh;
  float modelview[16];
};

// Compiles one GL 1.x display list per mesh and material; false without a software GL.
bool mesaBenchStart(const std::vector<MesaBenchMesh>& meshes);
// One frame: clear, the states of a shape draw (depth test, culling, lighting with one
// directional light, a texture replacing), every draw's lists, glFinish.
void mesaBenchFrame(const float projection[16], const std::vector<MesaBenchDraw>& draws);

#endif
