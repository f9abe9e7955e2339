// GPalette: the 256-colour table of a Palettized bitmap.
//
// Stream form (little-endian, 1032 bytes): u32 version (1 when written, not checked when read),
// u32 paletteType, then the 256 colours as red, green, blue, alpha bytes. Every reader of this
// library sets paletteType to 0.
#ifndef KALVO_GRAPHICS_GPALETTE_H
#define KALVO_GRAPHICS_GPALETTE_H

#include "core/stream.h"
#include "platform/types.h"

class GPalette {
public:
  enum { NumColors = 256, StreamSize = 8 + 4 * NumColors };

  U32 paletteType = 0;
  ColorI colors[NumColors] = {};

  GPalette() {}
  virtual ~GPalette() {}

  const ColorI* getColors() const { return colors; }
  ColorI* getColors() { return colors; }

  // True when the stream's status is Ok afterwards. A read cut short leaves the palette as it
  // was before the call.
  bool read(Stream& stream);
  bool write(Stream& stream) const;
};

#endif
