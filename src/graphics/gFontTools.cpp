// Font cache tools: script functions that fill, report, write and copy the fonts of the font cache
// directory ("$GUI::fontCacheDirectory"), and the glyph strips (GFont::exportStrip/importStrip).
//
// Every file name a script gives is opened through the resource manager only: it refuses writes
// on the read-only disc and paths that leave it, so these tools report "could not open" there and
// never touch the host file system.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "console/console.h"
#include "core/findMatch.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "platform/fileStream.h"
#include "platform/platform.h"

namespace {

// Fonts hold at most 16-bit code points: a range is cut at this end.
constexpr U32 kCodePointEnd = GFont::MaxCodePoint + 1;
constexpr U32 kMaxFontFiles = 4096;
const char* const kRule =
    "--------------------------------------------------------------------------";

const char* cacheDirectory() {
  const char* dir = Con::getVariable("$GUI::fontCacheDirectory");
  return dir ? dir : "";
}

// A decimal argument; negative or malformed numbers read as 0, larger ones than a U32 saturate.
U32 readU32(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') text++;
  if (*text == '-') return 0;
  const unsigned long long v = strtoull(text, nullptr, 10);
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : U32(v);
}

Resource<GFont> loadFont(const char* face, U32 size) {
  return GFont::create(face, size, cacheDirectory(), 0);
}

// The ".uft" files of the cache directory the resource manager knows; the names stay valid
// until the next listing.
struct FontFiles {
  FindMatch match;
  FontFiles() : match(pattern(), kMaxFontFiles) {
    if (ResourceManager) ResourceManager->findMatches(&match);
  }
  static const char* pattern() {
    static char buffer[512];
    const char* dir = cacheDirectory();
    if (*dir)
      dSprintf(buffer, sizeof buffer, "%s/*.uft", dir);
    else
      dSprintf(buffer, sizeof buffer, "*.uft");
    return buffer;
  }
  U32 count() const { return match.numMatches(); }
  const char* name(U32 i) const { return match.matchList[i]; }
  Resource<GFont> load(U32 i) const {
    return ResourceManager ? Resource<GFont>(ResourceManager->load(name(i))) : Resource<GFont>();
  }
};

// Makes every valid code point of [first, end) (end already cut at kCodePointEnd).
void populateRange(GFont& font, U32 first, U32 end, const char* caller) {
  for (U32 c = first; c < end; c++) {
    if (font.isValidChar(U16(c)))
      font.loadCharInfo(U16(c));
    else
      Con::warnf("%s - skipping invalid char 0x%x", caller, c);
  }
}

// Writes a font through the resource manager; the messages name the file.
void writeFontFile(GFont& font, const char* fileName, const char* okFormat) {
  FileStream stream;
  if (!ResourceManager || !ResourceManager->openFileForWrite(stream, fileName)) {
    Con::errorf("      o Could not open '%s' for write!", fileName);
    return;
  }
  Con::printf(okFormat, fileName);
  font.write(stream);
  stream.close();
}

// The strip's rows: top <= 0 is the highest glyph top relative to the line's top, bottom >= 0
// the lowest glyph bottom. Rows of the strip start at top.
struct StripRows {
  S32 top = 0, bottom = 0;
};

bool hasPixels(const PlatformFont::CharInfo& c) {
  return c.sheetIndex >= 0 && c.width && c.height;
}

}  // namespace

// ---- Glyph strips --------------------------------------------------------------------------------

namespace {
StripRows stripRows(const GFont& font) {
  StripRows r;
  for (U32 i = 0; i < font.getGlyphCount(); i++) {
    const PlatformFont::CharInfo& c = font.getGlyph(i);
    const S32 y = S32(font.getBaseline()) - c.originY;
    r.top = std::min(r.top, y);
    r.bottom = std::max(r.bottom, y + S32(c.height));
  }
  return r;
}
}  // namespace

bool GFont::exportStrip(Stream& stream, U32 padding, U32 kerning) {
  if (mSheets.empty() || !mSheets[0]->getBitmap()) {
    Con::errorf("GFont::exportStrip - font '%s' has no sheets.", mFaceName ? mFaceName : "");
    return false;
  }
  const StripRows rows = stripRows(*this);
  U64 width = 0;
  for (const CharInfo& c : mGlyphs) width += U64(c.width) + 2 * padding + kerning;
  const U64 height = U64(rows.bottom - rows.top) + 2 * padding;
  // A strip is one image: at most 65536 pixels wide and 64 M pixels in all.
  if (width == 0 || width > 0x10000 || width * (height ? height : 1) > (U64(1) << 26)) {
    Con::errorf("GFont::exportStrip - a strip of %llu x %llu pixels cannot be made.",
                (unsigned long long)width, (unsigned long long)height);
    return false;
  }
  GBitmap strip(U32(width), U32(height ? height : 1), false,
                GBitmap::BitmapFormat(mSheets[0]->getBitmap()->getFormat()));
  memset(strip.getWritableBits(), 0, strip.byteSize);
  S32 x = S32(kerning + padding);
  for (const CharInfo& c : mGlyphs) {
    if (!hasPixels(c) || U32(c.sheetIndex) >= mSheets.size()) continue;
    const S32 y = S32(padding) + S32(mBaseline) - c.originY - rows.top;
    strip.copyRect(mSheets[U32(c.sheetIndex)]->getBitmap(),
                   RectI(S32(c.sheetX), S32(c.sheetY), S32(c.width), S32(c.height)),
                   Point2I(x, y));
    x += S32(c.width + 2 * padding + kerning);
  }
  return strip.writePNG(stream);
}

bool GFont::exportStrip(const char* fileName, U32 padding, U32 kerning) {
  FileStream stream;
  if (!ResourceManager || !fileName || !ResourceManager->openFileForWrite(stream, fileName)) {
    Con::errorf("GFont::exportStrip - failed to open '%s' for writing.", fileName ? fileName : "");
    return false;
  }
  const bool ok = exportStrip(stream, padding, kerning);
  stream.close();
  return ok;
}

bool GFont::importStrip(const char* fileName, U32 padding, U32 kerning) {
  GBitmap* strip = fileName ? GBitmap::load(fileName) : nullptr;
  if (!strip) {
    Con::errorf("GFont::importStrip - could not load file '%s'!", fileName ? fileName : "");
    return false;
  }
  const bool ok = importStrip(*strip, padding, kerning);
  delete strip;
  return ok;
}

bool GFont::importStrip(const GBitmap& strip, U32 padding, U32 kerning) {
  // Everything is checked and cut before the sheets are released: a strip that does not fit
  // the font's glyphs leaves the font as it was.
  const StripRows rows = stripRows(*this);
  struct Cut {
    U32 glyph;
    GBitmap* bitmap;
  };
  Vector<Cut> cuts;
  auto release = [&cuts]() {
    for (Cut& c : cuts) delete c.bitmap;
    cuts.clear();
  };
  const GBitmap::BitmapFormat format = GBitmap::BitmapFormat(strip.getFormat());
  U64 x = 0;
  for (U32 i = 0; i < mGlyphs.size(); i++) {
    const CharInfo& c = mGlyphs[i];
    if (!hasPixels(c)) continue;
    const U64 w = U64(c.width) + 2 * padding + kerning, h = U64(c.height) + 2 * padding;
    const S64 y = S64(mBaseline) - c.originY - rows.top;
    if (w > SheetSize || h > SheetSize || x + w > strip.getWidth() || y < 0 ||
        U64(y) + h > strip.getHeight()) {
      Con::errorf("GFont::importStrip - the strip (%u x %u) does not hold glyph %u at (%llu, %lld).",
                  strip.getWidth(), strip.getHeight(), i, (unsigned long long)x, (long long)y);
      release();
      return false;
    }
    GBitmap* cut = new GBitmap(U32(w), U32(h), false, format);
    cut->copyRect(&strip, RectI(S32(x), S32(y), S32(w), S32(h)), Point2I(0, 0));
    cuts.push_back({i, cut});
    x += w;
  }

  // The strip is good: the old sheets go, the cut glyphs replace them.
  for (TextureHandle* sheet : mSheets) delete sheet;
  mSheets.clear();
  // Glyphs without pixels name no sheet (the old indices may be gone).
  for (CharInfo& g : mGlyphs)
    if (!hasPixels(g)) g.sheetIndex = -1;
  for (const Cut& c : cuts) {
    CharInfo& g = mGlyphs[c.glyph];
    g.width = c.bitmap->getWidth();
    g.height = c.bitmap->getHeight();
    g.advance += S32(kerning);
  }
  // Tallest first; equal heights keep glyph order so the packing is reproducible.
  std::stable_sort(cuts.begin(), cuts.end(), [this](const Cut& a, const Cut& b) {
    return mGlyphs[a.glyph].height > mGlyphs[b.glyph].height;
  });
  U32 sx = 0, sy = 0, shelf = 0, sheet = 0;
  for (const Cut& c : cuts) {
    CharInfo& g = mGlyphs[c.glyph];
    if (sx + g.width > SheetSize) {
      sy += shelf;
      sx = 0;
      shelf = 0;
    }
    if (sy + g.height > SheetSize) {
      sheet++;
      sx = sy = shelf = 0;
    }
    g.sheetIndex = S16(sheet);
    g.sheetX = sx;
    g.sheetY = sy;
    sx += g.width;
    shelf = std::max(shelf, g.height);
  }
  const U32 sheetCount = cuts.empty() ? 0 : sheet + 1;
  for (U32 i = 0; i < sheetCount; i++) {
    GBitmap* bitmap = new GBitmap(SheetSize, SheetSize, false, format);
    memset(bitmap->getWritableBits(), 0, bitmap->byteSize);
    char name[32];
    dSprintf(name, sizeof name, "newfont_%u", smSheetIdCount++);
    // Kind 3, not clamped; unlike the sheets glyphs are packed into, these keep linear filtering.
    mSheets.push_back(new TextureHandle(name, static_cast<const GBitmap*>(bitmap), false));
  }
  for (const Cut& c : cuts) {
    const CharInfo& g = mGlyphs[c.glyph];
    GBitmap* target = mSheets[U32(g.sheetIndex)]->getBitmap();
    if (target)
      target->copyRect(c.bitmap, RectI(0, 0, S32(g.width), S32(g.height)),
                       Point2I(S32(g.sheetX), S32(g.sheetY)));
  }
  for (TextureHandle* s : mSheets) s->refresh();
  // Glyphs made later start a sheet of their own (the last one is marked full) instead of
  // landing on the imported ones; with no sheet the next glyph makes the first.
  mPackX = 0;
  mPackY = mSheets.empty() ? -1 : S32(SheetSize);
  mPackSheet = S32(mSheets.size()) - 1;
  if (mSheets.empty()) mPackX = -1;
  release();
  return true;
}

// ---- Script functions ----------------------------------------------------------------------------

ConsoleFunction(populateFontCacheString, void, 4, 4, "(face, size, text) makes the text's glyphs") {
  const U32 size = readU32(argv[2]);
  Resource<GFont> font = loadFont(argv[1], size);
  if (!font) {
    Con::errorf("populateFontCacheString - could not load font '%s %d'!", argv[1], S32(size));
    return;
  }
  if (!font->hasPlatformFont()) {
    Con::errorf("populateFontCacheString - font '%s %d' has no platform font! Cannot generate more "
                "characters.", argv[1], S32(size));
    return;
  }
  font->getStrWidthPrecise(argv[3]);
}

ConsoleFunction(populateFontCacheRange, void, 5, 5,
                "(face, size, first, end) makes the glyphs of code points first to end - 1") {
  const U32 size = readU32(argv[2]);
  const U32 first = readU32(argv[3]), end = readU32(argv[4]);
  Resource<GFont> font = loadFont(argv[1], size);
  if (!font) {
    Con::errorf("populateFontCacheRange - could not load font '%s %d'!", argv[1], S32(size));
    return;
  }
  if (first > end) {
    Con::errorf("populateFontCacheRange - range start is after end!");
    return;
  }
  if (!font->hasPlatformFont()) {
    Con::errorf("populateFontCacheRange - font '%s %d' has no platform font! Cannot generate more "
                "characters.", argv[1], S32(size));
    return;
  }
  populateRange(*font, first, std::min(end, kCodePointEnd), "populateFontCacheRange");
}

ConsoleFunction(dumpFontCacheStatus, void, 1, 1, "() reports every cached font") {
  FontFiles files;
  Con::printf("%s", kRule);
  Con::printf("   Font Cache Usage Report (%d fonts found)", S32(files.count()));
  for (U32 i = 0; i < files.count(); i++) {
    Resource<GFont> font = files.load(i);
    if (!font)
      Con::errorf(" o Couldn't load font : %s", files.name(i));
    else
      font->dumpInfo();
  }
}

ConsoleFunction(writeFontCache, void, 1, 1, "() writes every cached font to its file") {
  FontFiles files;
  Con::printf("%s", kRule);
  Con::printf("   Writing font cache to disk (%d fonts found)", S32(files.count()));
  for (U32 i = 0; i < files.count(); i++) {
    Resource<GFont> font = files.load(i);
    if (!font) {
      Con::errorf(" o Couldn't find font : %s", files.name(i));
      continue;
    }
    writeFontFile(*font, files.name(i), "      o Writing '%s' to disk...");
  }
}

namespace {
// The "All" functions: every cache file's font that loads and has a platform font gets `make`;
// the others are named in the errors of `caller`.
template <class Make>
void populateAll(const FontFiles& files, const char* caller, Make make) {
  for (U32 i = 0; i < files.count(); i++) {
    Resource<GFont> font = files.load(i);
    if (!font) {
      Con::errorf(" o Couldn't load font : %s", files.name(i));
      continue;
    }
    if (!font->hasPlatformFont()) {
      Con::errorf("%s - font '%s' has no platform font! Cannot generate more characters.", caller,
                  files.name(i));
      continue;
    }
    make(*font, files.name(i));
  }
}
}  // namespace

ConsoleFunction(populateAllFontCacheString, void, 2, 2, "(text) makes the text's glyphs in every cached font") {
  FontFiles files;
  Con::printf("Populating font cache with string '%s' (%d fonts found)", argv[1], S32(files.count()));
  populateAll(files, "populateAllFontCacheString",
              [&](GFont& font, const char*) { font.getStrWidthPrecise(argv[1]); });
}

ConsoleFunction(populateAllFontCacheRange, void, 3, 3,
                "(first, end) makes the glyphs of code points first to end - 1 in every cached font") {
  const U32 first = readU32(argv[1]), end = readU32(argv[2]);
  if (first > end) {
    Con::errorf("populateAllFontCacheRange - range start is after end!");
    return;
  }
  FontFiles files;
  Con::printf("Populating font cache with range 0x%x to 0x%x (%d fonts found)", first, end,
              S32(files.count()));
  populateAll(files, "populateAllFontCacheRange", [&](GFont& font, const char* name) {
    Con::printf("   o Populating font '%s'", name);
    populateRange(font, first, std::min(end, kCodePointEnd), "populateAllFontCacheRange");
  });
}

namespace {
// exportCachedFont and importCachedFont: the font of face and size, or null after the error.
Resource<GFont> stripFont(const char* caller, const char* face, U32 size) {
  Resource<GFont> font = loadFont(face, size);
  if (!font) Con::errorf("%s - could not load font '%s %d'!", caller, face, S32(size));
  return font;
}
}  // namespace

ConsoleFunction(exportCachedFont, void, 6, 6, "(face, size, fileName, padding, kerning) writes a glyph strip") {
  Resource<GFont> font = stripFont("exportCachedFont", argv[1], readU32(argv[2]));
  if (font)
    font->exportStrip(argv[3], readU32(argv[4]), readU32(argv[5]));
}

ConsoleFunction(importCachedFont, void, 6, 6, "(face, size, fileName, padding, kerning) reads a glyph strip") {
  Resource<GFont> font = stripFont("importCachedFont", argv[1], readU32(argv[2]));
  if (font)
    font->importStrip(argv[3], readU32(argv[4]), readU32(argv[5]));
}

ConsoleFunction(duplicateCachedFont, void, 4, 4, "(face, size, newFace) writes a copy under the new face's file name") {
  const U32 size = readU32(argv[2]);
  char name[512];
  dSprintf(name, sizeof name, "%s/%s %u (%s).uft", cacheDirectory(), argv[3], size,
           getCharSetName(0));
  Resource<GFont> font = loadFont(argv[1], size);
  if (!font) {
    Con::errorf(" o Couldn't find font : %s", name);
    return;
  }
  // The copy keeps the old face name inside the file.
  writeFontFile(*font, name, "      o Writing duplicate font '%s' to disk...");
}
