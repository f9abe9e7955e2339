// The under-lava overlay: while the camera is inside a lava water block, the whole view is
// covered by the water blocks' two submerge textures, half transparent, waving and drifting.
// One global instance, gLavaFX; the game's screen filters draw it after the world (through the
// hook fxInstallRenderFilterHooks installs) when the submerged water type is lava.
//
// The overlay is a grid of `columns` x 50 vertices in normalised device coordinates (both
// matrices identity), drawn as 49 triangle strips per texture. Texture coordinates:
//   s = scaleU x c / lastColumn, t = r / lastRow,
//   u = s + 0.02 sin(2 pi s 2 + phase) + drift, v = t + 0.02 sin(2 pi t 2 + phase) + drift,
// with phase = 2 x T (+10 for the second texture) and drift = 0.025 x T, T the sim time in
// seconds. Nothing survives a frame. Main thread only.
#ifndef KALVO_FX_UNDERLAVA_H
#define KALVO_FX_UNDERLAVA_H

#include "platform/types.h"

class UnderLavaFX {
public:
  enum : U32 { Rows = 50 };

  // The fields from the current viewport and sim time. A viewport of height 0 gives 0 columns
  // (nothing is drawn); otherwise at least 2 columns, so a portrait view still has a strip.
  void init();
  // Draws the overlay; the matrices and states are pushed and restored even when no submerge
  // texture exists (and nothing is drawn).
  void render();
  // One strip between vertex rows `row` and `row` + 1.
  void renderRow(U32 row, U32 lastRow, U32 lastColumn);

  F32 texScaleU = 1.0f;
  F32 texScaleV = 1.0f;
  S32 columns = 0;
  U32 rows = Rows;
  S32 viewportWidth = 0;
  S32 viewportHeight = 0;
  F32 waveFrequency = 2.0f;
  F32 waveAmplitude = 0.02f;
  F32 wavePhase = 0.0f;
  F32 drift = 0.0f;
};

extern UnderLavaFX gLavaFX;

// Gives the game's screen filters the overlay: drawn when the last drawn water block found the
// camera under a lava surface (the flag is cleared after each view). Called at start-up.
void fxInstallRenderFilterHooks();

#endif
