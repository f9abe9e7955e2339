// The bitmap-font description reader on descriptions given as text (its edge cases as tables),
// and the font cache over description files on a test disc.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/textureFixture.h"
#include "gui/fontLoader.h"

namespace {

// Parses bitmap-font descriptions and checks the resulting font data, first straight from text and
// then through the shared font cache. The reader tests go through read(), which opens no file: its
// path only decides where the page image is looked for. It creates the string table when there is
// none, because those tests run without a fixture. The cache tests read real files from a mounted
// disc, and the fixture empties the global cache after each test, so their pointer comparisons and
// entry counts start from nothing.
TFontData read(const std::string& text, const char* path = "fonts/test.fnt") {
  if (StringTable == nullptr)
    _StringTable::create();  // page paths are interned
  TFontData font;
  CFontLoaderTextFormat reader;
  reader.LoadText(&font, text.c_str(), path);
  return font;
}

// Builds `count` pairs for one first code, each with its own second code and amount, so a lookup
// shows which pair was kept: the 15th is 114 with -15 and the 16th is 115 with -16.
std::string kerningLines(int first, int count) {
  std::string s;
  for (int i = 0; i < count; i++)
    s += "kerning first=" + std::to_string(first) + " second=" + std::to_string(100 + i) +
         " amount=-" + std::to_string(i + 1) + "\n";
  return s;
}

TEST(FontLoaderReader, CharactersAndKeys) {
  // Each line breaks one rule while its neighbours stay valid, and both line endings are mixed in,
  // so a fault in one line would show up in the fields or the count of the others.
  const TFontData f = read(
      "info face=\"Kalvo Sans\" size=20 outline=0\n"
      "common lineHeight=22 base=18 scaleW=256 scaleH=128 pages=1 packed=0\r\n"
      "chars count=4\n"
      "char id=65 x=1 y=2 width=8 height=16 xoffset=-1 yoffset=3 xadvance=10 page=0 chnl=15\n"
      "char id=65 x=99 xadvance=99\n"
      "char  id=66   x=5y xadvance=7 xadvance=11 width=abc height=70000\r\n"
      "char id=67\txadvance=12\n"
      "char id=-1 x=40 width=6 height=6 xadvance=9\n"
      "char id=-5 x=50\n"
      "Char id=68\n"
      "char id=300 xadvance=4\n");
  EXPECT_EQ(f.lineHeight, 22);
  EXPECT_EQ(f.base, 18);
  EXPECT_EQ(f.scaleW, 256);
  EXPECT_EQ(f.scaleH, 128);
  ASSERT_EQ(f.chars.size(), 5u) << "65 twice, 66, 67 and 300; -1, -5 and \"Char\" add nothing";
  // find returns null for a code without a descriptor, so each pointer is asserted before it is
  // read.
  const SCharDescr* a = f.find(65);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->x, 1) << "the first of two descriptors wins";
  EXPECT_EQ(a->y, 2);
  EXPECT_EQ(a->width, 8);
  EXPECT_EQ(a->height, 16);
  EXPECT_EQ(a->xoffset, -1);
  EXPECT_EQ(a->yoffset, 3);
  EXPECT_EQ(a->xadvance, 10);
  const SCharDescr* b = f.find(66);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->x, 5) << "digits up to the first other character";
  EXPECT_EQ(b->xadvance, 11) << "the last value given wins";
  EXPECT_EQ(b->width, 0) << "a value that is no integer keeps the default";
  EXPECT_EQ(b->height, 70000 - 65536) << "16-bit truncation";
  // The number after id= ends at the tab, so character 67 itself exists; the xadvance glued on
  // behind the tab is lost and stays 0.
  const SCharDescr* c = f.find(67);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->xadvance, 0) << "a tab is no separator";
  EXPECT_EQ(f.find(68), nullptr);
  EXPECT_EQ(f.find(-1), nullptr) << "the default character is not in the list";
  EXPECT_EQ(f.find(-5), nullptr);
  ASSERT_NE(f.find(300), nullptr);
  EXPECT_EQ(f.find(300)->xadvance, 4);
  // Unlike find, glyph does not report a missing code: it falls back to the descriptor given as
  // id=-1, which is kept apart from the list.
  EXPECT_EQ(f.glyph(1234).x, 40) << "a missing code draws the default character";
  EXPECT_EQ(f.glyph(1234).xadvance, 9);
}

TEST(FontLoaderReader, LinesAndDefaults) {
  // The scale sizes are 1 only when a common line is present but does not give them. Without a
  // common line they stay 0, as in the other rows.
  const struct {
    std::string text;
    U32 chars;
    S16 scaleW, scaleH;
    const char* what;
  } cases[] = {
      {"common lineHeight=10\nchar id=65\nchar id=66", 1, 1, 1,
       "no line feed after the last line: it has no effect; scale sizes default to 1"},
      {"char id=65\n\0char id=66\n", 1, 0, 0, "a zero byte ends the text"},
      {"char id=65\n" + std::string(250, 'x') + " char\nchar id=66\n", 2, 0, 0,
       "a long ignored line leaves the next line alone"},
      {"char " + std::string(240, ' ') + "id=65\n", 1, 0, 0, "a blank run of 240 skipped"},
      {"char " + std::string(251, ' ') + "id=66\n", 1, 0, 0,
       "a word past 255 characters is cut away; the char still counts, as id 0"},
      {"", 0, 0, 0, "an empty description"},
  };
  for (const auto& c : cases) {
    // std::string keeps an embedded zero; LoadText stops at it like the file reader.
    const TFontData f = read(c.text);
    EXPECT_EQ(f.chars.size(), c.chars) << c.what;
    EXPECT_EQ(f.scaleW, c.scaleW) << c.what;
    EXPECT_EQ(f.scaleH, c.scaleH) << c.what;
  }
  // The word "char" and its blank take 5 characters and the run 251, so id=66 starts after 256
  // characters and is lost, leaving the id at 0.
  const TFontData cut = read("char " + std::string(251, ' ') + "id=66\n");
  ASSERT_EQ(cut.chars.size(), 1u);
  EXPECT_EQ(cut.chars[0].id, 0) << "id=66 lies past the 255th character";
  // Here 5 + 240 + 5 = 250 characters stay within the 255, so the id survives the long run of
  // blanks.
  const TFontData runs = read("char " + std::string(240, ' ') + "id=65\n");
  ASSERT_EQ(runs.chars.size(), 1u);
  EXPECT_EQ(runs.chars[0].id, 65);
}

TEST(FontLoaderReader, Kerning) {
  // Order matters in this text: a pair is attached to a character already read, so the char lines
  // stand before the pairs meant to count. Character 290 exists, which shows that its pair is
  // dropped for the size of the first code and not for want of a descriptor.
  const TFontData f = read("kerning first=65 second=66 amount=-9\n"
                           "char id=65 xadvance=10\n"
                           "char id=66 xadvance=10\n"
                           "char id=290 xadvance=10\n" +
                           kerningLines(65, 16) +
                           "kerning first=256 second=65 amount=-3\n"
                           "kerning first=-1 second=65 amount=-3\n"
                           "kerning first=290 second=65 amount=-3\n"
                           "kerning first=66 second=70000 amount=-4\n"
                           "kerning first=66 second=65 amount=-2");
  const SCharDescr* a = f.find(65);
  ASSERT_NE(a, nullptr);
  // kerningCount counts stored numbers, two to a pair, so 15 pairs give 30.
  EXPECT_EQ(a->kerningCount, 30) << "15 pairs; the kerning before its char line and the 16th "
                                    "pair are ignored";
  EXPECT_EQ(f.kerning(65, 100), -1);
  EXPECT_EQ(f.kerning(65, 114), -15);
  EXPECT_EQ(f.kerning(65, 115), 0) << "the 16th pair";
  EXPECT_EQ(f.kerning(65, 66), 0) << "the kerning line before char 65";
  EXPECT_EQ(f.find(290)->kerningCount, 0) << "a first code past 255";
  // 70000 is stored as 70000 - 65536 = 4464, and the lookup has to use that shortened code.
  EXPECT_EQ(f.kerning(66, 70000 - 65536), -4) << "the second code in 16 bits";
  EXPECT_EQ(f.kerning(66, 65), 0) << "the last line lacks its line feed";
}

TEST(FontLoaderReader, PageImage) {
  // Two limits apply one after the other. The name of 70 + 4 = 74 characters is first cut to 63,
  // which drops its ending; the joined path is then limited to 127.
  const struct {
    std::string text;
    const char* path;
    std::string want;
    const char* what;
  } cases[] = {
      {"page id=0 file=\"a_0.png\"\n", "fonts/sans/a.fnt", "fonts/sans/a_0.png",
       "joined to the description's directory"},
      {"page id=0 file=\"a_0.png\"\n", "a.fnt", "a_0.png", "a path without a slash"},
      {"page id=0 file=\"one.png\"\npage id=1 file=\"two.png\"\n", "f/a.fnt", "f/two.png",
       "the last page line wins"},
      {"page id=0 file=\"one.png\"\npage id=1 file=two.png\n", "f/a.fnt", "f/one.png",
       "a file value without its quote is ignored"},
      {"page id=0 file=\"one.png\"\npage id=1\n", "f/a.fnt", "f/one.png",
       "a page line without file= is ignored"},
      {"page id=0 file=\"" + std::string(70, 'n') + ".png\"\n", "f/a.fnt",
       "f/" + std::string(63, 'n'), "a page name is cut at 63 characters"},
      {"page id=0 file=\"p.png\"\n", nullptr, "", "a joined path is cut at 127 characters"},
  };
  // The directory and its slash take 126 of the 127 characters, which leaves room for the "p" of
  // "p.png" alone. A null path in the table marks the row that uses this string.
  const std::string longDir = std::string(125, 'd') + "/a.fnt";
  for (const auto& c : cases) {
    const char* path = c.path ? c.path : longDir.c_str();
    const TFontData f = read(c.text, path);
    const std::string want = c.path ? c.want : std::string(125, 'd') + "/p";
    // Asserted first because building a std::string from a null pointer is undefined.
    ASSERT_NE(f.pageImage, nullptr) << c.what;
    EXPECT_EQ(std::string(f.pageImage), want) << c.what;
  }
}

// The file is written in binary mode so that the line feeds and the zero byte arrive unchanged.
// The raw literal leaves the escapes for Python to resolve. The page image it names is not
// created, as the tests look at its path and never load it.
const char* kFontFixtures = R"PY(
import os
os.makedirs("tm/bmfont", exist_ok=True)
with open("tm/bmfont/one.fnt", "wb") as f:
    f.write(b"common lineHeight=20 base=16 scaleW=64 scaleH=64\npage id=0 file=\"one_0.png\"\n"
            b"char id=65 xadvance=10\n\0char id=66 xadvance=6\n")
)PY";

class FontLoaderCache : public ttest::Textures {
protected:
  static void SetUpTestSuite() {
    // The base set-up comes first because the script needs its disc, and the mount follows once
    // the files are written.
    ttest::Textures::SetUpTestSuite();
    ASSERT_EQ(btest::python(*disc, kFontFixtures), 0) << "fixtures";
    disc->mount();
  }
  void TearDown() override {
    // The cache is global, so without this its fonts would carry over and upset the sizes expected
    // in the next test.
    gFontLoaderManager.clear();
    ttest::Textures::TearDown();
  }
};

TEST_F(FontLoaderCache, OnePathReadOnceAnotherCaseReadAgain) {
  TFontData* one = gFontLoaderManager.GetFontData("tm/bmfont/one.fnt");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->lineHeight, 20);
  EXPECT_EQ(std::string(one->pageImage), "tm/bmfont/one_0.png");
  EXPECT_EQ(one->chars.size(), 1u) << "the zero byte in the file ends the text";
  // The same pointer and an unchanged size together show that the second request was answered from
  // the cache and not by a new read.
  EXPECT_EQ(gFontLoaderManager.GetFontData("tm/bmfont/one.fnt"), one);
  EXPECT_EQ(gFontLoaderManager.size(), 1u);
  // The cache compares paths with their letter case while the disc finds the file in either
  // spelling, so one file can own two entries.
  TFontData* upper = gFontLoaderManager.GetFontData("tm/bmfont/ONE.fnt");
  EXPECT_NE(upper, one) << "another letter case is another font";
  EXPECT_EQ(upper->lineHeight, 20) << "read again from the same file";
  EXPECT_EQ(gFontLoaderManager.size(), 2u);

  // A file that cannot be found still gets an entry of its own. Its pageImage is an empty string
  // and not null, so callers can read the fields without a test.
  TFontData* missing = gFontLoaderManager.GetFontData("tm/bmfont/none.fnt");
  ASSERT_NE(missing, nullptr) << "never null";
  EXPECT_EQ(missing->chars.size(), 0u);
  EXPECT_EQ(missing->lineHeight, 0);
  EXPECT_EQ(std::string(missing->pageImage), "");
  EXPECT_EQ(gFontLoaderManager.GetFontData("tm/bmfont/none.fnt"), missing) << "cached as empty";
  EXPECT_NE(gFontLoaderManager.GetFontData(""), nullptr);
}

}  // namespace
