// The window: fields, wake, buttons, the press / drag / release of moving, resizing, maximising,
// minimising and closing, Ctrl+Tab, drawing and the cursor.
#include "gui/containers/guiWindowCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/containers/guiContainers_local.h"
#include "gui/guiCanvas.h"
#include "math/mathTypes.h"
#include "platform/platform.h"

// A titled window that can be moved, resized, maximised, minimised to a tile at the bottom of its
// parent, and closed by running a script command. onWake takes the piece rectangles from the
// profile, and the title height, resize bands, button places and drawing depend on them.
// onMouseDown decides what a press means and stores the starting bounds, onMouseDragged works from
// those bounds, and onMouseUp clears the press state and carries out a button click. Maximising
// and minimising switch each other off and share mStandardBounds, the bounds that a second click
// brings back.
IMPLEMENT_CONOBJECT(GuiWindowCtrl);

namespace {

enum : S32 { kJustifyLeft = 0, kJustifyRight = 1, kJustifyCenter = 2 };  // the profile's "justify"
// The highest piece index used is BorderBottomRight, 22, so an array needs at least 23 entries
// before it may be indexed.
enum : S32 { kPieces = 23 };
// Pieces of the bitmap array.
enum : S32 { BmpClose = 0, BmpMaximize = 3, BmpNormal = 6, BmpMinimize = 9, BmpTitleLeft = 12,
             // The title pieces come in two groups of three: 12 to 14 for a selected window and,
             // BmpOffset further on, 15 to 17 for the others. In each button group the piece after
             // the base one is the pressed look.
             BmpTitleRight = 13, BmpTitleMiddle = 14, BmpOffset = 3, BorderLeft = 18,
             BorderRight = 19, BorderBottomLeft = 20, BorderBottom = 21, BorderBottomRight = 22 };
// Tiles start at x = 2, 102, 202 and so on, so with a width of 98 two pixels stay free between
// neighbours.
enum : S32 { kTileWidth = 98, kTilePitch = 100 };

GuiCursor* findCursor(const char* name) {
  GuiCursor* c = nullptr;
  Sim::findObject(name, c);
  return c;
}

// `r` with one pixel cut off at each end of the stretched axis.
RectI narrowX(const RectI& r) { return RectI(r.point.x + 1, r.point.y, r.extent.x - 2, r.extent.y); }
RectI narrowY(const RectI& r) { return RectI(r.point.x, r.point.y + 1, r.extent.x, r.extent.y - 2); }

}  // namespace

GuiWindowCtrl::GuiWindowCtrl() {
  mCloseCommand = StringTable->insert("");
  mBounds.extent.set(100, 200);
  mActive = true;
}

GuiWindowCtrl::~GuiWindowCtrl() = default;

void GuiWindowCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiWindowCtrl C;
  addField("resizeWidth", TypeBool, Offset(mResizeWidth, C));
  addField("resizeHeight", TypeBool, Offset(mResizeHeight, C));
  addField("canMove", TypeBool, Offset(mCanMove, C));
  addField("canClose", TypeBool, Offset(mCanClose, C));
  addField("canMinimize", TypeBool, Offset(mCanMinimize, C));
  addField("canMaximize", TypeBool, Offset(mCanMaximize, C));
  addField("minSize", TypePoint2I, Offset(mMinSize, C));
  addField("closeCommand", TypeString, Offset(mCloseCommand, C));
}

// ---- Wake and layout -----------------------------------------------------------------------------

bool GuiWindowCtrl::onWake() {
  // The parent class must wake first, since PositionButtons does nothing until mAwake is set.
  if (!Parent::onWake())
    return false;
  mTextureHandle = mProfile->mTextureHandle;
  if (mProfile->constructBitmapArray() < kPieces) {
    // With too few pieces the pointer stays null, which is the state PositionButtons and onRender
    // test before they index the array.
    mBitmapBounds = nullptr;
    return false;
  }
  mTextureHandle = mProfile->mTextureHandle;
  // This points at the profile's own vector and is not owned here; onSleep drops it again.
  mBitmapBounds = &mProfile->mBitmapArrayRects;
  // The other measures follow from the close piece: if it is 16 pixels high, the title is 20 high
  // and both resize bands are 10 wide.
  mTitleHeight = (*mBitmapBounds)[BmpClose].extent.y + 4;
  mResizeRightWidth = mTitleHeight / 2;
  mResizeBottomHeight = mTitleHeight / 2;
  PositionButtons();
  // The index is the number of earlier sibling windows that have a first responder; a window
  // without a parent or without a first responder of its own keeps -1.
  mTabIndex = -1;
  GuiControl* parent = getParent();
  if (parent && mFirstResponder) {
    mTabIndex = 0;
    for (U32 i = 0; i < parent->size(); i++) {
      GuiWindowCtrl* w = dynamic_cast<GuiWindowCtrl*>((*parent)[i]);
      if (w == this)
        break;
      if (w && w->mFirstResponder)
        mTabIndex++;
    }
  }
  return true;
}

void GuiWindowCtrl::onSleep() {
  mTextureHandle = TextureHandle();
  mBitmapBounds = nullptr;
  Parent::onSleep();
}

// Called after every change of size and on waking. All three buttons take the size of the close
// piece and are stored in window coordinates, ready for the hit tests and for drawing.
void GuiWindowCtrl::PositionButtons() {
  if (!mAwake || !mBitmapBounds)
    return;
  const Point2I size = (*mBitmapBounds)[BmpClose].extent;
  const S32 w = size.x, y = mProfile->mTextOffset.y;
  // A left-aligned title leaves the right end free, so the buttons run leftwards from there. With
  // a window 200 wide, buttons 16 wide and a text offset of 4, close lands at x = 180, maximise at
  // 162 and minimise at 144. For other alignments they start at the left: close at 4, minimise at
  // 22, maximise at 40.
  if (mProfile->mAlignment == kJustifyLeft) {
    const S32 x = mBounds.extent.x - w - mProfile->mTextOffset.x;
    mCloseButton = RectI(x, y, w, size.y);
    mMaximizeButton = RectI(x - (w + 2), y, w, size.y);
    mMinimizeButton = RectI(x - 2 * (w + 2), y, w, size.y);
  } else {
    const S32 x = mProfile->mTextOffset.x;
    mCloseButton = RectI(x, y, w, size.y);
    mMinimizeButton = RectI(x + (w + 2), y, w, size.y);
    mMaximizeButton = RectI(x + 2 * (w + 2), y, w, size.y);
  }
}

void GuiWindowCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  // The parent class's resize can lead to this window being deleted, so the members are touched
  // afterwards only if the guarded pointer still holds.
  SimObjectPtr<GuiWindowCtrl> self(this);
  Parent::resize(newPosition, newExtent);
  if (!self.isNull())
    PositionButtons();
}

GuiControl* GuiWindowCtrl::findHitControl(const Point2I& pt, S32 initialLayer) {
  // A minimised window takes every hit itself, because its children are not drawn and must not
  // receive clicks.
  if (mMinimized)
    return this;
  return Parent::findHitControl(pt, initialLayer);
}

void GuiWindowCtrl::selectWindow() {
  // Reordering and focusing can both run other code, hence the check between them that the window
  // still exists.
  SimObjectPtr<GuiWindowCtrl> self(this);
  if (GuiControl* parent = getParent())
    parent->reOrder(this);
  if (!self.isNull() && mFirstResponder)
    mFirstResponder->setFirstResponder();
}

// The index is written even when the result is false, so callers must test the result first. A
// hidden window does not count as minimised here.
bool GuiWindowCtrl::isMinimized(S32& index) {
  index = mMinimizeIndex;
  return mMinimized && mVisible;
}

// If even one cursor is missing, all five are looked up again, so cursors defined later are still
// picked up. The result is true only when all five exist.
bool GuiWindowCtrl::initCursors() {
  if (!mUpDownCursor || !mLeftRightCursor || !mDefaultCursor || !mNESWCursor || !mNWSECursor) {
    mUpDownCursor = findCursor("UpDownCursor");
    mLeftRightCursor = findCursor("LeftRightCursor");
    mDefaultCursor = findCursor("DefaultCursor");
    mNESWCursor = findCursor("NESWCursor");
    mNWSECursor = findCursor("NWSECursor");
  }
  return mUpDownCursor && mLeftRightCursor && mDefaultCursor && mNESWCursor && mNWSECursor;
}

// ---- Tabbing -------------------------------------------------------------------------------------

GuiControl* GuiWindowCtrl::findNextTabable(GuiControl* curResponder, bool firstCall) {
  return findNextTabableInside(curResponder, firstCall);
}

GuiControl* GuiWindowCtrl::findPrevTabable(GuiControl* curResponder, bool firstCall) {
  return findPrevTabableInside(curResponder, firstCall);
}

bool GuiWindowCtrl::onKeyDown(const GuiEvent& event) {
  // A hidden, inactive or sleeping window reports the key as handled, and neither the sibling
  // cycling nor the parent class sees it.
  if (!mVisible || !mActive || !mAwake)
    return true;
  if (GuiContainers::cycleSiblings(this, event))
    return true;
  return Parent::onKeyDown(event);
}

// ---- Pointer -------------------------------------------------------------------------------------

void GuiWindowCtrl::onMouseDown(const GuiEvent& event) {
  setUpdate();
  mOrigBounds = mBounds;
  mMouseDownPosition = event.mousePoint;
  // The local point is taken before selectWindow, which may delete the window.
  const Point2I p = globalToLocalCoord(event.mousePoint);
  SimObjectPtr<GuiWindowCtrl> self(this);
  selectWindow();
  if (self.isNull())
    return;
  // The title strip is tested first and the buttons before moving, so a press on an enabled button
  // never starts a move. A disabled button counts as plain title.
  if (p.y < mTitleHeight) {
    if (mCanClose && mCloseButton.pointInRect(p)) {
      mPressClose = true;
    } else if (mCanMaximize && mMaximizeButton.pointInRect(p)) {
      mPressMaximize = true;
    } else if (mCanMinimize && mMinimizeButton.pointInRect(p)) {
      mPressMinimize = true;
    } else {
      mMouseMovingWin = mCanMove;
      mMouseResizeWidth = false;
      mMouseResizeHeight = false;
    }
  } else {
    mMouseMovingWin = false;
    // Both bands can match at once, so a press in the bottom right corner resizes both axes.
    mMouseResizeWidth = mResizeWidth && p.x > mBounds.extent.x - mResizeRightWidth;
    mMouseResizeHeight = mResizeHeight && p.y > mBounds.extent.y - mResizeBottomHeight;
  }
  // The mouse is locked only when the window itself uses the press; otherwise the press goes on to
  // the child under the pointer.
  if (mMouseMovingWin || mMouseResizeWidth || mMouseResizeHeight || mPressClose ||
      mPressMaximize || mPressMinimize) {
    mouseLock();
  } else {
    GuiControl* hit = findHitControl(p, -1);
    if (hit && hit != this)
      hit->onMouseDown(event);
  }
}

void GuiWindowCtrl::onMouseDragged(const GuiEvent& event) {
  GuiCanvas* root = getRoot();
  if (!root)
    return;
  GuiControl* parent = getParent();
  // The offset is measured from the press and added to mOrigBounds, not to the current bounds, so
  // clamped steps do not add up to a drift.
  const Point2I delta = event.mousePoint - mMouseDownPosition;
  Point2I pos = mBounds.point, ext = mBounds.extent;
  // Moving keeps the window inside the parent: 200 wide in a parent of 800, pressed at x = 500 and
  // dragged by 150, it stops at min(600, 650) = 600. If it is wider than the parent, the outer
  // maximum puts it at 0.
  if (mMouseMovingWin && parent) {
    const Point2I& pe = parent->getExtent();
    pos.x = getMax(0, getMin(pe.x - mBounds.extent.x, mOrigBounds.point.x + delta.x));
    pos.y = getMax(0, getMin(pe.y - mBounds.extent.y, mOrigBounds.point.y + delta.y));
  } else if (mPressClose || mPressMaximize || mPressMinimize) {
    // No bounds change here, but the button must be redrawn as the pointer enters or leaves it.
    setUpdate();
    return;
  } else if (parent) {
    // The size is first limited to the parent's extent and then raised to mMinSize, so the minimum
    // wins when the two conflict.
    const Point2I& pe = parent->getExtent();
    if (mMouseResizeWidth)
      ext.x = getMax(0, getMax(mMinSize.x, getMin(pe.x, mOrigBounds.extent.x + delta.x)));
    if (mMouseResizeHeight)
      ext.y = getMax(0, getMax(mMinSize.y, getMin(pe.y, mOrigBounds.extent.y + delta.y)));
  }
  if (pos != mBounds.point || ext != mBounds.extent) {
    // The old area is marked before the resize, while mBounds still describes it; otherwise the
    // vacated part could stay on screen.
    root->addUpdateRegion(localToGlobalCoord(Point2I(0, 0)), mBounds.extent);
    resize(pos, ext);
  }
}

void GuiWindowCtrl::onMouseUp(const GuiEvent& event) {
  // The flags are copied and cleared first, so that no press is left pending on an early return or
  // while the close command runs.
  const bool closing = mPressClose, maximizing = mPressMaximize, minimizing = mPressMinimize;
  mPressClose = mPressMaximize = mPressMinimize = false;
  mouseUnlock();
  mMouseMovingWin = mMouseResizeWidth = mMouseResizeHeight = false;
  GuiControl* parent = getParent();
  if (!parent)
    return;
  const Point2I p = globalToLocalCoord(event.mousePoint);
  const Point2I& pe = parent->getExtent();
  // Restores the bounds stored at maximise or minimise, clamped into the parent.
  const auto restore = [&]() {
    const Point2I at(getMax(0, getMin(pe.x - mStandardBounds.extent.x, mStandardBounds.point.x)),
                     getMax(0, getMin(pe.y - mStandardBounds.extent.y, mStandardBounds.point.y)));
    resize(at, mStandardBounds.extent);
  };
  // A click counts only if the release is over the same button as the press. The command is all
  // that happens here, and it may delete the window, so no member is used after it.
  if (closing && mCloseButton.pointInRect(p)) {
    Con::evaluate(mCloseCommand, false, nullptr);
  } else if (maximizing && mMaximizeButton.pointInRect(p)) {
    if (mMaximized) {
      mMaximized = false;
      restore();
    } else {
      // Coming from the minimised state, mStandardBounds already holds the normal bounds; storing
      // mBounds now would replace them with those of the tile.
      if (mMinimized)
        mMinimized = false;
      else
        mStandardBounds = mBounds;
      mMaximized = true;
      resize(Point2I(0, 0), pe);
    }
  } else if (minimizing && mMinimizeButton.pointInRect(p)) {
    if (mMinimized) {
      mMinimized = false;
      restore();
    } else if (pe.x >= kTilePitch && pe.y >= mTitleHeight + 3) {
      if (mMaximized)
        mMaximized = false;
      else
        mStandardBounds = mBounds;
      // Slots 0 to 32 (the first 32 siblings can hold at most 32 of them): 64 bits hold all.
      U64 taken = 0;
      for (U32 i = 0; i < parent->size() && i < 32; i++) {
        GuiWindowCtrl* w = dynamic_cast<GuiWindowCtrl*>((*parent)[i]);
        S32 index;
        if (w && w != this && w->isMinimized(index) && index >= 0 && index <= 32)
          taken |= U64(1) << index;
      }
      // The lowest free slot is used, so a gap left by a restored window is filled first.
      S32 slot = 0;
      while (slot < 32 && (taken & (U64(1) << slot)))
        slot++;
      // Tiles fill rows from the left, and rows stack upwards from the bottom. In a parent of 350
      // by 600 with a title height of 20, perRow is 3, so slot 4 gives row 1, column 1 and the
      // position x = 102, y = 600 - 44 - 2 = 554.
      const S32 perRow = getMax(1, pe.x / kTilePitch);
      const S32 row = slot / perRow, column = slot % perRow;
      resize(Point2I(kTilePitch * column + 2, pe.y - (mTitleHeight + 2) * (row + 1) - 2),
             Point2I(kTileWidth, mTitleHeight));
      mMinimizeIndex = slot;
      mMinimized = true;
    }
  }
}

void GuiWindowCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) {
  showCursor = true;
  // Without the full set of cursors the caller's cursor is left as it was.
  if (!initCursors())
    return;
  const Point2I p = lastEvent.mousePoint;
  const S32 x = mBounds.point.x, y = mBounds.point.y, w = mBounds.extent.x, h = mBounds.extent.y;
  const bool right = x + w - mResizeRightWidth <= p.x && p.x < x + w && y <= p.y && p.y < y + h;
  const bool bottom = x <= p.x && p.x < x + w && y + h - mResizeBottomHeight <= p.y && p.y < y + h;
  // The corner needs both resize flags; with only one set, the later tests choose the cursor of
  // the axis that may change.
  if (right && bottom && mResizeHeight && mResizeWidth)
    cursor = mNWSECursor;
  else if (bottom && mResizeHeight)
    cursor = mUpDownCursor;
  else if (right && mResizeWidth)
    cursor = mLeftRightCursor;
  else
    cursor = nullptr;
}

// ---- Drawing -------------------------------------------------------------------------------------

void GuiWindowCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (!mBitmapBounds || mBitmapBounds->size() < U32(kPieces))
    return;
  const Vector<RectI>& B = *mBitmapBounds;
  TextureObject* tex = mTextureHandle;
  const S32 W = mBounds.extent.x, H = mBounds.extent.y;
  GuiCanvas* root = getRoot();
  GuiControl* responder = root ? root->getFirstResponder() : nullptr;
  // With no first responder at all, every window is drawn as selected.
  const bool selected = !responder || ControlIsChild(responder);
  const S32 t = selected ? 0 : BmpOffset;
  const RectI& left = B[BmpTitleLeft + t];
  const RectI& right = B[BmpTitleRight + t];
  const RectI& middle = B[BmpTitleMiddle + t];

  const S32 clientWidth = W - B[BorderLeft].extent.x - B[BorderRight].extent.x;
  dglDrawRectFill(RectI(offset.x + B[BorderLeft].extent.x, offset.y + middle.extent.y, clientWidth,
                        H - B[BorderBottom].extent.y - middle.extent.y),
                  mProfile->mFillColor);

  dglClearBitmapModulation();
  dglDrawBitmapSR(tex, offset, left);
  dglDrawBitmapSR(tex, Point2I(offset.x + W - right.extent.x, offset.y), right);
  dglDrawBitmapStretchSR(tex, RectI(offset.x + left.extent.x, offset.y,
                                    W - left.extent.x - right.extent.x, middle.extent.y),
                         narrowX(middle));
  dglDrawBitmapStretchSR(tex, RectI(offset.x, offset.y + left.extent.y, B[BorderLeft].extent.x,
                                    H - left.extent.y - B[BorderBottomLeft].extent.y),
                         narrowY(B[BorderLeft]));
  dglDrawBitmapStretchSR(tex, RectI(offset.x + W - B[BorderRight].extent.x, offset.y + right.extent.y,
                                    B[BorderRight].extent.x,
                                    H - right.extent.y - B[BorderBottomRight].extent.y),
                         narrowY(B[BorderRight]));
  dglDrawBitmapSR(tex, Point2I(offset.x, offset.y + H - B[BorderBottomLeft].extent.y),
                  B[BorderBottomLeft]);
  dglDrawBitmapSR(tex, Point2I(offset.x + W - B[BorderBottomRight].extent.x,
                               offset.y + H - B[BorderBottomRight].extent.y),
                  B[BorderBottomRight]);
  dglDrawBitmapStretchSR(tex, RectI(offset.x + B[BorderBottomLeft].extent.x,
                                    offset.y + H - B[BorderBottom].extent.y,
                                    W - B[BorderBottomLeft].extent.x - B[BorderBottomRight].extent.x,
                                    B[BorderBottom].extent.y),
                         narrowX(B[BorderBottom]));

  if (GFont* font = mFont) {
    guiSetModulation(mProfile->mFontColors[0]);
    const S32 tw = S32(font->getStrWidth(mText));
    // With a client width of 180 and a text of 60, right gives 120 and centre 60. A text of 200
    // would start at -20 when right-aligned, so text that is too wide starts at 0 and its
    // beginning stays readable.
    S32 x = mProfile->mAlignment == kJustifyRight    ? clientWidth - tw
            : mProfile->mAlignment == kJustifyCenter ? (clientWidth - tw) / 2
                                                     : 0;
    if (tw > clientWidth)
      x = 0;
    dglDrawText(font, offset + Point2I(x + mProfile->mTextOffset.x, mProfile->mTextOffset.y), mText,
                nullptr, 9);
  }

  const Point2I pointer = root ? globalToLocalCoord(root->getCursorPos(0)) : Point2I(-1, -1);
  // The pressed piece shows only while the pointer is over the button, which matches onMouseUp:
  // releasing elsewhere does nothing.
  const auto button = [&](const RectI& r, S32 piece, bool pressed) {
    if (pressed && r.pointInRect(pointer))
      piece++;
    // The title text set the modulation to the font colour, which would otherwise tint the
    // buttons.
    dglClearBitmapModulation();
    dglDrawBitmapSR(tex, offset + r.point, B[piece]);
  };
  if (mCanClose)
    button(mCloseButton, BmpClose, mPressClose);
  // The button that caused the current state shows the "normal" piece, since clicking it again
  // restores the window.
  if (mCanMaximize)
    button(mMaximizeButton, mMaximized ? BmpNormal : BmpMaximize, mPressMaximize);
  if (mCanMinimize)
    button(mMinimizeButton, mMinimized ? BmpNormal : BmpMinimize, mPressMinimize);

  if (!mMinimized)
    renderChildControls(offset, updateRect);
}
