// GBitmap: allocation, mip chains, pixel access, conversion, padding, the ".dbm" dump, lookup by
// name and the resource constructors. The other file formats are in bitmap*.cpp.
#include "graphics/gBitmap.h"

#include <stdio.h>
#include <string.h>

#include "core/powerOfTwo.h"
#include "graphics/gBitmap_local.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"

// Holds a picture as one pixel buffer with its mip levels packed one after another, and makes,
// filters, converts, pads, dumps and finds such pictures. Sizes pass through computeLevels, which
// sets the level offsets that getAddress turns into pixel pointers; the filters, pixel access and
// copying work on those pointers. Growing a bitmap to a full chain moves the buffer, so pointers
// must be taken after it. Loading goes from a name to a resource record, then through the
// constructor registered for its extension, which runs one reader on a fresh bitmap and drops it
// on failure.
const char* const GBitmap::extArray[] = {"", ".tpl", ".jpg", ".png", ".gif", ".bmp"};
const U32 GBitmap::extArrayCount = sizeof(extArray) / sizeof(extArray[0]);

// The mip and conversion code calls through these pointers, so another routine can be put in place
// of the plain C one. A replacement must keep the argument order (height before width), and the
// 5551 converter must also work in place, as setFormat passes one buffer as both source and
// destination.
BitmapExtrudeFn bitmapExtrude5551 = bitmapExtrude5551_c;
BitmapExtrudeFn bitmapExtrudeRGB = bitmapExtrudeRGB_c;
BitmapExtrudeFn bitmapExtrudeRGBA = bitmapExtrudeRGBA_c;
BitmapExtrudeFn bitmapExtrudePaletted = bitmapExtrudePaletted_c;
BitmapConvertFn bitmapConvertRGB_to_5551 = bitmapConvertRGB_to_5551_c;

namespace bitmapIO {

// The 64 bytes are the two 32-byte extras together, so the answer holds for a texture file as well
// as for plain pixels. The sum is made in 64 bits, so a size near the 32-bit limit does not wrap
// to a small one.
bool canAllocate(U64 bytes) {
  wiiAllocInit();
  // The arena block adds its 32-byte header; a WiiTexture buffer asks 32 bytes more.
  return bytes + 64 <= U64(MEMGetAllocatableSizeForExpHeapEx(wiiGetMem2Heap(), 32));
}

// Returns false so that a reader can report, empty the bitmap and leave in one statement. Pixels
// and palette read so far are released.
bool refuse(GBitmap* bitmap, const char* reader, const char* why) {
  Con::errorf("%s: %s", reader, why);
  bitmap->deleteImage();
  return false;
}

}  // namespace bitmapIO

namespace {

// Every pixel buffer comes from the MEM2 arena (32-byte aligned, as the device's DMA needs).
U8* allocBits(U64 size) {
  // A size of 0 asks for one byte, so a bitmap without pixel bytes still gets a buffer of its own.
  return static_cast<U8*>(_wiiAllocFromMem2(dsize_t(size ? size : 1), 0, __FILE__, __LINE__));
}

// The 2 x 2 box filter on N-byte pixels of 8-bit components. A source one row high uses that row
// twice; a source one pixel wide averages two pixels vertically.
template <U32 N>
void extrudeBytes(const U8* src, U8* dst, U32 srcHeight, U32 srcWidth) {
  const U32 dw = GBitmap::levelSide(srcWidth, 1), dh = GBitmap::levelSide(srcHeight, 1);
  if (srcWidth == 1 || srcHeight == 1) {
    // One line of source: pairs along it. A 1 x 1 source (never asked for) copies its pixel.
    const U32 count = srcWidth == 1 ? dh : dw;
    const U32 length = srcWidth == 1 ? srcHeight : srcWidth;
    for (U32 i = 0; i < count; i++) {
      // An index past the line falls back to pixel 0. With a 1 x 1 source both a and b are that
      // pixel, and (p + p + 1) >> 1 gives p back.
      const U8* a = src + N * (2 * i < length ? 2 * i : 0);
      const U8* b = src + N * (2 * i + 1 < length ? 2 * i + 1 : 0);
      for (U32 c = 0; c < N; c++)
        dst[N * i + c] = U8((a[c] + b[c] + 1) >> 1);
    }
    return;
  }
  // Rows are taken as tightly packed, with no padding at their ends; getAddress counts on the same
  // layout.
  const U32 stride = srcWidth * N;
  for (U32 y = 0; y < dh; y++) {
    const U8* r0 = src + (2 * y) * stride;
    const U8* r1 = r0 + stride;
    U8* out = dst + y * dw * N;
    for (U32 x = 0; x < dw; x++, r0 += 2 * N, r1 += 2 * N, out += N)
      for (U32 c = 0; c < N; c++)
        out[c] = U8((r0[c] + r0[N + c] + r1[c] + r1[N + c] + 2) >> 2);
  }
}

// RGB5551 fields (red 15-11, green 10-6, blue 5-1, alpha 0), averaged field by field with the
// rounding of the byte filters; the alpha bit so stays set where at least half the source had it.
inline U16 average5551(U16 a, U16 b, U16 c, U16 d) {
  // Each field is shifted down and masked before adding, so a carry cannot spill into its
  // neighbour. For red values 31, 31, 30, 30 the result is (122 + 2) >> 2 = 31.
  const U32 r =
      (((a >> 11) & 31) + ((b >> 11) & 31) + ((c >> 11) & 31) + ((d >> 11) & 31) + 2) >> 2;
  const U32 g = (((a >> 6) & 31) + ((b >> 6) & 31) + ((c >> 6) & 31) + ((d >> 6) & 31) + 2) >> 2;
  const U32 bl = (((a >> 1) & 31) + ((b >> 1) & 31) + ((c >> 1) & 31) + ((d >> 1) & 31) + 2) >> 2;
  // Two set bits give (2 + 2) >> 2 = 1, one gives (1 + 2) >> 2 = 0.
  const U32 al = ((a & 1) + (b & 1) + (c & 1) + (d & 1) + 2) >> 2;
  return U16((r << 11) | (g << 6) | (bl << 1) | al);
}

// Zeroes the outermost ring of pixels of one level. With a side under 3 there is no interior, so
// the whole level is cleared; a 4 x 4 level loses 12 pixels and keeps the middle 4.
void clearLevelBorder(U8* level, U32 w, U32 h, U32 bpp) {
  if (w < 3 || h < 3) {
    memset(level, 0, size_t(w) * h * bpp);
    return;
  }
  const U32 stride = w * bpp;
  memset(level, 0, stride);
  memset(level + (h - 1) * stride, 0, stride);
  for (U32 y = 1; y + 1 < h; y++) {
    memset(level + y * stride, 0, bpp);
    memset(level + y * stride + (w - 1) * bpp, 0, bpp);
  }
}

// v & (v - 1) drops the lowest set bit, so it is 0 just when one bit was set: 12 & 11 leaves 8.
// Zero is refused separately, since it would pass that test.
bool isPow2(U32 v) { return v && (v & (v - 1)) == 0; }

}  // namespace

void bitmapExtrudeRGB_c(const void* src, void* dst, U32 srcHeight, U32 srcWidth) {
  extrudeBytes<3>(static_cast<const U8*>(src), static_cast<U8*>(dst), srcHeight, srcWidth);
}

void bitmapExtrudeRGBA_c(const void* src, void* dst, U32 srcHeight, U32 srcWidth) {
  extrudeBytes<4>(static_cast<const U8*>(src), static_cast<U8*>(dst), srcHeight, srcWidth);
}

// The pixels are palette indexes, and the mean of two indexes is not the mean of their colours, so
// nothing is averaged: the whole level becomes index 0.
void bitmapExtrudePaletted_c(const void* src, void* dst, U32 srcHeight, U32 srcWidth) {
  memset(dst, 0, size_t(GBitmap::levelSide(srcWidth, 1)) * GBitmap::levelSide(srcHeight, 1));
}

void bitmapExtrude5551_c(const void* srcv, void* dstv, U32 srcHeight, U32 srcWidth) {
  const U8* src = static_cast<const U8*>(srcv);
  U8* dst = static_cast<U8*>(dstv);
  // Pixels go through memcpy because the buffers are handled as bytes, which need not be aligned
  // for a U16.
  auto at = [src](U32 i) {
    U16 v;
    memcpy(&v, src + 2 * i, 2);
    return v;
  };
  const U32 dw = GBitmap::levelSide(srcWidth, 1), dh = GBitmap::levelSide(srcHeight, 1);
  for (U32 y = 0; y < dh; y++)
    for (U32 x = 0; x < dw; x++) {
      U16 v;
      if (srcWidth == 1 || srcHeight == 1) {
        const U32 i = srcWidth == 1 ? y : x;
        const U32 length = srcWidth == 1 ? srcHeight : srcWidth;
        const U16 a = at(2 * i < length ? 2 * i : 0), b = at(2 * i + 1 < length ? 2 * i + 1 : 0);
        // Passing the pair twice gives (2a + 2b + 2) >> 2, which equals (a + b + 1) >> 1, the
        // rounding the byte filter uses for a single line.
        v = average5551(a, b, a, b);
      } else {
        const U32 i = 2 * y * srcWidth + 2 * x;
        v = average5551(at(i), at(i + 1), at(i + srcWidth), at(i + srcWidth + 1));
      }
      memcpy(dst + 2 * (y * dw + x), &v, 2);
    }
}

void bitmapConvertRGB_to_5551_c(const U8* src, U16* dst, U32 pixels) {
  // May run in place (dst == src): pixel i is read (bytes 3i..3i+2) before bytes 2i..2i+1 are
  // written, and 2i + 1 < 3i from the third pixel on.
  for (U32 i = 0; i < pixels; i++) {
    const U32 r = src[3 * i], g = src[3 * i + 1], b = src[3 * i + 2];
    // Keeps the top five bits of each component and sets the alpha bit, as RGB is opaque. For 200,
    // 100, 50 the fields are 25, 12 and 6, giving 0xCB0D.
    const U16 v = U16(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | 1);
    memcpy(reinterpret_cast<U8*>(dst) + 2 * i, &v, 2);
  }
}

// ---- Life
// ----------------------------------------------------------------------------------------

GBitmap::GBitmap() {
  // 0xFFFFFFFF marks a level that does not exist; computeLevels fills the unused entries with the
  // same value.
  for (U32& o : mipLevelOffsets)
    o = 0xFFFFFFFF;
}

GBitmap::GBitmap(U32 w, U32 h, bool extrude, BitmapFormat format) : GBitmap() {
  allocateBitmap(w, h, extrude, format);
}

// A deep copy: palette and pixels are duplicated, because each bitmap frees its own in the
// destructor.
GBitmap::GBitmap(const GBitmap& other) : ResourceInstance() {
  if (other.pPalette) {
    pPalette = new GPalette;
    pPalette->paletteType = other.pPalette->paletteType;
    memcpy(pPalette->colors, other.pPalette->colors, sizeof(pPalette->colors));
  }
  internalFormat = other.internalFormat;
  byteSize = other.byteSize;
  if (other.pBits) {
    // byteSize does not count the 32 extra bytes that read allocates behind a texture file, so
    // they are added here to give the copy the same room.
    const U64 size = internalFormat == WiiTexture ? U64(byteSize) + 32 : byteSize;
    pBits = allocBits(size);
    memcpy(pBits, other.pBits, size);
  }
  width = other.width;
  height = other.height;
  bytesPerPixel = other.bytesPerPixel;
  numMipLevels = other.numMipLevels;
  memcpy(mipLevelOffsets, other.mipLevelOffsets, sizeof(mipLevelOffsets));
}

GBitmap::~GBitmap() {
  freeBits();
  delete pPalette;
}

// Clears the pointer so that a second call does nothing. byteSize and the level fields are left to
// the caller.
void GBitmap::freeBits() {
  if (pBits)
    _wiiFree(pBits, __FILE__, __LINE__);
  pBits = nullptr;
}

// With numMipLevels at 0, getAddress answers null for every level, so the stale offsets left in
// the table are not used. The format is kept too.
void GBitmap::deleteImage() {
  freeBits();
  byteSize = 0;
  width = 0;
  height = 0;
  numMipLevels = 0;
  setPalette(nullptr);
}

// Takes ownership of the palette and deletes the one held before. Passing the palette already held
// changes nothing; null drops it.
void GBitmap::setPalette(GPalette* palette) {
  if (palette != pPalette)
    delete pPalette;
  pPalette = palette;
}

U32 GBitmap::formatBytesPerPixel(U32 format) {
  switch (format) {
    case RGB: return 3;
    case RGBA: return 4;
    case RGB565:
    case RGB5551: return 2;
    case WiiTexture: return 0;
    default: return 1;  // Palettized, Intensity, Alpha, Luminance, and values that are no format
  }
}

// Lays out the levels for the current sides and bytesPerPixel, which must be set first, and
// returns the bytes they need without touching the buffer or byteSize. An 8 x 4 RGBA chain has
// levels at 0, 128, 160 and 168 and takes 172 bytes, if MaxMipLevels allows four.
U64 GBitmap::computeLevels(bool withChain) {
  U32 w = width ? width : 1, h = height ? height : 1;
  U64 size = U64(w) * h * bytesPerPixel;
  numMipLevels = 1;
  mipLevelOffsets[0] = 0;
  if (withChain)
    while ((w > 1 || h > 1) && numMipLevels < MaxMipLevels) {
      mipLevelOffsets[numMipLevels] = U32(size);
      w = w > 1 ? w >> 1 : 1;
      h = h > 1 ? h >> 1 : 1;
      size += U64(w) * h * bytesPerPixel;
      numMipLevels++;
    }
  for (U32 i = numMipLevels; i < MaxMipLevels; i++)
    mipLevelOffsets[i] = 0xFFFFFFFF;
  return size;
}

// Checks fields that come from a dump before pixel code relies on them: a level count the sides
// can have, and each level's bytes lying inside the buffer.
bool GBitmap::levelsFit() const {
  if (numMipLevels < 1 || numMipLevels > MaxMipLevels || width == 0 || height == 0 || !pBits)
    return false;
  // No more levels than the chain down to 1 x 1 has.
  U32 chain = 1;
  for (U32 w = width, h = height; (w > 1 || h > 1) && chain < MaxMipLevels; chain++) {
    w = w > 1 ? w >> 1 : 1;
    h = h > 1 ? h >> 1 : 1;
  }
  if (numMipLevels > chain)
    return false;
  for (U32 i = 0; i < numMipLevels; i++) {
    const U64 bytes = U64(levelSide(width, i)) * levelSide(height, i) * bytesPerPixel;
    // The offset is widened before adding, so the 0xFFFFFFFF marker fails the test instead of
    // wrapping round to a small sum.
    if (U64(mipLevelOffsets[i]) + bytes > byteSize)
      return false;
  }
  return true;
}

// Gives the bitmap a new buffer, with a side of 0 taken as 1. Old bytes are carried over from the
// start as one run, not row by row, so the picture survives only if width and format stay the
// same; bytes beyond them are 0xFF.
void GBitmap::allocateBitmap(U32 w, U32 h, bool extrude, BitmapFormat format) {
  internalFormat = format;
  width = w ? w : 1;
  height = h ? h : 1;
  bytesPerPixel = formatBytesPerPixel(format);
  const U64 size = computeLevels(extrude);
  U8* bits = allocBits(size);
  memset(bits, 0xFF, size_t(size ? size : 1));
  if (pBits) {
    // byteSize still holds the old buffer's size here, which bounds the copy; it must not be
    // updated before this.
    memcpy(bits, pBits, size_t(byteSize < size ? byteSize : size));
    freeBits();
  }
  pBits = bits;
  byteSize = U32(size);
}

// ---- Mip chains
// ------------------------------------------------------------------------------------

void GBitmap::extrudeMipLevels(bool clearBorders) {
  if (internalFormat == WiiTexture || !pBits || numMipLevels == 0)
    return;
  // Level 0 sits at offset 0 in both layouts, so growing to a full chain keeps it. A bitmap that
  // already has several levels keeps its buffer and has them refilled.
  if (numMipLevels == 1)
    allocateBitmap(width, height, true, internalFormat);
  BitmapExtrudeFn filter = nullptr;
  switch (internalFormat) {
    case RGB: filter = bitmapExtrudeRGB; break;
    case RGBA: filter = bitmapExtrudeRGBA; break;
    case Palettized: filter = bitmapExtrudePaletted; break;
    case RGB5551: filter = bitmapExtrude5551; break;
    default: break;  // Intensity, Alpha, RGB565, Luminance: the levels keep their bytes
  }
  // Runs from large to small, because each level is filtered from the one just written.
  if (filter)
    for (U32 n = 1; n < numMipLevels; n++)
      filter(getAddress(0, 0, n - 1), getAddress(0, 0, n), getHeight(n - 1), getWidth(n - 1));
  // Done after all filtering: clearing a level earlier would blend its zero border into the
  // smaller ones. Level 0 keeps its border.
  if (clearBorders)
    for (U32 n = 1; n < numMipLevels; n++)
      clearLevelBorder(getAddress(0, 0, n), getWidth(n), getHeight(n), bytesPerPixel);
}

void GBitmap::extrudeMipLevelsDetail() {
  // The filter and the fade treat pixels as three bytes: only RGB bitmaps have that layout (on
  // a 1-byte format the fade would write past the levels).
  if (internalFormat != RGB || !pBits || numMipLevels == 0)
    return;
  if (numMipLevels == 1)
    allocateBitmap(width, height, true, internalFormat);
  for (U32 n = 1; n < numMipLevels; n++)
    bitmapExtrudeRGB(getAddress(0, 0, n - 1), getAddress(0, 0, n), getHeight(n - 1),
                     getWidth(n - 1));
  // Fades each level towards grey 128, twice as strongly per step, as a detail texture needs with
  // distance. A byte of 200 becomes (200 + 128) >> 1 = 164 at level 1, (200 + 384) >> 2 = 146 at
  // level 2 and 137 at level 3. Fading starts only once the chain is filtered, so the fades do not
  // build on each other.
  for (U32 n = 1; n + 1 < numMipLevels; n++) {
    U8* p = getAddress(0, 0, n);
    const U32 bytes = getWidth(n) * getHeight(n) * 3;
    const U32 grey = ((1u << n) - 1) * 128;
    for (U32 i = 0; i < bytes; i++)
      p[i] = U8((p[i] + grey) >> n);
  }
  // The loop above stops short of the last level, which is set to plain mid grey here; three bytes
  // cover it when it is a single pixel.
  if (numMipLevels > 1) {
    U8* last = getAddress(0, 0, numMipLevels - 1);
    last[0] = last[1] = last[2] = 128;
  }
}

// Converts in place, and only from RGB to RGB5551. True means that the caller may go on, not that
// the format is now the one asked for; false means that the current format cannot be converted
// from.
bool GBitmap::setFormat(BitmapFormat format) {
  if (format == internalFormat)
    return true;
  if (internalFormat != RGB)
    return false;
  if (format != RGB5551)
    return true;  // no conversion exists: the pixels stay RGB
  U64 pixels = 0;
  // The levels lie back to back, so their pixels are counted together and converted as one run,
  // which leaves the smaller pixels back to back as well.
  for (U32 n = 0; n < numMipLevels; n++)
    pixels += U64(getWidth(n)) * getHeight(n);
  if (pBits)
    bitmapConvertRGB_to_5551(pBits, reinterpret_cast<U16*>(pBits), U32(pixels));
  internalFormat = RGB5551;
  // Must come before computeLevels, which derives the offsets from it: level 1 of a 4 x 4 bitmap
  // moves from byte 48 to byte 32.
  bytesPerPixel = 2;
  computeLevels(numMipLevels > 1);
  return true;
}

// ---- Pixels
// ----------------------------------------------------------------------------------------

const U8* GBitmap::getAddress(U32 x, U32 y, U32 level) const {
  // Only the level is checked; keeping x and y inside it is the caller's part. Null also answers
  // for a bitmap without pixels.
  if (!pBits || level >= numMipLevels || level >= MaxMipLevels)
    return nullptr;
  return pBits + mipLevelOffsets[level] + size_t(bytesPerPixel) * (x + size_t(y) * getWidth(level));
}

U8* GBitmap::getAddress(U32 x, U32 y, U32 level) {
  return const_cast<U8*>(static_cast<const GBitmap*>(this)->getAddress(x, y, level));
}

// Copies between the top levels of two bitmaps of the same format. A rectangle that leaves either
// bitmap is refused whole, not clipped, and an extent below 1 counts as 1.
void GBitmap::copyRect(const GBitmap* src, const RectI& srcRect, const Point2I& dstPoint) {
  if (!src || internalFormat == WiiTexture || src->internalFormat != internalFormat || !pBits ||
      !src->pBits)
    return;
  const S64 w = srcRect.extent.x > 1 ? srcRect.extent.x : 1;
  const S64 h = srcRect.extent.y > 1 ? srcRect.extent.y : 1;
  // Widened to 64 bits so that point plus extent cannot overflow and slip past the range tests.
  const S64 sx = srcRect.point.x, sy = srcRect.point.y, dx = dstPoint.x, dy = dstPoint.y;
  if (sx < 0 || sy < 0 || sx + w > src->width || sy + h > src->height)
    return;
  if (dx < 0 || dy < 0 || dx + w > width || dy + h > height)
    return;
  for (S64 row = 0; row < h; row++)
    memcpy(getAddress(U32(dx), U32(dy + row)), src->getAddress(U32(sx), U32(sy + row)),
           size_t(w) * bytesPerPixel);
}

// Reads from the top level. When it returns false, colour is left as it was.
bool GBitmap::getColor(U32 x, U32 y, ColorI& colour) const {
  if (x >= width || y >= height || !pBits || numMipLevels == 0)
    return false;
  if ((internalFormat == Palettized && !pPalette) || internalFormat == WiiTexture)
    return false;
  const U8* p = getAddress(x, y);
  switch (internalFormat) {
    case Palettized: colour = pPalette->colors[p[0]]; return true;
    case Intensity:
    case Alpha:
    case Luminance: colour = ColorI{p[0], p[0], p[0], p[0]}; return true;
    case RGB: colour = ColorI{p[0], p[1], p[2], 255}; return true;
    case RGBA: colour = ColorI{p[0], p[1], p[2], p[3]}; return true;
    case RGB5551: {
      U16 v;
      memcpy(&v, p, 2);
      // The colour fields come back as stored, 0 to 31, not stretched to 255; only alpha becomes 0
      // or 255. setColor takes the same range.
      colour =
          ColorI{U8((v >> 11) & 31), U8((v >> 6) & 31), U8((v >> 1) & 31), U8((v & 1) ? 255 : 0)};
      return true;
    }
    default: return false;  // RGB565 and values that are no format
  }
}

bool GBitmap::setColor(U32 x, U32 y, ColorI& colour) {
  if (x >= width || y >= height || !pBits || numMipLevels == 0)
    return false;
  if ((internalFormat == Palettized && !pPalette) || internalFormat == WiiTexture)
    return false;
  U8* p = getAddress(x, y);
  switch (internalFormat) {
    case Palettized: colour = pPalette->colors[p[0]]; return true;
    case Intensity:
    case Alpha:
    // One-byte formats store the alpha component; red, green and blue are ignored.
    case Luminance: p[0] = colour.alpha; return true;
    case RGB:
      p[0] = colour.red;
      p[1] = colour.green;
      p[2] = colour.blue;
      return true;
    case RGBA:
      p[0] = colour.red;
      p[1] = colour.green;
      p[2] = colour.blue;
      p[3] = colour.alpha;
      return true;
    case RGB5551: {
      // Takes components as 0 to 31 and masks off higher bits, so 32 would be stored as 0. Any
      // non-zero alpha sets the bit.
      const U16 v = U16(((colour.red & 31) << 11) | ((colour.green & 31) << 6) |
                        ((colour.blue & 31) << 1) | (colour.alpha ? 1 : 0));
      memcpy(p, &v, 2);
      return true;
    }
    default: return false;
  }
}

bool GBitmap::getColorBGRA(U32 x, U32 y, ColorI& colour) const {
  if (!getColor(x, y, colour))
    return false;
  const U8 r = colour.red;
  colour.red = colour.blue;
  colour.blue = r;
  return true;
}

bool GBitmap::setColorBGRA(U32 x, U32 y, ColorI& colour) {
  // Works on a swapped copy and swaps it back afterwards, because setColor takes its colour by
  // reference and may change it.
  ColorI swapped{colour.blue, colour.green, colour.red, colour.alpha};
  const bool ok = setColor(x, y, swapped);
  colour = ColorI{swapped.blue, swapped.green, swapped.red, swapped.alpha};
  return ok;
}

// Makes a new bitmap, owned by the caller, from the top level. Null means either that both sides
// are powers of two already or that padding is not possible, so a caller should go on with the
// bitmap it has.
GBitmap* GBitmap::createPaddedBitmap() const {
  if (internalFormat == WiiTexture || !pBits || numMipLevels == 0)
    return nullptr;
  const U32 w = width ? width : 1, h = height ? height : 1;
  if (isPow2(w) && isPow2(h))
    return nullptr;
  const U32 nw = getNextPow2(w), nh = getNextPow2(h);
  if (nw == 0 || nh == 0 || !bitmapIO::canAllocate(U64(nw) * nh * bytesPerPixel))
    return nullptr;
  GBitmap* padded = new GBitmap(nw, nh, false, internalFormat);
  const U32 bpp = bytesPerPixel;
  // Fills the added area by repeating the edge, so filtering there meets no foreign colour. From 5
  // x 3 to 8 x 4, columns 5 to 7 repeat column 4.
  for (U32 y = 0; y < h; y++) {
    U8* out = padded->getAddress(0, y);
    memcpy(out, getAddress(0, y), size_t(w) * bpp);
    for (U32 x = w; x < nw; x++)
      memcpy(out + x * bpp, out + (w - 1) * bpp, bpp);
  }
  // Copies the last row from the padded bitmap, not from the source, so the corner is filled too;
  // the columns must therefore be done first.
  for (U32 y = h; y < nh; y++)
    memcpy(padded->getAddress(0, y), padded->getAddress(0, h - 1), size_t(nw) * bpp);
  return padded;
}

// ---- The ".dbm" dump
// -----------------------------------------------------------------------------

bool GBitmap::write(Stream& stream) const {
  // The order of the fields is the dump's format and must match read. Bytes per pixel are not
  // written, as read derives them from the format.
  bool ok =
      stream.write(U32(DBMVersion)) && stream.write(U32(internalFormat)) && stream.write(byteSize);
  if (ok && byteSize)
    ok = pBits && stream.write(byteSize, pBits);
  ok = ok && stream.write(width) && stream.write(height) && stream.write(numMipLevels);
  for (U32 i = 0; ok && i < MaxMipLevels; i++)
    ok = stream.write(mipLevelOffsets[i]);
  if (ok && internalFormat == Palettized) {
    // A palettized bitmap without a palette writes a default one, because read expects a palette
    // after the offsets for this format.
    static const GPalette kEmpty;
    ok = (pPalette ? *pPalette : kEmpty).write(stream);
  }
  return ok;
}

bool GBitmap::read(Stream& stream) {
  // Whatever the bitmap held is dropped first, so a failed read leaves it empty, not with its old
  // picture.
  deleteImage();
  U32 version = 0, format = 0, size = 0;
  if (!stream.read(&version) || !stream.read(&format) || !stream.read(&size))
    return false;
  // The size comes from the stream, so it is held against the bytes left and the free memory
  // before anything is allocated.
  if (format > WiiTexture || size > bitmapIO::remaining(stream) || !bitmapIO::canAllocate(size)) {
    Con::errorf("GBitmap::read: bad bitmap dump");
    return false;
  }
  internalFormat = BitmapFormat(format);
  bytesPerPixel = formatBytesPerPixel(format);
  const U64 alloc = internalFormat == WiiTexture ? U64(size) + 32 : size;
  pBits = allocBits(alloc);
  // Zeroing gives the 32 bytes behind a texture file a defined value, since the stream fills only
  // the first size bytes.
  memset(pBits, 0, size_t(alloc ? alloc : 1));
  byteSize = size;
  bool ok = stream.readFully(size, pBits) && stream.read(&width) && stream.read(&height) &&
            stream.read(&numMipLevels);
  for (U32 i = 0; ok && i < MaxMipLevels; i++)
    ok = stream.read(&mipLevelOffsets[i]);
  if (ok && internalFormat == Palettized) {
    GPalette* palette = new GPalette;
    // Handed over before it is read, so that deleteImage frees it if reading fails.
    setPalette(palette);
    ok = palette->read(stream);
  }
  // A texture file is checked where it is used (getTPLTexture); pixels must fit here.
  if (ok && internalFormat != WiiTexture && !levelsFit())
    ok = false;
  if (ok && internalFormat == WiiTexture && (numMipLevels < 1 || numMipLevels > MaxMipLevels))
    ok = false;
  // End of stream is accepted, as the last field may end exactly there.
  if (!ok || (stream.getStatus() != Stream::Ok && stream.getStatus() != Stream::EOS)) {
    Con::errorf("GBitmap::read: bad bitmap dump");
    deleteImage();
    return false;
  }
  return true;
}

// ---- Lookup
// ----------------------------------------------------------------------------------------

ResourceObject* GBitmap::findBmpResource(const char* name) {
  if (!ResourceManager || !name)
    return nullptr;
  char buffer[NameBufferSize];
  // The first extension is empty, so the name is tried as given, then with .tpl, .jpg and so on.
  // The order of extArray decides which file wins when several exist.
  for (U32 i = 0; i < extArrayCount; i++) {
    const int n = snprintf(buffer, sizeof(buffer), "%s%s", name, extArray[i]);
    if (n < 0 || size_t(n) >= sizeof(buffer))
      continue;  // a name that does not fit the buffer is not looked up
    if (ResourceObject* obj = ResourceManager->find(buffer))
      return obj;
  }
  return nullptr;
}

// Looks for the file in its own directory and then in each parent: "a/b/c" is tried as "a/b/c",
// "a/c" and "c". The first record found ends the search, even if it yields no bitmap. The caller
// owns the result.
GBitmap* GBitmap::load(const char* name) {
  if (!ResourceManager || !name || strlen(name) >= NameBufferSize)
    return nullptr;
  char dirs[NameBufferSize], candidate[NameBufferSize];
  snprintf(dirs, sizeof(dirs), "%s", name);
  char* slash = strrchr(dirs, '/');
  const char* file = name;
  if (slash) {
    file = name + (slash - dirs) + 1;
    *slash = 0;
  } else {
    dirs[0] = 0;
  }
  snprintf(candidate, sizeof(candidate), "%s", name);
  for (;;) {
    if (ResourceObject* obj = findBmpResource(candidate)) {
      ResourceInstance* instance = ResourceManager->loadInstance(obj, false);
      // A record whose extension has another loader (a name given with its own extension) is
      // no bitmap.
      GBitmap* bitmap = dynamic_cast<GBitmap*>(instance);
      if (!bitmap)
        delete instance;
      return bitmap;
    }
    // slash is null once the bare file name has been tried, or at once for a name without
    // directories, and that ends the loop.
    if (!slash)
      return nullptr;
    // Drop the innermost directory, keep the file name.
    slash = strrchr(dirs, '/');
    if (slash) {
      *slash = 0;
      // Never longer than the name itself (a directory dropped from it); a cut name would
      // find another file, so it ends the search.
      if (snprintf(candidate, sizeof(candidate), "%s/%s", dirs, file) >= int(sizeof(candidate)))
        return nullptr;
    } else {
      snprintf(candidate, sizeof(candidate), "%s", file);
    }
  }
}

// ---- Resource constructors
// -------------------------------------------------------------------------

namespace {

// Turns a GBitmap reader into a plain function for the resource manager, with the reader fixed at
// compile time. A failed read deletes the bitmap and gives null.
template <bool (GBitmap::*Reader)(Stream&)>
ResourceInstance* construct(Stream& stream) {
  GBitmap* bitmap = new GBitmap;
  if ((bitmap->*Reader)(stream))
    return bitmap;
  delete bitmap;
  return nullptr;
}

}  // namespace

ResourceInstance* constructBitmapJPEG(Stream& stream) {
  return construct<&GBitmap::readJPEG>(stream);
}
ResourceInstance* constructBitmapPNG(Stream& stream) {
  return construct<&GBitmap::readPNG>(stream);
}
ResourceInstance* constructBitmapGIF(Stream&) { return nullptr; }
ResourceInstance* constructBitmapDBM(Stream& stream) { return construct<&GBitmap::read>(stream); }
ResourceInstance* constructBitmapBMP(Stream& stream) {
  return construct<&GBitmap::readMSBmp>(stream);
}
ResourceInstance* constructBitmapBM8(Stream& stream) {
  return construct<&GBitmap::readBmp8>(stream);
}
ResourceInstance* constructBitmapTPL(Stream& stream) {
  return construct<&GBitmap::readTPL>(stream);
}

// Needs the resource manager to exist, else nothing is registered. ".dbm" and ".bm8" are not in
// extArray, so findBmpResource reaches such files only when the name carries the extension.
void registerBitmapResourceConstructors() {
  if (!ResourceManager)
    return;
  ResourceManager->registerExtension(".jpg", constructBitmapJPEG);
  ResourceManager->registerExtension(".png", constructBitmapPNG);
  ResourceManager->registerExtension(".gif", constructBitmapGIF);
  ResourceManager->registerExtension(".dbm", constructBitmapDBM);
  ResourceManager->registerExtension(".bmp", constructBitmapBMP);
  ResourceManager->registerExtension(".bm8", constructBitmapBM8);
  ResourceManager->registerExtension(".tpl", constructBitmapTPL);
}
