// The control base: every GUI control is a `GuiControl`, a group whose members are its child
// controls, so a screen is a tree with the canvas (guiCanvas.h) at its root.
//
// A control owns its rectangle in its parent's coordinates and the sizing rules by which that
// rectangle follows a resized parent, its look through a counted profile (guiTypes.h), its
// visible / active / hit flags, its awake state (awake while it hangs in the live tree under the
// canvas), drawing, hit testing, the keyboard focus of its subtree (the first responder) and tab
// order, an accelerator key, a bound console variable and command, a tooltip, language strings,
// a position in the virtual 640 x 480 layout, an eased animation of that position, and the
// per-frame script hooks "onUpdate" and "onPreRender".
//
// Invariants kept against script hooks (which may add, remove or delete any control):
//   - every child walk works on a snapshot of the child ids and skips a child that has left the
//     tree or was deleted, and stops when the walking control itself is deleted;
//   - a control that sleeps or is deleted leaves no accelerator entry on the canvas and is no
//     longer the control under the mouse, the tooltip's hover control or any first responder;
//   - no control is added below itself (a control, its ancestors and the canvas are refused).
//
// Times: "onUpdate" intervals, pre-render deltas and click intervals use the platform's virtual
// milliseconds; tooltip timing and the repaint limit use its real milliseconds.
//
// Main thread only.
#ifndef KALVO_GUI_GUICONTROL_H
#define KALVO_GUI_GUICONTROL_H

#include "console/simSet.h"
#include "gui/guiTypes.h"
#include "gui/langTable.h"
#include "math/mEase.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/types.h"

class GuiCanvas;
struct InputEvent;

class GuiControl : public SimGroup {
  typedef SimGroup Parent;

public:
  enum HorizSizingOptions { horizResizeRight = 0, horizResizeWidth, horizResizeLeft,
                            horizResizeCenter, horizResizeRelative };
  enum VertSizingOptions { vertResizeBottom = 0, vertResizeHeight, vertResizeTop,
                           vertResizeCenter, vertResizeRelative };

  GuiControl();
  ~GuiControl() override;
  DECLARE_CONOBJECT(GuiControl);
  static void initPersistFields();

  // ---- SimObject / SimGroup overrides --------------------------------------------------------
  bool onAdd() override;
  void onRemove() override;
  void inspectPreApply() override;
  void inspectPostApply() override;
  void write(Stream& stream, U32 tabStop, U32 flags = 0) override;
  void addObject(SimObject* object) override;
  void removeObject(SimObject* object) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void setVisible(bool value);
  virtual void getScrollLineSizes(U32* rowHeight, U32* columnWidth);
  virtual void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent);
  virtual void resize(const Point2I& newPosition, const Point2I& newExtent);
  virtual void setPosition(const Point2I& p);
  virtual void setPositionVirtual(Point2I p);
  virtual void setExtent(const Point2I& e);
  virtual void setBounds(const RectI& r);
  virtual void setLeft(S32 v);
  virtual void setTop(S32 v);
  virtual void setWidth(S32 v);
  virtual void setHeight(S32 v);
  virtual void childResized(GuiControl* child);
  virtual void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent);
  virtual void onRender(Point2I offset, const RectI& updateRect);
  virtual void resizeDuringRender();
  virtual bool renderTooltip(Point2I cursorPos, const char* tipText = nullptr);
  virtual void setUpdate();
  virtual bool onWake();
  virtual void onSleep();
  virtual void onAdvanceTime(U32 elapsedMs);
  virtual void onPreRender();
  virtual void onChildRemoved(GuiControl* child);
  virtual void onChildAdded(GuiControl* child);
  virtual const char* getScriptValue();
  virtual void setScriptValue(const char* value);
  virtual bool pointInControl(const Point2I& parentCoordPoint);
  virtual GuiControl* findHitControl(const Point2I& pt, S32 initialLayer = -1);
  virtual bool onInputEvent(const InputEvent& event);
  virtual void onMouseUp(const GuiEvent& event);
  virtual void onMouseDown(const GuiEvent& event);
  virtual void onMouseMove(const GuiEvent& event);
  virtual void onMouseDragged(const GuiEvent& event);
  virtual void onMouseEnter(const GuiEvent& event);
  virtual void onMouseLeave(const GuiEvent& event);
  virtual bool onMouseWheelUp(const GuiEvent& event);
  virtual bool onMouseWheelDown(const GuiEvent& event);
  virtual void onRightMouseDown(const GuiEvent& event);
  virtual void onRightMouseUp(const GuiEvent& event);
  virtual void onRightMouseDragged(const GuiEvent& event);
  virtual void onMiddleMouseDown(const GuiEvent& event);
  virtual void onMiddleMouseUp(const GuiEvent& event);
  virtual void onMiddleMouseDragged(const GuiEvent& event);
  virtual bool onMouseDownEditor(const GuiEvent& event, Point2I offset);
  virtual bool onMouseUpEditor(const GuiEvent& event, Point2I offset);
  virtual bool onRightMouseDownEditor(const GuiEvent& event, Point2I offset);
  virtual bool onMouseDraggedEditor(const GuiEvent& event, Point2I offset);
  virtual GuiControl* findFirstTabable();
  virtual GuiControl* findLastTabable(bool firstCall = true);
  virtual GuiControl* findPrevTabable(GuiControl* curResponder, bool firstCall = true);
  virtual GuiControl* findNextTabable(GuiControl* curResponder, bool firstCall = true);
  virtual bool ControlIsChild(GuiControl* child);
  virtual void setFirstResponder(GuiControl* firstResponder);
  virtual void makeFirstResponder(bool value);
  virtual void setFirstResponder();
  virtual void onLoseFirstResponder();
  virtual void buildAcceleratorMap();
  virtual void acceleratorKeyPress(U32 index, const GuiEvent& event);
  virtual void acceleratorKeyRelease(U32 index, const GuiEvent& event);
  virtual bool onKeyDown(const GuiEvent& event);
  virtual bool onKeyUp(const GuiEvent& event);
  virtual bool onKeyRepeat(const GuiEvent& event);
  virtual void onAction();
  virtual void onMessage(GuiControl* sender, S32 msg);
  virtual void onDialogPush();
  virtual void onDialogPop();

  // ---- Tree and life cycle -------------------------------------------------------------------
  GuiControl* getParent() const;
  GuiCanvas* getRoot() const;
  // Wakes the subtree, children first; a failed wake logs and deletes the control.
  void awaken();
  // Puts the subtree to sleep, children first.
  void sleep();
  bool isAwake() const { return mAwake; }
  bool isActive() const { return mActive; }
  void setActive(bool value);
  bool isVisible() const { return mVisible; }
  bool canHit() const { return mCanHit; }
  void setCanHit(bool value) { mCanHit = value; }
  bool getCanSave() const { return mCanSave; }
  void setCanSave(bool value) { mCanSave = value; }
  bool getCanSaveParent() const;
  GuiControlProfile* getControlProfile() const { return mProfile; }
  void setControlProfile(GuiControlProfile* profile);
  S32 getLayer() const { return mLayer; }
  void setLayer(S32 layer) { mLayer = layer; }

  // ---- Geometry ------------------------------------------------------------------------------
  const Point2I& getPosition() const { return mBounds.point; }
  const Point2I& getExtent() const { return mBounds.extent; }
  const RectI& getBounds() const { return mBounds; }
  const Point2I& getMinExtent() const { return mMinExtent; }
  // Writes the position alone: no resize, no repaint region, no notification.
  void setPositionDirect(const Point2I& p) { mBounds.point = p; }
  Point2I getPositionVirtual() const;
  void setSizing(S32 horz, S32 vert);
  Point2I localToGlobalCoord(const Point2I& p) const;
  Point2I globalToLocalCoord(const Point2I& p) const;

  // ---- Drawing and time ----------------------------------------------------------------------
  void renderChildControls(Point2I offset, const RectI& updateRect);
  void renderJustifiedText(Point2I offset, Point2I extent, const char* text);
  void setUpdateRegion(Point2I pos, Point2I ext);
  void advanceTime(U32 elapsedMs);
  void preRender();
  bool isEasing();
  F32 getDeltaTime() const { return mDeltaTime; }
  S32 getTipHoverTime() const { return mTipHoverTime; }

  // ---- Pointer, focus and keys ---------------------------------------------------------------
  bool cursorInControl();
  bool isMouseLocked();
  void mouseLock();
  void mouseLock(GuiControl* lockingControl);
  void mouseUnlock();
  bool isFirstResponder();
  void clearFirstResponder();
  GuiControl* getFirstResponder() const { return mFirstResponder; }
  bool takesRawInput() const { return mTakesRawInput; }
  void addAcceleratorKey();

  // ---- Commands, values, messages ------------------------------------------------------------
  void setConsoleVariable(const char* variable);
  void setConsoleCommand(const char* command);
  const char* getConsoleCommand() const { return mConsoleCommand; }
  void setVariable(const char* value);
  void setIntVariable(S32 value);
  void setFloatVariable(F32 value);
  const char* getVariable();
  S32 getIntVariable();
  F32 getFloatVariable();
  void messageSiblings(S32 message);

  // ---- Language strings ----------------------------------------------------------------------
  LangTable* getGUILangTable();
  const char* getGUIString(S32 id);

  // ---- Easing (script methods, guiControlMethods.cpp) ----------------------------------------
  void setPositionEase(S32 direction, S32 type, F32 velocity, const Point2F& start,
                       const Point2F& end);
  void setPositionEaseType(S32 type) { mEase.type = type; }
  S32 getPositionEaseType() const { return mEase.type; }
  void setPositionEaseReverse(S32 argc, bool reverse, bool jump);
  void setPositionEaseEnable(bool enable);
  void setPositionStart(const Point2F& p) { mEaseStart = p; }
  void setPositionEnd(const Point2F& p) { mEaseEnd = p; }
  F32 getEaseProgress() const { return mEaseProgress; }
  bool isEaseReversed() const { return mEaseReversed; }

  // Controls keep plain pointers to their profiles: a profile that is deleted is first taken
  // from every control that still names it (as its profile or tooltip profile).
  static void forgetProfile(GuiControlProfile* profile);
  // The profile's sound played as a 2D source (nothing without one).
  static void playProfileSound(AudioProfile* sound);

  static GuiControl* smUnderMouse;
  static GuiControl* smPrevResponder;
  static GuiControl* smCurResponder;

  // The factor on the control's text size: 1 from construction, not a script field. The
  // wave-animated bitmap control writes it into its children; the bitmap-font text control
  // multiplies it into its own scale.
  F32 getTextScale() const { return mTextScale; }
  void setTextScale(F32 scale) { mTextScale = scale; }

protected:
  // Tabbing that cycles inside this control (a tab page, a window): the next or previous
  // tabable control among the children, wrapping to the first or last one; null when the
  // current responder lies outside. The result becomes this control's first responder.
  GuiControl* findNextTabableInside(GuiControl* curResponder, bool firstCall);
  GuiControl* findPrevTabableInside(GuiControl* curResponder, bool firstCall);
  // The subtree check behind addObject: true when `object` is this control or one of its
  // ancestors (adding it would make a cycle).
  bool isSelfOrAncestor(GuiControl* object) const;
  // Clears every reference that the canvas and the ancestors keep to this control or its
  // subtree (first responders, accelerator entries, hover control, control under the mouse).
  void forgetReferences();

  StringTableEntry mClassName;
  StringTableEntry mSuperClassName;
  GuiControlProfile* mProfile = nullptr;
  GuiControlProfile* mTooltipProfile = nullptr;
  S32 mTipHoverTime = 1000;
  bool mVisible = true;
  bool mActive = false;
  bool mCanHit = true;
  bool mAwake = false;
  bool mCanSave = true;
  S32 mLayer = 0;
  RectI mBounds = RectI(0, 0, 64, 64);
  Point2I mMinExtent = Point2I(8, 2);
  StringTableEntry mLangTableName;
  // The table found for this control; cleared on waking, and emptied when the table is deleted.
  SimObjectPtr<LangTable> mLangTable;
  U32 mLastPreRender = 0;
  F32 mDeltaTime = 0.0f;
  F32 mTextScale = 1.0f;
  U32 mLastUpdate = 0;
  F32 mUpdateDelta = 0.01f;
  bool mEaseEnabled = true;
  EaseF mEase;
  Point2F mEaseStart = Point2F(0.0f, 0.0f);
  Point2F mEaseEnd = Point2F(0.0f, 0.0f);
  Point2F mEasePosition = Point2F(0.0f, 0.0f);
  F32 mEaseProgress = 0.0f;
  bool mEaseReversed = false;
  GuiControl* mFirstResponder = nullptr;
  // Set by a control whose job is to take raw input (the input control): it becomes the first
  // responder whatever its profile says of the keyboard focus.
  bool mTakesRawInput = false;
  S32 mHorizSizing = horizResizeRight;
  S32 mVertSizing = vertResizeBottom;
  StringTableEntry mConsoleVariable;
  StringTableEntry mConsoleCommand;
  StringTableEntry mAltConsoleCommand;
  StringTableEntry mAcceleratorKey;
  StringTableEntry mTooltip;
};

// The ids of a control's children, taken before a walk that may run script; `get` answers the
// child at an index only while it still exists and is still a member of the same parent. Up to
// 16 ids are kept in place, so the per-frame walks of small controls allocate nothing.
class GuiChildSnapshot {
public:
  explicit GuiChildSnapshot(GuiControl* parent);
  U32 size() const { return mCount; }
  GuiControl* get(U32 index) const;

private:
  enum { InPlace = 16 };
  GuiControl* mParent;
  U32 mCount;
  U32 mInPlace[InPlace];
  Vector<U32> mMore;  // all the ids when there are more than InPlace
};

#endif
