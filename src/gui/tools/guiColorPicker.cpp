// The colour picker and its blend boxes.
#include "gui/tools/guiColorPicker.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "gui/guiCanvas.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiColorPickerCtrl);

namespace {

const ColorF colorWhite = {1.0f, 1.0f, 1.0f, 1.0f};
const ColorF colorBlack = {0.0f, 0.0f, 0.0f, 1.0f};
// Fully transparent, so in an overlay it leaves the colours underneath visible.
const ColorF colorAlpha = {0.0f, 0.0f, 0.0f, 0.0f};

// Adding 0.5 before the cast rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128.
U8 toByte(F32 c) { return U8(S32(c * 255.0f + 0.5f)); }
ColorI toColorI(const ColorF& c) {
  return ColorI{toByte(c.red), toByte(c.green), toByte(c.blue), toByte(c.alpha)};
}

// These strings are the values scripts use for "DisplayMode", so changing one breaks scripts that
// name it.
const EnumTable::Enums kModes[] = {
    {GuiColorPickerCtrl::pPallet, "Pallet"},
    {GuiColorPickerCtrl::pHorizColorRange, "HorizColor"},
    {GuiColorPickerCtrl::pVertColorRange, "VertColor"},
    {GuiColorPickerCtrl::pHorizColorBrightnessRange, "HorizBrightnessColor"},
    {GuiColorPickerCtrl::pVertColorBrightnessRange, "VertBrightnessColor"},
    {GuiColorPickerCtrl::pBlendColorRange, "BlendColor"},
    {GuiColorPickerCtrl::pHorizAlphaRange, "HorizAlpha"},
    {GuiColorPickerCtrl::pVertAlphaRange, "VertAlpha"},
    {GuiColorPickerCtrl::pDropperBackground, "Dropper"}};

// Texturing is switched off so that the vertex colours alone decide the pixels, and alpha blending
// lets the darkening overlays show the bars below them.
void blendState() {
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDisable(GL_TEXTURE_2D);
}

// The colour goes first, because GL gives each vertex the colour that is current when its position
// arrives.
void vertex(S32 x, S32 y, const ColorF& c) {
  wiiglColor4f(c.red, c.green, c.blue, c.alpha);
  wiiglVertex2i(x, y);
}

void vertex(S32 x, S32 y, const ColorI& c) {
  wiiglColor4ub(c.red, c.green, c.blue, c.alpha);
  wiiglVertex2i(x, y);
}

}  // namespace

// The count must match the rows of kModes.
const EnumTable gColorPickerModeTable(9, kModes);

// The brightness bars use all nine entries. The hue bars start at entry 2 and take seven, from
// magenta through red to black. The two equal whites at the front make the first brightness band
// plain white.
const ColorI GuiColorPickerCtrl::mColorRange[9] = {
    {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 0, 255, 255},
    {0, 0, 255, 255},     {0, 255, 255, 255},   {0, 255, 0, 255},
    {255, 255, 0, 255},   {255, 0, 0, 255},     {0, 0, 0, 255}};

// ---- Blend boxes ---------------------------------------------------------------------------------

void dglDrawBlendBox(const RectI& bounds, const ColorF& topLeft, const ColorF& topRight,
                     const ColorF& bottomRight, const ColorF& bottomLeft) {
  const S32 l = bounds.point.x, t = bounds.point.y;
  // The right and bottom edges are inclusive: a box at 0 with extent 10 ends at 9.
  const S32 r = l + bounds.extent.x - 1, b = t + bounds.extent.y - 1;
  blendState();
  wiiglBegin(GL_QUADS);
  // Three stacked quads: a one-pixel strip in the top colours, the blend itself, and a one-pixel
  // strip in the bottom colours. The strips give the corner colours at full strength at the edges.
  // For t = 0 and b = 9 the blend runs from 1 to 8.
  vertex(l, t, topLeft);
  vertex(r, t, topRight);
  vertex(r, t + 1, topRight);
  vertex(l, t + 1, topLeft);

  vertex(l, t + 1, topLeft);
  vertex(r, t + 1, topRight);
  vertex(r, b - 1, bottomRight);
  vertex(l, b - 1, bottomLeft);

  vertex(l, b - 1, bottomLeft);
  vertex(r, b - 1, bottomRight);
  vertex(r, b, bottomRight);
  vertex(l, b, bottomLeft);
  wiiglEnd();
}

// Writes numColors entries to edges, which the caller must provide. numColors must be at least 2,
// since the band count is the divisor.
void blendRangeBands(S32 span, U8 numColors, S32* edges) {
  const S32 bands = S32(numColors) - 1;
  // A span of 100 with 7 colours gives 6 bands and a step of 16: edges 0, 16, 32, 48, 64, 80 and
  // then 100. The last band takes the remainder and is 20 wide.
  const S32 step = span / bands;
  for (S32 i = 0; i < bands; ++i)
    edges[i] = i * step;
  edges[bands] = span;
}

void dglDrawBlendRangeBox(const RectI& bounds, bool vertical, U8 numColors, const ColorI* colors) {
  // One colour would make zero bands and a division by zero in blendRangeBands.
  if (numColors < 2)
    return;
  const S32 l = bounds.point.x, t = bounds.point.y;
  const S32 r = l + bounds.extent.x - 1, b = t + bounds.extent.y - 1;
  // Large enough for any U8 colour count, which is at most 255.
  S32 edges[256];
  blendRangeBands(vertical ? b - t : r - l, numColors, edges);
  blendState();
  wiiglBegin(GL_QUADS);
  // Neighbouring bands share both the edge and the colour on it, so the range has no gaps or
  // jumps.
  for (S32 i = 0; i + 1 < S32(numColors); ++i) {
    const ColorI& from = colors[i];
    const ColorI& to = colors[i + 1];
    if (vertical) {
      const S32 y0 = t + edges[i], y1 = t + edges[i + 1];
      vertex(l, y0, from);
      vertex(r, y0, from);
      vertex(r, y1, to);
      vertex(l, y1, to);
    } else {
      const S32 x0 = l + edges[i], x1 = l + edges[i + 1];
      vertex(x0, t, from);
      vertex(x1, t, to);
      vertex(x1, b, to);
      vertex(x0, b, from);
    }
  }
  wiiglEnd();
}

// ---- The control ---------------------------------------------------------------------------------

GuiColorPickerCtrl::GuiColorPickerCtrl() {
  mBounds.extent.set(140, 30);
  // The press, drag, move and release handlers return at once while this is false.
  mActive = true;
}

GuiColorPickerCtrl::~GuiColorPickerCtrl() = default;

void GuiColorPickerCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiColorPickerCtrl C;
  addGroup("ColorPicker");
  addField("BaseColor", TypeColorF, Offset(mBaseColor, C));
  addField("PickColor", TypeColorF, Offset(mPickColor, C));
  addField("SelectorGap", TypeS32, Offset(mSelectorGap, C));
  addField("DisplayMode", TypeEnum, Offset(mDisplayMode, C), 1, &gColorPickerModeTable);
  addField("ActionOnMove", TypeBool, Offset(mActionOnMove, C));
  endGroup("ColorPicker");
}

const char* GuiColorPickerCtrl::getScriptValue() {
  const ColorF c = getValue();
  char* ret = Con::getReturnBuffer(256);
  dSprintf(ret, 256, "%f %f %f %f", c.red, c.green, c.blue, c.alpha);
  return ret;
}

// Sets mBaseColor in every mode, whereas getScriptValue reads mPickColor outside the swatch mode.
// There, a value just set is not the one read back.
void GuiColorPickerCtrl::setScriptValue(const char* value) {
  ColorF c = mBaseColor;
  if (value)
    dSscanf(value, "%f %f %f %f", &c.red, &c.green, &c.blue, &c.alpha);
  setValue(c);
}

// Clamps the position to the field and marks the colour for re-reading. For a 140 by 30 control
// the range is 1 to 137 across and 1 to 28 down; the dropper may use the whole control, 0 to 139
// and 0 to 29.
void GuiColorPickerCtrl::setSelectorPos(const Point2I& pos) {
  const RectI area = mDisplayMode == pDropperBackground
                         ? RectI(0, 0, mBounds.extent.x, mBounds.extent.y)
                         : RectI(1, 1, mBounds.extent.x - 3, mBounds.extent.y - 2);
  Point2I p = pos;
  // The low bound last: an area narrower than one pixel still yields its corner.
  if (p.x > area.point.x + area.extent.x - 1)
    p.x = area.point.x + area.extent.x - 1;
  if (p.x < area.point.x)
    p.x = area.point.x;
  if (p.y > area.point.y + area.extent.y - 1)
    p.y = area.point.y + area.extent.y - 1;
  if (p.y < area.point.y)
    p.y = area.point.y;
  mSelectorPos = p;
  // The pixel is not read here but in the next onRender, once the field has been drawn.
  mPositionChanged = true;
  setUpdate();
}

// Draws one line through the selector, broken around it so that the chosen spot stays visible. The
// mode names the direction of the line, not the axis being picked.
void GuiColorPickerCtrl::drawSelector(const RectI& bounds, const Point2I& selector,
                                      SelectorMode mode) {
  static const ColorI kLine = {255, 255, 255, 191};  // translucent white in 8 bits
  // The distance kept on each side of the selector; the default mSelectorGap of 1 gives 2 pixels.
  const S32 gap = S16(2 * mSelectorGap);
  const S32 x = selector.x, y = selector.y;
  if (mode == sHorizontal) {
    if (x == bounds.point.x)
      return;
    dglDrawLine(bounds.point.x, y - 1, x - gap, y - 1, kLine);
    dglDrawLine(x + gap, y - 1, bounds.point.x + bounds.extent.x, y - 1, kLine);
  } else {
    // Each half is left out when the selector sits at that end, where there is no room for it.
    if (y != bounds.point.y + 1)
      dglDrawLine(x, bounds.point.y, x, y - gap - 1, kLine);
    if (y != bounds.point.y + bounds.extent.y)
      dglDrawLine(x, y + gap, x, bounds.point.y + bounds.extent.y, kLine);
  }
}

// Draws the field for the current mode, inset by a pixel from the border, and then the selector
// lines over it. Bars that vary along one axis get one line across that axis; two-dimensional
// fields get both.
void GuiColorPickerCtrl::renderColorBox(const RectI& box) {
  const RectI pick(box.point.x + 1, box.point.y + 1, box.extent.x - 1, box.extent.y - 1);
  if (mProfile->mBorder)
    dglDrawRect(box, mProfile->mBorderColor);
  // The same shift of one pixel is used by the read in onRender. Change them together, or the
  // colour read will not be the one under the selector.
  const Point2I sel(box.point.x + mSelectorPos.x + 1, box.point.y + mSelectorPos.y + 1);
  bool horizontal = false, vertical = false;
  switch (mDisplayMode) {
    case pHorizColorRange:
      dglDrawBlendRangeBox(pick, false, 7, mColorRange + 2);
      vertical = true;
      break;
    case pVertColorRange:
      dglDrawBlendRangeBox(pick, true, 7, mColorRange + 2);
      horizontal = true;
      break;
    case pHorizColorBrightnessRange:
      dglDrawBlendRangeBox(pick, false, 9, mColorRange);
      // The overlay goes from transparent at the top to black at the bottom, darkening the colour
      // bar already drawn. It has to come second.
      dglDrawBlendBox(RectI(pick.point.x, pick.point.y + 1, pick.extent.x, pick.extent.y - 2),
                      colorAlpha, colorAlpha, colorBlack, colorBlack);
      // Two solid rows make the lower end pure black whatever the blend reaches.
      dglDrawRect(RectI(pick.point.x, pick.point.y + pick.extent.y - 2, pick.extent.x, 2),
                  ColorI{0, 0, 0, 255});
      horizontal = vertical = true;
      break;
    case pVertColorBrightnessRange:
      dglDrawBlendRangeBox(pick, true, 9, mColorRange);
      // Here the darkening runs from left to right, because the colours already run downwards.
      dglDrawBlendBox(pick, colorAlpha, colorBlack, colorBlack, colorAlpha);
      horizontal = vertical = true;
      break;
    case pBlendColorRange:
      // White at the top left, the base colour at the top right, and black along the whole bottom
      // edge.
      dglDrawBlendBox(pick, colorWhite, mBaseColor, colorBlack, colorBlack);
      horizontal = vertical = true;
      break;
    case pHorizAlphaRange:
      // The ramp is opaque: the alpha is shown as a brightness from black to white.
      dglDrawBlendBox(pick, colorBlack, colorWhite, colorWhite, colorBlack);
      vertical = true;
      break;
    case pVertAlphaRange:
      dglDrawBlendBox(pick, colorBlack, colorBlack, colorWhite, colorWhite);
      horizontal = true;
      break;
    case pDropperBackground:
      break;
    default:  // the swatch, and any value past the table
      dglDrawRectFill(pick, toColorI(mBaseColor));
      break;
  }
  if (vertical)
    drawSelector(pick, sel, sVertical);
  if (horizontal)
    drawSelector(pick, sel, sHorizontal);
}

void GuiColorPickerCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // The field must be drawn before the read below, which takes its pixel from the back buffer.
  renderColorBox(RectI(offset, mBounds.extent));
  if (mPositionChanged) {
    // Cleared before the action runs, so an action that moves the selector again gets its own read
    // in the next frame.
    mPositionChanged = false;
    if (mDisplayMode != pPallet) {
      // Zeroed first: the device may leave the buffer as it was given.
      F32 rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      const S32 canvasHeight = Canvas ? Canvas->getExtent().y : 0;
      wiiglReadBuffer(GL_BACK);
      // GL counts rows from the bottom of the window, so y is turned over. With a canvas 480 high,
      // offset.y 100 and selector y 9, the row is 480 - 110 = 370.
      wiiglReadPixels(offset.x + mSelectorPos.x + 1,
                      canvasHeight - (offset.y + mSelectorPos.y + 1), 1, 1, GL_RGBA, GL_FLOAT,
                      rgba);
      mPickColor = ColorF{rgba[0], rgba[1], rgba[2], rgba[3]};
      if (mActionOnMove) {
        // The action can run script that deletes this control. The guarded pointer then reads
        // null, and the return avoids touching members or children.
        SimObjectPtr<GuiControl> self(this);
        onAction();
        if (self.isNull())
          return;
      }
    }
  }
  renderChildControls(offset, updateRect);
}

// ---- Pointer -------------------------------------------------------------------------------------

void GuiColorPickerCtrl::moveSelectorTo(const GuiEvent& event) {
  // The swatch is one flat colour, so there is no position to choose.
  if (mDisplayMode != pPallet)
    setSelectorPos(globalToLocalCoord(event.mousePoint));
}

void GuiColorPickerCtrl::onMouseDown(const GuiEvent& event) {
  // The dropper follows the pointer without a press, so it takes no lock and sets no pressed
  // state.
  if (!mActive || mDisplayMode == pDropperBackground)
    return;
  // Keeps drags and the release coming to this control when the pointer leaves it; onMouseUp gives
  // the lock back.
  mouseLock();
  if (mProfile && mProfile->mCanKeyFocus)
    setFirstResponder();
  moveSelectorTo(event);
  mMouseDown = true;
}

void GuiColorPickerCtrl::onMouseDragged(const GuiEvent& event) {
  if (!mActive)
    return;
  if (mMouseDown || mDisplayMode == pDropperBackground)
    moveSelectorTo(event);
  // With mActionOnMove set, onRender already runs the action after each read, so the alternate
  // command is run only without it.
  if (!mActionOnMove && mAltConsoleCommand && mAltConsoleCommand[0])
    Con::evaluate(mAltConsoleCommand, false, nullptr);
}

void GuiColorPickerCtrl::onMouseMove(const GuiEvent& event) {
  if (!mActive)
    return;
  if (mDisplayMode == pDropperBackground)
    moveSelectorTo(event);
}

// Ends a pick: a press that began here runs the action, while the dropper runs its alternate
// command instead.
void GuiColorPickerCtrl::onMouseUp(const GuiEvent&) {
  if (!mActive)
    return;
  // Either script call may delete the control, so the lock is released only if it still exists.
  SimObjectPtr<GuiControl> self(this);
  if (mMouseDown && mDisplayMode != pDropperBackground) {
    mMouseDown = false;
    onAction();
  } else if (mDisplayMode == pDropperBackground && mAltConsoleCommand && mAltConsoleCommand[0]) {
    Con::evaluate(mAltConsoleCommand, false, nullptr);
  }
  if (!self.isNull())
    mouseUnlock();
}

void GuiColorPickerCtrl::onMouseEnter(const GuiEvent&) { mMouseOver = true; }
void GuiColorPickerCtrl::onMouseLeave(const GuiEvent&) { mMouseOver = false; }

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiColorPickerCtrl, getSelectorPos, const char*, 2, 2, "") {
  char* ret = Con::getReturnBuffer(256);
  const Point2I p = object->getSelectorPos();
  dSprintf(ret, 256, "%d %d", p.x, p.y);
  return ret;
}

ConsoleMethod(GuiColorPickerCtrl, setSelectorPos, void, 3, 3, "") {
  Point2I p = object->getSelectorPos();
  dSscanf(argv[2], "%d %d", &p.x, &p.y);
  // Goes through the clamping, so a script cannot place the selector outside the field.
  object->setSelectorPos(p);
}

// Only requests a read: the new colour is available after the next onRender, for example when the
// base colour changed under a selector that stayed put.
ConsoleMethod(GuiColorPickerCtrl, updateColor, void, 2, 2, "") { object->updateColor(); }
