#include "paintTestDisc.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/frameAllocator.h"
#include "sdk/dvd/dvd.h"

namespace {

// The fixtures (128 x 128 unless named otherwise):
//   rgba.png    RGBA: red where x < 64, green where y < 64, blue where x >= 96
//   grey.png    grey: 255 where x < 32
//   rgb.png     RGB without transparency: red where x < 64
//   small.png   RGBA 64 x 64, all red
//   mask48.png  grey 48 x 48, all 255 (square, side not a multiple of 32)
//   wide.png    grey 128 x 64
//   corner.png  RGBA: green where x >= 70 or y >= 70
//   notpng.png  text
const char* const kFixtures = R"(
import sys
sys.path.insert(0, sys.argv[1] + "/tools")
import pngWriter
d = sys.argv[2]
pngWriter.write(d + "/rgba.png", 128, 128, lambda x, y: (255 if x < 64 else 0,
                255 if y < 64 else 0, 255 if x >= 96 else 0, 255))
pngWriter.write(d + "/grey.png", 128, 128, lambda x, y: (255 if x < 32 else 0,), grey=True)
pngWriter.write(d + "/rgb.png", 128, 128, lambda x, y: (255 if x < 64 else 0, 0, 0), alpha=False)
pngWriter.write(d + "/small.png", 64, 64, lambda x, y: (255, 0, 0, 255))
pngWriter.write(d + "/mask48.png", 48, 48, lambda x, y: (255,), grey=True)
pngWriter.write(d + "/wide.png", 128, 64, lambda x, y: (255,), grey=True)
pngWriter.write(d + "/corner.png", 128, 128, lambda x, y: (0, 255 if x >= 70 or y >= 70 else 0,
                0, 255))
open(d + "/notpng.png", "w").write("not a picture")
)";

}  // namespace

PaintTestDisc::PaintTestDisc() {
  if (FrameAllocator::getHighWaterMark() == 0)  // the PNG and shape readers' scratch space
    FrameAllocator::startUp(3 * 1024 * 1024);
  char tmpl[] = "/tmp/kalvo_paint_XXXXXX";
  root = mkdtemp(tmpl);
  namespace fs = std::filesystem;
  const std::string source = KALVO_SOURCE_DIR;
  fs::create_directories(root + "/kalvo.game");
  fs::create_directories(root + "/fixtures");
  fs::copy(source + "/disc/kalvo.game/shapes", root + "/kalvo.game/shapes");
  fs::copy(source + "/disc/kalvo.game/paint", root + "/kalvo.game/paint");
  std::ofstream(root + "/fixtures.py") << kFixtures;
  const std::string cmd = "/usr/bin/python3 " + root + "/fixtures.py " + source + " " + root +
                          "/fixtures";
  ok = system(cmd.c_str()) == 0;
  saved = *hostSettings();
  HostSettings s = saved;
  snprintf(s.disc, sizeof(s.disc), "%s", root.c_str());
  hostSetSettings(&s);
  hostDvdRescan();
}

PaintTestDisc::~PaintTestDisc() {
  hostSetSettings(&saved);
  hostDvdRescan();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

PaintTestDisc& paintTestDisc() {
  static PaintTestDisc disc;
  return disc;
}
