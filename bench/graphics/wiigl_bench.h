// Shared by bench_wiigl's two halves: the geometry both record.
#ifndef BENCH_GRAPHICS_WIIGL_BENCH_H
#define BENCH_GRAPHICS_WIIGL_BENCH_H

#include <stdint.h>

constexpr int kBenchDraws = 1000;    // indexed draws per recording
constexpr int kBenchVertices = 24;   // vertices per draw (8 triangles)
constexpr int kBenchPools = 16;      // distinct index runs the draws cycle through
constexpr int kBenchPoolSize = 256;  // vertices in the arrays

struct BenchGeometry {
  const float* positions;   // xyz per vertex
  const uint8_t* colors;    // RGBA per vertex
  const uint16_t* indices;  // kBenchPools runs of kBenchVertices
};

bool mesaRecordStart();
void mesaRecord(const BenchGeometry& g);

#endif
