// One PNG read by GBitmap::readPNG from a memory stream and, when it reads, cut into the GUI's
// bitmap array (guiCutBitmapArray). Before the read the CRC of every whole chunk is set right, as
// in bitmap_png (fuzz::pngWithRightCrcs). Every piece must be non-empty and lie inside the bitmap, the pieces of one row
// must not overlap, and cutting the same bitmap again must give the same pieces. Bitmaps of more
// than 256 x 256 pixels are not cut: the cut is a profile's one-time set-up on the game's own
// pictures, and its walk grows with the cube of the side on a crafted picture.
#include <vector>

#include "bitmapFuzz.h"
#include "gui/guiTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> png = fuzz::pngWithRightCrcs(data, size);
  GBitmap bitmap;
  MemStream in(U32(png.size()), png.data(), true, false);
  if (!bitmap.readPNG(in) || bitmap.getWidth() > 256 || bitmap.getHeight() > 256)
    return 0;
  Vector<RectI> rects;
  const S32 count = guiCutBitmapArray(&bitmap, rects);
  if (count != (count < 0 ? -1 : S32(rects.size())) || (count < 0 && rects.size()))
    fuzz::fail("array: count and pieces disagree");
  const S32 w = S32(bitmap.getWidth()), h = S32(bitmap.getHeight());
  for (U32 i = 0; i < rects.size(); i++) {
    const RectI& r = rects[i];
    if (r.extent.x <= 0 || r.extent.y <= 0 || r.point.x < 0 || r.point.y < 0 ||
        r.point.x + r.extent.x > w || r.point.y + r.extent.y > h)
      fuzz::fail("array: a piece outside the bitmap or empty");
    if (i > 0 && rects[i - 1].point.y == r.point.y &&
        rects[i - 1].point.x + rects[i - 1].extent.x > r.point.x)
      fuzz::fail("array: pieces of a row overlap");
  }
  Vector<RectI> again;
  if (guiCutBitmapArray(&bitmap, again) != count || again.size() != rects.size())
    fuzz::fail("array: a second cut differs");
  for (U32 i = 0; i < rects.size(); i++)
    if (!(again[i] == rects[i]))
      fuzz::fail("array: a second cut differs");
  return 0;
}
