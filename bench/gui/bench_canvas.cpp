// bench_canvas: one full-canvas GUI frame of 70 controls with text (a content screen, 20 push
// buttons with filled borders, 20 text lines, the demo disc's logo bitmap, 8 bordered boxes, 20
// wave-animated logos pulsing in alpha, grey level and scale on the real clock)
// through GuiCanvas::renderFrame, the 2D drawing functions, the GL-like device and the software
// GPU, down to the display copy; against the same frame's quads and glyphs drawn by Mesa's
// OpenGL 1.x arrays on llvmpipe on the calling thread (LP_NUM_THREADS=0, bench_gui's harness).
// The controls are made by script over the demo disc (its fonts and logo). Prints
// `canvas-frame fps: N (target 240)` and `ratio canvas-frame kalvo/mesa: R` (processor time,
// target R <= 1.0).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "../../tests/src/graphics/deviceStart.h"
#include "../graphics/bench_gui_page.h"
#include "benchGuiEngine.h"
#include "../graphics/ratio_reporter.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/frameAllocator.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "gui/guiBitmapExCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiControl.h"
#include "platform/memory.h"
#include "sdk/gx/gx.h"
#include "sdk/dvd/dvd.h"
#include "sdk/host/host.h"

namespace {

using benchgui::kH;
using benchgui::kW;
using benchgui::quad;
constexpr int kButtons = 20, kTexts = 20, kBoxes = 8, kWaves = 20;

// The wave-animated logos: 24 x 24 in a row between the text lines and the boxes.
RectI waveRect(int i) { return RectI(10 + i * 31, 422, 24, 24); }

// The frame's controls, made by script. Positions are the layout's pixels (a 480-line frame).
std::string screenScript() {
  std::string s =
      "$GUI::fontCacheDirectory = \"fonts\";"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Sans\"; fontSize = 14;"
      "  fontColor = \"240 240 240 255\"; };"
      "new GuiControlProfile(BenchScreen) { opaque = true; fillColor = \"24 40 72 255\"; };"
      "new GuiControlProfile(BenchButton) { fontType = \"Kalvo Sans\"; fontSize = 16; border = 1;"
      "  justify = \"center\"; fontColor = \"230 230 230 255\"; fillColor = \"50 70 110 255\";"
      "  borderColor = \"150 170 210 255\"; };"
      "new GuiControlProfile(BenchBox) { opaque = true; fillColor = \"90 40 40 255\"; border = 1;"
      "  borderColor = \"250 200 60 255\"; };"
      "new GuiControl(BenchRoot) { profile = BenchScreen; extent = \"640 480\";";
  char line[640];
  for (int i = 0; i < kButtons; i++) {
    snprintf(line, sizeof line,
             "new GuiButtonCtrl() { profile = BenchButton; position = \"%d %d\"; extent = \"115 30\";"
             " text = \"Button %02d\"; };",
             10 + (i % 4) * 125, 10 + (i / 4) * 40, i);
    s += line;
  }
  for (int i = 0; i < kTexts; i++) {
    snprintf(line, sizeof line,
             "new GuiTextCtrl() { position = \"%d %d\"; extent = \"300 20\";"
             " text = \"Line %02d: the quick brown fox jumps\"; };",
             10 + (i % 2) * 320, 220 + (i / 2) * 22, i);
    s += line;
  }
  s += "new GuiBitmapCtrl() { position = \"505 10\"; extent = \"128 128\"; bitmap = \"demo/logo\"; };";
  for (int i = 0; i < kBoxes; i++) {
    snprintf(line, sizeof line,
             "new GuiControl() { profile = BenchBox; position = \"%d 450\"; extent = \"70 20\"; };",
             10 + i * 78);
    s += line;
  }
  // Scales stay at most 1, so every quad lies inside its control and Mesa can draw it unclipped.
  for (int i = 0; i < kWaves; i++) {
    snprintf(line, sizeof line,
             "new GuiBitmapFxCtrl(BenchWave%d) { position = \"%d %d\"; extent = \"24 24\";"
             " bitmap = \"demo/logo_n.png\"; AlphaFunction = \"Sin\"; AlphaBase = 0.6;"
             " AlphaAmplitude = 1; AlphaFrequency = 0.5; AlphaPhase = %.2f;"
             " ColorFunction = \"Triangle\"; ColorBase = 0.7; ColorAmplitude = 1;"
             " ColorFrequency = 0.25; ScaleXFunction = \"Sin\"; ScaleXBase = 0.8;"
             " ScaleXAmplitude = 1; ScaleXFrequency = 0.5; ScaleYFunction = \"Sin\";"
             " ScaleYBase = 0.8; ScaleYAmplitude = 1; ScaleYFrequency = 0.5; };",
             i, waveRect(i).point.x, waveRect(i).point.y, i * 0.05);
    s += line;
  }
  return s + "};";
}

struct KalvoFrame {
  bool ready = false;
  GuiCanvas* canvas = nullptr;
  void* xfb = nullptr;
};

KalvoFrame& kalvoFrame() {
  static KalvoFrame k;
  if (k.ready) return k;
  benchGuiStartEngine();
  Con::evaluate(screenScript().c_str());
  k.canvas = new GuiCanvas;
  Canvas = k.canvas;
  k.canvas->registerObject("Canvas");
  GuiControl* root = nullptr;
  Sim::findObject("BenchRoot", root);
  k.canvas->setContentControl(root);
  k.xfb = _wiiAllocFromMem2(kW * kH * 2, 32, __FILE__, __LINE__);
  k.ready = true;
  return k;
}

void kalvoDrawFrame(KalvoFrame& k) {
  k.canvas->renderFrame(false, false);
  benchgui::displayCopy(k.xfb);
}

// ---- The same frame through Mesa ----

struct Batch {
  unsigned texture;
  std::vector<MesaGuiQuad> quads;
};

struct MesaFrame {
  bool ready = false, failed = false;
  std::vector<Batch> batches;
  size_t logoBatch = 0;  // the logo's batch: the logo, then the wave-animated logos
  std::vector<uint8_t> pixels;
};

void addRect(Batch& b, const RectI& r, const ColorI& c) {
  b.quads.push_back(quad(float(r.point.x), float(r.point.y), float(r.point.x + r.extent.x),
                         float(r.point.y + r.extent.y), 0, 0, 1, 1, c));
}

// An outline one pixel wide along the rectangle's last pixels inside, as four quads.
void addOutline(Batch& b, const RectI& r, const ColorI& c) {
  const S32 x = r.point.x, y = r.point.y, w = r.extent.x, h = r.extent.y;
  addRect(b, RectI(x, y, w, 1), c);
  addRect(b, RectI(x, y + h - 1, w, 1), c);
  addRect(b, RectI(x, y + 1, 1, h - 2), c);
  addRect(b, RectI(x + w - 1, y + 1, 1, h - 2), c);
}

// The glyphs of `text` placed as the justified text drawing places them: centred vertically,
// left or centred horizontally; one batch per font sheet.
void addText(std::map<unsigned, size_t>& sheets, std::vector<Batch>& batches, GFont* font, const RectI& box, bool centre,
             const char* text, const ColorI& c) {
  const S32 w = S32(font->getStrWidth(text)), h = S32(font->getHeight());
  const S32 x = centre && w <= box.extent.x ? (box.extent.x - w) / 2 : 0;
  const S32 y = h <= box.extent.y ? (box.extent.y - h) >> 1 : -((h - box.extent.y) >> 1);
  S32 pen = box.point.x + x;
  const float top = float(box.point.y + y) + float(font->getBaseline());
  for (const char* p = text; *p; p++) {
    const PlatformFont::CharInfo& ci = font->getCharInfo(U16(U8(*p)));
    if (ci.sheetIndex >= 0 && ci.width && ci.height) {
      // One batch per (font, sheet): the font's height tells the two fonts apart.
      const unsigned key = unsigned(ci.sheetIndex) + (unsigned(font->getHeight()) << 8);
      if (!sheets.count(key)) {
        const GBitmap* sheet = font->getSheet(U32(ci.sheetIndex)).getBitmap();
        const std::vector<uint32_t> alpha = benchgui::sheetTexels(sheet);
        batches.push_back(Batch{mesaGuiTexture(alpha.data(), int(sheet->getWidth()),
                                               int(sheet->getHeight()), true, false), {}});
        sheets[key] = batches.size() - 1;
      }
      const float sw = float(font->getSheet(U32(ci.sheetIndex)).getWidth());
      const float sh = float(font->getSheet(U32(ci.sheetIndex)).getHeight());
      const float x0 = float(pen + ci.originX), y0 = top - float(ci.originY);
      const MesaGuiQuad q = quad(x0, y0, x0 + ci.width, y0 + ci.height, ci.sheetX / sw,
                                 ci.sheetY / sh, (ci.sheetX + ci.width) / sw,
                                 (ci.sheetY + ci.height) / sh, c);
      batches[sheets[key]].quads.push_back(q);
    }
    pen += ci.advance;
  }
}

GFont* profileFont(const char* name) {
  GuiControlProfile* p = nullptr;
  Sim::findObject(name, p);
  return p && !p->mFont.isNull() ? (GFont*)p->mFont : nullptr;
}

MesaFrame& mesaFrame() {
  static MesaFrame m;
  if (m.ready || m.failed) return m;
  kalvoFrame();
  if (!mesaGuiInit()) {
    m.failed = true;
    return m;
  }
  const uint32_t white = 0xFFFFFFFFu;
  // batches[0]: untextured fills and outlines (a white texel); then one batch per glyph sheet;
  // the logo last.
  m.batches.push_back(Batch{mesaGuiTexture(&white, 1, 1, false, false), {}});
  std::map<unsigned, size_t> sheets;
  GFont* textFont = profileFont("GuiDefaultProfile");
  GFont* buttonFont = profileFont("BenchButton");
  addRect(m.batches[0], RectI(0, 0, kW, kH), ColorI{24, 40, 72, 255});
  for (int i = 0; i < kButtons; i++) {
    const RectI r(10 + (i % 4) * 125, 10 + (i / 4) * 40, 115, 30);
    addRect(m.batches[0], r, ColorI{50, 70, 110, 255});
    addOutline(m.batches[0], r, ColorI{150, 170, 210, 255});
  }
  for (int i = 0; i < kBoxes; i++) {
    const RectI r(10 + i * 78, 450, 70, 20);
    addRect(m.batches[0], r, ColorI{90, 40, 40, 255});
    addOutline(m.batches[0], r, ColorI{250, 200, 60, 255});
  }
  char text[64];
  for (int i = 0; i < kButtons && buttonFont; i++) {
    snprintf(text, sizeof text, "Button %02d", i);
    addText(sheets, m.batches, buttonFont,
            RectI(10 + (i % 4) * 125, 10 + (i / 4) * 40, 115, 30), true, text,
            ColorI{230, 230, 230, 255});
  }
  for (int i = 0; i < kTexts && textFont; i++) {
    snprintf(text, sizeof text, "Line %02d: the quick brown fox jumps", i);
    addText(sheets, m.batches, textFont,
            RectI(10 + (i % 2) * 320, 220 + (i / 2) * 22, 300, 20), false, text,
            ColorI{240, 240, 240, 255});
  }
  if (GBitmap* logo = TextureManager::loadBitmapInstance("demo/logo_n", false)) {
    std::vector<uint32_t> argb(size_t(logo->getWidth()) * logo->getHeight());
    for (U32 y = 0; y < logo->getHeight(); ++y)
      for (U32 x = 0; x < logo->getWidth(); ++x) {
        ColorI c = {};
        logo->getColor(x, y, c);
        argb[size_t(y) * logo->getWidth() + x] =
            uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
      }
    m.batches.push_back(Batch{mesaGuiTexture(argb.data(), int(logo->getWidth()),
                                             int(logo->getHeight()), false, true), {}});
    m.batches.back().quads.push_back(quad(505, 10, 633, 138, 0, 0, 1, 1, ColorI{255, 255, 255, 255}));
    m.logoBatch = m.batches.size() - 1;
    // The wave-animated logos at full size; compareFrames takes their state from the controls.
    for (int i = 0; i < kWaves; i++) {
      const RectI r = waveRect(i);
      m.batches.back().quads.push_back(quad(float(r.point.x), float(r.point.y),
                                            float(r.point.x + r.extent.x),
                                            float(r.point.y + r.extent.y), 0, 0, 1, 1,
                                            ColorI{255, 255, 255, 255}));
    }
    delete logo;
  }
  m.ready = true;
  return m;
}

void mesaDrawFrame(MesaFrame& m) {
  mesaGuiBegin(0xFF000000u);
  for (const Batch& b : m.batches)
    if (!b.quads.empty()) mesaGuiDraw(b.texture, b.quads.data(), int(b.quads.size()));
  mesaGuiEnd(m.pixels);
}

void BM_CanvasFrameKalvo(benchmark::State& state) {
  KalvoFrame& k = kalvoFrame();
  benchgui::runFrames(state, [&] { kalvoDrawFrame(k); });
}

void BM_CanvasFrameMesa(benchmark::State& state) {
  MesaFrame& m = mesaFrame();
  benchgui::runMesaFrames(state, m.failed, [&] { mesaDrawFrame(m); });
}

// How many pixels of the two frames differ by more than 24 in a channel; with BENCH_CANVAS_DUMP
// set, both frames side by side into that file.
void compareFrames() {
  KalvoFrame& k = kalvoFrame();
  MesaFrame& m = mesaFrame();
  if (m.failed) return;
  k.canvas->renderFrame(false, false);
  GXDrawDone();
  // The wave-animated logos as this frame drew them: the quad and the modulation colour.
  if (m.logoBatch > 0 && m.batches[m.logoBatch].quads.size() == size_t(1 + kWaves)) {
    for (int i = 0; i < kWaves; i++) {
      char name[32];
      snprintf(name, sizeof name, "BenchWave%d", i);
      GuiBitmapExCtrl* w = nullptr;
      if (!Sim::findObject(name, w)) continue;
      const RectI r = GuiBitmapExCtrl::quadRect(waveRect(i).point, waveRect(i).extent,
                                                w->getPivot(), w->getScale());
      dglSetBitmapModulation(w->getColor());
      ColorI c;
      dglGetBitmapModulation(&c);
      m.batches[m.logoBatch].quads[size_t(1 + i)] =
          quad(float(r.point.x), float(r.point.y), float(r.point.x + r.extent.x),
               float(r.point.y + r.extent.y), 0, 0, 1, 1, c);
    }
    dglClearBitmapModulation();
  }
  mesaDrawFrame(m);
  const long off = benchgui::pixelsOff(m.pixels, 24);
  if (const char* dump = getenv("BENCH_CANVAS_DUMP")) {
    // Both frames as one binary PPM, the device's on the left (for a look by eye).
    if (FILE* f = fopen(dump, "wb")) {
      fprintf(f, "P6 %d %d 255\n", 2 * kW, kH);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          u32 c = 0;
          GXPeekARGB(u16(x), u16(y), &c);
          const unsigned char px[3] = {u8(c >> 16), u8(c >> 8), u8(c)};
          fwrite(px, 1, 3, f);
        }
        for (int x = 0; x < kW; ++x) fwrite(&m.pixels[(size_t(kH - 1 - y) * kW + x) * 4], 1, 3, f);
      }
      fclose(f);
    }
  }
  printf("frame difference kalvo/mesa: %ld of %d pixels off by more than 24\n", off, kW * kH);
}

}  // namespace

BENCHMARK(BM_CanvasFrameKalvo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanvasFrameMesa)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "0", 1);  // llvmpipe on the calling thread
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto t = reporter.times.find("BM_CanvasFrameKalvo");
  if (t != reporter.times.end() && t->second > 0)
    printf("canvas-frame fps: %.0f (target 240)\n", 1000.0 / t->second);
  reporter.ratio("ratio canvas-frame kalvo/mesa", "BM_CanvasFrameKalvo", "BM_CanvasFrameMesa");
  compareFrames();
  benchmark::Shutdown();
  return 0;
}
