// The movie library's decoders: pictures through libjpeg's raw-data interface (the Y, Cb and Cr
// planes as coded, no colour conversion or upsampling), sound from the stand-in's audio block.
#include "sdk/thp/thp.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  longjmp(err->jump, 1);
}
void outputMessage(j_common_ptr) {}  // a malformed frame is the caller's result, not a log line

inline u32 be32(const u8* p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

// Scatters `rows` rows of a plane strip (rows of `w` bytes starting at picture row y0) into the
// plane's 8 x 4 tiles.
void tileRows(u8* plane, const u8* strip, u32 w, u32 y0, u32 rows) {
  const u32 tilesPerRow = w / 8;
  for (u32 r = 0; r < rows; ++r) {
    const u32 y = y0 + r;
    u8* tileRow = plane + (size_t)(y / 4) * tilesPerRow * 32 + (y % 4) * 8;
    const u8* src = strip + (size_t)r * w;
    for (u32 tx = 0; tx < tilesPerRow; ++tx)
      memcpy(tileRow + (size_t)tx * 32, src + (size_t)tx * 8, 8);
  }
}

// The decode proper, apart from the setjmp frame so that nothing it keeps across the jump lives
// in registers the jump may restore.
struct Decode {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
};

s32 decodeInto(Decode& d, const u8* file, u32 size, u8* planes[3], u32 width, u32 height,
               u8* strip) {
  jpeg_decompress_struct& cinfo = d.cinfo;
  jpeg_mem_src(&cinfo, const_cast<u8*>(file), size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
    return THP_ERROR_NOT_JPEG;
  if (cinfo.num_components != 3 || cinfo.arith_code || cinfo.data_precision != 8 ||
      cinfo.jpeg_color_space != JCS_YCbCr)
    return THP_ERROR_UNSUPPORTED;
  const jpeg_component_info* c = cinfo.comp_info;
  if (c[0].h_samp_factor != 2 || c[0].v_samp_factor != 2 || c[1].h_samp_factor != 1 ||
      c[1].v_samp_factor != 1 || c[2].h_samp_factor != 1 || c[2].v_samp_factor != 1)
    return THP_ERROR_UNSUPPORTED;
  if (cinfo.image_width != width || cinfo.image_height != height)
    return THP_ERROR_WRONG_SIZE;
  cinfo.raw_data_out = TRUE;
  cinfo.out_color_space = JCS_YCbCr;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  const u32 cw = width / 2;
  u8* ys = strip;
  u8* us = strip + 16 * width;
  u8* vs = us + 8 * cw;
  JSAMPROW yRows[16], uRows[8], vRows[8];
  for (u32 i = 0; i < 16; ++i) yRows[i] = ys + (size_t)i * width;
  for (u32 i = 0; i < 8; ++i) {
    uRows[i] = us + (size_t)i * cw;
    vRows[i] = vs + (size_t)i * cw;
  }
  JSAMPARRAY comps[3] = {yRows, uRows, vRows};
  for (u32 y = 0; y < height; y += 16) {
    if (jpeg_read_raw_data(&cinfo, comps, 16) != 16)
      return THP_ERROR_NOT_JPEG;
    tileRows(planes[0], ys, width, y, 16);
    tileRows(planes[1], us, cw, y / 2, 8);
    tileRows(planes[2], vs, cw, y / 2, 8);
  }
  jpeg_finish_decompress(&cinfo);
  return THP_OK;
}

}  // namespace

extern "C" {

BOOL THPInit(void) { return TRUE; }

s32 THPVideoDecode(const void* file, u32 size, void* tileY, void* tileU, void* tileV, void*,
                   u32 width, u32 height) {
  if (!file || !tileY || !tileU || !tileV || width < 16 || height < 16 || width > 1024 ||
      height > 1024 || (width | height) % 16 != 0)
    return THP_ERROR_BAD_ARGUMENT;
  if (size == 0)
    return THP_ERROR_NOT_JPEG;
  // One iMCU row of the three planes: 16 luma rows and 8 of each chroma plane.
  static thread_local u8 strip[16 * 1024 + 2 * 8 * 512];
  u8* planes[3] = {static_cast<u8*>(tileY), static_cast<u8*>(tileU), static_cast<u8*>(tileV)};
  Decode d;
  d.cinfo.err = jpeg_std_error(&d.err.base);
  d.err.base.error_exit = errorExit;
  d.err.base.output_message = outputMessage;
  jpeg_create_decompress(&d.cinfo);
  s32 result;
  if (setjmp(d.err.jump))
    result = THP_ERROR_NOT_JPEG;
  else
    result = decodeInto(d, static_cast<const u8*>(file), size, planes, width, height, strip);
  jpeg_destroy_decompress(&d.cinfo);
  return result;
}

s32 THPAudioCheckBlock(const void* block, u32 size) {
  if (!block || size < 8)
    return -1;
  const u8* p = static_cast<const u8*>(block);
  const u32 channels = be32(p), frames = be32(p + 4);
  if (channels != 1 && channels != 2)
    return -1;
  if ((u64)frames * channels * 2 > size - 8 || frames > 0x7fffffffu)
    return -1;
  return (s32)frames;
}

u32 THPAudioDecode(s16* out, const void* block, u32 size, s32) {
  const s32 n = THPAudioCheckBlock(block, size);
  if (n <= 0 || !out)
    return 0;
  const u8* p = static_cast<const u8*>(block) + 8;
  const bool stereo = be32(static_cast<const u8*>(block)) == 2;
  for (s32 i = 0; i < n; ++i) {
    const s16 l = (s16)(p[0] << 8 | p[1]);
    const s16 r = stereo ? (s16)(p[2] << 8 | p[3]) : l;
    p += stereo ? 4 : 2;
    out[2 * i] = l;
    out[2 * i + 1] = r;
  }
  return (u32)n;
}

}  // extern "C"
