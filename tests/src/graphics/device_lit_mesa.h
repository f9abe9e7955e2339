// Lit vertex colours from Mesa's fixed-function lighting (device_lit_mesa.cpp).
#ifndef TESTS_SRC_GRAPHICS_DEVICE_LIT_MESA_H
#define TESTS_SRC_GRAPHICS_DEVICE_LIT_MESA_H

struct MesaLitScene {
  float modelAmbient[4], matAmbient[4], matDiffuse[4];
  int lights;
  float dir[8][4];  // w = 0: directional, eye space
  float diffuse[8][4], ambient[8][4];
};

// The colour (0..255 per component) of each eye-space normal; false without a software GL.
bool mesaLitColors(const MesaLitScene& s, const float (*nrm)[3], int count, float (*out)[4]);

#endif
