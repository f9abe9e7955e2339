// Pixel-engine state for the Mesa reference renderer (mesaRef.h): the alpha test and blending of
// the draws that follow, given in GX terms and mapped onto OpenGL's.
#ifndef TESTS_SDK_GX_MESAPIXEL_H
#define TESTS_SDK_GX_MESAPIXEL_H

#include <stdint.h>

struct MesaPixelState {
  int alphaFunc;     // GX compare 0..7 (7: no test)
  uint8_t alphaRef;
  int blend;         // 0 off, 1 blend with src/dst, 3 subtract (dst - src)
  int src, dst;      // GX blend factors
};

// Applies the state; alpha writes stay off, so the frame buffer's alpha keeps its clear value
// (as the GPU's RGB8 EFB reads 255).
void mesaSetPixelState(const MesaPixelState& s);

#endif
