// Shared by bench_texels' two halves: the picture both convert.
#ifndef BENCH_GRAPHICS_TEXEL_BENCH_H
#define BENCH_GRAPHICS_TEXEL_BENCH_H

#include <stdint.h>

constexpr int kTexelSide = 1024;

// The generated 1024 x 1024 picture, RGBA8 rows (arena memory, made once).
const uint8_t* texelPicture();

bool mesaTexelsStart();
// glTexImage2D of the picture into GL_RGB5, GL_RGBA4, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE8 and
// GL_RGBA8, then glFinish.
void mesaTexels(const uint8_t* rgba);

#endif
