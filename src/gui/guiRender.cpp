// Drawing: a control and its children, justified text, tooltips, cursors and the canvas frame
// (pre-render, the tree, tooltip timing, dynamic textures, cursors, swap). All of it goes
// through the 2D drawing functions and the GL-like device.
#include <math.h>

#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/dynamicTexture.h"
#include "graphics/gFont.h"
#include "graphics/wiigl.h"
#include "gui/guiCanvas.h"
#include "gui/guiDefaultControlRender.h"
#include "gui/gui_local.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"

namespace {

// The intersection of two rectangles with inclusive right and bottom edges; an empty result has
// a width or height of 0 or less.
RectI intersectInclusive(const RectI& a, const RectI& b) {
  const S32 l = a.point.x > b.point.x ? a.point.x : b.point.x;
  const S32 t = a.point.y > b.point.y ? a.point.y : b.point.y;
  // Edges are inclusive, so the right edge is x + width - 1. Spans 0 to 9 and 5 to 14 give x 5 and
  // width 5; spans 0 to 9 and 20 to 24 give width -10, which callers must treat as empty.
  const S32 ar = a.point.x + a.extent.x - 1, br = b.point.x + b.extent.x - 1;
  const S32 ab = a.point.y + a.extent.y - 1, bb = b.point.y + b.extent.y - 1;
  return RectI(l, t, (ar < br ? ar : br) - l + 1, (ab < bb ? ab : bb) - t + 1);
}

RectI controlScreenBounds(GuiControl* ctrl) {
  return RectI(ctrl->localToGlobalCoord(Point2I(0, 0)), ctrl->getExtent());
}

void renderControlAt(GuiControl* ctrl, const Point2I& offset, const RectI& updateRect) {
  ctrl->onRender(offset, updateRect);
}

SimObject* controlObject(GuiControl* ctrl) { return ctrl; }

}  // namespace

// ---- Controls ------------------------------------------------------------------------------------

void GuiControl::onRender(Point2I offset, const RectI& updateRect) {
  // Fill, border, then children: each step paints over the one before, so children end up on top.
  const RectI r(offset, mBounds.extent);
  if (mProfile && mProfile->mOpaque)
    dglDrawRectFill(r, mProfile->mFillColor);
  if (mProfile && mProfile->mBorder)
    renderBorder(r, mProfile);
  renderChildControls(offset, updateRect);
}

void GuiControl::renderChildControls(Point2I offset, const RectI& updateRect) {
  // Resizing or drawing a child may delete this control. The guarded pointer then turns null, and
  // the loop must return without touching another member.
  SimObjectPtr<GuiControl> self(this);
  GuiChildSnapshot children(this);
  for (U32 i = 0; i < children.size(); i++) {
    GuiControl* child = children.get(i);
    if (!child || !child->isVisible())
      continue;
    child->resizeDuringRender();
    if (self.isNull())
      return;
    // The slot is read again after the resize, and a child that is no longer there is skipped
    // instead of being used through the old pointer.
    if (children.get(i) != child)
      continue;
    const Point2I at(offset.x + child->getPosition().x, offset.y + child->getPosition().y);
    // The child receives this clip as its update rectangle, so each level narrows the area further
    // and grandchildren cannot draw outside their ancestors. Children with nothing left to show
    // are not drawn.
    const RectI clip = intersectInclusive(RectI(at, child->getExtent()), updateRect);
    if (clip.extent.x > 0 && clip.extent.y > 0) {
      dglSetClipRect(clip);
      wiiglDisable(GL_CULL_FACE);
      child->onRender(at, clip);
    }
    if (self.isNull())
      return;
  }
}

void GuiControl::renderJustifiedText(Point2I offset, Point2I extent, const char* text) {
  if (!mProfile || mProfile->mFont.isNull() || !text)
    return;
  GFont* font = mProfile->mFont;
  const S32 w = S32(font->getStrWidth(text));
  S32 x = 0;
  // Alignment 1 is right, 2 is centred and other values are left. Text 60 wide in a space of 100
  // starts at 40, 20 or 0; text wider than the space always starts at the left.
  if (w <= extent.x) {
    if (mProfile->mAlignment == 1)
      x = extent.x - w;
    else if (mProfile->mAlignment == 2)
      x = (extent.x - w) / 2;
  }
  const S32 h = S32(font->getHeight());
  // Centres vertically, also when the font is taller than the space. Only non-negative values are
  // shifted, so a height of 25 in 20 gives -2, where shifting -5 directly would give -3.
  const S32 y = h <= extent.y ? (extent.y - h) >> 1 : -((h - extent.y) >> 1);
  dglDrawText(font, Point2I(offset.x + x, offset.y + y), text, mProfile->mFontColors, 9, 0.0f);
}

bool GuiControl::renderTooltip(Point2I cursorPos, const char* tipText) {
  // Returns true only when a tip was really drawn; renderFrame stores the result to know whether
  // one is showing.
  if (!mAwake)
    return false;
  if (!mTooltip[0] && (!tipText || !tipText[0]))
    return false;
  const char* text = tipText ? tipText : mTooltip;
  if (!Canvas)
    return false;
  // The fallback is stored in the member, so later calls reuse it.
  if (!mTooltipProfile)
    mTooltipProfile = mProfile;
  GuiControlProfile* tp = mTooltipProfile;
  if (!tp)
    return false;
  GFont* font = tp->mFont;
  const Point2I screen = Platform::getWindowSize();
  // The extra 8 and 4 are padding, half of it on each side, which matches the 4 and 2 added where
  // the text is drawn.
  const S32 w = (font ? S32(font->getStrWidth(text)) : 0) + 8;
  const S32 h = (font ? S32(font->getHeight()) : 0) + 4;
  S32 x = cursorPos.x;
  S32 y = cursorPos.y + Canvas->getCursorExtent().y;
  // Too far right slides the box left; too low flips it above the cursor position. On a 640 wide
  // screen a box 100 wide at x 600 moves to 535.
  if (x + w + 5 > screen.x)
    x = screen.x - w - 5;
  if (y + h + 5 > screen.y)
    y = cursorPos.y - h - 5;
  const RectI box(x, y, w, h);
  // The tip may lie outside the current clip, so it gets its own, and the caller's is put back
  // afterwards.
  const RectI saved = dglGetClipRect();
  dglSetClipRect(box);
  dglDrawRectFill(box, tp->mFillColor);
  dglDrawRect(box, tp->mBorderColor);
  const ColorI& fc = tp->mFontColors[0];
  dglSetBitmapModulation(ColorF{fc.red / 255.0f, fc.green / 255.0f, fc.blue / 255.0f,
                                fc.alpha / 255.0f});
  if (font)
    dglDrawText(font, Point2I(x + 4, y + 2), text, mProfile ? mProfile->mFontColors : nullptr, 9,
                0.0f);
  dglSetClipRect(saved);
  return true;
}

// ---- Cursors -------------------------------------------------------------------------------------

void GuiCursor::render(const Point2I& position, F32 angle) {
  // The bitmap is loaded at the first draw, and its size becomes the cursor's extent. If loading
  // fails, nothing is drawn and the next call tries again.
  if (!mTextureHandle.isValid() && mBitmapName && mBitmapName[0]) {
    if (!mTextureHandle.set(mBitmapName, 0, false))
      return;
    mExtent = Point2I(S32(mTextureHandle.getWidth()), S32(mTextureHandle.getHeight()));
  }
  if (!mTextureHandle.isValid())
    return;
  // mRenderOffset is a fraction of the cursor's size: at x 100, a 32 wide cursor with an offset of
  // 0.5 starts at 84.
  const Point2I topLeft(S32(F32(position.x) - F32(mExtent.x) * mRenderOffset.x),
                        S32(F32(position.y) - F32(mExtent.y) * mRenderOffset.y));
  dglClearBitmapModulation();
  dglDrawCursor(mTextureHandle, mHotSpot, RectI(topLeft, mExtent), RectI(Point2I(0, 0), mExtent),
                GFlip_None, angle + 90.0f);
}

// ---- The frame -----------------------------------------------------------------------------------

void guiInstallDynamicTextureHooks() {
  // Static because install receives the table's address, which has to stay valid after this
  // function returns.
  static const DynamicTextureHooks::Table kControls = {controlObject, controlScreenBounds,
                                                       renderControlAt};
  DynamicTextureHooks::install(&kControls);
}

// Steps run in a fixed order: sizing, pre-render, cursor choice, update area, children, tooltip,
// cursor drawing, swap. A window without width or height ends the frame at once, with no swap.
void GuiCanvas::renderFrame(bool preRenderOnly, bool bufferSwap) {
  wiiglDrawBuffer(mRenderFront ? GL_FRONT : GL_BACK);
  const Point2I screen = Platform::getWindowSize();
  if (screen.x == 0 || screen.y == 0)
    return;
  maintainSizing();
  // preRender and the children's drawing can delete the canvas, so this is tested after each
  // before any member is used again.
  SimObjectPtr<GuiControl> self(this);
  preRender();
  if (self.isNull() || preRenderOnly)
    return;
  resetUpdateRegions();

  // The cursor of each channel: the locked control's or the mouse control's, else its own.
  GuiCursor* cursors[NumChannels] = {};
  bool show = true;
  for (U32 c = 0; c < NumChannels; c++) {
    if (!mCursorON || !mChannels[c].enabled || !mChannels[c].shown)
      continue;
    GuiControl* asked = mMouseCapturedControl ? (GuiControl*)mMouseCapturedControl
                                              : (GuiControl*)mMouseControl;
    if (asked)
      asked->getCursor(cursors[c], show, mLastEvent);
    if (!cursors[c])
      cursors[c] = mChannels[c].cursor;
    if (show && cursors[c]) {
      const Point2I& hs = cursors[c]->getHotSpot();
      const Point2I& ext = cursors[c]->getExtent();
      // Reserves the cursor's rectangle plus 2 pixels on each side. A cursor at x 100 with hot
      // spot 4 and width 32 reserves 36 pixels from x 94.
      addUpdateRegion(Point2I(mChannels[c].position.x - hs.x - 2, mChannels[c].position.y - hs.y - 2),
                      Point2I(ext.x + 4, ext.y + 4));
    }
  }

  RectI u;
  buildUpdateUnion(&u);
  // Clips the union to the screen. The far edges must be worked out before the origin is moved: a
  // union at x -10 with width 50 ends at 39, and so becomes x 0 with width 40.
  const S32 right = u.point.x + u.extent.x - 1 < screen.x - 1 ? u.point.x + u.extent.x - 1
                                                               : screen.x - 1;
  const S32 bottom = u.point.y + u.extent.y - 1 < screen.y - 1 ? u.point.y + u.extent.y - 1
                                                                : screen.y - 1;
  u.point.x = u.point.x > 0 ? u.point.x : 0;
  u.point.y = u.point.y > 0 ? u.point.y : 0;
  u.extent.x = right - u.point.x + 1;
  u.extent.y = bottom - u.point.y + 1;

  if (u.extent.x > 0 && u.extent.y > 0) {
    DynamicTexture::updateGuiTextures();
    // Every child, hidden ones too: the canvas does not test "Visible" here.
    GuiChildSnapshot children(this);
    for (U32 i = 0; i < children.size(); i++) {
      GuiControl* child = children.get(i);
      if (!child)
        continue;
      // Set again for each child, since the one before leaves its own clip behind.
      dglSetClipRect(u);
      wiiglDisable(GL_CULL_FACE);
      child->onRender(child->getPosition(), u);
      if (self.isNull())
        return;
    }
    DynamicTexture::updateScreenTextures();

    // Tooltip timing on real milliseconds.
    if (GuiControl* mouse = mMouseControl) {
      const U32 now = Platform::getRealMilliseconds();
      if (mouse == mHoverControl) {
        const U32 hover = U32(mouse->getTipHoverTime());
        // A tip is due if it is already showing, if the pointer has rested long enough, or if
        // another control's tip was left recently. With a hover time of 1000, a tip left 400 ms
        // ago makes this one appear at once. Unsigned subtraction keeps the spans right when the
        // clock wraps.
        const bool due = mHoverPositionSet || now - mHoverControlStart >= hover ||
                         now - mHoverLeftControlTime <= hover;
        if (due) {
          // The position is taken once and then kept, so a visible tip does not follow the
          // pointer.
          if (!mHoverPositionSet)
            mHoverPosition = mChannels[0].position;
          mHoverPositionSet = mouse->renderTooltip(mHoverPosition, nullptr);
        }
      } else {
        // Leaving a control counts as a recent tip only if its tip was showing. The new control's
        // timer starts now, so its tip can appear on the next frame at the earliest.
        if (mHoverPositionSet) {
          mHoverLeftControlTime = now;
          mHoverPositionSet = false;
        }
        mHoverControl = mouse;
        mHoverControlStart = now;
      }
    }
    // Drawing the children changed the clip; the union also holds the regions reserved for the
    // cursors above.
    dglSetClipRect(u);
  }

  // Cursors, also when nothing else was repainted.
  for (U32 c = 0; c < NumChannels; c++) {
    if (!mCursorON || !mChannels[c].shown || !cursors[c])
      continue;
    // Turns the direction into degrees, with the first component as the sine: (0, 1) gives 0 and
    // (1, 0) gives 90. GuiCursor::render adds a further 90.
    const F32 angle = F32(180.0 * atan2(F64(mChannels[c].direction[0]),
                                        F64(mChannels[c].direction[1])) /
                          3.141592653589793);
    cursors[c]->render(mChannels[c].position, angle);
  }
  // Without a swap the frame stays in the buffer chosen at the top, and presenting it is left to
  // the caller.
  if (bufferSwap)
    swapBuffers();
}
