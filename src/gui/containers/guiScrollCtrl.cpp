// The scroll container: sizes and placement, scrolling, the pointer, keys and wheel, the timed
// repeat and the bars' drawing.
#include "gui/containers/guiScrollCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "gui/guiDefaultControlRender.h"
#include "math/mathTypes.h"
#include "platform/platform.h"

// Shows a window onto a larger first child and moves the children under it as the user scrolls.
// computeSizes is the hub: waking, resizing, adding a child or a child's own resize leads there,
// and it settles the content area, decides which bars appear, pulls the children back into range
// and then places the arrows, tracks and thumbs. Arrow and page presses, keys, the wheel and the
// timed repeat are turned into a Region for scrollByRegion, while a thumb drag computes its own
// target; both end in scrollTo. mScrollPosition and mChildPos describe the same state from two
// sides and must change together.
IMPLEMENT_CONOBJECT(GuiScrollCtrl);

namespace {

const EnumTable::Enums kScrollBarEnums[] = {{GuiScrollCtrl::ScrollBarAlwaysOn, "alwaysOn"},
                                            {GuiScrollCtrl::ScrollBarAlwaysOff, "alwaysOff"},
                                            {GuiScrollCtrl::ScrollBarDynamic, "dynamic"}};
const EnumTable gScrollBarTable(3, kScrollBarEnums);

// Key codes and modifier bits of the events.
enum : U8 { KeyPageDown = 11, KeyPageUp = 12, KeyLeft = 15, KeyUp = 16, KeyRight = 17,
            KeyDown = 18 };
// Two bits, 0x04 and 0x08; the wheel code accepts either one.
enum : U8 { ModifierCtrl = 0x0C };

// Sums and products are formed in 64 bits and brought back here, so 2147483647 + 10 gives
// 2147483647 instead of wrapping to a negative number. The lower limit is written as a subtraction
// because 2147483648 does not fit an int literal.
S32 clampToS32(S64 v) {
  return v < S64(-2147483647 - 1) ? -2147483647 - 1 : v > S64(2147483647) ? 2147483647 : S32(v);
}

}  // namespace

GuiScrollCtrl::GuiScrollCtrl() { mBounds.extent.set(200, 200); }

GuiScrollCtrl::~GuiScrollCtrl() { mTextureHandle = TextureHandle(); }

void GuiScrollCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiScrollCtrl C;
  addField("willFirstRespond", TypeBool, Offset(mWillFirstRespond, C));
  addField("hScrollBar", TypeEnum, Offset(mForceHScrollBar, C), 1, &gScrollBarTable);
  addField("vScrollBar", TypeEnum, Offset(mForceVScrollBar, C), 1, &gScrollBarTable);
  addField("constantThumbHeight", TypeBool, Offset(mUseConstantHeightThumb, C));
  addField("childMargin", TypePoint2I, Offset(mChildMargin, C));
}

// ---- Life cycle and sizes ------------------------------------------------------------------------

bool GuiScrollCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  mTextureHandle = mProfile->mTextureHandle;
  if (mTextureHandle.isValid())
    mTextureHandle.setFilterNearest();
  // mBitmapBounds points into the profile's own array rather than a copy, so it is held only while
  // the control is awake. With 13 pieces, for example, the thumb and arrow lengths are read but
  // the bar thickness keeps its earlier value.
  mBitmapCount = mProfile->constructBitmapArray();
  mBitmapBounds = mBitmapCount > 0 ? mProfile->mBitmapArrayRects.address() : nullptr;
  // Each metric reads its own pieces and keeps its value while they are missing.
  if (mBitmapCount > 12)
    mBaseThumbSize = mBitmapBounds[6].extent.y + mBitmapBounds[12].extent.y;
  if (mBitmapCount > 15)
    mScrollBarThickness = mBitmapBounds[15].extent.x;
  if (mBitmapCount > 0)
    mScrollBarArrowBtnLength = mBitmapBounds[0].extent.y;
  // Has to follow the metrics above, since the bar rectangles and thumbs are built from them.
  computeSizes();
  return true;
}

void GuiScrollCtrl::onSleep() {
  Parent::onSleep();
  mTextureHandle = TextureHandle();
  // Pointer and count are cleared together so that nothing indexes the profile's array after
  // sleep.
  mBitmapBounds = nullptr;
  mBitmapCount = 0;
}

bool GuiScrollCtrl::becomeFirstResponder() {
  setUpdate();
  return mWillFirstRespond;
}

bool GuiScrollCtrl::loseFirstResponder() {
  setUpdate();
  return true;
}

void GuiScrollCtrl::addObject(SimObject* object) {
  Parent::addObject(object);
  // Runs after the parent has stored the object, because the measuring reads the first child from
  // the list.
  computeSizes();
}

void GuiScrollCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  Parent::resize(newPosition, newExtent);
  computeSizes();
}

void GuiScrollCtrl::childResized(GuiControl* child) {
  Parent::childResized(child);
  computeSizes();
}

// Only the first child counts as the content; further children are moved along with it but never
// measured. On an empty control the old extent and position stay in place and the caller skips its
// layout.
bool GuiScrollCtrl::calcChildExtents() {
  if (!size())
    return false;
  GuiControl* child = static_cast<GuiControl*>(front());
  mChildExt = child->getExtent();
  mChildPos = child->getPosition();
  return true;
}

// Order matters throughout: the bars take their room from the content area, the children are then
// shifted to fit that area, and the scroll position is read off the shifted child. A new step that
// changes mContentExtent belongs before the shift.
void GuiScrollCtrl::computeSizes() {
  const S32 b = borderThickness();
  const S32 t = mScrollBarThickness;
  mContentOrigin.set(b + mChildMargin.x, b + mChildMargin.y);
  mContentExtent.set(mBounds.extent.x - 2 * mChildMargin.x - 2 * b,
                     mBounds.extent.y - 2 * mChildMargin.y - 2 * b);
  mHBarEnabled = mVBarEnabled = false;
  mHasVScrollBar = mForceVScrollBar == ScrollBarAlwaysOn;
  mHasHScrollBar = mForceHScrollBar == ScrollBarAlwaysOn;
  setUpdate();

  if (calcChildExtents()) {
    if (mHasVScrollBar)
      mContentExtent.x -= t;
    if (mHasHScrollBar)
      mContentExtent.y -= t;
    // The dynamic cascade: h, then v, then h again once v took its width.
    if (mChildExt.x > mContentExtent.x && mForceHScrollBar == ScrollBarDynamic) {
      mHasHScrollBar = true;
      mContentExtent.y -= t;
    }
    if (mChildExt.y > mContentExtent.y && mForceVScrollBar == ScrollBarDynamic) {
      mHasVScrollBar = true;
      mContentExtent.x -= t;
      // Example with a content area of 198 x 198, bars 16 thick and a child of 190 x 300: the
      // width fits at first, the vertical bar then cuts it to 182, and 190 no longer fits, so the
      // horizontal bar appears too and the height also drops to 182.
      if (mChildExt.x > mContentExtent.x && !mHasHScrollBar &&
          mForceHScrollBar == ScrollBarDynamic) {
        mHasHScrollBar = true;
        mContentExtent.y -= t;
      }
    }

    // The child never starts right of (below) the content origin, and its far edge is pulled
    // back to the content's far edge while there is room.
    Point2I d(0, 0);
    for (S32 axis = 0; axis < 2; axis++) {
      const S32 origin = axis ? mContentOrigin.y : mContentOrigin.x;
      const S32 content = axis ? mContentExtent.y : mContentExtent.x;
      const S32 pos = axis ? mChildPos.y : mChildPos.x;
      const S32 ext = axis ? mChildExt.y : mChildExt.x;
      S32 delta = 0;
      // Example with origin 1 and content 182: a child 300 long at -150 ends at 150, short of 183,
      // so it moves by 33 to -117. A child 100 long at -20 could move by 103, but the second limit
      // stops it after 21, at the origin.
      if (pos > origin)
        delta = origin - pos;
      else if (S64(pos) + ext < S64(origin) + content)
        delta = clampToS32(getMin(S64(origin) + content - (S64(pos) + ext), S64(origin) - pos));
      (axis ? d.y : d.x) = delta;
    }
    if (d.x || d.y) {
      // The other children receive the same shift as the first, which keeps their places relative
      // to it.
      for (U32 i = 0; i < size(); i++) {
        GuiControl* c = static_cast<GuiControl*>((*this)[i]);
        c->setPositionDirect(c->getPosition() + d);
      }
      mChildPos += d;
    }
    // Enabled means the child overflows, which is separate from whether a bar is shown. A bar
    // forced on can be disabled, and an axis whose bar is forced off can still be scrolled by keys
    // or wheel.
    mHBarEnabled = mChildExt.x > mContentExtent.x;
    mVBarEnabled = mChildExt.y > mContentExtent.y;
    mScrollPosition = mContentOrigin - mChildPos;
  }
  // The thumbs are placed on the tracks, so the track rectangles have to be current first.
  calcScrollRects();
  calcThumbs();
}

// Example for a 200 x 200 control with border 1, thickness and arrow length 16 and both bars: the
// horizontal row starts at y 182, its right arrow at x 167, and its track covers 150 pixels from
// 17. The down arrow starts at y 166, leaving a vertical track of 149. Rectangles of an absent bar
// are not updated.
void GuiScrollCtrl::calcScrollRects() {
  const S32 b = borderThickness();
  const S32 t = mScrollBarThickness;
  const S32 l = mScrollBarArrowBtnLength;
  const S32 w = mBounds.extent.x, h = mBounds.extent.y;
  if (mHasHScrollBar) {
    // The horizontal bar's row lies one pixel above the bottom border.
    const S32 y = h - b - t - 1;
    mLeftArrowRect.set(b, y, l, t);
    mRightArrowRect.set(w - b - (mHasVScrollBar ? t : 0) - l, y, l, t);
    mHTrackRect.set(b + l, y, mRightArrowRect.point.x - b - l, t);
  }
  if (mHasVScrollBar) {
    const S32 x = w - b - t;
    mUpArrowRect.set(x, b, t, l);
    // The extra pixel matches the gap under the horizontal bar, so the down arrow ends exactly
    // where that bar's row begins.
    mDownArrowRect.set(x, h - b - l - (mHasHScrollBar ? t + 1 : 0), t, l);
    mVTrackRect.set(x, b + l, t, mDownArrowRect.point.y - b - l);
  }
}

void GuiScrollCtrl::thumbFor(S32 troughStart, S32 troughLength, S32 content, S32 child,
                             S32 scroll, S32* length, S32* position) const {
  // The thumb takes the share of the trough that the content area has of the child, but no less
  // than mBaseThumbSize. A trough of 149 from 17, content 182 and child 300 give a length of 90;
  // at the largest scroll, 118, the position is 17 + 118 * 59 / 118 = 76, so the thumb ends at
  // 166, the trough's end. Past the test below, the divisor travelChild is above zero.
  const S64 travelChild = S64(child) - content;
  S64 len = mBaseThumbSize;
  if (!mUseConstantHeightThumb && child > 0 && content > 0)
    len = getMax(len, S64(troughLength) * content / child);
  // No room for a thumb, or nothing to scroll: the thumb fills the trough from its start.
  if (troughLength <= 0 || troughLength < mBaseThumbSize || content <= 0 || travelChild <= 0 ||
      len >= troughLength) {
    *length = getMax(troughLength, 0);
    *position = troughStart;
    return;
  }
  *length = S32(len);
  *position = clampToS32(troughStart + S64(scroll) * (troughLength - len) / travelChild);
}

// An axis that cannot scroll keeps its former thumb values; drawing and hit testing leave out the
// thumb of a disabled axis.
void GuiScrollCtrl::calcThumbs() {
  if (mHBarEnabled)
    thumbFor(mHTrackRect.point.x, mHTrackRect.extent.x, mContentExtent.x, mChildExt.x,
             mScrollPosition.x, &mHThumbSize, &mHThumbPos);
  if (mVBarEnabled)
    thumbFor(mVTrackRect.point.y, mVTrackRect.extent.y, mContentExtent.y, mChildExt.y,
             mScrollPosition.y, &mVThumbSize, &mVThumbPos);
}

// ---- Scrolling -----------------------------------------------------------------------------------

void GuiScrollCtrl::scrollTo(S32 x, S32 y) {
  if (!size())
    return;
  setUpdate();
  // The floor of 0 is applied last, so a child smaller than the content area, whose upper limit is
  // negative, ends at 0. With child 300 and content 182 the limit is 118.
  x = getMax(getMin(x, clampToS32(S64(mChildExt.x) - mContentExtent.x)), 0);
  y = getMax(getMin(y, clampToS32(S64(mChildExt.y) - mContentExtent.y)), 0);
  // The difference is taken from the clamped target, so a request beyond the end moves the
  // children only as far as the scroll position really changes. They move against the scroll
  // direction.
  const Point2I d(x - mScrollPosition.x, y - mScrollPosition.y);
  mScrollPosition.set(x, y);
  mChildPos -= d;
  for (U32 i = 0; i < size(); i++) {
    GuiControl* c = static_cast<GuiControl*>((*this)[i]);
    c->setPositionDirect(c->getPosition() - d);
  }
  calcThumbs();
}

void GuiScrollCtrl::scrollDelta(S32 dx, S32 dy) {
  scrollTo(clampToS32(S64(mScrollPosition.x) + dx), clampToS32(S64(mScrollPosition.y) + dy));
}

void GuiScrollCtrl::scrollRectVisible(RectI rect) {
  // An oversized rectangle is cut to the view so that its start ends up visible. With scroll 50
  // and view 182, one from 60 to 300 is cut to end at 242 and scrolls to 60; uncut it would scroll
  // to 118 and hide its start.
  if (rect.extent.x > mContentExtent.x)
    rect.extent.x = mContentExtent.x;
  if (rect.extent.y > mContentExtent.y)
    rect.extent.y = mContentExtent.y;
  S64 d[2] = {0, 0};
  for (S32 axis = 0; axis < 2; axis++) {
    const S64 start = axis ? rect.point.y : rect.point.x;
    const S64 len = axis ? rect.extent.y : rect.extent.x;
    const S64 scroll = axis ? mScrollPosition.y : mScrollPosition.x;
    const S64 view = axis ? mContentExtent.y : mContentExtent.x;
    // Scrolls by the least that brings the rectangle in: with scroll 50 and view 182, a rectangle
    // from 240 to 260 passes the far edge 232 by 28, so the scroll becomes 78.
    if (start < scroll)
      d[axis] = start - scroll;
    else if (start + len > scroll + view)
      d[axis] = (start + len) - (scroll + view);
  }
  if (!d[0] && !d[1])
    return;
  scrollTo(clampToS32(mScrollPosition.x + d[0]), clampToS32(mScrollPosition.y + d[1]));
}

void GuiScrollCtrl::scrollByRegion(Region region) {
  setUpdate();
  if (!size())
    return;
  U32 rowHeight = 0, columnWidth = 0;
  // The first child decides how far an arrow step goes, so the step can follow its rows and
  // columns.
  static_cast<GuiControl*>(front())->getScrollLineSizes(&rowHeight, &columnWidth);
  // The steps are unsigned: a step at least the view's length pages by one pixel.
  const S64 pageHeight = rowHeight < U32(mContentExtent.y) ? S64(mContentExtent.y) - rowHeight : 1;
  const S64 pageWidth = columnWidth < U32(mContentExtent.x) ? S64(mContentExtent.x) - columnWidth : 1;
  const S64 x = mScrollPosition.x, y = mScrollPosition.y;
  if (mVBarEnabled) {
    // Thumb regions and None match no case here or below, so passing them in scrolls nothing.
    switch (region) {
      case UpPage: scrollTo(S32(x), clampToS32(y - pageHeight)); break;
      case DownPage: scrollTo(S32(x), clampToS32(y + pageHeight)); break;
      case UpArrow: scrollTo(S32(x), clampToS32(y - S64(rowHeight))); break;
      case DownArrow: scrollTo(S32(x), clampToS32(y + S64(rowHeight))); break;
      default: break;
    }
  }
  if (mHBarEnabled) {
    switch (region) {
      case LeftPage: scrollTo(clampToS32(x - pageWidth), mScrollPosition.y); break;
      case RightPage: scrollTo(clampToS32(x + pageWidth), mScrollPosition.y); break;
      case LeftArrow: scrollTo(clampToS32(x - S64(columnWidth)), mScrollPosition.y); break;
      case RightArrow: scrollTo(clampToS32(x + S64(columnWidth)), mScrollPosition.y); break;
      default: break;
    }
  }
}

// The part of one scroll bar under `pt`, `along` being its coordinate along the bar: an arrow,
// the thumb (at `thumbPos`, `thumbSize` long) or the page before or after it on the track; None
// off the bar. `parts` names the back arrow, forward arrow, back page, thumb and forward page.
static GuiScrollCtrl::Region barRegion(const Point2I& pt, S32 along, const RectI& backArrow,
                                       const RectI& forwardArrow, const RectI& track,
                                       S32 thumbPos, S32 thumbSize,
                                       const GuiScrollCtrl::Region (&parts)[5]) {
  if (backArrow.pointInRect(pt))
    return parts[0];
  if (forwardArrow.pointInRect(pt))
    return parts[1];
  if (!track.pointInRect(pt))
    return GuiScrollCtrl::None;
  // The thumb's range includes its start and excludes its end: at 17 with length 90 it covers 17
  // to 106, and 107 already belongs to the forward page.
  if (along < thumbPos)
    return parts[2];
  if (S64(along) < S64(thumbPos) + thumbSize)
    return parts[3];
  return parts[4];
}

GuiScrollCtrl::Region GuiScrollCtrl::findHitRegion(const Point2I& pt) {
  // The order of the entries must match the indexes barRegion returns: back arrow, forward arrow,
  // back page, thumb, forward page.
  static const Region kVertical[5] = {UpArrow, DownArrow, UpPage, VertThumb, DownPage};
  static const Region kHorizontal[5] = {LeftArrow, RightArrow, LeftPage, HorizThumb, RightPage};
  // A bar has to be both shown and enabled to be hit, so a forced bar with nothing to scroll
  // yields None.
  if (mVBarEnabled && mHasVScrollBar) {
    const Region r = barRegion(pt, pt.y, mUpArrowRect, mDownArrowRect, mVTrackRect, mVThumbPos,
                               mVThumbSize, kVertical);
    if (r != None)
      return r;
  }
  if (mHBarEnabled && mHasHScrollBar)
    return barRegion(pt, pt.x, mLeftArrowRect, mRightArrowRect, mHTrackRect, mHThumbPos,
                     mHThumbSize, kHorizontal);
  return None;
}

GuiControl* GuiScrollCtrl::findHitControl(const Point2I& pt, S32 initialLayer) {
  const S32 b = borderThickness();
  const S32 t = mScrollBarThickness;
  // The border and the bar strips belong to this control. The content child usually extends
  // beneath them when it overflows, and would otherwise take the clicks meant for the bars.
  if (pt.x < b || pt.y < b || pt.x >= mBounds.extent.x - b - (mHasVScrollBar ? t : 0) ||
      pt.y >= mBounds.extent.y - b - (mHasHScrollBar ? t : 0))
    return this;
  return Parent::findHitControl(pt, initialLayer);
}

// ---- Pointer, repeat, wheel, keys ----------------------------------------------------------------

void GuiScrollCtrl::onMouseDown(const GuiEvent& event) {
  mouseLock();
  setUpdate();
  const Point2I local = globalToLocalCoord(event.mousePoint);
  mHitRegion = findHitRegion(local);
  mDepressed = true;
  // A time in the future holds back the repeat: onPreRender sees a negative difference for the
  // first 500 ms, so an arrow repeats after 521 ms at the earliest and a page after 701 ms.
  mLastUpdated = Platform::getVirtualMilliseconds() + 500;
  scrollByRegion(mHitRegion);
  if (mHitRegion == VertThumb) {
    mChildRelPosAnchor = mScrollPosition;
    // Remembers where on the thumb the press landed, so the thumb does not jump to the pointer. A
    // press at 60 on a thumb at 17 stores 43, and a drag to 70 then asks for thumb position 27.
    mThumbMouseDelta = local.y - mVThumbPos;
  } else if (mHitRegion == HorizThumb) {
    mChildRelPosAnchor = mScrollPosition;
    mThumbMouseDelta = local.x - mHThumbPos;
  }
}

// Inverts thumbFor's mapping. With the trough at 17, 149 long, a thumb of 90, content 182 and
// child 300, thumb position 27 gives 10 * 118 / 59 = 20. Positions outside the trough give values
// out of range, which scrollTo clamps.
S32 GuiScrollCtrl::scrollFromThumb(S32 thumbPos, S32 troughStart, S32 troughLength,
                                   S32 thumbLength, S32 content, S32 child, S32 fallback) const {
  const S64 travel = S64(troughLength) - thumbLength;
  if (travel <= 0)
    return fallback;  // the thumb fills its trough: nowhere to drag it
  return clampToS32((S64(thumbPos) - troughStart) * (S64(child) - content) / travel);
}

void GuiScrollCtrl::onMouseDragged(const GuiEvent& event) {
  const Point2I local = globalToLocalCoord(event.mousePoint);
  setUpdate();
  if (mHitRegion != VertThumb && mHitRegion != HorizThumb) {
    // Leaving the pressed arrow or page pauses the repeat and its pressed look; coming back onto
    // the same part resumes both.
    mDepressed = findHitRegion(local) == mHitRegion;
    return;
  }
  const S32 tol = mScrollBarDragTolerance;
  const RectI& trough = mHitRegion == VertThumb ? mVTrackRect : mHTrackRect;
  // The track grown by the tolerance on its four sides, compared in 64 bits so that the sums
  // cannot wrap.
  const bool near = S64(local.x) >= S64(trough.point.x) - tol &&
                    S64(local.x) <= S64(trough.point.x) + trough.extent.x + tol - 1 &&
                    S64(local.y) >= S64(trough.point.y) - tol &&
                    S64(local.y) <= S64(trough.point.y) + trough.extent.y + tol - 1;
  if (!near) {
    // Too far from the bar: the content goes back to where the drag began.
    scrollTo(mChildRelPosAnchor.x, mChildRelPosAnchor.y);
    // The region and grab offset are kept, so moving back near the bar picks the drag up again.
    return;
  }
  if (mHitRegion == VertThumb) {
    const S32 newPos = clampToS32(S64(local.y) - mThumbMouseDelta);
    // One thumb pixel can stand for several scroll positions. With 118 positions over 59 pixels,
    // scroll 21 also shows the thumb at 27, and recomputing from 27 would snap it to 20 although
    // the pointer had not moved.
    if (newPos == mVThumbPos)
      return;
    scrollTo(mChildRelPosAnchor.x,
             scrollFromThumb(newPos, trough.point.y, trough.extent.y, mVThumbSize,
                             mContentExtent.y, mChildExt.y, mScrollPosition.y));
  } else {
    const S32 newPos = clampToS32(S64(local.x) - mThumbMouseDelta);
    if (newPos == mHThumbPos)
      return;
    scrollTo(scrollFromThumb(newPos, trough.point.x, trough.extent.x, mHThumbSize,
                             mContentExtent.x, mChildExt.x, mScrollPosition.x),
             mChildRelPosAnchor.y);
  }
}

void GuiScrollCtrl::onMouseUp(const GuiEvent&) {
  mouseUnlock();
  setUpdate();
  // Clearing both the region and the flag ends the repeat and the drag.
  mHitRegion = None;
  mDepressed = false;
}

void GuiScrollCtrl::onPreRender() {
  Parent::onPreRender();
  // This test and the one for the wait depend on the order of the Region values: arrows up to
  // RightArrow, then pages up to RightPage.
  if (!mDepressed || mHitRegion > RightPage)
    return;
  const U32 now = Platform::getVirtualMilliseconds();
  const S32 wait = mHitRegion <= RightArrow ? 20 : 200;
  // The unsigned difference is read as signed, which is what lets the start time set by
  // onMouseDown lie in the future.
  const S32 since = S32(now - mLastUpdated);
  if (since > 0 && since > wait) {
    // Restarting from now means a late frame produces one step, not a burst for the time missed.
    mLastUpdated = now;
    scrollByRegion(mHitRegion);
  }
}

bool GuiScrollCtrl::wheel(const GuiEvent& event, bool up) {
  if (!isAwake() || !isVisible())
    return false;
  const Point2I before = mChildPos;
  const bool page = (event.modifier & ModifierCtrl) != 0;
  scrollByRegion(up ? (page ? UpPage : UpArrow) : (page ? DownPage : DownArrow));
  // The content has moved under a pointer that stayed still, so the children are told of a move.
  // Their handlers may delete siblings, hence the snapshot and the null test.
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++)
    if (GuiControl* c = children.get(i))
      c->onMouseMove(event);
  // Nothing moved: the wheel goes outwards, so nested scroll controls hand it on.
  GuiControl* parent = getParent();
  // A control already at its end clamps to the same place, so mChildPos is unchanged and the
  // parent gets the event. Without a parent the event counts as handled.
  if (parent && mChildPos == before)
    return up ? parent->onMouseWheelUp(event) : parent->onMouseWheelDown(event);
  return true;
}

bool GuiScrollCtrl::onMouseWheelUp(const GuiEvent& event) { return wheel(event, true); }
bool GuiScrollCtrl::onMouseWheelDown(const GuiEvent& event) { return wheel(event, false); }

bool GuiScrollCtrl::onKeyDown(const GuiEvent& event) {
  // Keys are taken only when the control may become first responder. Unlike the wheel, a key
  // counts as handled even when the content cannot move further.
  if (mWillFirstRespond) {
    switch (event.keyCode) {
      case KeyLeft: scrollByRegion(LeftArrow); return true;
      case KeyRight: scrollByRegion(RightArrow); return true;
      case KeyUp: scrollByRegion(UpArrow); return true;
      case KeyDown: scrollByRegion(DownArrow); return true;
      case KeyPageUp: scrollByRegion(UpPage); return true;
      case KeyPageDown: scrollByRegion(DownPage); return true;
      default: break;
    }
  }
  return Parent::onKeyDown(event);
}

// ---- Drawing -------------------------------------------------------------------------------------

void GuiScrollCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const RectI r(offset, mBounds.extent);
  if (mProfile->mOpaque)
    dglDrawRectFill(r, mProfile->mFillColor);
  if (mProfile->mBorder)
    renderFilledBorder(r, mProfile->mBorderColor, mProfile->mFillColor);
  if (mHasVScrollBar)
    drawVScrollBar(offset);
  if (mHasHScrollBar)
    drawHScrollBar(offset);
  if (mHasVScrollBar && mHasHScrollBar)
    drawScrollCorner(offset);

  // Children are drawn last and clipped to the content area within updateRect, so an overflowing
  // child does not paint over the bars drawn before it.
  RectI content(mContentOrigin + offset, mContentExtent);
  if (content.intersect(updateRect))
    renderChildControls(offset, content);
}

void GuiScrollCtrl::drawBorder(const Point2I&, bool) {}

void GuiScrollCtrl::drawVScrollBar(const Point2I& offset) { drawScrollBar(offset, true); }

void GuiScrollCtrl::drawHScrollBar(const Point2I& offset) { drawScrollBar(offset, false); }

// The bar's pieces, the horizontal bar's 18 after the vertical bar's: back arrow 0-2 and forward
// arrow 3-5 (normal, pressed, disabled), the thumb's start 6-7, middle 9-10 and end 12-13
// (normal, pressed) and the track 15-17 (normal, pressed, disabled). Drawn from the back arrow
// forward; the vertical back arrow advances by the button length, the horizontal one by its
// piece's width.
void GuiScrollCtrl::drawScrollBar(const Point2I& offset, bool vertical) {
  if (!hasPieces())
    return;
  // Moving the base by 18 lets one set of piece indexes serve both bars.
  const RectI* b = mBitmapBounds + (vertical ? 0 : 18);
  TextureObject* tex = mTextureHandle.getObject();
  dglClearBitmapModulation();
  // The flag is tested as well as the region, so a part the pointer has slid off is drawn
  // unpressed while the button is still down.
  const auto pressed = [&](Region r) { return mDepressed && mHitRegion == r; };
  // The coordinate along the bar, and the cross extent kept when a piece is stretched.
  const auto along = [vertical](Point2I& p) -> S32& { return vertical ? p.y : p.x; };
  const auto at = [vertical](const Point2I& p) { return vertical ? p.y : p.x; };
  const bool enabled = vertical ? mVBarEnabled : mHBarEnabled;
  const S32 thumbPos = vertical ? mVThumbPos : mHThumbPos;
  const S32 thumbSize = vertical ? mVThumbSize : mHThumbSize;
  const RectI& track = vertical ? mVTrackRect : mHTrackRect;
  Point2I pos = offset + (vertical ? mUpArrowRect : mLeftArrowRect).point;
  // Stretches a piece from the running position to end. The position moves to end even when
  // nothing is drawn, so the next piece starts at the requested place.
  const auto stretchTo = [&](S32 piece, S32 end) {
    if (end > at(pos)) {
      Point2I extent = b[piece].extent;
      along(extent) = end - at(pos);
      dglDrawBitmapStretchSR(tex, RectI(pos, extent), b[piece]);
    }
    along(pos) = end;
  };

  S32 piece = !enabled ? 2 : pressed(vertical ? UpArrow : LeftArrow) ? 1 : 0;
  dglDrawBitmapSR(tex, pos, b[piece]);
  along(pos) += vertical ? mScrollBarArrowBtnLength : b[piece].extent.x;

  const S32 forwardArrow = at((vertical ? mDownArrowRect : mRightArrowRect).point);
  // A disabled bar has no thumb, so its track runs in one piece to the forward arrow.
  stretchTo(!enabled ? 17 : pressed(vertical ? UpPage : LeftPage) ? 16 : 15,
            at(offset) + (enabled ? thumbPos : forwardArrow));

  if (enabled) {
    const S32 t = pressed(vertical ? VertThumb : HorizThumb) ? 1 : 0;
    dglDrawBitmapSR(tex, pos, b[6 + t]);
    along(pos) += at(b[6 + t].extent);
    // The middle stops where the end piece has to begin: a thumb at 17, 90 long, with an end piece
    // of 5 gives 102, and one pixel more while pressed.
    stretchTo(9 + t, at(offset) + thumbPos + thumbSize - at(b[12].extent) + t);
    dglDrawBitmapSR(tex, pos, b[12 + t]);
    along(pos) += at(b[12 + t].extent);
    stretchTo(pressed(vertical ? DownPage : RightPage) ? 16 : 15,
              at(offset) + at(track.point) + at(track.extent) - 1);
  }

  piece = !enabled ? 5 : pressed(vertical ? DownArrow : RightArrow) ? 4 : 3;
  dglDrawBitmapSR(tex, pos, b[piece]);
}

void GuiScrollCtrl::drawScrollCorner(const Point2I& offset) {
  if (!hasPieces())
    return;
  dglClearBitmapModulation();
  // Piece 36 follows the two sets of 18. The right arrow already stops short of the vertical bar,
  // so its far edge is the corner's left side.
  dglDrawBitmapSR(mTextureHandle.getObject(),
                  offset + Point2I(mRightArrowRect.point.x + mRightArrowRect.extent.x,
                                   mRightArrowRect.point.y),
                  mBitmapBounds[36]);
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiScrollCtrl, scrollToTop, void, 2, 2, "") { object->scrollTo(0, 0); }
// The huge value relies on the clamp in scrollTo to land on the last position; the horizontal
// scroll goes back to 0 as well.
ConsoleMethod(GuiScrollCtrl, scrollToBottom, void, 2, 2, "") { object->scrollTo(0, 2147483647); }
ConsoleMethod(GuiScrollCtrl, setScrollPosition, void, 4, 4, "") {
  object->scrollTo(dAtoi(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(GuiScrollCtrl, getScrollPositionX, S32, 2, 2, "") {
  return object->getChildRelPos().x;
}
ConsoleMethod(GuiScrollCtrl, getScrollPositionY, S32, 2, 2, "") {
  return object->getChildRelPos().y;
}
