// The standard control frames (see guiDefaultControlRender.h).
#include "gui/guiDefaultControlRender.h"

#include "graphics/dgl.h"
#include "gui/guiTypes.h"

namespace {

// The last pixel column and row inside a rectangle.
struct Edges {
  // Inclusive, so a rectangle at (10, 20) of 100 x 30 gives l = 10, t = 20, r = 109 and b = 49.
  // The "+ 1", "- 1" and "- 2" in the line calls below count pixels inward from these edges.
  S32 l, t, r, b;
  explicit Edges(const RectI& rc)
      : l(rc.point.x), t(rc.point.y), r(rc.point.x + rc.extent.x - 1),
        b(rc.point.y + rc.extent.y - 1) {}
};

// The pieces of a stretching frame, as indices into the bitmap array; centre -1 for none.
struct FramePieces {
  // Listed row by row from the top left, the order in which the nine-piece callers number their
  // set. The eight-piece caller skips c, which moves the indices after it down by one.
  S32 tl, t, tr, l, c, r, bl, b, br;
};

// Expects the caller to have checked that the array holds each index in p and to have cleared the
// bitmap modulation, since neither is done here. The bounds should be at least as large as the
// opposite corners together, or the stretched widths and heights turn negative.
void drawFrame(const RectI& bounds, GuiControlProfile* profile, const FramePieces& p) {
  TextureObject* tex = profile->mTextureHandle;
  const Vector<RectI>& a = profile->mBitmapArrayRects;
  const S32 x = bounds.point.x, y = bounds.point.y, w = bounds.extent.x, h = bounds.extent.y;
  const RectI &TL = a[p.tl], &T = a[p.t], &TR = a[p.tr], &L = a[p.l], &R = a[p.r];
  const RectI &BL = a[p.bl], &B = a[p.b], &BR = a[p.br];
  // Corners at their own size.
  dglDrawBitmapSR(tex, Point2I(x, y), TL);
  // The right and bottom corners are placed back from the far edge by their own size: with x = 10,
  // w = 100 and a corner 8 wide it starts at 102 and ends on column 109, the last one inside.
  dglDrawBitmapSR(tex, Point2I(x + w - TR.extent.x, y), TR);
  dglDrawBitmapSR(tex, Point2I(x, y + h - BL.extent.y), BL);
  dglDrawBitmapSR(tex, Point2I(x + w - BR.extent.x, y + h - BR.extent.y), BR);
  // Edges stretched from their sources without the outermost column (top, bottom) or row
  // (left, right) on each side.
  dglDrawBitmapStretchSR(tex, RectI(x + TL.extent.x, y, w - TL.extent.x - TR.extent.x, T.extent.y),
                         RectI(T.point.x + 1, T.point.y, T.extent.x - 2, T.extent.y));
  // Placed by the height of the bottom edge piece rather than that of the corners, so it ends on
  // the last row inside even when the two differ.
  dglDrawBitmapStretchSR(tex,
                         RectI(x + BL.extent.x, y + h - B.extent.y,
                               w - BL.extent.x - BR.extent.x, B.extent.y),
                         RectI(B.point.x + 1, B.point.y, B.extent.x - 2, B.extent.y));
  // With h = 30 and corners 6 high, 18 rows are left to cover; a source piece 16 high supplies its
  // inner 14 rows.
  dglDrawBitmapStretchSR(tex, RectI(x, y + TL.extent.y, L.extent.x, h - TL.extent.y - BL.extent.y),
                         RectI(L.point.x, L.point.y + 1, L.extent.x, L.extent.y - 2));
  dglDrawBitmapStretchSR(tex,
                         RectI(x + w - R.extent.x, y + TR.extent.y, R.extent.x,
                               h - TR.extent.y - BR.extent.y),
                         RectI(R.point.x, R.point.y + 1, R.extent.x, R.extent.y - 2));
  // Without a centre piece, what was drawn earlier inside the frame stays visible.
  if (p.c < 0)
    return;
  // The centre, its source inset by one pixel on every side.
  const RectI& C = a[p.c];
  // Measured from the edge pieces, not the corners, so the centre meets the frame without overlap
  // when both are equally thick.
  dglDrawBitmapStretchSR(tex,
                         RectI(x + L.extent.x, y + T.extent.y, w - L.extent.x - R.extent.x,
                               h - T.extent.y - B.extent.y),
                         RectI(C.point.x + 1, C.point.y + 1, C.extent.x - 2, C.extent.y - 2));
}

void drawLine(S32 x1, S32 y1, S32 x2, S32 y2, const ColorI& c) { dglDrawLine(x1, y1, x2, y2, c); }

}  // namespace

// The fill comes first because the bevel lines lie inside the same bounds and would be covered by
// it. Highlight goes on the left and top, the darker bevel on the bottom and right.
void renderRaisedBox(const RectI& bounds, GuiControlProfile* p) {
  const Edges e(bounds);
  dglDrawRectFill(bounds, p->mFillColor);
  drawLine(e.l, e.t, e.l, e.b - 1, p->mBevelColorHL);
  drawLine(e.l, e.t, e.r - 1, e.t, p->mBevelColorHL);
  drawLine(e.l, e.b, e.r, e.b, p->mBevelColorLL);
  drawLine(e.r, e.b - 1, e.r, e.t, p->mBevelColorLL);
  // A second line one pixel further in on the bottom and right. For a 10 x 10 box at the origin it
  // runs along row 8, and the next call takes column 8 upwards from row 7, leaving the shared
  // corner to the first.
  drawLine(e.l + 1, e.b - 1, e.r - 1, e.b - 1, p->mBorderColor);
  drawLine(e.r - 1, e.b - 2, e.r - 1, e.t + 1, p->mBorderColor);
}

void renderSlightlyRaisedBox(const RectI& bounds, GuiControlProfile* p) {
  const Edges e(bounds);
  dglDrawRectFill(bounds, p->mFillColor);
  drawLine(e.l, e.t, e.l, e.b, p->mBevelColorHL);
  drawLine(e.l, e.t, e.r, e.t, p->mBevelColorHL);
  // Both border lines start one pixel in, so the bottom-left and top-right corner pixels keep the
  // highlight.
  drawLine(e.l + 1, e.b, e.r, e.b, p->mBorderColor);
  drawLine(e.r, e.t + 1, e.r, e.b - 1, p->mBorderColor);
}

// The raised box with its light reversed: highlight on the bottom and right, dark bevel on the top
// and left, and the inner border line under the dark sides.
void renderLoweredBox(const RectI& bounds, GuiControlProfile* p) {
  const Edges e(bounds);
  dglDrawRectFill(bounds, p->mFillColor);
  drawLine(e.l, e.b, e.r, e.b, p->mBevelColorHL);
  drawLine(e.r, e.b - 1, e.r, e.t, p->mBevelColorHL);
  drawLine(e.l, e.t, e.r - 1, e.t, p->mBevelColorLL);
  drawLine(e.l, e.t + 1, e.l, e.b - 1, p->mBevelColorLL);
  drawLine(e.l + 1, e.t + 1, e.r - 2, e.t + 1, p->mBorderColor);
  drawLine(e.l + 1, e.t + 2, e.l + 1, e.b - 2, p->mBorderColor);
}

void renderSlightlyLoweredBox(const RectI& bounds, GuiControlProfile* p) {
  const Edges e(bounds);
  dglDrawRectFill(bounds, p->mFillColor);
  drawLine(e.l, e.b, e.r, e.b, p->mBevelColorHL);
  drawLine(e.r, e.t, e.r, e.b - 1, p->mBevelColorHL);
  drawLine(e.l, e.t, e.l, e.b - 1, p->mBorderColor);
  drawLine(e.l + 1, e.t, e.r - 1, e.t, p->mBorderColor);
}

// Negative kinds take their frame from the bitmap array, positive ones use the profile's colours.
// Kinds 1 to 4 leave the inside untouched, so the control must paint its own background.
void renderBorder(const RectI& bounds, GuiControlProfile* p) {
  const Edges e(bounds);
  switch (p->mBorder) {
  case -3:
    renderFixedBitmapBordersFilled(bounds, 1, p);
    break;
  case -2:
    renderSizableBitmapBordersFilled(bounds, 1, p);
    break;
  case -1:
    if (p->mBitmapArrayRects.size() >= 8) {
      // Needed here because drawFrame is called directly; the other bitmap kinds reach it through
      // functions that clear the modulation themselves.
      dglClearBitmapModulation();
      drawFrame(bounds, p, FramePieces{0, 1, 2, 3, -1, 4, 5, 6, 7});
    } else {
      renderSizableBitmapBordersFilled(bounds, 1, p);
    }
    break;
  case 1:
    dglDrawRect(bounds, p->mBorderColor);
    break;
  // Two nested frames with swapped colours: inactive border outside and highlight inside on the
  // top and left, the reverse on the bottom and right.
  case 2:
    drawLine(e.l + 1, e.t + 1, e.l + 1, e.b - 2, p->mBevelColorHL);
    drawLine(e.l + 2, e.t + 1, e.r - 2, e.t + 1, p->mBevelColorHL);
    drawLine(e.r, e.t, e.r, e.b, p->mBevelColorHL);
    drawLine(e.l, e.b, e.r - 1, e.b, p->mBevelColorHL);
    drawLine(e.l, e.t, e.r - 1, e.t, p->mBorderColorNA);
    drawLine(e.l, e.t + 1, e.l, e.b - 1, p->mBorderColorNA);
    drawLine(e.l + 1, e.b - 1, e.r - 1, e.b - 1, p->mBorderColorNA);
    drawLine(e.r - 1, e.t + 1, e.r - 1, e.b - 2, p->mBorderColorNA);
    break;
  // A sunken look in two steps: the top and left go from the inactive border to the dark bevel,
  // the bottom and right from the highlight to the fill colour.
  case 3:
    drawLine(e.l, e.b, e.r, e.b, p->mBevelColorHL);
    drawLine(e.r, e.t, e.r, e.b - 1, p->mBevelColorHL);
    drawLine(e.l + 1, e.b - 1, e.r - 1, e.b - 1, p->mFillColor);
    drawLine(e.r - 1, e.t + 1, e.r - 1, e.b - 2, p->mFillColor);
    drawLine(e.l, e.t, e.l, e.b - 1, p->mBorderColorNA);
    drawLine(e.l + 1, e.t, e.r - 1, e.t, p->mBorderColorNA);
    drawLine(e.l + 1, e.t + 1, e.l + 1, e.b - 2, p->mBevelColorLL);
    drawLine(e.l + 2, e.t + 1, e.r - 2, e.t + 1, p->mBevelColorLL);
    break;
  // The line pattern of renderRaisedBox without its fill.
  case 4:
    drawLine(e.l, e.t, e.l, e.b - 1, p->mBevelColorHL);
    drawLine(e.l + 1, e.t, e.r, e.t, p->mBevelColorHL);
    drawLine(e.l, e.b, e.r, e.b, p->mBevelColorLL);
    drawLine(e.r, e.t + 1, e.r, e.b - 1, p->mBevelColorLL);
    drawLine(e.l + 1, e.b - 1, e.r - 1, e.b - 1, p->mBorderColor);
    drawLine(e.r - 1, e.t + 1, e.r - 1, e.b - 2, p->mBorderColor);
    break;
  case 5:
    renderFilledBorder(bounds, p);
    break;
  default:
    break;
  }
}

void renderFilledBorder(const RectI& bounds, GuiControlProfile* p) {
  renderFilledBorder(bounds, p->mBorderColor, p->mFillColor);
}

// The fill is inset by one pixel so that it spares the outline: 100 x 30 at (10, 20) is filled as
// 98 x 28 at (11, 21).
void renderFilledBorder(const RectI& bounds, const ColorI& borderColor, const ColorI& fillColor) {
  dglDrawRect(bounds, borderColor);
  dglDrawRectFill(RectI(bounds.point.x + 1, bounds.point.y + 1, bounds.extent.x - 2,
                        bounds.extent.y - 2),
                  fillColor);
}

// Sets follow one another in the array, nine pieces each: multiplier 3 starts at 18 and uses 18 to
// 26. A multiplier of 0 gives -9, which the index version refuses.
void renderSizableBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier,
                                      GuiControlProfile* p) {
  renderSizableBitmapBordersFilledIndex(bounds, 9 * (baseMultiplier - 1), p);
}

void renderSizableBitmapBordersFilledIndex(const RectI& bounds, S32 s, GuiControlProfile* p) {
  dglClearBitmapModulation();
  // Checked before any piece is drawn, so a set is drawn whole or not at all; a start of 18 needs
  // at least 27 pieces. The modulation has been cleared by then in either case.
  if (s < 0 || S32(p->mBitmapArrayRects.size()) < s + 9)
    return;
  drawFrame(bounds, p, FramePieces{s, s + 1, s + 2, s + 3, s + 4, s + 5, s + 6, s + 7, s + 8});
}

// Three pieces to a set, so multiplier 4 uses 9 to 11.
void renderFixedBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier,
                                    GuiControlProfile* p) {
  renderFixedBitmapBordersFilledIndex(bounds, 3 * (baseMultiplier - 1), p);
}

// Only the position and width of the bounds count. The height comes from the pieces, so a taller
// control is not covered below them.
void renderFixedBitmapBordersFilledIndex(const RectI& bounds, S32 s, GuiControlProfile* p) {
  dglClearBitmapModulation();
  if (s < 0 || S32(p->mBitmapArrayRects.size()) < s + 3)
    return;
  TextureObject* tex = p->mTextureHandle;
  const RectI& left = p->mBitmapArrayRects[s];
  const RectI& mid = p->mBitmapArrayRects[s + 1];
  const RectI& right = p->mBitmapArrayRects[s + 2];
  const S32 x = bounds.point.x, y = bounds.point.y, w = bounds.extent.x;
  dglDrawBitmapSR(tex, Point2I(x, y), left);
  dglDrawBitmapSR(tex, Point2I(x + w - right.extent.x, y), right);
  // Fills the gap between the two caps: for w = 140 and caps 8 wide, 124 columns from x + 8, taken
  // from the middle piece without its first and last column.
  dglDrawBitmapStretchSR(tex, RectI(x + left.extent.x, y, w - left.extent.x - right.extent.x,
                                    mid.extent.y),
                         RectI(mid.point.x + 1, mid.point.y, mid.extent.x - 2, mid.extent.y));
}
