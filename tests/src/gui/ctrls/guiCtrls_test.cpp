// The text, button and bitmap controls as units over the real console, sim, texture manager,
// language tables and device: language strings from the control's module table, the UTF-8 cut, the push button's
// bitmap frames, the bitmap control's images, start point and tiles, on PNG fixtures that Pillow
// makes at test time.
#include <gtest/gtest.h>

#include <string>

#include "../graphics/textureFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/gFont.h"
#include "gui/guiBitmapCtrl.h"
#include "gui/guiButtonCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiTextCtrl.h"
#include "sdk/gx/gx.h"

namespace {

// Run by Python in the disc's folder. The images differ in size, so a test can name the one in use
// by its width: 64 for img, 32 for other, 16 for plain. In the strip of 36 pieces, piece p takes
// columns 3p and 3p + 1, and column 3p + 2 separates it from the next, so the last piece needs
// none and the width is 107. A language record is a four-byte little-endian length followed by
// that many bytes.
const char* kCtrlFixtures = R"PY(
import os
from PIL import Image
os.makedirs("tm/ctl", exist_ok=True)
Image.new("RGB", (64, 64), (200, 40, 40)).save("tm/ctl/img_n.png")
Image.new("RGB", (64, 64), (40, 200, 40)).save("tm/ctl/img_h.png")
Image.new("RGB", (32, 16), (40, 40, 200)).save("tm/ctl/other_n.png")
Image.new("RGB", (32, 16), (90, 90, 90)).save("tm/ctl/other_h.png")
Image.new("RGB", (16, 8), (1, 2, 3)).save("tm/ctl/plain.png")
# 36 pieces of 2 x 2 in one row from column 0, between separator rows and columns (four frames
# of nine; the separator colour is the top-left pixel).
SEP = (255, 0, 255, 255)
im = Image.new("RGBA", (36 * 3 - 1, 4), SEP)
for p in range(36):
    for x in range(3 * p, 3 * p + 2):
        for y in (1, 2):
            im.putpixel((x, y), (p * 7, 100, 100, 255))
im.save("tm/ctl/frames36.png")
# A language file: ids 0 and 7 hold strings, the ones between are empty.
import struct
words = [b"Zero", b"", b"", b"", b"", b"", b"", b"Seven"]
open("tm/ctl/strings.lang", "wb").write(b"".join(struct.pack("<I", len(w)) + w for w in words))
)PY";

class GuiCtrls : public ttest::Textures {
protected:
  // The files are made once for the whole suite. The base class must run first because it provides
  // the disc, and the disc is mounted only after the script has written to it.
  static void SetUpTestSuite() {
    ttest::Textures::SetUpTestSuite();
    ASSERT_EQ(btest::python(*disc, kCtrlFixtures), 0) << "control fixtures";
    disc->mount();
  }
  void SetUp() override {
    ttest::Textures::SetUp();
    Sim::init();
    Con::evaluate("new GuiControlProfile(GuiDefaultProfile) { fontType = \"Kalvo Sans\";"
                  "  fontSize = 14; };");
    GuiCanvas* c = new GuiCanvas;
    Canvas = c;
    ASSERT_TRUE(c->registerObject("Canvas"));
    // The module "demo"'s table, as the demo disc's script makes it.
    Con::evaluate("new LangTable(CtlLang); CtlLang.addLanguage(\"tm/ctl/strings.lang\");"
                  "$I18N::demo = CtlLang.getId();");
  }
  void TearDown() override {
    Sim::shutdown();
    ttest::Textures::TearDown();
  }
  template <class T> static T* object(const char* name) {
    T* o = nullptr;
    Sim::findObject(name, o);
    return o;
  }
  // Makes `script`'s control the canvas content, so that it wakes.
  template <class T> static T* content(const std::string& script, const char* name) {
    // The script may be empty when the control exists already. A missing control is reported here
    // but returned as null, so a caller has to check before using the result.
    Con::evaluate(script.c_str());
    T* ctrl = object<T>(name);
    EXPECT_NE(ctrl, nullptr) << script;
    if (ctrl)
      Canvas->setContentControl(ctrl);
    return ctrl;
  }
};

TEST(GuiTextCut, CutsOnUtf8Boundaries) {
  // max counts bytes without the ending zero. A cut that falls inside a character drops the whole
  // character, so the result may be shorter than max, even empty. Continuation bytes without a
  // lead byte belong to no character and are kept up to max.
  const struct {
    const char* text;
    U32 max;
    const char* want;
  } cases[] = {
      {"abcdef", 4, "abcd"},
      {"ab\xC3\xA4", 3, "ab"},             // two-byte sequence cut after its lead
      {"ab\xC3\xA4", 4, "ab\xC3\xA4"},     // fits
      {"a\xE2\x82\xAC", 3, "a"},           // three-byte sequence cut after two bytes
      {"\xF0\x9F\x98\x80x", 3, ""},        // four-byte sequence cut after three bytes
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
      {"a\x80\x80\x80\x80\x80", 4, "a\x80\x80\x80"},  // malformed run: cut where it stands
      {"", 4, ""},
  };
  for (const auto& c : cases) {
    char out[16];
    guiCopyTextCut(out, c.text, c.max);
    EXPECT_STREQ(out, c.want) << "cut of \"" << c.text << "\" at " << c.max;
  }
}

TEST_F(GuiCtrls, TextIdsComeFromTheControlsLanguageTable) {
  // The control's textID holds the name of a variable, and the variable holds the number. The
  // table has ids 0 to 7, so 9 lies past its end.
  Con::setVariable("$IdSeven", "7");
  Con::setVariable("$IdMissing", "9");
  GuiTextCtrl* t = content<GuiTextCtrl>(
      "new GuiTextCtrl(Titled) { langTableMod = \"demo\"; textID = \"$IdSeven\"; text = \"x\"; };",
      "Titled");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->getText(), "Seven") << "the text id wins at wake";
  // The script field follows the looked-up string as well, and no longer holds the "x" it was
  // created with.
  EXPECT_EQ(std::string(Con::evaluate("return Titled.text;")), "Seven");
  Con::evaluate("Titled.setTextIDNumber(0);");
  EXPECT_STREQ(t->getText(), "Zero");
  Con::evaluate("Titled.setTextID(\"$IdMissing\");");
  EXPECT_STREQ(t->getText(), "Zero") << "no string for the id: the text stays";
  EXPECT_STREQ(t->getTextIDName(), StringTable->insert("$IdMissing")) << "but the id is kept";
  // Looks the kept id up once more. It still has no string, so the text must survive this path
  // too.
  t->inspectPostApply();
  EXPECT_STREQ(t->getText(), "Zero");

  GuiButtonCtrl* b = content<GuiButtonCtrl>(
      "new GuiButtonCtrl(Captioned) { langTableMod = \"demo\"; textID = \"$IdSeven\"; };",
      "Captioned");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->getText(), "Seven");
}

TEST_F(GuiCtrls, AutoSizeHeightIsTheFontHeightPlusFour) {
  Con::evaluate("new GuiControlProfile(AutoProfile) { fontType = \"Kalvo Sans\"; fontSize = 14;"
                "  autoSizeHeight = true; };"
                "new GuiControl(AutoRoot) { new GuiTextCtrl(Auto) { profile = AutoProfile;"
                "  extent = \"100 50\"; text = \"Auto\"; }; };");
  // The controls were created above, so the script is empty. Making the root the content also
  // wakes the text control inside it, which is when the first sizing takes place.
  content<GuiControl>("", "AutoRoot");
  GuiTextCtrl* t = object<GuiTextCtrl>("Auto");
  GuiControlProfile* p = object<GuiControlProfile>("AutoProfile");
  ASSERT_TRUE(t && p && !p->mFont.isNull());
  const S32 want = S32(p->mFont->getHeight()) + 4;
  EXPECT_EQ(t->getExtent().y, want) << "at wake";
  EXPECT_EQ(t->getExtent().x, 100);
  // Sets the height back to 50, so that the wanted height below can come only from setText.
  t->resize(t->getPosition(), Point2I(100, 50));
  t->setText("again");
  EXPECT_EQ(t->getExtent().y, want) << "on setText";
}

TEST_F(GuiCtrls, SetTextBeforeAddingChangesNothing) {
  GuiTextCtrl* t = new GuiTextCtrl;
  t->setText("early");
  EXPECT_STREQ(t->getText(), "") << "no profile yet";
  // The control was never registered with the sim, so the test still owns it and deletes it
  // itself.
  delete t;
}

TEST_F(GuiCtrls, PushButtonFramesFromThirtySixPieces) {
  // The 36 pieces are four frames of nine, numbered from 1: normal, pressed, under the pointer,
  // inactive. Frame 0 means that there is no bitmap frame.
  Con::evaluate("new GuiControlProfile(FramesProfile) { bitmap = \"tm/ctl/frames36\"; };");
  GuiButtonCtrl* b =
      content<GuiButtonCtrl>("new GuiButtonCtrl(Framed) { profile = FramesProfile; };", "Framed");
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->hasBitmapFrame()) << "36 pieces give the bitmap frame";
  EXPECT_EQ(b->frameNumber(), 1);
  GuiEvent e;
  b->onMouseDown(e);
  EXPECT_EQ(b->frameNumber(), 2) << "pressed";
  // The pointer enters while the button is still held down, so both conditions are true and the
  // order in which they are tested decides the frame.
  b->onMouseEnter(e);
  EXPECT_TRUE(b->isPressed() && b->isMouseOver());
  EXPECT_EQ(b->frameNumber(), 3) << "hover wins over pressed";
  b->onMouseLeave(e);
  EXPECT_FALSE(b->isPressed()) << "leaving while locked releases";
  b->setActive(false);
  EXPECT_EQ(b->frameNumber(), 4);
  Con::evaluate("new GuiButtonCtrl(Unframed);");
  GuiButtonCtrl* plain = object<GuiButtonCtrl>("Unframed");
  // Read before the control becomes the canvas content, so the values are those it was created
  // with.
  EXPECT_EQ(plain->getExtent().x, 140) << "the push button's own extent";
  EXPECT_EQ(plain->getExtent().y, 30);
  Canvas->setContentControl(plain);
  EXPECT_FALSE(plain->hasBitmapFrame());
  EXPECT_EQ(plain->frameNumber(), 0);
}

TEST_F(GuiCtrls, BitmapStateImagesAndTheirNames) {
  // The name has no extension, so the control adds its own suffixes and finds img_n.png and
  // img_h.png.
  GuiBitmapCtrl* bm = content<GuiBitmapCtrl>(
      "new GuiBitmapCtrl(Pic) { extent = \"10 10\"; bitmap = \"tm/ctl/img\"; };", "Pic");
  ASSERT_NE(bm, nullptr);
  TextureObject* normal = bm->currentTexture();
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(normal->bitmapWidth, 64u);
  GuiEvent e;
  bm->onMouseEnter(e);
  EXPECT_EQ(bm->getState(), GuiBitmapCtrl::StateOver);
  TextureObject* hilight = bm->currentTexture();
  EXPECT_NE(hilight, normal) << "the highlight shows under the pointer";
  // The pointer leaves before the switch is turned on, so that the highlight seen next comes from
  // the on state and not from hovering.
  bm->onMouseLeave(e);
  bm->onAction();
  EXPECT_EQ(bm->getState(), GuiBitmapCtrl::StateOn);
  EXPECT_EQ(bm->currentTexture(), hilight) << "switched on shows the on image";
  bm->onAction();
  EXPECT_EQ(bm->currentTexture(), normal);

  Con::evaluate("Pic.setBitmap(\"tm/ctl/other\");");
  EXPECT_EQ(bm->currentTexture(), normal) << "a second name without extension keeps the normal image";
  // State 1 makes the highlight visible. Only the images named other are 32 wide, so the width
  // tells that the highlight was exchanged.
  Con::evaluate("Pic.setState(1);");
  EXPECT_EQ(bm->currentTexture()->bitmapWidth, 32u) << "but replaces the highlight";
  Con::evaluate("Pic.setBitmap(\"tm/ctl/plain.png\");");
  EXPECT_EQ(bm->currentTexture()->bitmapWidth, 16u) << "a name with an extension replaces it";

  // A name that does not fit with its suffix is refused: nothing changes.
  const std::string longName(1022, 'n');
  // The 1022 characters, a two-character suffix and the ending zero make 1025 bytes. The image
  // must stay the same object, not merely one of the same size.
  TextureObject* before = bm->currentTexture();
  bm->setBitmap(longName.c_str());
  EXPECT_EQ(bm->currentTexture(), before);
}

TEST_F(GuiCtrls, BitmapStartPointAndTiles) {
  GuiBitmapCtrl* bm = content<GuiBitmapCtrl>(
      "new GuiBitmapCtrl(Tiled) { extent = \"100 40\"; wrap = true; bitmap = \"tm/ctl/img_n.png\"; };",
      "Tiled");
  ASSERT_NE(bm, nullptr);
  // The start point is the value plus half the image, 32 here, taken modulo 256 and never
  // negative. -1 + 32 = 31; -600 + 32 = -568, and adding 768 gives 200; 300 + 32 = 332 gives 76;
  // 225 + 32 = 257 gives 1.
  const struct {
    S32 x, y, wantX, wantY;
  } cases[] = {{-1, 0, 31, 32}, {-600, 300, 200, 76}, {225, 0, 1, 32}};
  for (const auto& c : cases) {
    bm->setValue(c.x, c.y);
    EXPECT_EQ(bm->getStartPoint().x, c.wantX) << "setValue(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(bm->getStartPoint().y, c.wantY) << "setValue(" << c.x << ", " << c.y << ")";
  }
  GuiBitmapCtrl* empty = content<GuiBitmapCtrl>("new GuiBitmapCtrl(Empty);", "Empty");
  empty->setValue(-1, 0);
  EXPECT_EQ(empty->getStartPoint().x, 255) << "no image: no half added";
  EXPECT_EQ(empty->getStartPoint().y, 0);

  // The count is the extent divided by the tile size, rounded up, plus one more tile for a shifted
  // start: 100 over 64 gives 2 + 1 = 3, and an exact 128 over 64 also gives 3. A tile without
  // width or height gives no tiles in either direction, which avoids a division by zero; a
  // negative extent empties only its own direction.
  const struct {
    Point2I extent;
    U32 w, h;
    S32 columns, rows;
  } tiles[] = {{Point2I(100, 40), 64, 64, 3, 2}, {Point2I(128, 64), 64, 64, 3, 2},
               {Point2I(100, 40), 0, 64, 0, 0}, {Point2I(100, 40), 64, 0, 0, 0},
               {Point2I(-200, 40), 64, 64, 0, 2}};
  for (const auto& t : tiles) {
    // Starting from -1 shows that the function writes both counts even when they are 0.
    S32 columns = -1, rows = -1;
    GuiBitmapCtrl::tileCounts(t.extent, t.w, t.h, &columns, &rows);
    EXPECT_EQ(columns, t.columns) << t.extent.x << " over " << t.w;
    EXPECT_EQ(rows, t.rows) << t.extent.y << " over " << t.h;
  }
}

}  // namespace
