// The test card program: the real program (the same game object, start-up, host settings and
// main loop as src/kalvo/entry/main.cpp) plus one script function registered only here,
// showTestCard(frames), which draws the card through the GL-like device for that many frames and
// returns the frames drawn. Without a current display device it opens the screen as the canvas
// will (Platform::initWindow at 640 x 480, "Kalvo Party").
//
// The card, 640 x 480, top-left origin, y down, on the background (40, 40, 40), depth test off:
//   y   0-119  eight colour bars 80 wide (white, yellow, cyan, green, magenta, red, blue, black):
//              a display list of vertex arrays, recorded once and called every frame
//   y 120-159  a grey ramp of 16 steps 40 wide, grey 17i (wiiglRecti)
//   y 168-263  five 96 x 96 squares at x 16 + 112k showing a 16 x 16 picture of four quadrants
//              (red, green / blue, white) uploaded as GL_RGBA, GL_RGB, RGB5A3, I8 and CMPR;
//              immediate mode, GL_REPLACE, nearest filtering
//   y 272-311  red at alpha 0.5 blended over the background (x 0-319, immediate mode) and a
//              green strip (x 320-639, wiiglDrawArrays)
//   y 320-479  the background (later subsystems draw there)
#include <string.h>

#include "console/console.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "kalvo/entry/kalvoEntry.h"
#include "math/mPoint.h"
#include "math/mRect.h"
#include "platform/platform.h"
#include "platform/platformVideo.h"
#include "platform/wiiPlatform.h"
#include "shell/demoGame.h"

static DemoGame sGame;

namespace {

struct CardState {
  bool ready = false;
  GLuint barsList = 0;
  GLuint textures[5] = {};
};
CardState sCard;

// Client arrays outside the arenas: the list keeps its own copies, the array strip's draw copies
// what it uses into the vertex ring.
GLfloat sBarVertices[8 * 4 * 2];
GLubyte sBarColours[8 * 4 * 4];
const GLfloat kStripVertices[4 * 2] = {320, 272, 640, 272, 640, 312, 320, 312};

const GLubyte kBarRgb[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

void makeCard() {
  for (int i = 0; i < 8; ++i) {
    const GLfloat x0 = 80.0f * i, x1 = x0 + 80.0f;
    const GLfloat quad[8] = {x0, 0, x1, 0, x1, 120, x0, 120};
    memcpy(sBarVertices + i * 8, quad, sizeof quad);
    for (int v = 0; v < 4; ++v) {
      GLubyte* c = sBarColours + (i * 4 + v) * 4;
      c[0] = kBarRgb[i][0];
      c[1] = kBarRgb[i][1];
      c[2] = kBarRgb[i][2];
      c[3] = 255;
    }
  }
  sCard.barsList = wiiglGenLists(1);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglEnableClientState(GL_COLOR_ARRAY);
  wiiglVertexPointer(2, GL_FLOAT, 0, sBarVertices);
  wiiglColorPointer(4, GL_UNSIGNED_BYTE, 0, sBarColours);
  wiiglNewList(sCard.barsList, WIIGL_LIST_FLUSH_ONCE);
  wiiglDrawArrays(GL_QUADS, 0, 32);
  wiiglEndList();
  wiiglDisableClientState(GL_COLOR_ARRAY);
  wiiglDisableClientState(GL_VERTEX_ARRAY);

  // The picture: 16 x 16 RGBA, quadrants of 8 x 8 (rows top to bottom).
  static GLubyte picture[16 * 16 * 4];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      static const GLubyte kQuadrant[4][4] = {
          {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
      memcpy(picture + (y * 16 + x) * 4, kQuadrant[(y / 8) * 2 + x / 8], 4);
    }
  static const GLint kInternal[5] = {GL_RGBA, GL_RGB, 0x1925, 0x1922, 0x1927};
  wiiglGenTextures(5, sCard.textures);
  for (int k = 0; k < 5; ++k) {
    wiiglBindTexture(GL_TEXTURE_2D, sCard.textures[k]);
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    wiiglTexImage2D(GL_TEXTURE_2D, 0, kInternal[k], 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture);
  }
  wiiglBindTexture(GL_TEXTURE_2D, 0);
  sCard.ready = true;
}

void drawCard() {
  dglSetViewport(RectI(0, 0, 640, 480));
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(0, 640, 480, 0, -1, 1);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  wiiglDisable(GL_DEPTH_TEST);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
  // The background: the display copy at each frame's end clears to it, so it takes from the
  // second frame on.
  wiiglClearColor(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f);

  wiiglCallList(sCard.barsList);

  for (int i = 0; i < 16; ++i) {
    const GLubyte g = (GLubyte)(17 * i);
    wiiglColor4ub(g, g, g, 255);
    wiiglRecti(40 * i, 120, 40 * i + 40, 160);
  }

  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglColor4ub(255, 255, 255, 255);
  for (int k = 0; k < 5; ++k) {
    const GLfloat x0 = 16.0f + 112.0f * k, x1 = x0 + 96.0f, y0 = 168.0f, y1 = 264.0f;
    wiiglBindTexture(GL_TEXTURE_2D, sCard.textures[k]);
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
  }
  wiiglBindTexture(GL_TEXTURE_2D, 0);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglDisable(GL_TEXTURE_2D);

  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglColor4f(1.0f, 0.0f, 0.0f, 0.5f);
  wiiglBegin(GL_QUADS);
  wiiglVertex2f(0, 272);
  wiiglVertex2f(320, 272);
  wiiglVertex2f(320, 312);
  wiiglVertex2f(0, 312);
  wiiglEnd();
  wiiglDisable(GL_BLEND);

  wiiglColor4ub(0, 255, 0, 255);
  wiiglEnableClientState(GL_VERTEX_ARRAY);
  wiiglVertexPointer(2, GL_FLOAT, 0, kStripVertices);
  wiiglDrawArrays(GL_QUADS, 0, 4);
  wiiglDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

ConsoleFunction(showTestCard, S32, 2, 2, "showTestCard(frames): draws the test card; the frames drawn") {
  S32 frames = dAtoi(argv[1]);
  if (frames < 0) frames = 0;
  if (!Video::smCurrentDevice) Platform::initWindow(Point2I(640, 480), "Kalvo Party");
  if (!Video::smCurrentDevice) return 0;
  if (!sCard.ready) makeCard();
  S32 drawn = 0;
  for (; drawn < frames; ++drawn) {
    drawCard();
    Video::swapBuffers();
    checkShutdownState();  // a pending power or reset runs its sequence now
  }
  return drawn;
}

int main() { return wiiConsoleMain(); }
