// Decoding speed of the bitmap readers against their libraries used directly: readPNG of a
// 1024 x 1024 RGBA PNG from a MemStream against libpng's simplified API reading the same bytes
// from memory, and readJPEG of a 1024 x 1024 JPEG against libjpeg with jpeg_mem_src. Both sides
// must decode the same pixels first. Each side runs interleaved with the other, and the fastest
// of the repetitions counts. Prints each time and `ratio png/libpng: R`, `ratio jpeg/libjpeg: R`
// (target: both at most 1.10).
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include <jpeglib.h>

#include "core/frameAllocator.h"
#include "core/memStream.h"
#include "graphics/gBitmap.h"

namespace {

constexpr U32 kSide = 1024;
constexpr int kRepetitions = 15;

// A picture with smooth areas, edges and some noise, so both codecs do representative work.
std::vector<U8> picture(U32 channels) {
  std::vector<U8> px(size_t(kSide) * kSide * channels);
  U32 noise = 12345;
  for (U32 y = 0; y < kSide; y++)
    for (U32 x = 0; x < kSide; x++)
      for (U32 c = 0; c < channels; c++) {
        noise = noise * 1103515245u + 12345u;
        const double v = 127 + 90 * sin(0.013 * x * (c + 1) + 0.021 * y) +
                         ((x / 64 + y / 64) % 2 ? 20 : -20) + double((noise >> 28) & 7);
        px[(size_t(y) * kSide + x) * channels + c] = U8(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  return px;
}

std::vector<U8> encodePng(const std::vector<U8>& rgba) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<U8> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
    out.clear();
  out.resize(size);
  return out;
}

std::vector<U8> encodeJpeg(const std::vector<U8>& rgb) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kSide;
  c.image_height = kSide;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, FALSE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < kSide) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * kSide * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<U8> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

std::vector<U8> libpngRead(const std::vector<U8>& file) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  std::vector<U8> out;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
    return out;
  image.format = PNG_FORMAT_RGBA;
  out.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
    out.clear();
  return out;
}

std::vector<U8> libjpegRead(const std::vector<U8>& file) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  const size_t stride = size_t(d.output_width) * d.output_components;
  std::vector<U8> out(stride * d.output_height);
  JSAMPROW rows[16];
  while (d.output_scanline < d.output_height) {
    U32 n = d.output_height - d.output_scanline;
    n = n > 16 ? 16 : n;
    for (U32 i = 0; i < n; i++)
      rows[i] = &out[(d.output_scanline + i) * stride];
    jpeg_read_scanlines(&d, rows, n);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

bool readWith(GBitmap& bitmap, bool (GBitmap::*reader)(Stream&), std::vector<U8>& file) {
  MemStream stream(U32(file.size()), file.data(), true, false);
  return (bitmap.*reader)(stream);
}

template <class Fn>
double seconds(Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fastest time of each side, run alternately; false when the pixels differ.
bool compare(const char* name, const char* peer, bool (GBitmap::*reader)(Stream&),
             std::vector<U8>& file, std::vector<U8> (*reference)(const std::vector<U8>&)) {
  GBitmap bitmap;
  const std::vector<U8> want = reference(file);
  if (!readWith(bitmap, reader, file) || want.empty() || U64(bitmap.byteSize) != want.size() ||
      memcmp(bitmap.pBits, want.data(), want.size()) != 0) {
    printf("%s: the two decodes differ\n", name);
    return false;
  }
  double ours = 1e9, theirs = 1e9;
  for (int i = 0; i < kRepetitions; i++) {
    const double a = seconds([&] { readWith(bitmap, reader, file); });
    const double b = seconds([&] {
      volatile size_t n = reference(file).size();
      (void)n;
    });
    ours = a < ours ? a : ours;
    theirs = b < theirs ? b : theirs;
  }
  printf("%s: %.2f ms, %s: %.2f ms (%zu bytes)\n", name, ours * 1e3, peer, theirs * 1e3,
         file.size());
  printf("ratio %s/%s: %.3f\n", name, peer, ours / theirs);
  return true;
}

}  // namespace

int main() {
  FrameAllocator::startUp(FrameAllocator::DefaultSize);
  std::vector<U8> png = encodePng(picture(4));
  std::vector<U8> jpeg = encodeJpeg(picture(3));
  if (png.empty() || jpeg.empty()) {
    printf("encoding the test pictures failed\n");
    return 1;
  }
  bool ok = compare("png", "libpng", &GBitmap::readPNG, png, libpngRead);
  ok = compare("jpeg", "libjpeg", &GBitmap::readJPEG, jpeg, libjpegRead) && ok;
  return ok ? 0 : 1;
}
