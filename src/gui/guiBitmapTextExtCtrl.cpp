// The bitmap-font text control: fields, life cycle, the fade, the reveal, scrolling, sizing and
// the script methods. The layout and the glyph drawing are in guiBitmapTextLayout.cpp.
#include "gui/guiBitmapTextExtCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiBitmapTextExtCtrl);

namespace {

const EnumTable::Enums kExtAlignEnums[] = {
    {GuiBitmapTextExtCtrl::AlignLeft, "left"},
    {GuiBitmapTextExtCtrl::AlignCenter, "center"},
    {GuiBitmapTextExtCtrl::AlignRight, "right"},
    {GuiBitmapTextExtCtrl::AlignJustify, "justify"},
    {GuiBitmapTextExtCtrl::AlignMiddle, "middle"},
};

// The page image is a plain 2D texture: no mip chain, no kept bitmap.
const TextureHandleType kPageTextureKind = 0;

bool sameColor(const ColorF& a, const ColorF& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

}  // namespace

const EnumTable gAlignTable(5, kExtAlignEnums);

GuiBitmapTextExtCtrl::GuiBitmapTextExtCtrl() { mFontName = StringTable->insert(""); }

// The page texture goes with its handle; the profile font with the text control.
GuiBitmapTextExtCtrl::~GuiBitmapTextExtCtrl() = default;

void GuiBitmapTextExtCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiBitmapTextExtCtrl C;
  addGroup("BitmapTextExt");
  addField("font", TypeFilename, Offset(mFontName, C));
  addField("color", TypeColorF, Offset(mColor, C));
  addField("align", TypeEnum, Offset(mAlign, C), 1, &gAlignTable);
  addField("scale", TypeF32, Offset(mScale, C));
  addField("charSpacing", TypeF32, Offset(mCharSpacing, C));
  addField("lineSpacing", TypeF32, Offset(mLineSpacing, C));
  endGroup("BitmapTextExt");
}

// ---- Life cycle -------------------------------------------------------------------------------

void GuiBitmapTextExtCtrl::loadFont() {
  if (!mFontName || !mFontName[0])
    return;
  mFontData = gFontLoaderManager.GetFontData(mFontName);
  if (!mPageTexture.isValid() && mFontData->pageImage && mFontData->pageImage[0])
    mPageTexture.set(mFontData->pageImage, kPageTextureKind, true);
}

bool GuiBitmapTextExtCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setActive(true);
  loadFont();
  // A text given before the font was known is measured now.
  fitHeight();
  return true;
}

void GuiBitmapTextExtCtrl::onSleep() {
  if (Con::getBoolVariable("$pref::GUI::unloadResourcesOnSleep", false))
    mPageTexture = TextureHandle();
  Parent::onSleep();
}

// ---- Text ---------------------------------------------------------------------------------------

void GuiBitmapTextExtCtrl::setText(const char* text) {
  mRevealed = 0.0f;
  Parent::setText(text);
  fitHeight();
}

void GuiBitmapTextExtCtrl::setTextID(S32 id) {
  mRevealed = 0.0f;
  Parent::setTextID(id);  // through the virtual setText, which fits the height
}

void GuiBitmapTextExtCtrl::setTextID(const char* variableName) {
  mRevealed = 0.0f;
  Parent::setTextID(variableName);
}

S32 GuiBitmapTextExtCtrl::GetTextLength(const char* text) { return text ? S32(strlen(text)) : 0; }

void GuiBitmapTextExtCtrl::fitHeight() {
  if (mInFit || !mProfile || !mProfile->mAutoSizeHeight || !mFontData)
    return;
  const F32 boxWidth = F32(mBounds.extent.x - 2 * mMinExtent.x);
  F32 h = MeasureBoxHeight(boxWidth, mText, GetTextLength(mText));
  // An empty text keeps the height of one line, so a box laid out for one line keeps its size.
  const F32 oneLine = F32(mFontData->lineHeight) * effectiveScale();
  if (h < oneLine)
    h = oneLine;
  F32 height = h + F32(2 * mMinExtent.y);
  // Heights are whole pixels; a text of no measurable height keeps the inset alone.
  if (!(height > 0.0f))
    height = F32(2 * mMinExtent.y);
  if (height > 1.0e6f)
    height = 1.0e6f;
  mInFit = true;
  Parent::resize(mBounds.point, Point2I(mBounds.extent.x, S32(height)));
  mInFit = false;
}

// ---- Colour, reveal and scrolling ---------------------------------------------------------------

void GuiBitmapTextExtCtrl::setColor(F32 r, F32 g, F32 b, F32 a) {
  mColor = ColorF{r, g, b, a};
  mTargetColor = mColor;
  mFading = false;
  mFadeSpeed = 0.0f;
  mFadeProgress = 0.0f;
}

void GuiBitmapTextExtCtrl::setColorTarget(F32 r, F32 g, F32 b, F32 a, F32 speed) {
  mTargetColor = ColorF{r, g, b, a};
  mFading = true;
  mFadeSpeed = speed;
  mFadeProgress = 0.0f;
}

void GuiBitmapTextExtCtrl::addDrawFromLine() {
  if (mMoreLines && mFirstLine < mLastFirstLine)
    mFirstLine++;
}

void GuiBitmapTextExtCtrl::delDrawFromLine() {
  if (mMoreLines && mFirstLine > 0)
    mFirstLine--;
}

void GuiBitmapTextExtCtrl::drawFromBegin() {
  mFirstLine = 0;
  mLastFirstLine = 0;
  mMoreLines = false;
}

// ---- Sizes --------------------------------------------------------------------------------------

void GuiBitmapTextExtCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  // The text grows and shrinks with the width the control takes (after its MinExtent). A width
  // of 0 at either end gives no ratio: the scale stays, so a control collapsed to nothing and
  // widened again shows its text at the size it had.
  const S32 oldWidth = mBounds.extent.x;
  SimObjectPtr<GuiBitmapTextExtCtrl> self(this);
  Parent::resize(newPosition, newExtent);
  if (self.isNull())
    return;
  const S32 newWidth = mBounds.extent.x;
  if (!mInFit && oldWidth != 0 && newWidth != 0 && newWidth != oldWidth)
    mScale = mScale * (F32(newWidth) / F32(oldWidth));
}

F32 GuiBitmapTextExtCtrl::GetHeight() const {
  return mFontData ? F32(mFontData->lineHeight) * mScale * getTextScale() : 0.0f;
}

void GuiBitmapTextExtCtrl::SetHeight(F32 h) {
  if (mFontData && mFontData->lineHeight != 0)
    mScale = h / F32(mFontData->lineHeight);
}

F32 GuiBitmapTextExtCtrl::GetTopOffset() const {
  return mFontData ? F32(mFontData->base) * mScale * getTextScale() : 0.0f;
}

F32 GuiBitmapTextExtCtrl::GetBottomOffset() const {
  return mFontData ? F32(mFontData->base - mFontData->lineHeight) * mScale * getTextScale()
                   : 0.0f;
}

// ---- Drawing ------------------------------------------------------------------------------------

void GuiBitmapTextExtCtrl::onRender(Point2I offset, const RectI& updateRect) {
  if (!mPageTexture.isValid() || !mFontData) {
    renderChildControls(offset, updateRect);
    return;
  }
  const F32 d = getDeltaTime();
  if (mFading && !sameColor(mColor, mTargetColor)) {
    F32 t = mFadeProgress + d * mFadeSpeed;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    if (t != t)
      t = 0.0f;  // a speed of NaN or infinity times 0 moves nothing
    mFadeProgress = t;
    if (t >= 1.0f) {
      mColor = mTargetColor;
      mFading = false;
    } else {
      const F32 s = 1.0f - t;
      mColor.red = mColor.red * s + mTargetColor.red * t;
      mColor.green = mColor.green * s + mTargetColor.green * t;
      mColor.blue = mColor.blue * s + mTargetColor.blue * t;
      mColor.alpha = mColor.alpha * s + mTargetColor.alpha * t;
    }
  }
  dglSetBitmapModulation(mColor);

  const S32 n = GetTextLength(mText);
  if (n > 0) {
    const F32 x = F32(offset.x + mMinExtent.x), y = F32(offset.y + mMinExtent.y);
    const F32 w = F32(mBounds.extent.x - 2 * mMinExtent.x);
    const F32 h = F32(mBounds.extent.y - 2 * mMinExtent.y);
    if (mAppearanceVelocity > 0.0f) {
      F32 r = mRevealed + d * mAppearanceVelocity;
      r = r > F32(n) ? F32(n) : r;
      r = r < 0.0f ? 0.0f : r;
      if (r != r)
        r = 0.0f;
      mRevealed = r;
      WriteBox(x, y, w, h, mText, S32(r), U32(mAlign));
      if (mRevealed == F32(n))
        mAppearanceVelocity = 0.0f;
    } else {
      WriteBox(x, y, w, h, mText, n, U32(mAlign));
    }
  }
  dglClearBitmapModulation();

  if (GuiControl* up = mUpArrow)
    up->setVisible(mFirstLine != 0);
  if (GuiControl* down = mDownArrow)
    down->setVisible(mMoreLines && mFirstLine != mLastFirstLine);
  renderChildControls(offset, updateRect);
}

// ---- Script methods -----------------------------------------------------------------------------

ConsoleMethod(GuiBitmapTextExtCtrl, addDrawFromLine, void, 0, 0, "") { object->addDrawFromLine(); }
ConsoleMethod(GuiBitmapTextExtCtrl, delDrawFromLine, void, 0, 0, "") { object->delDrawFromLine(); }
ConsoleMethod(GuiBitmapTextExtCtrl, drawFromBegin, void, 0, 0, "") { object->drawFromBegin(); }
ConsoleMethod(GuiBitmapTextExtCtrl, canDelLine, bool, 2, 2, "") { return object->canDelLine(); }
ConsoleMethod(GuiBitmapTextExtCtrl, canAddLine, bool, 2, 2, "") { return object->canAddLine(); }
ConsoleMethod(GuiBitmapTextExtCtrl, setColor, void, 6, 6, "") {
  object->setColor(F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])),
                   F32(dAtof(argv[5])));
}
ConsoleMethod(GuiBitmapTextExtCtrl, setColorTarget, void, 7, 7, "") {
  object->setColorTarget(F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])),
                         F32(dAtof(argv[5])), F32(dAtof(argv[6])));
}
ConsoleMethod(GuiBitmapTextExtCtrl, isFadingtoColor, bool, 2, 2, "") {
  return object->isFadingtoColor();
}
ConsoleMethod(GuiBitmapTextExtCtrl, setAppearanceVelocity, void, 3, 3, "") {
  object->setAppearanceVelocity(F32(dAtof(argv[2])));
}
ConsoleMethod(GuiBitmapTextExtCtrl, itAppears, bool, 2, 2, "") { return object->itAppears(); }

// A name that finds nothing leaves the arrow; an object that is no control clears it.
ConsoleMethod(GuiBitmapTextExtCtrl, setUpArrow, void, 3, 3, "") {
  if (SimObject* found = Sim::findObject(argv[2]))
    object->setUpArrow(dynamic_cast<GuiControl*>(found));
}
ConsoleMethod(GuiBitmapTextExtCtrl, setDownArrow, void, 3, 3, "") {
  if (SimObject* found = Sim::findObject(argv[2]))
    object->setDownArrow(dynamic_cast<GuiControl*>(found));
}
