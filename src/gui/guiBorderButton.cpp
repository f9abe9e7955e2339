/*
 * Draws up to three nested outlines in one colour from the base button's state, then the child
 * controls after them.
 */
#include "gui/guiBorderButton.h"

#include "graphics/dgl.h"

IMPLEMENT_CONOBJECT(GuiBorderButtonCtrl);

namespace {

// Each side moves in by `by`: 100 x 20 at inset 2 becomes 96 x 16.
RectI inset(const RectI& r, S32 by) {
  return RectI(r.point.x + by, r.point.y + by, r.extent.x - 2 * by, r.extent.y - 2 * by);
}

}  // namespace

void GuiBorderButtonCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const RectI r(offset, mBounds.extent);
  const ColorI& color = mProfile->mFontColors[1];
  if (mActive && mMouseOver)
    dglDrawRect(inset(r, 2), color);
  if (mActive && (mDepressed || mStateOn)) {
    dglDrawRect(r, color);
    dglDrawRect(inset(r, 1), color);
  }
  renderChildControls(offset, updateRect);
}
