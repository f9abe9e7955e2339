// The scroll container: a window onto a first child larger than itself, with a border, a
// vertical and a horizontal bar drawn from the profile's bitmap array, and the children clipped
// to the content area between them.
//
// It scrolls by writing its children's positions (all children move together; only the first
// one's position and extent define what is scrolled), never by drawing them with an offset. The
// scroll position is always content origin - child position, clamped to
// [0, child extent - content extent] on each axis.
//
// The bitmap array holds 37 pieces: twelve parts (up arrow, down arrow, the vertical thumb's
// top cap, middle and bottom cap, the vertical trough, then the same six for the horizontal bar)
// with three states each (normal, pressed, disabled) and the corner. The bar thickness is the
// width of piece 15, the arrow length the height of piece 0 and the least thumb length the
// heights of pieces 6 and 12; each stays 16 (the least thumb 16 too) while the piece it reads is
// missing, and with fewer than 37 pieces no bar is drawn (the bars still take their room).
//
// Geometry that leaves no room for a thumb (a trough shorter than the least thumb, nothing to
// scroll, a thumb filling its trough) gives a thumb that fills the trough from its start; no
// formula divides by zero, and scroll sums are taken in 64 bits and clamped to 32.
//
// Repeats (an arrow or a trough held down) poll Platform::getVirtualMilliseconds once a frame:
// the first after more than 500 ms plus one step's wait, then at most one a frame once the wait
// (20 ms arrows, 200 ms pages) has passed.
//
// Coordinates are the control's own (top-left 0, 0) unless said otherwise. Main thread only.
#ifndef KALVO_GUI_CONTAINERS_GUISCROLLCTRL_H
#define KALVO_GUI_CONTAINERS_GUISCROLLCTRL_H

#include "graphics/textureHandle.h"
#include "gui/guiControl.h"

class GuiScrollCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum Region {
    UpArrow = 0, DownArrow, LeftArrow, RightArrow, UpPage, DownPage, LeftPage, RightPage,
    VertThumb, HorizThumb, None
  };
  enum ScrollBarMode { ScrollBarAlwaysOn = 0, ScrollBarAlwaysOff = 1, ScrollBarDynamic = 2 };
  enum : S32 { kPieceCount = 37, kThumbDragTolerance = 130, kDefaultMetric = 16 };

  GuiScrollCtrl();
  ~GuiScrollCtrl() override;
  DECLARE_CONOBJECT(GuiScrollCtrl);
  static void initPersistFields();

  void addObject(SimObject* object) override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void childResized(GuiControl* child) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  GuiControl* findHitControl(const Point2I& pt, S32 initialLayer = -1) override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  bool onMouseWheelUp(const GuiEvent& event) override;
  bool onMouseWheelDown(const GuiEvent& event) override;
  bool onKeyDown(const GuiEvent& event) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  // False without a child; else copies the first child's extent and position.
  virtual bool calcChildExtents();
  virtual void calcScrollRects();
  virtual void drawBorder(const Point2I& offset, bool isFirstResponder);
  virtual void drawVScrollBar(const Point2I& offset);
  virtual void drawHScrollBar(const Point2I& offset);
  virtual void drawScrollCorner(const Point2I& offset);

  // ---- Scrolling -----------------------------------------------------------------------------
  void scrollTo(S32 x, S32 y);
  void scrollDelta(S32 dx, S32 dy);
  // Scrolls by the least amount that shows `rect` (child coordinates, the same as the scroll
  // position); a rectangle larger than the view is cut to it from its top-left corner. Nothing,
  // not even a repaint, when it is visible already.
  virtual void scrollRectVisible(RectI rect);
  void scrollByRegion(Region region);
  void autoScroll(Region region) { scrollByRegion(region); }
  void computeSizes();
  void calcThumbs();
  Region findHitRegion(const Point2I& pt);

  // ---- Accessors -----------------------------------------------------------------------------
  Point2I getChildRelPos() const { return mScrollPosition; }
  Point2I getContentExtent() const { return mContentExtent; }
  Point2I getContentOrigin() const { return mContentOrigin; }
  Point2I getChildMargin() const { return mChildMargin; }
  S32 scrollBarThickness() const { return mScrollBarThickness; }
  bool isScrolledToBottom() const {
    return mChildPos.y + mChildExt.y <= mContentOrigin.y + mContentExtent.y;
  }
  bool wantsTabListMembership() const { return true; }
  bool becomeFirstResponder();
  bool loseFirstResponder();

  // Test and diagnostic views of the bars.
  bool isVBarEnabled() const { return mVBarEnabled; }
  bool isHBarEnabled() const { return mHBarEnabled; }
  bool isVBarShown() const { return mHasVScrollBar; }
  bool isHBarShown() const { return mHasHScrollBar; }
  S32 getVThumbPos() const { return mVThumbPos; }
  S32 getVThumbSize() const { return mVThumbSize; }
  S32 getHThumbPos() const { return mHThumbPos; }
  S32 getHThumbSize() const { return mHThumbSize; }
  const RectI& getVTroughRect() const { return mVTrackRect; }
  const RectI& getHTroughRect() const { return mHTrackRect; }
  const RectI& getUpArrowRect() const { return mUpArrowRect; }
  const RectI& getDownArrowRect() const { return mDownArrowRect; }
  Region getPressedRegion() const { return mHitRegion; }

protected:
  S32 borderThickness() const { return mProfile ? mProfile->mBorderThickness : 1; }
  // The bars draw only from a complete array.
  bool hasPieces() const { return mBitmapBounds && mBitmapCount >= kPieceCount; }
  // The vertical or the horizontal bar from the pieces (see drawVScrollBar).
  void drawScrollBar(const Point2I& offset, bool vertical);
  // One bar's thumb (length and position along the bar) from its trough's start and length.
  void thumbFor(S32 troughStart, S32 troughLength, S32 content, S32 child, S32 scroll,
                S32* length, S32* position) const;
  // Scroll position along one bar from a thumb position (pixels of the bar); the saved position
  // when the trough leaves no travel.
  S32 scrollFromThumb(S32 thumbPos, S32 troughStart, S32 troughLength, S32 thumbLength,
                      S32 content, S32 child, S32 fallback) const;
  bool wheel(const GuiEvent& event, bool up);

  TextureHandle mTextureHandle;
  const RectI* mBitmapBounds = nullptr;
  S32 mBitmapCount = 0;

  S32 mScrollBarThickness = kDefaultMetric;
  S32 mScrollBarArrowBtnLength = kDefaultMetric;
  S32 mBaseThumbSize = kDefaultMetric;
  S32 mScrollBarDragTolerance = kThumbDragTolerance;

  bool mHBarEnabled = false;
  bool mVBarEnabled = false;
  bool mHasHScrollBar = false;
  bool mHasVScrollBar = false;

  Point2I mContentOrigin = Point2I(0, 0);
  Point2I mContentExtent = Point2I(0, 0);
  Point2I mChildPos = Point2I(0, 0);
  Point2I mChildExt = Point2I(0, 0);
  Point2I mScrollPosition = Point2I(0, 0);

  Point2I mChildRelPosAnchor = Point2I(0, 0);  // scroll position when a thumb drag began
  S32 mThumbMouseDelta = 0;                    // pointer - thumb position when it began
  U32 mLastUpdated = 0;                        // next repeat time, virtual milliseconds

  S32 mHThumbSize = 0;
  S32 mHThumbPos = 0;
  S32 mVThumbSize = 0;
  S32 mVThumbPos = 0;

  RectI mUpArrowRect;
  RectI mDownArrowRect;
  RectI mLeftArrowRect;
  RectI mRightArrowRect;
  RectI mHTrackRect;
  RectI mVTrackRect;

  bool mDepressed = false;
  Region mHitRegion = None;

  // Persistent fields.
  bool mWillFirstRespond = true;
  S32 mForceHScrollBar = ScrollBarAlwaysOn;
  S32 mForceVScrollBar = ScrollBarAlwaysOn;
  bool mUseConstantHeightThumb = false;
  Point2I mChildMargin = Point2I(0, 0);
};

#endif
