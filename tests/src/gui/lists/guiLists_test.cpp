// The scroll control, the cell grid and the text list through the canvas's key routing
// (keyboard InputEvents as journals carry them), its wheel handlers and the platform's virtual
// clock, over the real console, sim, fonts and device: the grid's key table and paging, the text
// list's keys and their scroll amounts, the arrow and trough repeat timing, the wheel with a
// control key and at the end of the range, "willFirstRespond", rectangles taller than the view,
// and degenerate geometry (no room for a thumb, no content area, short bitmap arrays, cells of
// size 0).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../monoCanvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/containers/guiPaneCtrl.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/lists/guiArrayCtrl.h"
#include "gui/lists/guiTextListCtrl.h"
#include "platform/event.h"
#include "platform/platform.h"

// A grid whose sizes the test sets (the class has no fields of its own), logging selections.
class TestGridCtrl : public GuiArrayCtrl {
  typedef GuiArrayCtrl Parent;

public:
  DECLARE_CONOBJECT(TestGridCtrl);
  void setCells(const Point2I& cell) { mCellSize = cell; }
  void onCellSelected(Point2I cell) override {
    log += std::to_string(cell.x) + "," + std::to_string(cell.y) + " ";
    Parent::onCellSelected(cell);
  }
  std::string take() {
    std::string s = log;
    log.clear();
    return s;
  }
  std::string log;
};
IMPLEMENT_CONOBJECT(TestGridCtrl);

namespace {

enum : U16 { RET = 3, PGDN = 11, PGUP = 12, END = 13, HOME = 14, LEFT = 15, UP = 16, RIGHT = 17,
             DOWN = 18, DEL = 21 };

const char* kPictures = R"PY(
import os, sys
sys.path.insert(0, os.environ["LISTS_SOURCE"])
import makePictures
from PIL import Image
makePictures.main(["", "tm"])
# 20 pieces of 12 x 10: enough for the metrics (0, 6, 12, 15), too few for the bars.
im = Image.new("RGB", (20 * 13 - 1, 12), (255, 0, 255))
for k in range(20):
    im.paste((20 + 9 * k, 100, 60), (13 * k, 1, 13 * k + 12, 11))
im.save("tm/lists/short.png")
)PY";

// The texture fixture's set-up without its pictures: only the scroll bitmaps and one font are
// made, so each test process starts in a fraction of a second.
class GuiLists : public guitest::MonoFontCanvas {
protected:
  static void SetUpTestSuite() {
    setenv("LISTS_SOURCE", KALVO_SOURCE_DIR "/tests/src/gui/lists", 1);
    setUpDisc(kPictures);
  }
  void SetUp() override {
    startCanvas("new GuiControlProfile(GuiDefaultProfile) { modal = true; canKeyFocus = true;"
                "  fontType = \"Kalvo Mono\"; fontSize = 14; };"
                "new GuiControlProfile(ScrollProfile) { modal = true; canKeyFocus = true;"
                "  border = 1; bitmap = \"tm/lists/scroll\"; };"
                "new GuiControlProfile(ShortProfile) { modal = true; bitmap = \"tm/lists/short\"; };");
    Canvas->setCursorON(true);
  }
  static bool key(U16 code, U8 modifier = 0) {
    InputEvent ev;
    ev.deviceType = 2;  // keyboard
    ev.objType = 2;
    ev.objInst = code;
    ev.modifier = modifier;
    ev.action = 1;  // make
    return Canvas->processInputEvent(&ev);
  }
  static GuiEvent at(S32 x, S32 y, U8 modifier = 0) {
    GuiEvent e;
    e.mousePoint.set(x, y);
    e.modifier = modifier;
    e.mouseClickCount = 1;
    return e;
  }
  static std::string scrollOf(GuiScrollCtrl* s) {
    return std::to_string(s->getChildRelPos().x) + " " + std::to_string(s->getChildRelPos().y);
  }
  // A scroll control "S" at (0, 0), 200 x 200 with border 1 and both bars on (16 thick),
  // holding `child` (content 182 x 182 at (1, 1)).
  static GuiScrollCtrl* scroller(const std::string& child, const std::string& fields = "") {
    screen("new GuiScrollCtrl(S) { profile = ScrollProfile; extent = \"200 200\"; " + fields +
           child + " };");
    return object<GuiScrollCtrl>("S");
  }
};


TEST_F(GuiLists, GridKeysAndPaging) {
  screen("new GuiControl(Box) { extent = \"300 100\"; new TestGridCtrl(G) { }; };"
         "new GuiControl(Low) { position = \"400 0\"; extent = \"100 30\";"
         "  new TestGridCtrl(G2) { }; };");
  TestGridCtrl* g = object<TestGridCtrl>("G");
  ASSERT_NE(g, nullptr);
  g->setCells(Point2I(80, 20));
  g->setSize(Point2I(3, 10));
  EXPECT_EQ(g->getExtent(), Point2I(240, 200));
  g->setFirstResponder();
  const struct {
    U16 code;
    const char* selects;  // the cells selected (with "onSelect") by the key
    Point2I after;
  } keys[] = {
      {UP, "0,0 ", {0, 0}},      // nothing selected: (0, 0) whatever the direction
      {UP, "0,0 ", {0, 0}},      // the top: the same cell again
      {PGDN, "0,4 ", {0, 4}},    // a page of 100 / 20 - 1 rows
      {RIGHT, "1,4 ", {1, 4}},
      {RIGHT, "2,4 ", {2, 4}},
      {RIGHT, "2,4 ", {2, 4}},   // no wrap
      {PGDN, "2,8 ", {2, 8}},
      {PGDN, "2,9 ", {2, 9}},    // clamped to the last row
      {DOWN, "2,9 ", {2, 9}},    // again at the edge, "onSelect" again
      {HOME, "0,0 ", {0, 0}},
      {END, "0,9 ", {0, 9}},     // column 0 of the last row
      {PGUP, "0,5 ", {0, 5}},
      {LEFT, "0,5 ", {0, 5}},
  };
  for (const auto& k : keys) {
    EXPECT_TRUE(key(k.code)) << "key " << k.code;
    EXPECT_EQ(g->take(), k.selects) << "key " << k.code;
    EXPECT_EQ(g->getSelectedCell(), k.after) << "key " << k.code;
  }

  TestGridCtrl* low = object<TestGridCtrl>("G2");
  low->setCells(Point2I(80, 20));
  low->setSize(Point2I(1, 10));
  low->setFirstResponder();
  key(HOME);
  key(PGDN);
  EXPECT_EQ(low->getSelectedCell(), Point2I(0, 1)) << "a parent 30 high pages by 1 row";

  low->setSize(Point2I(1, 0));  // an empty grid
  low->take();
  EXPECT_TRUE(key(DOWN));
  EXPECT_TRUE(key(PGDN));
  EXPECT_EQ(low->take(), "") << "arrows and pages change nothing on an empty grid";
  EXPECT_TRUE(key(END));
  EXPECT_EQ(low->getSelectedCell(), Point2I(-1, -1)) << "end clears the selection";
  EXPECT_FALSE(key(DEL)) << "a key outside the table goes to the parents, which do not take it";
}

TEST_F(GuiLists, GridCellsOfSizeZeroGiveNoHit) {
  screen("new GuiControl(Box) { extent = \"300 100\"; new TestGridCtrl(G) { }; };");
  TestGridCtrl* g = object<TestGridCtrl>("G");
  g->setCells(Point2I(0, 0));
  g->setSize(Point2I(3, 10));
  g->onMouseDown(at(0, 0));
  g->onMouseMove(at(5, 5));
  EXPECT_EQ(g->take(), "");
  EXPECT_EQ(g->getSelectedCell(), Point2I(-1, -1));
  EXPECT_EQ(g->getMouseOverCell(), Point2I(-1, -1));
  g->setFirstResponder();
  key(DOWN);
  EXPECT_EQ(g->getSelectedCell(), Point2I(0, 0)) << "keys still select, paging by 1";
  Canvas->renderFrame(false, false);  // draws nothing, divides by nothing
}

TEST_F(GuiLists, TextListKeysMoveTheSelectionAndScroll) {
  GuiScrollCtrl* s = scroller("new GuiTextListCtrl(L) { altCommand = \"$alt++;\"; };");
  GuiTextListCtrl* l = object<GuiTextListCtrl>("L");
  ASSERT_NE(l, nullptr);
  Con::evaluate("function L::onSelect(%this, %id, %text) { $selects = $selects @ %id @ \" \"; }"
                "function L::onDeleteKey(%this, %id) { $deleted = %id; }"
                "for (%i = 0; %i < 50; %i++) L.addRow(100 + %i, \"row \" @ %i);"
                "$selects = \"\"; $alt = 0;");
  EXPECT_EQ(l->getExtent(), Point2I(182, 950)) << "cells 19 high, as wide as the view";
  l->setFirstResponder();
  const struct {
    U16 code;
    S32 row;
    const char* scroll;
  } keys[] = {
      {UP, -1, "0 0"},     // nothing selected, up: nothing
      {DOWN, 0, "0 19"},   // nothing selected, down: row 0 (without "onSelect"), scroll + 19
      {UP, 0, "0 19"},     // row 0, up: no move, a scroll by 0
      {END, 49, "0 768"},  // by 19 x 50 + 1, clamped
      {DOWN, 49, "0 768"},
      {LEFT, 48, "0 749"},
      {HOME, 0, "0 0"},
      {RIGHT, 1, "0 19"},
  };
  for (const auto& k : keys) {
    EXPECT_TRUE(key(k.code)) << "key " << k.code;
    EXPECT_EQ(l->getSelectedRow(), k.row) << "key " << k.code;
    EXPECT_EQ(scrollOf(s), k.scroll) << "key " << k.code;
  }
  EXPECT_EQ(std::string(Con::getVariable("$selects")), "") << "key moves call no onSelect";
  key(RET);
  EXPECT_EQ(Con::getIntVariable("$alt"), 1) << "return evaluates AltCommand";
  key(DEL);
  EXPECT_EQ(Con::getIntVariable("$deleted"), 101);
  key(PGDN);  // the grid's page: 200 / 19 - 1 = 9 rows, with "onSelect" and scrolled into view
  EXPECT_EQ(l->getSelectedRow(), 10);
  EXPECT_EQ(std::string(Con::getVariable("$selects")), "110 ");
}

TEST_F(GuiLists, ArrowAndPageRepeatTiming) {
  GuiScrollCtrl* s = scroller("new GuiControl(C) { position = \"1 1\"; extent = \"100 3000\"; };");
  ASSERT_NE(s, nullptr);
  const RectI down = s->getDownArrowRect();
  const GuiEvent onArrow = at(down.point.x + 4, down.point.y + 4);
  s->onMouseDown(onArrow);
  EXPECT_EQ(scrollOf(s), "0 30") << "one step at the press";
  const struct {
    U32 advance;
    const char* scroll;
  } arrow[] = {{520, "0 30"}, {1, "0 60"}, {20, "0 60"}, {1, "0 90"}, {16, "0 90"}, {4, "0 90"},
               {1, "0 120"}};
  for (const auto& step : arrow) {
    Platform::advanceTime(step.advance);
    s->onPreRender();
    EXPECT_EQ(scrollOf(s), step.scroll) << "after " << step.advance << " ms more";
  }
  // Off the arrow the repeat pauses; back on it, it goes on.
  s->onMouseDragged(at(50, 50));
  Platform::advanceTime(100);
  s->onPreRender();
  EXPECT_EQ(scrollOf(s), "0 120") << "the pointer left the arrow";
  s->onMouseDragged(onArrow);
  s->onPreRender();
  EXPECT_EQ(scrollOf(s), "0 150") << "back on the arrow";
  s->onMouseUp(onArrow);

  // Pages of 182 - 30 = 152: the first repeat after more than 700 ms, then every 200.
  const RectI trough = s->getVTroughRect();
  s->onMouseDown(at(trough.point.x + 4, trough.point.y + trough.extent.y - 2));
  EXPECT_EQ(scrollOf(s), "0 302");
  const struct {
    U32 advance;
    const char* scroll;
  } page[] = {{700, "0 302"}, {1, "0 454"}, {200, "0 454"}, {1, "0 606"}};
  for (const auto& step : page) {
    Platform::advanceTime(step.advance);
    s->onPreRender();
    EXPECT_EQ(scrollOf(s), step.scroll) << "page, after " << step.advance << " ms more";
  }
  s->onMouseUp(at(0, 0));
  Platform::advanceTime(1000);
  s->onPreRender();
  EXPECT_EQ(scrollOf(s), "0 606") << "released: no repeat";
}

TEST_F(GuiLists, WheelPagesWithControlAndPassesOnAtTheEnd) {
  screen("new GuiScrollCtrl(Outer) { profile = ScrollProfile; extent = \"300 300\";"
         "  new GuiControl(Tall) { position = \"1 1\"; extent = \"280 2000\";"
         "    new GuiScrollCtrl(Inner) { profile = ScrollProfile; position = \"10 10\";"
         "      extent = \"200 200\"; new GuiControl(C) { position = \"1 1\"; extent = \"100 400\"; }; }; }; };");
  GuiScrollCtrl* outer = object<GuiScrollCtrl>("Outer");
  GuiScrollCtrl* inner = object<GuiScrollCtrl>("Inner");
  ASSERT_TRUE(outer && inner);
  const GuiEvent over = at(60, 60);
  EXPECT_TRUE(Canvas->rootMouseWheelDown(over));
  EXPECT_EQ(scrollOf(inner), "0 30") << "a line";
  EXPECT_TRUE(Canvas->rootMouseWheelDown(at(60, 60, 0x04)));
  EXPECT_EQ(scrollOf(inner), "0 182") << "a page with a control key: 182 - 30";
  EXPECT_TRUE(Canvas->rootMouseWheelDown(over));
  EXPECT_EQ(scrollOf(inner), "0 212");
  EXPECT_TRUE(Canvas->rootMouseWheelDown(over));
  EXPECT_EQ(scrollOf(inner), "0 218") << "clamped at 400 - 182";
  EXPECT_EQ(scrollOf(outer), "0 0");
  EXPECT_TRUE(Canvas->rootMouseWheelDown(over));
  EXPECT_EQ(scrollOf(inner), "0 218");
  EXPECT_EQ(scrollOf(outer), "0 30") << "nothing left to scroll: the outer control scrolls";
  EXPECT_TRUE(Canvas->rootMouseWheelUp(at(60, 60, 0x08)));
  EXPECT_EQ(scrollOf(inner), "0 66") << "up a page (the other control key)";
}

TEST_F(GuiLists, KeysOnlyWithWillFirstRespond) {
  for (const bool responds : {true, false}) {
    GuiScrollCtrl* s = scroller("new GuiControl(C) { position = \"1 1\"; extent = \"500 500\"; };",
                                responds ? "" : "willFirstRespond = false;");
    s->setFirstResponder();
    GuiEvent e;
    const U8 codes[] = {DOWN, RIGHT, PGDN};
    for (U8 code : codes) {
      e.keyCode = code;
      EXPECT_EQ(s->onKeyDown(e), responds) << "key " << int(code);
    }
    EXPECT_EQ(scrollOf(s), responds ? "30 182" : "0 0");
    EXPECT_EQ(key(DOWN), responds) << "through the canvas";
    object<GuiControl>("Screen")->deleteObject();
  }
}

TEST_F(GuiLists, RectanglesIntoView) {
  GuiScrollCtrl* s = scroller("new GuiControl(C) { position = \"1 1\"; extent = \"100 1000\"; };");
  const struct {
    RectI rect;
    const char* scroll;
  } cases[] = {
      {RectI(0, 500, 10, 400), "0 500"},  // taller than the view, below: its top at the top
      {RectI(0, 100, 10, 400), "0 100"},  // taller, above: its top at the top
      {RectI(0, 150, 10, 20), "0 100"},   // visible: nothing
      {RectI(0, 300, 10, 20), "0 138"},   // below: its bottom at the bottom (320 - 182)
      {RectI(0, 0x7FFFFF00, 10, 0x7F), "0 818"},  // far out: clamped, no overflow
  };
  for (const auto& c : cases) {
    s->scrollRectVisible(c.rect);
    EXPECT_EQ(scrollOf(s), c.scroll) << "rect at " << c.rect.point.y << " + " << c.rect.extent.y;
  }
  s->scrollDelta(0x7FFFFFFF, 0x7FFFFFFF);
  s->scrollDelta(0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_EQ(scrollOf(s), "0 818") << "deltas summed in 64 bits and clamped";
}

TEST_F(GuiLists, DegenerateGeometryAndShortArrays) {
  // 60 high: a trough of 60 - 1 - 16 - 17 - 1 - 16 = 9, below the least thumb of 16.
  GuiScrollCtrl* s = scroller("new GuiControl(C) { extent = \"100 190\"; };",
                              "extent = \"200 60\";");
  ASSERT_TRUE(s->isVBarEnabled());
  const RectI trough = s->getVTroughRect();
  EXPECT_EQ(trough.extent.y, 9);
  EXPECT_EQ(s->getVThumbSize(), 9) << "the thumb fills a short trough";
  EXPECT_EQ(s->getVThumbPos(), trough.point.y);
  s->scrollTo(0, 0x7FFFFFFF);
  EXPECT_EQ(scrollOf(s), "0 148");
  EXPECT_EQ(s->getVThumbPos(), trough.point.y) << "from its start, wherever the scroll is";
  // Dragging a thumb that fills its trough moves nothing.
  const Point2I thumb(trough.point.x + 2, trough.point.y + 1);
  s->onMouseDown(at(thumb.x, thumb.y));
  s->onMouseDragged(at(thumb.x, thumb.y + 3));
  EXPECT_EQ(scrollOf(s), "0 148");
  s->onMouseUp(at(thumb.x, thumb.y + 3));
  Canvas->renderFrame(false, false);

  // 40 high: the trough's length is negative; the thumb is empty at its start.
  s->resize(Point2I(0, 0), Point2I(200, 40));
  EXPECT_EQ(s->getVThumbSize(), 0);
  Canvas->renderFrame(false, false);

  // No content area at all.
  s->resize(Point2I(0, 0), Point2I(10, 10));
  EXPECT_EQ(s->getContentExtent(), Point2I(10 - 2 - 16, 10 - 2 - 16));
  s->scrollByRegion(GuiScrollCtrl::DownPage);
  s->scrollRectVisible(RectI(0, 50, 10, 10));
  Canvas->renderFrame(false, false);
}

TEST_F(GuiLists, MetricsReadOnlyFromThePiecesThere) {
  // 20 pieces of 12 x 10: the metrics read from them, no bar drawn.
  GuiScrollCtrl* s = scroller("new GuiControl(C) { extent = \"100 500\"; };",
                              "profile = ShortProfile;");
  EXPECT_EQ(s->getControlProfile()->constructBitmapArray(), 20);
  EXPECT_EQ(s->scrollBarThickness(), 12) << "the width of piece 15";
  EXPECT_EQ(s->getUpArrowRect().extent.y, 10) << "the height of piece 0";
  Canvas->renderFrame(false, false);
  // No bitmap: 16, as before the first wake.
  s = scroller("new GuiControl(C) { extent = \"100 500\"; };", "profile = GuiDefaultProfile;");
  EXPECT_EQ(s->scrollBarThickness(), 16);
  Canvas->renderFrame(false, false);
}

TEST_F(GuiLists, PaneCollapsesAndRestores) {
  screen("new GuiPaneControl(P) { position = \"10 10\"; extent = \"200 150\";"
         "  new GuiControl(Kid) { }; };"
         "new GuiPaneControl(Empty) { extent = \"50 50\"; };"
         "new GuiPaneControl(Fixed) { collapsable = false; extent = \"50 50\"; new GuiControl() { }; };"
         "new GuiPaneControl(Pieces) { profile = ShortProfile; captionID = \"$noSuchId\"; };");
  GuiPaneControl* p = object<GuiPaneControl>("P");
  GuiControl* kid = object<GuiControl>("Kid");
  ASSERT_TRUE(p && kid);
  EXPECT_EQ(p->getBarSize(), Point2I(20, 20)) << "no pieces: a 20 x 20 bar";
  p->setCollapsed(true);
  EXPECT_EQ(p->getExtent(), Point2I(200, 20));
  EXPECT_FALSE(kid->isVisible());
  p->resize(p->getPosition(), Point2I(240, 20));  // collapsed: the child is not laid out
  p->setCollapsed(false);
  EXPECT_EQ(p->getExtent(), Point2I(240, 150)) << "the new width, the height saved at collapse";
  EXPECT_TRUE(kid->isVisible());
  EXPECT_EQ(kid->getBounds(), RectI(0, 20, 240, 130));

  for (const char* name : {"Empty", "Fixed"}) {
    GuiPaneControl* other = object<GuiPaneControl>(name);
    other->setCollapsed(true);
    EXPECT_FALSE(other->isCollapsed()) << name;
    EXPECT_EQ(other->getExtent(), Point2I(50, 50)) << name;
  }
  GuiPaneControl* pieces = object<GuiPaneControl>("Pieces");
  EXPECT_EQ(pieces->getBarSize(), Point2I(12, 17)) << "the icons' size, raised to the font's height";
  EXPECT_EQ(std::string(pieces->getCaption()), "A Pane") << "an unset captionID changes nothing";
  Canvas->renderFrame(false, false);  // icons and the bar from 20 pieces
}

}  // namespace
