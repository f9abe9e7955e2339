// Text with in-line colour codes: glyph quads gathered into a vertex array and drawn one batch per
// run of glyphs on the same sheet.
//
// The vertex array comes from the frame allocator: 4 TextVertex entries (20 bytes each) per
// character, at most MaxBatchGlyphs at a time (a GX primitive counts at most 65,535 vertices).
// When the frame allocator cannot hold that many, the array is what it can hold, or, when it
// holds less than a small spare array, the spare: a full array is drawn and refilled, so text of
// any length is drawn and no request can pass the allocator's end. The device copies the
// vertices it draws into its own ring, so the array is free again after each draw.
#include <string.h>

#include "core/frameAllocator.h"
#include "core/unicode.h"
#include "graphics/dgl.h"
#include "graphics/dgl_local.h"
#include "graphics/gFont.h"
#include "graphics/wiigl.h"
#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "math/mPoint.h"
#include "platform/platform.h"

namespace {

struct TextVertex {
  F32 x, y;
  F32 s, t;
  ColorI color;
};
static_assert(sizeof(TextVertex) == 20, "the text arrays' stride is 20 bytes");

enum : U32 {
  MaxBatchGlyphs = 4096,
  SpareGlyphs = 64,
  // UTF-8 text is converted this many characters at a time.
  Utf8Chunk = 256,
};

TextVertex sSpareVertices[SpareGlyphs * 4];

class TextDrawer {
public:
  TextDrawer(GFont* font, const Point2I& at, U32 n, const ColorI* colorTable,
             U32 maxColorIndex, F32 rot)
      : mFont(font), mColorTable(colorTable), mMaxColorIndex(maxColorIndex),
        mMark(FrameAllocator::getWaterMark()) {
    mAtX = F32(at.x);
    mAtY = F32(at.y);
    mRotate = rot != 0.0f;
    if (mRotate) {
      const F32 a = rot * (M_PI_F / 180.0f);
      mCosRot = mCos(a);
      mSinRot = mSin(a);
    }
    reserve(n);
    wiiglDisable(GL_LIGHTING);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglEnableClientState(GL_VERTEX_ARRAY);
    wiiglVertexPointer(2, GL_FLOAT, sizeof(TextVertex), &mVertices[0].x);
    wiiglEnableClientState(GL_COLOR_ARRAY);
    wiiglColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TextVertex), &mVertices[0].color);
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &mVertices[0].s);
    mTabWidth = 3 * mFont->getCharInfo(' ').advance;
    mBaseline = S32(mFont->getBaseline());
  }

  ~TextDrawer() {
    flush();
    wiiglDisableClientState(GL_VERTEX_ARRAY);
    wiiglDisableClientState(GL_COLOR_ARRAY);
    wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglDisable(GL_BLEND);
    wiiglDisable(GL_TEXTURE_2D);
    FrameAllocator::setWaterMark(mMark);
  }

  // Draws up to `count` characters; false once the terminator was met.
  bool draw(const U16* text, U32 count) {
    for (U32 i = 0; i < count; ++i) {
      const U16 c = text[i];
      if (c == 0) return false;
      drawChar(c);
    }
    return true;
  }

  S32 pen() const { return mPen; }

private:
  void reserve(U32 n) {
    U32 glyphs = n < MaxBatchGlyphs ? n : MaxBatchGlyphs;
    // 4 bytes of slack for the allocator's alignment.
    const U32 free = FrameAllocator::getHighWaterMark() - FrameAllocator::getWaterMark();
    const U32 fits = free > 4 ? (free - 4) / (4 * sizeof(TextVertex)) : 0;
    if (glyphs > fits) glyphs = fits;
    if (glyphs >= SpareGlyphs || glyphs == n) {
      if (glyphs > 0) {
        mVertices = static_cast<TextVertex*>(FrameAllocator::alloc(glyphs * 4 * sizeof(TextVertex)));
        mCapacity = glyphs;
        return;
      }
    }
    mVertices = sSpareVertices;
    mCapacity = SpareGlyphs;
  }

  // One character: a code, a skipped character or a glyph. False when it drew nothing.
  bool drawChar(U16 c) {
    switch (c) {
      case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
        selectColor(c - 0x01);
        return false;
      case 0x0B: selectColor(7); return false;
      case 0x0C: selectColor(8); return false;
      case 0x0E: selectColor(9); return false;
      case 0x09: mPen += mTabWidth; return false;
      case 0x0F: gDglBitmapModulation = gDglTextAnchorColor; return false;
      case 0x10: gDglStackColor = gDglBitmapModulation; return false;
      case 0x11: gDglBitmapModulation = gDglStackColor; return false;
      default: break;
    }
    if (!mFont->isValidChar(c)) return false;
    // A copy: making a glyph may move the font's records.
    const PlatformFont::CharInfo ci = mFont->getCharInfo(c);
    const U32 sheetName = mFont->getSheetGLName(ci.sheetIndex);
    if (ci.sheetIndex < 0 || sheetName == 0) {
      mPen += ci.originX + ci.advance;
      return false;
    }
    if (sheetName != mSheetName) {
      flush();
      mSheetName = sheetName;
      const TextureHandle& sheet = mFont->getSheet(U32(ci.sheetIndex));
      const TextureObject* object = sheet.getObject();
      mInvWidth = 1.0f / F32(object && object->textureWidth ? object->textureWidth : 256);
      mInvHeight = 1.0f / F32(object && object->textureHeight ? object->textureHeight : 256);
    }
    if (ci.width == 0 || ci.height == 0) {
      mPen += ci.advance;
      return false;
    }
    if (mCount == mCapacity) flush();
    const F32 x0 = F32(mPen + ci.originX), x1 = x0 + F32(ci.width);
    const F32 y0 = F32(mBaseline - ci.originY), y1 = y0 + F32(ci.height);
    const F32 left = F32(ci.sheetX) * mInvWidth, right = F32(ci.sheetX + ci.width) * mInvWidth;
    const F32 top = F32(ci.sheetY) * mInvHeight, bottom = F32(ci.sheetY + ci.height) * mInvHeight;
    TextVertex* v = mVertices + 4 * mCount;
    set(v[0], x0, y1, left, bottom);
    set(v[1], x1, y1, right, bottom);
    set(v[2], x1, y0, right, top);
    set(v[3], x0, y0, left, top);
    ++mCount;
    mPen += ci.advance;
    return true;
  }

  void selectColor(U32 index) {
    if (mColorTable && index <= mMaxColorIndex) gDglBitmapModulation = mColorTable[index];
  }

  void set(TextVertex& v, F32 x, F32 y, F32 s, F32 t) {
    if (mRotate) {
      const F32 rx = x * mCosRot + y * mSinRot;
      y = -x * mSinRot + y * mCosRot;
      x = rx;
    }
    v.x = x + mAtX;
    v.y = y + mAtY;
    v.s = s;
    v.t = t;
    v.color = gDglBitmapModulation;
  }

  void flush() {
    if (mCount == 0) return;
    wiiglBindTexture(GL_TEXTURE_2D, mSheetName);
    wiiglDrawArrays(GL_QUADS, 0, GLsizei(mCount * 4));
    mCount = 0;
  }

  GFont* mFont;
  const ColorI* mColorTable;
  U32 mMaxColorIndex;
  U32 mMark;
  TextVertex* mVertices = nullptr;
  U32 mCapacity = 0;
  U32 mCount = 0;
  U32 mSheetName = 0;
  F32 mInvWidth = 1.0f / 256, mInvHeight = 1.0f / 256;
  F32 mAtX = 0, mAtY = 0;
  bool mRotate = false;
  F32 mCosRot = 1, mSinRot = 0;
  S32 mPen = 0;
  S32 mTabWidth = 0;
  S32 mBaseline = 0;
};

}  // namespace

U32 dglDrawTextN(GFont* font, const Point2I& at, const U16* text, U32 n,
                 const ColorI* colorTable, U32 maxColorIndex, F32 rot) {
  if (!font || !text || n == 0) return 0;
  TextDrawer drawer(font, at, n, colorTable, maxColorIndex, rot);
  drawer.draw(text, n);
  return U32(drawer.pen());
}

U32 dglDrawText(GFont* font, const Point2I& at, const U16* text, const ColorI* colorTable,
                U32 maxColorIndex, F32 rot) {
  if (!text) return 0;
  return dglDrawTextN(font, at, text, dStrlen(text), colorTable, maxColorIndex, rot);
}

// UTF-8 is decoded a chunk at a time into a small buffer on the stack, so the conversion needs no
// frame memory however long the text is.
U32 dglDrawTextN(GFont* font, const Point2I& at, const char* text, U32 n,
                 const ColorI* colorTable, U32 maxColorIndex, F32 rot) {
  if (!font || !text || n == 0 || text[0] == 0) return 0;
  TextDrawer drawer(font, at, n, colorTable, maxColorIndex, rot);
  U16 chunk[Utf8Chunk];
  const char* p = text;
  U32 left = n;
  while (left > 0 && *p) {
    U32 count = 0;
    while (count < Utf8Chunk && count < left && *p) {
      U32 used = 1;
      const U32 c = oneUTF8toUTF32(p, &used);
      chunk[count++] = U16(c > 0xFFFF ? kReplacementChar : c);
      p += used;
    }
    left -= count;
    drawer.draw(chunk, count);
  }
  return U32(drawer.pen());
}

U32 dglDrawText(GFont* font, const Point2I& at, const char* text, const ColorI* colorTable,
                U32 maxColorIndex, F32 rot) {
  if (!text) return 0;
  return dglDrawTextN(font, at, text, U32(dStrlen(text)), colorTable, maxColorIndex, rot);
}
