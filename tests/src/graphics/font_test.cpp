// Fonts: glyph making and packing, widths, break positions and wrapping over a scripted platform
// font; the cache file read and written by the engine and by tools/make_font_cache.py (an
// independent writer and reader: Pillow's FreeType, Python's struct and zlib); the reader's
// refusals; the demo disc's fonts regenerated and compared; fallbacks and the placeholder font.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bitmapFixture.h"
#include "console/console.h"
#include "core/memStream.h"
#include "core/resManager.h"
#include "graphics/gBitmap.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "platform/consoleLink.h"
#include "../../oracle.h"

#ifndef KALVO_SOURCE_DIR
// Used when the build does not define the directory: the tool and the disc fonts are then looked
// up relative to the working directory, so the tests must be started from the source root.
#define KALVO_SOURCE_DIR "."
#endif

namespace {

// A platform font whose answers a test sets: valid code points, one advance and size for all
// glyphs (or per code point), optional pixels of a fixed value.
class ScriptedFont : public PlatformFont {
public:
  // Code points the font refuses, besides 0, which isValidChar rejects whatever this set holds.
  std::set<U16> invalid;
  // Advances that replace the common one for single code points. They change the advance only;
  // width and height stay shared by all glyphs.
  std::map<U16, S32> advances;
  S32 advance = 8;
  // The glyph height and the line height differ on purpose: rows on a sheet step by lineHeight, so
  // PackingRule can tell a step of 12 from a glyph height of 8.
  U32 width = 8, height = 8, lineHeight = 12, baseline = 9;
  bool withPixels = false;

  bool isValidChar(U16 c) const override { return c != 0 && !invalid.count(c); }
  // Looks at the first byte only, so a multi-byte UTF-8 character is not decoded here. The U8 cast
  // keeps bytes from 0x80 up from turning into large sign-extended code points.
  bool isValidChar(const char* t) const override { return isValidChar(U16(U8(*t))); }
  U32 getFontHeight() const override { return lineHeight; }
  U32 getFontBaseLine() const override { return baseline; }
  CharInfo getCharInfo(U16 c) const override {
    // Filled by position: sheet index, sheet x and y, width, height, origin x and y, advance,
    // pixels. Sheet index -1 means the glyph has no place on a sheet yet, and the null pixels stay
    // unless withPixels is set.
    CharInfo r = {-1, 0, 0, width, height, 1, S32(height), advance, nullptr};
    if (advances.count(c)) r.advance = advances.at(c);
    if (withPixels) {
      // A new array for each call. The font keeps no pointer to it, so releasing it falls to
      // whoever receives the record.
      r.pixels = new U8[width * height];
      // Each pixel depends on the code point and its position, modulo 256, so a misplaced row or a
      // swapped glyph shows up. In a 3 by 2 glyph 'A' the last pixel has index 5 and holds 'A' +
      // 5.
      for (U32 i = 0; i < width * height; i++) r.pixels[i] = U8(c + i);
    }
    return r;
  }
  CharInfo getCharInfo(const char* t) const override { return getCharInfo(U16(U8(*t))); }
  bool create(const char*, U32, U32) override { return true; }
};

// Widens each byte to one unit without decoding UTF-8, so it suits ASCII text only. The ending 0
// is part of the vector: "ab cd" gives six elements.
std::vector<U16> utf16(const char* s) {
  std::vector<U16> out;
  while (*s) out.push_back(U8(*s++));
  out.push_back(0);
  return out;
}

// The canonical text form of a font, the same as `make_font_cache.py --dump` prints.
std::string canonical(const GFont& f) {
  char line[256];
  std::string out;
  snprintf(line, sizeof line, "face %s\nsize %u charset %u height %u baseline %u ascent %u descent %u\n",
           f.getFaceName(), f.getSize(), f.getCharset(), f.getHeight(), f.getBaseline(),
           f.getAscent(), f.getDescent());
  out += line;
  for (U32 i = 0; i < f.getGlyphCount(); i++) {
    const PlatformFont::CharInfo& c = f.getGlyph(i);
    snprintf(line, sizeof line, "glyph %u %d %u %u %u %u %d %d %d\n", i, c.sheetIndex, c.sheetX,
             c.sheetY, c.width, c.height, c.originX, c.originY, c.advance);
    out += line;
  }
  for (U32 i = 0; i < f.getSheetCount(); i++) {
    const GBitmap* b = f.getSheet(i).getBitmap();
    // The checksum runs over the bitmap's bytes, one per pixel, and not over the PNG data in the
    // file. Two writers that compress the same sheet differently therefore still give the same
    // text.
    const U32 crc = U32(crc32(0, b->getBits(), b->getWidth() * b->getHeight()));
    snprintf(line, sizeof line, "sheet %u %u %u %08x\n", i, b->getWidth(), b->getHeight(), crc);
    out += line;
  }
  snprintf(line, sizeof line, "pack %d %d %d\n", f.getPackX(), f.getPackY(), f.getPackSheet());
  out += line;
  // Unmapped code points are left out, so two fonts whose tables differ only in trailing -1
  // entries compare equal. This matters because a table grown in memory and one read from a file
  // may have different sizes.
  for (U32 cp = 0; cp < f.getRemapSize(); cp++)
    if (f.getRemapEntry(cp) != -1) {
      snprintf(line, sizeof line, "remap %u %d\n", cp, f.getRemapEntry(cp));
      out += line;
    }
  return out;
}

std::string writeFont(GFont& f) {
  return btest::writeBytes([&f](Stream& s) { return f.write(s); });
}

bool readFont(GFont& f, const std::string& bytes) {
  // MemStream takes a pointer to writable memory, so it gets a private copy and the caller's bytes
  // stay const. The copy is declared first and so outlives the stream.
  std::string copy = bytes;
  MemStream s(U32(copy.size()), copy.data(), true, false);
  return f.read(s);
}

// Console lines in the order they were printed, without their level. They are collected only while
// a test has installed tap, and SetUp empties the list for each test.
std::vector<std::string> gMessages;
void tap(ConsoleLogEntry::Level, const char* line) { gMessages.push_back(line); }

const std::string kTool = std::string(KALVO_SOURCE_DIR) + "/tools/make_font_cache.py";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
// Code points in hexadecimal. DiscFontsRegenerate compares remap tables made with this list
// against the disc's fonts, so a change here needs those fonts made again.
const char* kDiscRanges =
    "--range 20-7E --range A0-FF --range 2018-201E --range 2026 --range 20AC";

// The arguments go into the command line unquoted: callers must quote names with spaces
// themselves, and may chain a further command with &&. Relative file names in them mean files in
// dir.
std::string runTool(const btest::TempDir& dir, const std::string& args) {
  return dir.capture(std::string(KALVO_TEST_PYTHON) + " '" + kTool + "' " + args);
}

class Fonts : public btest::TextureSuite {
protected:
  void SetUp() override { gMessages.clear(); }
  // The tap is global, so it is removed even when a test stops at a failed ASSERT. Otherwise the
  // next test's console output would land in gMessages too.
  void TearDown() override { Con::setPrintTap(nullptr); }
};

// ---- Glyphs, packing and the remap table ----------------------------------------------------------

TEST_F(Fonts, PlaceholderFontGivesInvisibleEightWideGlyphs) {
  GFont* f = GFont::createNew(createPlatformFont("arial", 14, 0), "arial", 14, 0);
  EXPECT_EQ(f->getSheetCount(), 1u);
  EXPECT_EQ(f->getHeight(), 0u);
  EXPECT_EQ(f->getBaseline(), 0u);
  EXPECT_FALSE(f->getNeedsSave());
  // Measuring is what makes the glyphs: none exist before this call, and afterwards there is one
  // for each of the three characters, 3 * 8 = 24 wide. That is also why needsSave is false above
  // and true below.
  EXPECT_EQ(f->getStrWidth("abc"), 24u);
  ASSERT_EQ(f->getGlyphCount(), 3u);
  for (U32 i = 0; i < 3; i++) {
    // A glyph without pixels keeps -1 although the font already has an empty sheet 0. It still has
    // a width and an advance, so text is laid out but nothing is drawn.
    EXPECT_EQ(f->getGlyph(i).sheetIndex, -1) << "glyph " << i;
    EXPECT_EQ(f->getGlyph(i).width, 8u);
  }
  EXPECT_TRUE(f->getNeedsSave());
  EXPECT_FALSE(f->isValidChar(0));
  EXPECT_EQ(f->getCharInfo(0).advance, 0) << "0 has no glyph: the zero record";
  EXPECT_TRUE(f->hasPlatformFont());
  delete f;
}

TEST_F(Fonts, DumpInfo) {
  Con::setPrintTap(tap);
  GFont* f = GFont::createNew(new ScriptedFont, "Info", 12, 0);
  f->dumpInfo();
  // Maps 'a' (0x61) and 'z' (0x7a). The second dump counts the two mapped characters, not the 26
  // code points its range spans.
  f->getStrWidth("az");
  f->dumpInfo();
  const std::vector<std::string> expected = {
      "   'Info' 12pt", "      - 1 texture sheets, 0 mapped characters.",
      "      - No mapped codepoints.", "      - Platform font is present.",
      "   'Info' 12pt", "      - 1 texture sheets, 2 mapped characters.",
      "      - Codepoints range from 0x61 to 0x7a.", "      - Platform font is present."};
  EXPECT_EQ(gMessages, expected);
  delete f;
}

TEST_F(Fonts, TabWithoutGlyphIsThreeSpaces) {
  auto* pf = new ScriptedFont;
  // Without this the scripted font would supply a tab glyph of advance 8 and the rule for tabs
  // would not apply. With it the width comes from the space: 3 * 4 = 12.
  pf->invalid = {'\t'};
  pf->advances[' '] = 4;
  GFont* f = GFont::createNew(pf, "t", 10, 0);
  const U16 text[] = {'\t', 0};
  EXPECT_EQ(f->getStrNWidth(text, 1), 12u);
  const U16 mixed[] = {'a', '\t', 'b', 0};
  EXPECT_EQ(f->getStrNWidth(mixed, 3), 8u + 12u + 8u);
  EXPECT_EQ(f->getStrNWidth(mixed, 0), 0u);
  EXPECT_EQ(f->getStrNWidth(static_cast<const U16*>(nullptr), 3), 0u);
  delete f;
}

// The precise width counts the last glyph by its pixel width instead of its advance. With width 11
// and advance 8, "ab" is 8 + 11 = 19 rather than 16.
TEST_F(Fonts, PreciseWidthCoversTheLastGlyphsPixels) {
  auto* pf = new ScriptedFont;
  pf->width = 11;
  pf->advance = 8;
  GFont* f = GFont::createNew(pf, "p", 10, 0);
  EXPECT_EQ(f->getStrWidth("ab"), 16u);
  EXPECT_EQ(f->getStrWidthPrecise("ab"), 19u);
  // The count limits the text to 'a', so that glyph is the last one and its 11 pixels are the
  // whole result.
  EXPECT_EQ(f->getStrNWidthPrecise("abc", 1), 11u);
  // A long UTF-8 text is converted in batches: the correction is added once, at the end.
  std::string longText(5000, 'x');
  // 5000 * 8 + 3 = 40003. Adding the 3 extra pixels once per batch would give a larger number.
  EXPECT_EQ(f->getStrWidthPrecise(longText.c_str()), 5000u * 8 + 3);
  delete f;
}

TEST_F(Fonts, BreakPositions) {
  GFont* f = GFont::createNew(new ScriptedFont, "b", 10, 0);
  const std::vector<U16> text = utf16("ab cd");
  // With glyphs 8 wide, "ab" takes 16 of the 20 pixels and the space would end at 24. The space
  // still counts as part of the line, so a result that breaks on whitespace can be wider than the
  // limit by that space.
  EXPECT_EQ(f->getBreakPos(text.data(), 5, 20, true), 3u) << "after the space";
  // Without whitespace breaking the result is simply the number of characters that fit: 16 is
  // within 20, 24 is not.
  EXPECT_EQ(f->getBreakPos(text.data(), 5, 20, false), 2u);
  EXPECT_EQ(f->getBreakPos(text.data(), 5, 100, true), 5u) << "all fits";
  EXPECT_EQ(f->getBreakPos(text.data(), 0, 100, true), 0u);
  const std::vector<U16> tab = utf16("ab\tcd");
  EXPECT_EQ(f->getBreakPos(tab.data(), 5, 20, true), 3u) << "a tab breaks like a space";
  delete f;
}

TEST_F(Fonts, WrapString) {
  Con::setPrintTap(tap);
  GFont* f = GFont::createNew(new ScriptedFont, "w", 10, 0);  // every glyph 8 wide
  // Lines are given as start and length into the text, so a separator that belongs to no line
  // shows as a gap. In "ab cd ef" at 40, five glyphs fill the width exactly, the space at index 5
  // overflows, and the next line starts at 6. In "abcdefgh" at 24 there is no gap, as each line
  // starts where the last one ended.
  struct Case {
    const char* text;
    U32 width;
    std::vector<std::pair<U32, U32>> lines;  // start, length
  } cases[] = {
      {"", 100, {}},
      {"abc", 7, {}},  // narrower than 'W'
      {"abc", 100, {{0, 3}}},
      {"ab cd ef", 40, {{0, 5}, {6, 2}}},  // cut at the space, which belongs to neither line
      {"abcdefgh", 24, {{0, 3}, {3, 3}, {6, 2}}},  // no whitespace: before the overflow
      {"ab\ncd", 100, {{0, 2}, {3, 2}}},  // a newline ends its line
      {"ab   cd", 16, {{0, 2}, {5, 2}}},  // spaces at the start of a line are skipped
  };
  for (const Case& c : cases) {
    Vector<U32> starts, lengths;
    f->wrapString(c.text, c.width, starts, lengths);
    // The sizes must agree before the loop indexes c.lines by the number of starts; this is why it
    // is an ASSERT and not an EXPECT.
    ASSERT_EQ(starts.size(), c.lines.size()) << "\"" << c.text << "\" at " << c.width;
    for (U32 i = 0; i < starts.size(); i++) {
      EXPECT_EQ(starts[i], c.lines[i].first) << "\"" << c.text << "\" line " << i;
      EXPECT_EQ(lengths[i], c.lines[i].second) << "\"" << c.text << "\" line " << i;
    }
  }
  ASSERT_FALSE(gMessages.empty());
  EXPECT_EQ(gMessages[0], "GFont::wrapString(): Not yet converted to be UTF-8 safe");
  delete f;
}

TEST_F(Fonts, RemapTableGrowsWithinSixteenBits) {
  GFont* f = GFont::createNew(new ScriptedFont, "r", 10, 0);
  // The table grows to just hold the highest code point set: 255 gives 256 entries, and 1000 gives
  // 1001.
  EXPECT_TRUE(f->setRemapEntry(255, 0));
  ASSERT_EQ(f->getRemapSize(), 256u);
  EXPECT_TRUE(f->setRemapEntry(1000, 5));
  EXPECT_EQ(f->getRemapSize(), 1001u);
  // The entries skipped by growing must be -1. A zero there would be a valid index and would map
  // all these code points to glyph 0.
  for (U32 cp = 256; cp < 1000; cp++) ASSERT_EQ(f->getRemapEntry(cp), -1) << cp;
  EXPECT_EQ(f->getRemapEntry(1000), 5);
  EXPECT_EQ(f->getRemapEntry(5000), -1) << "beyond the end";
  EXPECT_TRUE(f->setRemapEntry(0xFFFF, 1));
  EXPECT_FALSE(f->setRemapEntry(0x10000, 1));
  // The largest U32 is the edge case for a size computed as code point plus one, which would wrap
  // to 0. It must be refused and leave the table at its full 65536 entries.
  EXPECT_FALSE(f->setRemapEntry(0xFFFFFFFFu, 1));
  EXPECT_EQ(f->getRemapSize(), 0x10000u);
  delete f;
}

TEST_F(Fonts, PackingRule) {
  auto* pf = new ScriptedFont;
  pf->width = 10;
  pf->lineHeight = 12;
  GFont* f = GFont::createNew(pf, "k", 10, 0);
  // Puts the packing cursor at (x, y) on the current sheet and adds one glyph, 10 wide and 8 high.
  // addBitmap writes the chosen sheet and position back into the record. Sheets pile up from one
  // call to the next, so the order of the calls below matters.
  auto place = [&](S32 x, S32 y) {
    f->setPackPosition(x, y);
    PlatformFont::CharInfo r = {-1, 0, 0, 10, 8, 0, 0, 10, nullptr};
    f->addBitmap(r);
    return r;
  };
  PlatformFont::CharInfo r = place(245, 0);
  EXPECT_EQ(r.sheetX, 245u) << "ends at 255: fits";
  EXPECT_EQ(r.sheetY, 0u);
  EXPECT_EQ(f->getPackX(), 255);
  // A glyph must end before 256, not at it: 245 + 10 = 255 fits, while 246 + 10 = 256 does not.
  // The new row starts one line height down, at 12, and the cursor then stands behind the glyph,
  // at 10.
  r = place(246, 0);
  EXPECT_EQ(r.sheetX, 0u) << "would end at 256: new row";
  EXPECT_EQ(r.sheetY, 12u);
  EXPECT_EQ(f->getPackX(), 10);
  EXPECT_EQ(f->getSheetCount(), 1u);
  // Here x forces a new row, at 232 + 12 = 244. That row would end at 244 + 12 = 256, which fails
  // by the same strict limit, so the glyph goes to the top left of a fresh sheet.
  r = place(246, 232);  // the next row would end at 256: a new sheet
  EXPECT_EQ(f->getSheetCount(), 2u);
  EXPECT_EQ(r.sheetIndex, 1);
  EXPECT_EQ(r.sheetX, 0u);
  EXPECT_EQ(r.sheetY, 0u);
  // There is room to the right and the glyph itself would end at 252, but the test uses the line
  // height: 244 + 12 = 256 is too far.
  r = place(0, 244);  // a whole line no longer fits below 244: a new sheet at once
  EXPECT_EQ(f->getSheetCount(), 3u);
  EXPECT_EQ(r.sheetIndex, 2);
  EXPECT_EQ(r.sheetY, 0u);
  delete f;
}

// The device, for the tests that look at sheet textures (the others run before it starts).
void startDevice() {
  // Shared by all callers in the process, so wiiglInit runs once even when several tests ask for
  // the device.
  static bool started = false;
  if (!started) wiiglInit();
  started = true;
}

TEST_F(Fonts, GlyphPixelsLandInTheirSheet) {
  startDevice();
  auto* pf = new ScriptedFont;
  pf->withPixels = true;
  pf->width = 3;
  pf->height = 2;
  GFont* f = GFont::createNew(pf, "g", 10, 0);
  const PlatformFont::CharInfo a = f->getCharInfo('A');
  const PlatformFont::CharInfo b = f->getCharInfo('B');
  EXPECT_EQ(a.sheetIndex, 0);
  EXPECT_EQ(b.sheetX, 3u);
  const GBitmap* sheet = f->getSheet(0).getBitmap();
  EXPECT_EQ(*sheet->getAddress(0, 0), 'A');
  // Column 2 of row 1 in a glyph 3 wide is pixel 1 * 3 + 2 = 5, so this checks that rows are
  // copied with the glyph's own width and not the sheet's.
  EXPECT_EQ(*sheet->getAddress(2, 1), U8('A' + 5));
  EXPECT_EQ(*sheet->getAddress(3, 0), 'B');
  EXPECT_NE(f->getSheetGLName(0), 0u) << "the sheet is a device texture";
  // Only sheet 0 exists: an index past the end and a negative one both give the name 0 instead of
  // reading outside the list.
  EXPECT_EQ(f->getSheetGLName(1), 0u);
  EXPECT_EQ(f->getSheetGLName(-1), 0u);
  delete f;
}

// ---- The cache file -------------------------------------------------------------------------------

TEST_F(Fonts, WrittenFontReadsBackTheSame) {
  auto* pf = new ScriptedFont;
  pf->withPixels = true;
  GFont* f = GFont::createNew(pf, "Round Trip", 16, 0);
  // Code points well above Latin-1, one of them near the top of the 16-bit range, make the remap
  // table long and mostly empty, which the written file has to survive.
  const U16 text[] = {'H', 'i', 0x20AC, 0xFFFD, 0};
  f->getStrNWidth(text, 4);
  f->getCharInfo(' ');
  const std::string bytes = writeFont(*f);
  ASSERT_FALSE(bytes.empty());
  GFont back;
  ASSERT_TRUE(readFont(back, bytes));
  EXPECT_EQ(canonical(back), canonical(*f));
  EXPECT_FALSE(back.getNeedsSave());
  EXPECT_FALSE(back.hasPlatformFont()) << "read alone does not make the platform font";
  EXPECT_FALSE(back.isValidChar('Z'));
  EXPECT_EQ(back.getCharInfo(0x20AC).advance, 8);
  EXPECT_EQ(back.getCharInfo('Z').advance, 0) << "no platform font: the zero record";
  // The sheet's name carries a number from a global counter. The font just read made the latest
  // sheet, so its number is the counter minus one.
  EXPECT_STREQ(back.getSheet(0).getName(), (std::string("font_") +
                                       std::to_string(GFont::smSheetIdCount - 1)).c_str());
  delete f;
}

// The layout of the remap block: a font whose only code point is 0x41.
TEST_F(Fonts, SingleCodePointWritesOneEntry) {
  GFont* f = GFont::createNew(new ScriptedFont, "", 10, 0);
  f->getCharInfo('A');
  const std::string bytes = writeFont(*f);
  // Behind the one sheet: packX, packY, packSheet, first, last, length, zlib data.
  const U8* end = reinterpret_cast<const U8*>(bytes.data()) + bytes.size();
  // The fields of the file are little-endian, unlike the entries inside the compressed table,
  // which are big-endian.
  auto u32 = [](const U8* p) { return U32(p[0]) | U32(p[1]) << 8 | U32(p[2]) << 16 | U32(p[3]) << 24; };
  const U8 expected[4] = {0, 0, 0, 0};  // glyph index 0, big-endian
  uLongf n = 4;
  U8 entry[8];
  // The zlib stream of one entry is short; find the length field by trying the tail.
  bool found = false;
  // The length stands directly in front of the data it describes, so a guess is right when the
  // four bytes before the guessed start hold that same number. The start of the fields then
  // follows by counting back from there.
  for (U32 length = 8; length < 64 && !found; length++) {
    const U8* data = end - length;
    if (u32(data - 4) != length) continue;
    // uncompress reads n as the room in the buffer and overwrites it with the size produced. Four
    // bytes must come out: one entry, as first and last are equal.
    n = sizeof entry;
    ASSERT_EQ(uncompress(entry, &n, data, length), Z_OK);
    EXPECT_EQ(u32(data - 12), 0x41u) << "first";
    EXPECT_EQ(u32(data - 8), 0x41u) << "last";
    found = true;
  }
  ASSERT_TRUE(found);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(memcmp(entry, expected, 4), 0);

  // With no code point mapped the file ends in the words 0x7FFFFFFF and 0, and no compressed data
  // follows them.
  GFont* empty = GFont::createNew(new ScriptedFont, "", 10, 0);
  const std::string none = writeFont(*empty);
  const U8* tail = reinterpret_cast<const U8*>(none.data()) + none.size();
  EXPECT_EQ(u32(tail - 8), 0x7FFFFFFFu);
  EXPECT_EQ(u32(tail - 4), 0u);
  delete f;
  delete empty;
}

// Each damage makes read false; none of them crashes or reads out of range.
TEST_F(Fonts, ReaderRefusesDamagedFiles) {
  auto* pf = new ScriptedFont;
  pf->withPixels = true;
  GFont* f = GFont::createNew(pf, "dmg", 10, 0);
  f->getStrWidth("ABC");
  const std::string good = writeFont(*f);
  delete f;
  {
    GFont ok;
    ASSERT_TRUE(readFont(ok, good));
  }
  // Offsets: version 0, face 4 (length 3 + "dmg"), six numbers 8..31, glyph count 32, records
  // from 36 (30 bytes each), then the sheet count.
  const size_t glyphs = 36, sheets = glyphs + 3 * 30;
  auto put32 = [](std::string& s, size_t at, U32 v) {
    for (int i = 0; i < 4; i++) s[at + i] = char(v >> (8 * i));
  };
  // The remap block is the last 12 bytes of fields + zlib data; find "first" by its value.
  const size_t firstAt = good.rfind(std::string("\x41\0\0\0\x43\0\0\0", 8));
  ASSERT_NE(firstAt, std::string::npos);
  // Three 4-byte fields precede "first": packX, then packY at + 4 and packSheet at + 8.
  const size_t packAt = firstAt - 12;
  struct Damage {
    const char* what;
    // Changes a copy of the good file in one place. Sheet x 250 with a width of 8 ends at 258,
    // outside the sheet; glyphs + 6 + 8 is the height field. A last code point of 0x50 claims 16
    // entries and 0x42 claims 2, where the data holds 3. The third byte from the end lies in the
    // Adler-32 checksum that closes a zlib stream.
    std::function<void(std::string&)> apply;
  } damages[] = {
      {"version 2", [&](std::string& s) { put32(s, 0, 2); }},
      {"glyph count beyond the stream", [&](std::string& s) { put32(s, 32, 100000); }},
      {"glyph count above the remap range", [&](std::string& s) { put32(s, 32, 0x8000); }},
      {"sheet index beyond the sheets", [&](std::string& s) { s[glyphs] = 5; }},
      {"sheet index -2", [&](std::string& s) { s[glyphs] = char(0xFE), s[glyphs + 1] = char(0xFF); }},
      {"glyph right of the sheet", [&](std::string& s) { put32(s, glyphs + 2, 250); }},
      {"glyph below the sheet", [&](std::string& s) { put32(s, glyphs + 6 + 8, 300); }},
      {"sheet count beyond the stream", [&](std::string& s) { put32(s, sheets, 1000000); }},
      {"sheet PNG damaged", [&](std::string& s) { s[sheets + 4 + 1] = 'X'; }},
      {"packSheet beyond the sheets", [&](std::string& s) { put32(s, packAt + 8, 3); }},
      {"packY outside the sheet", [&](std::string& s) { put32(s, packAt + 4, 0x80000000u); }},
      {"last code point above 0xFFFF", [&](std::string& s) { put32(s, firstAt + 4, 0x10000); }},
      {"more entries than inflate", [&](std::string& s) { put32(s, firstAt + 4, 0x50); }},
      {"fewer entries than inflate", [&](std::string& s) { put32(s, firstAt + 4, 0x42); }},
      {"compressed length beyond the stream", [&](std::string& s) { put32(s, firstAt + 8, 99999); }},
      {"compressed data damaged", [&](std::string& s) { s[s.size() - 3] ^= 0x55; }},
      {"truncated in the glyphs", [&](std::string& s) { s.resize(glyphs + 40); }},
      {"truncated in the remap", [&](std::string& s) { s.resize(s.size() - 2); }},
  };
  for (const Damage& d : damages) {
    // Each case starts from the good bytes again, so damages do not add up.
    std::string bad = good;
    d.apply(bad);
    GFont font;
    EXPECT_FALSE(readFont(font, bad)) << d.what;
    // A refused read must also leave no glyphs behind, even when the records were read before the
    // damage was reached.
    EXPECT_EQ(font.getGlyphCount(), 0u) << d.what;
  }
  // A remap entry naming a glyph that does not exist: rebuild the block with index 7.
  {
    // Keeps everything up to and including "last"; a new length and new data are appended below.
    // The stream is well formed and has the right number of entries, so only the check of the
    // indexes can refuse it.
    std::string bad = good.substr(0, firstAt + 8);
    // Three big-endian entries for 'A' to 'C': 0, 1 and 7, with only glyphs 0 to 2 in the file.
    U8 table[12] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 7};
    uLongf n = compressBound(12);
    std::vector<U8> z(n);
    ASSERT_EQ(compress(z.data(), &n, table, 12), Z_OK);
    std::string len(4, '\0');
    put32(len, 0, U32(n));
    bad += len + std::string(reinterpret_cast<char*>(z.data()), n);
    GFont font;
    EXPECT_FALSE(readFont(font, bad)) << "remap entry 7 of 3 glyphs";
  }
}

// ---- Creation, fallbacks, the resource loader ------------------------------------------------------

std::vector<std::string> gTried;
// Stands in for the platform's font maker: notes each face asked for, in order, and succeeds for
// "Courier" alone.
PlatformFont* onlyCourier(const char* face, U32, U32) {
  gTried.push_back(face);
  return std::string(face) == "Courier" ? new ScriptedFont : nullptr;
}
PlatformFont* never(const char* face, U32, U32) {
  gTried.push_back(face);
  return nullptr;
}

// The expected chains are Lucida Console to Monaco to Courier, and Helvetica for the other faces.
// Helvetica itself has no fallback, so it is tried once. The lower-case "lucida console" and
// "helvetica" show that case does not matter.
TEST_F(Fonts, PlatformFontFallbacks) {
  Con::setPrintTap(tap);
  const std::string fail = "Loading platform font failed, trying font fallbacks...";
  struct Case {
    const char* face;
    PlatformFontCreateFn make;
    std::vector<std::string> tried;
    bool made;
  } cases[] = {
      {"Monaco", onlyCourier, {"Monaco", "Courier"}, true},
      {"lucida console", onlyCourier, {"lucida console", "Monaco", "Courier"}, true},
      {"ARIAL", never, {"ARIAL", "Helvetica"}, false},
      {"Papyrus", never, {"Papyrus", "Helvetica"}, false},
      {"helvetica", never, {"helvetica"}, false},
  };
  for (const Case& c : cases) {
    gTried.clear();
    gMessages.clear();
    PlatformFont* pf = createSafePlatformFont(c.face, 12, 0, c.make);
    EXPECT_EQ(pf != nullptr, c.made) << c.face;
    EXPECT_EQ(gTried, c.tried) << c.face;
    // One message for each failed attempt. "lucida console" tries three faces and the third works,
    // so two messages; "Papyrus" tries two, both fail, and the final message follows.
    std::vector<std::string> messages(c.tried.size() - (c.made ? 1 : 0), fail);
    if (!c.made) messages.push_back("Font fallback utterly failed.");
    EXPECT_EQ(gMessages, messages) << c.face;
    delete pf;
  }
  PlatformFont* wii = createSafePlatformFont("anything", 12, 0);
  ASSERT_NE(wii, nullptr);
  EXPECT_TRUE(wii->isValidChar("\xE2\x82\xAC"));
  EXPECT_EQ(wii->getCharInfo("x").advance, 8);
  delete wii;
}

// Runs the font tests against a temporary disc with its own resource manager. Each test gives its
// files through mountWith, and handles local to a test are gone before TearDown destroys the
// manager.
class FontDisc : public Fonts {
protected:
  btest::TempDir disc;
  void mountWith(const std::function<void()>& fill) {
    // The files have to be there before the disc is mounted and searched, and the constructors
    // registered before anything is loaded, or the font files would have no reader.
    fill();
    disc.mount();
    ResManager::create();
    registerFontResourceConstructors();
    registerBitmapResourceConstructors();
    ResourceManager->searchPath("fonts");
  }
  void TearDown() override {
    ResManager::destroy();
    Fonts::TearDown();
  }
};

TEST_F(FontDisc, NoCacheFileMakesAPlaceholderFont) {
  // Some file is needed for the fonts directory to exist; this one is not a font cache.
  mountWith([&] { disc.write("fonts/readme.txt", "x"); });
  Resource<GFont> f = GFont::create("arial", 14, "fonts", 0);
  ASSERT_TRUE(bool(f));
  EXPECT_STREQ(f->getCacheFileName(), "fonts/arial 14 (ansi).uft");
  EXPECT_EQ(f->getStrWidth("abc"), 24u);
  EXPECT_TRUE(f->getNeedsSave());
  Resource<GFont> again = GFont::create("arial", 14, "fonts", 0);
  EXPECT_EQ(static_cast<GFont*>(again), static_cast<GFont*>(f)) << "shared as one resource";
  char name[256];
  // getFontCacheFilename takes the directory from this console variable, while create gets it as
  // an argument. Both must lead to the same name.
  Con::setVariable("$GUI::fontCacheDirectory", "fonts");
  GFont::getFontCacheFilename("arial", 14, sizeof name, name);
  EXPECT_STREQ(name, "fonts/arial 14 (ansi).uft");
  // The font is dropped with needsSave set: nothing is written to the disc.
  f = nullptr;
  // Both handles refer to the one shared font, so both must be released before purge can drop it.
  again = nullptr;
  ResourceManager->purge();
  EXPECT_FALSE(std::filesystem::exists(disc.path("fonts/arial 14 (ansi).uft")));
}

TEST_F(FontDisc, DamagedCacheFileIsRebuiltFromThePlatformFont) {
  // The explicit length keeps the zero bytes and cuts the text to ten bytes: a 4-byte word, a name
  // length of 5 and "broke". The file thus ends right after the face name, before the numbers that
  // should follow.
  mountWith([&] { disc.write("fonts/arial 14 (ansi).uft", std::string("\3\0\0\0\5broken", 10)); });
  Resource<GFont> f = GFont::create("arial", 14, "fonts", 0);
  ASSERT_TRUE(bool(f));
  EXPECT_EQ(f->getGlyphCount(), 0u);
  EXPECT_EQ(f->getSheetCount(), 1u);
  EXPECT_EQ(f->getStrWidth("a"), 8u);
  f = nullptr;
  ResourceManager->purge();
  EXPECT_EQ(disc.read("fonts/arial 14 (ansi).uft").size(), 10u) << "the disc file is untouched";
}

// The demo disc's fonts (copied onto a test disc) load by face and size, with every glyph the
// demo's title needs drawn from the sheets.
TEST_F(FontDisc, DemoDiscFontsLoadByFaceAndSize) {
  mountWith([&] {
    std::filesystem::copy(std::string(KALVO_SOURCE_DIR) + "/disc/fonts", disc.path("fonts"));
  });
  for (const char* face : {"Kalvo Sans", "Kalvo Mono"})
    for (U32 size : {14u, 16u, 24u}) {
      Resource<GFont> f = GFont::create(face, size, "fonts", 0);
      ASSERT_TRUE(bool(f)) << face << " " << size;
      const U32 glyphs = f->getGlyphCount();
      EXPECT_GT(f->getHeight(), size) << face << " " << size;
      S32 sum = 0;
      for (const char* c = "Kalvo Party"; *c; c++) {
        const PlatformFont::CharInfo info = f->getCharInfo(U8(*c));
        // A space has no pixels to draw, so its sheet index is not checked; its advance still
        // counts in the sum.
        if (*c != ' ') {
          EXPECT_GE(info.sheetIndex, 0) << face << " " << size << " '" << *c << "'";
        }
        sum += info.advance;
      }
      EXPECT_EQ(f->getStrWidth("Kalvo Party"), U32(sum));
      // Curly quotes, the ellipsis, Latin-1 and the euro sign are on the disc too.
      EXPECT_GT(f->getStrWidth("\xE2\x80\x9CNo\xE2\x80\x9D \xE2\x80\xA6 \xC3\xA9t\xC3\xA9 5\xE2\x82\xAC"), 0u);
      // A character not in the file would have been made by the platform font and added as a blank
      // glyph, so an unchanged count shows that all came from the disc.
      EXPECT_EQ(f->getGlyphCount(), glyphs) << "every character was in the file";
      EXPECT_FALSE(f->getNeedsSave());
    }
}

// ---- The tool -------------------------------------------------------------------------------------

bool haveTool() {
  return std::filesystem::exists(kDejaVu + "DejaVuSans.ttf") && std::filesystem::exists(kTool);
}

// Files made by the tool load in the engine with what the tool's own reader sees; a ".gft" name
// loads through the same reader; the disc's fonts load through GFont::create.
TEST_F(FontDisc, ToolFilesLoadAsTheToolReadsThem) {
  KALVO_NEED_ORACLE(haveTool(), "fonts-dejavu-core is not installed");
  mountWith([&] {
    // The copy under the second name holds the same bytes, so only the extension differs when it
    // is loaded below. Any output here is taken as an error message.
    const std::string out = runTool(
        disc, "--ttf " + kDejaVu + "DejaVuSans.ttf --face 'Kalvo Sans' --size 24 --out fonts " +
                  kDiscRanges + " && cp 'fonts/Kalvo Sans 24 (ansi).uft' 'fonts/copy.gft'");
    EXPECT_EQ(out, "");
  });
  startDevice();
  Resource<GFont> f = GFont::create("Kalvo Sans", 24, "fonts", 0);
  ASSERT_TRUE(bool(f));
  EXPECT_FALSE(f->getNeedsSave());
  EXPECT_GE(f->getSheetCount(), 2u) << "24 px glyphs need a second sheet";
  EXPECT_EQ(canonical(*f), runTool(disc, "--dump 'fonts/Kalvo Sans 24 (ansi).uft'"));
  const PlatformFont::CharInfo& k = f->getCharInfo('K');
  EXPECT_GE(k.sheetIndex, 0);
  EXPECT_GT(k.width, 0u);
  EXPECT_EQ(f->getHeight(), f->getAscent() + f->getDescent());
  EXPECT_NE(f->getSheetGLName(k.sheetIndex), 0u);
  const U32 glyphs = f->getGlyphCount();
  EXPECT_EQ(f->getStrWidth("\xE2\x82\xAC"), U32(f->getCharInfo(0x20AC).advance));
  EXPECT_EQ(f->getGlyphCount(), glyphs) << "the euro sign came from the file";
  // U+2603 is outside kDiscRanges, so this lookup falls to the platform font. It comes after the
  // glyph count check, and the second font below is compared with the saved count, because the
  // lookup adds a glyph to f.
  EXPECT_EQ(f->getStrWidth("\xE2\x98\x83"), 8u) << "a missing code point is an 8-wide blank";
  Resource<GFont> gft = ResourceManager->load("fonts/copy.gft");
  ASSERT_TRUE(bool(gft));
  EXPECT_EQ(gft->getGlyphCount(), glyphs);
}

// The engine writes a font into a MemStream; the tool's reader sees the same content.
TEST_F(Fonts, EngineFilesReadByTheTool) {
  KALVO_NEED_ORACLE(haveTool(), "the tool is not there");
  auto* pf = new ScriptedFont;
  pf->withPixels = true;
  pf->width = 7;
  pf->height = 9;
  GFont* f = GFont::createNew(pf, "Engine Face", 12, 0);
  // 95 glyphs, each 7 wide: 36 fit in a row (36 * 7 = 252), so the packing wraps and the tool's
  // reader sees several rows.
  for (U16 c = 0x20; c < 0x7F; c++) f->getCharInfo(c);
  // One distant code point stretches the written table to 0x2026 - 0x20 + 1 = 8199 entries, nearly
  // all of them -1, which the tool must read as unmapped.
  f->getCharInfo(0x2026);
  btest::TempDir dir;
  dir.write("engine.uft", writeFont(*f));
  EXPECT_EQ(runTool(dir, "--dump engine.uft"), canonical(*f));
  delete f;
}

// The committed disc fonts are what the tool makes now (records, remap and decoded pixels).
TEST_F(Fonts, DiscFontsRegenerate) {
  KALVO_NEED_ORACLE(haveTool(), "fonts-dejavu-core is not installed");
  btest::TempDir dir;
  const struct {
    const char* face;
    const char* ttf;
  } faces[] = {{"Kalvo Sans", "DejaVuSans.ttf"}, {"Kalvo Mono", "DejaVuSansMono.ttf"}};
  for (const auto& face : faces)
    for (int size : {14, 16, 24}) {
      const std::string file = std::string(face.face) + " " + std::to_string(size) + " (ansi).uft";
      runTool(dir, std::string("--ttf ") + kDejaVu + face.ttf + " --face '" + face.face +
                       "' --size " + std::to_string(size) + " --out . " + kDiscRanges);
      GFont made, shipped;
      ASSERT_TRUE(readFont(made, dir.read(file))) << file;
      std::ifstream in(std::string(KALVO_SOURCE_DIR) + "/disc/fonts/" + file, std::ios::binary);
      // The extra parentheses around the first argument keep this from being parsed as the
      // declaration of a function.
      const std::string disc((std::istreambuf_iterator<char>(in)), {});
      ASSERT_TRUE(readFont(shipped, disc)) << file;
      EXPECT_EQ(canonical(made), canonical(shipped)) << file;
    }
}

}  // namespace
