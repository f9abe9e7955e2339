// One font cache file read by GFont::read from a memory stream. A read that succeeds must give a
// font whose glyphs lie inside existing sheets and whose remap entries name existing glyphs; the
// font is then measured over every mapped code point, written and read back, which must give the
// same records and table. A read that fails must leave the font empty.
#include <string.h>

#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "font_cache: %s\n", what);
  abort();
}

void checkFont(GFont& f) {
  for (U32 i = 0; i < f.getGlyphCount(); i++) {
    const PlatformFont::CharInfo& c = f.getGlyph(i);
    if (c.sheetIndex == -1) continue;
    if (c.sheetIndex < 0 || U32(c.sheetIndex) >= f.getSheetCount()) fail("glyph without sheet");
    const GBitmap* sheet = f.getSheet(U32(c.sheetIndex)).getBitmap();
    if (c.sheetX + U64(c.width) > sheet->getWidth() || c.sheetY + U64(c.height) > sheet->getHeight())
      fail("glyph outside its sheet");
    volatile U32 sum = 0;  // every texel the text drawing would read
    for (U32 y = 0; y < c.height; y++)
      for (U32 x = 0; x < c.width; x++) sum = sum + *sheet->getAddress(c.sheetX + x, c.sheetY + y);
  }
  std::vector<U16> text;
  for (U32 cp = 1; cp < f.getRemapSize(); cp++) {
    const S16 e = f.getRemapEntry(cp);
    if (e == -1) continue;
    if (e < 0 || U32(e) >= f.getGlyphCount()) fail("remap entry without glyph");
    text.push_back(U16(cp));
  }
  text.push_back(0);
  f.getStrNWidthPrecise(text.data(), U32(text.size()));
  f.getBreakPos(text.data(), U32(text.size()), 100, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  // Sheets are texture records of the manager; no device textures are made (rendering off), so
  // nothing waits for a frame end to be freed.
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  gDGLRender = false;
  std::vector<uint8_t> copy(data, data + size);
  MemStream in(U32(copy.size()), copy.data(), true, false);
  GFont font;
  if (!font.read(in)) {
    if (font.getGlyphCount() || font.getSheetCount() || font.getRemapSize())
      fail("failed read left contents");
    return 0;
  }
  checkFont(font);
  std::vector<uint8_t> out(copy.size() * 2 + (1u << 20));
  MemStream w(U32(out.size()), out.data());
  if (!font.write(w)) return 0;  // a sheet too large to re-encode into the buffer
  MemStream back(w.getPosition(), out.data(), true, false);
  GFont again;
  if (!again.read(back)) fail("written font does not read back");
  if (again.getGlyphCount() != font.getGlyphCount() || again.getSheetCount() != font.getSheetCount())
    fail("read back differs");
  for (U32 i = 0; i < font.getGlyphCount(); i++) {
    const PlatformFont::CharInfo &a = font.getGlyph(i), &b = again.getGlyph(i);
    if (a.sheetIndex != b.sheetIndex || a.sheetX != b.sheetX || a.sheetY != b.sheetY ||
        a.width != b.width || a.height != b.height || a.originX != b.originX ||
        a.originY != b.originY || a.advance != b.advance)
      fail("glyph record differs");
  }
  for (U32 cp = 0; cp < font.getRemapSize() || cp < again.getRemapSize(); cp++)
    if (font.getRemapEntry(cp) != again.getRemapEntry(cp)) fail("remap differs");
  return 0;
}
