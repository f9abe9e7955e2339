// The icon button: its frame, icon and label placement.
#include "gui/guiIconButtonCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/guiBitmapButtonCtrl.h"
#include "gui/guiDefaultControlRender.h"
#include "gui/guiTextCtrl.h"
#include "math/mathTypes.h"

// Draws a push button in layers: frame, icon, label, then child controls. The frame follows the
// pressed, hover and active state, while iconRect and textPosition work out the placement relative
// to the control and onRender adds the screen offset. The icon's name outlives its texture, which
// is loaded on waking and dropped on sleeping.
IMPLEMENT_CONOBJECT(GuiIconButtonCtrl);

namespace {
const EnumTable::Enums kIconLocations[] = {
    {GuiIconButtonCtrl::IconLeft, "Left"},
    {GuiIconButtonCtrl::IconRight, "Right"},
    {GuiIconButtonCtrl::IconNone, "None"}};
// The count is written by hand, here and for the text table below, so a new row needs it raised as
// well.
const EnumTable gIconLocationTable(3, kIconLocations);
const EnumTable::Enums kTextLocations[] = {
    {GuiIconButtonCtrl::TextNone, "None"},     {GuiIconButtonCtrl::TextBottom, "Bottom"},
    {GuiIconButtonCtrl::TextRight, "Right"},   {GuiIconButtonCtrl::TextTop, "Top"},
    {GuiIconButtonCtrl::TextLeft, "Left"},     {GuiIconButtonCtrl::TextCenter, "Center"}};
const EnumTable gTextLocationTable(6, kTextLocations);
}  // namespace

GuiIconButtonCtrl::GuiIconButtonCtrl() {
  mIconBitmapName = StringTable->insert("");
  mBounds.extent.set(140, 30);
}

GuiIconButtonCtrl::~GuiIconButtonCtrl() = default;

void GuiIconButtonCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiIconButtonCtrl C;
  // A plain field: assigning it changes only the name, and the texture follows at the next wake or
  // through setBitmap.
  addField("iconBitmap", TypeFilename, Offset(mIconBitmapName, C));
  addField("iconLocation", TypeEnum, Offset(mIconLocation, C), 1, &gIconLocationTable);
  addField("textLocation", TypeEnum, Offset(mTextLocation, C), 1, &gTextLocationTable);
  addField("textMargin", TypeS32, Offset(mTextMargin, C));
  addField("buttonMargin", TypePoint2I, Offset(mButtonMargin, C));
  addField("sizeIconToButton", TypeBool, Offset(mFitBitmapToButton, C));
}

// While the control sleeps only the name is stored; onWake passes it through here again to load
// it.
void GuiIconButtonCtrl::setBitmap(const char* name) {
  mIconBitmapName = StringTable->insert(name ? name : "");
  if (!mAwake)
    return;
  guiLoadButtonTexture(mIcon, mIconBitmapName);
  setUpdate();
}

bool GuiIconButtonCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  setActive(true);
  // Has to follow the parent's onWake, because setBitmap loads nothing while mAwake is false.
  setBitmap(mIconBitmapName);
  // renderBackground uses bitmap frames only when this array has entries.
  if (mProfile)
    mProfile->constructBitmapArray();
  return true;
}

void GuiIconButtonCtrl::onSleep() {
  mIcon = TextureHandle();
  Parent::onSleep();
}

void GuiIconButtonCtrl::inspectPostApply() {
  Parent::inspectPostApply();
  // Leaves 4 pixels in all on each axis, so a 32 x 32 icon gives a 36 x 36 button.
  if (mBounds.extent.x == 0 && mBounds.extent.y == 0 && mIcon.isValid())
    mBounds.extent.set(S32(mIcon.getWidth()) + 4, S32(mIcon.getHeight()) + 4);
}

// For a 140 x 30 button with margins of 4 and a 16 x 16 icon, "Left" gives (4, 4), "Right" gives
// (120, 10), and fitting gives 132 x 22 at (4, 4). Fitting wins over left or right.
RectI GuiIconButtonCtrl::iconRect() const {
  if (!iconShown())
    return RectI(0, 0, 0, 0);
  const Point2I size(S32(mIcon.getWidth()), S32(mIcon.getHeight()));
  if (mFitBitmapToButton)
    return RectI(mButtonMargin, mBounds.extent - mButtonMargin - mButtonMargin);
  if (mIconLocation == IconRight)
    return RectI(mBounds.extent - mButtonMargin - size, size);
  return RectI(mButtonMargin, size);
}

// Returns false before touching `at`, so callers must test the result first.
bool GuiIconButtonCtrl::textPosition(Point2I* at) const {
  if ((mTextLocation != TextRight && mTextLocation != TextCenter) || mProfile->mFont.isNull())
    return false;
  GFont* font = mProfile->mFont;
  // Centres the line vertically: a font 14 high in a button 30 high starts at y = 8.
  const S32 y = (mBounds.extent.y - S32(font->getHeight())) / 2;
  const S32 iconW = iconShown() ? S32(mIcon.getWidth()) : 0;
  if (mTextLocation == TextRight) {
    // With text margin 4, an icon 16 wide and button margin 4 the label starts at 24; without an
    // icon it starts at 4.
    at->set(mTextMargin + (iconShown() ? iconW + mButtonMargin.x : 0), y);
  } else {
    const S32 textW = S32(font->getStrWidth(mButtonText));
    // Centres the label in the width left beside the icon: 140 wide, text 40 and icon 16 give 16 +
    // 84 / 2 = 58, against 50 without an icon.
    at->set(iconShown() ? iconW + (mBounds.extent.x - textW - iconW) / 2
                        : (mBounds.extent.x - textW) / 2,
            y);
  }
  return true;
}

void GuiIconButtonCtrl::renderBackground(const RectI& box) {
  const bool array = mProfile->mBitmapArrayRects.size() > 0;
  S32 state = -1;
  // Pressed or on is tested first, so it wins over hover and also over inactive.
  if (mDepressed || mStateOn)
    state = 2;
  else if (mMouseOver && mActive)
    state = 1;
  else
    state = mActive ? 0 : 3;
  if (array) {
    // States count from 0 and piece sets from 1, hence state + 1. Pressed (2) picks set 3: pieces
    // 18 to 26 of a nine-piece array, 6 to 8 of a three-piece one.
    if (mProfile->mBorder == -2)
      renderSizableBitmapBordersFilled(box, state + 1, mProfile);
    else
      renderFixedBitmapBordersFilled(box, state + 1, mProfile);
  } else if (state == 2) {
    renderLoweredBox(box, mProfile);
  } else if (state == 1 || state == 0) {
    renderRaisedBox(box, mProfile);
  } else {
    dglDrawRectFill(box, mProfile->mFillColorNA);
    dglDrawRect(box, mProfile->mBorderColorNA);
  }
}

void GuiIconButtonCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const RectI box(offset, mBounds.extent);
  renderBackground(box);
  if (iconShown()) {
    dglClearBitmapModulation();
    RectI r = iconRect();
    // iconRect is relative to the control, so the screen offset is added here. An icon that is not
    // fitted uses only the point and keeps its own size.
    r.point += offset;
    if (mFitBitmapToButton)
      dglDrawBitmapStretch(mIcon.getObject(), r, GFlip_None, 0.0f);
    else
      dglDrawBitmap(mIcon.getObject(), r.point);
  }
  Point2I at;
  if (textPosition(&at)) {
    guiSetModulation(mActive ? mProfile->mFontColors[0] : mProfile->mFontColors[2]);
    dglDrawText(mProfile->mFont, offset + at, mButtonText, mProfile->mFontColors);
  }
  renderChildControls(offset, updateRect);
}

// Loads through the native setter, so that scripts can change the icon of an awake button.
ConsoleMethod(GuiIconButtonCtrl, setBitmap, void, 3, 3, "") { object->setBitmap(argv[2]); }
