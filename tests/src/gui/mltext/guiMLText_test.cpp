// The rich text control by tables of cases, through the real console, sim, texture manager and
// font cache: layouts read as lines and atoms (start, length, x, y, width) on the disc's Kalvo
// Mono 16 (every advance 10 pixels, height 19, baseline 15), markup that must stay text, the
// text operations and limits, markup stripping from scripts, hit tests and the caret, and the
// pointer's selection and links through a canvas.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "textureFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiBubbleTextCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiMLTextCtrl.h"
#include "gui/guiMLTextEditCtrl.h"
#include "sound/audio.h"
#include "platform/platform.h"

// A scroll container that records what it was asked to show.
class RecordingScrollCtrl : public GuiScrollCtrl {
  typedef GuiScrollCtrl Parent;

public:
  DECLARE_CONOBJECT(RecordingScrollCtrl);
  // Records the rectangle and does not call the parent, so nothing scrolls and a test can read
  // back the exact requests in their order.
  void scrollRectVisible(RectI rect) override { shown.push_back(rect); }
  std::vector<RectI> shown;
};
// Registers the class with the console, which lets a test create it from script by name as "new
// RecordingScrollCtrl(Scroll)".
IMPLEMENT_CONOBJECT(RecordingScrollCtrl);

namespace {

// The size of the image is what the bitmap layouts count on: 40 px wide, so text beside it starts
// at x 40, and 30 px high, so it blocks the text lines at y 0 and 19 but not the one at 38.
const char* kFixtures = R"PY(
import os
from PIL import Image
os.makedirs("tm/ml", exist_ok=True)
Image.new("RGB", (40, 30), (200, 10, 10)).save("tm/ml/block.png")
)PY";

class MLText : public ttest::Textures {
protected:
  // The base class comes first because it provides the disc. The image and the font file are both
  // in place before mount() is called.
  static void SetUpTestSuite() {
    ttest::Textures::SetUpTestSuite();
    // A fatal assertion returns from this function, so if the script fails, neither the font copy
    // nor the mount is done.
    ASSERT_EQ(btest::python(*disc, kFixtures), 0) << "fixtures";
    std::filesystem::create_directories(disc->path("tm/fonts"));
    // Without overwrite_existing, copy_file reports an error when the target is already there, for
    // instance in a disc folder that was used before.
    std::filesystem::copy_file(KALVO_SOURCE_DIR "/disc/fonts/Kalvo Mono 16 (ansi).uft",
                               disc->path("tm/fonts/Kalvo Mono 16 (ansi).uft"),
                               std::filesystem::copy_options::overwrite_existing);
    disc->mount();
  }
  // Order matters here: the sim must be up before script can create the profile, and the font
  // constructors and cache directory are set before any text is laid out.
  void SetUp() override {
    ttest::Textures::SetUp();
    registerFontResourceConstructors();
    Sim::init();
    Con::setVariable("$GUI::fontCacheDirectory", "tm/fonts");
    // The font colour 10 20 30 is the one ColoursStylesAndLinks expects for text that stands
    // before the first colour tag.
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Mono\";"
                  "  fontSize = 16; fontColor = \"10 20 30 255\"; fontColorHL = \"1 2 3 255\";"
                  "  fillColorHL = \"0 0 200 255\"; };");
  }
  // Undoes SetUp() in reverse, with the sim down before the texture fixture it was started on.
  void TearDown() override {
    Sim::shutdown();
    ttest::Textures::TearDown();
  }

  // Builds a registered control that is laid out without a canvas, since reflow() is called
  // directly. The height of 20 is just a start value that the layout replaces. The caller deletes
  // the control or hands it to a parent.
  static GuiMLTextCtrl* make(const std::string& text, S32 width = 200) {
    GuiMLTextCtrl* c = new GuiMLTextCtrl;
    c->setDataField(StringTable->insert("profile"), nullptr, "GuiDefaultProfile");
    c->setDataField(StringTable->insert("extent"), nullptr, (std::to_string(width) + " 20").c_str());
    EXPECT_TRUE(c->registerObject());
    // Passes the length in bytes, which for UTF-8 text can be more than the number of characters
    // that atoms and lines count.
    c->setText(text.c_str(), U32(text.size()));
    c->reflow();
    return c;
  }
  // "start len x y width" per atom, atoms of a line joined by ", ", lines by " | ".
  static std::string dump(const GuiMLTextCtrl* c) {
    std::string out;
    for (const GuiMLTextCtrl::Line* l = c->getLines(); l; l = l->next) {
      // Testing for an empty string is enough to place the separator, because each line adds at
      // least "-" and so the string is not empty after the first one.
      if (!out.empty()) out += " | ";
      std::string atoms;
      for (const GuiMLTextCtrl::Atom* a = l->atomList; a; a = a->next) {
        if (!atoms.empty()) atoms += ", ";
        char buf[96];
        // For example "<just:center>abc" at width 200 gives "13 3 85 0 30": the tag takes
        // characters 0 to 12, and (200 - 30) / 2 is 85. A clipped atom gets " ..." after its
        // numbers.
        snprintf(buf, sizeof buf, "%u %u %d %d %d%s", a->textStart, a->len, a->xStart, a->yStart,
                 a->width, a->isClipped ? " ..." : "");
        atoms += buf;
      }
      // A line without atoms still shows as "-", so lines left empty beside bitmaps or by text
      // that was given up are part of the comparison.
      out += atoms.empty() ? "-" : atoms;
    }
    return out;
  }
  // "y height start len" per line.
  static std::string lines(const GuiMLTextCtrl* c) {
    std::string out;
    for (const GuiMLTextCtrl::Line* l = c->getLines(); l; l = l->next) {
      char buf[64];
      snprintf(buf, sizeof buf, "%s%d %d %u %u", out.empty() ? "" : " | ", l->y, l->height,
               l->textStart, l->len);
      out += buf;
    }
    return out;
  }
  // Counts the characters that ended up in atoms. A tag that was understood is in no atom, so
  // comparing this sum with the text length tells whether markup was consumed or kept as text.
  static U32 textChars(const GuiMLTextCtrl* c) {
    U32 n = 0;
    for (const GuiMLTextCtrl::Line* l = c->getLines(); l; l = l->next)
      for (const GuiMLTextCtrl::Atom* a = l->atomList; a; a = a->next) n += a->len;
    return n;
  }
  // Returns a std::string, so the result is a copy that a later evaluate() cannot change.
  static std::string eval(const std::string& expr) {
    return Con::evaluate(("return " + expr + ";").c_str());
  }
};

// ---- Layout --------------------------------------------------------------------------------------

TEST_F(MLText, LayoutTables) {
  // 400 px of unbroken text: beside the 40 px bitmap 160 px are free, so two lines take 16
  // characters each, and the last 8 go below the bitmap at the left edge.
  const std::string x40(40, 'x');
  // Clipping counts the dots in the width: in 50 px, two characters (20) and three dots (30) fit,
  // hence length 2 and width 50. When the clip spans two atoms, "abcd" is 40 px and gives up three
  // of its letters for the dots, and the atom after it keeps its place with length 0.
  const struct {
    const char* what;
    std::string text;
    // The right margin is a position from the left edge, not a distance from the right. With
    // <rmargin:50>, "aa bb" fills the 50 px exactly and the space after it hangs over, so the atom
    // is 60 wide.
    S32 width;
    // Expected dump(). Start positions count the markup too: in "<tab:100,200>a\tb" the tag is 13
    // characters, so "a" starts at 13 and "b" at 15. Past the last stop a tab adds nothing, so "d"
    // follows "c" directly at 210.
    const char* atoms;
  } cases[] = {
      {"word break at 200 px", "aaaa bbbb cccc dddd eeee ffff gggg", 200,
       "0 20 0 0 200 | 20 14 0 19 140"},
      {"an unbroken 300 px word is cut", std::string(30, 'w'), 200, "0 20 0 0 200 | 20 10 0 19 100"},
      {"clip 50 with dots, rest swallowed, next line free", "<clip:50>abcdefghij\nabcdefghij", 200,
       "9 2 0 0 50 ... | 20 10 0 19 100"},
      {"clip over two atoms: the whole one takes the dots", "<clip:50>abcd<color:ff0000>efgh",
       200, "9 1 0 0 40 ..., 27 0 40 0 0"},
      {"clip over two atoms, none with room for the dots", "<clip:50>ab<color:ff0000>cdefgh",
       200, "9 2 0 0 20, 25 0 20 0 0"},
      {"center", "<just:center>abc", 200, "13 3 85 0 30"},
      {"right", "<just:right>abc", 200, "12 3 170 0 30"},
      {"tab stops 100, 200", "<tab:100,200>a\tb\tc\td", 400,
       "13 1 0 0 10, 15 1 100 0 10, 17 1 200 0 10, 19 1 210 0 10"},
      {"tabs without stops add nothing", "a\tb", 200, "0 1 0 0 10, 2 1 10 0 10"},
      {"left margin", "<lmargin:20>abc", 200, "12 3 20 0 30"},
      {"left margin by percent", "<lmargin%:10>abc", 200, "13 3 20 0 30"},
      {"negative left margin is width - 1: no room, given up", "<lmargin:-5>abc", 200, "- | -"},
      {"right margin too narrow for one character: given up", "<rmargin:5>abc", 200, "- | -"},
      {"right margin breaks words", "<rmargin:50>aa bb cc", 200, "12 6 0 0 60 | 18 2 0 19 20"},
      {"text flows beside a bitmap", "<bitmap:tm/ml/block>" + x40, 200,
       "20 16 40 0 160 | 36 16 40 19 160 | 52 8 0 38 80"},
      {"bitmapk waits until no bitmap blocks", "<bitmap:tm/ml/block><bitmapk:tm/ml/block>ab", 200,
       "- | - | 41 2 40 38 20"},
      {"center per free span beside a bitmap", "<just:center><bitmap:tm/ml/block>ab", 200,
       "33 2 30 0 20"},
  };
  // In the last case the bitmap itself is centred at x 80, which leaves a free span from 0 to 80,
  // and "ab" is centred in that span: (80 - 20) / 2 is 30.
  for (const auto& k : cases) {
    GuiMLTextCtrl* c = make(k.text, k.width);
    EXPECT_EQ(dump(c), k.atoms) << k.what << ": " << k.text;
    c->deleteObject();
  }
}

TEST_F(MLText, BreaksMakeLinesAndTheHeightFollows) {
  GuiMLTextCtrl* c = make("ab<br><br>");
  // The three lines cover all 10 characters without a gap: 2 for "ab" and 8 for the two tags. The
  // last line is empty but still counts, so the height is 3 x 19 = 57.
  EXPECT_EQ(lines(c), "0 19 0 2 | 19 19 2 8 | 38 19 10 0");
  EXPECT_EQ(c->getExtent().y, 57);
  c->deleteObject();

  // Text given up as too wide for its span stays on the line after the ones ended for it, so
  // lines keep text order: "abc" belongs to the last line.
  c = make("<rmargin:5>abc");
  EXPECT_EQ(lines(c), "0 19 0 11 | 19 19 11 3");
  c->deleteObject();

  // The lowest bitmap counts; a center bitmap sits in the middle of its gap.
  c = make("<just:center><bitmap:tm/ml/block>");
  // Fatal, because the next line reads through the pointer.
  ASSERT_NE(c->getPlacedBitmaps(), nullptr);
  // (200 - 40) / 2 puts the bitmap at x 80. There is no text, so its 30 px alone make the height.
  EXPECT_EQ(c->getPlacedBitmaps()->rect, RectI(80, 0, 40, 30));
  EXPECT_EQ(c->getExtent().y, 30);
  c->deleteObject();

  // A missing bitmap and a name over 255 characters consume the tag and place nothing.
  c = make("<bitmap:tm/ml/none>a<bitmap:" + std::string(300, 'n') + ">b");
  EXPECT_EQ(c->getPlacedBitmaps(), nullptr);
  // The first tag is 19 characters, so "a" starts at 19. The second is 8 + 300 + 1 = 309
  // characters, so "b" starts at 20 + 309 = 329, and it follows "a" directly at x 10.
  EXPECT_EQ(dump(c), "19 1 0 0 10, 329 1 10 0 10");
  c->deleteObject();
}

TEST_F(MLText, OnResizeGetsTheLaidOutHeightEvenUnderTheMinimumExtent) {
  Con::evaluate("function GuiMLTextCtrl::onResize(%this, %w, %h) { $resized = %w SPC %h; }");
  // The doubled backslash leaves \n for the script to turn into a line feed, which gives two lines
  // of 19 px.
  Con::evaluate("new GuiMLTextCtrl(Tall) { profile = GuiDefaultProfile; extent = \"200 20\";"
                "  minExtent = \"8 100\"; text = \"one\\ntwo\"; };");
  GuiMLTextCtrl* c = nullptr;
  ASSERT_TRUE(Sim::findObject("Tall", c));
  c->reflow();
  // The callback is told the 38 px of the layout, while the extent itself is held at the minimum
  // of 100.
  EXPECT_EQ(Con::getVariable("$resized"), std::string("200 38"));
  EXPECT_EQ(c->getExtent().y, 100);
}

TEST_F(MLText, InvalidTagsAreText) {
  // Covers both sides of each limit where there is one: font sizes 1 and 64 are taken, while 0, 65
  // and -3 leave the whole tag as text.
  const struct {
    const char* text;
    bool isText;
  } cases[] = {
      {"<font:Kalvo Mono:0>x", true},     {"<font:Kalvo Mono:65>x", true},
      {"<font:Kalvo Mono:-3>x", true},    {"<font::16>x", true},
      {"<font:Kalvo Mono:1>x", false},    {"<font:Kalvo Mono:64>x", false},
      {"<color:ffff>x", true},            {"<color:ff0000>x", false},
      {"<color:ff000080>x", false},       {"<a:http://x>y", true},
      {"<a:gamelink>y", false},           {"<colour:ff0000>x", true},
      {"<color:ff00\xC3\xA9>x", true},    {"<tab:10,,20>x", true},
      {"<shadow:1>x", true},              {"<just:middle>x", true},
      {"<br", true},                      {"<BR>x", false},
      {"<bitmapK:tm/ml/block>x", true},      {"<div:>x", true},
  };
  for (const auto& k : cases) {
    // 600 px hold 60 characters, more than the longest case, so line breaks play no part in the
    // count.
    GuiMLTextCtrl* c = make(k.text, 600);
    // Counts characters, as atoms do. A byte count would be one too high for the case with
    // \xC3\xA9, which is two bytes but one character.
    const U32 chars = StringBuffer(k.text).length();
    // A refused tag must survive to the last character. For an accepted one it is enough that some
    // characters went missing from the atoms.
    if (k.isText)
      EXPECT_EQ(textChars(c), chars) << k.text;
    else
      EXPECT_LT(textChars(c), chars) << k.text;
    c->deleteObject();
  }
}

TEST_F(MLText, ColoursStylesAndLinks) {
  // Each change of colour or link starts a new atom, so the five letters are five atoms and the
  // test walks them in text order.
  GuiMLTextCtrl* c = make("a<color:11223344>b<color:aabbcc>c<a:GameLink9>d</a><a:x>e");
  const GuiMLTextCtrl::Atom* a = c->getLines()->atomList;
  // Joins the four channels into one string, so that a failure prints the whole colour.
  auto rgba = [](const ColorI& k) {
    return std::to_string(k.red) + " " + std::to_string(k.green) + " " + std::to_string(k.blue) +
           " " + std::to_string(k.alpha);
  };
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(rgba(a->style->color), "10 20 30 255");  // the text before keeps its look
  a = a->next;
  // Eight digits carry alpha in the last pair: 11 22 33 44 in hex is 17 34 51 68. Six digits, as
  // in the next atom, get alpha 255.
  EXPECT_EQ(rgba(a->style->color), "17 34 51 68");
  a = a->next;
  EXPECT_EQ(rgba(a->style->color), "170 187 204 255");
  a = a->next;
  ASSERT_NE(a->url, nullptr);
  EXPECT_TRUE(a->url->noUnderline);
  a = a->next;
  ASSERT_NE(a->url, nullptr);
  EXPECT_FALSE(a->url->noUnderline);
  c->deleteObject();

  // Colour digits beyond F count on (G = 16): "g0" is 16 x 16 = 256, low 8 bits 0.
  c = make("<color:g01000>x");
  // The other pairs are read as usual: "10" is 16 for green and "00" is 0 for blue.
  EXPECT_EQ(rgba(c->getLines()->atomList->style->color), "0 16 0 255");
  c->deleteObject();
}

TEST_F(MLText, DuplicateLineTagWarnsOnceAndScrollsToTheFirst) {
  ttest::tapOn();
  Con::evaluate("new RecordingScrollCtrl(Scroll) { extent = \"200 100\"; };");
  RecordingScrollCtrl* scroll = nullptr;
  ASSERT_TRUE(Sim::findObject("Scroll", scroll));
  // make() already lays the text out once, before the control has a parent. That layout gives the
  // first of the two warnings.
  GuiMLTextCtrl* c = make("<tag:1>a\n<tag:2>b\n<tag:1>c");
  // scrollToTag() needs the scroll container as parent, so the control is added to it and laid out
  // again.
  scroll->addObject(c);
  c->reflow();
  U32 warnings = 0;
  for (const std::string& l : ttest::printed())
    warnings += l == "GuiMLTextCtrl - can't add duplicate line tags!";
  EXPECT_EQ(warnings, 2u);  // one per layout: the one above and this one
  // Drops anything recorded during setup and layout, so that just the requests of the three calls
  // below are counted.
  scroll->shown.clear();
  c->scrollToTag(2);
  c->scrollToTag(1);
  c->scrollToTag(7);
  // Three calls but two requests: the unknown tag 7 prints a message and scrolls nowhere. Fatal,
  // because the entries are read by index below.
  ASSERT_EQ(scroll->shown.size(), 2u);
  EXPECT_EQ(scroll->shown[0], RectI(0, 19, 1, 1));
  EXPECT_EQ(scroll->shown[1], RectI(0, 0, 1, 1));
  EXPECT_TRUE(ttest::printedLine("GuiMLTextCtrl::scrollToTag - tag id 7 not found!"));
  ttest::tapOff();
}

// ---- Text operations -----------------------------------------------------------------------------

TEST_F(MLText, TextLimitsAndCopies) {
  GuiMLTextCtrl* c = make("");
  // The two ways to set text treat the limit differently: setText() keeps what fits, here "abc" of
  // "abcdef", while addText() refuses the whole piece when it is too long.
  c->mMaxBufferSize = 3;
  c->setText("abcdef", 6);
  EXPECT_STREQ(c->getTextContent(), "abc");
  c->mMaxBufferSize = 10;
  c->addText("123456789012", 12, true);  // 12 bytes against 10: nothing
  EXPECT_STREQ(c->getTextContent(), "abc");
  c->addText("de", 2, false);
  EXPECT_STREQ(c->getTextContent(), "abcde");
  c->mMaxBufferSize = -1;
  c->setText("x\xC3\xA9y", 4);  // negative maxChars: no limit
  // Four bytes but three characters, because \xC3\xA9 is one.
  EXPECT_EQ(c->getNumChars(), 3u);

  // getText: terminated, bytes counted, never half a character.
  char buf[8];
  // Three bytes of room hold "x" and the terminator, but not the two-byte character as well, so
  // the copy stops before it and returns 1.
  EXPECT_EQ(c->getText(buf, 3), 1u);
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(c->getText(buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "x\xC3\xA9y");

  // setCursorPosition clamps and says so.
  EXPECT_EQ(eval(std::to_string(c->getId()) + ".setCursorPosition(-4)"), "1");
  EXPECT_EQ(c->getCursorPosition(), 0u);
  EXPECT_EQ(eval(std::to_string(c->getId()) + ".setCursorPosition(2)"), "0");
  EXPECT_EQ(c->getCursorPosition(), 2u);
  // Position 3 is the end of a text of three characters. The caret does go there, yet the call
  // answers 1, as it does for a clamped value.
  EXPECT_EQ(eval(std::to_string(c->getId()) + ".setCursorPosition(3)"), "1");
  EXPECT_EQ(c->getCursorPosition(), 3u);
  c->deleteObject();
}

TEST_F(MLText, ScriptMethods) {
  ttest::tapOn();
  Con::evaluate("new GuiMLTextCtrl(Rich) { profile = GuiDefaultProfile; text = \"hello\"; };");
  EXPECT_EQ(eval("Rich.getText()"), "hello");
  EXPECT_EQ(eval("Rich.getValue()"), "hello");
  Con::evaluate("Rich.setText(\"<color:ff0000>red\"); Rich.addText(\"!\", false);");
  EXPECT_EQ(eval("Rich.getText()"), "<color:ff0000>red!");
  GuiMLTextCtrl* c = nullptr;
  ASSERT_TRUE(Sim::findObject("Rich", c));
  // The flag is kept to show that the refused call changes nothing: it must be the same
  // afterwards, and no lines may have been built.
  const bool dirty = c->isDirty();
  Con::evaluate("Rich.forceReflow();");  // asleep: refused
  EXPECT_TRUE(ttest::printedLine("GuiMLTextCtrl::forceReflow can only be called on visible controls."));
  EXPECT_EQ(c->isDirty(), dirty);
  EXPECT_EQ(c->getLines(), nullptr);
  ttest::tapOff();
}

TEST_F(MLText, StripMLControlChars) {
  // Longer than the 63 bytes that stripping returns at most. The last table row puts a two-byte
  // character across that limit, 62 + 2 = 64, and the character is dropped whole.
  const std::string a70(70, 'a');
  // A tag goes just when it is complete and valid: "<color:1234>" has the wrong number of digits
  // and "<color:ff0000" has no end, so both stay. Control characters such as tab and line feed are
  // removed as well.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"<color:ff0000>Bob", "Bob"},
      {"<color:ff000000>Bob", "Bob"},
      {"<color:1234>Bob", "<color:1234>Bob"},
      {"<font:Arial:12>x<tag:3>y<spush><spop><sbreak>z", "xyz"},
      {"<just:left><just:right><just:center>j", "j"},
      {"<a:x>link</a>", "link"},
      {"<lmargin%:10><lmargin:4><rmargin%:5><rmargin:9><clip:5></clip><div:1><tab:1,2>m", "m"},
      {"<br>b", "b"},
      {"<shadowcolor:000000><linkcolor:000000><linkcolorhl:00000000><shadow:1:1>s", "s"},
      {"<bitmap:tm/ml/block>p<bitmapk:tm/ml/block>q", "pq"},
      {"<blink>x", "<blink>x"},
      {"<color:ff0000", "<color:ff0000"},
      {"t\ta\nb\x01", "tab"},
      {a70, std::string(63, 'a')},
      {std::string(62, 'a') + "\xC3\xA9", std::string(62, 'a')},
  };
  for (const auto& k : cases) {
    // The text goes in through a variable, so its control bytes need no escaping in script source.
    Con::setVariable("$in", k.in.c_str());
    EXPECT_EQ(eval("StripMLControlChars($in)"), k.out) << k.in;
  }
  EXPECT_EQ(GuiMLTextCtrl::stripControlChars(nullptr), nullptr);
}

// ---- Hit tests, caret, pointer -------------------------------------------------------------------

TEST_F(MLText, HitTestsAndCaret) {
  GuiMLTextCtrl* c = make("abcd efgh\nij");
  const struct {
    Point2I p;
    // The position is that of the character cell under the point, without rounding to the nearer
    // edge: x 25 gives 2. Right of the line's text it is the line's end, 9. Below the last line it
    // is 11 even at x 5, where the cell would be 10.
    U32 pos;
  } positions[] = {{{-5, -5}, 0}, {{0, 5}, 0}, {{25, 5}, 2}, {{199, 5}, 9},
                   {{15, 25}, 11}, {{5, 300}, 11}};
  for (const auto& k : positions)
    EXPECT_EQ(c->getTextPosition(k.p), k.pos) << k.p.x << " " << k.p.y;
  // The first line is a single atom from x 0 to 90, so 85 hits it. 95 is right of it, and y 50 is
  // below both lines.
  EXPECT_EQ(c->findHitAtom(Point2I(85, 5)), c->getLines()->atomList);
  EXPECT_EQ(c->findHitAtom(Point2I(95, 50)), nullptr);
  EXPECT_EQ(c->findHitAtom(Point2I(95, 5)), nullptr);

  const struct {
    S32 caret;
    Point2I top;
  } carets[] = {{0, {0, 0}}, {4, {40, 0}}, {9, {90, 0}}, {10, {0, 19}}, {12, {20, 19}}};
  for (const auto& k : carets) {
    c->setCursorPosition(k.caret);
    Point2I top, bottom;
    ColorI color;
    c->getCursorPositionAndColor(top, bottom, color);
    EXPECT_EQ(top, k.top) << "caret " << k.caret;
    EXPECT_EQ(bottom.y - top.y, 19) << "caret " << k.caret;
  }
  c->deleteObject();
}

// Adds a canvas with a screen and a rich text control, and passes mouse events straight to that
// control's handlers.
class MLTextPointer : public MLText {
protected:
  void SetUp() override {
    MLText::SetUp();
    canvas = new GuiCanvas;
    // The global is set before the canvas is registered and before any script uses it.
    Canvas = canvas;
    ASSERT_TRUE(canvas->registerObject("Canvas"));
    // Appends each link to $urls in brackets, so one string shows how many links fired and in
    // which order.
    Con::evaluate("function GuiMLTextCtrl::onURL(%this, %url) { $urls = $urls @ \"[\" @ %url @ \"]\"; }"
                  "$urls = \"\";"
                  "new GuiControl(Screen) { profile = GuiDefaultProfile; extent = \"640 480\";"
                  "  new GuiMLTextCtrl(Rich) { profile = GuiDefaultProfile; position = \"0 0\";"
                  "    extent = \"200 20\"; text = \"abcdefgh <a:go>link</a>\"; }; };"
                  "Canvas.setContent(Screen);");
    ASSERT_TRUE(Sim::findObject("Rich", rich));
    // Hit tests read the laid out lines, so the layout must exist before the first press.
    rich->reflow();
  }
  // The control sits at 0 0, so the event's point is also the point in the text, with 10 px to a
  // character. A derived fixture can aim these three helpers at another control by changing rich.
  void press(S32 x, S32 y) { rich->onMouseDown(at(x, y)); }
  void drag(S32 x, S32 y) { rich->onMouseDragged(at(x, y)); }
  void release(S32 x, S32 y) { rich->onMouseUp(at(x, y)); }
  static GuiEvent at(S32 x, S32 y) {
    GuiEvent e;
    e.mousePoint = Point2I(x, y);
    return e;
  }
  GuiCanvas* canvas = nullptr;
  GuiMLTextCtrl* rich = nullptr;
};

TEST_F(MLTextPointer, DragSelectsAndAShortReleaseClears) {
  press(20, 5);  // position 2
  drag(60, 5);   // position 6
  ASSERT_TRUE(rich->isSelectionActive());
  EXPECT_EQ(rich->getSelectionStart(), 2u);
  // The end of the selection is its last character, not the one after it: from position 2 to 6 the
  // selected characters are 2 to 5, while the caret stands at 6.
  EXPECT_EQ(rich->getSelectionEnd(), 5u);
  release(60, 5);
  EXPECT_TRUE(rich->isSelectionActive());
  EXPECT_EQ(rich->getCursorPosition(), 6u);

  press(20, 5);
  drag(40, 5);
  // What counts is the distance from the press, here 2 px across and 1 down, and not how far the
  // drag went in between.
  release(22, 6);  // under 3 px from the press
  EXPECT_FALSE(rich->isSelectionActive());
  press(20, 5);
  drag(40, 5);
  release(23, 5);  // exactly 3 px: kept
  EXPECT_TRUE(rich->isSelectionActive());
}

TEST_F(MLTextPointer, LinksFireOncePressedAndReleasedOnThem) {
  // "link" is at x 90..130.
  press(100, 5);
  release(105, 5);
  EXPECT_EQ(Con::getVariable("$urls"), std::string("[go]"));
  press(100, 5);
  // Leaving the link before the release cancels it, and the drag does not select either, because
  // the press began on a link.
  drag(10, 5);
  release(10, 5);
  EXPECT_EQ(Con::getVariable("$urls"), std::string("[go]"));
  EXPECT_FALSE(rich->isSelectionActive());
  press(100, 5);
  drag(10, 5);
  // Coming back onto the link before the release makes it count again, so a second [go] is added.
  drag(120, 5);
  release(120, 5);
  EXPECT_EQ(Con::getVariable("$urls"), std::string("[go][go]"));
}

// ---- The edit control ----------------------------------------------------------------------------

U32 gCreated = 0;

// Puts an edit control in a box of 300 by 100 on the same screen and counts the sounds it asks
// for. The box's height matters as well, since the edit control is at least as high as its parent.
class MLTextEdit : public MLTextPointer {
protected:
  void SetUp() override {
    MLTextPointer::SetUp();
    gCreated = 0;
    // Counts calls that carry a profile and have play false. Calls with play true are left out, so
    // they do not add to the count.
    alxSetCallTap([](const AudioProfile* p, U32, bool play) { gCreated += !play && p; });
    Con::evaluate("new AudioProfile(InputDeniedSound) { filename = \"denied.wav\"; };"
                  "new GuiControl(Box) { profile = GuiDefaultProfile; extent = \"300 100\"; };"
                  "Screen.add(Box);"
                  "new GuiMLTextEditCtrl(Edit) { profile = GuiDefaultProfile; extent = \"200 20\"; };"
                  "Box.add(Edit);");
    ASSERT_TRUE(Sim::findObject("Edit", edit));
  }
  void TearDown() override {
    // The tap is removed first, so calls made while the sim shuts down no longer reach it.
    alxSetCallTap(nullptr);
    MLTextPointer::TearDown();
  }
  void key(U8 code, U16 ascii = 0, U8 modifier = 0) {
    GuiEvent e;
    e.keyCode = code;
    e.ascii = ascii;
    e.modifier = modifier;
    edit->onKeyDown(e);
    // Lays the text out after each key, so the next key that moves by lines works on current ones.
    edit->reflow();
  }
  void type(const char* text) {
    // Sends the same key code for each character and the character itself in the ascii field. It
    // goes byte by byte, so it suits plain ASCII text.
    for (const char* t = text; *t; t++) key(40, U16(*t));
  }
  GuiMLTextEditCtrl* edit = nullptr;
};

TEST_F(MLTextEdit, MaxCharsRefusesWithTheDeniedSound) {
  // With a limit of 10, typing can fill the text to nine characters: the key is refused at 9 and
  // accepted at 8.
  edit->mMaxBufferSize = 10;
  edit->setText("123456789", 9);
  edit->setCursorPosition(9);
  type("x");
  EXPECT_STREQ(edit->getTextContent(), "123456789");
  EXPECT_EQ(gCreated, 1u);
  edit->setText("12345678", 8);
  edit->setCursorPosition(8);
  type("x");
  EXPECT_STREQ(edit->getTextContent(), "12345678x");
  // Still 1 from the refusal above, so the accepted key made no sound.
  EXPECT_EQ(gCreated, 1u);
}

TEST_F(MLTextEdit, TypingReplacesTheSelectionAndReturnMakesALine) {
  edit->setText("abcdefgh", 8);
  edit->reflow();
  // Points the inherited press, drag and release at the edit control.
  rich = edit;
  press(20, 5);
  drag(60, 5);
  release(60, 5);
  ASSERT_TRUE(edit->isSelectionActive());
  type("X");
  // Characters 2 to 5, "cdef", are replaced by the one typed, and the caret goes after it to 3.
  EXPECT_STREQ(edit->getTextContent(), "abXgh");
  EXPECT_EQ(edit->getCursorPosition(), 3u);
  key(3);  // return
  EXPECT_STREQ(edit->getTextContent(), "abX\ngh");
  EXPECT_EQ(lines(edit), "0 19 0 3 | 19 19 3 3");  // the second line starts at the line feed
  // The control is never lower than its parent.
  EXPECT_EQ(edit->getExtent().y, 100);
}

TEST_F(MLTextEdit, HomeSkipsMarkupAndUpDownKeepTheAnchor) {
  // The lines start at 0, 18, 27 and 30. The tag takes 0 to 13, so "abc" begins at 14, and the
  // text ends at 36.
  edit->setText("<color:ff0000>abc\nabcdefgh\nab\nabcdef", 37);
  edit->reflow();
  edit->setCursorPosition(16);  // line 0, after "ab"
  key(14);                      // home
  EXPECT_EQ(edit->getCursorPosition(), 14u);
  edit->setCursorPosition(24);  // line 1 "abcdefgh", x 60
  // 24 is six characters into its line, x 60. "ab" is only 20 px wide, so the caret stops at its
  // end, 27 + 2 = 29.
  key(18);                      // down onto "ab": the end of that line
  EXPECT_EQ(edit->getCursorPosition(), 29u);
  // The x of 60 is remembered from before the short line, so the caret lands at 30 + 6 = 36 and
  // not at 32.
  key(18);  // down again, back at x 60 on "abcdef"
  EXPECT_EQ(edit->getCursorPosition(), 36u);
  key(18);  // the last line: nothing
  EXPECT_EQ(edit->getCursorPosition(), 36u);
  key(16);  // up
  EXPECT_EQ(edit->getCursorPosition(), 29u);
}

TEST_F(MLTextEdit, LinksNeverFireAndCopyCutMoveTheCaret) {
  edit->setText("ab <a:go>link</a> cd", 20);
  edit->reflow();
  rich = edit;
  // x 40 is inside "link", which spans 30 to 70 after "ab ". The same click would fire it in the
  // plain control.
  press(40, 5);
  release(40, 5);
  EXPECT_EQ(Con::getVariable("$urls"), std::string(""));
  // Selects "ab", characters 0 and 1, with the caret at 2.
  press(0, 5);
  drag(20, 5);
  release(20, 5);
  key(35, 'c', 4);  // control+c
  EXPECT_EQ(edit->getCursorPosition(), 2u);
  // Works on the selection that copying left in place, removes "ab" and puts the caret where it
  // began.
  key(56, 'x', 8);  // control+x
  EXPECT_STREQ(edit->getTextContent(), " <a:go>link</a> cd");
  EXPECT_EQ(edit->getCursorPosition(), 0u);
  // Removes the space that now stands at the caret, without moving the caret.
  key(21);  // delete
  key(1);   // backspace at 0: nothing
  EXPECT_STREQ(edit->getTextContent(), "<a:go>link</a> cd");
}

}  // namespace

// ---- The bubble text control ---------------------------------------------------------------------

// The bubble's popup profile is left undefined: its panel falls back to the default profile.
class BubbleText : public MLTextPointer {
protected:
  void SetUp() override {
    // The canvas and Screen must exist first, because the script adds the bubble control to
    // Screen.
    MLTextPointer::SetUp();
    Con::evaluate("new GuiControlProfile(GuiModelessDialogProfile) { modal = false; };"
                  "new GuiControlProfile(GuiBubbleTextProfile) { fontType = \"Kalvo Mono\";"
                  "  fontSize = 16; };"
                  "Screen.add(new GuiBubbleTextCtrl(Bub) { profile = GuiDefaultProfile;"
                  "  position = \"0 100\"; extent = \"40 20\";"
                  "  text = \"<color:ff0000>a caption cut short by its box\"; });");
    ASSERT_TRUE(Sim::findObject("Bub", bub));
  }
  // The controls of the open bubble: the dialog on top of the canvas, its panel, the text.
  bool bubbleParts(GuiControl*& dialog, GuiControl*& panel, GuiMLTextCtrl*& text) {
    // The canvas holds Screen at index 0 and, while a bubble is open, its dialog at index 1. On
    // false some of the outputs may be unset, so callers assert the result before using them.
    if (canvas->size() != 2)
      return false;
    dialog = static_cast<GuiControl*>((*canvas)[1]);
    if (dialog->size() != 1)
      return false;
    panel = static_cast<GuiControl*>((*dialog)[0]);
    text = panel->size() == 1 ? dynamic_cast<GuiMLTextCtrl*>((*panel)[0]) : nullptr;
    return text != nullptr;
  }
  // Looks the object up by id, because a pointer to a deleted control could not be used to ask.
  static bool gone(U32 id) { return Sim::findObject(id) == nullptr; }
  GuiBubbleTextCtrl* bub = nullptr;
};

TEST_F(BubbleText, APressOpensTheWholeTextAndTheNextPressAnywhereCloses) {
  ASSERT_EQ(canvas->size(), 1u);
  bub->onMouseDown(at(600, 450));  // the panel runs off screen and stays there
  GuiControl *dialog, *panel;
  GuiMLTextCtrl* text;
  ASSERT_TRUE(bubbleParts(dialog, panel, text));
  EXPECT_TRUE(bub->isBubbleUp());
  // The lock sends the next press to this control wherever it lands, which is how a press outside
  // it can close the bubble.
  EXPECT_EQ(canvas->getMouseLockedControl(), bub);
  EXPECT_STREQ(dialog->getControlProfile()->getName(), "GuiModelessDialogProfile");
  EXPECT_EQ(dialog->getExtent(), Point2I(640, 480));
  EXPECT_STREQ(panel->getControlProfile()->getName(), "GuiDefaultProfile");
  EXPECT_EQ(panel->getBounds(), RectI(600, 450, 300, 55));
  EXPECT_STREQ(text->getControlProfile()->getName(), "GuiBubbleTextProfile");
  EXPECT_EQ(text->getPosition(), Point2I(2, 2));
  EXPECT_STREQ(text->getTextContent(), "<color:ff0000>a caption cut short by its box");
  // The ids are taken while the controls are alive. After the close the three pointers are no
  // longer valid.
  const U32 ids[] = {dialog->getId(), panel->getId(), text->getId()};

  // This point is outside the control, which starts at y 100, and outside the panel too.
  bub->onMouseDown(at(5, 5));
  EXPECT_FALSE(bub->isBubbleUp());
  EXPECT_EQ(canvas->size(), 1u);
  EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
  for (U32 id : ids) EXPECT_TRUE(gone(id)) << id;

  // Built anew from the text current at the next opening.
  Con::evaluate("Bub.setText(\"second\");");
  bub->onMouseDown(at(10, 10));
  ASSERT_TRUE(bubbleParts(dialog, panel, text));
  EXPECT_STREQ(text->getTextContent(), "second");
  EXPECT_EQ(panel->getPosition(), Point2I(10, 10));
}

// Put to sleep (its screen replaced) or deleted from script while open: the bubble closes with it.
TEST_F(BubbleText, SleepAndDeleteCloseAnOpenBubble) {
  // The deletion has to be the last case, since the first one needs the control again afterwards.
  const struct {
    const char* how;
    const char* script;
  } cases[] = {
      {"sleep", "new GuiControl(Other) { profile = GuiDefaultProfile; }; Canvas.setContent(Other);"},
      {"delete", "Bub.delete();"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    bub->onMouseDown(at(50, 60));
    GuiControl *dialog, *panel;
    GuiMLTextCtrl* text;
    ASSERT_TRUE(bubbleParts(dialog, panel, text));
    const U32 ids[] = {dialog->getId(), panel->getId(), text->getId()};
    Con::evaluate(c.script);
    // One control is left on the canvas, the current content, so the dialog was taken off in both
    // cases.
    EXPECT_EQ(canvas->size(), 1u);
    EXPECT_EQ(canvas->getMouseLockedControl(), nullptr);
    for (U32 id : ids) EXPECT_TRUE(gone(id)) << id;
    // After the deletion bub points to a destroyed object, so the loop ends before it is used
    // again.
    if (!Sim::findObject("Bub"))
      break;
    EXPECT_FALSE(bub->isBubbleUp());
    // Brings the control back on screen, so the next case can open a bubble from it.
    Con::evaluate("Canvas.setContent(Screen);");
  }
  EXPECT_EQ(Sim::findObject("Bub"), nullptr);
}
