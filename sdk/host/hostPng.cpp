// PNG output of the host: the screenshot and the command-stream player's frames.
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <png.h>

#include "sdk/host/host.h"

namespace {

// libpng hands this back through its error pointer, giving onError both the place to jump to and
// somewhere to leave the message.
struct PngError {
  jmp_buf jump;
  char text[160];
};

// libpng requires that an error handler not return; the jump resumes at the setjmp in
// hostWritePngRgb, in its failure branch.
void onError(png_structp png, png_const_charp message) {
  PngError* e = static_cast<PngError*>(png_get_error_ptr(png));
  snprintf(e->text, sizeof e->text, "%s", message);
  longjmp(e->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

}  // namespace

// Returns null on success, else a reason in a per-thread buffer that the next failure on that
// thread overwrites. `rgb` holds tightly packed rows.
extern "C" const char* hostWritePngRgb(const char* path, const u8* rgb, u32 width, u32 height) {
  static thread_local char reason[200];
  FILE* f = fopen(path, "wb");
  if (!f) {
    snprintf(reason, sizeof reason, "%s", strerror(errno));
    return reason;
  }
  PngError err;
  err.text[0] = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(err.jump) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // At width 640, row 2 starts at byte 2 * 640 * 3 = 3840; size_t keeps large products from
    // wrapping at 32 bits.
    for (u32 y = 0; y < height; ++y)
      png_write_row(png, const_cast<png_bytep>(rgb + (size_t)y * width * 3));
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  if (png)
    png_destroy_write_struct(&png, info ? &info : nullptr);
  // Closing flushes buffered bytes, so a write error may first show here; an earlier encoder
  // message is kept.
  if (fclose(f) != 0 && ok) {
    ok = false;
    snprintf(err.text, sizeof err.text, "%s", strerror(errno));
  }
  if (ok)
    return nullptr;
  snprintf(reason, sizeof reason, "%s", err.text[0] ? err.text : "the PNG encoder failed");
  return reason;
}
