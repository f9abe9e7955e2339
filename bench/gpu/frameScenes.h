// The two frames of the GPU frame benchmark (bench_gpu), drawn by the software GPU through GX and,
// for comparison, by an OpenGL 1.x context (the test helper's llvmpipe):
//   GUI: a 640 x 480 RGB565 background (bilinear), 60 blended 64 x 64 RGB5A3 icons (bilinear, 12
//        textures, one draw each), 2,000 I4 glyph quads of 8 x 12 pixels (nearest, modulated by
//        the string's colour and blended; one draw per string of 40).
//   3D:  4 spheres of 1,600 triangles each (6,400), lit by one positional light, textured with a
//        256 x 256 RGB565 mip chain (trilinear, repeating), back faces culled, depth LEQUAL.
//   Multistage: a light-mapped floor (a 16 x 16 grid of quads as 512 triangles: a 256 x 256 RGB565
//        mip chain, trilinear and repeating, times the vertex colour, then times a 64 x 64 RGB565
//        light map, bilinear and clamped, on its own coordinates: two stages) under 4 lit
//        spheres (as in 3D, 6,400 triangles: texture x lit colour, then a 128 x 128 RGB565
//        environment map on coordinates generated from the normals blended in by a constant,
//        then tinted by a second constant: three stages), linear fog by depth over both.
// Each frame ends in a display copy into a YUV frame buffer (GX) or glReadPixels (OpenGL).
// The vertex layout is the graphics layer's immediate-mode block: position xyz f32, then colour
// RGBA8 (unlit) or normal xyz f32 (lit), then s t f32; vertex format 0. The scene data is made
// once; a frame only sends it.
#ifndef BENCH_GPU_FRAMESCENES_H
#define BENCH_GPU_FRAMESCENES_H

#include <stdint.h>

#include <vector>

constexpr int kFrameW = 640, kFrameH = 480;

// A texture as both sides take it: levels of 0xAARRGGBB texels (the format's exact expansion),
// and for GX its tiles in arena memory (allocated at makeFrameAssets).
struct FrameTexture {
  uint32_t fmt;  // GX texture format number
  uint32_t w, h;
  std::vector<std::vector<uint32_t>> levels;
  void* tiles;
};

struct GuiVertex {
  float pos[3];
  uint8_t color[4];
  float tex[2];
};
struct LitVertex {
  float pos[3];
  float nrm[3];
  float tex[2];
};

struct FloorVertex {
  float pos[3];
  uint8_t color[4];
  float tex[2];    // the floor's texture (repeating)
  float light[2];  // the light map (0..1 across the floor)
};

struct FrameAssets {
  FrameTexture background, font;
  FrameTexture icons[12];
  FrameTexture sphereTex[4];
  // GUI draws in order: one background quad, 60 icon quads (icon i uses texture i % 12), 50
  // strings of 40 glyph quads. Quads as 4 vertices.
  std::vector<GuiVertex> backgroundQuad, iconQuads, glyphQuads;
  // Spheres in model space (triangles), each placed by its translation in view space.
  std::vector<LitVertex> sphere;
  float sphereAt[4][3];
  // Multistage: the floor's texture and light map, the spheres' environment map; the floor as
  // triangles.
  FrameTexture floorTex, lightMap, envMap;
  std::vector<FloorVertex> floor;
};

// Builds the textures (tiles in the arenas when withTiles) and vertices.
const FrameAssets& makeFrameAssets(bool withTiles);

// GX: starts GX on a FIFO in the arenas (once) and draws one frame, ending in GXCopyDisp into
// an arena XFB with clear. Returns after the GPU has run the frame.
void gxFrameGui(const FrameAssets& a);
void gxFrame3d(const FrameAssets& a);
void gxFrameMultistage(const FrameAssets& a);
// The XFB the frames are copied into (YUV 4:2:2, kFrameW x kFrameH, 2 kFrameW bytes a line).
const void* gxFrameXfb();

// OpenGL: the current context draws the same frame into its frame buffer (at least 640 x 480)
// (fbHeight lines; the frame is its top 480) and reads it back (GL_RGBA bytes, bottom row first) into `pixels`.
void glFrameSetup(const FrameAssets& a, int fbHeight);
void glFrameGui(const FrameAssets& a, std::vector<uint8_t>& pixels);
void glFrame3d(const FrameAssets& a, std::vector<uint8_t>& pixels);
void glFrameMultistage(const FrameAssets& a, std::vector<uint8_t>& pixels);

#endif
