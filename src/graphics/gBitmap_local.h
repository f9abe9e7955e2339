// Helpers shared by the bitmap readers of this folder.
#ifndef KALVO_GRAPHICS_GBITMAP_LOCAL_H
#define KALVO_GRAPHICS_GBITMAP_LOCAL_H

#include "core/stream.h"
#include "graphics/gBitmap.h"
#include "platform/types.h"

namespace bitmapIO {

// True when a bitmap buffer of `bytes` can come from the MEM2 arena now. Readers ask before they
// allocate for sizes read from a file, so a header naming a huge image is refused instead of
// exhausting the arena (which stops the console).
bool canAllocate(U64 bytes);

// Bytes between the stream's position and its end (0 when the position is past it).
inline U32 remaining(Stream& stream) {
  const U32 size = stream.getStreamSize(), pos = stream.getPosition();
  return size > pos ? size - pos : 0;
}

// Logs "reader: why" through the console's error print, empties the bitmap and returns false.
bool refuse(GBitmap* bitmap, const char* reader, const char* why);

inline U16 getBE16(const U8* p) { return U16((p[0] << 8) | p[1]); }
inline U32 getBE32(const U8* p) {
  return (U32(p[0]) << 24) | (U32(p[1]) << 16) | (U32(p[2]) << 8) | U32(p[3]);
}
inline U16 getLE16(const U8* p) { return U16(p[0] | (p[1] << 8)); }
inline U32 getLE32(const U8* p) {
  return U32(p[0]) | (U32(p[1]) << 8) | (U32(p[2]) << 16) | (U32(p[3]) << 24);
}

}  // namespace bitmapIO

#endif
