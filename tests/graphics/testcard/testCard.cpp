// The test card program: the real program (the same game object, start-up, host settings and
// main loop as src/kalvo/entry/main.cpp) plus one script function registered only here,
// showTestCard(frames), which draws the card through the GL-like device for that many frames and
// returns the frames drawn. Without a current display device it opens the screen as the canvas
// will (Platform::initWindow at 640 x 480, "Kalvo Party").
//
// The card, 640 x 480, top-left origin, y down, on the background (40, 40, 40), depth test off:
//   y   0-119  eight colour bars 80 wide (white, yellow, cyan, green, magenta, red, blue, black):
//              a display list of vertex arrays, recorded once and called every frame
//   y 120-159  a grey ramp of 16 steps 40 wide, grey 17i (dglDrawRectFill)
//   y 168-263  five 96 x 96 squares at x 16 + 112k showing a 16 x 16 picture of four quadrants
//              (red, green / blue, white) uploaded as GL_RGBA, GL_RGB, RGB5A3, I8 and CMPR;
//              immediate mode, GL_REPLACE, nearest filtering
//   y 272-311  red at alpha 0.5 blended over the background (x 0-319) and a green strip
//              (x 320-639), both dglDrawRectFill
//   y 328-455  the pictures named by $TestCard::bitmap0..2 (texture manager, kind 0, clamped),
//              1:1 at x 8 + 136j with dglDrawBitmap, at most 128 x 128 of each (the top-left
//              part of a larger one, dglDrawBitmapSR);
//              the card keeps its handles between calls, and a device reset in between rebuilds
//              their device textures, so the handle's current device name is bound every frame
//   y 408-471  with $TestCard::warp true, x 424-639: the bars captured (0, 0, 640, 120) into a
//              dynamic texture and drawn back through an 8 x 8 vector field with the x flip,
//              so they show mirrored (black at the left, white at the right)
//   y 328, 368 with $TestCard::font, $TestCard::fontSize and $TestCard::text set, x 424: the
//              text with dglDrawText in the font of that face and size (from the font cache
//              directory), first in white, then after the colour code 0x02 with the colour
//              table red, green, blue (so in green)
//   otherwise  the background
// The whole card is drawn in window pixels under dglSetClipRect(0, 0, 640, 480).
#include <string.h>

#include "console/console.h"
#include "core/stringTable.h"
#include "graphics/dgl.h"
#include "graphics/dynamicTexture.h"
#include "graphics/gFont.h"
#include "graphics/textureHandle.h"
#include "graphics/vectorField.h"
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

const S32 kPictures = 3;
// The pictures' handles and the names they were loaded for (interned; null when none).
TextureHandle sPictures[kPictures];
StringTableEntry sPictureNames[kPictures];

DynamicTexture* sWarpCapture = nullptr;
VectorField* sWarpField = nullptr;

// Client arrays outside the arenas: the list keeps its own copies.
GLfloat sBarVertices[8 * 4 * 2];
GLubyte sBarColours[8 * 4 * 4];

// The text's font, kept between calls while the face and size stay.
Resource<GFont> sFont;
StringTableEntry sFontFace = nullptr;
S32 sFontSize = 0;

const GLubyte kBarRgb[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};

// The bound texture over (x0, y0)-(x1, y1), texels (0, 0)-(s1, t1), row 0 at y0.
void drawTexturedRect(GLfloat x0, GLfloat y0, GLfloat x1, GLfloat y1, GLfloat s1, GLfloat t1) {
  wiiglBegin(GL_QUADS);
  wiiglTexCoord2f(0, 0);
  wiiglVertex2f(x0, y0);
  wiiglTexCoord2f(s1, 0);
  wiiglVertex2f(x1, y0);
  wiiglTexCoord2f(s1, t1);
  wiiglVertex2f(x1, y1);
  wiiglTexCoord2f(0, t1);
  wiiglVertex2f(x0, y1);
  wiiglEnd();
}

// Loads the named pictures whose name changed since the last call; the handles stay otherwise.
void updatePictures() {
  for (S32 j = 0; j < kPictures; ++j) {
    char var[32];
    dSprintf(var, sizeof var, "$TestCard::bitmap%d", j);
    const char* value = Con::getVariable(var);
    StringTableEntry name = value[0] ? StringTable->insert(value) : nullptr;
    if (name == sPictureNames[j]) continue;
    sPictureNames[j] = name;
    sPictures[j] = name ? TextureHandle(name, 0, true) : TextureHandle();
    if (name && !sPictures[j].isValid()) Con::errorf("showTestCard: no picture \"%s\"", name);
  }
}

void drawPictures() {
  dglClearBitmapModulation();
  for (S32 j = 0; j < kPictures; ++j) {
    const TextureHandle& handle = sPictures[j];
    if (!handle.isValid() || !handle.getGLName()) continue;
    const S32 w = S32(handle.getWidth()), h = S32(handle.getHeight());
    const Point2I at(8 + 136 * j, 328);
    if (w <= 128 && h <= 128)
      dglDrawBitmap(handle, at);
    else
      dglDrawBitmapSR(handle, at, RectI(0, 0, w < 128 ? w : 128, h < 128 ? h : 128));
  }
}

// The font named by $TestCard::font and $TestCard::fontSize, loaded when they change; null
// without a face or size.
GFont* cardFont() {
  const char* face = Con::getVariable("$TestCard::font");
  const S32 size = dAtoi(Con::getVariable("$TestCard::fontSize"));
  StringTableEntry name = face[0] ? StringTable->insert(face) : nullptr;
  if (name != sFontFace || size != sFontSize) {
    sFontFace = name;
    sFontSize = size;
    sFont = name && size > 0
                ? GFont::create(name, U32(size), Con::getVariable("$GUI::fontCacheDirectory"))
                : Resource<GFont>();
  }
  return (GFont*)sFont;
}

void drawText() {
  const char* text = Con::getVariable("$TestCard::text");
  GFont* font = text[0] ? cardFont() : nullptr;
  if (!font) return;
  static const ColorI kTable[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  dglClearBitmapModulation();
  dglDrawText(font, Point2I(424, 328), text, kTable, 2);
  char coloured[256];
  dSprintf(coloured, sizeof coloured, "\x02%s", text);
  dglDrawText(font, Point2I(424, 368), coloured, kTable, 2);
  // The code's colour stays after a draw: the rest of the card is drawn unmodulated.
  dglClearBitmapModulation();
}

// The bars, captured from the frame being drawn and drawn back mirrored through the field.
void drawWarp() {
  if (!sWarpCapture) {
    sWarpCapture = new DynamicTexture(RectI(0, 0, 640, 120));
    sWarpField = new VectorField(Point2I(8, 8), 1.0f, 1.0f, VectorField::FlipX);
  }
  sWarpCapture->update();
  const TextureHandle texture = sWarpCapture->getTextureHandle();
  if (!texture.isValid() || !texture.getGLName()) return;
  // The field spans the viewport (its projection is 0..1 both ways).
  dglSetViewport(RectI(424, 408, 216, 64));
  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglBindTexture(GL_TEXTURE_2D, texture.getGLName());
  sWarpField->renderField(true);
  wiiglBindTexture(GL_TEXTURE_2D, 0);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglDisable(GL_TEXTURE_2D);
  dglSetViewport(RectI(0, 0, 640, 480));
}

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
  dglSetClipRect(RectI(0, 0, 640, 480));
  wiiglDisable(GL_DEPTH_TEST);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);
  // The background: the display copy at each frame's end clears to it, so it takes from the
  // second frame on.
  wiiglClearColor(40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 1.0f);

  wiiglCallList(sCard.barsList);
  if (Con::getBoolVariable("$TestCard::warp", false)) {
    drawWarp();
    dglSetClipRect(RectI(0, 0, 640, 480));
  }

  for (int i = 0; i < 16; ++i) {
    const U8 g = U8(17 * i);
    dglDrawRectFill(RectI(40 * i, 120, 40, 40), ColorI{g, g, g, 255});
  }
  wiiglDisable(GL_BLEND);

  wiiglEnable(GL_TEXTURE_2D);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglColor4ub(255, 255, 255, 255);
  for (int k = 0; k < 5; ++k) {
    const GLfloat x0 = 16.0f + 112.0f * k, x1 = x0 + 96.0f, y0 = 168.0f, y1 = 264.0f;
    wiiglBindTexture(GL_TEXTURE_2D, sCard.textures[k]);
    drawTexturedRect(x0, y0, x1, y1, 1, 1);
  }
  wiiglBindTexture(GL_TEXTURE_2D, 0);
  wiiglDisable(GL_TEXTURE_2D);
  drawPictures();
  drawText();

  // Alpha 0.5 as the device truncates it (127).
  dglDrawRectFill(RectI(0, 272, 320, 40), ColorI{255, 0, 0, 127});
  dglDrawRectFill(RectI(320, 272, 320, 40), ColorI{0, 255, 0, 255});
  wiiglDisable(GL_BLEND);
}

}  // namespace

ConsoleFunction(showTestCard, S32, 2, 2, "showTestCard(frames): draws the test card; the frames drawn") {
  S32 frames = dAtoi(argv[1]);
  if (frames < 0) frames = 0;
  if (!Video::smCurrentDevice) Platform::initWindow(Point2I(640, 480), "Kalvo Party");
  if (!Video::smCurrentDevice) return 0;
  if (!sCard.ready) makeCard();
  updatePictures();
  S32 drawn = 0;
  for (; drawn < frames; ++drawn) {
    drawCard();
    Video::swapBuffers();
    checkShutdownState();  // a pending power or reset runs its sequence now
  }
  return drawn;
}

int main() { return wiiConsoleMain(); }
