// Golden pictures of whole frames: the frame buffer read back as RGB, and compared with a PNG
// kept in the source tree (or, with KALVO_WRITE_GOLDEN set, written there to be looked at and
// committed). Pixels count as off when a channel differs by more than `tolerance`.
#ifndef KALVO_TESTS_GRAPHICS_GOLDENFRAME_H
#define KALVO_TESTS_GRAPHICS_GOLDENFRAME_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memStream.h"
#include "graphics/gBitmap.h"
#include "sdk/gx/gx.h"

namespace golden {

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

// The 640 x 480 frame buffer as an RGB bitmap (the frame's alpha left out).
inline GBitmap* frame() {
  GBitmap* shot = new GBitmap(640, 480, false, GBitmap::RGB);
  for (U32 y = 0; y < 480; ++y)
    for (U32 x = 0; x < 640; ++x) {
      u32 c = 0;
      GXPeekARGB(u16(x), u16(y), &c);
      U8* p = shot->getAddress(x, y);
      p[0] = U8(c >> 16), p[1] = U8(c >> 8), p[2] = U8(c);
    }
  return shot;
}

struct Result {
  bool written = false;  // KALVO_WRITE_GOLDEN: the picture was written, nothing compared
  bool readable = false;
  U32 off = 0, firstX = 0, firstY = 0;
};

// Compares `shot` with the PNG at `path`, or writes it there under KALVO_WRITE_GOLDEN.
inline Result compare(const GBitmap& shot, const std::string& path, int tolerance) {
  Result r;
  if (getenv("KALVO_WRITE_GOLDEN")) {
    std::vector<U8> buffer(4 << 20);
    MemStream out(U32(buffer.size()), buffer.data(), false, true);
    if (shot.writePNG(out))
      std::ofstream(path, std::ios::binary).write((const char*)buffer.data(), out.getPosition());
    r.written = true;
    return r;
  }
  std::string bytes = readFile(path);
  MemStream in(U32(bytes.size()), bytes.data(), true, false);
  GBitmap want;
  r.readable = want.readPNG(in) && want.getWidth() == shot.getWidth() &&
               want.getHeight() == shot.getHeight();
  if (!r.readable)
    return r;
  for (U32 y = 0; y < shot.getHeight(); ++y)
    for (U32 x = 0; x < shot.getWidth(); ++x) {
      const U8* a = shot.getAddress(x, y);
      const U8* b = want.getAddress(x, y);
      bool differs = false;
      for (int k = 0; k < 3; ++k) differs |= abs(int(a[k]) - int(b[k])) > tolerance;
      if (differs && r.off++ == 0)
        r.firstX = x, r.firstY = y;
    }
  return r;
}

}  // namespace golden

#endif
