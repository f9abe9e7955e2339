// A glyph strip imported into a fixed three-glyph font: byte 0 is the padding (0-15), byte 1
// the kerning (0-15), the rest a PNG strip. An import that succeeds must leave every glyph with
// pixels inside an existing sheet; one that fails must leave the font's sheets and glyphs as
// they were.
#include <string.h>

#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "font_strip: %s\n", what);
  abort();
}

// Glyphs 'a', 'b', 'c' of 5, 6 and 7 x 4 pixels with non-zero coverage.
class StripFont : public PlatformFont {
public:
  bool isValidChar(U16 c) const override { return c >= 'a' && c <= 'c'; }
  bool isValidChar(const char* t) const override { return isValidChar(U16(U8(*t))); }
  U32 getFontHeight() const override { return 12; }
  U32 getFontBaseLine() const override { return 9; }
  CharInfo getCharInfo(U16 c) const override {
    const U32 w = 5 + (c - 'a'), h = 4;
    CharInfo r = {-1, 0, 0, w, h, 1, S32(h), S32(w) + 1, nullptr};
    r.pixels = new U8[w * h];
    memset(r.pixels, 0x80 | c, w * h);
    return r;
  }
  CharInfo getCharInfo(const char* t) const override { return getCharInfo(U16(U8(*t))); }
  bool create(const char*, U32, U32) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (!TextureManager::smTextureManagerActive) TextureManager::create();
  gDGLRender = false;
  if (size < 2) return 0;
  const U32 padding = data[0] & 15, kerning = data[1] & 15;
  std::vector<uint8_t> copy(data + 2, data + size);
  MemStream in(U32(copy.size()), copy.data(), true, false);
  GBitmap strip;
  if (!strip.readPNG(in)) return 0;
  GFont* font = GFont::createNew(new StripFont, "Strip", 12, 0);
  font->getStrWidth("abc");
  const U32 sheets = font->getSheetCount(), width0 = font->getGlyph(0).width;
  if (!font->importStrip(strip, padding, kerning)) {
    if (font->getSheetCount() != sheets || font->getGlyph(0).width != width0)
      fail("refused import changed the font");
  } else {
    for (U32 i = 0; i < font->getGlyphCount(); i++) {
      const PlatformFont::CharInfo& c = font->getGlyph(i);
      if (c.sheetIndex < 0 || U32(c.sheetIndex) >= font->getSheetCount()) fail("glyph without sheet");
      const GBitmap* sheet = font->getSheet(U32(c.sheetIndex)).getBitmap();
      if (!sheet || c.sheetX + U64(c.width) > sheet->getWidth() ||
          c.sheetY + U64(c.height) > sheet->getHeight())
        fail("glyph outside its sheet");
    }
    font->getStrWidthPrecise("abc");
  }
  delete font;
  return 0;
}
