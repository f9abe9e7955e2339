// The window: a text control (its text the title) drawn as a window from the profile's bitmap
// array (at least 23 pieces, else it does not wake): a title bar with close, maximise and
// minimise buttons, edges, corners and a client fill. The title bar moves it, the right and
// bottom strips resize it (never below "minSize", never beyond the parent), maximise fills the
// parent, minimise shrinks it to a 98-pixel title tile in rows along the parent's bottom edge,
// close evaluates "closeCommand". A press brings the window to the front and gives the keyboard
// back to the control inside it that last had it; Ctrl+Tab steps through sibling windows by their
// tab index. Bounds stored at maximise or minimise come back, clamped into the parent, on restore.
//
// Title height = piece 0's height + 4; the resize strips are half of it.
//
// Main thread only.
#ifndef KALVO_GUI_CONTAINERS_GUIWINDOWCTRL_H
#define KALVO_GUI_CONTAINERS_GUIWINDOWCTRL_H

#include "graphics/textureManager.h"
#include "gui/guiTextCtrl.h"

class GuiWindowCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  GuiWindowCtrl();
  ~GuiWindowCtrl() override;
  DECLARE_CONOBJECT(GuiWindowCtrl);
  static void initPersistFields();

  void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  GuiControl* findHitControl(const Point2I& pt, S32 initialLayer = -1) override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  GuiControl* findPrevTabable(GuiControl* curResponder, bool firstCall = true) override;
  GuiControl* findNextTabable(GuiControl* curResponder, bool firstCall = true) override;
  bool onKeyDown(const GuiEvent& event) override;

  void PositionButtons();
  void selectWindow();
  bool isMinimized(S32& index);
  bool isMaximized() const { return mMaximized; }
  bool initCursors();
  S32 getTabIndex() const { return mTabIndex; }
  S32 getTitleHeight() const { return mTitleHeight; }
  const RectI& getCloseButton() const { return mCloseButton; }
  const RectI& getMinimizeButton() const { return mMinimizeButton; }
  const RectI& getMaximizeButton() const { return mMaximizeButton; }

private:
  bool mResizeWidth = true;
  bool mResizeHeight = true;
  bool mCanMove = true;
  bool mCanClose = true;
  bool mCanMinimize = true;
  bool mCanMaximize = true;
  Point2I mMinSize = Point2I(50, 50);
  StringTableEntry mCloseCommand;

  bool mPressClose = false;
  bool mPressMinimize = false;
  bool mPressMaximize = false;
  bool mMouseMovingWin = false;
  bool mMouseResizeWidth = false;
  bool mMouseResizeHeight = false;
  bool mMinimized = false;
  bool mMaximized = false;
  S32 mTitleHeight = 20;
  S32 mResizeRightWidth = 10;
  S32 mResizeBottomHeight = 10;
  Point2I mMouseDownPosition = Point2I(0, 0);
  RectI mOrigBounds = RectI(0, 0, 0, 0);
  RectI mStandardBounds = RectI(0, 0, 0, 0);
  RectI mCloseButton = RectI(0, 0, 0, 0);
  RectI mMinimizeButton = RectI(0, 0, 0, 0);
  RectI mMaximizeButton = RectI(0, 0, 0, 0);
  S32 mMinimizeIndex = -1;
  S32 mTabIndex = -1;
  const Vector<RectI>* mBitmapBounds = nullptr;  // the profile's array while awake
  TextureHandle mTextureHandle;
  SimObjectPtr<GuiCursor> mUpDownCursor;
  SimObjectPtr<GuiCursor> mLeftRightCursor;
  SimObjectPtr<GuiCursor> mDefaultCursor;
  SimObjectPtr<GuiCursor> mNESWCursor;
  SimObjectPtr<GuiCursor> mNWSECursor;
};

#endif
