// PNG reading and writing through libpng 1.6, on an engine Stream.
//
// All of the library's memory for one read or write comes from the frame allocator (the free
// callback does nothing) and is released in one step by restoring the water mark, successful or
// not. A request that would not fit the frame allocator is refused (the library then reports an
// out-of-memory error and the read fails) instead of reaching the allocator's fatal check.
// Library errors longjmp back to the call, which returns false; the functions that call setjmp
// keep no object with a destructor alive across it.
#include <png.h>
#include <string.h>
#include <zlib.h>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "graphics/gBitmap.h"
#include "graphics/gBitmap_local.h"
#include "platform/consoleLink.h"

namespace {

// PNG images may have at most this many rows: the row table of a read.
constexpr U32 kMaxReadRows = 2048;
png_bytep sRowPointers[kMaxReadRows];

// Size of the memory stream that the hard-compression search writes its trials into.
constexpr U32 kTrialStreamSize = 4 * 1024 * 1024;

png_voidp frameMalloc(png_structp, png_alloc_size_t size) {
  if (size == 0 || size > 0xFFFFFFFFu)
    return nullptr;
  // The frame allocator's own alignment rule, checked against its end first.
  U32 mark = FrameAllocator::getWaterMark();
  if ((size & 3) == 0)
    mark = (mark + 3) & ~3u;
  else if ((size & 1) == 0)
    mark = (mark + 1) & ~1u;
  if (U64(mark) + size > FrameAllocator::getHighWaterMark())
    return nullptr;
  return FrameAllocator::alloc(U32(size));
}

void frameFree(png_structp, png_voidp) {}

void pngError(png_structp png, png_const_charp message) {
  Con::errorf("Error reading PNG file:\n %s", message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, size_t length) {
  Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
  if (length > 0xFFFFFFFFu || !stream->readFully(U32(length), data))
    png_error(png, "Read Error");
}

void pngWrite(png_structp png, png_bytep data, size_t length) {
  Stream* stream = static_cast<Stream*>(png_get_io_ptr(png));
  if (length > 0xFFFFFFFFu || !stream->write(U32(length), data))
    png_error(png, "Write Error");
}

void pngFlush(png_structp) {}

// The body of a read, after the signature. False after a library error (the bitmap may then hold
// a partial image, which the caller drops).
bool readPngBody(GBitmap* bitmap, png_structp png, png_infop info, png_infop endInfo) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  if (bitDepth == 16)
    png_set_strip_16(png);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  GBitmap::BitmapFormat format = GBitmap::RGB;
  switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      if (bitDepth < 8)
        png_set_packing(png);  // one index per byte
      format = GBitmap::Palettized;
      break;
    case PNG_COLOR_TYPE_GRAY:
      // Only the sample depth: a transparency chunk would add an alpha byte to a one-byte format.
      png_set_expand_gray_1_2_4_to_8(png);
      format = GBitmap::Alpha;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_expand(png);
      png_set_gray_to_rgb(png);
      format = GBitmap::RGBA;
      break;
    case PNG_COLOR_TYPE_RGB:
      png_set_expand(png);
      format = transparency ? GBitmap::RGBA : GBitmap::RGB;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_expand(png);
      format = GBitmap::RGBA;
      break;
    default: break;
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (height > kMaxReadRows) {
    Con::errorf("Error, cannot load pngs taller than 2048 pixels!");
    return false;
  }
  const U32 bpp = GBitmap::formatBytesPerPixel(format);
  if (width == 0 || height == 0 || png_get_rowbytes(png, info) != size_t(width) * bpp ||
      !bitmapIO::canAllocate(U64(width) * height * bpp)) {
    Con::errorf("Error reading PNG file:\n %s", "unsupported image layout or size");
    return false;
  }
  bitmap->allocateBitmap(width, height, false, format);
  if (format == GBitmap::Palettized) {
    GPalette* palette = new GPalette;
    bitmap->setPalette(palette);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count))
      for (int i = 0; i < count && i < GPalette::NumColors; i++)
        palette->colors[i] = ColorI{entries[i].red, entries[i].green, entries[i].blue, 255};
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (transparency && png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) && alpha)
      for (int i = 0; i < alphaCount && i < GPalette::NumColors; i++)
        palette->colors[i].alpha = alpha[i];
  }
  for (U32 y = 0; y < height; y++)
    sRowPointers[y] = bitmap->getAddress(0, y);
  png_read_image(png, sRowPointers);
  png_read_end(png, endInfo);
  return true;
}

bool writePngBody(const GBitmap* bitmap, png_structp png, png_infop info, int level, int strategy,
                  int filters) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_compression_strategy(png, strategy);
  png_set_compression_window_bits(png, 15);
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  int colourType = PNG_COLOR_TYPE_RGB;
  if (bitmap->getFormat() == GBitmap::RGBA)
    colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  else if (bitmap->getFormat() == GBitmap::Alpha)
    colourType = PNG_COLOR_TYPE_GRAY;
  png_set_IHDR(png, info, bitmap->getWidth(), bitmap->getHeight(), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  for (U32 y = 0; y < bitmap->getHeight(); y++)
    png_write_row(png, bitmap->getAddress(0, y));
  png_write_end(png, info);
  return true;
}

// One write with the given zlib level and strategy and PNG row filters.
bool writePngOnce(const GBitmap* bitmap, Stream& stream, int level, int strategy, int filters) {
  const U32 mark = FrameAllocator::getWaterMark();
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning,
                                              nullptr, frameMalloc, frameFree);
  bool ok = false;
  if (png) {
    png_infop info = png_create_info_struct(png);
    if (info) {
      png_set_write_fn(png, &stream, pngWrite, pngFlush);
      ok = writePngBody(bitmap, png, info, level, strategy, filters);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  FrameAllocator::setWaterMark(mark);
  return ok;
}

}  // namespace

bool GBitmap::readPNG(Stream& stream) {
  U8 signature[8];
  if (!stream.readFully(sizeof(signature), signature) || png_sig_cmp(signature, 0, 8) != 0)
    return false;
  const U32 mark = FrameAllocator::getWaterMark();
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning,
                                             nullptr, frameMalloc, frameFree);
  if (!png) {
    FrameAllocator::setWaterMark(mark);
    return false;
  }
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info && endInfo) {
    png_set_read_fn(png, &stream, pngRead);
    png_set_sig_bytes(png, 8);
    deleteImage();
    ok = readPngBody(this, png, info, endInfo);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
  FrameAllocator::setWaterMark(mark);
  if (!ok)
    deleteImage();
  return ok;
}

bool GBitmap::writePNG(Stream& stream, bool compressHard) const {
  if ((internalFormat != RGB && internalFormat != RGBA && internalFormat != Alpha) || !pBits ||
      numMipLevels == 0 || width == 0 || height == 0 || height >= 4096)
    return false;
  if (!compressHard)
    return writePngOnce(this, stream, 6, Z_DEFAULT_STRATEGY, PNG_ALL_FILTERS);

  // The smallest file over every level, both strategies and six filter choices; the plain
  // write's parameters are among them, so the result is never larger than writePNG(false).
  static const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED};
  static const int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                                 PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  U8* trial = new U8[kTrialStreamSize];
  int bestLevel = 6, bestStrategy = Z_DEFAULT_STRATEGY, bestFilters = PNG_ALL_FILTERS;
  U32 bestSize = 0xFFFFFFFF;
  for (int level = 0; level <= 9; level++)
    for (int strategy : kStrategies)
      for (int filters : kFilters) {
        MemStream memory(kTrialStreamSize, trial);
        if (!writePngOnce(this, memory, level, strategy, filters))
          continue;
        if (memory.getPosition() < bestSize) {
          bestSize = memory.getPosition();
          bestLevel = level;
          bestStrategy = strategy;
          bestFilters = filters;
        }
      }
  delete[] trial;
  return writePngOnce(this, stream, bestLevel, bestStrategy, bestFilters);
}
