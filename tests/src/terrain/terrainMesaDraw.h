// The terrain comparison's Mesa side (test-only): recorded terrain primitives drawn by llvmpipe
// (tests/sdk/gx/mesaRef.h's context) with fixed-function OpenGL 1.3. Kept apart from the engine's
// headers, whose GL names clash with Mesa's macros.
#ifndef KALVO_TESTS_TERRAIN_TERRAINMESADRAW_H
#define KALVO_TESTS_TERRAIN_TERRAINMESADRAW_H

#include <stdint.h>

#include <vector>

// One vertex: clip-space position (already through the device's matrices), unit 0's s, t (the
// square texture) and unit 1's (the fog texture).
struct TerrainMesaVertex {
  float clip[4];
  float st[2];
  float fog[2];
};

// A texture: levels of 0xAARRGGBB rows (level n + 1 halves both sides), its filters and wraps as
// GL enums.
struct TerrainMesaTexture {
  std::vector<std::vector<uint32_t>> levels;
  int w, h;
  int minFilter, magFilter, wrapS, wrapT;
};

// Clears colour (0xAARRGGBB) and depth, and sets the view: the top `height` rows of the 640 x 528
// buffer, clockwise front faces culled at the back, depth test LEQUAL.
void terrainMesaBegin(uint32_t clearArgb, int width, int height);
// Uploads a texture; its GL name.
unsigned terrainMesaTexture(const TerrainMesaTexture& t);
void terrainMesaDeleteTextures();
// A fan (true) or a triangle list: unit 0 the square texture with GL_REPLACE, unit 1 the fog
// texture with GL_DECAL (0: unit 1 off).
void terrainMesaDraw(bool fan, const TerrainMesaVertex* v, int n, unsigned square, unsigned fog);

#endif
