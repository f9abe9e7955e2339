// Drawing shared by the dynamic textures and the lens flares (internal to src/graphics) until
// the 2D drawing functions exist.
#ifndef KALVO_GRAPHICS_EFFECTS_LOCAL_H
#define KALVO_GRAPHICS_EFFECTS_LOCAL_H

#include "graphics/wiigl.h"

// The bound texture over (x0, y0)-(x1, y1) in the current projection's units, texel row 0 at y0.
// Face culling is off for the draw (either winding may reach the screen), then as it was.
inline void effectsDrawTexturedRect(F32 x0, F32 y0, F32 x1, F32 y1) {
  const GLboolean culled = wiiglIsEnabled(GL_CULL_FACE);
  wiiglDisable(GL_CULL_FACE);
  wiiglBegin(GL_QUADS);
  wiiglTexCoord2f(0, 0);
  wiiglVertex2f(x0, y0);
  wiiglTexCoord2f(1, 0);
  wiiglVertex2f(x1, y0);
  wiiglTexCoord2f(1, 1);
  wiiglVertex2f(x1, y1);
  wiiglTexCoord2f(0, 1);
  wiiglVertex2f(x0, y1);
  wiiglEnd();
  if (culled) wiiglEnable(GL_CULL_FACE);
}

#endif
