// bench_lists: a full-height scroll control (its border, fill and the vertical bar drawn from the
// demo disc's scroll bitmap) over a two-column text list of N rows ("Item n", a score), scrolled
// by one row a frame, through GuiCanvas::renderFrame, the 2D drawing functions, the GL-like
// device and the software GPU down to the display copy, for N = 10^4 and 10^5; against the same
// visible quads and glyphs drawn by Mesa's OpenGL 1.x arrays on llvmpipe on the calling thread
// (LP_NUM_THREADS=0, bench_gui's harness), built afresh each frame as the engine does. Also the
// cost of filling a list by addRow, per row, at both sizes. Prints
//   textlist-frame fps N=<n>: F                  (target >= 240 at 10^5)
//   growth textlist-frame 100000/10000: G        (frame time ratio, target <= 1.10)
//   ratio textlist-frame kalvo/mesa: R           (processor time at 10^5, target <= 1.0)
//   growth addRow 100000/10000: A                (per-row fill cost ratio, target <= 1.5)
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
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/lists/guiTextListCtrl.h"
#include "platform/memory.h"
#include "sdk/dvd/dvd.h"
#include "sdk/gx/gx.h"
#include "sdk/host/host.h"

namespace {

using benchgui::kH;
using benchgui::kW;
using benchgui::quad;

constexpr S32 kColumn2 = 300;  // the score column's offset
const ColorI kFill{16, 28, 52, 255}, kBorder{150, 170, 210, 255}, kText{230, 230, 230, 255};

struct Engine {
  bool ready = false;
  GuiCanvas* canvas = nullptr;
  GuiScrollCtrl* scroll = nullptr;
  void* xfb = nullptr;
  GFont* font = nullptr;
  S32 rowHeight = 0, visibleRows = 0;
};

Engine& engine() {
  static Engine e;
  if (e.ready) return e;
  benchGuiStartEngine();
  Con::evaluate(
      "$GUI::fontCacheDirectory = \"fonts\";"
      "new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Sans\"; fontSize = 14;"
      "  fontColor = \"230 230 230 255\"; };"
      "new GuiControlProfile(BenchScreen) { opaque = true; fillColor = \"0 0 0 255\"; };"
      "new GuiControlProfile(BenchScroll) { opaque = true; border = 1;"
      "  borderColor = \"150 170 210 255\"; fillColor = \"16 28 52 255\"; bitmap = \"demo/scroll\"; };"
      "new GuiControl(BenchRoot) { profile = BenchScreen; extent = \"640 480\";"
      "  new GuiScrollCtrl(BenchList) { profile = BenchScroll; extent = \"640 480\";"
      "    hScrollBar = \"alwaysOff\"; vScrollBar = \"alwaysOn\"; }; };");
  e.canvas = new GuiCanvas;
  Canvas = e.canvas;
  e.canvas->registerObject("Canvas");
  GuiControl* root = nullptr;
  Sim::findObject("BenchRoot", root);
  e.canvas->setContentControl(root);
  Sim::findObject("BenchList", e.scroll);
  GuiControlProfile* p = nullptr;
  Sim::findObject("GuiDefaultProfile", p);
  p->incRefCount();  // held for the bench's life: its font loads now and stays
  e.font = (GFont*)p->mFont;
  // The content is a whole number of rows high, so every frame shows whole rows only.
  e.rowHeight = e.font ? S32(e.font->getHeight()) + 2 : 20;
  e.visibleRows = (kH - 2) / e.rowHeight;
  e.scroll->resize(Point2I(0, 0), Point2I(kW, e.visibleRows * e.rowHeight + 2));
  e.xfb = _wiiAllocFromMem2(kW * kH * 2, 32, __FILE__, __LINE__);
  e.ready = true;
  return e;
}

// Each row's text: "Item n", a tab, a score.
void rowText(char* buf, size_t size, S32 n) { snprintf(buf, size, "Item %d\t%d", n, (37 * n) % 101); }

GuiTextListCtrl* makeList(Engine& e, S32 rows) {
  GuiTextListCtrl* l = new GuiTextListCtrl;
  l->setDataField(StringTable->insert("columns"), nullptr, "0 300");
  l->registerObject();
  e.scroll->addObject(l);
  char text[64];
  for (S32 n = 0; n < rows; n++) {
    rowText(text, sizeof text, n);
    l->addEntry(U32(n), text);
  }
  return l;
}

// One row a frame, back to the top after the last.
void step(Engine& e) {
  const S32 y = e.scroll->getChildRelPos().y;
  if (e.scroll->isScrolledToBottom())
    e.scroll->scrollTo(0, 0);
  else
    e.scroll->scrollTo(0, y + e.rowHeight);
}

void engineFrame(Engine& e) {
  step(e);
  e.canvas->renderFrame(false, false);
  benchgui::displayCopy(e.xfb);
}

// ---- The same frame through Mesa ----

struct Mesa {
  bool ready = false, failed = false;
  unsigned white = 0, bar = 0;
  std::map<S32, unsigned> sheets;  // glyph sheet index -> texture
  std::vector<MesaGuiQuad> fills, bars;
  std::map<unsigned, std::vector<MesaGuiQuad>> glyphs;
  std::vector<uint8_t> pixels;
  S32 scrollY = 0;
};

void addRect(std::vector<MesaGuiQuad>& q, const RectI& r, const ColorI& c) {
  q.push_back(quad(float(r.point.x), float(r.point.y), float(r.point.x + r.extent.x),
                   float(r.point.y + r.extent.y), 0, 0, 1, 1, c));
}

// A piece of the bar bitmap drawn or stretched into dst.
void addPiece(Mesa& m, const GBitmap* bmp, const RectI& src, const RectI& dst) {
  const float w = float(bmp->getWidth()), h = float(bmp->getHeight());
  m.bars.push_back(quad(float(dst.point.x), float(dst.point.y), float(dst.point.x + dst.extent.x),
                        float(dst.point.y + dst.extent.y), src.point.x / w, src.point.y / h,
                        (src.point.x + src.extent.x) / w, (src.point.y + src.extent.y) / h,
                        ColorI{255, 255, 255, 255}));
}

void addGlyphs(Mesa& m, GFont* font, S32 x, S32 y, const char* text, size_t n) {
  const float top = float(y) + float(font->getBaseline());
  S32 pen = x;
  for (size_t i = 0; i < n && text[i]; i++) {
    const PlatformFont::CharInfo& ci = font->getCharInfo(U16(U8(text[i])));
    if (ci.sheetIndex >= 0 && ci.width && ci.height) {
      auto it = m.sheets.find(ci.sheetIndex);
      if (it == m.sheets.end()) {
        const GBitmap* sheet = font->getSheet(U32(ci.sheetIndex)).getBitmap();
        const std::vector<uint32_t> alpha = benchgui::sheetTexels(sheet);
        it = m.sheets.emplace(ci.sheetIndex,
                              mesaGuiTexture(alpha.data(), int(sheet->getWidth()),
                                             int(sheet->getHeight()), true, false)).first;
      }
      const float sw = float(font->getSheet(U32(ci.sheetIndex)).getWidth());
      const float sh = float(font->getSheet(U32(ci.sheetIndex)).getHeight());
      const float x0 = float(pen + ci.originX), y0 = top - float(ci.originY);
      m.glyphs[it->second].push_back(quad(x0, y0, x0 + ci.width, y0 + ci.height, ci.sheetX / sw,
                                          ci.sheetY / sh, (ci.sheetX + ci.width) / sw,
                                          (ci.sheetY + ci.height) / sh, kText));
    }
    pen += ci.advance;
  }
}

// The vertical bar as the scroll control places it: arrows, troughs and the thumb's three parts.
void addBar(Mesa& m, GuiScrollCtrl* s, const GBitmap* bmp, const Vector<RectI>& p) {
  const RectI up = s->getUpArrowRect(), trough = s->getVTroughRect();
  const S32 x = up.point.x, pos = s->getVThumbPos(), len = s->getVThumbSize();
  S32 pen = up.point.y;
  addPiece(m, bmp, p[0], RectI(x, pen, p[0].extent.x, p[0].extent.y));
  pen += p[0].extent.y;
  addPiece(m, bmp, p[15], RectI(x, pen, p[15].extent.x, pos - pen));
  pen = pos;
  addPiece(m, bmp, p[6], RectI(x, pen, p[6].extent.x, p[6].extent.y));
  pen += p[6].extent.y;
  const S32 end = pos + len - p[12].extent.y;
  addPiece(m, bmp, p[9], RectI(x, pen, p[9].extent.x, end - pen));
  pen = end;
  addPiece(m, bmp, p[12], RectI(x, pen, p[12].extent.x, p[12].extent.y));
  pen += p[12].extent.y;
  const S32 troughEnd = trough.point.y + trough.extent.y - 1;
  addPiece(m, bmp, p[15], RectI(x, pen, p[15].extent.x, troughEnd - pen));
  addPiece(m, bmp, p[3], RectI(x, troughEnd, p[3].extent.x, p[3].extent.y));
}

Mesa& mesa() {
  static Mesa m;
  if (m.ready || m.failed) return m;
  engine();
  if (!mesaGuiInit()) {
    m.failed = true;
    return m;
  }
  const uint32_t white = 0xFFFFFFFFu;
  m.white = mesaGuiTexture(&white, 1, 1, false, false);
  if (GBitmap* b = TextureManager::loadBitmapInstance("demo/scroll", false)) {
    std::vector<uint32_t> argb(size_t(b->getWidth()) * b->getHeight());
    for (U32 y = 0; y < b->getHeight(); ++y)
      for (U32 x = 0; x < b->getWidth(); ++x) {
        ColorI c = {};
        b->getColor(x, y, c);
        argb[size_t(y) * b->getWidth() + x] =
            uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
      }
    m.bar = mesaGuiTexture(argb.data(), int(b->getWidth()), int(b->getHeight()), false, false);
    delete b;
  }
  m.ready = true;
  return m;
}

// The frame the engine shows at scroll position y, over `rows` rows.
void mesaFrame(Mesa& m, Engine& e, S32 rows) {
  const S32 travel = rows * e.rowHeight - e.visibleRows * e.rowHeight;
  m.scrollY = m.scrollY >= travel ? 0 : m.scrollY + e.rowHeight;
  m.fills.clear();
  m.bars.clear();
  for (auto& g : m.glyphs) g.second.clear();
  const RectI box = e.scroll->getBounds();
  addRect(m.fills, RectI(0, 0, kW, kH), ColorI{0, 0, 0, 255});
  addRect(m.fills, box, kBorder);
  addRect(m.fills, RectI(1, 1, box.extent.x - 2, box.extent.y - 2), kFill);
  GuiControlProfile* p = e.scroll->getControlProfile();
  GBitmap* bmp = p->mTextureHandle.getBitmap();
  if (bmp && p->mBitmapArrayRects.size() >= 37) addBar(m, e.scroll, bmp, p->mBitmapArrayRects);
  char text[64];
  const S32 first = m.scrollY / e.rowHeight;
  for (S32 j = first; j < first + e.visibleRows && j < rows; j++) {
    const S32 top = 1 + j * e.rowHeight - m.scrollY;
    rowText(text, sizeof text, j);
    const char* tab = strchr(text, '\t');
    addGlyphs(m, e.font, 1 + 4, top, text, size_t(tab - text));
    addGlyphs(m, e.font, 1 + kColumn2 + 4, top, tab + 1, strlen(tab + 1));
  }
  mesaGuiBegin(0xFF000000u);
  mesaGuiDraw(m.white, m.fills.data(), int(m.fills.size()));
  if (!m.bars.empty()) mesaGuiDraw(m.bar, m.bars.data(), int(m.bars.size()));
  for (auto& g : m.glyphs)
    if (!g.second.empty()) mesaGuiDraw(g.first, g.second.data(), int(g.second.size()));
  mesaGuiEnd(m.pixels);
}

void BM_TextListFrameKalvo(benchmark::State& state) {
  Engine& e = engine();
  GuiTextListCtrl* l = makeList(e, S32(state.range(0)));
  e.scroll->scrollTo(0, 0);
  benchgui::runFrames(state, [&] { engineFrame(e); });
  l->deleteObject();
}

void BM_TextListFrameMesa(benchmark::State& state) {
  Engine& e = engine();
  Mesa& m = mesa();
  // The bar's thumb as the engine places it for a list of this size.
  GuiTextListCtrl* l = makeList(e, S32(state.range(0)));
  e.scroll->scrollTo(0, 0);
  m.scrollY = 0;
  benchgui::runMesaFrames(state, m.failed, [&] { mesaFrame(m, e, S32(state.range(0))); });
  l->deleteObject();
}

// Filling a list of N rows by addEntry, as "addRow" does (awake in the scroll control, so every
// row resizes the list and the scroll control recomputes its bars).
void BM_AddRow(benchmark::State& state) {
  Engine& e = engine();
  for (auto _ : state) {
    GuiTextListCtrl* l = makeList(e, S32(state.range(0)));
    state.PauseTiming();
    l->deleteObject();
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(double(state.iterations() * state.range(0)),
                                                benchmark::Counter::kIsRate);
}

// Pixels of the two frames that differ by more than 24 in a channel, at the same scroll.
void compareFrames() {
  Engine& e = engine();
  Mesa& m = mesa();
  if (m.failed) return;
  GuiTextListCtrl* l = makeList(e, 100);
  e.scroll->scrollTo(0, 3 * e.rowHeight);
  m.scrollY = 2 * e.rowHeight;  // mesaFrame steps one row first
  mesaFrame(m, e, 100);
  e.canvas->renderFrame(false, false);
  GXDrawDone();
  printf("frame difference kalvo/mesa: %ld of %d pixels off by more than 24\n",
         benchgui::pixelsOff(m.pixels, 24), kW * kH);
  l->deleteObject();
}

}  // namespace

BENCHMARK(BM_TextListFrameKalvo)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextListFrameMesa)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "0", 1);  // llvmpipe on the calling thread
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto time = [&](const char* name) {
    auto t = reporter.times.find(name);
    return t == reporter.times.end() ? 0.0 : t->second;
  };
  for (const char* n : {"10000", "100000"}) {
    const double t = time(("BM_TextListFrameKalvo/" + std::string(n)).c_str());
    if (t > 0) printf("textlist-frame fps N=%s: %.0f (target 240 at 100000)\n", n, 1000.0 / t);
  }
  const double f4 = time("BM_TextListFrameKalvo/10000"), f5 = time("BM_TextListFrameKalvo/100000");
  if (f4 > 0 && f5 > 0) printf("growth textlist-frame 100000/10000: %.3f (target <= 1.10)\n", f5 / f4);
  reporter.ratio("ratio textlist-frame kalvo/mesa", "BM_TextListFrameKalvo/100000",
                 "BM_TextListFrameMesa/100000");
  const double a4 = time("BM_AddRow/10000/iterations:3"), a5 = time("BM_AddRow/100000/iterations:3");
  if (a4 > 0 && a5 > 0)
    printf("growth addRow 100000/10000: %.3f (per row, target <= 1.5)\n", (a5 / 100000) / (a4 / 10000));
  compareFrames();
  benchmark::Shutdown();
  return 0;
}
