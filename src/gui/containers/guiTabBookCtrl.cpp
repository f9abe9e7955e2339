// The tab book and its pages: fields, the tab layout, the pages' rectangle, selection, the
// pointer and drawing.
#include "gui/containers/guiTabBookCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/containers/guiContainers_local.h"
#include "gui/guiCanvas.h"
#include "gui/guiDefaultControlRender.h"
#include "platform/platform.h"

// Shows one page at a time under a strip of tabs that can lie along any edge of the book. A page
// added as a child gets a header record in mPages, then the tabs are laid out, the page is fitted
// and selected. calculatePageTabs derives the tab rectangles, the strip and mPageRect from the
// book's extent; fitPage then holds children to mPageRect, so the layout has to run first. Repaint
// requests redo the tab layout, and a check before rendering catches changes to the tab position
// or height. Tab rectangles are in the book's own coordinates: pointer positions are converted to
// them and drawing adds the offset.
IMPLEMENT_CONOBJECT(GuiTabBookCtrl);
IMPLEMENT_CONOBJECT(GuiTabPageCtrl);

namespace {

const EnumTable::Enums kTabAlignEnums[] = {{GuiTabBookCtrl::AlignTop, "Top"},
                                           {GuiTabBookCtrl::AlignLeft, "Left"},
                                           {GuiTabBookCtrl::AlignBottom, "Bottom"},
                                           {GuiTabBookCtrl::AlignRight, "Right"}};
const EnumTable gTabAlignEnums(4, kTabAlignEnums);

enum : S32 { kJustifyRight = 1, kJustifyCenter = 2 };  // the profile's "justify"

// For tabs on the left or right the axes swap: tab lengths run down the book's height and
// mTabHeight becomes the width of a column.
bool sideways(S32 position) {
  return position == GuiTabBookCtrl::AlignLeft || position == GuiTabBookCtrl::AlignRight;
}

}  // namespace

// ---- Pages ---------------------------------------------------------------------------------------

GuiTabPageCtrl::GuiTabPageCtrl() {
  // Only a starting size: the book fits the page to its page rectangle when it is added.
  mBounds.extent.set(100, 200);
  guiCopyTextCut(mText, "TabPage", kMaxTextBytes);
  mActive = true;
}

GuiTabPageCtrl::~GuiTabPageCtrl() = default;

void GuiTabPageCtrl::initPersistFields() { Parent::initPersistFields(); }

bool GuiTabPageCtrl::onWake() { return Parent::onWake(); }
void GuiTabPageCtrl::onSleep() { Parent::onSleep(); }

GuiControl* GuiTabPageCtrl::findHitControl(const Point2I& pt, S32 initialLayer) {
  return Parent::findHitControl(pt, initialLayer);
}

void GuiTabPageCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // A plain control's look: the label belongs to the book's tab.
  GuiControl::onRender(offset, updateRect);
}

void GuiTabPageCtrl::onMouseDown(const GuiEvent& event) {
  setUpdate();
  // The press is passed on to the control under the pointer. The page itself can be the hit, and
  // forwarding to it would call this method again without end.
  GuiControl* hit = findHitControl(globalToLocalCoord(event.mousePoint), -1);
  if (hit && hit != this)
    hit->onMouseDown(event);
}

GuiControl* GuiTabPageCtrl::findNextTabable(GuiControl* curResponder, bool firstCall) {
  return findNextTabableInside(curResponder, firstCall);
}

GuiControl* GuiTabPageCtrl::findPrevTabable(GuiControl* curResponder, bool firstCall) {
  return findPrevTabableInside(curResponder, firstCall);
}

bool GuiTabPageCtrl::onKeyDown(const GuiEvent& event) {
  // Switching between sibling pages gets the key first; the parent class sees it only when no
  // switch took place. The order comes from the tab indices that calculatePageTabs assigns.
  if (GuiContainers::cycleSiblings(this, event))
    return true;
  return Parent::onKeyDown(event);
}

void GuiTabPageCtrl::setText(const char* text) {
  Parent::setText(text);
  // The label is drawn and measured by the book, whose setUpdate also lays the tabs out again, so
  // a longer text widens its tab.
  if (GuiControl* parent = getParent())
    parent->setUpdate();
}

void GuiTabPageCtrl::selectWindow() {
  // This changes the page's place among the parent's children, not its place in the book's mPages,
  // and so not the order of the tabs.
  if (GuiControl* parent = getParent())
    parent->reOrder(this);
  if (mFirstResponder)
    mFirstResponder->setFirstResponder();
}

// ---- Book: fields and life -----------------------------------------------------------------------

GuiTabBookCtrl::GuiTabBookCtrl() {
  mBounds.extent.set(400, 300);
  // Room set aside in advance, not a limit on the number of pages.
  mPages.reserve(12);
}

GuiTabBookCtrl::~GuiTabBookCtrl() = default;

void GuiTabBookCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiTabBookCtrl C;
  addField("TabPosition", TypeEnum, Offset(mTabPosition, C), 1, &gTabAlignEnums);
  addField("TabHeight", TypeS32, Offset(mTabHeight, C));
  addField("TabMargin", TypeS32, Offset(mTabMargin, C));
  addField("MinTabWidth", TypeS32, Offset(mMinTabWidth, C));
}

bool GuiTabBookCtrl::onAdd() { return Parent::onAdd(); }
void GuiTabBookCtrl::onRemove() { Parent::onRemove(); }

bool GuiTabBookCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  // The piece array belongs to the profile and is built on waking; without pieces, mHasTexture
  // makes the background and the tabs fall back to plain fills.
  mBitmapCount = mProfile->constructBitmapArray();
  mHasTexture = mBitmapCount != 0;
  return true;
}

void GuiTabBookCtrl::onSleep() { Parent::onSleep(); }

bool GuiTabBookCtrl::onKeyDown(const GuiEvent& event) { return Parent::onKeyDown(event); }

// ---- Children ------------------------------------------------------------------------------------

void GuiTabBookCtrl::onChildAdded(GuiControl* child) {
  GuiTabPageCtrl* page = dynamic_cast<GuiTabPageCtrl*>(child);
  if (!page) {
    Con::warnf("GuiTabBookCtrl::onChildAdded - attempting to add NON GuiTabPageCtrl as child page");
    // The book holds only pages, so any other control is taken out again and handed to the active
    // page, or to the book's parent when there is no active page. A button added to the book thus
    // lands on the page selected at the time.
    removeObject(child);
    if (mActivePage) {
      mActivePage->addObject(child);
    } else {
      Con::warnf("GuiTabBookCtrl::onChildAdded - unable to find active page to reassign "
                 "ownership of new child control to, placing on parent");
      if (GuiControl* parent = getParent())
        parent->addObject(child);
    }
    return;
  }
  TabHeaderInfo info;
  info.page = page;
  // No row or column yet: -1 keeps the page out of the counts in balanceRow and balanceColumn
  // until the layout has placed it.
  info.tabRow = -1;
  info.tabColumn = -1;
  info.tabRect = RectI(0, 0, 0, 0);
  mPages.push_back(info);
  calculatePageTabs();
  // Fitting resizes the page, which can run code that deletes it, so it is selected only if it is
  // still there.
  SimObjectPtr<GuiTabPageCtrl> keep(page);
  fitPage(page);
  if (!keep.isNull())
    selectPage(page);
}

void GuiTabBookCtrl::forgetPage(GuiControl* child) {
  for (U32 i = 0; i < mPages.size(); i++) {
    if (mPages[i].page != child)
      continue;
    // The record goes first, so the fallback below cannot pick the page that is leaving. Removal
    // can reach this method twice, through removeObject and onChildRemoved; the second time no
    // record matches and nothing happens.
    mPages.erase(i);
    if (mActivePage == child)
      mActivePage = nullptr;
    // The active and hover pages are plain pointers, so both must be dropped before the page can
    // be destroyed.
    if (mHoverPage == child)
      mHoverPage = nullptr;
    if (mPages.empty())
      mActivePage = nullptr;
    else if (!mActivePage)
      mActivePage = mPages[0].page;
    return;
  }
}

void GuiTabBookCtrl::onChildRemoved(GuiControl* child) { forgetPage(child); }

void GuiTabBookCtrl::removeObject(SimObject* object) {
  // A page moved to another parent is not deleted: it leaves the list here.
  if (GuiControl* ctrl = dynamic_cast<GuiControl*>(object))
    forgetPage(ctrl);
  Parent::removeObject(object);
}

// ---- Selection -----------------------------------------------------------------------------------

void GuiTabBookCtrl::selectPage(S32 index) {
  // An index outside the list is ignored, which covers numbers passed straight in from script.
  if (index < 0 || index >= S32(mPages.size()))
    return;
  selectPage(mPages[U32(index)].page);
}

void GuiTabBookCtrl::selectPage(GuiTabPageCtrl* page) {
  // The callback may change the book: the pages are taken first, as ids.
  SimObjectPtr<GuiTabBookCtrl> self(this);
  Vector<SimObjectPtr<GuiTabPageCtrl>> pages;
  pages.reserve(mPages.size());
  for (U32 i = 0; i < mPages.size(); i++)
    pages.push_back(SimObjectPtr<GuiTabPageCtrl>(mPages[i].page));
  for (U32 i = 0; i < pages.size(); i++) {
    GuiTabPageCtrl* p = pages[i];
    if (!p)
      continue;
    // Pages are handled in list order and the callback runs in the middle. Selecting B among A, B
    // and C hides A, shows B, calls onTabSelected with B's text and hides C last, so the callback
    // can still find a later page visible.
    if (p == page) {
      mActivePage = p;
      p->setVisible(true);
      char text[GuiTextCtrl::kMaxTextBytes + 1];
      // The callback gets a copy, since it may change the page's text or delete the page while the
      // argument is in use.
      dStrcpy(text, p->getText());
      Con::executef(this, 2, "onTabSelected", text);
      // The callback may have deleted the book, and the loop would go on to use it.
      if (self.isNull())
        return;
    } else {
      p->setVisible(false);
    }
  }
}

void GuiTabBookCtrl::addNewPage() {
  GuiTabPageCtrl* page = new GuiTabPageCtrl;
  page->setDataField(StringTable->insert("profile"), nullptr, "GuiTabPageProfile");
  // A page that fails to register has no owner yet, so it is deleted here.
  if (!page->registerObject()) {
    delete page;
    return;
  }
  char name[64];
  // Both ids go into the name to keep it unique: page 1512 of book 1500 becomes
  // TabBookPage1500_1512.
  dSprintf(name, sizeof(name), "TabBookPage%d_%d", S32(getId()), S32(page->getId()));
  page->assignName(name);
  // Adding the page leads to onChildAdded, which records, fits and selects it, so nothing more is
  // needed here.
  addObject(page);
}

// ---- Tab layout ----------------------------------------------------------------------------------

S32 GuiTabBookCtrl::calculatePageTabWidth(GuiTabPageCtrl* page) {
  // Stands in for the measured width when the page has no text or the profile has no font.
  S32 textWidth = mFallbackTextWidth;
  GFont* font = mProfile ? (GFont*)mProfile->mFont : nullptr;
  if (page && page->getText()[0] && font)
    textWidth = S32(font->getStrNWidth(page->getText(), dStrlen(page->getText())));
  // The margin counts on both sides. With a margin of 7 and a minimum of 64, a text 40 wide gives
  // 64 and a text 60 wide gives 74.
  return getMax(mMinTabWidth, textWidth + 2 * mTabMargin);
}

void GuiTabBookCtrl::calculatePageTabs() {
  // Without pages or a positive tab height, the strip and page rectangles keep their last values.
  if (mPages.empty() || mTabHeight <= 0)
    return;
  const S32 W = mBounds.extent.x, H = mBounds.extent.y, h = mTabHeight;
  S32 row = 0, column = 0, x = 0, y = 0;
  for (U32 i = 0; i < mPages.size(); i++) {
    TabHeaderInfo& info = mPages[i];
    // A page's tab index is its place in the list (Ctrl+Tab steps along it).
    info.page->setTabIndex(S32(i));
    const S32 L = calculatePageTabWidth(info.page);
    if (!sideways(mTabPosition)) {
      // A tab that would cross the right edge starts a new row, and the finished row is stretched
      // to fill the width. The last row is never passed to balanceRow, so its tabs keep their
      // measured widths. In a book 200 wide, tabs of 80, 90 and 60 break before the third, since
      // 170 + 60 exceeds 200.
      if (x + L > W) {
        balanceRow(row, x);
        row++;
        x = 0;
        column = 0;
      }
      info.tabRow = row;
      info.tabColumn = column++;
      // Row 0 lies against the book's edge and later rows move inwards. With H 150 and h 20,
      // bottom tabs have row 0 at y 130 and row 1 at y 110.
      const S32 y0 = mTabPosition == AlignTop ? row * h : H - (row + 1) * h;
      info.tabRect = RectI(x, y0, L, h);
      x += L;
    } else {
      // The same wrapping with the axes swapped: tabs run down a column, and a full column is
      // stretched to the book's height.
      if (y + L > H) {
        balanceColumn(column, y);
        column++;
        y = 0;
        row = 0;
      }
      info.tabColumn = column;
      info.tabRow = row++;
      const S32 x0 = mTabPosition == AlignLeft ? column * h : W - (column + 1) * h;
      info.tabRect = RectI(x0, y, h, L);
      y += L;
    }
  }
  // Row and column are zero-based, so one is added to get the strip's depth. Two rows of height 20
  // give 40, which leaves a top-tabbed book of 200 by 150 a page rectangle of 200 by 110 at y 40.
  const S32 T = (sideways(mTabPosition) ? column + 1 : row + 1) * h;
  switch (mTabPosition) {
    case AlignBottom:
      mTabRect = RectI(0, H - T, W, T);
      mPageRect = RectI(0, 0, W, H - T);
      break;
    case AlignLeft:
      mTabRect = RectI(0, 0, T, H);
      mPageRect = RectI(T, 0, W - T, H);
      break;
    case AlignRight:
      mTabRect = RectI(W - T, 0, T, H);
      mPageRect = RectI(0, 0, W - T, H);
      break;
    default:
      mTabRect = RectI(0, 0, W, T);
      mPageRect = RectI(0, T, W, H - T);
      break;
  }
}

void GuiTabBookCtrl::balanceRow(S32 row, S32 totalWidth) {
  S32 count = 0;
  for (U32 i = 0; i < mPages.size(); i++)
    count += mPages[i].tabRow == row;
  // Guards the division below. A row is empty when the very first tab is already wider than the
  // book and moves on to the next one.
  if (!count)
    return;
  // A row of 170 in a width of 200 with two tabs gives each 15 more; a remainder of the division
  // stays unused at the right. A tab wider than the book has its row to itself, and the share
  // turns negative and cuts it to the width.
  const S32 share = (mBounds.extent.x - totalWidth) / count;
  S32 k = 0;
  for (U32 i = 0; i < mPages.size(); i++) {
    if (mPages[i].tabRow != row)
      continue;
    mPages[i].tabRect.extent.x += share;
    // Each tab also moves by the growth of those before it. Tabs of 80 and 90 with a share of 15
    // become 95 wide at x 0 and 105 wide at x 95.
    mPages[i].tabRect.point.x += k++ * share;
  }
}

void GuiTabBookCtrl::balanceColumn(S32 column, S32 totalHeight) {
  S32 count = 0;
  for (U32 i = 0; i < mPages.size(); i++)
    count += mPages[i].tabColumn == column;
  if (!count)
    return;
  // Works like balanceRow, but along the height of one column.
  const S32 share = (mBounds.extent.y - totalHeight) / count;
  S32 k = 0;
  for (U32 i = 0; i < mPages.size(); i++) {
    if (mPages[i].tabColumn != column)
      continue;
    mPages[i].tabRect.extent.y += share;
    mPages[i].tabRect.point.y += k++ * share;
  }
}

// ---- Page rectangle ------------------------------------------------------------------------------

void GuiTabBookCtrl::fitPage(GuiControl* child) {
  // The child's own resize comes back through childResized: it is left alone then, and whenever
  // it has the page rectangle already. A child that moved itself meanwhile is fitted again, a
  // few times at most (a MinExtent larger than the page rectangle keeps the larger size).
  if (!child || child == mFitting)
    return;
  // The previous value is kept because fitting one child can make another resize, which starts a
  // nested fit. Restoring it at the end keeps the outer child protected from its own callback.
  GuiControl* outer = mFitting;
  mFitting = child;
  SimObjectPtr<GuiTabBookCtrl> self(this);
  SimObjectPtr<GuiControl> kept(child);
  for (U32 tries = 0; tries < 3 && child->getBounds() != mPageRect; tries++) {
    child->resize(mPageRect.point, mPageRect.extent);
    // With the book gone, mFitting must not be written, so this returns; when only the child is
    // gone, the loop ends and mFitting is still restored.
    if (self.isNull())
      return;
    if (kept.isNull())
      break;
  }
  mFitting = outer;
}

void GuiTabBookCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  SimObjectPtr<GuiTabBookCtrl> self(this);
  Parent::resize(newPosition, newExtent);
  if (self.isNull())
    return;
  // The page rectangle has to be brought up to the new extent before the children are fitted to
  // it.
  calculatePageTabs();
  // Resizing a child can run code that changes the child list, so the loop walks a snapshot and
  // checks after each fit that the book still exists.
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    fitPage(children.get(i));
    if (self.isNull())
      return;
  }
}

void GuiTabBookCtrl::childResized(GuiControl* child) { fitPage(child); }

void GuiTabBookCtrl::setUpdate() {
  Parent::setUpdate();
  setUpdateRegion(Point2I(0, 0), mBounds.extent);
  // Changes that affect tab widths, such as a page's text, arrive here as a repaint request and
  // are laid out at once.
  calculatePageTabs();
}

void GuiTabBookCtrl::solveDirty() {
  if (mTabPosition == mLastTabPosition && mTabHeight == mLastTabHeight)
    return;
  // The new values are stored before the resize, so a nested call finds nothing left to do.
  mLastTabPosition = mTabPosition;
  mLastTabHeight = mTabHeight;
  calculatePageTabs();
  // The bounds stay the same; the call is made because resize fits all children to the changed
  // page rectangle.
  resize(mBounds.point, mBounds.extent);
}

void GuiTabBookCtrl::onPreRender() { solveDirty(); }

// ---- Pointer -------------------------------------------------------------------------------------

GuiTabPageCtrl* GuiTabBookCtrl::findHitTab(Point2I p) {
  if (mPages.empty() || mTabHeight <= 0)
    return nullptr;
  // The point must be in the book's own coordinates, like the tab rectangles. The free part of a
  // row after its last tab belongs to no page and gives null.
  for (U32 i = 0; i < mPages.size(); i++)
    if (mPages[i].tabRect.pointInRect(p))
      return mPages[i].page;
  return nullptr;
}

GuiTabPageCtrl* GuiTabBookCtrl::findHitTab(const GuiEvent& event) {
  return findHitTab(event.mousePoint);
}

void GuiTabBookCtrl::onMouseDown(const GuiEvent& event) {
  const Point2I p = globalToLocalCoord(event.mousePoint);
  if (mTabRect.pointInRect(p))
    if (GuiTabPageCtrl* page = findHitTab(p))
      selectPage(page);
}

void GuiTabBookCtrl::onMouseMove(const GuiEvent& event) {
  const Point2I p = globalToLocalCoord(event.mousePoint);
  if (mTabRect.pointInRect(p))
    mHoverPage = findHitTab(p);
  Parent::onMouseMove(event);
}

void GuiTabBookCtrl::onMouseLeave(const GuiEvent& event) {
  mHoverPage = nullptr;
  Parent::onMouseLeave(event);
}

// ---- Drawing -------------------------------------------------------------------------------------

void GuiTabBookCtrl::renderBackground(Point2I offset, const RectI&) {
  const RectI r(offset, mBounds.extent);
  const S32 pieces = S32(mProfile->mBitmapArrayRects.size());
  if (mHasTexture && pieces >= 20)
    renderSizableBitmapBordersFilledIndex(r, 19, mProfile);  // needs all of 19-27
  else
    dglDrawRectFill(r, mProfile->mFillColor);
}

void GuiTabBookCtrl::renderTabs(const Point2I& offset) {
  if (mPages.empty() || mTabHeight <= 0)
    return;
  for (U32 i = 0; i < mPages.size(); i++) {
    if (!mPages[i].page)
      continue;
    // A copy is shifted to the drawing position, so the stored layout stays in the book's
    // coordinates.
    RectI r = mPages[i].tabRect;
    r.point += offset;
    renderTab(r, mPages[i].page);
  }
}

void GuiTabBookCtrl::onRender(Point2I offset, const RectI& updateRect) {
  ColorI saved;
  // The caller's modulation is saved and cleared so that it does not tint the book, then put back
  // at the end. Children are drawn last and so cover the background and the tabs.
  dglGetBitmapModulation(&saved);
  dglClearBitmapModulation();
  renderBackground(offset, updateRect);
  renderTabs(offset);
  renderChildControls(offset, updateRect);
  dglSetBitmapModulation(ColorF{saved.red / 255.0f, saved.green / 255.0f, saved.blue / 255.0f,
                                saved.alpha / 255.0f});
}

void GuiTabBookCtrl::renderTab(RectI rect, GuiTabPageCtrl* page) {
  ColorI saved;
  dglGetBitmapModulation(&saved);
  const bool side = sideways(mTabPosition);
  // Being active wins over being under the pointer, so the active tab looks the same with the
  // pointer on it.
  const S32 state = page == mActivePage ? 0 : page == mHoverPage ? 2 : 1;
  if (mHasTexture && S32(mProfile->mBitmapArrayRects.size()) >= 20) {
    static const S32 kGroups[3] = {1, 2, 3};  // active, other, under the pointer
    // Side tabs use the three groups after those for top and bottom tabs: a side tab under the
    // pointer has state 2 and takes group 3 + 3 = 6.
    renderFixedBitmapBordersFilled(rect, kGroups[state] + (side ? 3 : 0), mProfile);
  } else {
    const ColorI& fill = state == 0   ? mProfile->mFillColor
                         : state == 2 ? mProfile->mFillColorHL
                                      : mProfile->mFillColorNA;
    dglDrawRectFill(rect, fill);
  }
  guiSetModulation(mProfile->mFontColors[0]);
  renderJustifiedTextRot(rect.point, rect.extent, page->getText(), side ? -90.0f : 0.0f);
  dglSetBitmapModulation(ColorF{saved.red / 255.0f, saved.green / 255.0f, saved.blue / 255.0f,
                                saved.alpha / 255.0f});
}

void GuiTabBookCtrl::renderJustifiedTextRot(Point2I offset, Point2I extent, const char* text,
                                            F32 rot) {
  GFont* font = mProfile ? (GFont*)mProfile->mFont : nullptr;
  if (!font || !text)
    return;
  offset += mProfile->mTextOffset;
  const S32 tw = S32(font->getStrWidth(text));
  const S32 fh = S32(font->getHeight());
  const S32 justify = mProfile->mAlignment;
  S32 x, y;
  if (!sideways(mTabPosition)) {
    const S32 room = extent.x;
    x = justify == kJustifyRight    ? room - tw
        : justify == kJustifyCenter ? (room - tw) / 2
                                                      : 0;
    // A text longer than the tab starts at its beginning: with a room of 60 and a text 90 wide,
    // right alignment would give -30 and hide the first letters.
    if (tw > room)
      x = 0;
    y = (extent.y - fh) / 2;
  } else {
    const S32 room = extent.y;
    y = justify == kJustifyRight    ? room - tw
        : justify == kJustifyCenter ? (room - tw) / 2
                                                      : 0;
    if (tw > room)
      y = 0;
    // The text is turned and runs down the tab, so its line height extends to the left of the
    // starting point, and fh is added to centre it. In a tab 20 wide with a font 14 high, x is 3 +
    // 14 = 17 and the text covers 3 to 17.
    x = (extent.x - fh) / 2 + fh;
  }
  dglDrawText(font, offset + Point2I(x, y), text, mProfile->mFontColors, 9, rot);
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiTabBookCtrl, addPage, void, 2, 2, "") { object->addNewPage(); }
// Text that is not a number converts to 0 and so selects the first page.
ConsoleMethod(GuiTabBookCtrl, selectPage, void, 3, 3, "") { object->selectPage(dAtoi(argv[2])); }
