// The drop-down menus and the list box with synthetic events over the real console, sim, fonts
// and canvas: the column functions and the entry and colour parsers by table, keys on the closed
// menus and on the open list (through the canvas's key routing), schemes and text colours of
// both menus, the signed id sort, the extended menu's background press, the plain menu's
// placements, and the list box's shift and ctrl clicks (this console's input posts no modifier
// bits, so only synthetic events reach those paths).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../monoCanvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/lists/guiListBoxCtrl.h"
#include "gui/lists/guiPopUpCtrl.h"
#include "gui/lists/guiPopUpCtrlEx.h"
#include "platform/event.h"

namespace {

// Key codes as the canvas takes them in the objInst field of a keyboard InputEvent; key() passes
// them on unchanged.
enum : U16 { RET = 3, ESC = 9, LEFT = 15, UP = 16, RIGHT = 17, DOWN = 18 };
// Bits of the modifier field, for key events and mouse events alike; 0 means that no modifier is
// held.
enum : U8 { SHIFT = 0x01, CTRL = 0x04 };

// The four channels as one text, so that a failed comparison prints the whole colour.
// std::to_string writes each channel as a number, where a stream could write a byte as a
// character.
std::string colour(const ColorI& c) {
  return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) +
         " " + std::to_string(c.alpha);
}

// Bitmaps of the extended menu: "only" has a normal image, "both" a normal and a depressed one.
const char* kPictures = R"PY(
import os
from PIL import Image
os.makedirs("tm/menu", exist_ok=True)
Image.new("RGB", (8, 8), (255, 0, 0)).save("tm/menu/only_n.png")
Image.new("RGB", (8, 8), (0, 255, 0)).save("tm/menu/both_n.png")
Image.new("RGB", (8, 8), (0, 0, 255)).save("tm/menu/both_d.png")
)PY";

// Fixture for the tests that need a canvas. Script callbacks append to $log in the order they run,
// each entry closed by a semicolon, so comparing take() with an exact string checks which
// callbacks ran, how often and in what order.
class GuiMenus : public guitest::MonoFontCanvas {
protected:
  static void SetUpTestSuite() {
    setUpDisc(kPictures);
  }
  void SetUp() override {
    // The four font colours of MenuProfile differ from each other, so a colour returned by a menu
    // tells which profile field it came from. Functions in M and B reach only the controls created
    // with that class field.
    startCanvas(
        "new GuiControlProfile(GuiDefaultProfile) { modal = true; canKeyFocus = true;"
        "  fontType = \"Kalvo Mono\"; fontSize = 14; };"
        "new GuiControlProfile(MenuProfile) { modal = true; canKeyFocus = true;"
        "  fontType = \"Kalvo Mono\"; fontSize = 14; fontColor = \"1 1 1 255\";"
        "  fontColorHL = \"2 2 2 255\"; fontColorNA = \"3 3 3 255\"; fontColorSEL = \"4 4 4 255\"; };"
        "$log = \"\";"
        "function M::onSelect(%this, %id, %text) { $log = $log @ \"select \" @ %id SPC %text @ \";\"; }"
        "function M::onCancel(%this) { $log = $log @ \"cancel;\"; }"
        "function B::onSelect(%this, %i, %text) { $log = $log @ \"on \" @ %i @ \";\"; }"
        "function B::onUnSelect(%this, %i, %text) { $log = $log @ \"off \" @ %i @ \";\"; }"
        "function B::onDoubleClick(%this) { $log = $log @ \"double;\"; }");
  }
  // The text is copied into a std::string before the variable is cleared, so clearing cannot
  // change what is returned. Tests also call this just to drop what their set-up logged.
  static std::string take() {
    std::string s = Con::getVariable("$log");
    Con::setVariable("$log", "");
    return s;
  }
  // Sends a key press through the canvas, so whatever has the keyboard at that moment gets it: the
  // closed menu, or its list once open. The result tells whether the key was taken.
  static bool key(U16 code, U8 modifier = 0) {
    InputEvent ev;
    ev.deviceType = 2;  // keyboard
    ev.objType = 2;
    ev.objInst = code;
    ev.modifier = modifier;
    ev.action = 1;  // make
    return Canvas->processInputEvent(&ev);
  }
  // A mouse event to hand straight to a control's handler, without the canvas looking for the
  // control under the point. The point is in canvas coordinates.
  static GuiEvent at(S32 x, S32 y, U8 modifier = 0, U8 clicks = 1) {
    GuiEvent e;
    e.mousePoint.set(x, y);
    e.modifier = modifier;
    e.mouseClickCount = clicks;
    return e;
  }
  // A plain menu "Menu" of class M at `position` (150 x 20) with `entries` added by script.
  static GuiPopUpMenuCtrl* plainMenu(const char* position, const std::string& entries) {
    screen(std::string("new GuiPopUpMenuCtrl(Menu) { class = M; profile = MenuProfile; "
                       "position = \"") + position + "\"; extent = \"150 20\"; };");
    // The entries are a script that calls Menu by name, so it can run only once the control above
    // exists. It may hold any calls, such as addScheme or setSelected.
    Con::evaluate(entries.c_str());
    return object<GuiPopUpMenuCtrl>("Menu");
  }
  // The extended counterpart of plainMenu. Its fixed position leaves room for the list below the
  // menu; tests of other placements build their own control.
  static GuiPopUpMenuCtrlEx* exMenu(const std::string& entries) {
    screen("new GuiPopUpMenuCtrlEx(Menu) { class = M; profile = MenuProfile; "
           "position = \"100 100\"; extent = \"150 20\"; };");
    Con::evaluate(entries.c_str());
    return object<GuiPopUpMenuCtrlEx>("Menu");
  }
};


// The count is the number of separators, plus one if text follows the last of them: "a\t\tc" has 2
// + 1 = 3 columns, while "one\t" has 1 + 0 = 1. A column past the end reads as an empty string.
TEST(GuiPopUpText, ColumnFunctions) {
  const struct {
    const char* text;
    S32 count;
    const char* col0;
    const char* col1;
  } cases[] = {
      {"", 0, "", ""},
      {"one", 1, "one", ""},
      {"one\ttwo", 2, "one", "two"},
      {"one\t", 1, "one", ""},
      {"\ttwo", 2, "", "two"},
      {"a\t\tc", 3, "a", ""},
      {"\t", 1, "", ""},
  };
  for (const auto& c : cases) {
    char buffer[8];
    EXPECT_EQ(GuiPopUp::getColumnCount(c.text, "\t"), c.count) << c.text;
    EXPECT_STREQ(GuiPopUp::getColumn(c.text, buffer, sizeof(buffer), 0, "\t"), c.col0) << c.text;
    EXPECT_STREQ(GuiPopUp::getColumn(c.text, buffer, sizeof(buffer), 1, "\t"), c.col1) << c.text;
  }
  // Room for three characters and the terminator, so "abcdefgh" comes back as "abc". The second
  // call reuses the buffer, and nothing of the first result may remain in it.
  char small[4];
  EXPECT_STREQ(GuiPopUp::getColumn("abcdefgh\tx", small, sizeof(small), 0, "\t"), "abc")
      << "a column longer than the buffer is cut";
  EXPECT_STREQ(GuiPopUp::getColumn("a\tb\tc", small, sizeof(small), 2, "\t"), "c");
}

// One entry object is reused for all the texts, so a value left over from an earlier text would
// show up: "Plain" must read 0 0 0 with no box although "Gap" has just set 0 7 8.
TEST(GuiPopUpText, EntriesAndColours) {
  GuiPopUp::EntryEx e;
  const struct {
    const char* text;
    const char* name;
    bool box;
    const char* rgb;
  } boxes[] = {
      {"Red|255|0|0", "Red", true, "255 0 0"},
      {"Wrap|256|300|-1", "Wrap", true, "0 44 255"},  // low 8 bits
      {"One|5", "One", true, "5 0 0"},                // missing parts read 0
      {"Two|5|6", "Two", true, "5 6 0"},
      {"Gap||7|8", "Gap", true, "0 7 8"},
      {"Plain", "Plain", false, "0 0 0"},
  };
  for (const auto& b : boxes) {
    GuiPopUp::setEntry(e, b.text, 1, 0);
    // The name ends at the first bar and the numbers after it become the box colour. Each keeps
    // its low 8 bits: 300 - 256 = 44, and -1 becomes 255.
    GuiPopUp::parseColorBox(e);
    EXPECT_STREQ(e.text, b.name) << b.text;
    EXPECT_EQ(e.usesColorBox, b.box) << b.text;
    const std::string rgb = std::to_string(e.colorBox.red) + " " +
                            std::to_string(e.colorBox.green) + " " +
                            std::to_string(e.colorBox.blue);
    EXPECT_EQ(rgb, b.rgb) << b.text;
  }

  std::string longText(300, 'x');
  // 300 characters are cut to 255, and 0x12345 keeps only its low four hex digits.
  GuiPopUp::setEntry(e, longText.c_str(), 1, 0x12345);
  EXPECT_EQ(strlen(e.text), 255u);
  EXPECT_EQ(e.scheme, 0x2345) << "the scheme is kept in 16 bits";
  // The two bytes of the last letter are at offsets 254 and 255. A plain cut after 255 bytes would
  // keep the first without the second, so the cut moves back to 254.
  std::string utf8(254, 'a');
  utf8 += "\xC3\xA9zz";  // a two-byte character across the 255-byte limit
  GuiPopUp::setEntry(e, utf8.c_str(), 1, 0);
  EXPECT_EQ(strlen(e.text), 254u) << "a cut never splits a character";
  GuiPopUp::setEntry(e, "Save ~S file", 1, 0);
  EXPECT_EQ(e.shortcutChar, 'S');
  // The entry still holds 'S' from the text before, so this checks that a text without a tilde
  // resets the shortcut.
  GuiPopUp::setEntry(e, "None", 1, 0);
  EXPECT_EQ(e.shortcutChar, 0);

  // Missing numbers read 0, a fourth number is ignored, and alpha is 255 in every case. Values
  // wrap to 8 bits as in the colour boxes: 256 gives 0 and 257 gives 1. Runs of spaces count as
  // one separator.
  const struct {
    const char* text;
    const char* rgb;
  } schemes[] = {{"1 2 3", "1 2 3 255"},
                 {"256 257", "0 1 0 255"},
                 {"", "0 0 0 255"},
                 {"  9   8 7 6", "9 8 7 255"}};
  for (const auto& s : schemes)
    EXPECT_EQ(colour(GuiPopUp::parseSchemeColor(s.text)), s.rgb) << s.text;
  // The colour starts only after 200 spaces, so reading a short, fixed part of the argument would
  // give 0 0 0.
  const std::string spaced = std::string(200, ' ') + "5 6 7";
  EXPECT_EQ(colour(GuiPopUp::parseSchemeColor(spaced.c_str())), "5 6 7 255")
      << "a colour argument is read whole, however long";
}

TEST_F(GuiMenus, KeysOnTheClosedMenus) {
  // A and C share id 1 on purpose: a step moves by index but chooses by id, and the first entry
  // with that id wins. Stepping down from B therefore ends on A.
  GuiPopUpMenuCtrl* m =
      plainMenu("100 100", "Menu.add(\"A\", 1); Menu.add(\"B\", 2); Menu.add(\"C\", 1);");
  ASSERT_NE(m, nullptr);
  m->setFirstResponder();
  take();
  key(UP);
  EXPECT_EQ(take(), "") << "up with no choice: nothing";
  key(DOWN);
  EXPECT_EQ(take(), "select 1 A;") << "down with no choice takes the first entry";
  key(LEFT);
  EXPECT_EQ(take(), "") << "up on the first entry: nothing";
  key(RIGHT, SHIFT);
  EXPECT_EQ(take(), "select 2 B;") << "right with a modifier steps too";
  key(DOWN);
  EXPECT_EQ(take(), "select 1 A;") << "entry 2 shares id 1 with entry 0: entry 0 is chosen";
  EXPECT_EQ(m->getSelectedIndex(), 0);
  EXPECT_FALSE(m->isOpen());
  // From here to the escape the list is open, and the same key() calls reach the list instead of
  // the menu.
  EXPECT_TRUE(key(RET));
  EXPECT_TRUE(m->isOpen()) << "return opens";
  EXPECT_TRUE(key(ESC));
  EXPECT_FALSE(m->isOpen());
  EXPECT_EQ(take(), "cancel;") << "escape on the list clears and cancels";

  GuiPopUpMenuCtrlEx* e = exMenu("Menu.add(\"A\", 1); Menu.add(\"B\", 2);");
  ASSERT_NE(e, nullptr);
  e->setFirstResponder();
  take();
  key(DOWN);
  key(RIGHT);
  EXPECT_EQ(take(), "") << "arrows do not step the extended menu";
  EXPECT_EQ(e->getSelectedIndex(), -1);
  // The modified return comes first, while the menu is closed. The plain return after it shows
  // that the menu did have the keyboard, so the first result was not just a lost key.
  key(RET, SHIFT);
  EXPECT_FALSE(e->isOpen()) << "return with a modifier does not open";
  key(RET);
  EXPECT_TRUE(e->isOpen());
}

TEST_F(GuiMenus, KeysOnTheOpenList) {
  GuiPopUpMenuCtrl* m = plainMenu(
      "100 100", "Menu.add(\"A\", 1); Menu.add(\"B\", 2); Menu.add(\"C\", 3); Menu.setSelected(1);");
  ASSERT_NE(m, nullptr);
  // Drops what the set-up logged, so the check after the return covers just the open list: two
  // arrows and a modified return must log nothing.
  take();
  m->onAction();
  ASSERT_TRUE(m->isOpen());
  ASSERT_EQ(m->getTextList()->getSelectedCell(), Point2I(0, 0));
  // Two steps from row 0 reach row 2, which holds C with id 3. The menu's own choice changes only
  // when the return closes the list.
  key(DOWN);
  key(DOWN);
  EXPECT_TRUE(m->isOpen()) << "arrows move the list's selection";
  key(RET, SHIFT);
  EXPECT_TRUE(m->isOpen()) << "return with a modifier goes to the text list";
  key(RET);
  EXPECT_FALSE(m->isOpen());
  EXPECT_EQ(take(), "select 3 C;");
  EXPECT_STREQ(m->getText(), "C");

  // An empty menu: its list opens empty, and return closes it with onCancel.
  m = plainMenu("100 100", "");
  take();
  m->onAction();
  ASSERT_TRUE(m->isOpen());
  key(RET);
  EXPECT_FALSE(m->isOpen());
  EXPECT_EQ(take(), "cancel;");
}

TEST_F(GuiMenus, SchemesAndTextColours) {
  // Each scheme gives its colours in the order normal, highlighted, selected. Entry 1 uses scheme
  // 5, entry 2 names a scheme 9 that is never added, and entry 3 has no scheme: adding a scheme 0
  // must not colour it.
  const char* entries =
      "Menu.addScheme(5, \"10 20 30\", \"40 50 60\", \"70 80 90\");"
      "Menu.addScheme(5, \"99 99 99\", \"99 99 99\", \"99 99 99\");"  // the first one wins
      "Menu.addScheme(0, \"99 99 99\", \"99 99 99\", \"99 99 99\");"
      "Menu.add(\"Schemed\", 1, 5); Menu.add(\"Missing\", 2, 9); Menu.add(\"Plain\", 3);";
  // One table for both menus, with a column of expected colours for each. They differ in two
  // places: an entry whose scheme is missing, and the row with id -1. Where an entry is both
  // selected and under the pointer, the selected colour wins.
  const struct {
    S32 id;
    bool selected, over;
    const char* plain;
    const char* ex;
  } cases[] = {
      {1, false, false, "10 20 30 255", "10 20 30 255"},
      {1, false, true, "40 50 60 255", "40 50 60 255"},
      {1, true, true, "70 80 90 255", "70 80 90 255"},
      {2, false, false, "1 1 1 255", "3 3 3 255"},  // the profile: fontColor / fontColorNA
      {3, false, true, "2 2 2 255", "2 2 2 255"},
      {3, true, false, "4 4 4 255", "4 4 4 255"},
      {-1, true, false, "4 4 4 255", "2 2 2 255"},  // a category: fontColorHL
  };
  // Here the row with id -1 is added like any other entry, so it follows the normal rule for
  // selected rows. The extended menu below adds it with addCategory, and there the highlight
  // colour wins even when it is selected.
  GuiPopUpMenuCtrl* m = plainMenu("100 100", std::string(entries) + "Menu.add(\"Cat\", -1);");
  ASSERT_NE(m, nullptr);
  for (const auto& c : cases) {
    // A colour that neither the profile nor a scheme uses, so a call that returns true without
    // writing its result fails the comparison.
    ColorI got = {7, 7, 7, 7};
    EXPECT_TRUE(m->getFontColor(got, c.id, c.selected, c.over));
    EXPECT_EQ(colour(got), c.plain) << "plain, id " << c.id;
  }
  // No entry has id 42. The call must then return false and leave the caller's colour as it was;
  // the same variable is passed to the extended menu's failing calls further down.
  ColorI untouched = {7, 7, 7, 7};
  EXPECT_FALSE(m->getFontColor(untouched, 42, false, false));
  EXPECT_EQ(colour(untouched), "7 7 7 7");

  GuiPopUpMenuCtrlEx* e = exMenu(std::string(entries) + "Menu.addCategory(\"Cat\");");
  ASSERT_NE(e, nullptr);
  for (const auto& c : cases) {
    ColorI got = {7, 7, 7, 7};
    EXPECT_TRUE(e->getFontColor(got, c.id, c.selected, c.over));
    EXPECT_EQ(colour(got), c.ex) << "extended, id " << c.id;
  }
  EXPECT_FALSE(e->getFontColor(untouched, 42, false, false));
  EXPECT_FALSE(e->getColoredBox(untouched, 1)) << "no box";
  EXPECT_EQ(colour(untouched), "7 7 7 7");
}

TEST_F(GuiMenus, SortByIdIsSigned) {
  // Read as unsigned, -5 would be 4294967291 and sort after 3. The entries are added in an order
  // that is wrong either way, so the sort has to move them.
  GuiPopUpMenuCtrlEx* e =
      exMenu("Menu.add(\"three\", 3); Menu.add(\"minus five\", -5); Menu.add(\"zero\", 0);"
             "Menu.sortID();");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->getNumEntries(), 3);
  EXPECT_EQ(e->getEntry(0).id, -5);
  EXPECT_EQ(e->getEntry(1).id, 0);
  EXPECT_EQ(e->getEntry(2).id, 3);
  Con::evaluate("Menu.sort();");
  EXPECT_STREQ(e->getEntry(0).text, "minus five") << "sort: by text, ignoring case";
}

TEST_F(GuiMenus, PressOutsideTheOpenExtendedList) {
  GuiPopUpMenuCtrlEx* e = exMenu(
      "Menu.add(\"A\", 1); Menu.add(\"B\", 2); Menu.setSelected(2);");
  ASSERT_NE(e, nullptr);
  take();
  e->onAction();
  ASSERT_TRUE(e->isOpen());
  // Counted while the list is open, when the background is a canvas layer of its own. Closing must
  // take away exactly that one.
  const S32 layers = S32(Canvas->size());
  // A point well outside the list, given straight to the background's handler. The press closes
  // the list with the row that is selected, so onSelect runs even though the choice has not
  // changed.
  e->getBackground()->onMouseDown(at(600, 400));
  EXPECT_FALSE(e->isOpen());
  EXPECT_EQ(take(), "select 2 B;") << "the current entry is chosen again";
  EXPECT_EQ(S32(Canvas->size()), layers - 1) << "the background is popped";

  Con::evaluate("Menu.setNoneSelected();");
  take();
  e->onAction();
  ASSERT_TRUE(e->isOpen());
  e->getBackground()->onMouseDown(at(600, 400));
  EXPECT_EQ(take(), "cancel;") << "with no row selected: onCancel";

  // A press on a row does not close the extended list; a release on a category does nothing.
  Con::evaluate("Menu.clear(); Menu.addCategory(\"Cat\"); Menu.add(\"A\", 1);");
  e->onAction();
  GuiPopupTextListCtrlEx* list = e->getTextList();
  ASSERT_NE(list, nullptr);
  // Mouse events carry canvas coordinates, so a point inside row 0 is converted from the list's
  // own. Row 0 is the category.
  const Point2I row0 = list->localToGlobalCoord(Point2I(5, 2));
  list->onMouseDown(at(row0.x, row0.y));
  list->onMouseUp(at(row0.x, row0.y));
  EXPECT_TRUE(e->isOpen()) << "a category cannot be chosen by the pointer";
  EXPECT_EQ(list->getSelectedCell(), Point2I(0, 0)) << "but a press selects it";
  key(RET);
  EXPECT_FALSE(e->isOpen());
  EXPECT_EQ(take(), "select -1 Cat;") << "return chooses the selected category row";
}

TEST_F(GuiMenus, PlainPlacementsAndLifetime) {
  const std::string five =
      "Menu.add(\"Alpha\", 10); Menu.add(\"Beta\", 11); Menu.add(\"Gamma\", 12);"
      "Menu.add(\"Delta\", 13); Menu.add(\"Epsilon\", 14);";
  // Worked through: 5 rows of 20 and 2 make 102, and the width is 150 - 1. Below, the list starts
  // at 100 + 20 = 120. At y 420 it would end at 420 + 20 + 102 = 542, so it goes above, at 420 -
  // 102 - 1 = 317.
  const struct {
    const char* position;
    Point2I scrollAt, scrollExtent;
    S32 reverseBase;
  } cases[] = {
      {"100 100", {100, 120}, {149, 102}, 0},  // below: 5 x (17 + 3) + 2
      {"100 420", {100, 317}, {149, 102}, 4},  // above, reversed
      {"560 100", {560, 120}, {149, 102}, 0},  // passes the right edge, no wider than itself
  };
  for (const auto& c : cases) {
    GuiPopUpMenuCtrl* m = plainMenu(c.position, five + "Menu.setSelected(11);");
    ASSERT_NE(m, nullptr);
    m->onAction();
    ASSERT_TRUE(m->isOpen()) << c.position;
    EXPECT_EQ(m->getScrollCtrl()->getPosition(), c.scrollAt) << c.position;
    EXPECT_EQ(m->getScrollCtrl()->getExtent(), c.scrollExtent) << c.position;
    // The reverse base is the index of the last entry, 5 - 1 = 4, when the rows run upwards, and 0
    // otherwise. Row r then shows entry 4 - r, so entry 1 is on row 3.
    EXPECT_EQ(m->getReverseBase(), c.reverseBase) << c.position;
    EXPECT_EQ(m->getTextList()->getSelectedCell().y, c.reverseBase ? 3 : 1)
        << "the current entry (1) is selected, mirrored when reversed";
    // A second background pushed by a repeated onAction would raise this count.
    const S32 layers = S32(Canvas->size());
    m->onAction();
    EXPECT_EQ(S32(Canvas->size()), layers) << "opening an open menu does nothing";
    m->closePopUp();
  }

  // A wide entry widens the list (T + 10) and moves it left by the difference at the edge.
  GuiPopUpMenuCtrl* m = plainMenu("560 100", "Menu.add(\"A very much longer entry text\", 1);");
  m->onAction();
  ASSERT_TRUE(m->isOpen());
  // The scroll control is one pixel narrower than the list width W, as with 149 for 150 above, so
  // the pixel is added back.
  const S32 W = m->getScrollCtrl()->getExtent().x + 1;
  // Without this the next check could pass on a list that was never widened, since its shift would
  // be 0.
  EXPECT_GT(W, 150);
  EXPECT_EQ(m->getScrollCtrl()->getPosition().x, 560 - (W - 150));

  // Going to sleep while open closes the list: the background leaves the canvas.
  take();
  // The content control is replaced, not added, so the fall by one layer comes from the background
  // alone. The menu sleeps because its screen leaves the canvas, and closing that way logs a
  // cancel.
  const S32 layers = S32(Canvas->size());
  Con::evaluate("new GuiControl(Other) { extent = \"640 480\"; };");
  Canvas->setContentControl(object<GuiControl>("Other"));
  EXPECT_FALSE(m->isOpen());
  EXPECT_EQ(S32(Canvas->size()), layers - 1);
  EXPECT_EQ(take(), "cancel;");
}

TEST_F(GuiMenus, ExtendedPlacements) {
  // The extended list differs from the plain one: it uses the full width of 150 and touches the
  // menu, with its top at 420 - 59 = 361. Placed above, it keeps the menu order unless
  // reverseTextList is set, which puts C on the top row.
  const struct {
    const char* fields;
    Point2I scrollAt, scrollExtent;
    const char* topRow;
  } cases[] = {
      // Below: 3 rows of 17 + 2 and f = 2 (border 1, margin 0), the control's own width.
      {"position = \"100 100\";", {100, 120}, {150, 59}, "A"},
      // Above, in menu order: height min(420, 59), top 420 - 59.
      {"position = \"100 420\";", {100, 361}, {150, 59}, "A"},
      {"position = \"100 420\"; reverseTextList = true;", {100, 361}, {150, 59}, "C"},
  };
  for (const auto& c : cases) {
    screen(std::string("new GuiPopUpMenuCtrlEx(Menu) { class = M; profile = MenuProfile; "
                       "extent = \"150 20\"; ") + c.fields + " };");
    Con::evaluate("Menu.add(\"A\", 1); Menu.add(\"B\", 2); Menu.add(\"C\", 3);"
                  "Menu.setSelected(1);");
    GuiPopUpMenuCtrlEx* e = object<GuiPopUpMenuCtrlEx>("Menu");
    ASSERT_NE(e, nullptr);
    e->onAction();
    ASSERT_TRUE(e->isOpen()) << c.fields;
    EXPECT_EQ(e->getScrollCtrl()->getPosition(), c.scrollAt) << c.fields;
    EXPECT_EQ(e->getScrollCtrl()->getExtent(), c.scrollExtent) << c.fields;
    EXPECT_STREQ(e->getTextList()->getEntry(0).text, c.topRow) << c.fields;
    take();
    // A is on row 0 in the first two cases and on row 2 in the mirrored one. The return must turn
    // the row back into the right entry.
    key(RET);
    EXPECT_EQ(take(), "select 1 A;") << "the current entry, mirrored or not: " << c.fields;
  }

  // A wide entry: W = T + textOffset (0) + 2 border + 16 bar + 2, moved left at the right edge.
  screen("new GuiPopUpMenuCtrlEx(Menu) { profile = MenuProfile; position = \"560 100\";"
         "  extent = \"150 20\"; };");
  Con::evaluate("Menu.add(\"A very much longer entry text, longer still\", 1);");
  GuiPopUpMenuCtrlEx* e = object<GuiPopUpMenuCtrlEx>("Menu");
  e->onAction();
  ASSERT_TRUE(e->isOpen());
  // Here the scroll control's extent is the whole width W, with no pixel to add back. Moving left
  // by W - 150 keeps the right end at 560 + 150 = 710.
  const S32 W = e->getScrollCtrl()->getExtent().x;
  EXPECT_GT(W, 150);
  EXPECT_EQ(e->getScrollCtrl()->getPosition().x, 560 - (W - 150));
  e->closePopUp();
}

TEST_F(GuiMenus, ExtendedMenuBitmaps) {
  GuiPopUpMenuCtrlEx* e = exMenu("Menu.bitmap = \"tm/menu/both\";");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->getNormalTexture().isValid()) << "a bitmap set from script waits for a wake";
  // Unlike the field set from script, this call loads at once. The base name stands for two files,
  // with "_n" for the normal image and "_d" for the depressed one.
  e->setBitmap("tm/menu/both");
  EXPECT_TRUE(e->getNormalTexture().isValid());
  EXPECT_TRUE(e->getDepressedTexture().isValid());
  EXPECT_NE(e->getNormalTexture().getGLName(), e->getDepressedTexture().getGLName());
  e->setBitmap("tm/menu/only");
  // Checked first, because equal names prove that the image is shared only if there is a texture
  // at all.
  ASSERT_TRUE(e->getNormalTexture().isValid());
  EXPECT_EQ(e->getNormalTexture().getGLName(), e->getDepressedTexture().getGLName())
      << "without a \"_d\" image the normal one stands for it";
  // A name with no image must also drop the texture that the call before had loaded.
  e->setBitmap("tm/menu/none");
  EXPECT_FALSE(e->getNormalTexture().isValid());
  // With the two characters of the suffix the name is 1024 long, before its terminator.
  const std::string tooLong(1022, 'x');
  e->setBitmap(tooLong.c_str());
  EXPECT_FALSE(e->getNormalTexture().isValid()) << "a name that does not fit with its suffix";
  e->setBitmap("");
  EXPECT_FALSE(e->getDepressedTexture().isValid());
}

TEST_F(GuiMenus, ListBoxShiftAndCtrlClicks) {
  screen("new GuiListBoxCtrl(Box) { class = B; profile = MenuProfile; position = \"0 0\";"
         "  extent = \"100 100\"; };");
  GuiListBoxCtrl* b = object<GuiListBoxCtrl>("Box");
  ASSERT_NE(b, nullptr);
  for (S32 i = 0; i < 7; i++)
    b->addItem(("Item " + std::to_string(i)).c_str());
  const S32 h = b->getItemSize().y;
  ASSERT_EQ(h, 19) << "font height 17 + 2";
  // Clicks three pixels into a row: item 4 gives y = 4 x 19 + 3 = 79, and 79 / 19 is 4 again. The
  // box is at 0 0, so canvas and local points are the same.
  const auto click = [&](S32 item, U8 modifier = 0, U8 clicks = 1) {
    b->onMouseDown(at(5, item * h + 3, modifier, clicks));
  };
  // getSelectedItems gives indices, here in ascending order, while getSelectedList below holds the
  // items themselves with the most recent first.
  const auto selected = [&]() {
    Vector<S32> v;
    b->getSelectedItems(v);
    std::string s;
    for (U32 i = 0; i < v.size(); i++)
      s += std::to_string(v[i]) + " ";
    return s;
  };
  take();
  click(1);
  // Item 1 is already selected by the click before, so the range does not report it again: "on 1;"
  // appears once in the log.
  click(4, SHIFT);
  EXPECT_EQ(take(), "on 1;on 2;on 3;on 4;") << "shift ranges from the last click";
  EXPECT_EQ(selected(), "1 2 3 4 ");
  click(3, CTRL);
  EXPECT_EQ(take(), "off 3;") << "ctrl unselects a selected item";
  EXPECT_EQ(selected(), "1 2 4 ");
  click(3, CTRL);
  EXPECT_EQ(take(), "on 3;") << "ctrl adds an unselected one";
  // Takes item 3 out again and drops the log, so that 1, 2 and 4 are selected for the plain clicks
  // that follow.
  click(3, CTRL);
  take();
  click(1);
  EXPECT_EQ(selected(), "1 2 4 ") << "a plain click on the lowest selected item keeps the rest";
  EXPECT_EQ(take(), "");
  // Item 2 is reported as selected although it already was, and items 1 and 4 leave the selection
  // without an "off" entry.
  click(2);
  EXPECT_EQ(selected(), "2 ") << "a plain click elsewhere leaves only that item";
  EXPECT_EQ(take(), "on 2;");
  // This counts as a double click because the click before was on item 2 too; it logs no new
  // selection.
  click(2, 0, 2);
  EXPECT_EQ(take(), "double;") << "a double click on the last clicked item";
  EXPECT_EQ(b->getSelectedList()[0], b->getItem(2));

  // The anchor deleted: a shift-click ranges from index 0.
  b->clearSelection();
  // Makes item 5 the anchor for the shift-click. Once it is deleted there is no item left to range
  // from.
  click(5);
  b->deleteItem(5);
  take();
  click(2, SHIFT);
  EXPECT_EQ(take(), "on 0;on 1;on 2;");
  // Off the items: nothing.
  b->onMouseDown(at(5, 7 * h + 50));
  // In C++ -3 / 19 is 0, so dividing alone would take this point for item 0; no selection may be
  // logged.
  b->onMouseDown(at(5, -3));
  EXPECT_EQ(take(), "");

  // Selected order: most recent first; deleting fills the hole with the last selected.
  b->clearSelection();
  // Each call adds to the selection instead of replacing it, which leaves the selected list as 5,
  // 3, 0.
  b->setCurSel(0);
  b->setCurSel(3);
  b->setCurSel(5);
  ASSERT_EQ(b->getSelCount(), 3);
  EXPECT_EQ(b->getSelectedList()[0], b->getItem(5));
  // The selected list holds item pointers, so item 0 is remembered by its address. Deleting item 5
  // empties the front place, the last element moves there, and the list becomes 0, 3.
  const GuiListBoxCtrl::LBItem* first = b->getItem(0);
  b->deleteItem(5);
  EXPECT_EQ(b->getSelectedList()[0], first) << "the last selected (item 0) fills the hole";
  EXPECT_EQ(b->getSelectedItem(), 0);
}

}  // namespace
