// bench_gui: one GUI page per frame through the 2D drawing functions, the GL-like device and the
// software GPU, against the same quads drawn by Mesa's OpenGL 1.x arrays on llvmpipe on the
// calling thread (LP_NUM_THREADS=0). The page: a 640 x 480 background bitmap, 60 alpha-blended
// 64 x 64 icons (12 textures) and 2,000 glyphs in 25 lines of 80 (dglDrawText); every frame is
// read back (the display copy into a frame buffer in memory; glReadPixels). Prints the ratio of
// the processor time per frame, `ratio gui-frame kalvo/mesa: R` (target R <= 1.0), and how far
// the two pages differ.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureHandle.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "../../tests/src/graphics/deviceStart.h"
#include "bench_gui_page.h"
#include "platform/memory.h"
#include "ratio_reporter.h"
#include "sdk/gx/gx.h"

namespace {

using benchgui::kH;
using benchgui::kW;
using benchgui::quad;
constexpr int kIcons = 60, kIconTextures = 12, kIconSize = 64;
constexpr int kLines = 25, kLineGlyphs = 80, kLineHeight = 18;
constexpr uint32_t kClear = 0xFF000000;
const ColorI kTextColor = {250, 240, 200, 255};

// Glyphs 7 x 12 with a coverage pattern of their own, advance 8: 80 of them fill a line.
class BenchFont : public PlatformFont {
public:
  bool isValidChar(U16 c) const override { return c >= 0x21 && c < 0x7F; }
  bool isValidChar(const char* t) const override { return isValidChar(U16(U8(*t))); }
  U32 getFontHeight() const override { return 14; }
  U32 getFontBaseLine() const override { return 12; }
  CharInfo getCharInfo(U16 c) const override {
    CharInfo r = {-1, 0, 0, 7, 12, 0, 12, 8, nullptr};
    r.pixels = new U8[7 * 12];
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 7; ++x) r.pixels[y * 7 + x] = U8(((x * 3 + y * 5 + c) % 7) * 42);
    return r;
  }
  CharInfo getCharInfo(const char* t) const override { return getCharInfo(U16(U8(*t))); }
  bool create(const char*, U32, U32) override { return true; }
};

struct Page {
  std::vector<uint32_t> background;                  // 640 x 480 texels
  std::vector<std::vector<uint32_t>> iconTexels;     // 12 of 64 x 64
  Point2I iconAt[kIcons];
  std::string lines[kLines];
};

const Page& page() {
  static Page p;
  if (!p.background.empty()) return p;
  p.background.resize(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      p.background[size_t(y) * kW + x] =
          0xFF000000u | uint32_t((x * 255 / kW) << 16) | uint32_t((y * 255 / kH) << 8) | 96u;
  p.iconTexels.resize(kIconTextures);
  for (int t = 0; t < kIconTextures; ++t) {
    std::vector<uint32_t>& icon = p.iconTexels[t];
    icon.resize(kIconSize * kIconSize);
    for (int y = 0; y < kIconSize; ++y)
      for (int x = 0; x < kIconSize; ++x) {
        // A disc fading out to its rim, coloured by the texture's number.
        const int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
        const uint32_t a = d2 >= 32 * 32 ? 0u : uint32_t(255 - d2 * 255 / (32 * 32));
        icon[size_t(y) * kIconSize + x] = a << 24 | uint32_t((t * 20) & 255) << 16 |
                                          uint32_t((x * 4) & 255) << 8 | uint32_t((255 - y * 4) & 255);
      }
  }
  for (int i = 0; i < kIcons; ++i) p.iconAt[i] = Point2I((i % 10) * 64, 20 + (i / 10) * 72);
  for (int l = 0; l < kLines; ++l)
    for (int g = 0; g < kLineGlyphs; ++g) p.lines[l] += char(0x21 + (l * 7 + g) % 94);
  return p;
}

GBitmap* bitmapOf(const std::vector<uint32_t>& texels, int w, int h) {
  GBitmap* b = new GBitmap(U32(w), U32(h), false, GBitmap::RGBA);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = texels[size_t(y) * w + x];
      U8* p = b->getAddress(x, y);
      p[0] = U8(c >> 16), p[1] = U8(c >> 8), p[2] = U8(c), p[3] = U8(c >> 24);
    }
  return b;
}

// ---- Through the device ----

struct KalvoPage {
  TextureHandle background;
  TextureHandle icons[kIconTextures];
  GFont* font = nullptr;
  void* xfb = nullptr;
};

KalvoPage& kalvoPage() {
  static KalvoPage k;
  if (k.font) return k;
  if (StringTable == nullptr) _StringTable::create();
  if (FrameAllocator::getHighWaterMark() == 0) FrameAllocator::startUp(FrameAllocator::DefaultSize);
  deviceStart();  // a 480-line frame, the page's size
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  const Page& p = page();
  k.background = TextureHandle("bench/background", bitmapOf(p.background, kW, kH), 0, true);
  for (int t = 0; t < kIconTextures; ++t) {
    char name[32];
    snprintf(name, sizeof name, "bench/icon%d", t);
    k.icons[t] = TextureHandle(name, bitmapOf(p.iconTexels[t], kIconSize, kIconSize), 0, true);
  }
  k.font = GFont::createNew(new BenchFont, "Bench", 12, 0);
  for (U16 c = 0x21; c < 0x7F; ++c) k.font->loadCharInfo(c);
  k.xfb = _wiiAllocFromMem2(kW * kH * 2, 32, __FILE__, __LINE__);
  return k;
}

// The page's draws (without the read-back).
void kalvoDraw(KalvoPage& k) {
  const Page& p = page();
  dglSetClipRect(RectI(0, 0, kW, kH));
  wiiglDisable(GL_DEPTH_TEST);
  dglClearBitmapModulation();
  dglDrawBitmap(k.background, Point2I(0, 0));
  for (int i = 0; i < kIcons; ++i) dglDrawBitmap(k.icons[i % kIconTextures], p.iconAt[i]);
  dglSetBitmapModulation(ColorF{kTextColor.red / 255.0f, kTextColor.green / 255.0f,
                                kTextColor.blue / 255.0f, 1.0f});
  for (int l = 0; l < kLines; ++l)
    dglDrawText(k.font, Point2I(0, 8 + l * kLineHeight), p.lines[l].c_str());
}

void kalvoFrame(KalvoPage& k) {
  kalvoDraw(k);
  benchgui::displayCopy(k.xfb);
}

// ---- Through Mesa ----

struct MesaPage {
  bool ready = false, failed = false;
  unsigned background = 0, icons[kIconTextures] = {}, sheet = 0;
  MesaGuiQuad backgroundQuad;
  MesaGuiQuad iconQuads[kIcons];
  std::vector<MesaGuiQuad> lineQuads[kLines];
  std::vector<uint8_t> pixels;
};

// The same quads as the device's page: the glyphs placed from the font's own records as the
// text drawing places them.
MesaPage& mesaPage() {
  static MesaPage m;
  if (m.ready || m.failed) return m;
  KalvoPage& k = kalvoPage();  // the font and its sheet
  if (!mesaGuiInit()) {
    m.failed = true;
    return m;
  }
  const Page& p = page();
  const ColorI white = {255, 255, 255, 255};
  m.background = mesaGuiTexture(p.background.data(), kW, kH, false, true);
  m.backgroundQuad = quad(0, 0, kW, kH, 0, 0, 1, 1, white);
  for (int t = 0; t < kIconTextures; ++t)
    m.icons[t] = mesaGuiTexture(p.iconTexels[t].data(), kIconSize, kIconSize, false, true);
  for (int i = 0; i < kIcons; ++i) {
    const float x = float(p.iconAt[i].x), y = float(p.iconAt[i].y);
    m.iconQuads[i] = quad(x, y, x + kIconSize, y + kIconSize, 0, 0, 1, 1, white);
  }
  const std::vector<uint32_t> alpha = benchgui::sheetTexels(k.font->getSheet(0).getBitmap());
  m.sheet = mesaGuiTexture(alpha.data(), 256, 256, true, false);
  for (int l = 0; l < kLines; ++l) {
    S32 pen = 0;
    const float top = float(8 + l * kLineHeight) + float(k.font->getBaseline());
    for (char c : p.lines[l]) {
      const PlatformFont::CharInfo& ci = k.font->getCharInfo(U16(U8(c)));
      const float x0 = float(pen + ci.originX), y0 = top - float(ci.originY);
      m.lineQuads[l].push_back(quad(x0, y0, x0 + ci.width, y0 + ci.height, ci.sheetX / 256.0f,
                                    ci.sheetY / 256.0f, (ci.sheetX + ci.width) / 256.0f,
                                    (ci.sheetY + ci.height) / 256.0f, kTextColor));
      pen += ci.advance;
    }
  }
  m.ready = true;
  return m;
}

void mesaFrame(MesaPage& m) {
  mesaGuiBegin(kClear);
  mesaGuiDraw(m.background, &m.backgroundQuad, 1);
  for (int i = 0; i < kIcons; ++i) mesaGuiDraw(m.icons[i % kIconTextures], &m.iconQuads[i], 1);
  for (int l = 0; l < kLines; ++l)
    mesaGuiDraw(m.sheet, m.lineQuads[l].data(), int(m.lineQuads[l].size()));
  mesaGuiEnd(m.pixels);
}

void BM_GuiFrameKalvo(benchmark::State& state) {
  KalvoPage& k = kalvoPage();
  benchgui::runFrames(state, [&] { kalvoFrame(k); });
}

void BM_GuiFrameMesa(benchmark::State& state) {
  MesaPage& m = mesaPage();
  benchgui::runMesaFrames(state, m.failed, [&] { mesaFrame(m); });
}

// How many pixels of the two pages differ by more than 24 in a channel (the device's page from
// its frame buffer before the display copy's clear, Mesa's read back).
void comparePages() {
  KalvoPage& k = kalvoPage();
  MesaPage& m = mesaPage();
  if (m.failed) return;
  mesaFrame(m);
  kalvoDraw(k);
  GXDrawDone();
  const long off = benchgui::pixelsOff(m.pixels, 24);
  printf("page difference kalvo/mesa: %ld of %d pixels off by more than 24\n", off, kW * kH);
  kalvoFrame(k);
}

}  // namespace

BENCHMARK(BM_GuiFrameKalvo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuiFrameMesa)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "0", 1);  // llvmpipe on the calling thread
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.ratio("ratio gui-frame kalvo/mesa", "BM_GuiFrameKalvo", "BM_GuiFrameMesa");
  comparePages();
  benchmark::Shutdown();
  return 0;
}
