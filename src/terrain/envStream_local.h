// Whole-value stream writes of the sky's and the sun's ghost updates: colours as F32 channels
// (4 bytes little-endian each), not the bit stream's byte-per-channel ColorF form.
#ifndef KALVO_TERRAIN_ENVSTREAM_LOCAL_H
#define KALVO_TERRAIN_ENVSTREAM_LOCAL_H

#include "core/bitStream.h"
#include "math/mPoint.h"

namespace envStream {

// `channels` 3 writes red, green and blue; 4 adds alpha.
inline void writeColor(BitStream* stream, const ColorF& c, U32 channels) {
  stream->write(c.red);
  stream->write(c.green);
  stream->write(c.blue);
  if (channels == 4)
    stream->write(c.alpha);
}
inline void readColor(BitStream* stream, ColorF* c, U32 channels) {
  stream->read(&c->red);
  stream->read(&c->green);
  stream->read(&c->blue);
  if (channels == 4)
    stream->read(&c->alpha);
}
inline void writePoint(BitStream* stream, const Point3F& p) {
  stream->write(p.x);
  stream->write(p.y);
  stream->write(p.z);
}
inline void readPoint(BitStream* stream, Point3F* p) {
  stream->read(&p->x);
  stream->read(&p->y);
  stream->read(&p->z);
}

}  // namespace envStream

#endif
