// The collapsible pane: fields, the caption, collapsing, the pointer and drawing.
#include "gui/containers/guiPaneCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/guiTextCtrl.h"
#include "platform/platform.h"

// Draws a caption bar above the first child and folds the pane down to that bar or back. onWake
// measures the bar into mThumbSize, and resize, overBar and onRender then work from it. A press
// and a release over the bar lead to setCollapsed, which flips mCollapsed before it calls resize,
// because the layout of the child depends on that flag. mOriginalExtents carries the expanded size
// across a collapse.
IMPLEMENT_CONOBJECT(GuiPaneControl);

GuiPaneControl::GuiPaneControl() {
  mCaption = StringTable->insert("A Pane");
  mCaptionID = StringTable->insert("");
  mMinExtent.set(10, 10);
  mActive = true;
}

GuiPaneControl::~GuiPaneControl() { mFont.unlock(); }

void GuiPaneControl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiPaneControl C;
  addField("caption", TypeString, Offset(mCaption, C));
  addField("captionID", TypeString, Offset(mCaptionID, C));
  addField("collapsable", TypeBool, Offset(mCollapsable, C));
  addField("barBehindText", TypeBool, Offset(mBarBehindText, C));
}

bool GuiPaneControl::onWake() {
  if (!Parent::onWake())
    return false;
  mFont.unlock();
  mFont = mProfile->mFont;
  if (mCaptionID && mCaptionID[0])
    setCaptionID(mCaptionID);
  // With icons of 16 x 16 and 18 x 14 and a font 20 high, the bar size becomes 18 x 20: the larger
  // width, then the largest height.
  if (mProfile->constructBitmapArray() > 0) {
    const Vector<RectI>& r = mProfile->mBitmapArrayRects;
    // The second icon may be missing: the first alone sizes the bar.
    mThumbSize = r[0].extent;
    if (r.size() > 1)
      mThumbSize.set(getMax(r[0].extent.x, r[1].extent.x), getMax(r[0].extent.y, r[1].extent.y));
    if (GFont* font = mFont)
      mThumbSize.y = getMax(mThumbSize.y, S32(font->getHeight()));
  } else {
    mThumbSize.set(20, 20);
  }
  return true;
}

void GuiPaneControl::onSleep() {
  Parent::onSleep();
  mFont.unlock();
}

void GuiPaneControl::setCaptionID(const char* variableName) {
  S32 id;
  // When no id is found, both the stored variable name and the caption stay as they were.
  if (!guiTextIdOf(variableName, &id))
    return;
  mCaptionID = StringTable->insert(variableName);
  setCaptionID(id);
}

void GuiPaneControl::setCaptionID(S32 id) {
  if (const char* s = getGUIString(id))
    mCaption = StringTable->insert(s, true);
}

void GuiPaneControl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  setUpdate();
  mBounds.point = newPosition;
  mBounds.extent.set(getMax(newExtent.x, mMinExtent.x), getMax(newExtent.y, mMinExtent.y));
  // The width is recorded on every resize but the height only at collapse: a 200 x 150 pane folded
  // to 200 x 20 and then widened to 300 opens again at 300 x 150.
  mOriginalExtents.x = mBounds.extent.x;
  // The parent's reaction to childResized may delete this pane, so a guarded pointer is tested
  // before a member is touched again.
  SimObjectPtr<GuiControl> self(this);
  if (GuiControl* parent = getParent())
    parent->childResized(this);
  if (self.isNull())
    return;
  setUpdate();
  // A collapsed pane leaves its child's size alone; otherwise the child would be squeezed to the
  // little height left under the bar.
  if (size() && !mCollapsed)
    if (GuiControl* child = dynamic_cast<GuiControl*>(front()))
      child->resize(Point2I(0, mThumbSize.y), Point2I(newExtent.x, newExtent.y - mThumbSize.y));
}

void GuiPaneControl::setCollapsed(bool collapse) {
  if (!size() || !mCollapsable)
    return;
  GuiControl* child = dynamic_cast<GuiControl*>(front());
  SimObjectPtr<GuiControl> self(this);
  if (mCollapsed && !collapse) {
    // Cleared before resize so that the child is laid out for the expanded size before it is
    // shown.
    mCollapsed = false;
    resize(mBounds.point, mOriginalExtents);
    if (!self.isNull() && child && size() && front() == child)
      child->setVisible(true);
  } else if (!mCollapsed && collapse) {
    mCollapsed = true;
    // Saved before resize shrinks mBounds, which would lose the expanded height.
    mOriginalExtents = mBounds.extent;
    resize(mBounds.point, Point2I(mBounds.extent.x, mThumbSize.y));
    // The parent's code ran inside resize, so the child is touched only if it is still the first
    // one.
    if (!self.isNull() && child && size() && front() == child)
      child->setVisible(false);
  }
}

// ---- Pointer -------------------------------------------------------------------------------------

bool GuiPaneControl::overBar(const GuiEvent& event) const {
  return globalToLocalCoord(event.mousePoint).y < mThumbSize.y;
}

void GuiPaneControl::onMouseDown(const GuiEvent& event) {
  if (!mCollapsable || !overBar(event))
    return;
  mouseLock();
  mDepressed = true;
  setUpdate();
}

void GuiPaneControl::onMouseMove(const GuiEvent& event) {
  mMouseOver = overBar(event);
  // While the mouse is locked the pressed state follows the pointer, so sliding off the bar and
  // releasing there collapses nothing.
  if (isMouseLocked())
    mDepressed = mMouseOver;
}

void GuiPaneControl::onMouseEnter(const GuiEvent& event) {
  setUpdate();
  mMouseOver = true;
  if (isMouseLocked())
    mDepressed = true;
}

void GuiPaneControl::onMouseLeave(const GuiEvent& event) {
  setUpdate();
  mMouseOver = false;
  if (isMouseLocked())
    mDepressed = false;
}

void GuiPaneControl::onMouseUp(const GuiEvent& event) {
  if (!mActive || !mCollapsable)
    return;
  mouseUnlock();
  setUpdate();
  // The pressed flag stays set: only a press over the bar sets it, the pointer moves clear it.
  if (overBar(event) && mDepressed)
    setCollapsed(!mCollapsed);
}

// ---- Drawing -------------------------------------------------------------------------------------

void GuiPaneControl::onRender(Point2I offset, const RectI& updateRect) {
  const Vector<RectI>& r = mProfile->mBitmapArrayRects;
  TextureObject* tex = mProfile->mTextureHandle;
  if (r.size() >= 2 && mCollapsable) {
    dglClearBitmapModulation();
    dglDrawBitmapSR(tex, offset, r[mCollapsed ? 0 : 1]);
  }
  GFont* font = mFont;
  const auto caption = [&]() -> U32 {
    guiSetModulation(mMouseOver ? mProfile->mFontColors[1] : mProfile->mFontColors[0]);
    return font ? dglDrawText(font, offset + Point2I(mThumbSize.x, 0), mCaption,
                              mProfile->mFontColors, 9)
                : 0;
  };
  S32 textWidth = 0;
  // Drawn first, the caption pushes the bar to its right by the text's width; with mBarBehindText
  // the width stays 0 and the caption is painted over the bar later.
  if (!mBarBehindText)
    textWidth = S32(caption());
  if (r.size() >= 5) {
    dglClearBitmapModulation();
    S32 x = offset.x + mThumbSize.x + textWidth;
    const S32 y = offset.y + mThumbSize.y / 2 - r[3].extent.y / 2;
    dglDrawBitmapSR(tex, Point2I(x, y), r[2]);
    x += r[2].extent.x;
    // The middle takes what the caps leave: in a pane 200 wide with a 20 wide icon, text of 50 and
    // caps of 5, x is 75, m is 120 and the right cap ends at 200.
    const S32 m = mBounds.extent.x - (x - offset.x) - r[4].extent.x;
    if (m > 0) {
      dglDrawBitmapStretchSR(tex, RectI(x, y, m, r[3].extent.y),
                             RectI(r[3].point.x + 1, r[3].point.y, r[3].extent.x - 2, r[3].extent.y));
      x += m;
    }
    dglDrawBitmapSR(tex, Point2I(x, y), r[4]);
  }
  if (mBarBehindText)
    caption();
  if (!mCollapsed)
    renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiPaneControl, setCollapsed, void, 3, 3, "") { object->setCollapsed(dAtob(argv[2])); }
