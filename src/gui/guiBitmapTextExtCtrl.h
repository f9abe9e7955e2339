// `GuiBitmapTextExtCtrl`: a text control that wraps its text to its width and fits its height to
// the wrapped lines (one font line per line; an empty text keeps one line), drawn in the
// profile's font and first font colour, each line aligned by the profile (left, right, centre).
//
// Encodings: the text is UTF-8 by default; `SingleByte` takes every byte as one character code
// (ISO 8859-1), as the console's message tables are. Wrapping goes by bytes (whitespace cuts, a
// newline ends its line), so it is exact for single-byte text.
//
// The height follows the text only while the profile's font is loaded (the control is awake);
// without a font the text is kept and the extent is left alone.
//
// This is the narrowest form the platform message boxes need: no bitmap-font sheets yet.
//
// Main thread only.
#ifndef KALVO_GUI_GUIBITMAPTEXTEXTCTRL_H
#define KALVO_GUI_GUIBITMAPTEXTEXTCTRL_H

#include "core/tVector.h"
#include "gui/guiControl.h"

class GuiBitmapTextExtCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum Encoding { UTF8 = 0, SingleByte = 1 };

  GuiBitmapTextExtCtrl();
  DECLARE_CONOBJECT(GuiBitmapTextExtCtrl);
  static void initPersistFields();

  bool onWake() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
  const char* getScriptValue() override { return getText(); }
  void setScriptValue(const char* value) override { setText(value); }

  // Any value other than SingleByte is UTF-8.
  void setEncoding(S32 encoding);
  S32 getEncoding() const { return mEncoding; }
  // Takes the text (null is empty), wraps it to the width and fits the height.
  void setText(const char* text);
  const char* getText() const { return mText; }
  U32 getLineCount() const { return mLineStarts.size(); }

private:
  // Re-wraps the text to the current width and, with `fitHeight`, sets the height to the lines.
  void layout(bool fitHeight);

  StringTableEntry mText;
  S32 mEncoding = UTF8;
  Vector<U32> mLineStarts;
  Vector<U32> mLineLengths;
  bool mInLayout = false;
};

#endif
