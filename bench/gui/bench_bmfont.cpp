// bench_bmfont: the bitmap-font text control's layout and drawing of a 1,000-byte justified
// paragraph (words of 2 to 9 letters, single blanks) in a 220-glyph font (codes 32 .. 251, each
// with 15 kerning pairs) into a 300-pixel box, as one frame's WriteBox: the line breaking, the
// alignment, the window of lines and every glyph's destination and source rectangle, collected
// as the glyph recorder sees them (no device: the control's own work). Then the same frame drawn
// through the GL-like device into the software GPU, which transforms and rasterises the glyph
// quads on the calling thread. Prints
//   bmfont layout 1000 bytes: <x> us                            (target <= 60)
//   bmfont layout and draw 1000 bytes, software GPU included: <y> us
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <map>
#include <string>

#include "../graphics/ratio_reporter.h"
#include "benchGuiEngine.h"
#include "graphics/gBitmap.h"
#include "graphics/textureHandle.h"
#include "gui/guiBitmapTextExtCtrl.h"
#include "sdk/gx/gx.h"

namespace {

// 220 glyphs of 10 x 14 on a 256 x 256 page, advances 6 .. 12, kerning against 15 others each.
std::string fontText() {
  std::string s = "info face=\"Bench\" size=14\n"
                  "common lineHeight=16 base=13 scaleW=256 scaleH=256 pages=1 packed=0\n"
                  "page id=0 file=\"bench.png\"\n";
  for (int id = 32; id < 252; id++) {
    const int i = id - 32;
    s += "char id=" + std::to_string(id) + " x=" + std::to_string((i % 21) * 12) +
         " y=" + std::to_string((i / 21) * 16) + " width=10 height=14 xoffset=0 yoffset=1" +
         " xadvance=" + std::to_string(6 + i % 7) + " page=0 chnl=15\n";
  }
  for (int id = 32; id < 252; id++)
    for (int k = 0; k < 15; k++)
      s += "kerning first=" + std::to_string(id) + " second=" + std::to_string(97 + (id + k) % 26) +
           " amount=-" + std::to_string(1 + k % 2) + "\n";
  return s;
}

std::string paragraph() {
  std::string s;
  unsigned seed = 12345;
  while (s.size() < 1000) {
    seed = seed * 1103515245u + 12345u;
    const int letters = 2 + int((seed >> 16) % 8);
    for (int i = 0; i < letters; i++) {
      seed = seed * 1103515245u + 12345u;
      s += char('a' + (seed >> 16) % 26);
    }
    s += ' ';
  }
  s.resize(1000);
  s[999] = '.';
  return s;
}

struct Bench {
  bool ready = false;
  TFontData font;
  GuiBitmapTextExtCtrl* control = nullptr;
  TextureHandle page;
  std::string text;
};

Bench& bench() {
  static Bench b;
  if (b.ready) return b;
  benchGuiStartEngine();
  const std::string description = fontText();
  CFontLoaderTextFormat reader;
  reader.LoadText(&b.font, description.c_str(), "bench/bench.fnt");
  GBitmap* bitmap = new GBitmap(256, 256, false, GBitmap::RGBA);
  U8* bits = bitmap->getWritableBits();
  for (U32 i = 0; i < 256u * 256u * 4u; i++) bits[i] = U8(i % 4 == 3 ? 255 : 200);
  b.page = TextureHandle("bench/bench.png", bitmap, 0, true);
  b.control = new GuiBitmapTextExtCtrl;
  b.control->setFontData(&b.font);
  b.text = paragraph();
  b.ready = true;
  return b;
}

void run(benchmark::State& state, bool draw) {
  Bench& b = bench();
  b.control->setPageTexture(draw ? b.page : TextureHandle());
  static Vector<GuiBitmapTextExtCtrl::SGlyphQuad> quads;
  b.control->setGlyphRecorder(draw ? nullptr : &quads);
  U32 frames = 0;
  for (auto _ : state) {
    quads.clear();  // keeps its storage
    b.control->WriteBox(10.0f, 10.0f, 300.0f, 460.0f, b.text.c_str(), S32(b.text.size()),
                        GuiBitmapTextExtCtrl::AlignJustify);
    benchmark::ClobberMemory();
    if (draw && ++frames % 32 == 0) {
      // The device's queue is emptied outside the figure, as a frame's end would.
      state.PauseTiming();
      GXDrawDone();
      state.ResumeTiming();
    }
  }
  if (draw) GXDrawDone();
  if (b.control->getLines().size() < 20) state.SkipWithError("the paragraph did not wrap");
  if (!draw && quads.size() < 900) state.SkipWithError("the glyphs were not all laid out");
}

void BM_BmfontLayout(benchmark::State& state) { run(state, false); }
void BM_BmfontLayoutAndDraw(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_BmfontLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BmfontLayoutAndDraw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* names[2][2] = {
      {"BM_BmfontLayout", "bmfont layout 1000 bytes"},
      {"BM_BmfontLayoutAndDraw", "bmfont layout and draw 1000 bytes, software GPU included"}};
  for (int i = 0; i < 2; i++) {
    auto t = reporter.times.find(names[i][0]);
    if (t != reporter.times.end())
      printf("%s: %.1f us%s\n", names[i][1], t->second, i == 0 ? " (target <= 60)" : "");
  }
  benchmark::Shutdown();
  return 0;
}
