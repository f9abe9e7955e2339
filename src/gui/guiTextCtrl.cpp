// The text control: fields, the three ways of setting the text, following the console variable,
// auto-size and drawing.
#include "gui/guiTextCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "platform/platform.h"

// Shows one line of text and keeps it in step with a bound console variable. Field writes, string
// ids, script calls and the variable lead to setText, which cuts the text into mText, takes the
// font, sizes the control, writes the result back to the variable and asks for a redraw.
// onPreRender carries changes the other way; since setText has made both equal, it acts once per
// change rather than every frame.
IMPLEMENT_CONOBJECT(GuiTextCtrl);

void guiSetModulation(const ColorI& c) {
  dglSetBitmapModulation(
      ColorF{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f});
}

U32 guiCopyTextCut(char* dst, const char* src, U32 maxBytes) {
  U32 n = 0;
  while (n < maxBytes && src[n])
    n++;
  // A text of exactly maxBytes has its terminator at src[n] and is kept whole. With the bytes 61
  // C3 A9 and a limit of 2, src[2] is a continuation byte, the search stops at C3 and only 61 is
  // copied.
  if (n == maxBytes && n > 0 && (U8(src[n]) & 0xC0) == 0x80) {
    // src[n], the first byte left out, continues a sequence that started at most three bytes
    // before: that sequence is left out whole. Longer runs are malformed already and are cut
    // where they stand.
    U32 lead = n - 1;
    while (lead > 0 && n - lead < 3 && (U8(src[lead]) & 0xC0) == 0x80)
      lead--;
    if (U8(src[lead]) >= 0xC0)
      n = lead;
  }
  memmove(dst, src, n);  // src may be dst itself
  dst[n] = 0;
  return n;
}

bool guiTextIdOf(const char* variableName, S32* id) {
  if (!variableName || !variableName[0])
    return false;
  const S32 value = Con::getIntVariable(variableName, -1);
  if (value == -1)
    return false;
  *id = value;
  return true;
}

GuiTextCtrl::GuiTextCtrl() {
  mInitialText = StringTable->insert("");
  mTextIDName = StringTable->insert("");
  mText[0] = 0;
}

GuiTextCtrl::~GuiTextCtrl() { mFont.unlock(); }

bool GuiTextCtrl::setTextField(void* obj, const char* data) {
  // Before the control has a profile setText does nothing; the value then reaches mText through
  // mInitialText in onAdd.
  static_cast<GuiTextCtrl*>(obj)->setText(data);
  return true;  // also stored as the initial text
}

const char* GuiTextCtrl::getTextField(void* obj, const char*) {
  return static_cast<GuiTextCtrl*>(obj)->mText;
}

void GuiTextCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiTextCtrl C;
  addProtectedField("text", TypeCaseString, Offset(mInitialText, C), &setTextField, &getTextField);
  addField("textID", TypeString, Offset(mTextIDName, C));
  addField("maxLength", TypeS32, Offset(mMaxLength, C));
}

bool GuiTextCtrl::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Copied directly rather than through setText, so this step neither resizes the control nor
  // writes the bound variable.
  guiCopyTextCut(mText, mInitialText ? mInitialText : "", kMaxTextBytes);
  return true;
}

void GuiTextCtrl::inspectPostApply() {
  Parent::inspectPostApply();
  if (mTextIDName && mTextIDName[0])
    setTextID(mTextIDName);
  else
    setText(mInitialText);
}

bool GuiTextCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  mFont = mProfile->mFont;
  if (mTextIDName && mTextIDName[0])
    setTextID(mTextIDName);
  // If a string id was resolved above, setText has already written that string to the bound
  // variable, and it is read back here. Unlike in onPreRender, an empty value is taken and clears
  // the text.
  if (mConsoleVariable && mConsoleVariable[0]) {
    const char* value = Con::getVariable(mConsoleVariable);
    if (!value)
      value = "";
    // maxLength bounds only the value taken at wake; negative lengths take nothing.
    const U32 limit = mMaxLength < 0 ? 0 : mMaxLength > S32(kMaxTextBytes) ? kMaxTextBytes
                                                                             : U32(mMaxLength);
    // The limit counts bytes: a maxLength of 5 turns "abcdefg" into "abcde", and setText then
    // writes the cut text back to the variable.
    if (strlen(value) > limit) {
      char cut[kMaxTextBytes + 1];
      guiCopyTextCut(cut, value, limit);
      setScriptValue(cut);
    } else {
      setScriptValue(value);
    }
  }
  autoSize();
  return true;
}

void GuiTextCtrl::onSleep() {
  mFont.unlock();
  Parent::onSleep();
}

void GuiTextCtrl::autoSize() {
  if (!mProfile || mFont.isNull() || (!mProfile->mAutoSizeWidth && !mProfile->mAutoSizeHeight))
    return;
  GFont* font = mFont;
  Point2I ext = mBounds.extent;
  if (mProfile->mAutoSizeWidth)
    ext.x = S32(font->getStrWidth(mText));
  if (mProfile->mAutoSizeHeight)
    ext.y = S32(font->getHeight()) + 4;
  resize(mBounds.point, ext);
}

void GuiTextCtrl::setText(const char* text) {
  if (!mProfile)
    return;
  if (text)
    guiCopyTextCut(mText, text, kMaxTextBytes);
  // Holding a reference loads the profile's font while a control that sleeps sets its text.
  GuiControlProfile* profile = mProfile;
  profile->incRefCount();
  mFont = profile->mFont;
  autoSize();
  setVariable(mText);
  setUpdate();
  // Released through the local pointer, so the count goes back to the profile it was taken on even
  // if mProfile changed in between.
  profile->decRefCount();
}

void GuiTextCtrl::setTextID(const char* variableName) {
  S32 id;
  if (!guiTextIdOf(variableName, &id))
    return;
  // The name is kept only once it yields an id, so a failed call leaves the earlier name in place.
  mTextIDName = StringTable->insert(variableName);
  setTextID(id);
}

void GuiTextCtrl::setTextID(S32 id) {
  if (const char* s = getGUIString(id))
    setText(s);
}

void GuiTextCtrl::onPreRender() {
  Parent::onPreRender();
  const char* value = getVariable();
  if (value && value[0] && dStricmp(value, mText) != 0)
    setText(value);
}

void GuiTextCtrl::onRender(Point2I offset, const RectI& updateRect) {
  guiSetModulation(mProfile->mFontColors[0]);
  renderJustifiedText(offset, mBounds.extent, mText);
  renderChildControls(offset, updateRect);
}

const char* GuiTextCtrl::getScriptValue() { return mText; }
void GuiTextCtrl::setScriptValue(const char* value) { setText(value); }

ConsoleMethod(GuiTextCtrl, setText, void, 3, 3, "") { object->setText(argv[2]); }
ConsoleMethod(GuiTextCtrl, setTextID, void, 3, 3, "") { object->setTextID(argv[2]); }
// Leaves mTextIDName alone: at the next wake a name set earlier supplies the text again if its
// variable holds an id.
ConsoleMethod(GuiTextCtrl, setTextIDNumber, void, 3, 3, "") { object->setTextID(dAtoi(argv[2])); }
