// The tab book: pages (`GuiTabPageCtrl`, text controls whose text is the tab's label) with a strip
// of tabs along one edge ("TabPosition"). A click on a tab shows that page and hides the others,
// and the book calls "onTabSelected" with the page's text, also when the page was already shown.
// Tabs that do not fit on one row (column) wrap onto further rows (columns); every full row is
// stretched to the book's width by an integer share per tab, the last row is left as it is.
//
// Every page has the page rectangle (the book less the tab area): after a resize of the book, an
// added page, or a page resizing itself. A page that already has it is left alone, so the
// book's and the page's resize calls end after one round. A child that is not a page is moved to
// the active page (or to the book's parent) with a warning.
//
// Drawing: from the profile's bitmap array when it holds at least 20 pieces (tab pieces 0-17 in
// groups of three, a nine-piece background from 19, drawn only with all 28), else in the
// profile's fill colours. Tab labels run rotated by -90 degrees on the side edges.
//
// Main thread only.
#ifndef KALVO_GUI_CONTAINERS_GUITABBOOKCTRL_H
#define KALVO_GUI_CONTAINERS_GUITABBOOKCTRL_H

#include "gui/guiTextCtrl.h"

class GuiTabPageCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  GuiTabPageCtrl();
  ~GuiTabPageCtrl() override;
  DECLARE_CONOBJECT(GuiTabPageCtrl);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  GuiControl* findHitControl(const Point2I& pt, S32 initialLayer = -1) override;
  void onMouseDown(const GuiEvent& event) override;
  GuiControl* findPrevTabable(GuiControl* curResponder, bool firstCall = true) override;
  GuiControl* findNextTabable(GuiControl* curResponder, bool firstCall = true) override;
  bool onKeyDown(const GuiEvent& event) override;
  void setText(const char* text) override;

  // To the end of the parent's child list, its remembered first responder focused again.
  void selectWindow();
  S32 getTabIndex() const { return mTabIndex; }
  void setTabIndex(S32 index) { mTabIndex = index; }

private:
  S32 mTabIndex = 0;
};

class GuiTabBookCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum TabPosition { AlignTop = 0, AlignBottom = 1, AlignLeft = 2, AlignRight = 3 };

  struct TabHeaderInfo {
    GuiTabPageCtrl* page;
    S32 tabRow;
    S32 tabColumn;
    RectI tabRect;  // book coordinates
  };

  GuiTabBookCtrl();
  ~GuiTabBookCtrl() override;
  DECLARE_CONOBJECT(GuiTabBookCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void removeObject(SimObject* object) override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void childResized(GuiControl* child) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  void setUpdate() override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  void onChildRemoved(GuiControl* child) override;
  void onChildAdded(GuiControl* child) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;

  void addNewPage();
  void selectPage(S32 index);
  void selectPage(GuiTabPageCtrl* page);
  GuiTabPageCtrl* findHitTab(Point2I localPoint);
  GuiTabPageCtrl* findHitTab(const GuiEvent& event);
  void calculatePageTabs();
  S32 calculatePageTabWidth(GuiTabPageCtrl* page);
  void balanceRow(S32 row, S32 totalWidth);
  void balanceColumn(S32 column, S32 totalHeight);
  void renderTab(RectI rect, GuiTabPageCtrl* page);
  void renderJustifiedTextRot(Point2I offset, Point2I extent, const char* text, F32 rot);
  void renderBackground(Point2I offset, const RectI& updateRect);
  void renderTabs(const Point2I& offset);
  void solveDirty();

  const Vector<TabHeaderInfo>& getPages() const { return mPages; }
  GuiTabPageCtrl* getActivePage() const { return mActivePage; }
  GuiTabPageCtrl* getHoverPage() const { return mHoverPage; }
  const RectI& getTabArea() const { return mTabRect; }
  const RectI& getPageRect() const { return mPageRect; }

private:
  // The entry of `page` leaves the list; the first page becomes active (not shown) when the
  // active one went.
  void forgetPage(GuiControl* page);
  // Gives `child` the page rectangle unless it has it already.
  void fitPage(GuiControl* child);

  S32 mTabPosition = AlignTop;
  S32 mTabHeight = 24;
  S32 mTabMargin = 7;
  S32 mMinTabWidth = 64;
  Vector<TabHeaderInfo> mPages;
  RectI mTabRect = RectI(0, 0, 0, 0);
  RectI mPageRect = RectI(0, 0, 0, 0);
  GuiTabPageCtrl* mActivePage = nullptr;
  GuiTabPageCtrl* mHoverPage = nullptr;
  S32 mLastTabPosition = AlignTop;
  S32 mLastTabHeight = 24;
  bool mHasTexture = false;
  S32 mBitmapCount = 0;
  S32 mFallbackTextWidth = 0;  // a tab whose text cannot be measured: MinTabWidth decides
  GuiControl* mFitting = nullptr;  // the child being given the page rectangle
};

#endif
