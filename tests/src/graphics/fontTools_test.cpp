// Font cache tools: glyph strips exported as PNG and imported again over a scripted platform
// font with real pixels; the script functions run by the console over a temporary read-only disc
// holding the demo disc's font cache files, their printed lines seen through the console tap.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bitmapFixture.h"
#include "console/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "platform/consoleLink.h"

#ifndef KALVO_SOURCE_DIR
// When the build does not define it, the source root is the working directory, so the disc tests
// then find their font files under ./disc/fonts.
#define KALVO_SOURCE_DIR "."
#endif

namespace {

// Glyphs of per-code-point size whose pixels are (code point * 16 + column + row) | 1, so a
// copied pixel shows where it came from and is never the empty 0.
class SizedFont : public PlatformFont {
public:
  struct Size {
    U32 width, height;
  };
  // The keys are the code points the font claims to have. getCharInfo looks its size up with at(),
  // which throws for a code point that is not here, so isValidChar has to be asked first.
  std::map<U16, Size> sizes;
  // Each glyph's originY equals its height, so all glyphs stand on this line whatever their size.
  // A 4-row glyph starts at row 9 - 4 = 5 of the line, before any strip padding.
  U32 baseline = 9;
  bool isValidChar(U16 c) const override { return sizes.count(c) != 0; }
  bool isValidChar(const char* t) const override { return isValidChar(U16(U8(*t))); }
  U32 getFontHeight() const override { return 12; }
  U32 getFontBaseLine() const override { return baseline; }
  // Each call allocates a new pixel array and hands it out in the result; this class keeps no
  // pointer to it. The advance is the width plus 1, so a 5-wide glyph advances 6.
  CharInfo getCharInfo(U16 c) const override {
    const Size s = sizes.at(c);
    CharInfo r = {-1, 0, 0, s.width, s.height, 1, S32(s.height), S32(s.width) + 1, nullptr};
    r.pixels = new U8[s.width * s.height];
    for (U32 y = 0; y < s.height; y++)
      for (U32 x = 0; x < s.width; x++) r.pixels[y * s.width + x] = pixel(c, x, y);
    return r;
  }
  CharInfo getCharInfo(const char* t) const override { return getCharInfo(U16(U8(*t))); }
  bool create(const char*, U32, U32) override { return true; }
  // The sum is cut to 8 bits after the low bit is set. For 'a' (97) at (0, 0) this is 1552 | 1 =
  // 1553, which leaves 17; for 'b' it leaves 33, so neighbouring letters can be told apart.
  static U8 pixel(U16 c, U32 x, U32 y) { return U8((c * 16 + x + y) | 1); }
};

std::vector<std::string> gLines;
void tap(ConsoleLogEntry::Level, const char* line) { gLines.push_back(line); }
// Compares whole lines and ignores their position. Tests that care about order index gLines
// instead.
bool printed(const std::string& line) {
  for (const std::string& l : gLines)
    if (l == line) return true;
  return false;
}

class FontTools : public btest::TextureSuite {
protected:
  void SetUp() override {
    gLines.clear();
    Con::setPrintTap(tap);
  }
  void TearDown() override { Con::setPrintTap(nullptr); }

  // A font over SizedFont with the glyphs of `sizes` made, in code point order.
  static GFont* makeFont(const std::map<U16, SizedFont::Size>& sizes) {
    SizedFont* pf = new SizedFont;
    pf->sizes = sizes;
    GFont* f = GFont::createNew(pf, "Strip", 12, 0);
    // The map iterates by ascending code point, which is what lets the tests take getGlyph(0) as
    // the lowest one, 'a'.
    for (const auto& s : sizes) EXPECT_TRUE(f->loadCharInfo(s.first));
    return f;
  }
  static std::string exportToBytes(GFont& f, U32 padding, U32 kerning) {
    // The stream writes into this fixed 1 MiB buffer, and its final position gives the length of
    // the PNG, so the unused tail is cut off.
    std::vector<U8> buffer(1 << 20);
    MemStream s(U32(buffer.size()), buffer.data(), false, true);
    EXPECT_TRUE(f.exportStrip(s, padding, kerning));
    return std::string(reinterpret_cast<char*>(buffer.data()), s.getPosition());
  }
  // The bytes are taken by value because the stream wants a writable pointer. The caller owns the
  // returned bitmap and deletes it; a failed read is reported as a test failure, but the bitmap is
  // still returned.
  static GBitmap* readStrip(std::string bytes) {
    MemStream s(U32(bytes.size()), bytes.data(), true, false);
    GBitmap* b = new GBitmap;
    EXPECT_TRUE(b->readPNG(s));
    return b;
  }
  // x and y count from the corner of the glyph's rectangle on its sheet. After an import that
  // rectangle includes the kerning and padding, so the drawn pixels start further in.
  static U8 sheetPixel(const GFont& f, const PlatformFont::CharInfo& g, U32 x, U32 y) {
    return *f.getSheet(U32(g.sheetIndex)).getBitmap()->getAddress(g.sheetX + x, g.sheetY + y);
  }
};

// ---- Strips ---------------------------------------------------------------------------------------

TEST_F(FontTools, ExportLaysGlyphsOutWithPaddingAndKerning) {
  GFont* f = makeFont({{'a', {5, 4}}, {'b', {6, 4}}, {'c', {7, 4}}});
  GBitmap* strip = readStrip(exportToBytes(*f, 1, 2));
  EXPECT_EQ(strip->getWidth(), 30u) << "5 + 6 + 7 + 3 x (2 x 1 + 2)";
  EXPECT_EQ(strip->getHeight(), 9u + 2u) << "line top to the lowest glyph bottom, plus padding";
  // Glyph a at x 3, row padding + baseline - originY = 1 + 9 - 4.
  EXPECT_EQ(*strip->getAddress(3, 6), SizedFont::pixel('a', 0, 0));
  EXPECT_EQ(*strip->getAddress(2, 6), 0) << "padding and kerning columns are empty";
  // Each cell is the glyph plus 2 x 1 + 2 = 4 columns. Cell a is 9 wide and cell b 10, so b's
  // pixels start at 12 and c's at 22. The last pixel of c lands in column 28, with one padding
  // column before the strip's end at 30.
  EXPECT_EQ(*strip->getAddress(3 + 9, 6), SizedFont::pixel('b', 0, 0));
  EXPECT_EQ(*strip->getAddress(3 + 9 + 10 + 6, 6 + 3), SizedFont::pixel('c', 6, 3));
  delete strip;
  delete f;
}

TEST_F(FontTools, ImportEnlargesGlyphsAndPacksTallestFirst) {
  GFont* f = makeFont({{'a', {5, 3}}, {'b', {6, 5}}, {'c', {7, 4}}});
  const std::string bytes = exportToBytes(*f, 1, 2);
  GBitmap* strip = readStrip(bytes);
  // Padding and kerning must repeat the export's values: the strip is cut into cells by them, and
  // other values would shift the cuts.
  ASSERT_TRUE(f->importStrip(*strip, 1, 2));
  ASSERT_EQ(f->getSheetCount(), 1u);
  // Indices keep the order in which the glyphs were made; packing by height changes their places
  // on the sheet, not their numbers.
  const PlatformFont::CharInfo& a = f->getGlyph(0);
  const PlatformFont::CharInfo& b = f->getGlyph(1);
  const PlatformFont::CharInfo& c = f->getGlyph(2);
  EXPECT_EQ(a.width, 9u);
  EXPECT_EQ(a.height, 5u);
  // The width grows by all 4 extra columns, from 5 to 9, but the advance by the kerning alone,
  // from 6 to 8.
  EXPECT_EQ(a.advance, 6 + 2);
  EXPECT_EQ(b.width, 10u);
  EXPECT_EQ(b.height, 7u);
  EXPECT_EQ(c.width, 11u);
  EXPECT_EQ(c.originY, 4) << "the origin is kept";
  // b (7 tall) first, then c (6), then a (5), on one shelf of sheet 0.
  EXPECT_EQ(b.sheetX, 0u);
  // Glyphs on a shelf touch: b takes columns 0 to 9, c the 11 from 10 to 20, and a starts at 21.
  EXPECT_EQ(c.sheetX, 10u);
  EXPECT_EQ(a.sheetX, 21u);
  for (const auto* g : {&a, &b, &c}) {
    EXPECT_EQ(g->sheetIndex, 0);
    EXPECT_EQ(g->sheetY, 0u);
  }
  // The glyph's own pixels sit inside its kerning and padding.
  EXPECT_EQ(sheetPixel(*f, b, 3, 1), SizedFont::pixel('b', 0, 0));
  // The offset is kerning 2 plus padding 1 across and padding 1 down. This is the far corner of
  // b's own 6 x 5 pixels.
  EXPECT_EQ(sheetPixel(*f, b, 3 + 5, 1 + 4), SizedFont::pixel('b', 5, 4));
  EXPECT_EQ(sheetPixel(*f, b, 2, 1), 0);
  delete strip;
  delete f;
}

// A glyph made after an import goes onto a sheet of its own, not over the imported glyphs.
TEST_F(FontTools, GlyphsMadeAfterAnImportKeepTheImportedOnes) {
  // Built by hand because makeFont would make 'z' at once, and here it has to come after the
  // import.
  SizedFont* pf = new SizedFont;
  pf->sizes = {{'a', {5, 3}}, {'b', {6, 5}}, {'z', {4, 4}}};
  GFont* f = GFont::createNew(pf, "Strip", 12, 0);
  f->loadCharInfo('a');
  f->loadCharInfo('b');
  GBitmap* strip = readStrip(exportToBytes(*f, 0, 0));
  ASSERT_TRUE(f->importStrip(*strip, 0, 0));
  ASSERT_TRUE(f->loadCharInfo('z'));
  const PlatformFont::CharInfo& z = f->getGlyph(2);
  EXPECT_EQ(z.sheetIndex, 1);
  EXPECT_EQ(sheetPixel(*f, f->getGlyph(1), 0, 0), SizedFont::pixel('b', 0, 0));
  EXPECT_EQ(sheetPixel(*f, z, 0, 0), SizedFont::pixel('z', 0, 0));
  delete strip;
  delete f;
}

TEST_F(FontTools, ImportNeedingTwoSheetsPutsTheTallestOnSheetZero) {
  // Code points in order short, tall, short, tall...: three 150 tall, three 100 tall, 100 wide.
  std::map<U16, SizedFont::Size> sizes;
  for (U16 i = 0; i < 6; i++) sizes['a' + i] = {100, i % 2 ? 150u : 100u};
  GFont* f = makeFont(sizes);
  GBitmap* strip = readStrip(exportToBytes(*f, 0, 0));
  ASSERT_TRUE(f->importStrip(*strip, 0, 0));
  // Two tall glyphs take 200 of the sheet's 256 columns. A third would reach column 300 beside
  // them or row 300 below them, so it opens sheet 1, which has room for the three short ones too.
  EXPECT_EQ(f->getSheetCount(), 2u);
  U32 onSheetZero = 0;
  for (U32 i = 0; i < f->getGlyphCount(); i++) {
    const PlatformFont::CharInfo& g = f->getGlyph(i);
    if (g.sheetIndex == 0) {
      onSheetZero++;
      // Packed in code point order, the short 'a' would have landed here first; a sheet zero with
      // tall glyphs alone shows the sorting.
      EXPECT_EQ(g.height, 150u) << "glyph " << i;
    }
    EXPECT_LE(g.sheetX + g.width, 256u);
    EXPECT_LE(g.sheetY + g.height, 256u);
  }
  EXPECT_EQ(onSheetZero, 2u) << "two 100-wide glyphs per shelf, one 150-tall shelf per sheet";
  delete strip;
  delete f;
}

// A strip too small for the font's glyphs, or one that cannot be read, leaves the font whole.
TEST_F(FontTools, RefusedImportLeavesTheFontAsItWas) {
  GFont* f = makeFont({{'a', {5, 4}}, {'b', {6, 4}}});
  const U32 sheet = f->getSheetGLName(0);
  // The height is right, 9 + 2 x 1 = 11, so the width is what rules this strip out: the two cells
  // need 19 columns and it has 12.
  GBitmap small(12, 11, false, GBitmap::Alpha);
  memset(small.getWritableBits(), 0, small.byteSize);
  struct Case {
    const GBitmap* strip;
    const char* why;
  } cases[] = {{&small, "too narrow for 9 + 10 columns"}, {nullptr, "no such file"}};
  // Both cases run on the same font, so the second also starts from what the first refusal left
  // behind.
  for (const Case& c : cases) {
    const bool ok = c.strip ? f->importStrip(*c.strip, 1, 2) : f->importStrip("nowhere.png", 1, 2);
    EXPECT_FALSE(ok) << c.why;
    EXPECT_EQ(f->getSheetCount(), 1u) << c.why;
    EXPECT_EQ(f->getSheetGLName(0), sheet) << c.why;
    EXPECT_EQ(f->getGlyph(0).width, 5u) << c.why;
    // An import with kerning 2 would have made this 9, and the width above it 9 as well.
    EXPECT_EQ(f->getGlyph(1).advance, 7) << c.why;
    EXPECT_EQ(sheetPixel(*f, f->getGlyph(1), 0, 0), SizedFont::pixel('b', 0, 0)) << c.why;
  }
  EXPECT_TRUE(printed("GFont::importStrip - could not load file 'nowhere.png'!"));
  delete f;
}

// ---- Script functions over a read-only disc ---------------------------------------------------------

class FontToolsDisc : public FontTools {
protected:
  btest::TempDir disc;
  void SetUp() override {
    FontTools::SetUp();
    // The files are copied in before the mount, since the mounted disc is read-only.
    std::filesystem::copy(std::string(KALVO_SOURCE_DIR) + "/disc/fonts", disc.path("fonts"));
    disc.mount();
    ResManager::create();
    registerFontResourceConstructors();
    registerBitmapResourceConstructors();
    ResourceManager->searchPath("fonts");
    Con::setVariable("$GUI::fontCacheDirectory", "fonts");
  }
  void TearDown() override {
    // RangeErrors destroys the manager itself, so it may already be gone here.
    if (ResourceManager) ResManager::destroy();
    FontTools::TearDown();
  }
  // Maps each file's path to its contents, so comparing two snapshots shows files added, removed
  // or changed.
  std::map<std::string, std::string> discFiles() const {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(disc.path("")))
      if (e.is_regular_file()) out[e.path().string()] = disc.read(
          std::filesystem::relative(e.path(), disc.path("")).string());
    return out;
  }
};

TEST_F(FontToolsDisc, RangeMakesGlyphsUpToTheEndAndStopsAtTheCodePointLimit) {
  Con::evaluate("populateFontCacheRange(\"Test Face\", 14, 65, 91);");
  // Yields the font object the script call filled, not a fresh copy, so glyphs made by later
  // script calls show up through f.
  Resource<GFont> f = GFont::create("Test Face", 14, "fonts", 0);
  ASSERT_TRUE(bool(f));
  EXPECT_EQ(f->getGlyphCount(), 26u);
  EXPECT_GE(f->getRemapEntry('A'), 0);
  EXPECT_GE(f->getRemapEntry('Z'), 0);
  EXPECT_EQ(f->getRemapEntry('Z' + 1), -1) << "the end is not made";
  // An end far beyond 16 bits stops at 0xFFFF (this would otherwise run for hours).
  Con::evaluate("populateFontCacheRange(\"Test Face\", 14, 65530, \"4294967295\");");
  // 65530 to 65535 are six glyphs. The usual end is left out, but a limit past 16 bits still lets
  // 0xFFFF itself be made.
  EXPECT_EQ(f->getGlyphCount(), 26u + 6u);
  EXPECT_GE(f->getRemapEntry(0xFFFF), 0);
  EXPECT_EQ(f->getRemapSize(), 0x10000u);
}

TEST_F(FontToolsDisc, RangeErrors) {
  // The resource name has to match the cache file name the script function builds from face and
  // size; then it finds this font, which has no platform font behind it.
  ResourceManager->add("fonts/Bare 12 (ansi).uft", GFont::createNew(nullptr, "Bare", 12, 0));
  Con::evaluate("populateFontCacheRange(\"Test Face\", 14, 91, 65);");
  Con::evaluate("populateFontCacheRange(\"Bare\", 12, 65, 91);");
  // Without a manager the font cannot be loaded, which brings out the third message. It comes last
  // because the calls before it need the manager.
  ResManager::destroy();
  Con::evaluate("populateFontCacheRange(\"Test Face\", 14, 65, 91);");
  const std::vector<std::string> expected = {
      "populateFontCacheRange - range start is after end!",
      "populateFontCacheRange - font 'Bare 12' has no platform font! Cannot generate more characters.",
      "populateFontCacheRange - could not load font 'Test Face 14'!"};
  // Comparing the whole list also shows that each call stops after its one message.
  EXPECT_EQ(gLines, expected);
}

TEST_F(FontToolsDisc, AllFunctionsListEveryCacheFile) {
  Con::evaluate("populateAllFontCacheRange(91, 65);");
  EXPECT_EQ(gLines, std::vector<std::string>{"populateAllFontCacheRange - range start is after end!"});
  gLines.clear();
  Con::evaluate("populateAllFontCacheRange(65, 66);");
  ASSERT_FALSE(gLines.empty());
  // Six is two faces in three sizes each; 65 and 66 are printed in hex.
  EXPECT_EQ(gLines[0], "Populating font cache with range 0x41 to 0x42 (6 fonts found)");
  for (const char* face : {"Kalvo Sans", "Kalvo Mono"})
    for (int size : {14, 16, 24})
      EXPECT_TRUE(printed("   o Populating font 'fonts/" + std::string(face) + " " +
                          std::to_string(size) + " (ansi).uft'"))
          << face << size;
  gLines.clear();
  Con::evaluate("populateAllFontCacheString(\"Kalvo\");");
  EXPECT_EQ(gLines[0], "Populating font cache with string 'Kalvo' (6 fonts found)");

  gLines.clear();
  Con::evaluate("dumpFontCacheStatus();");
  ASSERT_GE(gLines.size(), 2u);
  EXPECT_EQ(gLines[0], std::string(74, '-'));
  EXPECT_EQ(gLines[1], "   Font Cache Usage Report (6 fonts found)");
  EXPECT_TRUE(printed("   'Kalvo Mono' 16pt"));
  EXPECT_TRUE(printed("   'Kalvo Sans' 24pt"));
}

// Writing on the read-only disc reports "could not open" and leaves every file as it was.
TEST_F(FontToolsDisc, WritesOnTheReadOnlyDiscAreRefused) {
  const auto before = discFiles();
  Con::evaluate("writeFontCache();");
  EXPECT_EQ(gLines[0], std::string(74, '-'));
  EXPECT_EQ(gLines[1], "   Writing font cache to disk (6 fonts found)");
  EXPECT_TRUE(printed("      o Could not open 'fonts/Kalvo Sans 14 (ansi).uft' for write!"));
  Con::evaluate("exportCachedFont(\"Kalvo Sans\", 14, \"fonts/strip.png\", 1, 2);");
  EXPECT_TRUE(printed("GFont::exportStrip - failed to open 'fonts/strip.png' for writing."));
  // A path that climbs out of the disc gets the same refusal as one inside it.
  Con::evaluate("exportCachedFont(\"Kalvo Sans\", 14, \"../../escape.png\", 1, 2);");
  EXPECT_TRUE(printed("GFont::exportStrip - failed to open '../../escape.png' for writing."));
  // The copy's file name joins the new face with the old size.
  Con::evaluate("duplicateCachedFont(\"Kalvo Sans\", 14, \"Copy Sans\");");
  EXPECT_TRUE(printed("      o Could not open 'fonts/Copy Sans 14 (ansi).uft' for write!"));
  EXPECT_EQ(discFiles(), before);
  EXPECT_FALSE(std::filesystem::exists(disc.path("../escape.png")));
}

}  // namespace
