// The effect canvas: a root canvas that is also a tickable object, opened by the script function
// "createEffectCanvas" in place of the ordinary one. Its frames are the ordinary canvas frames;
// after each it compares the window size with the one it saw last and, when the size changed,
// calls `canvasResized` before the buffer swap the caller asked for. Its tick handlers do
// nothing.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUIEFFECTCANVAS_H
#define KALVO_GUI_TOOLS_GUIEFFECTCANVAS_H

#include "core/iTickable.h"
#include "gui/guiCanvas.h"

class GuiEffectCanvas : public GuiCanvas, public virtual ITickable {
  typedef GuiCanvas Parent;

public:
  GuiEffectCanvas();
  ~GuiEffectCanvas() override;
  DECLARE_CONOBJECT(GuiEffectCanvas);

  void renderFrame(bool preRenderOnly, bool bufferSwap = true) override;
  void setContentControl(GuiControl* gui) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void canvasResized();
  void processTick() override;
  void interpolateTick(F32 delta) override;
  void advanceTime(F32 timeDelta) override;

  const Point2I& getLastWindowSize() const { return mLastWindowSize; }
  U32 getResizeCount() const { return mResizeCount; }

private:
  Point2I mLastWindowSize;
  U32 mResizeCount = 0;
};

#endif
