// The canvas: creation, content and dialogs, fitting the window, update regions, the repaint
// limit, pointer channels and the canvas's script methods. Frames are drawn in guiRender.cpp,
// input is routed in guiCanvasInput.cpp.
#include "gui/guiCanvas.h"

#include "console/console.h"
#include "graphics/textureManager.h"
#include "gui/gui_local.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformInput.h"
#include "platform/platformVideo.h"

IMPLEMENT_CONOBJECT(GuiCanvas);

GuiCanvas* Canvas = nullptr;
GuiShellHooks GuiCanvas::smShellHooks = {};

// The root starts awake, as it has no parent to wake it. The 640 x 480 bounds hold only until
// `maintainSizing` reads the real window size.
GuiCanvas::GuiCanvas() {
  mAwake = true;
  mBounds = RectI(0, 0, 640, 480);
  mHoverControlStart = Platform::getRealMilliseconds();
  guiInstallDynamicTextureHooks();
}

GuiCanvas::~GuiCanvas() {
  // The global is cleared only when it points at this object, so destroying a canvas that was
  // never installed leaves the installed one reachable.
  if (Canvas == this)
    Canvas = nullptr;
  mAcceleratorMap.clear();
  mMouseControl = nullptr;
  mMouseCapturedControl = nullptr;
}

// The struct is copied, so the caller's need not outlive the call. Null restores the empty set, in
// which every hook is null, and callers test each hook before using it.
void GuiCanvas::setShellHooks(const GuiShellHooks* hooks) {
  smShellHooks = hooks ? *hooks : GuiShellHooks{};
}

// Accelerator entries and the hover control are raw pointers, so they must be dropped here before
// the control goes away. The mouse control and the lock need no such step, being object pointers
// that empty themselves.
void GuiCanvas::forgetControl(GuiControl* ctrl) {
  // Walking from the end keeps the indices still to be visited valid after an erase.
  for (U32 i = mAcceleratorMap.size(); i-- > 0;)
    if (ctrl->ControlIsChild(mAcceleratorMap[i].ctrl))
      mAcceleratorMap.erase(i);
  if (mHoverControl && ctrl->ControlIsChild(mHoverControl)) {
    mHoverControl = nullptr;
    mHoverPositionSet = false;
  }
}

// ---- Content and dialogs -------------------------------------------------------------------------

void GuiCanvas::rebuildAccelerators(bool contentChange) {
  emptyAccelerators();
  if (!size())
    return;
  if (!contentChange) {
    static_cast<GuiControl*>((*this)[size() - 1])->buildAcceleratorMap();
    return;
  }
  for (U32 i = size(); i-- > 0;) {
    // Building a child's map may shorten the child list, so the index is tested again before each
    // access.
    if (i >= size())
      continue;
    GuiControl* child = static_cast<GuiControl*>((*this)[i]);
    child->buildAcceleratorMap();
    if (child->getControlProfile() && child->getControlProfile()->mModal)
      break;
  }
}

// Moves `ctrl` to just before the first child of a higher layer.
static void placeByLayer(GuiCanvas* canvas, GuiControl* ctrl) {
  for (U32 i = 0; i < canvas->size(); i++) {
    GuiControl* child = static_cast<GuiControl*>((*canvas)[i]);
    if (child != ctrl && child->getLayer() > ctrl->getLayer()) {
      canvas->reOrder(ctrl, child);
      return;
    }
  }
}

// Null is ignored and leaves the present content in place. Removing, focusing and adding can each
// run control code that deletes `gui`, so the object pointer is tested after each of these steps
// before `gui` is used again.
void GuiCanvas::setContentControl(GuiControl* gui) {
  if (!gui)
    return;
  SimObjectPtr<GuiControl> content(gui);
  // Every other layer-0 child leaves; dialogs of other layers stay.
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    GuiControl* child = children.get(i);
    if (!child || child == gui || child->getLayer() != 0)
      continue;
    removeObject(child);
    // A removed control is handed to the GUI group so that it still has an owner and can be shown
    // again, unless the removal itself ended in its deletion.
    if (Sim::gGuiGroup && !child->isRemoved())
      Sim::gGuiGroup->addObject(child);
  }
  if (content.isNull())
    return;
  if (GuiControl* tab = gui->findFirstTabable())
    tab->setFirstResponder();
  if (content.isNull())
    return;
  if (!size() || (*this)[0] != gui) {
    addObject(gui);
    if (content.isNull())
      return;
    // A newly added control lands behind the dialogs that stayed, so it has to be moved in front
    // of those on higher layers to become the first child, which `getContentControl` returns.
    if (size() >= 2)
      placeByLayer(this, gui);
  }
  resetUpdateRegions();
  rebuildAccelerators(true);
  refreshMouseControl();
  maintainSizing();
}

GuiControl* GuiCanvas::getContentControl() {
  return size() ? static_cast<GuiControl*>((*this)[0]) : nullptr;
}

// The layer is set before adding because `placeByLayer` compares it. Pushing a control that is
// already a child goes through the same steps, so its layer can be changed this way.
void GuiCanvas::pushDialogControl(GuiControl* gui, S32 layer) {
  if (!gui || gui == this)
    return;
  SimObjectPtr<GuiControl> dialog(gui);
  gui->setLayer(layer);
  addObject(gui);
  // Refused (a cycle) or deleted by a failed wake.
  if (dialog.isNull() || gui->getGroup() != this)
    return;
  placeByLayer(this, gui);
  // This runs only once the dialog is in its final place among the children. The handler may
  // delete the dialog, hence the test that follows.
  gui->onDialogPush();
  if (dialog.isNull())
    return;
  if (GuiControl* tab = gui->findFirstTabable())
    tab->setFirstResponder();
  resetUpdateRegions();
  rebuildAccelerators(false);
  refreshMouseControl();
}

// Null means the topmost child, whatever its layer. A control that is not a direct child of the
// canvas is left alone.
void GuiCanvas::popDialogControl(GuiControl* gui) {
  if (!size())
    return;
  if (!gui)
    gui = static_cast<GuiControl*>((*this)[size() - 1]);
  if (gui->getGroup() != this)
    return;
  SimObjectPtr<GuiControl> dialog(gui);
  gui->onDialogPop();
  // `onDialogPop` may already have deleted the dialog or moved it elsewhere, so its parent is
  // checked again before it is removed.
  if (!dialog.isNull() && gui->getGroup() == this) {
    removeObject(gui);
    if (Sim::gGuiGroup && !dialog.isNull())
      Sim::gGuiGroup->addObject(gui);
  }
  if (size()) {
    GuiControl* top = static_cast<GuiControl*>((*this)[size() - 1]);
    // Focus returns to the control that the new top child remembers as its first responder. If it
    // remembers none, the canvas's responder is not changed here.
    if (GuiControl* responder = top->getFirstResponder())
      responder->setFirstResponder();
  } else {
    setFirstResponder(nullptr);
  }
  resetUpdateRegions();
  rebuildAccelerators(false);
  refreshMouseControl();
}

// Pops at most one child: the topmost whose layer equals `layer` exactly. With children on layers
// 0, 5, 5 and 10, layer 5 takes the second 5, and layer 7 does nothing. Layer 0 can match the
// content control too.
void GuiCanvas::popDialogControl(S32 layer) {
  for (U32 i = size(); i-- > 0;) {
    GuiControl* child = static_cast<GuiControl*>((*this)[i]);
    if (child->getLayer() == layer) {
      popDialogControl(child);
      return;
    }
  }
}

// ---- Sizing and update regions -------------------------------------------------------------------

void GuiCanvas::maintainSizing() {
  const Point2I screen = Platform::getWindowSize();
  if (screen.x == 0 || screen.y == 0)
    return;
  mBounds.point = Point2I(0, 0);
  mBounds.extent = screen;
  // Resizing can run control code that changes the child list, so the loop walks a snapshot and
  // skips entries that come back null.
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    GuiControl* child = children.get(i);
    if (!child)
      continue;
    if (child->getPosition() != Point2I(0, 0) || child->getExtent() != screen) {
      child->resize(Point2I(0, 0), screen);
      resetUpdateRegions();
    }
  }
}

// Marks the whole canvas as changed for the current frame and both remembered ones, so the next
// union covers everything.
void GuiCanvas::resetUpdateRegions() {
  mOldUpdateRects[0] = mOldUpdateRects[1] = mCurUpdateRect = mBounds;
}

// The smallest rectangle holding both. For (0, 0) sized 10 x 10 and (20, 5) sized 10 x 10, the
// right edges are 10 and 30 and the bottom edges 10 and 15, giving (0, 0) sized 30 x 15.
static RectI boundingBox(const RectI& a, const RectI& b) {
  const S32 l = a.point.x < b.point.x ? a.point.x : b.point.x;
  const S32 t = a.point.y < b.point.y ? a.point.y : b.point.y;
  const S32 ar = a.point.x + a.extent.x, br = b.point.x + b.extent.x;
  const S32 ab = a.point.y + a.extent.y, bb = b.point.y + b.extent.y;
  return RectI(l, t, (ar > br ? ar : br) - l, (ab > bb ? ab : bb) - t);
}

void GuiCanvas::addUpdateRegion(Point2I pos, Point2I ext) {
  // Zero width marks the region as empty, the state `buildUpdateUnion` leaves behind. The first
  // region of a frame then replaces it instead of being joined with the origin.
  if (mCurUpdateRect.extent.x == 0)
    mCurUpdateRect = RectI(pos, ext);
  else
    mCurUpdateRect = boundingBox(mCurUpdateRect, RectI(pos, ext));
}

// Joins the current region with those of the two calls before it, then shifts the history by one
// and empties the current region. Each call therefore consumes the region, so it belongs once in a
// frame.
void GuiCanvas::buildUpdateUnion(RectI* updateUnion) {
  *updateUnion = boundingBox(boundingBox(mOldUpdateRects[0], mOldUpdateRects[1]), mCurUpdateRect);
  mOldUpdateRects[0] = mOldUpdateRects[1];
  mOldUpdateRects[1] = mCurUpdateRect;
  mCurUpdateRect = RectI(0, 0, 0, 0);
}

void GuiCanvas::paint() {
  const U32 now = Platform::getRealMilliseconds();
  // At 60 frames a second the integer division gives 16, so a repaint needs at least 17 ms since
  // the last one; at 1 it needs 1001 ms. Earlier requests are dropped, not delayed. The unsigned
  // difference stays right when the millisecond counter wraps.
  if (now - mLastPaintTime < 1000 / mMaxFrameRate + 1)
    return;
  mLastPaintTime = now;
  resetUpdateRegions();
  if (gDGLRender)
    renderFrame(false, true);
}

void GuiCanvas::swapBuffers() {
  if (!mRenderFront)
    Video::swapBuffers();
}

void GuiCanvas::setMaxFrameRate(U32 rate) {
  // The lower bound of 1 keeps `paint` from dividing by zero. A negative script value arrives as a
  // huge unsigned number and so becomes 60.
  mMaxFrameRate = rate == 0 ? 1 : (rate > 60 ? 60 : rate);
}

// ---- Pointer channels ----------------------------------------------------------------------------

void GuiCanvas::setCursorON(bool on) {
  mCursorON = on;
  if (!on) {
    mMouseControl = nullptr;
    for (S32 c = 0; c < S32(NumChannels); c++) {
      if (smShellHooks.disableDPD)
        smShellHooks.disableDPD(c);
      mChannels[c].position = Point2I(0, 0);
    }
  } else {
    for (S32 c = 0; c < S32(NumChannels); c++)
      if (smShellHooks.enableDPD)
        smShellHooks.enableDPD(c);
  }
}

void GuiCanvas::enableCursor(S32 channel, bool enable) {
  if (!validChannel(channel))
    return;
  // Enabling one channel also turns on the global switch, without which pointer input is ignored.
  // Disabling the last channel does not turn it off.
  if (enable && !mCursorON)
    setCursorON(true);
  if (mChannels[channel].enabled != enable) {
    mChannels[channel].enabled = enable;
    void (*fn)(S32) = enable ? smShellHooks.enableDPD : smShellHooks.disableDPD;
    if (fn)
      fn(channel);
  }
}

void GuiCanvas::showCursor(S32 channel, bool show) {
  if (!validChannel(channel))
    return;
  // Showing implies enabling, but hiding leaves the channel enabled: its moves are still followed,
  // while its button presses are refused by `processInputEvent`.
  if (show)
    enableCursor(channel, true);
  mChannels[channel].shown = show;
}

bool GuiCanvas::isCursorShown(S32 channel) {
  return validChannel(channel) && mChannels[channel].shown;
}

bool GuiCanvas::isCursorEnabled(S32 channel) {
  return validChannel(channel) && mChannels[channel].enabled;
}

void GuiCanvas::setCursor(S32 channel, GuiCursor* cursor) {
  if (validChannel(channel))
    mChannels[channel].cursor = cursor;
}

// `pt` is relative to the canvas. The last event is updated as well, so code reading it sees the
// new place before the next move arrives.
void GuiCanvas::setCursorPos(S32 channel, const Point2I& pt) {
  if (!validChannel(channel))
    return;
  mChannels[channel].position = Point2I(mBounds.point.x + pt.x, mBounds.point.y + pt.y);
  Input::setCursorPos(mChannels[channel].position.x, mChannels[channel].position.y);
  mLastEvent.mousePoint = mChannels[channel].position;
}

// The unsigned parameter turns a negative channel into a large number, so one comparison refuses
// both ends.
Point2I GuiCanvas::getCursorPos(U32 channel) {
  return channel < NumChannels ? mChannels[channel].position : Point2I(0, 0);
}

Point2I GuiCanvas::getCursorExtent() {
  GuiCursor* cursor = mChannels[0].cursor;
  return cursor ? cursor->getExtent() : Point2I(0, 0);
}

// ---- The shell's view ----------------------------------------------------------------------------

bool guiCanvasExists() { return Canvas != nullptr; }
bool guiCanvasProcessInputEvent(InputEvent* event) {
  return Canvas && Canvas->processInputEvent(event);
}
void guiCanvasProcessMouseMoveEvent(MouseMoveEvent* event) {
  if (Canvas)
    Canvas->processMouseMoveEvent(event);
}
void guiCanvasAdvanceTime(U32 elapsedMs) {
  if (Canvas)
    Canvas->advanceTime(elapsedMs);
}
void guiCanvasRenderFrame(bool preRenderOnly, bool bufferSwap) {
  if (Canvas)
    Canvas->renderFrame(preRenderOnly, bufferSwap);
}
void guiCanvasResetUpdateRegions() {
  if (Canvas)
    Canvas->resetUpdateRegions();
}

// ---- Script functions and methods ----------------------------------------------------------------

bool guiStartCanvas(const char* title, GuiCanvas* (*make)()) {
  if (Canvas)
    return false;
  if (!Platform::excludeOtherInstances("PelzorTest"))
    return false;
  Platform::initWindow(Point2I(800, 600), title);
  if (!Video::getResolutionList())
    return false;
  GuiCanvas* canvas = make();
  // The global is set before registration so that code run while registering can already reach the
  // canvas. It must be cleared again before the delete when registration fails.
  Canvas = canvas;
  if (!canvas->registerObject("Canvas")) {
    Canvas = nullptr;
    delete canvas;
    return false;
  }
  if (GuiCanvas::shellHooks().initCursors)
    GuiCanvas::shellHooks().initCursors();
  return true;
}

ConsoleFunction(createCanvas, bool, 2, 2, "") {
  AssertISV(!Canvas, "CreateCanvas: canvas has already been instantiated");
  return guiStartCanvas(argv[1], []() -> GuiCanvas* { return new GuiCanvas; });
}

ConsoleFunction(setCanvasTitle, void, 2, 2, "") { Platform::setWindowTitle(argv[1]); }

namespace {

// The control named by a script argument, or null after the engine's message.
GuiControl* controlArg(const char* method, const char* arg) {
  GuiControl* ctrl = nullptr;
  if (!Sim::findObject(arg, ctrl))
    Con::printf("%s(): Invalid control: %s", method, arg);
  return ctrl;
}

}  // namespace

ConsoleMethod(GuiCanvas, setMaxFrameRate, void, 3, 3, "") {
  object->setMaxFrameRate(U32(dAtoi(argv[2])));
}

ConsoleMethod(GuiCanvas, getContent, S32, 2, 2, "") {
  GuiControl* content = object->getContentControl();
  // No content is reported as -1, whereas `getMouseControl` reports 0 for no control.
  return content ? S32(content->getId()) : -1;
}

ConsoleMethod(GuiCanvas, setContent, void, 3, 3, "") {
  if (!Canvas)
    return;
  // An empty name skips the lookup and its error message; the null passed on changes nothing.
  if (!argv[2][0]) {
    Canvas->setContentControl(nullptr);
    return;
  }
  if (GuiControl* ctrl = controlArg(argv[0], argv[2]))
    Canvas->setContentControl(ctrl);
}

ConsoleMethod(GuiCanvas, pushDialog, void, 3, 4, "") {
  GuiControl* ctrl = controlArg(argv[0], argv[2]);
  if (!ctrl || !Canvas)
    return;
  Canvas->pushDialogControl(ctrl, argc == 4 ? dAtoi(argv[3]) : 0);
}

ConsoleMethod(GuiCanvas, popDialog, void, 2, 3, "") {
  if (!Canvas)
    return;
  if (argc == 3) {
    if (GuiControl* ctrl = controlArg(argv[0], argv[2]))
      Canvas->popDialogControl(ctrl);
    return;
  }
  // Without an argument this pops the topmost child of layer 0, not whichever dialog is on top.
  Canvas->popDialogControl(S32(0));
}

ConsoleMethod(GuiCanvas, popLayer, void, 2, 3, "") {
  if (Canvas)
    Canvas->popDialogControl(S32(argc == 3 ? dAtoi(argv[2]) : 0));
}

ConsoleMethod(GuiCanvas, cursorOn, void, 2, 2, "") {
  if (Canvas)
    Canvas->setCursorON(true);
}

ConsoleMethod(GuiCanvas, cursorOff, void, 2, 2, "") {
  if (Canvas)
    Canvas->setCursorON(false);
}

ConsoleMethod(GuiCanvas, setCursor, void, 4, 4, "") {
  if (!Canvas)
    return;
  const S32 channel = dAtoi(argv[2]);
  if (!argv[3][0]) {
    Canvas->setCursor(channel, nullptr);
    return;
  }
  GuiCursor* cursor = nullptr;
  if (!Sim::findObject(argv[3], cursor)) {
    Con::printf("%s is not a valid cursor.", argv[3]);
    return;
  }
  Canvas->setCursor(channel, cursor);
}

ConsoleMethod(GuiCanvas, renderFront, void, 3, 3, "") {
  if (Canvas)
    Canvas->setRenderFront(dAtob(argv[2]));
}

ConsoleMethod(GuiCanvas, enableCursor, void, 3, 3, "") {
  if (Canvas)
    Canvas->enableCursor(dAtoi(argv[2]), true);
}

ConsoleMethod(GuiCanvas, disableCursor, void, 3, 3, "") {
  if (Canvas)
    Canvas->enableCursor(dAtoi(argv[2]), false);
}

ConsoleMethod(GuiCanvas, showCursor, void, 3, 3, "") {
  if (Canvas)
    Canvas->showCursor(dAtoi(argv[2]), true);
}

ConsoleMethod(GuiCanvas, hideCursor, void, 3, 3, "") {
  if (Canvas)
    Canvas->showCursor(dAtoi(argv[2]), false);
}

ConsoleMethod(GuiCanvas, isCursorShown, bool, 3, 3, "") {
  return Canvas && Canvas->isCursorShown(dAtoi(argv[2]));
}

ConsoleMethod(GuiCanvas, isCursorEnabled, bool, 3, 3, "") {
  return Canvas && Canvas->isCursorEnabled(dAtoi(argv[2]));
}

ConsoleMethod(GuiCanvas, isCursorOn, bool, 2, 2, "") { return Canvas && Canvas->isCursorON(); }

ConsoleMethod(GuiCanvas, repaint, void, 2, 2, "") {
  if (Canvas)
    Canvas->paint();
}

ConsoleMethod(GuiCanvas, reset, void, 2, 2, "") {
  if (Canvas)
    Canvas->resetUpdateRegions();
}

ConsoleMethod(GuiCanvas, getCursorPos, const char*, 2, 2, "") {
  const Point2I p = Canvas ? Canvas->getCursorPos(0) : Point2I(0, 0);
  // Two 32-bit numbers take at most 11 characters each, so with the space and the terminator 24 of
  // the 32 bytes are used.
  char* ret = Con::getReturnBuffer(32);
  dSprintf(ret, 32, "%d %d", p.x, p.y);
  return ret;
}

ConsoleMethod(GuiCanvas, setCursorPos, void, 3, 4, "") { Con::errorf("setCursorPos DISABLED"); }

ConsoleMethod(GuiCanvas, getMouseControl, S32, 2, 2, "") {
  GuiControl* ctrl = object->getMouseControl();
  return ctrl ? S32(ctrl->getId()) : 0;
}
