// The bitmap-font text layout: character decoding, widths with kerning, line breaking into a
// box, alignment, the window of lines that fits the box's height, and the glyph quads.
//
// Positions are byte offsets into a terminated text. Decoding never reads past the first byte
// that does not continue a sequence, so no read passes the text's zero; a character whose bytes
// reach past the count is laid out whole (the count grows to its end), which stays inside the
// text. Glyph rectangles are truncated toward zero one value at a time; values a float cannot
// give as an integer (NaN, beyond the 32-bit range) become 0 or the range's end.
#include <math.h>
#include <string.h>

#include <optional>

#include "graphics/dgl.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "gui/guiBitmapTextExtCtrl.h"

namespace {

// Truncation toward zero, defined for every float.
inline S32 truncI(F32 v) {
  if (!(v == v))
    return 0;
  if (v >= 2147483520.0f)
    return 0x7FFFFF80;
  if (v <= -2147483520.0f)
    return -0x7FFFFF80;
  return S32(v);
}

constexpr S32 kBlank = 32;
constexpr S32 kLineFeed = 10;

bool isPowerOfTwo(S32 v) { return v > 0 && (v & (v - 1)) == 0; }

// The kerning amount (unscaled) after `found`, the first descriptor of its code, before `second`:
// its pairs in file order, the first match.
inline S32 pairAmount(const SCharDescr* found, S32 second) {
  if (!found)
    return 0;
  for (U32 k = 0; k + 1 < found->kerningCount; k += 2)
    if (found->kerning[k] == second)
      return found->kerning[k + 1];
  return 0;
}

}  // namespace

// The glyphs of a drawing as one textured quad batch: the device state of the stretched
// sub-rectangle draw (lighting off, the page bound, modulate, source-alpha blending) set once,
// each glyph the same corners, texture coordinates (texels over the page's size) and modulation
// colour as that draw gives it, sent 128 glyphs at a time. Pixels are those of one stretched
// draw per glyph; the device compiles its state once instead of per glyph.
class GuiBitmapTextExtCtrl::GlyphBatch {
public:
  explicit GlyphBatch(TextureObject* page) : mPage(page) {
    const F32 w = F32(page->textureWidth), h = F32(page->textureHeight);
    mWidth = w;
    mHeight = h;
    // x / w equals x * (1 / w) exactly when w is a power of two.
    mInvWidth = isPowerOfTwo(S32(page->textureWidth)) ? 1.0f / w : 0.0f;
    mInvHeight = isPowerOfTwo(S32(page->textureHeight)) ? 1.0f / h : 0.0f;
    dglGetBitmapModulation(&mColor);
  }
  ~GlyphBatch() {
    flush();
    if (mBegun) {
      wiiglDisableClientState(GL_VERTEX_ARRAY);
      wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
      wiiglDisable(GL_BLEND);
      wiiglDisable(GL_TEXTURE_2D);
    }
  }
  GlyphBatch(const GlyphBatch&) = delete;
  GlyphBatch& operator=(const GlyphBatch&) = delete;

  void add(const RectI& dst, const RectI& src) {
    if (!mBegun)
      begin();
    if (mCount == kGlyphs)
      flush();
    const F32 left = u(F32(src.point.x)), right = u(F32(src.point.x + src.extent.x));
    const F32 top = v(F32(src.point.y)), bottom = v(F32(src.point.y + src.extent.y));
    const F32 x0 = F32(dst.point.x), y0 = F32(dst.point.y);
    const F32 x1 = F32(dst.point.x + dst.extent.x), y1 = F32(dst.point.y + dst.extent.y);
    Vertex* q = mVertices + 4 * mCount++;
    q[0] = Vertex{x0, y1, left, bottom};
    q[1] = Vertex{x1, y1, right, bottom};
    q[2] = Vertex{x1, y0, right, top};
    q[3] = Vertex{x0, y0, left, top};
  }

private:
  struct Vertex {
    F32 x, y;
    F32 s, t;
  };
  enum : U32 { kGlyphs = 128 };

  F32 u(F32 x) const { return mInvWidth != 0.0f ? x * mInvWidth : x / mWidth; }
  F32 v(F32 y) const { return mInvHeight != 0.0f ? y * mInvHeight : y / mHeight; }

  void begin() {
    mBegun = true;
    wiiglDisable(GL_LIGHTING);
    wiiglEnable(GL_TEXTURE_2D);
    wiiglBindTexture(GL_TEXTURE_2D, mPage->glName);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    wiiglEnable(GL_BLEND);
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglEnableClientState(GL_VERTEX_ARRAY);
    wiiglVertexPointer(2, GL_FLOAT, sizeof(Vertex), &mVertices[0].x);
    // Every glyph takes the modulation colour, the current colour of the device.
    wiiglColor4ub(mColor.red, mColor.green, mColor.blue, mColor.alpha);
    wiiglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    wiiglTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &mVertices[0].s);
  }
  void flush() {
    if (mCount == 0)
      return;
    wiiglDrawArrays(GL_QUADS, 0, GLsizei(mCount * 4));
    mCount = 0;
  }

  TextureObject* mPage;
  F32 mWidth, mHeight, mInvWidth, mInvHeight;
  ColorI mColor;
  bool mBegun = false;
  U32 mCount = 0;
  Vertex mVertices[kGlyphs * 4];
};

S32 GuiBitmapTextExtCtrl::Decode_UTF8(const char* p, U32* length) {
  const U8* s = reinterpret_cast<const U8*>(p);
  const U32 b = s[0];
  if (b < 0x80) {
    *length = 1;
    return S32(b);
  }
  U32 n, code;
  if ((b & 0xE0) == 0xC0) {
    code = b & 0x1F;
    if (code < 2)
      return -1;  // 0xC0 and 0xC1
    n = 2;
  } else if ((b & 0xF0) == 0xE0) {
    code = b & 0x0F;
    n = 3;
  } else if ((b & 0xF8) == 0xF0) {
    code = b & 0x07;
    n = 4;
  } else {
    return -1;
  }
  for (U32 i = 1; i < n; i++) {
    const U32 c = s[i];
    if ((c & 0xC0) != 0x80)
      return -1;  // also the terminating zero: nothing after it is read
    code = code * 64 + (c & 0x3F);
  }
  *length = n;
  return S32(code);
}

S32 GuiBitmapTextExtCtrl::GetTextChar(const char* text, S32 pos, S32* next) const {
  if (mEncoding == kFontTextUTF8) {
    U32 length = 1;
    S32 code = Decode_UTF8(text + pos, &length);
    if (code < 0)
      length = 1;
    if (next)
      *next = pos + S32(length);
    return code;
  }
  if (next)
    *next = pos + 1;
  return S32(U8(text[pos]));
}

S32 GuiBitmapTextExtCtrl::FindTextChar(const char* text, S32 start, S32 end, S32 code) const {
  for (S32 pos = start; pos < end;) {
    S32 next;
    if (GetTextChar(text, pos, &next) == code)
      return pos;
    pos = next;
  }
  return -1;
}

const SCharDescr* GuiBitmapTextExtCtrl::GetChar(S32 code) const {
  return mFontData ? mFontData->find(code) : nullptr;
}

F32 GuiBitmapTextExtCtrl::AdjustForKerningPairs(S32 first, S32 second) const {
  if (!mFontData)
    return 0.0f;
  const S32 amount = mFontData->kerning(first, second);
  return amount ? F32(amount) * effectiveScale() : 0.0f;
}

F32 GuiBitmapTextExtCtrl::GetTextWidth(const char* text, S32 count) const {
  if (!mFontData || !text)
    return 0.0f;
  if (count <= 0)
    count = GetTextLength(text);
  const TFontData& font = *mFontData;
  const F32 S = effectiveScale();
  const F32 advanceScale = S * mCharSpacing;
  F32 width = 0.0f;
  S32 pos = 0;
  S32 next;
  S32 c = GetTextChar(text, 0, &next);
  while (pos < count) {
    const SCharDescr* found = font.find(c);
    width += F32((found ? *found : font.defaultChar).xadvance) * advanceScale;
    pos = next;
    if (pos < count) {
      const S32 following = GetTextChar(text, pos, &next);
      if (const S32 amount = pairAmount(found, following))
        width += F32(amount) * S;
      c = following;
    }
  }
  return width;
}

F32 GuiBitmapTextExtCtrl::breakLines(F32 x, F32 w, const char* text, S32 count, U32 align) {
  mLines.clear();
  if (!mFontData)
    return 0.0f;
  const F32 S = effectiveScale();
  const F32 B = F32(mFontData->glyph(kBlank).xadvance) * S * mCharSpacing;
  const F32 h1 = F32(mFontData->lineHeight) * S;
  const S32 length = GetTextLength(text);
  if (count > length)
    count = length;  // the text is terminated: nothing past its zero is laid out

  S32 lineStart = 0, lineEnd = 0, wordStart = 0, pos = 0, k = 0;
  F32 L = 0.0f, H = 0.0f;
  while (lineStart < count) {
    bool wrap = false;
    F32 W = 0.0f;
    for (;;) {
      // A word: up to a blank, a line feed or the count; a character is never cut.
      while (pos < count) {
        S32 next;
        const S32 c = GetTextChar(text, pos, &next);
        if (c == kBlank || c == kLineFeed)
          break;
        if (next > count)
          count = next;
        pos = next;
      }
      W = 0.0f;
      if (pos > wordStart) {
        k++;
        W = GetTextWidth(text + wordStart, pos - wordStart);
      }
      const F32 s = k > 1 ? B : 0.0f;
      if (k != 1 && L + s + W > w) {
        wrap = true;
        if (pos < count && GetTextChar(text, pos, nullptr) == kBlank)
          pos++;
        if (lineEnd == lineStart)
          lineEnd = wordStart;
        break;
      }
      lineEnd = pos;
      L = L + W + s;
      if (pos == count || GetTextChar(text, pos, nullptr) == kLineFeed)
        break;
      if (GetTextChar(text, pos, nullptr) == kBlank)
        pos++;
      wordStart = pos;
    }
    if (!wrap && pos < count)
      pos++;  // past the line feed

    sWriteLine line;
    line.text = text + lineStart;
    line.length = lineEnd - lineStart;
    line.blankExtra = 0.0f;
    switch (align) {
      case AlignCenter:
      case AlignMiddle:
        line.x = x + 0.5f * (w - L);
        break;
      case AlignRight:
        line.x = x + w - L;
        break;
      case AlignJustify:
        line.x = x;
        if (wrap)
          line.blankExtra = k > 2 ? (w - L) / F32(k - 2) : w - L;
        break;
      default:
        line.x = x;
        break;
    }
    mLines.push_back(line);
    H += wrap ? h1 * mLineSpacing : h1;

    if (wrap) {
      if (lineEnd < count && GetTextChar(text, lineEnd, nullptr) == kBlank)
        lineEnd++;
      L = W;
      k = 1;
    } else {
      if (lineEnd < count && GetTextChar(text, lineEnd, nullptr) == kLineFeed)
        lineEnd++;
      L = 0.0f;
      k = 0;
    }
    // Every line moves the start on, except an empty one before a word that overflows a box
    // of negative width; its next line then takes that word, so this ends.
    lineStart = lineEnd;
    wordStart = pos;
  }
  return H;
}

F32 GuiBitmapTextExtCtrl::MeasureBoxHeight(F32 width, const char* text, S32 count) {
  return breakLines(0.0f, width, text, count, AlignLeft);
}

void GuiBitmapTextExtCtrl::WriteBox(F32 x, F32 y, F32 width, F32 height, const char* text,
                                    S32 count, U32 align) {
  if (!mFontData || !text)
    return;
  const F32 H = breakLines(x, width, text, count, align);
  F32 V = 0.0f;
  if (align == AlignMiddle) {
    F32 limited = H < height ? H : height;
    limited = limited > 0.0f ? limited : 0.0f;
    V = 0.5f * (height - limited);
  }
  const F32 lineHeight = F32(mFontData->lineHeight) * effectiveScale();
  const S32 n = S32(mLines.size());
  const S32 first = mFirstLine;
  F32 acc = 0.0f;
  S32 i = first;
  {
    // One batch for the whole window of lines.
    std::optional<GlyphBatch> batch;
    if (TextureObject* page = mPageTexture.getObject(); page && !mBatch) {
      batch.emplace(page);
      mBatch = &*batch;
    }
    for (; i < n; i++) {
      const F32 hi = lineHeight * (i < n - 1 ? mLineSpacing : 1.0f);
      if (n > 1 && acc + V + hi > height)
        break;
      const sWriteLine& line = mLines[U32(i)];
      InternalWrite(line.x, y + acc + V, line.text, line.length, line.blankExtra);
      acc += hi;
    }
    if (batch)
      mBatch = nullptr;
  }
  if (i < n) {
    mMoreLines = true;
    mLastFirstLine = U8(n - (i - first));
  }
  if (S32(mFirstLine) > n)
    mFirstLine = U8(n);
}

void GuiBitmapTextExtCtrl::InternalWrite(F32 x, F32 y, const char* text, S32 count,
                                         F32 blankExtra) {
  if (!mFontData || count <= 0)
    return;
  TextureObject* page = mPageTexture.getObject();
  if (page && !mBatch) {
    // A line drawn on its own: its own batch.
    GlyphBatch batch(page);
    mBatch = &batch;
    InternalWrite(x, y, text, count, blankExtra);
    mBatch = nullptr;
    return;
  }
  const TFontData& font = *mFontData;
  const F32 S = effectiveScale();
  const F32 advanceScale = S * mCharSpacing;
  const F32 scaleW = F32(font.scaleW), scaleH = F32(font.scaleH);
  // With page sizes that are powers of two the normalised coordinates give back the texels
  // exactly: (x + 0.5) / w * w is x + 0.5, and size / w * w is the size.
  const bool exact = isPowerOfTwo(font.scaleW) && isPowerOfTwo(font.scaleH);
  F32 penX = x;
  S32 pos = 0;
  S32 next;
  S32 c = GetTextChar(text, 0, &next);
  while (pos < count) {
    pos = next;
    const SCharDescr* found = font.find(c);
    const SCharDescr& d = found ? *found : font.defaultChar;
    const RectI dst(truncI(penX + F32(d.xoffset) * S), truncI(y + F32(d.yoffset) * S),
                    truncI(F32(d.width) * S), truncI(F32(d.height) * S));
    if (mRecorder || (page && dst.extent.x > 0 && dst.extent.y > 0)) {
      RectI src;
      if (exact) {
        src = RectI(truncI(F32(d.x) + 0.5f), truncI(F32(d.y) + 0.5f), d.width, d.height);
      } else {
        // Through single-precision normalised coordinates.
        const F32 uLeft = (F32(d.x) + 0.5f) / scaleW, vTop = (F32(d.y) + 0.5f) / scaleH;
        const F32 uSize = F32(d.width) / scaleW, vSize = F32(d.height) / scaleH;
        src = RectI(truncI(uLeft * scaleW), truncI(vTop * scaleH), truncI(uSize * scaleW),
                    truncI(vSize * scaleH));
      }
      if (mRecorder)
        mRecorder->push_back(SGlyphQuad{c, dst, src});
      if (page && dst.extent.x > 0 && dst.extent.y > 0)
        mBatch->add(dst, src);
    }
    penX += F32(d.xadvance) * advanceScale;
    if (c == kBlank)
      penX += blankExtra;
    if (pos < count) {
      const S32 following = GetTextChar(text, pos, &next);
      if (const S32 amount = pairAmount(found, following))
        penX += F32(amount) * S;
      c = following;
    }
  }
}
