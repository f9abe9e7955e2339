// The program with a stand-in canvas, for the home-button menu's end-to-end tests: the same
// start-up as src/kalvo/entry/main.cpp with the console print tap of the traced program, and a
// canvas whose every frame is a fixed game picture (a dark blue screen with a green band at the
// top and a magenta block at the bottom left), so a test can see that picture frozen behind the
// menu.
#include <stdio.h>

#include "console/console.h"
#include "graphics/wiigl.h"
#include "kalvo/entry/kalvoEntry.h"
#include "shell/demoGame.h"

static DemoGame sGame;

namespace {

void rect(F32 x0, F32 y0, F32 x1, F32 y1) {
  wiiglBegin(GL_QUADS);
  wiiglVertex2f(x0, y0);
  wiiglVertex2f(x1, y0);
  wiiglVertex2f(x1, y1);
  wiiglVertex2f(x0, y1);
  wiiglEnd();
}

void renderFrame(bool, bool bufferSwap) {
  U32 w = 0, h = 0;
  wiiglGetVideoMode(&w, &h);
  wiiglViewport(0, 0, GLsizei(w), GLsizei(h));
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(0, 640, 480, 0, -1, 1);  // the 640 x 480 layout, y down
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglClearColor(0.1f, 0.1f, 0.4f, 1.0f);
  wiiglClear(GL_COLOR_BUFFER_BIT);
  wiiglColor4f(0.1f, 0.8f, 0.1f, 1.0f);
  rect(0, 0, 640, 100);
  wiiglColor4f(0.8f, 0.1f, 0.8f, 1.0f);
  rect(0, 360, 200, 480);
  if (bufferSwap)
    wiiglSwapBuffers();
}

bool canvasExists() { return true; }

}  // namespace

int main() {
  Con::setPrintTap([](ConsoleLogEntry::Level, const char* line) {
    printf("%s\n", line);
    fflush(stdout);
  });
  static const CanvasHooks::Table kCanvas = {canvasExists, nullptr,     nullptr,
                                             nullptr,      renderFrame, nullptr};
  CanvasHooks::install(&kCanvas);
  return wiiConsoleMain();
}
