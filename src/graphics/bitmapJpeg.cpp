// JPEG reading and writing through the libjpeg 6b interface, on an engine Stream.
//
// The source and destination managers behave like the library's stdio ones with the four hooks
// (JFREAD, JFWRITE, JFFLUSH, JFERROR) in place of the file calls; the engine stream is the
// library's client data. The standard error manager's error_exit would end the process, so it is
// replaced by one that longjmps back to the call, which then returns false; messages go to the
// console's error print. The library's own memory is the host heap's. The functions that call
// setjmp keep no object with a destructor alive across it.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jerror.h>
#include <jpeglib.h>

#include "graphics/gBitmap.h"
#include "graphics/gBitmap_local.h"
#include "platform/consoleLink.h"

S32 gJpegQuality = 90;

namespace {

constexpr U32 kBufferSize = 4096;  // bytes per refill of the source, per flush of the destination

U32 streamRead(void* stream, void* buffer, U32 count) {
  Stream* s = static_cast<Stream*>(stream);
  const U32 before = s->getPosition();
  s->read(count, buffer);
  const U32 after = s->getPosition();
  return after > before ? after - before : 0;
}

U32 streamWrite(void* stream, const void* buffer, U32 count) {
  return static_cast<Stream*>(stream)->write(count, buffer) ? count : 0;
}

S32 streamFlush(void*) { return 0; }

S32 streamError(void* stream) {
  return static_cast<Stream*>(stream)->getStatus() != Stream::Ok ? 1 : 0;
}

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void errorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void outputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Con::errorf("JPEG: %s", text);
}

// A zeroed (de)compressor with the longjmp error manager and the stream as client data; before
// its create call, so that the destroy after a failure is safe.
template <class Info>
void prepare(Info* cinfo, ErrorManager* err, Stream* stream) {
  memset(cinfo, 0, sizeof(*cinfo));
  cinfo->err = jpeg_std_error(&err->pub);
  err->pub.error_exit = errorExit;
  err->pub.output_message = outputMessage;
  cinfo->client_data = stream;
}

// ---- Source
// ----------------------------------------------------------------------------------------

struct Source {
  jpeg_source_mgr pub;
  void* stream;
  JOCTET* buffer;
  bool startOfFile;
};

void initSource(j_decompress_ptr cinfo) {
  reinterpret_cast<Source*>(cinfo->src)->startOfFile = true;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  Source* src = reinterpret_cast<Source*>(cinfo->src);
  size_t count = JFREAD(src->stream, src->buffer, kBufferSize);
  if (count == 0) {
    if (src->startOfFile)
      ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // A supplied end-of-image marker ends the decode.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    count = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = count;
  src->startOfFile = false;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  Source* src = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0)
    return;
  while (count > long(src->pub.bytes_in_buffer)) {
    count -= long(src->pub.bytes_in_buffer);
    fillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

void attachSource(j_decompress_ptr cinfo, void* stream) {
  Source* src = static_cast<Source*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Source)));
  src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kBufferSize));
  src->stream = stream;
  src->startOfFile = true;
  src->pub.init_source = initSource;
  src->pub.fill_input_buffer = fillInputBuffer;
  src->pub.skip_input_data = skipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = termSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  cinfo->src = &src->pub;
}

// ---- Destination
// -----------------------------------------------------------------------------------

struct Destination {
  jpeg_destination_mgr pub;
  void* stream;
  JOCTET* buffer;
};

void initDestination(j_compress_ptr cinfo) {
  Destination* dest = reinterpret_cast<Destination*>(cinfo->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBufferSize));
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  Destination* dest = reinterpret_cast<Destination*>(cinfo->dest);
  if (JFWRITE(dest->stream, dest->buffer, kBufferSize) != kBufferSize)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  Destination* dest = reinterpret_cast<Destination*>(cinfo->dest);
  const U32 count = kBufferSize - U32(dest->pub.free_in_buffer);
  if (count > 0 && JFWRITE(dest->stream, dest->buffer, count) != count)
    ERREXIT(cinfo, JERR_FILE_WRITE);
  JFFLUSH(dest->stream);
  if (JFERROR(dest->stream))
    ERREXIT(cinfo, JERR_FILE_WRITE);
}

void attachDestination(j_compress_ptr cinfo, void* stream) {
  Destination* dest = static_cast<Destination*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Destination)));
  dest->stream = stream;
  dest->pub.init_destination = initDestination;
  dest->pub.empty_output_buffer = emptyOutputBuffer;
  dest->pub.term_destination = termDestination;
  cinfo->dest = &dest->pub;
}

// ---- Bodies
// ----------------------------------------------------------------------------------------

// Rows handed to the library per call.
constexpr U32 kRowsPerCall = 16;

bool readJpegBody(GBitmap* bitmap, jpeg_decompress_struct* cinfo, ErrorManager* err,
                  Stream* stream) {
  if (setjmp(err->jump))
    return false;
  jpeg_create_decompress(cinfo);
  attachSource(cinfo, stream);
  jpeg_read_header(cinfo, TRUE);
  GBitmap::BitmapFormat format;
  if (cinfo->out_color_space == JCS_GRAYSCALE)
    format = GBitmap::Alpha;
  else if (cinfo->out_color_space == JCS_RGB)
    format = GBitmap::RGB;
  else
    return false;
  jpeg_calc_output_dimensions(cinfo);
  const U32 bpp = GBitmap::formatBytesPerPixel(format);
  if (cinfo->output_width == 0 || cinfo->output_height == 0 ||
      U32(cinfo->output_components) != bpp ||
      !bitmapIO::canAllocate(U64(cinfo->output_width) * cinfo->output_height * bpp))
    return false;
  jpeg_start_decompress(cinfo);
  bitmap->allocateBitmap(cinfo->output_width, cinfo->output_height, false, format);
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->output_scanline < cinfo->output_height) {
    const U32 first = cinfo->output_scanline;
    U32 count = cinfo->output_height - first;
    if (count > kRowsPerCall)
      count = kRowsPerCall;
    for (U32 i = 0; i < count; i++)
      rows[i] = bitmap->getAddress(0, first + i);
    if (jpeg_read_scanlines(cinfo, rows, count) == 0)
      return false;  // cannot happen with a source that always supplies data; never loop on it
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool writeJpegBody(const GBitmap* bitmap, jpeg_compress_struct* cinfo, ErrorManager* err,
                   Stream* stream) {
  if (setjmp(err->jump))
    return false;
  jpeg_create_compress(cinfo);
  attachDestination(cinfo, stream);
  cinfo->image_width = bitmap->getWidth();
  cinfo->image_height = bitmap->getHeight();
  cinfo->input_components = int(bitmap->getBytesPerPixel());
  cinfo->in_color_space = bitmap->getFormat() == GBitmap::RGB ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, gJpegQuality, FALSE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bitmap->getAddress(0, cinfo->next_scanline));
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

U32 (*JFREAD)(void* stream, void* buffer, U32 count) = streamRead;
U32 (*JFWRITE)(void* stream, const void* buffer, U32 count) = streamWrite;
S32 (*JFFLUSH)(void* stream) = streamFlush;
S32 (*JFERROR)(void* stream) = streamError;

bool GBitmap::readJPEG(Stream& stream) {
  JFREAD = streamRead;
  JFERROR = streamError;
  deleteImage();
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  prepare(&cinfo, &err, &stream);
  const bool ok = readJpegBody(this, &cinfo, &err, &stream);
  jpeg_destroy_decompress(&cinfo);
  if (!ok)
    deleteImage();
  return ok;
}

bool GBitmap::writeJPEG(Stream& stream) const {
  if ((internalFormat != RGB && internalFormat != Alpha) || !pBits || numMipLevels == 0 ||
      width == 0 || height == 0 || height >= 4096)
    return false;
  JFWRITE = streamWrite;
  JFFLUSH = streamFlush;
  JFERROR = streamError;
  jpeg_compress_struct cinfo;
  ErrorManager err;
  prepare(&cinfo, &err, &stream);
  const bool ok = writeJpegBody(this, &cinfo, &err, &stream);
  jpeg_destroy_compress(&cinfo);
  return ok;
}
