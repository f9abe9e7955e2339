// `GuiBitmapTextExtCtrl`: a text control whose text is drawn with a bitmap font (fontLoader.h)
// instead of the profile's font: decoded (one byte per character or UTF-8), kerned, wrapped word
// by word into the control's box, aligned, drawn in a colour that can fade to a target, revealed
// byte by byte like a typewriter, and scrolled by lines with two other controls as up and down
// arrows.
//
// Units: every font number (advance, offsets, sizes, kerning, line height) is in unscaled
// pixels and is multiplied by the effective scale S = `scale` x the control's text scale.
// `charSpacing` multiplies every advance (not kerning); `lineSpacing` the height between lines.
// Colours are floats 0..1; the fade speed is progress per second of frame time; the reveal is
// in bytes per second.
//
// The box is the control's rectangle inset by its `MinExtent` on every side. The font and its
// page texture (kind 0, clamped) are taken at wake; a control that kept its texture over a sleep
// keeps it. Without a page texture only the children are drawn.
//
// Height: when the profile's `autoSizeHeight` is set, `setText` and `setTextID` (and a wake that
// found a font) fit the height to the wrapped lines: the laid-out height H at the box width (at
// least one line: an empty text keeps one) plus 2 x MinExtent.y.
//
// Scroll state (first line, last first line, more lines) is 8 bits wide and written by each
// drawing; the arrows are weak references that empty when the arrow control is deleted.
//
// Main thread only.
#ifndef KALVO_GUI_GUIBITMAPTEXTEXTCTRL_H
#define KALVO_GUI_GUIBITMAPTEXTEXTCTRL_H

#include "console/consoleTypes.h"
#include "core/stream.h"  // ColorF
#include "core/tVector.h"
#include "graphics/textureHandle.h"
#include "gui/fontLoader.h"
#include "gui/guiTextCtrl.h"

// How the bytes of the text become character codes.
enum EFontTextEncoding : S32 {
  kFontTextSingleByte = 0,  // every byte is one code 0 .. 255
  kFontTextUTF8 = 1,
  kFontTextEncoding2 = 2,  // no decoding of its own: one byte per character, like 0
};

// The alignments: 0 "left", 1 "center", 2 "right", 3 "justify", 4 "middle".
extern const EnumTable gAlignTable;

class GuiBitmapTextExtCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  enum Align : S32 { AlignLeft = 0, AlignCenter, AlignRight, AlignJustify, AlignMiddle };

  // One laid-out line of a drawing.
  struct sWriteLine {
    F32 x;              // screen x of the pen at the start of the line
    const char* text;   // first byte of the line
    S32 length;         // bytes of the line
    F32 blankExtra;     // extra advance after each blank (justified wrapped lines), else 0
  };

  // One glyph as drawn, for tests and fuzzing (see setGlyphRecorder).
  struct SGlyphQuad {
    S32 code;  // the decoded code (-1 for an invalid UTF-8 sequence)
    RectI dst;
    RectI src;
  };

  GuiBitmapTextExtCtrl();
  ~GuiBitmapTextExtCtrl() override;
  DECLARE_CONOBJECT(GuiBitmapTextExtCtrl);
  static void initPersistFields();

  bool onWake() override;
  void onSleep() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  void setText(const char* text) override;
  void setTextID(S32 id) override;
  void setTextID(const char* variableName) override;

  void setEncoding(EFontTextEncoding encoding) { mEncoding = encoding; }
  EFontTextEncoding getEncoding() const { return mEncoding; }

  void setColor(F32 r, F32 g, F32 b, F32 a);
  void setColorTarget(F32 r, F32 g, F32 b, F32 a, F32 speed);
  bool isFadingtoColor() const { return mFading; }
  const ColorF& getColor() const { return mColor; }
  void setAppearanceVelocity(F32 v) {
    mAppearanceVelocity = v;
    mRevealed = 0.0f;
  }
  bool itAppears() const { return mAppearanceVelocity != 0.0f; }
  F32 getRevealed() const { return mRevealed; }
  void setUpArrow(GuiControl* arrow) { mUpArrow = arrow; }
  void setDownArrow(GuiControl* arrow) { mDownArrow = arrow; }
  GuiControl* getUpArrow() const { return mUpArrow; }
  GuiControl* getDownArrow() const { return mDownArrow; }

  void addDrawFromLine();
  void delDrawFromLine();
  void drawFromBegin();
  bool canDelLine() const { return mFirstLine != 0; }
  bool canAddLine() const { return mMoreLines && mFirstLine != mLastFirstLine; }
  U8 getFirstLine() const { return mFirstLine; }
  U8 getLastFirstLine() const { return mLastFirstLine; }
  bool hasMoreLines() const { return mMoreLines; }

  F32 getScale() const { return mScale; }
  void setScale(F32 scale) { mScale = scale; }
  void setCharSpacing(F32 v) { mCharSpacing = v; }
  void setLineSpacing(F32 v) { mLineSpacing = v; }
  void setAlign(S32 align) { mAlign = align; }
  // The font used from now on (tests and benches; scripts name it in `font`, read at wake).
  void setFontData(TFontData* font) { mFontData = font; }
  TFontData* getFontData() const { return mFontData; }
  bool hasPageTexture() const { return mPageTexture.isValid(); }
  // The page texture used from now on (benches; the control loads its font's page at wake).
  void setPageTexture(const TextureHandle& page) { mPageTexture = page; }

  F32 GetHeight() const;
  // scale = h / line height; a font of line height 0 (or none) keeps the scale.
  void SetHeight(F32 h);
  F32 GetTopOffset() const;
  F32 GetBottomOffset() const;
  static S32 GetTextLength(const char* text);

  // ---- Layout and drawing (guiBitmapTextLayout.cpp) ---------------------------------------------
  // Code of the UTF-8 sequence at p and its length; -1 for an invalid sequence (length then
  // not written). Reads no byte after the first one that does not continue the sequence, so a
  // terminated text is never read past its zero.
  static S32 Decode_UTF8(const char* p, U32* length);
  S32 GetTextChar(const char* text, S32 pos, S32* next) const;
  S32 FindTextChar(const char* text, S32 start, S32 end, S32 code) const;
  const SCharDescr* GetChar(S32 code) const;
  F32 AdjustForKerningPairs(S32 first, S32 second) const;
  // Width of the first `count` bytes (all of the text when count <= 0).
  F32 GetTextWidth(const char* text, S32 count) const;
  // Lays out and draws the first `count` bytes of `text` (terminated) into the box.
  void WriteBox(F32 x, F32 y, F32 width, F32 height, const char* text, S32 count, U32 align);
  void InternalWrite(F32 x, F32 y, const char* text, S32 count, F32 blankExtra);
  // The height H of the line breaking of `text` at box width `width` (nothing drawn).
  F32 MeasureBoxHeight(F32 width, const char* text, S32 count);

  // While set, every glyph drawn is also appended to *out (null stops it).
  void setGlyphRecorder(Vector<SGlyphQuad>* out) { mRecorder = out; }
  // The lines of the last layout.
  const Vector<sWriteLine>& getLines() const { return mLines; }

private:
  F32 effectiveScale() const { return mScale * getTextScale(); }
  // Breaks the first `count` bytes into mLines for a box at x of width w; returns H.
  F32 breakLines(F32 x, F32 w, const char* text, S32 count, U32 align);
  // Fits the height to the wrapped text when the profile auto-sizes its height.
  void fitHeight();
  void loadFont();

  StringTableEntry mFontName;
  TFontData* mFontData = nullptr;
  SimObjectPtr<GuiControl> mUpArrow;
  SimObjectPtr<GuiControl> mDownArrow;
  F32 mScale = 1.0f;
  bool mFading = false;
  ColorF mColor{1.0f, 1.0f, 1.0f, 1.0f};
  ColorF mTargetColor{1.0f, 1.0f, 1.0f, 1.0f};
  F32 mFadeSpeed = 0.0f;
  F32 mFadeProgress = 0.0f;
  F32 mAppearanceVelocity = 0.0f;
  F32 mRevealed = 0.0f;
  S32 mAlign = AlignLeft;
  U8 mFirstLine = 0;
  U8 mLastFirstLine = 0;
  bool mMoreLines = false;
  F32 mCharSpacing = 1.0f;
  F32 mLineSpacing = 1.0f;
  EFontTextEncoding mEncoding = kFontTextUTF8;
  TextureHandle mPageTexture;

  // The line list of a layout, kept between frames so that drawing allocates nothing once it
  // has grown to the longest text.
  Vector<sWriteLine> mLines;
  Vector<SGlyphQuad>* mRecorder = nullptr;
  bool mInFit = false;
  // The glyph quads of the drawing in progress (guiBitmapTextLayout.cpp).
  class GlyphBatch;
  GlyphBatch* mBatch = nullptr;
};

#endif
