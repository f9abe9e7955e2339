// State shared by the 2D drawing files (internal to src/graphics).
#ifndef KALVO_GRAPHICS_DGL_LOCAL_H
#define KALVO_GRAPHICS_DGL_LOCAL_H

#include "core/stream.h"
#include "platform/types.h"

// The bitmap modulation, the text anchor colour and the one-entry text colour stack; each
// starts opaque white and lasts for the whole run.
extern ColorI gDglBitmapModulation;
extern ColorI gDglTextAnchorColor;
extern ColorI gDglStackColor;

// (x, y) rotated about z by `radians` as the engine's Euler matrix does on column vectors.
void dglRotateZ(F32 radians, F32& x, F32& y);

#endif
