// The rich text control's life cycle, text operations, markup stripping and script methods; the
// layout is guiMLTextLayout.cpp, drawing and the pointer guiMLTextRender.cpp.
#include "gui/guiMLTextCtrl.h"

#include <string.h>

#include "console/console.h"
#include "platform/platform.h"
#include "console/consoleTypes.h"
#include "core/unicode.h"
#include "gui/containers/guiScrollCtrl.h"
#include "sound/audio.h"

// Keeps the text of a rich text control, edits it by character position and strips markup from
// strings for scripts. Changes to the text do not lay it out directly: they set mDirty, and the
// next onPreRender runs reflow. The layout's lists and its fonts and bitmaps are held in two
// separate chunkers, both released on sleep, so waking marks the control dirty again. Limits are
// checked as text comes in, with UTF-8 outside and 16-bit units in the buffer.
IMPLEMENT_CONOBJECT(GuiMLTextCtrl);

GuiMLTextCtrl::GuiMLTextCtrl() {
  mActive = true;
  mInitialText = StringTable->insert("", true);
  // The sound may not exist, so insertChars tests the pointer before playing it.
  Sim::findObject("InputDeniedSound", mDeniedSound);
}

// onSleep may have released everything already; a second run finds empty lists and does no harm.
GuiMLTextCtrl::~GuiMLTextCtrl() { freeResources(); }

void GuiMLTextCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiMLTextCtrl C;
  addField("lineSpacing", TypeS32, Offset(mLineSpacing, C));
  addField("allowColorChars", TypeBool, Offset(mAllowColorChars, C));
  addField("maxChars", TypeS32, Offset(mMaxBufferSize, C));
  addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, C));
  // Fills mInitialText, not the buffer; onAdd and inspectPostApply copy it over.
  addField("text", TypeCaseString, Offset(mInitialText, C));
}

// For a replaced or extended text: the old cursor and selection may point past the new end, so
// they are reset before the next layout.
void GuiMLTextCtrl::markTextChanged() {
  mCursorPosition = 0;
  clearSelection();
  mDirty = true;
  scrollToTop();
}

bool GuiMLTextCtrl::onAdd() {
  if (!Parent::onAdd())
    return false;
  // Text that was set before the object was registered takes precedence over the field.
  if (mTextBuffer.length() == 0 && mInitialText && mInitialText[0])
    setText(mInitialText, U32(strlen(mInitialText)));
  return true;
}

void GuiMLTextCtrl::inspectPostApply() {
  Parent::inspectPostApply();
  // Unlike onAdd this replaces whatever the buffer holds, but an empty field leaves the buffer as
  // it is.
  if (mInitialText && mInitialText[0])
    setText(mInitialText, U32(strlen(mInitialText)));
}

void GuiMLTextCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  Parent::resize(newPosition, newExtent);
}

void GuiMLTextCtrl::parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) {
  Parent::parentResized(oldParentExtent, newParentExtent);
  mDirty = true;
}

bool GuiMLTextCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  mDirty = true;
  return true;
}

void GuiMLTextCtrl::onSleep() {
  freeResources();
  Parent::onSleep();
}

void GuiMLTextCtrl::onPreRender() {
  // The base's step (and its script hook) is not run for this control.
  if (mDirty)
    reflow();
}

// The pointers are cleared along with the chunker, as they would otherwise lead into released
// memory. Fonts and bitmaps stay loaded.
void GuiMLTextCtrl::freeLineBuffers() {
  mViewChunker.reset();
  mLineList = nullptr;
  mBitmapList = nullptr;
  mTagList = nullptr;
  mHitURL = nullptr;
}

// Resetting a chunker runs no destructors, so the font and texture references are destroyed by
// hand first, while the list nodes still exist. Skipping this would leave their reference counts
// too high.
void GuiMLTextCtrl::freeResources() {
  for (Font* f = mFontList; f; f = f->next)
    f->fontRes.~Resource<GFont>();
  for (Bitmap* b = mBitmapRefList; b; b = b->next)
    b->bitmapHandle.~TextureHandle();
  mFontList = nullptr;
  mBitmapRefList = nullptr;
  freeLineBuffers();
  mResourceChunker.reset();
  mDirty = true;
}

// ---- Text ----------------------------------------------------------------------------------

namespace {

// The first `bytes` bytes of the UTF-8 text (or all of it), cut back to a character boundary so
// that a byte limit never leaves half a character.
StringBuffer leadingBytes(const char* text, U32 bytes) {
  const U32 len = U32(strlen(text));
  U32 n = bytes < len ? bytes : len;
  // Steps back while the first byte left out is a continuation byte. "aé" is three bytes; a limit
  // of 2 would split the "é", so n drops to 1 and only "a" remains. When the whole text fits there
  // is nothing to cut.
  while (n > 0 && n < len && (U8(text[n]) & 0xC0) == 0x80)
    n--;
  char* copy = new char[n + 1];
  memcpy(copy, text, n);
  copy[n] = 0;
  StringBuffer buffer(copy);
  delete[] copy;
  return buffer;
}

}  // namespace

// The limit applies to UTF-8 bytes. A negative maxChars turns into a huge unsigned value and so
// does not limit, while 0 leaves the text empty.
void GuiMLTextCtrl::setText(const char* text, U32 byteCount) {
  if (!text)
    text = "";
  const U32 limit = U32(mMaxBufferSize);
  mTextBuffer = leadingBytes(text, byteCount < limit ? byteCount : limit);
  markTextChanged();
}

// A piece of maxChars bytes or more is dropped whole, not shortened. Without `reformat` nothing is
// marked dirty, so several pieces can be added and laid out once with the last; with it the cursor
// and view return to the top.
void GuiMLTextCtrl::addText(const char* text, U32 byteCount, bool reformat) {
  if (!text || byteCount >= U32(mMaxBufferSize))
    return;
  mTextBuffer.append(leadingBytes(text, byteCount));
  if (reformat)
    markTextChanged();
}

// Returns the bytes written without the terminator, so a result below size - 1 can still mean that
// a wider character did not fit.
U32 GuiMLTextCtrl::getText(char* buffer, U32 size) const {
  if (!buffer || size == 0)
    return 0;
  // Whole characters while they and the terminator fit.
  U32 out = 0;
  const U16* text = mTextBuffer.getPtr();
  for (U32 i = 0; text[i]; i++) {
    char bytes[4];
    const U32 n = oneUTF32toUTF8(text[i], bytes);
    // With size 4 and the text "aé€", "a" and "é" take 3 bytes; "€" needs 3 more plus the
    // terminator, so the copy stops there.
    if (out + n + 1 > size)
      break;
    memcpy(buffer + out, bytes, n);
    out += n;
  }
  buffer[out] = 0;
  return out;
}

const char* GuiMLTextCtrl::getTextContent() {
  if (mTextBuffer.length() == 0)
    return "";
  // A 16-bit unit takes at most 3 bytes in UTF-8, so 5 units need no more than 16 bytes with the
  // terminator.
  const U32 size = mTextBuffer.length() * 3 + 1;
  char* ret = Con::getReturnBuffer(size);
  mTextBuffer.get(ret, size);
  return ret;
}

const char* GuiMLTextCtrl::getScriptValue() { return getTextContent(); }

void GuiMLTextCtrl::setScriptValue(const char* value) {
  setText(value, value ? U32(strlen(value)) : 0);
}

// Returns true when the cursor ends up at a limit through clamping or by landing on the end. In a
// text of 5, position 5 gives true, 4 gives false, and -1 gives true with the cursor at 0.
bool GuiMLTextCtrl::setCursorPosition(S32 position) {
  if (position < 0) {
    mCursorPosition = 0;
    return true;
  }
  if (U32(position) >= mTextBuffer.length()) {
    mCursorPosition = mTextBuffer.length();
    return true;
  }
  mCursorPosition = U32(position);
  return false;
}

void GuiMLTextCtrl::insertChars(const char* text, U32 count, U32 position) {
  if (!text)
    return;
  const U32 length = mTextBuffer.length();
  U32 fit = count;
  // One place is kept free for a terminator. With a maximum of 10, a length of 6 and a count of 5,
  // 12 exceeds 10 and the insertion is cut to 3. A maximum of 0 or less sets no limit here.
  if (mMaxBufferSize > 0 && length + count + 1 > U32(mMaxBufferSize))
    fit = length + 1 < U32(mMaxBufferSize) ? U32(mMaxBufferSize) - length - 1 : 0;
  if (fit == 0) {
    // The sound marks a refused insertion; asking for zero characters stays silent.
    if (count != 0 && mDeniedSound)
      alxPlay(alxCreateSource(mDeniedSound, nullptr));
    return;
  }
  StringBuffer inserted(text);
  if (inserted.length() > fit)
    inserted.cut(fit, inserted.length() - fit);
  // Taken again from the converted text, which may be shorter than the count, so that the cursor
  // moves by what really goes in.
  fit = inserted.length();
  if (position > length)
    position = length;
  mTextBuffer.insert(position, inserted);
  // A cursor exactly at the insertion point moves behind the new text, as it should when typing.
  if (mCursorPosition >= position)
    mCursorPosition += fit;
  mDirty = true;
}

// Removes start up to but not including end. Cutting 2 to 5 moves a cursor at 4 or 5 to 2 and one
// at 8 to 5, while one at 2 or before stays. An end past the text is pulled back to its length.
void GuiMLTextCtrl::deleteChars(U32 start, U32 end) {
  const U32 length = mTextBuffer.length();
  end = end < length ? end : length;
  if (start >= end)
    return;
  mTextBuffer.cut(start, end - start);
  if (mCursorPosition > start && mCursorPosition <= end)
    mCursorPosition = start;
  else if (mCursorPosition > end)
    mCursorPosition -= end - start;
  mDirty = true;
}

void GuiMLTextCtrl::clearSelection() {
  mSelectionActive = false;
  mSelectionStart = 0;
  mSelectionEnd = 0;
}

// ---- Markup stripping ----------------------------------------------------------------------

namespace {

// The length of the field at s (ASCII up to ">", ":", line feed or end; also "," when `comma`),
// or 0 when it is empty or holds a non-ASCII byte; `term` gets the terminator.
U32 stripField(const U8* s, char& term, bool comma = false) {
  U32 i = 0;
  for (; s[i] && s[i] != '>' && s[i] != ':' && s[i] != '\n' && !(comma && s[i] == ','); i++)
    if (s[i] >= 128)
      return 0;
  term = char(s[i]);
  return i;
}

// Ignores case, so "<BR>" matches as well. A text that ends early differs at its terminator, which
// stops the comparison there.
bool startsWith(const U8* s, const char* name) { return dStrnicmp((const char*)s, name, strlen(name)) == 0; }

// The length of the well-formed tag at s (after its "<"), or 0. Every tag the layout accepts,
// so a stripped text can neither load a bitmap nor hide or restyle itself.
U32 stripTagLength(const U8* s) {
  char t;
  U32 n, m;
  // These names include their ">", so a match is already the complete tag.
  static const char* const kBare[] = {"br>", "spush>", "spop>", "sbreak>", "just:left>",
                                      "just:right>", "just:center>", "/a>", "/clip>"};
  for (const char* name : kBare)
    if (startsWith(s, name))
      return U32(strlen(name));
  // Two fields, neither empty: "font:Arial:14>" counts 5 + 5 + 1 + 2 + 1 = 14.
  static const char* const kTwo[] = {"font:", "shadow:"};
  for (const char* name : kTwo) {
    if (!startsWith(s, name))
      continue;
    const U32 a = U32(strlen(name));
    if (!(n = stripField(s + a, t)) || t != ':' || !(m = stripField(s + a + n + 1, t)) || t != '>')
      return 0;
    return a + n + 1 + m + 1;
  }
  static const char* const kOne[] = {"tag:", "color:", "shadowcolor:", "linkcolorhl:",
                                     "linkcolor:", "bitmapk:", "bitmap:", "a:", "lmargin%:",
                                     "lmargin:", "rmargin%:", "rmargin:", "clip:", "div:"};
  for (const char* name : kOne) {
    if (!startsWith(s, name))
      continue;
    const U32 a = U32(strlen(name));
    if (!(n = stripField(s + a, t)) || t != '>')
      return 0;
    // Covers "color:", "shadowcolor:" and "linkcolor:", which need 6 or 8 characters; "color:fff>"
    // is therefore no tag and stays in the text.
    if (strstr(name, "color:") && n != 6 && n != 8)
      return 0;
    return a + n + 1;
  }
  // A list of any length without empty entries: for "tab:10,20>" the position goes from 4 to 7 at
  // the comma and to 10 at the ">", which is returned.
  if (startsWith(s, "tab:")) {
    U32 at = 4;
    for (;;) {
      if (!(n = stripField(s + at, t, true)) || (t != ',' && t != '>'))
        return 0;
      at += n + 1;
      if (t == '>')
        return at;
    }
  }
  return 0;
}

}  // namespace

// The result lies in a console return buffer of 64 bytes, so at most 63 bytes of text come back
// and longer input is cut. Null gives null.
const char* GuiMLTextCtrl::stripControlChars(const char* inString) {
  if (!inString)
    return nullptr;
  constexpr U32 kSize = 64;
  char* ret = Con::getReturnBuffer(kSize);
  const U8* s = reinterpret_cast<const U8*>(inString);
  U32 out = 0;
  while (*s) {
    // Drops line feeds and tabs too, so the result is a single line.
    if (*s < 32) {
      s++;
      continue;
    }
    if (*s == '<') {
      if (const U32 len = stripTagLength(s + 1)) {
        // The length does not count the "<", hence the 1. When no tag is recognised the "<" is
        // copied below like any other character.
        s += len + 1;
        continue;
      }
    }
    // One whole UTF-8 character, or stop when it would not fit.
    U32 n = 1;
    if (*s >= 0xC0)
      while (s[n] && (s[n] & 0xC0) == 0x80 && n < 4)
        n++;
    // The last byte is kept for the terminator: with 62 bytes written, a two-byte character would
    // make 64 and ends the copy.
    if (out + n > kSize - 1)
      break;
    memcpy(ret + out, s, n);
    out += n;
    s += n;
  }
  ret[out] = 0;
  return ret;
}

// ---- Script methods ------------------------------------------------------------------------

ConsoleMethod(GuiMLTextCtrl, setText, void, 3, 3, "(text)") {
  object->setText(argv[2], U32(strlen(argv[2])));
}

ConsoleMethod(GuiMLTextCtrl, getText, const char*, 2, 2, "()") { return object->getTextContent(); }

ConsoleMethod(GuiMLTextCtrl, addText, void, 4, 4, "(text, reformat)") {
  object->addText(argv[2], U32(strlen(argv[2])), dAtob(argv[3]));
}

ConsoleMethod(GuiMLTextCtrl, setCursorPosition, bool, 3, 3, "(position)") {
  return object->setCursorPosition(dAtoi(argv[2]));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTag, void, 3, 3, "(id)") {
  object->scrollToTag(U32(dAtoi(argv[2])));
}

ConsoleMethod(GuiMLTextCtrl, scrollToTop, void, 2, 2, "()") { object->scrollToTop(); }
ConsoleMethod(GuiMLTextCtrl, scrollToBottom, void, 2, 2, "()") { object->scrollToBottom(); }

ConsoleMethod(GuiMLTextCtrl, forceReflow, void, 2, 2, "()") {
  // Sleeping has released the fonts and line lists, and waking requests a new layout by itself.
  if (!object->isAwake())
    Con::errorf("GuiMLTextCtrl::forceReflow can only be called on visible controls.");
  else
    object->reflow();
}

ConsoleMethod(GuiMLTextCtrl, setAlpha, void, 3, 3, "(alpha)") { object->setAlpha(dAtof(argv[2])); }

// A plain function has no object argument, so its text is argv[1], where the methods above start
// at argv[2].
ConsoleFunction(StripMLControlChars, const char*, 2, 2, "(text)") {
  return GuiMLTextCtrl::stripControlChars(argv[1]);
}
