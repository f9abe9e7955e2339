// The reference renderer for the GPU's comparison tests and benchmarks: Mesa's software
// rasterizer (llvmpipe) through EGL without a window, drawing into a 640 x 528 RGBA8 + depth 24
// frame buffer object. The scene is given as GX would get it (GX projection terms, a 3x4
// position matrix, viewport in EFB pixels with y down) and converted to OpenGL's conventions:
// clip z' = 2 z + w (GX clips -w <= z <= 0), glDepthRange(near, far), y flipped, clockwise
// front faces.
#ifndef TESTS_SDK_GX_MESAREF_H
#define TESTS_SDK_GX_MESAREF_H

#include <stdint.h>

#include <vector>

struct MesaVertex {
  float pos[3];
  uint8_t color[4];
};

struct MesaScene {
  float proj[6];
  bool ortho;
  float mtx[3][4];
  float viewport[6];  // left, top, width, height, near, far
  int cull;           // 0 none, 1 front (clockwise), 2 back
  int zFunc;          // GX compare 0..7
  bool zUpdate;
};

// False (with a message on stderr) when no software GL context can be made.
bool mesaInit();
void mesaClear(uint32_t argb, uint32_t z24);
// prim: the GX primitive opcode (0x80 quads, 0x90 triangles, 0x98 strip, 0xA0 fan).
void mesaDraw(const MesaScene& s, int prim, const MesaVertex* v, int n);
// Rows top-down, 640 x 528: colour 0xAARRGGBB and 24-bit depth.
void mesaRead(std::vector<uint32_t>& color, std::vector<uint32_t>& depth);

#endif

// A textured draw: up to two texture units, each with its texture (levels of 0xAARRGGBB rows,
// level n + 1 halving both sizes) and its environment, fixed-function OpenGL 1.3.
struct MesaTexVertex {
  float pos[3];
  uint8_t color[4];
  float tex[2][2];
};
struct MesaTexUnit {
  std::vector<std::vector<uint32_t>> levels;
  int w, h;
  int minFilter, magFilter;  // GL enums
  int wrapS, wrapT;          // GL enums
  int envMode;               // GL_MODULATE, GL_REPLACE, GL_DECAL, GL_ADD, GL_COMBINE
  // GL_COMBINE: functions, sources and operands of arguments 0-2, the constant colour.
  int combineRGB, combineAlpha;
  int srcRGB[3], opRGB[3], srcAlpha[3], opAlpha[3];
  float envColor[4];
  float rgbScale;  // GL_RGB_SCALE of GL_COMBINE (0 reads 1)
  bool alphaOnly;  // uploaded as GL_ALPHA (the texels' alpha)
};
void mesaDrawTextured(const MesaScene& s, int prim, const MesaTexVertex* v, int n, const MesaTexUnit* units,
                      int nunits);

// GL feedback of a lit draw: the window-space vertices of the clipped polygons, y down like the
// EFB, z in 24-bit units, colour 0..255. One diffuse light model: ambient + sum of lights
// (diffuse colour, attenuation 1 / (k0 + k1 d + k2 d^2)), times the material.
struct MesaLight {
  float pos[3];  // eye space
  float color[3];
  float k[3];
};
struct MesaFeedbackVertex {
  float x, y, z;
  float color[4];
};
std::vector<MesaFeedbackVertex> mesaFeedbackLit(const MesaScene& s, const float ambient[4], const float material[4],
                                                const MesaLight* lights, int nlights, int prim,
                                                const float (*pos)[3], const float (*nrm)[3], int n);
