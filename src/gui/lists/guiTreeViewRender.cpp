// The tree view's icon table, hit testing and drawing: connecting lines and expander glyphs
// from the profile's bitmap array, icons from the tree's own table, the row text with its
// highlight, and the drop marker.
#include <string.h>

#include "core/frameAllocator.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "gui/guiTextCtrl.h"
#include "gui/lists/guiTreeViewCtrl.h"
#include "platform/platform.h"

namespace {

// Slot by slot; slots 30 and 31 stay as they are.
const char* const kDefaultIcons =
    "common/ui/default:common/ui/simgroup:common/ui/simgroup_closed:"
    "common/ui/simgroup_selected:common/ui/simgroup_selected_closed:common/ui/audio:"
    "common/ui/camera:common/ui/fxfoliage:common/ui/fxlight:common/ui/fxshapereplicator:"
    "common/ui/fxsunlight:common/ui/hidden:common/ui/interior:common/ui/lightning:"
    "common/ui/shll_icon_passworded_hi:common/ui/shll_icon_passworded:common/ui/mission_area:"
    "common/ui/particle:common/ui/path:common/ui/pathmarker:common/ui/physical_area:"
    "common/ui/precipitation:common/ui/shape:common/ui/sky:common/ui/static_shape:"
    "common/ui/sun:common/ui/terrain:common/ui/trigger:common/ui/water:common/ui/default";

// Ties a class name to a slot of mIconTable. getIcon compares names with strcmp, so case matters
// and the first equal name wins.
struct ClassIcon {
  const char* name;
  S32 icon;
};

// The numbers are positions in kDefaultIcons counted from 0, so reordering that list means
// renumbering here. "Sky" gives 23, which is where common/ui/sky stands in the list.
const ClassIcon kClassIcons[] = {
    {"Sky", 23},          {"fxFoliageReplicator", 7},
    {"Sun", 25},          {"MissionArea", 16},
    {"Lightning", 13},    {"Path", 18},
    {"Water", 28},        {"WaterBlock", 28},
    {"PathMarker", 19},   {"Marker", 19},
    {"Terrain", 26},      {"TerrainBlock", 26},
    {"Trigger", 27},      {"AudioEmitter", 5},
    {"PhysicalZone", 20}, {"Precipitation", 21},
    {"Camera", 6},        {"ParticleEmitter", 17},
    {"ParticleEmitterNode", 17}, {"SimGroup", 1},
    {"fxSunLight", 10},   {"Interior", 12},
    {"InteriorInstance", 12}, {"fxLight", 8},
    {"TSStatic", 24},     {"fxShapeReplicator", 9},
    {"Item", 22},
};

}  // namespace

// Loads one texture per colon-separated name, filling slots from 0 upwards. A null list selects
// kDefaultIcons. Filling stops after the last name or at kIconCount, whichever comes first, and
// slots beyond the last name are not touched.
bool GuiTreeViewCtrl::buildIconTable(const char* iconList) {
  if (!iconList)
    iconList = kDefaultIcons;
  // Only the text before the first tab is the icon list. Whatever follows the tab is left out of
  // the copy.
  const char* tab = strchr(iconList, '\t');
  const U32 len = tab ? U32(tab - iconList) : U32(strlen(iconList));
  FrameTemp<char> list(len + 1);  // released on every path by the guard
  // The splitting below writes terminators into the text, so it works on a copy and leaves the
  // caller's string, or the literal default, unchanged.
  dMemcpy(~list, iconList, len);
  (~list)[len] = 0;
  char* p = ~list;
  for (U32 slot = 0; slot < kIconCount; slot++) {
    char* colon = strchr(p, ':');
    if (colon)
      *colon = 0;
    char name[256];
    // A name longer than 255 characters is cut to fit the buffer with its terminator.
    dSprintf(name, sizeof(name), "%s", p);
    mIconTable[slot] = TextureHandle(name, 1, false);
    if (!colon)
      break;
    p = colon + 1;
  }
  return true;
}

S32 GuiTreeViewCtrl::getIcon(const char* className) {
  if (className)
    for (const ClassIcon& c : kClassIcons)
      if (!strcmp(c.name, className))
        return c.icon;
  // Null and unlisted class names get slot 29, which the default list fills with the same picture
  // as slot 0. Slot 0 itself would not do, because renderIcon draws nothing for it.
  return 29;
}

// Gives 0 for a missing profile or an index outside the bitmap array, so callers can add the
// result without testing it.
S32 GuiTreeViewCtrl::rectWidth(S32 n) const {
  if (!mProfile || n < 0 || n >= S32(mProfile->mBitmapArrayRects.size()))
    return 0;
  return mProfile->mBitmapArrayRects[U32(n)].extent.x;
}

// Finds the row under a global point, then moves a limit rightwards past indent, image and text
// until it passes p.x. With a tab size of 16, level 2 and a 16-pixel image, x below 32 is
// OnIndent, 32 to 47 is OnImage, and the text zone starts at 48. A point right of the text still
// returns true with the item, but with OnRow alone.
bool GuiTreeViewCtrl::hitTest(const Point2I& point, Item*& item, U32& flags) {
  item = nullptr;
  flags = 0;
  const Point2I p = globalToLocalCoord(point);
  // A cell size of zero or less maps no point to a row.
  if (mCellSize.x <= 0 || mCellSize.y <= 0)
    return false;
  // Negative coordinates are caught before dividing, because integer division rounds towards zero:
  // -3 / 16 is 0 and would hit the first row.
  const S32 row = p.y < 0 ? -1 : p.y / mCellSize.y;
  const S32 column = p.x < 0 ? -1 : p.x / mCellSize.x;
  if (column < 0 || column >= mSize.x || row < 0 || row >= mSize.y)
    return false;
  // Set before the item lookup, so a grid row that has no visible item returns false with OnRow in
  // flags and a null item.
  flags |= OnRow;
  if (row >= S32(mVisibleItems.size()))
    return false;
  item = mVisibleItems[U32(row)];
  S64 limit = S64(mTabSize) * item->mTabLevel;
  if (p.x < limit) {
    flags |= OnIndent;
    return true;
  }
  S32 image;
  if (item->isInspectorData())
    image = item->isExpanded() ? 3 : 7;
  else
    image = item->isExpanded() ? item->mExpandedImage : item->mNormalImage;
  limit += rectWidth(image);
  if (p.x < limit) {
    flags |= OnImage;
    return true;
  }
  GFont* font = mProfile ? static_cast<GFont*>(mProfile->mFont) : nullptr;
  // The gap of mTextOffset before the text counts as part of the text zone.
  limit += mTextOffset + item->getDisplayTextWidth(font);
  if (p.x < limit)
    flags |= OnText;
  return true;
}

// Moves x right by the icon's width before drawing, so x ends at the left edge of the icon just
// drawn. onRenderCell relies on this: with x at 32 and a glyph and icon both 16 wide, the icon
// lands at 48, and adding the glyph width afterwards gives 64, just past the icon. A slot that is
// refused or has no texture leaves x alone.
void GuiTreeViewCtrl::renderIcon(S32 slot, S32& x, S32 y, bool centre) {
  if (slot <= 0 || slot >= S32(kIconCount))
    return;
  TextureObject* tex = mIconTable[slot];
  if (!tex)
    return;
  const S32 height = S32(mIconTable[slot].getHeight());
  S32 iy = y;
  // An icon as tall as the row or taller starts at the row's top instead of being moved up.
  if (centre && mItemHeight > height)
    iy += (mItemHeight - height) / 2;
  x += S32(mIconTable[slot].getWidth());
  dglDrawBitmap(tex, Point2I(x, iy));
}

void GuiTreeViewCtrl::onRenderCell(Point2I offset, Point2I cell, bool, bool) {
  if (mVisibleItems.empty() || cell.y < 0 || cell.y >= S32(mVisibleItems.size()) || !mProfile)
    return;
  Item* item = mVisibleItems[U32(cell.y)];
  SimObject* obj = item->boundObject();
  if (item->isInspectorData() && !obj)
    return;
  dglClearBitmapModulation();
  GuiControlProfile* profile = mProfile;
  TextureObject* sheet = profile->mTextureHandle;
  const S32 rectCount = S32(profile->mBitmapArrayRects.size());
  // Indices outside the array and a missing sheet are skipped silently, so a profile with fewer
  // rectangles simply shows fewer lines and glyphs.
  auto drawRect = [&](S32 n, S32 x, S32 y) {
    if (n >= 0 && n < rectCount && sheet)
      dglDrawBitmapSR(sheet, Point2I(x, y), profile->mBitmapArrayRects[U32(n)]);
  };

  // Connecting lines in the ancestors' columns.
  S32 x = offset.x + mTabSize * item->mTabLevel;
  // Walks from the parent up to the root, one column left per step. A line passes through an
  // ancestor's column only if that ancestor has a later sibling further down for it to reach.
  Item* a = item->mParent;
  for (U32 level = 0; a && level < item->mTabLevel; level++, a = a->mParent) {
    x -= mTabSize;
    if (a->mNext)
      drawRect(11, x, offset.y);
  }
  // The ancestor walk moved x left, so it is set back to the item's own column.
  x = offset.x + mTabSize * item->mTabLevel;
  S32 y = offset.y;

  const bool parent = item->isParent();
  const bool expanded = item->isExpanded();
  // Drawn before the expander so that the glyph lies on top of it.
  if (parent && (item->mState & Item::MouseOverImage))
    drawRect(12, x, y);
  S32 glyph;
  if (!parent) {
    glyph = item->mNext ? 2 : 1;
  } else {
    // Expanded glyphs start at 3 and collapsed ones at 7. The first root adds 0, or 1 with a next
    // sibling; other items add 2, or 3 with one. A collapsed child with a next sibling is
    // therefore 7 + 3 = 10.
    glyph = expanded ? 3 : 7;
    const bool firstRoot = !item->mParent && !item->mPrevious;
    glyph += firstRoot ? (item->mNext ? 1 : 0) : (item->mNext ? 3 : 2);
  }
  S32 glyphWidth = 0;
  if (glyph < rectCount) {
    drawRect(glyph, x, y);
    glyphWidth = rectWidth(glyph);
  }

  if (item->isInspectorData()) {
    // Each marker drawn moves x, so the lock, the hidden mark and the item's own icon line up side
    // by side.
    if (obj->isLocked())
      renderIcon(14, x, y, false);
    if (obj->isHidden())
      renderIcon(11, x, y, false);
    const bool group = dynamic_cast<SimGroup*>(obj) != nullptr;
    // Items with children have mIcon rewritten at every draw to follow their expanded state;
    // childless ones keep the icon they already have.
    if (parent) {
      item->mIcon = group ? (expanded ? 1 : 2) : 2;
      if (item->mId == mInstantGroupItem && group)
        item->mIcon = expanded ? 3 : 4;
    }
    renderIcon(item->mIcon, x, y, true);
  } else {
    renderIcon(expanded ? item->mExpandedImage : item->mNormalImage, x, y, true);
  }
  x += glyphWidth;

  GFont* font = profile->mFont;
  const S32 textWidth = item->getDisplayTextWidth(font);
  x += mTextOffset;
  const RectI highlight(x, offset.y, 2 * mTextOffset + textWidth, mCellSize.y);
  ColorI textColor;
  if (item->mState & Item::Selected) {
    textColor = profile->mFontColors[3];  // fontColorSEL
    dglDrawRectFill(highlight, profile->mFillColorHL);
  } else if (item->mState & Item::MouseOverText) {
    textColor = profile->mFontColors[1];  // fontColorHL
    dglDrawRectFill(highlight, profile->mFontColors[2]);  // fontColorNA
  } else {
    textColor = profile->mFontColors[0];
  }
  // Comes after the selection test on purpose: the instant group's text colour wins even when its
  // row is selected, while the highlight fill stays.
  if (item->isInspectorData() && item->mId == mInstantGroupItem)
    textColor = profile->mFontColors[1];
  guiSetModulation(textColor);
  if (!font)
    return;
  if (mItemHeight > S32(font->getHeight()))
    y += (mItemHeight - S32(font->getHeight())) / 2;
  x += 2;
  const U32 len = item->getDisplayTextLength();
  // Must precede the buffer, whose first byte is written straight away.
  if (len == 0)
    return;
  FrameTemp<char> text(len);  // released at the end of the row
  (~text)[0] = 0;
  item->getDisplayText(len, ~text);
  dglDrawText(font, Point2I(x, y), ~text, profile->mFontColors, 9);
}

void GuiTreeViewCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // A row height of zero or less has no rows to draw.
  if (mItemHeight > 0)
    Parent::onRender(offset, updateRect);
  dglSetClipRect(updateRect);
  if ((mDragMidPoint == AboveDragMidPoint || mDragMidPoint == BelowDragMidPoint) &&
      mSupportMouseDragging) {
    // The device's line width is fixed at one pixel (its width call does nothing), so the
    // marker is a one-pixel line.
    const ColorI grey{128, 128, 128, 255};
    // The marker lies on the top or bottom edge of the drag cell. With rows 20 high and cell 3,
    // that is 60 or 80 pixels below offset.y.
    const S32 y = mDragMidPoint == AboveDragMidPoint
                      ? offset.y + mItemHeight * mCurrentDragCell
                      : offset.y + mItemHeight * (mCurrentDragCell + 1);
    dglDrawLine(offset.x, y, offset.x + 250, y, grey);
    wiiglColor4ub(grey.red, grey.green, grey.blue, grey.alpha);
    // Centred at 125, halfway along the 250-pixel line.
    dglDraw2DSquare(Point2F(F32(offset.x + 125), F32(y)), 6.0f, 1.5707964f);
  }
}
