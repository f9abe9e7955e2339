// The canvas: the root of the GUI, registered as "Canvas" and reached through the global
// `Canvas`. Its first child is the content control (layer 0); dialogs are pushed above it on
// numbered layers (a dialog is inserted before the first child of a higher layer, so equal
// layers stack in push order). The canvas keeps the tree fitted to the window, renders a frame
// with tooltips and up to four pointer cursors (one per remote channel), and routes input to
// the controls (guiCanvasInput.cpp).
//
// Pointer channels are 0-3. A channel number outside that range, from an event or a script, is
// refused: the event is not consumed, the setters do nothing and the queries answer 0.
//
// The canvas sits below the game shell; what it needs of the shell (the remotes' pointer sensor,
// the cursors of the connected remotes, the action-map key descriptions) it reaches through
// `GuiCanvas::setShellHooks`, which the shell installs at start-up; unset, each does nothing.
//
// Main thread only: creation, events and frames run in the game object's loop.
#ifndef KALVO_GUI_GUICANVAS_H
#define KALVO_GUI_GUICANVAS_H

#include "console/simBase.h"
#include "core/tVector.h"
#include "gui/guiControl.h"
#include "platform/types.h"

struct InputEvent;
struct MouseMoveEvent;

struct GuiShellHooks {
  void (*enableDPD)(S32 channel);
  void (*disableDPD)(S32 channel);
  // Enables the cursor channels of the connected remotes (called once the canvas exists).
  void (*initCursors)();
  // The key code and folded modifier bits of an accelerator text in the action-map event
  // syntax; false when the text describes no event.
  bool (*describeKey)(const char* text, U32* keyCode, U32* modifiers);
  // The action maps' names, for controls that report raw input: the device's name into `text`
  // (false, after the shell's error line, for a type without one), the event's binding-style
  // name (modifier words and the object's name, in console return space), a key's name.
  bool (*getDeviceName)(U32 type, U32 instance, char* text, U32 size);
  const char* (*buildActionString)(const InputEvent* event);
  bool (*getKeyString)(U32 code, char* text, U32 size);
};

class GuiCanvas : public GuiControl {
  typedef GuiControl Parent;

public:
  enum : U32 { NumChannels = 4 };

  struct AccKeyMap {
    GuiControl* ctrl;
    U32 index;
    U32 keyCode;
    U32 modifier;
  };

  GuiCanvas();
  ~GuiCanvas() override;
  DECLARE_CONOBJECT(GuiCanvas);

  void setFirstResponder(GuiControl* firstResponder) override;
  using GuiControl::setFirstResponder;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void findMouseControl(const GuiEvent& event);
  virtual void refreshMouseControl();
  virtual void renderFrame(bool preRenderOnly, bool bufferSwap = true);
  virtual void paint();
  virtual void addUpdateRegion(Point2I pos, Point2I ext);
  virtual void resetUpdateRegions();
  virtual void buildUpdateUnion(RectI* updateUnion);
  virtual void swapBuffers();
  virtual void setContentControl(GuiControl* gui);
  virtual GuiControl* getContentControl();
  virtual void pushDialogControl(GuiControl* gui, S32 layer = 0);
  virtual void popDialogControl(S32 layer = 0);
  virtual void popDialogControl(GuiControl* gui);
  virtual void setRenderFront(bool front) { mRenderFront = front; }
  virtual void setCursor(S32 channel, GuiCursor* cursor);
  virtual bool isCursorON() { return mCursorON; }
  virtual void setCursorON(bool on);
  virtual void setCursorPos(S32 channel, const Point2I& pt);
  virtual Point2I getCursorPos(U32 channel);
  virtual void enableCursor(S32 channel, bool enable);
  virtual void showCursor(S32 channel, bool show);
  virtual bool isCursorShown(S32 channel);
  virtual bool isCursorEnabled(S32 channel);
  virtual bool processInputEvent(const InputEvent* event);
  virtual void processMouseMoveEvent(const MouseMoveEvent* event);
  virtual void mouseLock(GuiControl* lockingControl);
  virtual void mouseUnlock(GuiControl* lockingControl);
  virtual GuiControl* getMouseControl() { return mMouseControl; }
  virtual GuiControl* getMouseLockedControl() { return mMouseCapturedControl; }
  virtual bool mouseButtonDown() { return mMouseButtonDown[0]; }
  virtual bool mouseRightButtonDown() { return mMouseRightButtonDown[0]; }
  virtual void checkLockMouseMove(const GuiEvent& event);
  virtual void rootMouseUp(const GuiEvent& event);
  virtual void rootMouseDown(const GuiEvent& event);
  virtual void rootMouseMove(const GuiEvent& event);
  virtual void rootMouseDragged(const GuiEvent& event);
  virtual void rootRightMouseDown(const GuiEvent& event);
  virtual void rootRightMouseUp(const GuiEvent& event);
  virtual void rootRightMouseDragged(const GuiEvent& event);
  virtual void rootMiddleMouseDown(const GuiEvent& event);
  virtual void rootMiddleMouseUp(const GuiEvent& event);
  virtual void rootMiddleMouseDragged(const GuiEvent& event);
  virtual bool rootMouseWheelUp(const GuiEvent& event);
  virtual bool rootMouseWheelDown(const GuiEvent& event);
  virtual bool tabNext();
  virtual bool tabPrev();
  virtual void addAcceleratorKey(GuiControl* ctrl, U32 index, U32 keyCode, U32 modifier);

  // ---- Non-virtual helpers -------------------------------------------------------------------
  void maintainSizing();
  void setMaxFrameRate(U32 rate);
  U32 getMaxFrameRate() const { return mMaxFrameRate; }
  Point2I getCursorExtent();
  // The cursor of a pointer channel (null for none or a channel outside 0-3).
  GuiCursor* getChannelCursor(S32 channel) const {
    return validChannel(channel) ? static_cast<GuiCursor*>(mChannels[channel].cursor) : nullptr;
  }
  bool getRenderFront() const { return mRenderFront; }
  U32 getAcceleratorCount() const { return mAcceleratorMap.size(); }
  const GuiEvent& getLastEvent() const { return mLastEvent; }
  GuiControl* getHoverControl() const { return mHoverControl; }
  bool isTooltipShowing() const { return mHoverPositionSet; }
  // Drops every reference the canvas keeps to `ctrl` or a control of its subtree (accelerator
  // entries, hover control); called when such a control sleeps or is deleted.
  void forgetControl(GuiControl* ctrl);

  static void setShellHooks(const GuiShellHooks* hooks);
  static const GuiShellHooks& shellHooks() { return smShellHooks; }

protected:
  typedef void (GuiControl::*PointerHandler)(const GuiEvent& event);
  void routeToPointer(const GuiEvent& event, PointerHandler handler);
  void routeMove(const GuiEvent& event, PointerHandler handler);
  typedef bool (GuiControl::*WheelHandler)(const GuiEvent& event);
  bool routeWheel(const GuiEvent& event, WheelHandler handler);
  // The click count of a press of `button` (0 left, 1 right, 2 middle) at the virtual time.
  void countClick(U32 button);
  void rebuildAccelerators(bool contentChange);
  void emptyAccelerators() { mAcceleratorMap.clear(); }
  static bool validChannel(S32 channel) { return channel >= 0 && channel < S32(NumChannels); }

  U32 mLastPaintTime = 0;
  U32 mMaxFrameRate = 60;
  RectI mOldUpdateRects[2];
  RectI mCurUpdateRect;

  struct Channel {
    bool enabled = false;
    bool shown = false;
    Point2I position = Point2I(0, 0);
    F32 direction[2] = {0.0f, 0.0f};
    SimObjectPtr<GuiCursor> cursor;  // empties when the cursor object is deleted
  };
  Channel mChannels[NumChannels];
  bool mCursorON = false;
  bool mRenderFront = false;
  SimObjectPtr<GuiControl> mMouseCapturedControl;
  SimObjectPtr<GuiControl> mMouseControl;
  bool mMouseButtonDown[NumChannels] = {};
  bool mMouseRightButtonDown[NumChannels] = {};
  bool mMouseMiddleButtonDown[NumChannels] = {};
  GuiEvent mLastEvent;
  U8 mLastMouseClickCount = 0;
  U32 mLastMouseDownTime = 0;
  bool mLeftMouseLast = false;
  bool mMiddleMouseLast = false;
  Vector<AccKeyMap> mAcceleratorMap;
  U32 mHoverControlStart;
  GuiControl* mHoverControl = nullptr;
  Point2I mHoverPosition = Point2I(0, 0);
  bool mHoverPositionSet = false;
  U32 mHoverLeftControlTime = 0;

private:
  static GuiShellHooks smShellHooks;
};

// The one canvas, or null before "createCanvas".
extern GuiCanvas* Canvas;

// The start-up of "createCanvas" and of its variants: refuses when a canvas exists or another
// instance runs, opens the 800 x 600 window titled `title`, and installs `make()` as the global
// canvas registered as "Canvas". False when any step fails.
bool guiStartCanvas(const char* title, GuiCanvas* (*make)());

// The game shell's view of the canvas (what its loop and routing call).
bool guiCanvasExists();
bool guiCanvasProcessInputEvent(InputEvent* event);
void guiCanvasProcessMouseMoveEvent(MouseMoveEvent* event);
void guiCanvasAdvanceTime(U32 elapsedMs);
void guiCanvasRenderFrame(bool preRenderOnly, bool bufferSwap);
void guiCanvasResetUpdateRegions();

#endif
