// The frame set: a grid of frames, columns by rows, one child control per frame in row-major
// order, with divider bars of "borderWidth" pixels that the pointer drags. "columns" and "rows"
// hold each column's (row's) left (top) offset in the control; the divider before column i is
// the strip just left of its offset. Each control child has a record (`FrameDetail`) saying how
// small a divider drag may leave its frame and whether its dividers move at all.
//
// Layout: a resize spreads the columns and rows evenly ("autoBalance" false) or scales the
// offsets and only squeezes them so the last frames keep their "minExtent" (true). Controls
// beyond the last row go to (W, H) at 64 x 64. Records and children always stay one to one.
//
// Main thread only.
#ifndef KALVO_GUI_CONTAINERS_GUIFRAMESETCTRL_H
#define KALVO_GUI_CONTAINERS_GUIFRAMESETCTRL_H

#include "gui/guiControl.h"

class GuiFrameSetCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum { AlwaysOn = 0, AlwaysOff = 1, Dynamic = 2 };
  enum Region { OnColumnDivider = 0, OnRowDivider = 1, OnBothDividers = 2, OnNothing = 3 };

  struct FrameDetail {
    S32 borderWidth = 4;
    ColorI borderColor = {0, 0, 0, 255};
    S32 borderEnable = Dynamic;
    S32 borderMovable = Dynamic;
    Point2I minExtent = Point2I(64, 64);
  };

  GuiFrameSetCtrl();
  GuiFrameSetCtrl(U32 columns, U32 rows);
  ~GuiFrameSetCtrl() override;
  DECLARE_CONOBJECT(GuiFrameSetCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void addObject(SimObject* object) override;
  void removeObject(SimObject* object) override;
  void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;

  void init(U32 columns, U32 rows);
  bool initCursors();
  void computeSizes(bool balanceFrames = false);
  void balanceFrames() { computeSizes(true); }
  void updateSizes() { computeSizes(false); }
  void rebalance(const Point2I& newExtent);
  Vector<S32>* columnOffsets() { return &mColumnOffsets; }
  Vector<S32>* rowOffsets() { return &mRowOffsets; }
  bool findFrameContents(S32 index, GuiControl** control, FrameDetail** detail);
  void frameBorderEnable(S32 index, const char* state);
  void frameBorderMovable(S32 index, const char* state);
  void frameMinExtent(S32 index, const Point2I& extent);
  Region findHitRegion(const Point2I& point);
  Region pointInAnyRegion(const Point2I& point);
  bool hitVerticalDivider(S32 x, const Point2I& point);
  bool hitHorizontalDivider(S32 y, const Point2I& point);
  S32 findResizableFrames(S32 indexes[4]);
  void computeMovableRange(Region region, S32 column, S32 row, S32 count, S32 indexes[4],
                           S32 range[4]);
  void drawDividers(const Point2I& offset);

  U32 getDetailCount() const { return mFrameDetails.size(); }
  Region getHitRegion() const { return mHitRegion; }

private:
  // Cancels a drag: no region, no divider, the mouse unlocked, a repaint.
  void endDrag();

  Vector<S32> mColumnOffsets;
  Vector<S32> mRowOffsets;
  FrameDetail mOwnDetail;
  bool mAutoBalance = false;
  S32 mFudgeFactor = 0;
  Vector<FrameDetail*> mFrameDetails;  // one per child object, null for a non-control
  SimObjectPtr<GuiCursor> mMoveCursor;
  SimObjectPtr<GuiCursor> mUpDownCursor;
  SimObjectPtr<GuiCursor> mLeftRightCursor;
  SimObjectPtr<GuiCursor> mDefaultCursor;
  Region mHitRegion = OnNothing;
  S32 mHitColumn = -1;
  S32 mHitRow = -1;
  Point2I mGrabOffset = Point2I(0, 0);
};

#endif
