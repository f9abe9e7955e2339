// The standard frames of controls, drawn from a control profile through the 2D drawing
// functions: bevelled boxes, the profile's border kinds (-3 to 5), filled borders, and frames
// assembled from the profile's bitmap array (three-piece frames of fixed height, eight- and
// nine-piece frames that stretch).
//
// Bounds are screen rectangles (x, y, w, h); with l = x, t = y, r = x + w - 1, b = y + h - 1 the
// lines run along the last pixel column and row inside. Bitmap pieces are source rectangles of
// the profile's bitmap array, drawn from its texture without flip, spin or silhouette. A frame
// whose pieces are missing from the array (fewer than its first piece + 3 or + 9) draws nothing.
//
// Main thread only.
#ifndef KALVO_GUI_GUIDEFAULTCONTROLRENDER_H
#define KALVO_GUI_GUIDEFAULTCONTROLRENDER_H

#include "core/stream.h"
#include "math/mRect.h"
#include "platform/types.h"

class GuiControlProfile;

void renderRaisedBox(const RectI& bounds, GuiControlProfile* profile);
void renderSlightlyRaisedBox(const RectI& bounds, GuiControlProfile* profile);
void renderLoweredBox(const RectI& bounds, GuiControlProfile* profile);
void renderSlightlyLoweredBox(const RectI& bounds, GuiControlProfile* profile);
// The profile's border kind: -3 three-piece, -2 nine-piece, -1 eight-piece (nine-piece with
// fewer than 8 pieces), 1 outline, 2-4 two-line frames, 5 filled; other kinds draw nothing.
void renderBorder(const RectI& bounds, GuiControlProfile* profile);
void renderFilledBorder(const RectI& bounds, GuiControlProfile* profile);
void renderFilledBorder(const RectI& bounds, const ColorI& borderColor, const ColorI& fillColor);
// baseMultiplier selects a set of pieces: 1 the first, 2 the second, ...
void renderSizableBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier,
                                      GuiControlProfile* profile);
void renderSizableBitmapBordersFilledIndex(const RectI& bounds, S32 startIndex,
                                           GuiControlProfile* profile);
void renderFixedBitmapBordersFilled(const RectI& bounds, S32 baseMultiplier,
                                    GuiControlProfile* profile);
void renderFixedBitmapBordersFilledIndex(const RectI& bounds, S32 startIndex,
                                         GuiControlProfile* profile);

#endif
