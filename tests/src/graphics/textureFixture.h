// Test support of the texture manager, chunked texture and material list tests: the device
// started, a disc with pictures that Pillow and ImageMagick make at test time, the resource
// manager over it, the console (for script functions and preference variables) and a fresh
// texture manager for each test. The manager's device textures are observed through the
// device's own records (wiiglTextureOf).
#ifndef KALVO_TESTS_GRAPHICS_TEXTUREFIXTURE_H
#define KALVO_TESTS_GRAPHICS_TEXTUREFIXTURE_H

#include <string>
#include <vector>

#include "bitmapFixture.h"
#include "console/console.h"
#include "deviceTestUtil.h"
#include "graphics/chunkedTexture.h"
#include "graphics/materialList.h"
#include "graphics/textureManager.h"

namespace ttest {

// The pictures on the test disc (under tm/), written by Debian's Python with Pillow, and the
// JPEG alpha companions by ImageMagick.
inline const char* fixtureProgram() {
  return R"PY(
import os, struct, subprocess
from PIL import Image

def mk(p):
    os.makedirs(os.path.dirname(p), exist_ok=True)
    return p

def grad(w, h, k=0):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 7 + y + k) % 256, (y * 5 + k) % 256, (x * 3 + y * 2) % 256)
                for y in range(h) for x in range(w)])
    return im

grad(4, 2).save(mk("tm/ui/logo.png"))
grad(4, 2).save(mk("tm/a/b/tex.png"))
grad(16, 16).save(mk("tm/order.jpg"), quality=95)
grad(8, 8).save(mk("tm/order.png"))
grad(16, 16).save(mk("tm/both.jpg"), quality=95)
grad(640, 480, 3).save(mk("tm/chunk/wide.png"))
grad(257, 1).save(mk("tm/chunk/thin.png"))
grad(256, 256).save(mk("tm/chunk/square.png"))
Image.new("RGB", (8, 8), (10, 20, 30)).save(mk("tm/k1.png"))
Image.new("RGB", (8, 8), (200, 100, 50)).save(mk("tm/data/shapes/rock.png"))

# RGB pictures with grey companions: the same size (merged) and another size (ignored).
def magick(*args):
    subprocess.run(["convert"] + list(args), check=True)
magick("-size", "16x16", "xc:rgb(200,100,50)", "-quality", "95", mk("tm/x.jpg"))
magick("-size", "16x16", "xc:gray(40%)", "-colorspace", "Gray", "-type", "Grayscale",
       "-quality", "95", "tm/x.alpha.jpg")
magick("-size", "16x16", "xc:rgb(200,100,50)", "-quality", "95", "tm/y.jpg")
magick("-size", "8x8", "xc:gray(40%)", "-colorspace", "Gray", "-type", "Grayscale",
       "tm/y.alpha.jpg")

# A console texture file: one RGB565 image, 8 x 4, no mip-map filter (maxLOD 0).
def tpl(width, height, fmt=4, min_filter=1, max_lod=0):
    out = bytearray(0x80)
    struct.pack_into(">III", out, 0, 0x0020AF30, 1, 0x0C)
    struct.pack_into(">II", out, 0x0C, 0x20, 0)
    struct.pack_into(">HHIIIIIIfBBBB", out, 0x20, height, width, fmt, 0x40, 0, 0, min_filter, 1,
                     0.0, 0, 0, max_lod, 0)
    for i in range(0x40, 0x80, 2):
        struct.pack_into(">H", out, i, 0xF800)
    return bytes(out)
open(mk("tm/both.tpl"), "wb").write(tpl(8, 4))
open(mk("tm/sky.dml"), "wb").write(b"sky_fr\r\nsky_bk\r\n\r\nafter\r\n")
)PY";
}

// Every line the console printed while a tap was installed.
inline std::vector<std::string>& printed() {
  static std::vector<std::string> lines;
  return lines;
}
inline void tapOn() {
  printed().clear();
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) { printed().push_back(line); });
}
inline void tapOff() { Con::setPrintTap(nullptr); }
inline bool printedLine(const std::string& line) {
  for (const std::string& l : printed())
    if (l == line)
      return true;
  return false;
}

class Textures : public ::testing::Test {
protected:
  static btest::TempDir* disc;
  static void SetUpTestSuite() {
    btest::startEngineBasics();
    deviceReset();
    disc = new btest::TempDir;
    ASSERT_EQ(btest::python(*disc, fixtureProgram()), 0) << "fixtures";
    disc->mount();
    Con::init();
  }
  static void TearDownTestSuite() {
    Con::shutdown();
    delete disc;
  }
  void SetUp() override {
    ResManager::create();
    registerBitmapResourceConstructors();
    registerMaterialListResourceConstructor();
    ResourceManager->searchPath("tm");
    TextureManager::create();
    TextureManager::setMipReduction(0);
    TextureManager::setSkyMipReduction(0);
    TextureManager::setInteriorMipReduction(0);
    gDGLRender = true;
  }
  void TearDown() override {
    tapOff();
    Con::setBoolVariable("$pref::OpenGL::textureTrilinear", false);
    TextureManager::destroy();
    ResManager::destroy();
    gDGLRender = true;
  }
};
inline btest::TempDir* Textures::disc = nullptr;

// The device record of a texture name (null when it is no live texture).
inline const TWiiglTexture* dev(U32 name) { return wiiglTextureOf(name); }

// An RGB bitmap of one byte value, one level.
inline GBitmap* filled(U32 w, U32 h, U8 value, GBitmap::BitmapFormat format = GBitmap::RGB) {
  GBitmap* b = new GBitmap(w, h, false, format);
  memset(b->getWritableBits(), value, size_t(w) * h * b->getBytesPerPixel());
  return b;
}

// The number of records in the manager's list.
inline U32 recordCount() {
  U32 n = 0;
  for (TextureObject* t = TextureDictionary::smTOList; t; t = t->next)
    n++;
  return n;
}

}  // namespace ttest

#endif
