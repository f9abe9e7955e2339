/*
 * Moves the palette to and from its stream form through a local byte array, one colour per four
 * bytes.
 */
#include "graphics/gPalette.h"

#include <string.h>

bool GPalette::read(Stream& stream) {
  U32 version = 0, type = 0;
  U8 bytes[4 * NumColors];
  // Members are assigned only below this test, so a short stream returns before any of them
  // changes.
  if (!stream.read(&version) || !stream.read(&type) || !stream.readFully(sizeof(bytes), bytes))
    return false;
  paletteType = type;
  for (U32 i = 0; i < NumColors; i++)
    colors[i] = ColorI{bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]};
  return stream.getStatus() == Stream::Ok;
}

bool GPalette::write(Stream& stream) const {
  U8 bytes[4 * NumColors];
  for (U32 i = 0; i < NumColors; i++) {
    bytes[4 * i] = colors[i].red;
    bytes[4 * i + 1] = colors[i].green;
    bytes[4 * i + 2] = colors[i].blue;
    bytes[4 * i + 3] = colors[i].alpha;
  }
  stream.write(U32(1));
  stream.write(paletteType);
  stream.write(U32(sizeof(bytes)), bytes);
  return stream.getStatus() == Stream::Ok;
}
