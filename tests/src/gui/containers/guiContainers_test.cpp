// The tab book, the frame set and the window over the real console, sim, fonts and device,
// driven through their handlers: tab layouts on all four edges with balancing, pages that resize
// themselves, Ctrl+Tab over pages and windows, a frame-set crossing blocked on one side, the
// window's cursors, its button orders and its minimise slots beyond 32 windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../monoCanvasFixture.h"
#include "console/console.h"
#include "console/simBase.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "gui/containers/guiFrameSetCtrl.h"
#include "gui/containers/guiTabBookCtrl.h"
#include "gui/containers/guiWindowCtrl.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"

// A page that answers a resize by resizing itself once more (as a text page's auto-size does),
// `selfResizes` times: the book must put it back without a resize cycle.
class StubbornPageCtrl : public GuiTabPageCtrl {
  typedef GuiTabPageCtrl Parent;

public:
  DECLARE_CONOBJECT(StubbornPageCtrl);
  void resize(const Point2I& newPosition, const Point2I& newExtent) override {
    if (++calls > 50)
      return;  // a cycle: stop it here so the test can report it
    Parent::resize(newPosition, newExtent);
    if (!inner && selfResizes > 0) {
      selfResizes--;
      inner = true;
      Parent::resize(Point2I(5, 5), Point2I(40, 40));
      inner = false;
    }
  }
  S32 calls = 0;
  S32 selfResizes = 0;
  bool inner = false;
};
IMPLEMENT_CONOBJECT(StubbornPageCtrl);

namespace {

const char* kPictures = R"PY(
import os, sys
sys.path.insert(0, os.environ["CONTAINERS_SOURCE"])
import makePictures
makePictures.main(["", "tm"])
)PY";

class GuiContainers : public guitest::MonoFontCanvas {
protected:
  static void SetUpTestSuite() {
    setenv("CONTAINERS_SOURCE", KALVO_SOURCE_DIR "/tests/src/gui/containers", 1);
    setUpDisc(kPictures);
  }
  void SetUp() override {
    startCanvas("new GuiControlProfile(GuiDefaultProfile) { modal = true; canKeyFocus = true;"
                "  fontType = \"Kalvo Mono\"; fontSize = 14; };"
                "new GuiControlProfile(WindowLeft) { modal = true; canKeyFocus = true;"
                "  fontType = \"Kalvo Mono\"; fontSize = 14; justify = \"left\";"
                "  bitmap = \"tm/containers/window\"; };"
                "new GuiControlProfile(WindowRight) { modal = true; justify = \"right\";"
                "  bitmap = \"tm/containers/window\"; textOffset = \"3 2\"; };");
    Canvas->setCursorON(true);
  }
  static GuiEvent at(S32 x, S32 y, U8 modifier = 0, U8 key = 0) {
    GuiEvent e;
    e.mousePoint.set(x, y);
    e.modifier = modifier;
    e.keyCode = key;
    e.mouseClickCount = 1;
    return e;
  }
  static std::string rect(const RectI& r) {
    return std::to_string(r.point.x) + " " + std::to_string(r.point.y) + " " +
           std::to_string(r.extent.x) + " " + std::to_string(r.extent.y);
  }
};


TEST_F(GuiContainers, TabLayoutsOnEveryEdgeWithBalancing) {
  // Labels of 11, 13 and 10 characters: tabs 102, 118 and 94 (8 px a character, margins 7).
  screen("new GuiTabBookCtrl(B) { extent = \"300 300\";"
         "  new GuiTabPageCtrl() { text = \"Values page\"; };"
         "  new GuiTabPageCtrl() { text = \"Log entries 1\"; };"
         "  new GuiTabPageCtrl() { text = \"Info about\"; }; };");
  GuiTabBookCtrl* b = object<GuiTabBookCtrl>("B");
  ASSERT_NE(b, nullptr);
  const struct {
    const char* position;
    const char* tabs;  // the three tab rectangles
    const char* area;
    const char* page;
  } cases[] = {
      // Row 0 balanced by (300 - 220) / 2 = 40 a tab; the last row is not.
      {"Top", "0 0 142 24|142 0 158 24|0 24 94 24", "0 0 300 48", "0 48 300 252"},
      {"Bottom", "0 276 142 24|142 276 158 24|0 252 94 24", "0 252 300 48", "0 0 300 252"},
      {"Left", "0 0 24 142|0 142 24 158|24 0 24 94", "0 0 48 300", "48 0 252 300"},
      {"Right", "276 0 24 142|276 142 24 158|252 0 24 94", "252 0 48 300", "0 0 252 300"},
  };
  for (const auto& c : cases) {
    b->setDataField(StringTable->insert("TabPosition"), nullptr, c.position);
    b->resize(Point2I(0, 0), Point2I(300, 300));
    const auto& pages = b->getPages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(rect(pages[0].tabRect) + "|" + rect(pages[1].tabRect) + "|" + rect(pages[2].tabRect),
              c.tabs) << c.position;
    EXPECT_EQ(rect(b->getTabArea()), c.area) << c.position;
    for (U32 i = 0; i < 3; i++)
      EXPECT_EQ(rect(pages[i].page->getBounds()), c.page) << c.position << " page " << i;
    Canvas->renderFrame(false, false);  // labels upright or turned by -90 degrees
  }
  // Tabs shorter than MinTabWidth are MinTabWidth long; TabHeight 0 leaves no hits.
  b->setDataField(StringTable->insert("TabPosition"), nullptr, "Top");
  b->setDataField(StringTable->insert("MinTabWidth"), nullptr, "150");
  b->resize(Point2I(0, 0), Point2I(300, 300));
  EXPECT_EQ(rect(b->getPages()[0].tabRect), "0 0 150 24");
  EXPECT_EQ(b->findHitTab(Point2I(10, 10)), b->getPages()[0].page);
  b->setDataField(StringTable->insert("TabHeight"), nullptr, "0");
  EXPECT_EQ(b->findHitTab(Point2I(10, 10)), nullptr);
  b->onPreRender();
  Canvas->renderFrame(false, false);
}

TEST_F(GuiContainers, APageThatResizesItselfEndsWithThePageRectangle) {
  screen("new GuiTabBookCtrl(B) { extent = \"300 200\"; new StubbornPageCtrl(P) { text = \"x\"; };"
         "  new GuiTabPageCtrl(Q) { text = \"y\"; }; };");
  GuiTabBookCtrl* b = object<GuiTabBookCtrl>("B");
  StubbornPageCtrl* p = object<StubbornPageCtrl>("P");
  ASSERT_TRUE(b && p);
  p->calls = 0;
  p->selfResizes = 1;
  b->resize(Point2I(0, 0), Point2I(320, 240));
  EXPECT_LT(p->calls, 10) << "no resize cycle";
  EXPECT_EQ(rect(p->getBounds()), "0 24 320 216");
  p->calls = 0;
  p->resize(Point2I(1, 1), Point2I(10, 10));
  EXPECT_LT(p->calls, 10);
  EXPECT_EQ(rect(p->getBounds()), "0 24 320 216") << "a page's own resize is undone";
}

TEST_F(GuiContainers, CtrlTabStepsThroughPagesAndWindows) {
  screen("new GuiTabBookCtrl(B) { extent = \"300 200\";"
         "  new GuiTabPageCtrl(P0) { text = \"a\"; }; new GuiTabPageCtrl(P1) { text = \"b\"; }; };");
  GuiTabBookCtrl* b = object<GuiTabBookCtrl>("B");
  GuiTabPageCtrl* p0 = object<GuiTabPageCtrl>("P0");
  GuiTabPageCtrl* p1 = object<GuiTabPageCtrl>("P1");
  ASSERT_TRUE(b && p0 && p1);
  EXPECT_EQ(p0->getTabIndex(), 0);
  EXPECT_EQ(p1->getTabIndex(), 1);
  const GuiEvent ctrlTab = at(0, 0, 0x04, 2);
  EXPECT_TRUE(p0->onKeyDown(ctrlTab));
  EXPECT_EQ((*b)[b->size() - 1], p1) << "page 1 brought to the end";
  EXPECT_TRUE(p1->onKeyDown(ctrlTab));
  EXPECT_EQ((*b)[b->size() - 1], p0) << "back to page 0";

  // Windows get tab indices at wake when they remember a first responder.
  Con::evaluate("new GuiControl(Desk) { extent = \"640 480\";"
                "  new GuiWindowCtrl(W0) { profile = WindowLeft; extent = \"100 100\";"
                "    new GuiControl(K0) { profile = GuiDefaultProfile; }; };"
                "  new GuiWindowCtrl(W1) { profile = WindowLeft; extent = \"100 100\";"
                "    new GuiControl(K1) { profile = GuiDefaultProfile; }; };"
                "  new GuiWindowCtrl(W2) { profile = WindowLeft; extent = \"100 100\";"
                "    new GuiControl(K2) { profile = GuiDefaultProfile; }; }; };");
  const char* names[3] = {"W0", "W1", "W2"};
  const char* kids[3] = {"K0", "K1", "K2"};
  GuiWindowCtrl* w[3];
  for (int i = 0; i < 3; i++) {
    w[i] = object<GuiWindowCtrl>(names[i]);
    ASSERT_NE(w[i], nullptr);
    w[i]->setFirstResponder(object<GuiControl>(kids[i]));
  }
  GuiControl* desk = object<GuiControl>("Desk");
  Canvas->setContentControl(desk);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(w[i]->getTabIndex(), i);
  GuiWindowCtrl* current = w[0];
  const char* order[] = {"W1", "W2", "W0"};
  for (const char* next : order) {
    EXPECT_TRUE(current->onKeyDown(ctrlTab));
    current = static_cast<GuiWindowCtrl*>((*desk)[desk->size() - 1]);
    EXPECT_STREQ(current->getName(), next);
  }
}

TEST_F(GuiContainers, FrameSetCrossingBlockedOnOneSide) {
  // 2 columns by 3 rows, balanced: columns 0, 102; rows 0, 101, 202 (292 / 3 = 97.33 a row).
  std::string kids;
  for (int i = 0; i < 6; i++)
    kids += "new GuiControl() { };";
  screen("new GuiFrameSetCtrl(F) { columns = \"0 0\"; rows = \"0 0 0\"; extent = \"200 300\";" +
         kids + " };");
  GuiFrameSetCtrl* f = object<GuiFrameSetCtrl>("F");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getDetailCount(), 6u);
  f->resize(Point2I(0, 0), Point2I(200, 300));
  EXPECT_EQ((*f->columnOffsets())[1], 102);
  EXPECT_EQ((*f->rowOffsets())[1], 101);
  EXPECT_EQ((*f->rowOffsets())[2], 202);
  // Frame 1 (column 1, row 0) may not move: at the crossing of column divider 1 and row divider
  // 2 it touches the column only, so the drag moves the row alone.
  Con::evaluate("F.frameMovable(1, \"alwaysOff\");");
  f->onMouseDown(at(100, 200));
  EXPECT_EQ(f->getHitRegion(), GuiFrameSetCtrl::OnBothDividers);
  f->onMouseDragged(at(130, 240));
  EXPECT_EQ(f->getHitRegion(), GuiFrameSetCtrl::OnRowDivider) << "a row drag only";
  EXPECT_EQ((*f->columnOffsets())[1], 102) << "the column stays";
  EXPECT_EQ((*f->rowOffsets())[2], 242);
  f->onMouseUp(at(130, 240));
  // Frame 3 (column 1, row 1) blocked too: it touches both dividers, the drag cancels itself.
  Con::evaluate("F.frameMovable(3, \"alwaysOff\");");
  f->onMouseDown(at(100, 240));
  EXPECT_EQ(f->getHitRegion(), GuiFrameSetCtrl::OnBothDividers);
  f->onMouseDragged(at(120, 260));
  EXPECT_EQ(f->getHitRegion(), GuiFrameSetCtrl::OnNothing) << "cancelled at the first step";
  EXPECT_EQ((*f->rowOffsets())[2], 242);

  // Records follow the children one to one; removing a stranger erases nothing.
  GuiControl stranger;
  f->removeObject(&stranger);
  EXPECT_EQ(f->getDetailCount(), 6u);
  static_cast<GuiControl*>((*f)[0])->deleteObject();
  EXPECT_EQ(f->getDetailCount(), 5u);
  EXPECT_EQ(f->getDetailCount(), f->size());
  Canvas->renderFrame(false, false);
}

TEST_F(GuiContainers, WindowCursorsAndButtonOrders) {
  screen("new GuiWindowCtrl(L) { profile = WindowLeft; position = \"10 10\"; extent = \"200 150\"; };"
         "new GuiWindowCtrl(R) { profile = WindowRight; position = \"300 10\"; extent = \"200 150\"; };");
  GuiWindowCtrl* l = object<GuiWindowCtrl>("L");
  GuiWindowCtrl* r = object<GuiWindowCtrl>("R");
  ASSERT_TRUE(l && r);
  EXPECT_EQ(l->getTitleHeight(), 20);
  // "left": minimise, maximise, close at the right end; "right": close, minimise, maximise.
  EXPECT_EQ(rect(l->getCloseButton()), "184 0 16 16");
  EXPECT_EQ(rect(l->getMaximizeButton()), "166 0 16 16");
  EXPECT_EQ(rect(l->getMinimizeButton()), "148 0 16 16");
  EXPECT_EQ(rect(r->getCloseButton()), "3 2 16 16");
  EXPECT_EQ(rect(r->getMinimizeButton()), "21 2 16 16");
  EXPECT_EQ(rect(r->getMaximizeButton()), "39 2 16 16");

  GuiCursor* cursor = nullptr;
  bool show = false;
  l->getCursor(cursor, show, at(205, 155));
  EXPECT_TRUE(show);
  EXPECT_EQ(cursor, nullptr) << "without the five cursors nothing changes";
  Con::evaluate("new GuiCursor(UpDownCursor) { }; new GuiCursor(LeftRightCursor) { };"
                "new GuiCursor(DefaultCursor) { }; new GuiCursor(NESWCursor) { };"
                "new GuiCursor(NWSECursor) { };");
  const struct {
    Point2I p;
    const char* cursor;
  } cases[] = {{{205, 155}, "NWSECursor"},  // both strips (10 wide)
               {{100, 155}, "UpDownCursor"},
               {{205, 50}, "LeftRightCursor"},
               {{100, 50}, nullptr},
               {{210, 50}, nullptr}};  // just outside
  for (const auto& c : cases) {
    cursor = nullptr;
    l->getCursor(cursor, show, at(c.p.x, c.p.y));
    EXPECT_STREQ(cursor ? cursor->getName() : nullptr, c.cursor) << c.p.x << ", " << c.p.y;
  }
  Canvas->renderFrame(false, false);
}

TEST_F(GuiContainers, MinimiseSlotsUpToThirtyTwo) {
  // 33 windows minimised one by one in a 640 x 480 parent (6 tiles a row).
  std::string all;
  for (int i = 0; i < 33; i++)
    all += "new GuiWindowCtrl(M" + std::to_string(i) + ") { profile = WindowLeft; extent = \"200 150\"; };";
  screen(all);
  GuiControl* scr = object<GuiControl>("Screen");
  for (int i = 0; i < 33; i++) {
    GuiWindowCtrl* w = static_cast<GuiWindowCtrl*>((*scr)[0]);  // each press brings one to the end
    const Point2I button = w->localToGlobalCoord(w->getMinimizeButton().point) + Point2I(2, 2);
    w->onMouseDown(at(button.x, button.y));
    w->onMouseUp(at(button.x, button.y));
    S32 slot = -1;
    EXPECT_TRUE(w->isMinimized(slot));
    EXPECT_EQ(slot, i);
  }
  // The last one pressed: slots 0-31 taken by the first 32 siblings, slot 32 in row 5, column 2.
  EXPECT_EQ(rect(static_cast<GuiControl*>((*scr)[32])->getBounds()), "202 346 98 20");
}

}  // namespace
