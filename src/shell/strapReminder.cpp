// The wrist-strap reminder: a full-screen picture that asks the players to wear the strap, shown
// once per run from the script that calls "showStrapReminder". It fades in over 500 ms, holds
// until a button other than HOME, Z or C is newly pressed (not before the first second of the
// hold) or 20 s have passed, fades out over 500 ms, and leaves a black screen. It draws straight
// through the GL-like device while nothing else runs (no events, no sound updates).
//
// Times are milliseconds of the console's time base (OSGetTime), 64-bit, so the reminder runs on
// the virtual clock one video frame per swap. Power and reset act from inside every loop.
//
// The pictures and their layout: strapReminder.h.
#include "graphics/wiigl.h"
#include "platform/dvdVerify.h"
#include "platform/memory.h"
#include "platform/platformShell.h"
#include "platform/wiiPlatform.h"
#include "sdk/kpad/kpad.h"
#include "sdk/os/os.h"
#include "shell/shell_local.h"
#include "shell/strapReminder.h"

namespace {

constexpr U32 kWidth = 640, kHeight = 480;
constexpr U32 kPixelBytes = kWidth * kHeight * 3;  // 921,600
constexpr U32 kHeaderBytes = 54;

// By system language minus one.
const char* const strapAName[6] = {
    "strap/EU/strapA_640x480_English.bmp", "strap/EU/strapA_640x480_German.bmp",
    "strap/EU/strapA_640x480_French.bmp",  "strap/EU/strapA_640x480_Spanish.bmp",
    "strap/EU/strapA_640x480_Italian.bmp", "strap/EU/strapA_640x480_Dutch.bmp",
};

bool _doneStrap = false;
U64 _startTime = 0;

U64 nowMs() { return U64(OSTicksToMilliseconds(OSGetTime())); }

U32 le32(const U8* p) { return U32(p[0]) | U32(p[1]) << 8 | U32(p[2]) << 16 | U32(p[3]) << 24; }
U16 le16(const U8* p) { return U16(p[0] | p[1] << 8); }

constexpr U32 kButtonHome = 0x8000, kButtonZ = 0x2000, kButtonC = 0x4000;

}  // namespace

const char* strapPictureName(S32 language) {
  return strapAName[language >= 1 && language <= 6 ? language - 1 : 0];
}

const U8* strapBitmapPixels(const U8* file, U32 size) {
  if (!file || size < kHeaderBytes)
    return nullptr;
  const U32 offset = le32(file + 10);
  const S32 width = S32(le32(file + 18)), height = S32(le32(file + 22));
  const U16 bitCount = le16(file + 28);
  const U32 compression = le32(file + 30);
  if (width != S32(kWidth) || height != S32(kHeight) || bitCount != 24 || compression != 0 ||
      U64(offset) + kPixelBytes > size)
    return nullptr;
  return file + offset;
}

U32 loadBMP(const char* name) {
  U32 size = 0;
  U8* file = static_cast<U8*>(ReadDvdFileVerifyStatus(name, &size));
  if (!file)
    return 0;
  U8* pixels = const_cast<U8*>(strapBitmapPixels(file, size));
  if (!pixels) {
    OSReport("loadBMP: %s is not an uncompressed 24-bit 640x480 bitmap\n", name);
    _wiiFree(file, __FILE__, __LINE__);
    return 0;
  }
  // Blue-green-red triplets to red-green-blue, in place.
  for (U32 i = 0; i < kPixelBytes; i += 3) {
    const U8 blue = pixels[i];
    pixels[i] = pixels[i + 2];
    pixels[i + 2] = blue;
  }
  GLuint id = 0;
  wiiglGenTextures(1, &id);
  wiiglBindTexture(GL_TEXTURE_2D, id);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  wiiglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // 0x1926: the device's GX RGBA8 internal format, whatever the picture holds.
  wiiglTexImage2D(GL_TEXTURE_2D, 0, 0x1926, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  _wiiFree(file, __FILE__, __LINE__);
  return id;
}

void showScreen(F32 alpha) {
  U32 w = 0, h = 0;
  wiiglGetVideoMode(&w, &h);
  wiiglViewport(0, 0, GLsizei(w), GLsizei(h));
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  wiiglOrtho(0.0, w, 0.0, h, -1.0, 1.0);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  wiiglColor4f(1.0f, 1.0f, 1.0f, alpha);
  wiiglBegin(GL_QUADS);
  wiiglTexCoord2f(0.0f, 0.0f);
  wiiglVertex2f(0.0f, 0.0f);
  wiiglTexCoord2f(1.0f, 0.0f);
  wiiglVertex2f(F32(w), 0.0f);
  wiiglTexCoord2f(1.0f, 1.0f);
  wiiglVertex2f(F32(w), F32(h));
  wiiglTexCoord2f(0.0f, 1.0f);
  wiiglVertex2f(0.0f, F32(h));
  wiiglEnd();
  wiiglDisable(GL_BLEND);
  wiiglSwapBuffers();
}

bool checkButtonsForStrap() {
  static KPADStatus samples[KPAD_MAX_READ_BUFS];
  for (s32 chan = 0; chan < 4; chan++) {
    if (KPADRead(chan, samples, KPAD_MAX_READ_BUFS) <= 0)
      continue;
    const U32 trig = samples[0].trig;  // newest first
    if (trig & (kButtonHome | kButtonZ | kButtonC))
      return false;
    if (trig)
      return true;
  }
  return false;
}

void shellShowStrapReminder() {
  if (_doneStrap)
    return;
  _doneStrap = true;
  wiiglInit();
  const GLuint idA = loadBMP(strapPictureName(g_wiiLanguage));
  if (!idA)
    return;

  U64 start = nowMs();
  wiiglBindTexture(GL_TEXTURE_2D, idA);
  for (U64 t; (t = nowMs() - start) < 500;) {
    showScreen(0.002f * F32(t));
    checkShutdownState();
  }

  _startTime = nowMs();
  wiiglBindTexture(GL_TEXTURE_2D, idA);
  while (nowMs() - _startTime < 20000) {
    showScreen(1.0f);
    if (nowMs() - _startTime >= 1000 && checkButtonsForStrap())
      break;
    checkShutdownState();
  }

  start = nowMs();
  wiiglBindTexture(GL_TEXTURE_2D, idA);
  for (U64 t; (t = nowMs() - start) < 500;) {
    showScreen(1.0f - 0.002f * F32(t));
    checkShutdownState();
  }

  wiiErrorMsg(" ");
  wiiglDeleteTextures(1, &idA);
}
