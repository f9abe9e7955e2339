// The effect canvas and "createEffectCanvas".
#include "gui/tools/guiEffectCanvas.h"

#include "console/console.h"
#include "platform/platformVideo.h"

IMPLEMENT_CONOBJECT(GuiEffectCanvas);

// Starts from the control's own extent, so the first frame reports a resize if the window differs
// from it.
GuiEffectCanvas::GuiEffectCanvas() : mLastWindowSize(getExtent()) {}
GuiEffectCanvas::~GuiEffectCanvas() = default;

void GuiEffectCanvas::renderFrame(bool preRenderOnly, bool bufferSwap) {
  // Becomes null if the canvas is deleted during the base frame; no member may be touched after
  // that.
  SimObjectPtr<GuiEffectCanvas> self(this);
  // The base frame gets false for the swap, which waits until the size check is done.
  Parent::renderFrame(preRenderOnly, false);
  if (self.isNull())
    return;
  const Point2I size = Platform::getWindowSize();
  if (size.x != mLastWindowSize.x || size.y != mLastWindowSize.y) {
    // Runs before the stored size changes, so an override can still read the old one.
    canvasResized();
    mLastWindowSize = size;
  }
  if (bufferSwap)
    swapBuffers();
}

void GuiEffectCanvas::setContentControl(GuiControl* gui) { Parent::setContentControl(gui); }

// Counted only: nothing of the canvas depends on the window size beyond what the base frame
// already fits.
void GuiEffectCanvas::canvasResized() { ++mResizeCount; }
void GuiEffectCanvas::processTick() {}
void GuiEffectCanvas::interpolateTick(F32) {}
void GuiEffectCanvas::advanceTime(F32) {}

ConsoleFunction(createEffectCanvas, bool, 2, 2, "") {
  if (Canvas) {
    Con::errorf("createEffectCanvas: canvas has already been instantiated");
    return false;
  }
  // Passes a factory: no canvas object is created unless guiStartCanvas calls it.
  return guiStartCanvas(argv[1], []() -> GuiCanvas* { return new GuiEffectCanvas; });
}
