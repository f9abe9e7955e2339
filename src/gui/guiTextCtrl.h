// The one-line text control and the base of every captioned control. Its display text comes
// from script ("text", `setText`), from the language table (a string id held in the console
// variable that "textID" names) or from the bound console variable, which it follows every frame
// (a change of letter case alone, or an empty value, is not followed).
//
// The display text is at most kMaxTextBytes bytes of UTF-8, always terminated; every way of
// setting it cuts there, and a cut never splits a UTF-8 sequence (the partial sequence is
// dropped, so the text stays well-formed for the font's conversion). Reading the "text" field
// returns the display text; writing it sets the display text and keeps the value as the text the
// control shows again after an editor apply.
//
// The font is a counted handle on the profile's font, taken at wake and on every `setText`,
// dropped at sleep and destruction.
//
// Main thread only.
#ifndef KALVO_GUI_GUITEXTCTRL_H
#define KALVO_GUI_GUITEXTCTRL_H

#include "core/resManager.h"
#include "gui/guiControl.h"

class GFont;

// Copies at most `maxBytes` bytes of `src` into `dst` (which holds maxBytes + 1) and
// terminates it; when the cut falls inside a UTF-8 sequence the whole partial sequence is left
// out. Returns the number of bytes copied.
U32 guiCopyTextCut(char* dst, const char* src, U32 maxBytes);

// The string id held in the console variable `variableName` (read with -1 as the default);
// false, with *id untouched, for a null or empty name and for -1.
bool guiTextIdOf(const char* variableName, S32* id);

// The bitmap modulation set to a profile colour (each channel / 255).
void guiSetModulation(const ColorI& color);

class GuiTextCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum : U32 { kMaxTextBytes = 1024 };

  GuiTextCtrl();
  ~GuiTextCtrl() override;
  DECLARE_CONOBJECT(GuiTextCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  const char* getScriptValue() override;
  void setScriptValue(const char* value) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  // A null text keeps the display text but still re-sizes, stores the variable and redraws;
  // without a profile (not yet added) nothing happens.
  virtual void setText(const char* text);
  // The language string `id` of the control's table, when there is one.
  virtual void setTextID(S32 id);
  // The id read from the console variable `variableName`; unset, empty or -1 change nothing.
  virtual void setTextID(const char* variableName);

  const char* getText() const { return mText; }
  StringTableEntry getTextIDName() const { return mTextIDName; }
  S32 getMaxLength() const { return mMaxLength; }

protected:
  // The profile's auto-size rules applied to the display text (font height + 4 for height).
  void autoSize();

  StringTableEntry mInitialText;
  StringTableEntry mTextIDName;
  S32 mMaxLength = kMaxTextBytes;
  char mText[kMaxTextBytes + 1];
  Resource<GFont> mFont;

private:
  static bool setTextField(void* obj, const char* data);
  static const char* getTextField(void* obj, const char* data);
};

#endif
