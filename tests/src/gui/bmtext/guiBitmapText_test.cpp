// The bitmap-font text control over a font of blocks (makeFont.py: "A" and "B" 8 x 16 advancing
// 10, the blank advancing 6, é (233) offset by (2, 3), a 6 x 6 default character advancing 9,
// the kerning A-B -2, line height 20): UTF-8 and the encodings, the line breaking cases with
// the glyph rectangles recorded as drawn, the window of lines, sizing, the fade and the arrows,
// over the real console, sim, texture manager and device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../canvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "gui/guiBitmapTextExtCtrl.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"
#include "sdk/host/host.h"

namespace {

// The font of blocks: makeFont.py (the disc test's too) writes its description and page.
const char* kFixtures =
    "import runpy, sys\n"
    "sys.argv = ['makeFont.py', '.']\n"
    "runpy.run_path('" KALVO_SOURCE_DIR "/tests/src/gui/bmtext/makeFont.py', run_name='__main__')\n";

class BitmapText : public guitest::CanvasOnTextures {
protected:
  static void SetUpTestSuite() {
    setUpDisc(kFixtures);
    sBlocks = disc->read("bt/blocks.fnt");
  }
  void SetUp() override {
    guitest::CanvasOnTextures::SetUp();
    loadFont("");
  }
  // The test font, with `extra` lines after it.
  void loadFont(const std::string& extra) {
    mFont = TFontData();
    const std::string text = extra.empty() ? sBlocks : sBlocks + "\n" + extra;
    CFontLoaderTextFormat reader;
    reader.LoadText(&mFont, text.c_str(), "bt/blocks.fnt");
  }
  void TearDown() override {
    gFontLoaderManager.clear();
    guitest::CanvasOnTextures::TearDown();
  }

  // A control holding the test font (no page texture: glyphs are recorded, not drawn).
  GuiBitmapTextExtCtrl* control(S32 encoding = kFontTextUTF8) {
    GuiBitmapTextExtCtrl* c = new GuiBitmapTextExtCtrl;
    EXPECT_TRUE(c->registerObject());
    c->setFontData(&mFont);
    c->setEncoding(EFontTextEncoding(encoding));
    c->setGlyphRecorder(&mQuads);
    return c;
  }
  // Lays out `text` into a box at (0, 0) and returns the recorded glyphs.
  std::vector<GuiBitmapTextExtCtrl::SGlyphQuad> layout(GuiBitmapTextExtCtrl* c, const char* text,
                                                       F32 w, F32 h, U32 align, S32 count = -1) {
    mQuads.clear();
    c->WriteBox(0.0f, 0.0f, w, h, text, count < 0 ? S32(strlen(text)) : count, align);
    return std::vector<GuiBitmapTextExtCtrl::SGlyphQuad>(mQuads.begin(), mQuads.end());
  }

  static std::string sBlocks;  // the description's text
  TFontData mFont;
  Vector<GuiBitmapTextExtCtrl::SGlyphQuad> mQuads;
};

std::string BitmapText::sBlocks;

struct Glyph {
  S32 code, x, y, w, h;
};

std::string describe(const std::vector<GuiBitmapTextExtCtrl::SGlyphQuad>& got) {
  std::string s;
  for (const auto& q : got)
    s += std::to_string(q.code) + "@" + std::to_string(q.dst.point.x) + "," +
         std::to_string(q.dst.point.y) + " " + std::to_string(q.dst.extent.x) + "x" +
         std::to_string(q.dst.extent.y) + "; ";
  return s;
}

TEST(BitmapTextDecode, Utf8Sequences) {
  const struct {
    const char* bytes;
    S32 code;
    U32 length;  // 0: invalid, length not written
  } cases[] = {
      {"A", 65, 1},
      {"\xC3\xA9", 233, 2},
      {"\xC0\x80", -1, 0},  // 0xC0 and 0xC1 lead nothing
      {"\xC1\xBF", -1, 0},
      {"\xC2\x80", 0x80, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xE0\x80\x80", 0, 3},  // over-long three-byte form, accepted
      {"\xED\xA0\x80", 0xD800, 3},  // a surrogate, accepted
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF0\x80\x80\x80", 0, 4},  // over-long four-byte form, accepted
      {"\x80", -1, 0},             // a continuation byte cannot lead
      {"\xF8\x88\x80\x80\x80", -1, 0},
      {"\xC3", -1, 0},        // cut by the text's end: the zero does not continue it
      {"\xE2\x82", -1, 0},
      {"\xE2\x41\xAC", -1, 0},
  };
  for (const auto& c : cases) {
    U32 length = 77;
    EXPECT_EQ(GuiBitmapTextExtCtrl::Decode_UTF8(c.bytes, &length), c.code) << c.bytes;
    EXPECT_EQ(length, c.length ? c.length : 77u) << c.bytes;
  }
}

TEST_F(BitmapText, EncodingsAndCharacterLookups) {
  GuiBitmapTextExtCtrl* c = control();
  S32 next = 0;
  EXPECT_EQ(c->GetTextChar("x\xC3\xA9", 1, &next), 233);
  EXPECT_EQ(next, 3);
  EXPECT_EQ(c->GetTextChar("\xC0\x80", 0, &next), -1);
  EXPECT_EQ(next, 1) << "an invalid sequence skips one byte";
  EXPECT_EQ(c->FindTextChar("AB A", 1, 4, 65), 3);
  EXPECT_EQ(c->FindTextChar("AB A", 1, 3, 65), -1) << "the end is exclusive";
  for (S32 enc : {0, 2, 7}) {
    c->setEncoding(EFontTextEncoding(enc));
    EXPECT_EQ(c->GetTextChar("\xC3\xA9", 0, &next), 0xC3) << "encoding " << enc;
    EXPECT_EQ(next, 1) << "encoding " << enc;
  }
  // Encoding 0 draws the byte 0xE9 as glyph 233 (with its offset); in UTF-8 the same byte is
  // invalid and draws the default character, advancing by its advance.
  c->setEncoding(kFontTextSingleByte);
  auto g = layout(c, "\xE9" "A", 100, 20, 0);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].code, 233);
  EXPECT_EQ(g[0].dst, RectI(2, 3, 8, 16));
  EXPECT_EQ(g[0].src, RectI(16, 0, 8, 16));
  c->setEncoding(kFontTextUTF8);
  g = layout(c, "\xE9" "A", 100, 20, 0);
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].code, -1);
  EXPECT_EQ(g[0].dst, RectI(0, 5, 6, 6));
  EXPECT_EQ(g[1].dst.point.x, 9) << "the default character's advance";
  EXPECT_EQ(c->GetChar(233)->x, 16);
  EXPECT_EQ(c->GetChar(1000), nullptr);
  EXPECT_EQ(c->AdjustForKerningPairs(65, 66), -2.0f);
  EXPECT_EQ(c->AdjustForKerningPairs(65, 65), 0.0f) << "the last line without its line feed";
  EXPECT_EQ(c->GetTextWidth("AB A", 0), 34.0f) << "10 - 2 + 10 + 6 + 10";
  c->setScale(2.0f);
  c->setCharSpacing(1.5f);
  EXPECT_EQ(c->GetTextWidth("AB", 2), 2 * 1.5f * 20 - 4) << "kerning is not spaced";
  c->deleteObject();
}

TEST_F(BitmapText, LineBreakingCases) {
  GuiBitmapTextExtCtrl* c = control();
  const struct {
    const char* text;
    F32 w, h;
    U32 align;
    std::vector<Glyph> want;
    const char* what;
  } cases[] = {
      {"AB A", 100, 20, 1,
       {{65, 33, 0, 8, 16}, {66, 41, 0, 8, 16}, {32, 51, 0, 0, 0}, {65, 57, 0, 8, 16}},
       "centred: L = 34, x = 33"},
      {"AB A", 20, 60, 0, {{65, 0, 0, 8, 16}, {66, 8, 0, 8, 16}, {65, 0, 20, 8, 16}},
       "a wrap drops the blank; the next line one line height lower"},
      {"AB", 100, 20, 2, {{65, 82, 0, 8, 16}, {66, 90, 0, 8, 16}}, "right: x + w - L"},
      {"A B", 10, 60, 0, {{65, 0, 0, 8, 16}, {66, 0, 20, 8, 16}},
       "a box just wide enough for one word"},
      {"ABABABAB", 10, 60, 0,
       {{65, 0, 0, 8, 16}, {66, 8, 0, 8, 16}, {65, 18, 0, 8, 16}, {66, 26, 0, 8, 16},
        {65, 36, 0, 8, 16}, {66, 44, 0, 8, 16}, {65, 54, 0, 8, 16}, {66, 62, 0, 8, 16}},
       "a word wider than the box takes its own line, overflowing"},
      {"A  A", 100, 20, 0,
       {{65, 0, 0, 8, 16}, {32, 10, 0, 0, 0}, {32, 16, 0, 0, 0}, {65, 22, 0, 8, 16}},
       "two blanks drawn as two advances"},
      {"A A A", 30, 60, 3,
       {{65, 0, 0, 8, 16}, {32, 10, 0, 0, 0}, {65, 20, 0, 8, 16}, {65, 0, 20, 8, 16}},
       "justify: the wrapped line spans the box (k - 2 = 1 gap of 4 more), the last is left"},
      {"A\nA", 40, 60, 4, {{65, 15, 10, 8, 16}, {65, 15, 30, 8, 16}},
       "middle: two lines in a box three high start half a line down"},
      {"A\n\nA", 40, 80, 0, {{65, 0, 0, 8, 16}, {65, 0, 40, 8, 16}},
       "two line feeds: an empty line"},
      {"A\n", 40, 80, 4, {{65, 15, 30, 8, 16}}, "a final line feed adds no line"},
      {"\xC3\xA9" "A", 100, 20, 0, {{233, 2, 3, 8, 16}, {65, 10, 0, 8, 16}}, "UTF-8 é"},
  };
  for (const auto& k : cases) {
    const auto got = layout(c, k.text, k.w, k.h, k.align);
    ASSERT_EQ(got.size(), k.want.size()) << k.what << ": " << describe(got);
    for (U32 i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].code, k.want[i].code) << k.what << " glyph " << i;
      EXPECT_EQ(got[i].dst, RectI(k.want[i].x, k.want[i].y, k.want[i].w, k.want[i].h))
          << k.what << " glyph " << i << ": " << describe(got);
    }
  }
  // "A B" in a box just wide enough for "A": the first line has length 1.
  layout(c, "A B", 10, 60, 0);
  ASSERT_EQ(c->getLines().size(), 2u);
  EXPECT_EQ(c->getLines()[0].length, 1);
  EXPECT_EQ(c->getLines()[1].length, 1);
  EXPECT_EQ(c->getLines()[1].text[0], 'B');
  // A character cut by the count is laid out whole.
  auto got = layout(c, "A\xC3\xA9", 100, 20, 0, 2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].code, 233);
  c->deleteObject();
}

TEST_F(BitmapText, KerningNextToABlankIsDrawnButNotMeasured) {
  loadFont("kerning first=66 second=32 amount=4\n");
  GuiBitmapTextExtCtrl* c = control();
  const auto got = layout(c, "B A", 100, 20, 2);
  // Measured: L = 10 + 6 + 10 = 26, so x = 74; drawn: the blank 4 further, and "A" after it.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].dst.point.x, 74);
  EXPECT_EQ(got[1].dst.point.x, 88);
  EXPECT_EQ(got[2].dst.point.x, 94);
  c->deleteObject();
}

TEST_F(BitmapText, WindowOfLinesAndScrolling) {
  GuiBitmapTextExtCtrl* c = control();
  const char* ten = "A\nA\nA\nA\nA\nA\nA\nA\nA\nB";
  auto got = layout(c, ten, 40, 80, 0);
  EXPECT_EQ(got.size(), 4u) << "4 of 10 lines fit";
  EXPECT_TRUE(c->hasMoreLines());
  EXPECT_EQ(c->getLastFirstLine(), 6);
  EXPECT_TRUE(c->canAddLine());
  EXPECT_FALSE(c->canDelLine());
  for (int i = 0; i < 8; i++)
    c->addDrawFromLine();
  EXPECT_EQ(c->getFirstLine(), 6) << "stops at the last first line";
  EXPECT_FALSE(c->canAddLine());
  EXPECT_TRUE(c->canDelLine());
  got = layout(c, ten, 40, 80, 0);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].dst.point.y, 0) << "the first line shown at the top";
  EXPECT_EQ(got[3].code, 66);
  c->delDrawFromLine();
  EXPECT_EQ(c->getFirstLine(), 5);
  // A shorter text: the first line is brought back to the number of lines.
  layout(c, "A\nA", 40, 80, 0);
  EXPECT_EQ(c->getFirstLine(), 2);
  c->drawFromBegin();
  EXPECT_EQ(c->getFirstLine(), 0);
  EXPECT_FALSE(c->hasMoreLines());
  // Line spacing counts between lines, not after the last.
  c->setLineSpacing(2.0f);
  got = layout(c, "A\nA", 40, 60, 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].dst.point.y, 40);
  // A single line is drawn without a height test.
  got = layout(c, "A", 40, 1, 0);
  EXPECT_EQ(got.size(), 1u);
  c->deleteObject();
}

TEST_F(BitmapText, SizesAndScale) {
  GuiBitmapTextExtCtrl* c = control();
  c->resize(Point2I(0, 0), Point2I(200, 20));
  const F32 before = c->getScale();
  c->resize(Point2I(0, 0), Point2I(400, 20));
  EXPECT_EQ(c->getScale(), 2.0f * before) << "the scale follows the width";
  c->setScale(1.0f);
  c->setTextScale(0.5f);
  EXPECT_EQ(c->GetHeight(), 10.0f);
  EXPECT_EQ(c->GetTopOffset(), 8.0f);
  EXPECT_EQ(c->GetBottomOffset(), -2.0f);
  c->SetHeight(40.0f);
  EXPECT_EQ(c->getScale(), 2.0f) << "the text scale is not involved";
  // No ratio from or to a width of 0, no scale from a line height of 0: the scale stays.
  GuiBitmapTextExtCtrl* z = control();
  z->setDataField(StringTable->insert("minExtent"), nullptr, "0 0");
  z->setBounds(RectI(0, 0, 0, 20));
  ASSERT_EQ(z->getExtent().x, 0);
  z->setScale(3.0f);
  z->resize(Point2I(0, 0), Point2I(300, 20));
  EXPECT_EQ(z->getScale(), 3.0f);
  z->resize(Point2I(0, 0), Point2I(0, 20));
  z->resize(Point2I(0, 0), Point2I(600, 20));
  EXPECT_EQ(z->getScale(), 3.0f) << "collapsed to 0 and widened again";
  TFontData flat;
  z->setFontData(&flat);
  z->SetHeight(50.0f);
  EXPECT_EQ(z->getScale(), 3.0f);
  EXPECT_EQ(GuiBitmapTextExtCtrl::GetTextLength("\xC3\xA9z"), 3);
  c->deleteObject();
  z->deleteObject();
}

TEST_F(BitmapText, FadeRevealAndArrowsWhenDrawn) {
  Con::evaluate("new GuiControl(Up); new GuiControl(Down); new ScriptObject(NotAControl);");
  // Inside a plain content control: the content itself is fitted to the canvas.
  ASSERT_NE(content<GuiControl>(
                "new GuiControl(Root) { new GuiBitmapTextExtCtrl(T) { extent = \"40 80\"; "
                "minExtent = \"0 0\"; font = \"bt/blocks.fnt\"; }; };",
                "Root"),
            nullptr);
  GuiBitmapTextExtCtrl* c = nullptr;
  ASSERT_TRUE(Sim::findObject("T", c));
  EXPECT_EQ(c->getScale(), 1.0f);
  ASSERT_TRUE(c->hasPageTexture()) << "the page loads at wake";
  const RectI all(0, 0, 640, 480);
  auto frame = [&](U32 ms) {
    Platform::advanceTime(ms);
    c->preRender();
    c->onRender(Point2I(0, 0), all);
  };
  // Fade: half way after half the time; to the current colour nothing changes and it stays on.
  c->setColor(0, 0, 0, 1);
  c->setColorTarget(1, 1, 1, 1, 2.0f);
  frame(250);
  EXPECT_FLOAT_EQ(c->getColor().red, 0.5f);
  frame(250);
  EXPECT_FLOAT_EQ(c->getColor().red, 1.0f);
  EXPECT_FALSE(c->isFadingtoColor());
  c->setColorTarget(1, 1, 1, 1, 2.0f);
  frame(500);
  EXPECT_TRUE(c->isFadingtoColor());
  c->setColor(1, 1, 1, 1);
  EXPECT_FALSE(c->isFadingtoColor());

  // Reveal: bytes per second; setText restarts it at the same speed; negative shows all.
  c->setText("A\nA\nA\nA\nA\nA\nA\nA\nA\nA");
  c->setAppearanceVelocity(10.0f);
  frame(500);
  EXPECT_EQ(c->getRevealed(), 5.0f);
  c->setText("A\nA\nA\nA\nA\nA\nA\nA\nA\nA");
  EXPECT_EQ(c->getRevealed(), 0.0f);
  frame(3000);
  EXPECT_FALSE(c->itAppears()) << "ended at the full text";
  c->setAppearanceVelocity(-1.0f);
  frame(100);
  EXPECT_TRUE(c->itAppears());

  // Arrows: by name, a non-control clears, a missing name keeps; a deleted arrow is forgotten.
  Con::evaluate("T.setUpArrow(Up); T.setDownArrow(Down);");
  Con::evaluate("T.setDownArrow(NoSuchThing);");
  ASSERT_NE(c->getDownArrow(), nullptr);
  frame(16);
  EXPECT_FALSE(c->getUpArrow()->isVisible());
  EXPECT_TRUE(c->getDownArrow()->isVisible());
  for (int i = 0; i < 6; i++)
    Con::evaluate("T.addDrawFromLine();");
  frame(16);
  EXPECT_TRUE(c->getUpArrow()->isVisible());
  EXPECT_FALSE(c->getDownArrow()->isVisible());
  Con::evaluate("Up.delete();");
  EXPECT_EQ(c->getUpArrow(), nullptr);
  frame(16);  // no arrow to touch
  Con::evaluate("T.setDownArrow(NotAControl);");
  EXPECT_EQ(c->getDownArrow(), nullptr);
  EXPECT_EQ(std::string(Con::evaluate("return T.canAddLine() SPC T.canDelLine();")), "0 1");
}

TEST_F(BitmapText, TheBoxIsTheRectangleInsetByMinExtent) {
  ASSERT_NE(content<GuiControl>(
                "new GuiControl(Root) { new GuiBitmapTextExtCtrl(T) { position = \"7 3\"; "
                "extent = \"100 40\"; minExtent = \"10 5\"; align = \"right\"; "
                "font = \"bt/blocks.fnt\"; text = \"A\"; }; };",
                "Root"),
            nullptr);
  GuiBitmapTextExtCtrl* c = nullptr;
  ASSERT_TRUE(Sim::findObject("T", c));
  c->setGlyphRecorder(&mQuads);
  c->onRender(Point2I(7, 3), RectI(0, 0, 640, 480));
  ASSERT_EQ(mQuads.size(), 1u);
  EXPECT_EQ(mQuads[0].dst, RectI(7 + 10 + 80 - 10, 3 + 5, 8, 16)) << "right in 80 x 30 at (17, 8)";
}

}  // namespace
