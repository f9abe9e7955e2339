// Test support for the bitmap tests: the engine basics they need (string table, frame allocator,
// resource manager with the bitmap constructors), a temporary folder where real tools make
// fixtures, and helpers that run a reader on bytes through a MemStream.
#ifndef KALVO_TESTS_GRAPHICS_BITMAPFIXTURE_H
#define KALVO_TESTS_GRAPHICS_BITMAPFIXTURE_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "graphics/gBitmap.h"

// Debian's Python 3 (the one Pillow is installed for), chosen by the build.
#ifndef KALVO_TEST_PYTHON
#define KALVO_TEST_PYTHON "python3"
#endif

namespace btest {

inline void startEngineBasics() {
  if (StringTable == nullptr)
    _StringTable::create();
  if (FrameAllocator::getHighWaterMark() == 0)
    FrameAllocator::startUp(FrameAllocator::DefaultSize);
}

// A fresh folder under /tmp, removed with the object.
class TempDir {
public:
  std::string root;
  TempDir() {
    char tmpl[] = "/tmp/kalvo_bitmap_XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string path(const std::string& rel) const { return root + "/" + rel; }
  void write(const std::string& rel, const std::string& data) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << data;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs a shell command inside the folder; its exit status.
  int run(const std::string& cmd) const {
    const std::string full = "cd '" + root + "' && " + cmd + " >/dev/null 2>&1";
    return system(full.c_str());
  }
  // Runs a command inside the folder; its standard output.
  std::string capture(const std::string& cmd) const {
    const std::string full = "cd '" + root + "' && " + cmd;
    std::string out;
    if (FILE* p = popen(full.c_str(), "r")) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
      pclose(p);
    }
    return out;
  }
  int python(const std::string& program) const {
    write(".prog.py", program);
    std::string cmd = KALVO_TEST_PYTHON;
    cmd += " .prog.py";
    const int rc = run(cmd);
    std::filesystem::remove(path(".prog.py"));
    return rc;
  }
};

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

}  // namespace btest

#endif
