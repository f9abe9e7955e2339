// Test support for the bitmap tests: the engine basics and the temporary folder of the zip tests,
// Debian's Python (for Pillow), and helpers that run a reader or writer on bytes through a
// MemStream.
#ifndef KALVO_TESTS_GRAPHICS_BITMAPFIXTURE_H
#define KALVO_TESTS_GRAPHICS_BITMAPFIXTURE_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../core/zip/zipFixture.h"
#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "graphics/gBitmap.h"
#include "console/console.h"
#include "graphics/textureManager.h"

// Debian's Python 3 (the one Pillow is installed for), chosen by the build.
#ifndef KALVO_TEST_PYTHON
#define KALVO_TEST_PYTHON "python3"
#endif

namespace btest {

using ztest::startEngineBasics;
// A fresh folder under /tmp where tools make fixtures (the zip tests' folder helper).
using TempDir = ztest::TempDisc;

// Runs a Python 3 program (given as text) inside the folder with Debian's Python; its status.
inline int python(const TempDir& dir, const std::string& program) {
  dir.write(".prog.py", program);
  std::string cmd = KALVO_TEST_PYTHON;
  cmd += " .prog.py";
  const int rc = dir.run(cmd);
  std::filesystem::remove(dir.path(".prog.py"));
  return rc;
}

typedef bool (GBitmap::*Reader)(Stream&);

// Runs a reader on bytes.
inline bool readBytes(GBitmap& bitmap, Reader reader, const std::string& bytes) {
  std::string copy = bytes;
  MemStream stream(U32(copy.size()), copy.data(), true, false);
  return (bitmap.*reader)(stream);
}

// What a writer produced into a large memory stream; empty when it failed.
template <class Fn>
std::string writeBytes(Fn write, U32 capacity = 16u << 20) {
  std::vector<char> buffer(capacity);
  MemStream stream(capacity, buffer.data());
  if (!write(stream))
    return std::string();
  return std::string(buffer.data(), stream.getPosition());
}

// The getColor result of every pixel of level 0, as r g b a bytes, row by row.
inline std::string pixelsOf(const GBitmap& bitmap) {
  std::string out;
  for (U32 y = 0; y < bitmap.getHeight(); y++)
    for (U32 x = 0; x < bitmap.getWidth(); x++) {
      ColorI c = {};
      if (!bitmap.getColor(x, y, c))
        return "getColor failed at " + std::to_string(x) + "," + std::to_string(y);
      out += char(c.red);
      out += char(c.green);
      out += char(c.blue);
      out += char(c.alpha);
    }
  return out;
}

inline const char* formatName(U32 format) {
  static const char* const names[] = {"Palettized", "Intensity", "RGB",       "RGBA",      "Alpha",
                                      "RGB565",     "RGB5551",   "Luminance", "WiiTexture"};
  return format < 9 ? names[format] : "?";
}

// A suite over the engine's basics, the console and the texture manager (font sheets and
// bitmaps drawn by the tests are textures of the manager, as in the program).
class TextureSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    startEngineBasics();
    Con::init();
    if (!TextureManager::smTextureManagerActive) TextureManager::create();
  }
  static void TearDownTestSuite() { Con::shutdown(); }
};

}  // namespace btest

#endif
