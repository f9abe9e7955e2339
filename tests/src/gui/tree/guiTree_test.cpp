// The tree view through synthetic events (the only way modifiers reach it here), over the real
// console, sim, fonts and device: hit tests at depth, the icon table and class icons, selection
// by control, shift and plain presses and its callbacks, deleting, keyboard navigation, the alt
// moves and drops with the objects following the tree, the drop marker, and the mended faults
// (a full item table, rows of height 0, deleting a remembered item id).
#include <gtest/gtest.h>

#include <string>

#include "../monoCanvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/lists/guiTreeViewCtrl.h"
#include "platform/platform.h"
#include "sdk/gx/gx.h"

namespace {

enum : U8 { RET = 3, LEFT = 15, UP = 16, RIGHT = 17, DOWN = 18, DEL = 21 };
enum : U8 { SHIFT = 0x01, CTRL = 0x04, ALT = 0x10 };

// The glyphs and scroll pieces of the tree disc, and 40 icons i0 .. i39 (icon k is 2 + k wide).
const char* kPictures = R"PY(
import os, sys
sys.path.insert(0, os.environ["TREE_SOURCE"])
import makePictures
from PIL import Image
makePictures.main(["", "tm"])
os.makedirs("tm/ic", exist_ok=True)
for k in range(40):
    Image.new("RGB", (2 + k, 4), (10 * k % 256, 80, 80)).save("tm/ic/i%d.png" % k)
)PY";

using Item = GuiTreeViewCtrl::Item;

class GuiTree : public guitest::MonoFontCanvas {
protected:
  static void SetUpTestSuite() {
    setenv("TREE_SOURCE", KALVO_SOURCE_DIR "/tests/src/gui/tree", 1);
    setUpDisc(kPictures);
  }
  void SetUp() override {
    startCanvas("new GuiControlProfile(GuiDefaultProfile) { modal = true;"
                "  fontType = \"Kalvo Mono\"; fontSize = 14; };"
                "new GuiControlProfile(ScrollProfile) { modal = true; bitmap = \"tm/lists/scroll\"; };"
                "new GuiControlProfile(TreeProfile) { modal = true; fontType = \"Kalvo Mono\";"
                "  fontSize = 14; fillColorHL = \"0 0 255 255\"; bitmap = \"tm/tree/glyphs\"; };");
    // The tree at the scroll control's content origin, (1, 1) on the screen.
    screen("new GuiScrollCtrl(S) { profile = ScrollProfile; extent = \"250 200\";"
           "  hScrollBar = \"alwaysOff\"; vScrollBar = \"alwaysOff\";"
           "  new GuiTreeViewCtrl(T) { profile = TreeProfile; }; };");
    t = object<GuiTreeViewCtrl>("T");
    ASSERT_NE(t, nullptr);
    Con::evaluate("$log = \"\";"
                  "function T::onClearSelection(%t) { $log = $log @ \"clear \"; }"
                  "function T::onAddSelection(%t, %id) { $log = $log @ \"add \" @ %id @ \" \"; }"
                  "function T::onRemoveSelection(%t, %id) { $log = $log @ \"remove \" @ %id @ \" \"; }"
                  "function T::onSelect(%t, %id) { $log = $log @ \"select \" @ %id @ \" \"; }"
                  "function T::onInspect(%t, %id) { $log = $log @ \"inspect \" @ %id @ \" \"; }"
                  "function T::onUnSelect(%t, %id) { $log = $log @ \"unselect \" @ %id @ \" \"; }"
                  "function T::onKeyDown(%t, %m, %k) { $log = $log @ \"key \" @ %m @ \" \" @ %k @ \" \"; }"
                  "function T::onDeleteSelection(%t) { $log = $log @ \"delete \"; }"
                  "function T::onObjectDeleteCompleted(%t) { $log = $log @ \"deleted \"; }"
                  "function members(%s) { %r = \"\"; for (%i = 0; %i < %s.getCount(); %i++)"
                  "  %r = %r @ %s.getObject(%i).getName() @ \" \"; return %r; }");
  }
  static std::string take() {
    std::string s = Con::getVariable("$log");
    Con::setVariable("$log", "");
    return s;
  }
  // Screen coordinates of the tree's local point (x, y).
  Point2I screenOf(S32 x, S32 y) const { return t->localToGlobalCoord(Point2I(x, y)); }
  GuiEvent at(S32 x, S32 y, U8 modifier = 0) const {
    GuiEvent e;
    e.mousePoint = screenOf(x, y);
    e.modifier = modifier;
    e.mouseClickCount = 1;
    return e;
  }
  static GuiEvent keyEvent(U8 code, U8 modifier = 0) {
    GuiEvent e;
    e.keyCode = code;
    e.modifier = modifier;
    return e;
  }
  // A press on row `row`'s text (depth `depth`).
  void press(S32 row, U8 modifier = 0, S32 depth = 0) {
    t->onMouseDown(at(depth * 16 + 16 + 4, row * 20 + 10, modifier));
    t->onMouseUp(at(depth * 16 + 16 + 4, row * 20 + 10, modifier));
  }
  // Pressed on row `from`'s text, dragged to (x, y), released there.
  void drag(S32 from, S32 x, S32 y, S32 depth = 0) {
    t->onMouseDown(at(depth * 16 + 20, from * 20 + 10));
    t->onMouseDragged(at(x, y));
    t->onMouseUp(at(x, y));
  }
  // The texts of the visible rows, "text/depth".
  std::string rows() const {
    std::string s;
    for (U32 i = 0; i < t->getVisibleItems().size(); i++) {
      Item* item = t->getVisibleItems()[i];
      char buf[256] = "";
      item->getDisplayText(sizeof(buf), buf);
      s += std::string(buf) + "/" + std::to_string(item->mTabLevel) + " ";
    }
    return s;
  }
  static std::string members(const char* set) { return Con::executef(2, "members", set); }
  S32 idOf(const char* name) { return t->findItemByObjectId(S32(Sim::findObject(name)->getId())); }

  GuiTreeViewCtrl* t = nullptr;
};

TEST_F(GuiTree, HitTestsFromTheIndentTheImageAndTheText) {
  Con::evaluate("new SimGroup(G1) { new SimGroup(G2) { new SimGroup(G3) { new ScriptObject(O3); }; }; };");
  t->inspectObject(Sim::findObject("G1"), true);
  t->setItemExpanded(1, true);
  t->buildVisibleTree();
  t->setItemExpanded(idOf("G2"), true);
  t->buildVisibleTree();
  ASSERT_EQ(t->getVisibleItems().size(), 3u) << rows();
  Item* g3 = t->getItem(idOf("G3"));
  ASSERT_EQ(g3->mTabLevel, 2);
  const struct {
    S32 x;
    U32 flags;
  } cases[] = {
      {20, GuiTreeViewCtrl::OnRow | GuiTreeViewCtrl::OnIndent},
      {31, GuiTreeViewCtrl::OnRow | GuiTreeViewCtrl::OnIndent},
      {32, GuiTreeViewCtrl::OnRow | GuiTreeViewCtrl::OnImage},  // rectangle 7, 16 wide
      {40, GuiTreeViewCtrl::OnRow | GuiTreeViewCtrl::OnImage},
      {47, GuiTreeViewCtrl::OnRow | GuiTreeViewCtrl::OnImage},
      {48, GuiTreeViewCtrl::OnRow | GuiTreeViewCtrl::OnText},
      {240, GuiTreeViewCtrl::OnRow},  // past the text
  };
  for (const auto& c : cases) {
    Item* item = nullptr;
    U32 flags = 0;
    EXPECT_TRUE(t->hitTest(screenOf(c.x, 50), item, flags)) << c.x;
    EXPECT_EQ(item, g3) << c.x;
    EXPECT_EQ(flags, c.flags) << "x " << c.x;
  }
  Item* item;
  U32 flags;
  EXPECT_FALSE(t->hitTest(screenOf(-1, 5), item, flags)) << "left of the first column";
  EXPECT_FALSE(t->hitTest(screenOf(5, 60), item, flags)) << "below the grid's last row";
  EXPECT_EQ(flags, 0u);
  t->removeAllChildren(idOf("G2"));  // no rebuild: the grid keeps three rows, two are visible
  EXPECT_FALSE(t->hitTest(screenOf(5, 50), item, flags));
  EXPECT_EQ(flags, U32(GuiTreeViewCtrl::OnRow)) << "in the grid, below the last visible row";
  EXPECT_EQ(item, nullptr);
  EXPECT_FALSE(Sim::findObject("G3")) << "removing an object item deletes its object";
}

TEST_F(GuiTree, IconTableAndClassIcons) {
  std::string forty;
  for (int k = 0; k < 40; k++)
    forty += (k ? ":tm/ic/i" : "tm/ic/i") + std::to_string(k);
  ASSERT_TRUE(t->buildIconTable(forty.c_str()));
  for (U32 slot = 0; slot < 32; slot++) {
    ASSERT_NE(t->getIconTexture(slot), nullptr) << slot;
    EXPECT_EQ(t->getIconTexture(slot)->bitmapWidth, 2 + slot) << "slot " << slot;
  }
  t->buildIconTable("tm/ic/i35:tm/ic/i36");
  EXPECT_EQ(t->getIconTexture(0)->bitmapWidth, 37u) << "two names replace slots 0 and 1";
  EXPECT_EQ(t->getIconTexture(1)->bitmapWidth, 38u);
  EXPECT_EQ(t->getIconTexture(2)->bitmapWidth, 4u) << "the other slots are kept";
  t->buildIconTable("tm/ic/i37\ttm/ic/i38:tm/ic/i39");
  EXPECT_EQ(t->getIconTexture(0)->bitmapWidth, 39u) << "the name before the tab";
  EXPECT_EQ(t->getIconTexture(1)->bitmapWidth, 38u) << "nothing after the tab counts";
  t->buildIconTable("tm/ic/none:tm/ic/i3");
  EXPECT_EQ(t->getIconTexture(0), nullptr) << "a name that cannot be loaded empties its slot";
  t->buildIconTable(nullptr);  // the default list: no "common/ui" pictures on this disc
  EXPECT_EQ(t->getIconTexture(30)->bitmapWidth, 32u) << "the default list leaves slots 30, 31";

  EXPECT_EQ(GuiTreeViewCtrl::getIcon("SimGroup"), 1);
  EXPECT_EQ(GuiTreeViewCtrl::getIcon("simgroup"), 29) << "case counts";
  EXPECT_EQ(GuiTreeViewCtrl::getIcon("WaterBlock"), 28);
  EXPECT_EQ(GuiTreeViewCtrl::getIcon(nullptr), 29);
  EXPECT_EQ(t->getItem(t->insertItem(0, "x", "", "Camera"))->mIcon, 6);
  EXPECT_EQ(t->getItem(t->insertItem(0, "y", "", ""))->mIcon, 29) << "icon 0 becomes 29";
}

TEST_F(GuiTree, ObjectRowsShowMarkersAndGroupIcons) {
  // Icon k of the list is tm/ic/ik: 2 + k wide, 4 high, colour (10 k % 256, 80, 80).
  std::string all;
  for (int k = 0; k < 32; k++)
    all += (k ? ":tm/ic/i" : "tm/ic/i") + std::to_string(k);
  Con::evaluate(("function T::onDefineIcons(%t) { %t.buildIconTable(\"" + all + "\"); return true; }"
                 "new SimGroup(G) { new ScriptObject(O); new SimGroup(H) { new ScriptObject(O2); }; };")
                    .c_str());
  Sim::findObject("O")->setLocked(true);
  Sim::findObject("O")->setHidden(true);
  t->inspectObject(Sim::findObject("G"), true);
  ASSERT_EQ(t->getIconTexture(14)->bitmapWidth, 16u) << "onDefineIcons built the table";
  t->setItemExpanded(1, true);
  t->buildVisibleTree();
  const std::string o = std::to_string(Sim::findObject("O")->getId());
  ASSERT_NE(rows().find(" " + o + ": ScriptObject - O/1 "), std::string::npos) << rows();
  Canvas->renderFrame(false, false);
  auto pixel = [&](S32 x, S32 y) {
    u32 c = 0;
    const Point2I p = screenOf(x, y);
    GXPeekARGB(u16(p.x), u16(p.y), &c);
    return c & 0xFFFFFF;
  };
  // The frame buffer keeps fewer bits a channel than the pictures: a level or two apart.
  auto icon = [&](U32 k, S32 x, S32 y) {
    const U32 c = pixel(x, y);
    const S32 want[3] = {S32(10 * k % 256), 80, 80};
    for (int ch = 0; ch < 3; ch++)
      if (abs(S32((c >> (16 - 8 * ch)) & 0xFF) - want[ch]) > 4)
        return false;
    return true;
  };
  // O's row (row 1, y 20-39) at depth 1: the pen starts at 16; the lock marker (slot 14, 16 wide)
  // goes at 32, the hidden marker (slot 11, 13 wide) at 45, both at the row's top; the class
  // icon (29, 31 wide) at 76, lowered by (20 - 4) / 2.
  EXPECT_TRUE(icon(14, 34, 21)) << "lock marker";
  EXPECT_TRUE(icon(11, 50, 21)) << "hidden marker";
  EXPECT_TRUE(icon(29, 80, 29)) << "class icon, centred";
  EXPECT_FALSE(icon(29, 80, 21)) << "class icon, not at the row's top";
  EXPECT_FALSE(icon(29, 74, 29)) << "class icon, after both markers";
  // Group icons: G expanded 1, H collapsed 2; H made the instant group by an alt-press: 4.
  EXPECT_EQ(t->getItem(1)->mIcon, 1);
  EXPECT_EQ(t->getItem(idOf("H"))->mIcon, 2);
  t->onMouseDown(at(40, 50, ALT));
  EXPECT_EQ(t->getInstantGroupItem(), idOf("H"));
  EXPECT_EQ(std::string(Con::getVariable("instantGroup")), Sim::findObject("H")->getIdString());
  Canvas->renderFrame(false, false);
  EXPECT_EQ(t->getItem(idOf("H"))->mIcon, 4);
  t->setItemExpanded(idOf("H"), true);
  t->buildVisibleTree();
  Canvas->renderFrame(false, false);
  EXPECT_EQ(t->getItem(idOf("H"))->mIcon, 3);
  Con::setVariable("instantGroup", "");
}

TEST_F(GuiTree, PressesWithModifiersAndTheirCallbacks) {
  for (const char* name : {"a", "b", "c", "d", "e"})
    t->insertItem(0, name, "", "");
  take();
  press(1);
  EXPECT_EQ(take(), "clear add 2 select 2 inspect 2 ");
  press(1, CTRL);
  EXPECT_EQ(take(), "remove 2 ");
  t->buildVisibleTree();
  EXPECT_FALSE(t->getItem(2)->isSelected()) << "a control-press deselects for good";
  EXPECT_EQ(t->getSelectedItemsCount(), 0);

  press(1);
  take();
  press(4, SHIFT);
  EXPECT_EQ(take(), "add 3 add 4 add 5 ") << "shift below the anchor: the rows after it";
  EXPECT_EQ(t->getSelectedItemsCount(), 4);
  EXPECT_EQ(t->getSelectedItem(0), 5) << "the last added is the next anchor";

  press(3);  // d is selected: a plain press keeps the selection (for dragging)
  EXPECT_EQ(t->getSelectedItemsCount(), 4);
  t->clearSelection();
  EXPECT_EQ(take(), "unselect 2 unselect 3 unselect 4 unselect 5 clear ");
  press(3);
  take();
  press(0, SHIFT);
  EXPECT_EQ(take(), "add 1 add 2 add 3 ") << "shift above: from the row pressed down";

  t->clearSelection();
  Con::evaluate("T.MultipleSelections = false;");
  t->addSelection(1);
  take();
  t->addSelection(2);
  EXPECT_EQ(take(), "unselect 1 clear add 2 ");
  EXPECT_EQ(t->getSelectedItemsCount(), 1);

  // The image toggles a parent without touching the selection; so does the row with
  // "fullRowSelect".
  t->insertItem(1, "a1", "", "");
  take();
  t->onMouseDown(at(4, 10));
  EXPECT_TRUE(t->getItem(1)->isExpanded());
  EXPECT_EQ(take(), "") << "a press on the image selects nothing";
  Con::evaluate("T.fullRowSelect = true;");
  press(0);
  EXPECT_FALSE(t->getItem(1)->isExpanded());
}

TEST_F(GuiTree, DeleteKeysAndNavigation) {
  t->insertItem(0, "a", "", "");   // 1
  t->insertItem(1, "a1", "", "");  // 2
  t->insertItem(1, "a2", "", "");  // 3
  t->insertItem(0, "b", "", "");   // 4
  t->setItemExpanded(1, true);
  t->buildVisibleTree();
  take();
  EXPECT_TRUE(t->onKeyDown(keyEvent(DEL)));
  EXPECT_EQ(take(), "") << "delete with nothing selected";

  t->setItemSelected(1, true);
  const struct {
    U8 key;
    bool used;
    S32 selected;
    const char* rows;
  } keys[] = {
      {DOWN, true, 2, "a/0 a1/1 a2/1 b/0 "},  {DOWN, true, 3, "a/0 a1/1 a2/1 b/0 "},
      {DOWN, true, 4, "a/0 a1/1 a2/1 b/0 "},  {DOWN, false, 4, "a/0 a1/1 a2/1 b/0 "},
      {UP, true, 3, "a/0 a1/1 a2/1 b/0 "},    {UP, true, 2, "a/0 a1/1 a2/1 b/0 "},
      {LEFT, true, 1, "a/0 a1/1 a2/1 b/0 "},  {UP, false, 1, "a/0 a1/1 a2/1 b/0 "},
      {LEFT, true, 1, "a/0 b/0 "},            {RIGHT, true, 1, "a/0 a1/1 a2/1 b/0 "},
      {RIGHT, true, 2, "a/0 a1/1 a2/1 b/0 "}, {RIGHT, false, 2, "a/0 a1/1 a2/1 b/0 "},
  };
  for (const auto& k : keys) {
    EXPECT_EQ(t->onKeyDown(keyEvent(k.key)), k.used) << "key " << int(k.key);
    ASSERT_EQ(t->getSelectedItemsCount(), 1);
    EXPECT_EQ(t->getSelectedItem(0), k.selected) << "key " << int(k.key);
    t->buildVisibleTree();
    EXPECT_EQ(rows(), k.rows) << "key " << int(k.key);
  }

  Con::evaluate("T.DeleteObjectAllowed = false;");
  take();
  t->onKeyDown(keyEvent(DEL));
  EXPECT_EQ(take(), "key 0 21 ");
  EXPECT_EQ(t->getItemCount(), 4);
  Con::evaluate("T.DeleteObjectAllowed = true;");
  t->addSelection(1);
  take();
  EXPECT_TRUE(t->onKeyDown(keyEvent(DEL)));
  EXPECT_EQ(take(), "delete unselect 1 unselect 2 deleted ");
  EXPECT_EQ(rows(), "a/0 a2/1 b/0 ") << "the root is deselected and stays; a1 goes";
  EXPECT_EQ(t->getSelectedItemsCount(), 0);
}

TEST_F(GuiTree, AltMovesCarryTheObjects) {
  Con::evaluate("new SimGroup(G) { new ScriptObject(A); new SimGroup(B) { new ScriptObject(B1); };"
                "  new ScriptObject(C); };");
  t->inspectObject(Sim::findObject("G"), true);
  t->setItemExpanded(1, true);
  t->buildVisibleTree();
  t->setItemSelected(idOf("C"), true);
  EXPECT_TRUE(t->onKeyDown(keyEvent(RIGHT, ALT)));
  EXPECT_EQ(members("G"), "A B ");
  EXPECT_EQ(members("B"), "B1 C ") << "alt-right: into the previous sibling's set";
  EXPECT_EQ(t->getParentItem(idOf("C")), idOf("B"));
  EXPECT_TRUE(t->getItem(idOf("B"))->isExpanded());

  EXPECT_TRUE(t->onKeyDown(keyEvent(LEFT, ALT)));
  EXPECT_EQ(members("B"), "B1 ");
  EXPECT_EQ(members("G"), "A B C ") << "alt-left: out, after the old parent";
  EXPECT_EQ(t->getPrevSiblingItem(idOf("C")), idOf("B"));

  t->clearSelection();
  t->setItemSelected(idOf("A"), true);
  EXPECT_TRUE(t->onKeyDown(keyEvent(LEFT, ALT)));
  EXPECT_EQ(t->getParentItem(idOf("A")), 1) << "alt-left on a child of a root: no grandparent";
  EXPECT_TRUE(t->onKeyDown(keyEvent(RIGHT, ALT)));
  EXPECT_EQ(t->getParentItem(idOf("A")), 1) << "alt-right on a first child: nothing";
  EXPECT_TRUE(t->onKeyDown(keyEvent(DOWN, ALT)));
  EXPECT_EQ(t->getPrevSiblingItem(idOf("A")), idOf("B")) << "alt-down: after the next sibling";

  t->setEditable(false);
  EXPECT_TRUE(t->onKeyDown(keyEvent(UP, ALT)));
  EXPECT_EQ(t->getPrevSiblingItem(idOf("A")), idOf("B")) << "not editable: no move";
}

TEST_F(GuiTree, DropsAboveBelowAndOnto) {
  for (const char* name : {"p", "q", "T", "n"})
    t->insertItem(0, name, "", "");
  t->insertItem(4, "n1", "", "");  // 5, a leaf under the root n
  t->setEditable(true);
  t->setItemSelected(1, true);
  press(1, CTRL);
  ASSERT_EQ(t->getSelectedItemsCount(), 2);
  // Below T (row 2: middle 50, a fifth of 20 is 4).
  drag(1, 20, 56);
  EXPECT_EQ(rows(), "T/0 p/0 q/0 n/0 ") << "each right after T, most recent first";

  // Onto the root leaf... a parent: n is one (it has n1). Onto T, with "DragToItemAllowed"
  // false, a root leaf: refused.
  Con::evaluate("T.DragToItemAllowed = false;");
  drag(1, 20, 10);  // row 0 is T: a drop on the first row is ignored anyway
  EXPECT_EQ(rows(), "T/0 p/0 q/0 n/0 ");
  t->clearSelection();
  t->setItemSelected(2, true);  // q, row 2
  drag(2, 20, 10 + 0);          // onto T (row 0): ignored
  t->moveItemDown(3);           // T after p: p T q n
  EXPECT_EQ(rows(), "p/0 T/0 q/0 n/0 ");
  drag(2, 20, 30);  // q onto T, a root leaf: refused
  EXPECT_EQ(rows(), "p/0 T/0 q/0 n/0 ");
  Con::evaluate("T.DragToItemAllowed = true;");
  drag(2, 20, 30);  // now onto T: T's first child
  t->buildVisibleTree();
  EXPECT_EQ(t->getParentItem(2), 3);
  EXPECT_TRUE(t->getItem(3)->isExpanded()) << "the new parent is expanded";

  // A parent dropped onto its own child: refused.
  t->clearSelection();
  t->setItemSelected(3, true);
  drag(1, 36, 50, 0);  // T (row 1) onto q (row 2, depth 1)
  EXPECT_EQ(t->getParentItem(2), 3);
  EXPECT_EQ(t->getParentItem(3), 0);

  // The marker: a drag above row 3 draws the grey line at offset.y + 60, 250 wide (a wide
  // row makes the control wider than the line; the drawing is clipped to the control).
  t->insertItem(0, "a row wide enough for the whole line", "", "");
  ASSERT_GT(t->getExtent().x, 260);
  t->onMouseDown(at(20, 30));
  t->onMouseDragged(at(20, 62));
  EXPECT_EQ(t->getDragMidPoint(), S32(GuiTreeViewCtrl::AboveDragMidPoint));
  EXPECT_EQ(t->getCurrentDragCell(), 3);
  Canvas->renderFrame(false, false);
  auto pixel = [&](S32 x, S32 y) {
    u32 c = 0;
    const Point2I p = screenOf(x, y);
    GXPeekARGB(u16(p.x), u16(p.y), &c);
    return c & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(10, 60), 0x808080u) << "the marker line";
  EXPECT_EQ(pixel(245, 60), 0x808080u) << "the marker line's far end";
  EXPECT_NE(pixel(10, 58), 0x808080u);
  EXPECT_EQ(pixel(125, 62), 0x808080u) << "the square about (125, 60)";
  t->onMouseUp(at(20, 62));
  EXPECT_EQ(t->getDragMidPoint(), S32(GuiTreeViewCtrl::NoDragMidPoint));
}

TEST_F(GuiTree, DropMovesObjectsBetweenSets) {
  Con::evaluate("new SimGroup(G) { new ScriptObject(A); new SimGroup(B) { new ScriptObject(B1); }; };");
  t->inspectObject(Sim::findObject("G"), true);
  t->setItemExpanded(1, true);
  t->buildVisibleTree();
  t->setItemExpanded(idOf("B"), true);
  t->buildVisibleTree();
  ASSERT_EQ(t->getVisibleItems().size(), 4u);
  // A (row 1, depth 1) onto B (row 2).
  t->onMouseDown(at(40, 30));
  t->onMouseDragged(at(40, 50));
  t->onMouseUp(at(40, 50));
  EXPECT_EQ(members("G"), "B ");
  EXPECT_EQ(members("B"), "A B1 ") << "in front of its next sibling's object";
  // Reopened: the expanded flags live in the objects.
  t->inspectObject(Sim::findObject("G"), true);
  t->buildVisibleTree();
  EXPECT_EQ(t->getItemCount(), 4) << "G, B, A, B1 (expanded flags live in the objects)";
}

TEST_F(GuiTree, CallbacksMayEmptyOrDeleteTheTree) {
  t->insertItem(0, "a", "", "");
  t->insertItem(0, "b", "", "");
  Con::evaluate("function T::onSelect(%t, %id) { %t.clear(); }");
  press(0);
  EXPECT_EQ(t->getItemCount(), 0) << "emptied by its callback in the middle of a press";
  EXPECT_EQ(t->getSelectedItemsCount(), 0);
  t->insertItem(0, "a", "", "");
  t->insertItem(0, "b", "", "");
  t->addSelection(1);
  t->addSelection(2);
  Con::evaluate("function T::onUnSelect(%t, %id) { %t.clear(); }");
  t->onKeyDown(keyEvent(DEL));
  EXPECT_EQ(t->getItemCount(), 0);
  Con::evaluate("function T::onAddSelection(%t, %id) { %t.delete(); }");
  t->insertItem(0, "a", "", "");
  SimObjectPtr<GuiTreeViewCtrl> alive(t);
  t->onMouseDown(at(20, 10));  // no release: the control is gone
  EXPECT_TRUE(alive.isNull()) << "deleted by its callback; nothing touched it after";
}

TEST_F(GuiTree, MendedFaults) {
  // A remembered item id never reaches the object lookup of deleteSelection, even when an object
  // has that number; an id that named no item is an object id and is deleted.
  Con::evaluate("new ScriptObject(Victim);");
  const S32 n = S32(Sim::findObject("Victim")->getId());
  ASSERT_LT(n, 4000);
  for (S32 i = 0; i <= n; i++)
    t->insertItem(i, "x", "", "");  // a chain: each under the one before (collapsed, no rebuild)
  t->addSelection(n);
  t->destroyTree();  // the items go, the remembered id stays
  EXPECT_EQ(t->getSelectedItemsCount(), 0);
  ASSERT_EQ(t->getRemembered().size(), 1u);
  t->deleteSelection();
  EXPECT_TRUE(Sim::findObject("Victim")) << "an item id deletes nothing";
  t->addSelection(n);  // no item answers now: an object id
  t->deleteSelection();
  EXPECT_FALSE(Sim::findObject("Victim"));

  // A tree opened on the root group shows itself: removing the item of a group that holds the
  // tree removes the items but never deletes the tree's own ancestors.
  t->inspectObject(Sim::getRootGroup(), true);
  t->setItemExpanded(1, true);
  t->buildVisibleTree();
  for (const char* group : {"GuiGroup", "Canvas", "Screen"}) {  // RootGroup > ... > S > T
    ASSERT_GT(idOf(group), 0) << group << ": " << rows();
    t->setItemExpanded(idOf(group), true);
    t->buildVisibleTree();
  }
  const S32 scrollItem = idOf("S");
  ASSERT_GT(scrollItem, 0);
  EXPECT_TRUE(t->removeItem(scrollItem));
  EXPECT_EQ(object<GuiScrollCtrl>("S"), t->getParent()) << "the tree's scroll control stays";
  t->setItemSelected(idOf("Screen"), true);
  t->deleteSelection();
  EXPECT_TRUE(Sim::findObject("Screen"));
  EXPECT_TRUE(Sim::findObject("T"));

  // A full table refuses items without wrapping ids.
  t->destroyTree();
  for (S32 i = 0; i < GuiTreeViewCtrl::kMaxItems; i++)
    ASSERT_EQ(t->insertItem(i, "i", "", ""), i + 1);
  EXPECT_EQ(t->insertItem(0, "over", "", ""), 0);
  EXPECT_EQ(t->getItemCount(), GuiTreeViewCtrl::kMaxItems);
  t->buildVisibleTree(true);  // the whole chain, one level deeper each row, without recursion
  ASSERT_EQ(t->getVisibleItems().size(), U32(GuiTreeViewCtrl::kMaxItems));
  EXPECT_EQ(t->getVisibleItems().last()->mTabLevel, GuiTreeViewCtrl::kMaxItems - 1);
  t->removeItem(3);
  EXPECT_EQ(t->getItemCount(), 2);
  EXPECT_EQ(t->insertItem(0, "again", "", ""), 3) << "the last freed slot is used first";
  t->destroyTree();

  // Rows of height 0: no row under any point, nothing drawn, no division.
  Con::evaluate("T.itemHeight = 0;");
  t->insertItem(0, "a", "", "");
  t->insertItem(0, "b", "", "");
  Item* item;
  U32 flags;
  EXPECT_FALSE(t->hitTest(screenOf(5, 5), item, flags));
  t->setItemSelected(1, true);
  t->setEditable(true);
  t->onMouseDown(at(5, 5));
  t->onMouseDragged(at(5, 15));
  t->onMouseUp(at(5, 15));
  Canvas->renderFrame(false, false);
  EXPECT_EQ(t->getFirstRootItem(), 1);
}

}  // namespace
