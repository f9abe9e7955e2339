// Drawing of controls, tooltips, cursors and the canvas frame.
#include "console/console.h"
#include "graphics/dynamicTexture.h"
#include "graphics/wiigl.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"

void GuiControl::onRender(Point2I offset, const RectI& updateRect) {
  renderChildControls(offset, updateRect);
}

void GuiControl::renderChildControls(Point2I offset, const RectI& updateRect) {
  SimObjectPtr<GuiControl> self(this);
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    GuiControl* child = children.get(i);
    if (!child || !child->isVisible())
      continue;
    child->resizeDuringRender();
    if (self.isNull())
      return;
    const Point2I at(offset.x + child->getPosition().x, offset.y + child->getPosition().y);
    const S32 l = at.x > updateRect.point.x ? at.x : updateRect.point.x;
    const S32 t = at.y > updateRect.point.y ? at.y : updateRect.point.y;
    const S32 r0 = at.x + child->getExtent().x - 1;
    const S32 r1 = updateRect.point.x + updateRect.extent.x - 1;
    const S32 b0 = at.y + child->getExtent().y - 1;
    const S32 b1 = updateRect.point.y + updateRect.extent.y - 1;
    const RectI clip(l, t, (r0 < r1 ? r0 : r1) - l + 1, (b0 < b1 ? b0 : b1) - t + 1);
    if (clip.extent.x > 0 && clip.extent.y > 0) {
      wiiglDisable(GL_CULL_FACE);
      child->onRender(at, clip);
    }
    if (self.isNull())
      return;
  }
}

void GuiControl::renderJustifiedText(Point2I, Point2I, const char*) {}

bool GuiControl::renderTooltip(Point2I, const char*) { return false; }

void GuiCursor::render(const Point2I&, F32) {}

void GuiCanvas::renderFrame(bool preRenderOnly, bool bufferSwap) {
  wiiglDrawBuffer(mRenderFront ? GL_FRONT : GL_BACK);
  const Point2I screen = Platform::getWindowSize();
  if (screen.x == 0 || screen.y == 0)
    return;
  maintainSizing();
  preRender();
  if (preRenderOnly)
    return;
  resetUpdateRegions();
  RectI u;
  buildUpdateUnion(&u);
  if (bufferSwap)
    swapBuffers();
}
