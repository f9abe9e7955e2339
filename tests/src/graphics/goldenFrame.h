// Golden pictures of whole frames: the frame buffer read back as RGB and compared exactly with a
// PNG kept in the source tree. The renderer is bit-exact, so any differing pixel is a change of
// output: either a fault, or an intended change after which the goldens are remade
// (tools/remakeGoldens.sh, or KALVO_WRITE_GOLDEN=1 for one test) and looked at before committing.
//
// The PNGs are read and written with libpng directly, never with the engine's own bitmap code,
// so a fault in the engine's PNG reader cannot hide a changed frame. On a mismatch the frame as
// drawn is written into the test's build folder as NAME.actual.png for a person to compare.
#ifndef KALVO_TESTS_GRAPHICS_GOLDENFRAME_H
#define KALVO_TESTS_GRAPHICS_GOLDENFRAME_H

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/types.h"
#include "sdk/gx/gx.h"

namespace golden {

inline std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

// An RGB picture, rows top-down, 3 bytes a pixel.
struct Picture {
  U32 width = 0, height = 0;
  std::vector<U8> rgb;
  const U8* at(U32 x, U32 y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The 640 x 480 frame buffer as RGB (the frame's alpha left out).
inline Picture frame() {
  Picture shot;
  shot.width = 640;
  shot.height = 480;
  shot.rgb.resize(size_t(640) * 480 * 3);
  for (U32 y = 0; y < 480; ++y)
    for (U32 x = 0; x < 640; ++x) {
      u32 c = 0;
      GXPeekARGB(u16(x), u16(y), &c);
      U8* p = &shot.rgb[(size_t(y) * 640 + x) * 3];
      p[0] = U8(c >> 16), p[1] = U8(c >> 8), p[2] = U8(c);
    }
  return shot;
}

// Reads any PNG as 8-bit RGB; false (and a reason in `error`) when it cannot.
inline bool readPng(const std::string& path, Picture* out, std::string* error) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  out->width = image.width;
  out->height = image.height;
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    *error = image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

inline bool writePng(const std::string& path, const Picture& picture) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

struct Result {
  bool written = false;  // KALVO_WRITE_GOLDEN: the picture was written, nothing compared
  ::testing::AssertionResult match = ::testing::AssertionSuccess();
};

// Compares `shot` exactly with the PNG at `goldenPath`, or writes it there under
// KALVO_WRITE_GOLDEN. A mismatch names the first differing pixel (row by row from the top-left)
// and writes the shot to `actualPath`.
inline Result compare(const Picture& shot, const std::string& goldenPath,
                      const std::string& actualPath) {
  Result r;
  if (getenv("KALVO_WRITE_GOLDEN")) {
    r.written = true;
    if (!writePng(goldenPath, shot))
      r.match = ::testing::AssertionFailure() << "cannot write " << goldenPath;
    return r;
  }
  Picture want;
  std::string error;
  if (!readPng(goldenPath, &want, &error)) {
    r.match = ::testing::AssertionFailure() << goldenPath << ": cannot be read (" << error << ")";
    return r;
  }
  // Where a person finds the frame drawn (written only on a mismatch).
  auto drawn = [&] {
    return (writePng(actualPath, shot) ? "; the frame drawn is in "
                                       : "; the frame drawn could not be written to ") +
           actualPath;
  };
  if (want.width != shot.width || want.height != shot.height) {
    r.match = ::testing::AssertionFailure()
              << goldenPath << ": expected " << want.width << " x " << want.height << ", got "
              << shot.width << " x " << shot.height << drawn();
    return r;
  }
  U32 off = 0, firstX = 0, firstY = 0;
  for (U32 y = 0; y < shot.height; ++y)
    for (U32 x = 0; x < shot.width; ++x)
      if (memcmp(shot.at(x, y), want.at(x, y), 3) != 0 && off++ == 0)
        firstX = x, firstY = y;
  if (off == 0) {
    remove(actualPath.c_str());  // a picture left by an earlier failure
    return r;
  }
  const U8* a = shot.at(firstX, firstY);
  const U8* b = want.at(firstX, firstY);
  r.match = ::testing::AssertionFailure()
            << goldenPath << ": " << off << " of " << shot.width * shot.height
            << " pixels differ; the first at (" << firstX << ", "
            << firstY << "): expected RGB (" << int(b[0]) << ", " << int(b[1]) << ", " << int(b[2])
            << "), got (" << int(a[0]) << ", " << int(a[1]) << ", " << int(a[2]) << ")" << drawn()
            << "; after an intended change remake the goldens with "
            << "tools/remakeGoldens.sh and look at them";
  return r;
}

}  // namespace golden

#endif
