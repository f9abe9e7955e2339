// Test support: how close the engine's frame is to Mesa's drawing of the same scene.
#ifndef TESTS_SRC_SCENE_MESAPSNR_H
#define TESTS_SRC_SCENE_MESAPSNR_H

#include <math.h>
#include <stdint.h>

#include <vector>

#include "../graphics/goldenFrame.h"

// The peak signal-to-noise ratio in dB (99 for identical frames) of the engine's 640 x 480 RGB
// frame against Mesa's colour buffer rows (0xAARRGGBB, 640 a row) over all three channels;
// `each` sees every engine pixel (its RGB bytes) on the way.
template <class F>
double psnrAgainstMesa(const golden::Picture& engine, const std::vector<uint32_t>& color, F each) {
  double sum = 0;
  for (U32 y = 0; y < 480; y++)
    for (U32 x = 0; x < 640; x++) {
      const U8* e = engine.at(x, y);
      const uint32_t m = color[size_t(y) * 640 + x];
      const S32 d[3] = {S32(e[0]) - S32((m >> 16) & 255), S32(e[1]) - S32((m >> 8) & 255),
                        S32(e[2]) - S32(m & 255)};
      sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      each(e);
    }
  const double mse = sum / (640.0 * 480.0 * 3.0);
  return mse == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / mse);
}

#endif  // TESTS_SRC_SCENE_MESAPSNR_H
