// The console view, its command line and the expression view.
#include "gui/tools/guiConsole.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "core/unicode.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(GuiConsole);
IMPLEMENT_CONOBJECT(GuiConsoleEditCtrl);
IMPLEMENT_CONOBJECT(GuiConsoleTextCtrl);

namespace {

enum : U8 { kKeyTab = 2, kKeyPageDown = 11, kKeyPageUp = 12, kModShift = 0x03 };

// Maps 0 to 255 onto 0.0 to 1.0, the form the modulation call is given here.
inline ColorF toColorF(const ColorI& c) {
  return ColorF{c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
}

// Holds the console log locked for one scope: every path out of it unlocks.
class LogLock {
public:
  // The entry pointer and count are to be used only while this object lives, since the log may
  // change once it is unlocked.
  LogLock() { Con::getLockLog(mEntries, mCount); }
  ~LogLock() { Con::unlockLog(); }
  // A copy would unlock the log a second time when it was destroyed.
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
  ConsoleLogEntry* entries() const { return mEntries; }
  U32 count() const { return mCount; }

private:
  ConsoleLogEntry* mEntries = nullptr;
  U32 mCount = 0;
};

}  // namespace

// ---- GuiConsole ----------------------------------------------------------------------------------

GuiConsole::GuiConsole() {
  mBounds.extent.set(1, 1);
  mCellSize.set(1, 1);
  // No rows and a one-pixel cell until onPreRender has measured the log.
  mSize.set(1, 0);
}

GuiConsole::~GuiConsole() = default;

bool GuiConsole::onWake() {
  if (!Parent::onWake())
    return false;
  mLogFont = mProfile->mFont;
  return true;
}

// Measures entries start to end, both included, taking the log lock itself. An empty or impossible
// range, or a missing font, gives 0.
S32 GuiConsole::getMaxWidth(S32 start, S32 end) {
  LogLock log;
  GFont* font = mLogFont;
  if (start < 0 || end >= S32(log.count()) || start > end || !font)
    return 0;
  S32 widest = 0;
  for (S32 i = start; i <= end; i++) {
    const S32 w = S32(font->getStrWidth(log.entries()[i].mString));
    if (w > widest)
      widest = w;
  }
  // Three pixels on each side; onRenderCell starts its text at the same 3.
  return widest + 6;
}

// Fits the control to the log whenever the number of rows it has room for differs from the entry
// count. With 16-pixel rows and 10 entries the height becomes 160, so the next call finds 10 rows
// and returns early.
void GuiConsole::onPreRender() {
  const S32 shown = mCellSize.y > 0 ? mBounds.extent.y / mCellSize.y : 0;
  S32 count;
  {
    // Held only for the count, and dropped before getMaxWidth takes the lock again.
    LogLock log;
    count = S32(log.count());
  }
  if (count == shown)
    return;
  GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(getParent());
  // Asked before the resize, which changes where the bottom is.
  const bool atBottom = scroll && scroll->isScrolledToBottom();
  // Only entries past the rows already fitted are measured. If the log has shrunk, start lies
  // beyond end, the result is 0 and the old width stays.
  const S32 w = getMaxWidth(shown, count - 1);
  GFont* font = mLogFont;
  // The width only grows. The row height is set along with it, which replaces the initial
  // one-pixel cell.
  if (w > mCellSize.x && font)
    mCellSize.set(w, S32(font->getHeight()));
  mSize.set(1, count);
  // Multiplied in 64 bits and capped below, so a very long log cannot overflow the 32-bit height.
  const S64 height = S64(mCellSize.y) * count;
  resize(mBounds.point, Point2I(mCellSize.x, S32(height > 0x7FFFFFFF ? 0x7FFFFFFF : height)));
  if (atBottom)
    scrollCellVisible(Point2I(0, count - 1));
}

void GuiConsole::onRenderCell(Point2I offset, Point2I cell, bool, bool) {
  // Locked for the whole draw, because the entry and its string are read straight from the log.
  LogLock log;
  GFont* font = mLogFont;
  if (cell.y < 0 || cell.y >= S32(log.count()) || !font)
    return;
  const ConsoleLogEntry& entry = log.entries()[cell.y];
  switch (entry.mLevel) {
  case ConsoleLogEntry::Normal: dglSetBitmapModulation(toColorF(mProfile->mFontColors[0])); break;
  case ConsoleLogEntry::Warning: dglSetBitmapModulation(toColorF(mProfile->mFontColors[1])); break;
  case ConsoleLogEntry::Error: dglSetBitmapModulation(toColorF(mProfile->mFontColors[2])); break;
  default: break;
  }
  dglDrawText(font, Point2I(offset.x + 3, offset.y), entry.mString, mProfile->mFontColors, 9);
}

// ---- GuiConsoleEditCtrl --------------------------------------------------------------------------

GuiConsoleEditCtrl::GuiConsoleEditCtrl() { mSinkAllKeyEvents = true; }

GuiConsoleEditCtrl::~GuiConsoleEditCtrl() = default;

void GuiConsoleEditCtrl::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("useSiblingScroller", TypeBool, Offset(mUseSiblingScroller, GuiConsoleEditCtrl));
  endGroup("Misc");
}

// Turns the edit text into UTF-8, lets the console complete it in place, and converts the cursor
// both ways, since the console counts bytes and the edit counts units. In "aé" the end is unit 2
// but byte 3.
void GuiConsoleEditCtrl::completeName(bool shift) {
  // An edit text that does not fit the scratch buffer with its terminator is left alone.
  const U32 units = mEditText.length();
  FrameTemp<char> buffer(kCompletionBytes);
  U32 bytes = 0;
  U32 cursorBytes = 0;
  const U16* text = mEditText.getPtr();
  for (U32 i = 0; i < units; i++) {
    if (i == mCursorPos)
      cursorBytes = bytes;
    char encoded[4];
    const U32 n = oneUTF32toUTF8(text[i], encoded);
    if (bytes + n > kCompletionBytes - 1)
      return;
    dMemcpy(~buffer + bytes, encoded, n);
    bytes += n;
  }
  // The loop never reaches a cursor standing after the last unit, so that case is set here.
  if (mCursorPos >= units)
    cursorBytes = bytes;
  (~buffer)[bytes] = 0;
  // The console's argument is the direction: forward unless a shift key is held.
  const U32 newCursor = Con::tabComplete(~buffer, cursorBytes, kCompletionBytes, !shift);
  // The cursor comes back as a byte position; the edit counts characters.
  U32 cursorUnits = 0;
  for (U32 b = 0; b < newCursor && (~buffer)[b]; b++)
    if ((U8((~buffer)[b]) & 0xC0) != 0x80)
      cursorUnits++;
  setText(~buffer);
  setCursorPos(S32(cursorUnits));
}

// Tab completes the name. The page keys go to a scroll control found under the same parent, so the
// log can be scrolled while typing. Everything else is left to the parent class.
bool GuiConsoleEditCtrl::onKeyDown(const GuiEvent& event) {
  setUpdate();
  if (event.keyCode == kKeyTab) {
    completeName((event.modifier & kModShift) != 0);
    return true;
  }
  if ((event.keyCode == kKeyPageDown || event.keyCode == kKeyPageUp) && mUseSiblingScroller) {
    if (!mSiblingScroller.isNull())
      return mSiblingScroller->onKeyDown(event);
    if (GuiControl* parent = getParent()) {
      SimSetIterator walk(parent);
      for (SimObject* o = *walk; o; o = ++walk) {
        // The parent itself is passed over, so a scroll control that contains this one is not
        // chosen.
        if (o == parent)
          continue;
        if (GuiScrollCtrl* scroll = dynamic_cast<GuiScrollCtrl*>(o)) {
          // Remembered, so later page keys skip the search.
          mSiblingScroller = scroll;
          return scroll->onKeyDown(event);
        }
      }
    }
    // The search found nothing, so it is switched off and later page keys go directly to the
    // parent class until the field is set again.
    mUseSiblingScroller = false;
  }
  return Parent::onKeyDown(event);
}

// ---- GuiConsoleTextCtrl --------------------------------------------------------------------------

GuiConsoleTextCtrl::GuiConsoleTextCtrl() = default;
GuiConsoleTextCtrl::~GuiConsoleTextCtrl() = default;

void GuiConsoleTextCtrl::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("expression", TypeCaseString, Offset(mConsoleExpression, GuiConsoleTextCtrl));
  endGroup("Misc");
}

bool GuiConsoleTextCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  mFont = mProfile->mFont;
  return true;
}

void GuiConsoleTextCtrl::onSleep() {
  Parent::onSleep();
  // Lets go of the font while asleep; onWake takes it from the profile again.
  mFont.unlock();
}

void GuiConsoleTextCtrl::setText(const char* text) {
  // The string table keeps its own copy, so the caller's text need not outlive this call.
  mConsoleExpression = text ? StringTable->insert(text) : nullptr;
  if (mProfile) {
    // The reference keeps the profile's font loaded while it is taken again.
    mProfile->incRefCount();
    mFont = mProfile->mFont;
    mProfile->decRefCount();
  }
  setUpdate();
}

const char* GuiConsoleTextCtrl::getScriptValue() {
  return mConsoleExpression ? mConsoleExpression : "";
}
void GuiConsoleTextCtrl::setScriptValue(const char* value) { setText(value); }

// Fits the control to the text on the axes the profile allows, with 2 pixels on each side to match
// the left margin in onRender.
void GuiConsoleTextCtrl::calcResize() {
  GFont* font = mFont;
  if (!mHasResult || !font || !mProfile)
    return;
  const S32 textWidth = S32(font->getStrWidth(mResult.address()));
  const S32 fontHeight = S32(font->getHeight());
  Point2I extent = mBounds.extent;
  if (mProfile->mAutoSizeWidth)
    extent.x = textWidth + 4;
  if (mProfile->mAutoSizeHeight)
    extent.y = fontHeight + 4;
  // This runs before every draw, so an unchanged size must not cause another resize.
  if (extent != mBounds.extent)
    resize(mBounds.point, extent);
}

// Evaluates the expression anew before each draw, so its side effects repeat as well. $temp is a
// global that any script using the same name will find overwritten.
void GuiConsoleTextCtrl::onPreRender() {
  if (mConsoleExpression) {
    // The console's evaluation of a statement returns "", so the value the statement assigned
    // is what is shown; $temp is emptied first, so an expression that does not compile shows
    // "" rather than the last frame's value.
    Con::setVariable("$temp", "");
    // An expression such as 1 + 2 is run as "$temp = 1 + 2;", and the value is then read from the
    // variable.
    const char* result = Con::evaluatef("$temp = %s;", mConsoleExpression);
    if (!result || !*result)
      result = Con::getVariable("$temp");
    // Copied: the console's return space is reused by the next evaluation.
    const U32 length = result ? U32(dStrlen(result)) : 0;
    // One extra byte for the terminator, so an empty result still yields a valid string.
    mResult.setSize(length + 1);
    if (length)
      dMemcpy(mResult.address(), result, length);
    mResult[length] = 0;
    mHasResult = true;
  }
  calcResize();
}

void GuiConsoleTextCtrl::onRender(Point2I offset, const RectI& updateRect) {
  const RectI box(offset, mBounds.extent);
  dglDrawRectFill(box, ColorI{255, 255, 255, 255});
  dglDrawRect(box, ColorI{0, 0, 0, 0});
  GFont* font = mFont;
  if (mHasResult && font && mProfile) {
    const S32 textWidth = S32(font->getStrWidth(mResult.address()));
    S32 x = 2;
    // Alignment 1 is right and 2 is centred. For a control 200 wide and text 60 wide, x is 138 or
    // 70.
    if (mProfile->mAlignment == 1)
      x = mBounds.extent.x - textWidth - 2;
    else if (mProfile->mAlignment == 2)
      x = (mBounds.extent.x - textWidth) / 2;
    dglSetBitmapModulation(toColorF(mProfile->mFontColors[0]));
    dglDrawText(font, localToGlobalCoord(Point2I(x, 0)), mResult.address(),
                mProfile->mFontColors, 9);
  }
  // Children come last so that they lie over the background and the text.
  renderChildControls(offset, updateRect);
}
