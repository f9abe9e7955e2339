// The under-lava overlay (underLava.h).
#include "fx/underLava.h"

#include "console/simBase.h"
#include "game/gameProcess.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "terrain/waterBlock.h"

// Covers the view with two rippling texture layers while the camera is under lava.
// fxInstallRenderFilterHooks hands drawSubmergedOverlay to the game, and that callback reads and
// clears the water block's submerged flag before asking this one instance to draw. render calls
// init each time, so the grid follows the current viewport and the waves follow the simulation
// clock. renderRow reads those members, so init has to run first.
UnderLavaFX gLavaFX;

void UnderLavaFX::init() {
  RectI viewport;
  dglGetViewport(&viewport);
  viewportWidth = viewport.extent.x;
  viewportHeight = viewport.extent.y;
  // The aspect divided as integers: 640 x 480 and 854 x 480 both repeat the texture once.
  texScaleU = viewportHeight > 0 ? F32(viewportWidth / viewportHeight) : 0.0f;
  texScaleV = 1.0f;
  rows = Rows;
  if (viewportHeight <= 0) {
    columns = 0;
  } else {
    columns = S32(50.0f * texScaleU);
    // At least two columns keep lastColumn at 1 or more, since renderRow divides by it. A viewport
    // taller than it is wide has an integer aspect of 0 and ends up here.
    if (columns < 2)
      columns = 2;
  }
  waveFrequency = 2.0f;
  waveAmplitude = 0.02f;
  const F32 seconds = F32(Sim::getCurrentTime()) / 1000.0f;
  // Phase and drift come from the clock, not from a frame count, so the speed does not depend on
  // the frame rate. At 3 s the phase is 6 and the drift 0.075.
  wavePhase = 2.0f * seconds;
  drift = 0.025f * seconds;
}

void UnderLavaFX::renderRow(U32 row, U32 lastRow, U32 lastColumn) {
  const F32 twoPi = 2.0f * F32(M_PI);
  const F32 t0 = texScaleV * F32(row) / F32(lastRow);
  const F32 t1 = texScaleV * F32(row + 1) / F32(lastRow);
  const F32 v0 = t0 + waveAmplitude * mSin(twoPi * t0 * waveFrequency + wavePhase) + drift;
  // The same formula as v0, one row further on, so the top edge of a strip matches the bottom edge
  // of the next and no seam shows.
  const F32 v1 = t1 + waveAmplitude * mSin(twoPi * t1 * waveFrequency + wavePhase) + drift;
  const F32 y0 = -1.0f + 2.0f * F32(row) / F32(lastRow);
  const F32 y1 = -1.0f + 2.0f * F32(row + 1) / F32(lastRow);
  wiiglBegin(GL_TRIANGLE_STRIP);
  for (U32 c = 0; c <= lastColumn; c++) {
    const F32 s = texScaleU * F32(c) / F32(lastColumn);
    const F32 u = s + waveAmplitude * mSin(twoPi * s * waveFrequency + wavePhase) + drift;
    const F32 x = -1.0f + 2.0f * F32(c) / F32(lastColumn);
    wiiglTexCoord2f(u, v0);
    wiiglVertex2f(x, y0);
    wiiglTexCoord2f(u, v1);
    wiiglVertex2f(x, y1);
  }
  wiiglEnd();
}

void UnderLavaFX::render() {
  init();
  if (columns <= 0)
    return;
  // With both matrices at identity, the -1 to 1 positions from renderRow span the whole viewport.
  // Both are pushed so that the scene's matrices come back at the end.
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  wiiglLoadIdentity();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  wiiglLoadIdentity();

  const TextureHandle& first = WaterBlock::mSubmergeTexture[0];
  const TextureHandle& second = WaterBlock::mSubmergeTexture[1];
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, first.getGLName());
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglDepthMask(0);
  wiiglColor4f(1.0f, 1.0f, 1.0f, 0.5f);
  // Rows and columns count grid lines, so there is one strip fewer than rows.
  const U32 lastRow = rows - 1;
  const U32 lastColumn = U32(columns - 1);
  if (first.isValid()) {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (U32 r = 0; r < lastRow; r++)
      renderRow(r, lastRow, lastColumn);
  }
  // The second layer waves out of step with the first.
  wavePhase += 10.0f;
  if (second.isValid()) {
    wiiglBindTexture(GL_TEXTURE_2D, second.getGLName());
    for (U32 r = 0; r < lastRow; r++)
      renderRow(r, lastRow, lastColumn);
  }

  wiiglDepthMask(1);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_BLEND);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
}

namespace {

void drawSubmergedOverlay() {
  // The type is looked at only when the flag says the camera is submerged.
  const bool lava = WaterBlock::mCameraSubmerged && WaterBlock::isLava(WaterBlock::mSubmergedType);
  // The flag is the last drawn view's: the next view sets it again if it is still under.
  WaterBlock::mCameraSubmerged = false;
  if (lava)
    gLavaFX.render();
}

}  // namespace

void fxInstallRenderFilterHooks() { GameSetSubmergedOverlay(drawSubmergedOverlay); }
