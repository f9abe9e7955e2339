// The text edit control: fields, keys, the pointer, the history, undo, the caret blink and
// drawing of the caret, the selection and the scrolled text.
#include "gui/guiTextEditCtrl.h"

#include <string.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/unicode.h"
#include "graphics/dgl.h"
#include "graphics/gFont.h"
#include "gui/guiButtonBaseCtrl.h"
#include "gui/guiCanvas.h"
#include "gui/guiDefaultControlRender.h"
#include "platform/platform.h"
#include "sound/audio.h"

// Edits one line of 16-bit text and keeps its caret, selection, undo copy and history in step
// while keys, the pointer and script change it. A key enters through onKeyDown, which handles
// navigation and deletion and passes other keys to handleCharacter; typing and deleting save the
// undo state first and report through execConsoleCallback. The pointer code finds a character
// through mTextOffset, which drawText leaves behind, so hit testing depends on the last drawing.
// onPreRender advances the caret blink and the drag scrolling; drawText then scrolls the text
// towards the caret and drops selection indexes that no longer fit.
IMPLEMENT_CONOBJECT(GuiTextEditCtrl);

// Counts the awake controls: the first to wake turns keyboard translation on and the last to sleep
// turns it off, so onWake and onSleep must stay paired.
U32 GuiTextEditCtrl::smNumAwake = 0;

namespace {

bool isShift(const GuiEvent& e) { return (e.modifier & GuiTextEditCtrl::kModShift) != 0; }
bool isCtrl(const GuiEvent& e) { return (e.modifier & GuiTextEditCtrl::kModCtrl) != 0; }
// Takes lower-case letters and relies on consecutive key codes: 'c' gives 33 + 2 = 35.
U8 letter(char c) { return U8(GuiTextEditCtrl::kKeyA + (c - 'a')); }

// Callers do this right before they evaluate a command, because the variable is shared and the
// next control to run one overwrites it. An S32 needs at most 11 characters and a terminator,
// which fits the 16 bytes.
void setThisControl(SimObject* object) {
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(object->getId()));
  Con::setVariable("$ThisControl", id);
}

bool sameText(const U16* a, const U16* b) {
  // Stops at the first difference or at the end of `a`. The last comparison holds just when both
  // strings ended together: "ab" against "abc" stops on 0 and 'c', which differ.
  while (*a && *a == *b)
    a++, b++;
  return *a == *b;
}

}  // namespace

GuiTextEditCtrl::GuiTextEditCtrl() {
  mActive = true;
  mValidateCommand = StringTable->insert("");
  mEscapeCommand = StringTable->insert("");
  mPasswordMask = StringTable->insert("*");
  AudioProfile* denied = nullptr;
  // Without such an object the sound stays null, and the "deniedSound" field can still set it.
  if (Sim::findObject("InputDeniedSound", denied))
    mDeniedSound = denied;
}

GuiTextEditCtrl::~GuiTextEditCtrl() {
  // The slots were allocated one by one in onAdd; a control that was never added has an empty
  // vector and frees nothing.
  for (U32 i = 0; i < mHistory.size(); i++)
    delete[] mHistory[i];
}

void GuiTextEditCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiTextEditCtrl C;
  addField("validate", TypeString, Offset(mValidateCommand, C));
  addField("escapeCommand", TypeString, Offset(mEscapeCommand, C));
  addField("historySize", TypeS32, Offset(mHistorySize, C));
  addField("password", TypeBool, Offset(mPasswordText, C));
  addField("tabComplete", TypeBool, Offset(mTabComplete, C));
  addField("deniedSound", TypeAudioProfilePtr, Offset(mDeniedSound, C));
  addField("sinkAllKeyEvents", TypeBool, Offset(mSinkAllKeyEvents, C));
  addField("password", TypeBool, Offset(mPasswordText, C));
  addField("passwordMask", TypeString, Offset(mPasswordMask, C));
}

// ---- Life cycle ----------------------------------------------------------------------------------

bool GuiTextEditCtrl::onAdd() {
  if (!Parent::onAdd())
    return false;
  // A negative size counts as none. The slots are made once, here, and storeHistory goes by the
  // vector's size, so a later change of the field has no effect on it.
  S32 count = mHistorySize < 0 ? 0 : mHistorySize;
  if (count > S32(kMaxHistory)) {
    Con::warnf("GuiTextEditCtrl: historySize %d is above %u; %u entries are kept", mHistorySize,
               U32(kMaxHistory), U32(kMaxHistory));
    count = kMaxHistory;
  }
  mHistory.setSize(U32(count));
  for (S32 i = 0; i < count; i++) {
    mHistory[i] = new U16[kHistoryChars + 2];
    // The new array is uninitialised, so it must be terminated before anything reads the slot as a
    // string.
    mHistory[i][0] = 0;
  }
  // Brings the inherited text, which the fields may have filled, into the edit buffer.
  setText(mText);
  return true;
}

void GuiTextEditCtrl::onStaticModified(const char* slotName) {
  // A write to the field changes mText but not the edit buffer, so the text is passed through
  // setText again.
  if (!dStricmp(slotName, "text"))
    setText(mText);
}

bool GuiTextEditCtrl::onWake() {
  if (!Parent::onWake())
    return false;
  if (smNumAwake++ == 0)
    Platform::enableKeyboardTranslation();
  return true;
}

void GuiTextEditCtrl::onSleep() {
  Parent::onSleep();
  // The first test keeps the unsigned count from wrapping below zero.
  if (smNumAwake > 0 && --smNumAwake == 0)
    Platform::disableKeyboardTranslation();
}

void GuiTextEditCtrl::parentResized(const Point2I& oldParentExtent,
                                    const Point2I& newParentExtent) {
  Parent::parentResized(oldParentExtent, newParentExtent);
  // The kept scroll position belongs to the old layout, so the next drawText starts again from the
  // aligned position.
  mTextOffsetReset = true;
}

void GuiTextEditCtrl::setFirstResponder() {
  Parent::setFirstResponder();
  Platform::enableKeyboardTranslation();
}

void GuiTextEditCtrl::onLoseFirstResponder() {
  Platform::disableKeyboardTranslation();
  // The line is stored before the scripts run, so a validate command that rewrites the text cannot
  // keep the entered line out of the history.
  storeHistory(true);
  validateText();
  if (isMethod("onValidate"))
    Con::executef(this, 1, "onValidate");
  setUpdate();
}

void GuiTextEditCtrl::validateText() {
  if (mValidateCommand && mValidateCommand[0]) {
    setThisControl(this);
    Con::evaluate(mValidateCommand, false);
  }
}

// ---- Text ----------------------------------------------------------------------------------------

void GuiTextEditCtrl::setText(const char* text) {
  if (text && text[0]) {
    Parent::setText(text);
    mEditText.set(text);
  } else {
    mEditText.set("");
  }
  // The caret goes behind the new text. The selection indexes are left alone; drawText drops them
  // if they no longer fit.
  mCursorPos = mEditText.length();
}

void GuiTextEditCtrl::setText(const U16* text) {
  if (text && text[0]) {
    // The parent takes UTF-8, so a converted copy is made for the call and freed here, while the
    // edit buffer takes the 16-bit text directly.
    char* utf8 = convertUTF16toUTF8(text);
    Parent::setText(utf8);
    delete[] utf8;
    mEditText.set(text);
  } else {
    Parent::setText("");
    mEditText.set("");
  }
  mCursorPos = mEditText.length();
}

const char* GuiTextEditCtrl::getEditText8() {
  char* ret = Con::getReturnBuffer(kGetTextBytes + 1);
  guiCopyTextCut(ret, mEditText.getPtr8(), kGetTextBytes);
  return ret;
}

// A copy in a return buffer, exactly as typed: the text is not interned, so letter case stays and
// typed texts do not live for the whole run.
const char* GuiTextEditCtrl::getScriptValue() {
  const char* text = mEditText.getPtr8();
  const U32 n = U32(strlen(text));
  char* ret = Con::getReturnBuffer(n + 1);
  memcpy(ret, text, n + 1);
  return ret;
}

void GuiTextEditCtrl::setScriptValue(const char* value) {
  // Replaces the edit text and leaves the inherited display text as it is; null counts as empty.
  mEditText.set(value ? value : "");
  mCursorPos = mEditText.length();
}

void GuiTextEditCtrl::execConsoleCallback() {
  // The command runs before the variable is written, so a command that reads the variable still
  // finds its value from before this notification.
  if (mConsoleCommand && mConsoleCommand[0]) {
    setThisControl(this);
    Con::evaluate(mConsoleCommand, false);
  }
  if (mConsoleVariable && mConsoleVariable[0])
    setVariable(mEditText.getPtr8());
}

void GuiTextEditCtrl::playDeniedSound() { GuiButtonBaseCtrl::playProfileSound(mDeniedSound); }

void GuiTextEditCtrl::selectAllText() {
  mSelStart = 0;
  // For an empty text this is 0, which already means no selection.
  mSelEnd = mEditText.length();
  setUpdate();
}

void GuiTextEditCtrl::setCursorPos(S32 pos) {
  const S32 length = S32(mEditText.length());
  // With 5 characters, -3 becomes 0 and 9 becomes 5.
  const U32 clamped = U32(pos < 0 ? 0 : pos > length ? length : pos);
  if (clamped != mCursorPos) {
    mCursorPos = clamped;
    setUpdate();
  }
}

// A negative limit becomes 0, which refuses typed characters; the cast alone would turn it into a
// huge limit.
U32 GuiTextEditCtrl::maxChars() const { return mMaxLength < 0 ? 0 : U32(mMaxLength); }

void GuiTextEditCtrl::removeSelection() {
  // Needs mSelStart <= mSelEnd, since the difference is unsigned. The cut must come before
  // clearSelection, which zeroes both indexes. Saving the undo state and notifying script are left
  // to the callers.
  mEditText.cut(mSelStart, mSelEnd - mSelStart);
  mCursorPos = mSelStart;
  clearSelection();
}

// ---- Undo and history ----------------------------------------------------------------------------

void GuiTextEditCtrl::saveUndoState() {
  // There is one undo level: each call overwrites the last copy, so it has to run before the edit
  // that it should take back.
  mUndoText.set(&mEditText);
  mUndoSelStart = mSelStart;
  mUndoSelEnd = mSelEnd;
  mUndoCursor = mCursorPos;
}

void GuiTextEditCtrl::undo() {
  // Undo swaps the current state with the saved one, so a second undo brings the edit back. With
  // "abc" saved and "abcd" shown, the text becomes "abc" and "abcd" is kept. The current values
  // are copied first because both sides get overwritten.
  StringBuffer current(mEditText);
  const U32 selStart = mSelStart, selEnd = mSelEnd, cursor = mCursorPos;
  mEditText.set(&mUndoText);
  mSelStart = mUndoSelStart;
  mSelEnd = mUndoSelEnd;
  mCursorPos = mUndoCursor > mEditText.length() ? mEditText.length() : mUndoCursor;
  mUndoText.set(&current);
  mUndoSelStart = selStart;
  mUndoSelEnd = selEnd;
  mUndoCursor = cursor;
}

const U16* GuiTextEditCtrl::getHistoryEntry(U32 index) const {
  return S32(index) <= mHistoryLast ? mHistory[index] : nullptr;
}

// A password control keeps no history: its lines would stay readable with the up key.
void GuiTextEditCtrl::storeHistory(bool moveIndex) {
  if (mHistory.empty() || mPasswordText)
    return;
  const S32 slots = S32(mHistory.size());
  // A line equal to the newest entry is not stored again, so Return followed by the loss of focus
  // leaves one entry.
  if (mHistoryLast < 0 || !sameText(mEditText.getPtr(), mHistory[mHistoryLast])) {
    if (mHistoryLast == slots - 1) {
      // When the slots are full, the oldest buffer is reused for the new line. With three slots
      // holding A, B, C, storing D gives B, C, D in the same three buffers. The lines move down
      // one place, so mHistoryIndex moves with them.
      U16* oldest = mHistory[0];
      for (S32 i = 0; i < slots - 1; i++)
        mHistory[i] = mHistory[i + 1];
      mHistory[slots - 1] = oldest;
      if (mHistoryIndex > 0)
        mHistoryIndex--;
    } else {
      mHistoryLast++;
    }
    mEditText.get(mHistory[mHistoryLast], kHistoryChars + 1);
  }
  // One past the newest entry is the resting position, from which the up key steps onto the newest
  // line. The arrow keys pass false to keep their place.
  if (moveIndex)
    mHistoryIndex = mHistoryLast + 1;
}

// ---- Keys ----------------------------------------------------------------------------------------

void GuiTextEditCtrl::copyOrCut(bool cut) {
  if (mPasswordText || !hasSelection())
    return;
  // Taken before the cut, so undo can bring back both the text and the selection.
  saveUndoState();
  // The platform clipboard holds nothing on this console: the selected text goes nowhere.
  if (cut) {
    mEditText.cut(mSelStart, mSelEnd - mSelStart);
    mCursorPos = mSelStart;
  }
  clearSelection();
}

void GuiTextEditCtrl::paste() {
  // The platform clipboard is always empty on this console, so there is nothing to insert.
}

bool GuiTextEditCtrl::handleCharacter(const GuiEvent& event, U32 lengthBefore) {
  const U16 ch = event.ascii;
  GFont* font = mFont;
  // Zero means that the key gives no character. With mSinkAllKeyEvents such keys are swallowed
  // here instead of being offered to the parent.
  if (ch == 0 || (font && !font->isValidChar(ch)))
    return mSinkAllKeyEvents ? true : Parent::onKeyDown(event);
  if (mProfile->mNumbersOnly) {
    bool ok;
    // A minus sign is accepted at the start of the text. Insert mode also refuses a second one
    // there, while overwrite mode may replace the first.
    if (ch == '-')
      ok = mCursorPos == 0 && !(mInsertOn && mEditText.getChar(0) == '-');
    else
      ok = ch >= '0' && ch <= '9';
    if (!ok) {
      playDeniedSound();
      return true;
    }
  }
  // Saved before the selection goes, so one undo restores the replaced characters as well as
  // removing the typed one.
  saveUndoState();
  if (hasSelection())
    removeSelection();
  const U32 limit = maxChars();
  // Inserting grows the text, so its length counts; overwriting replaces at the caret, so the
  // caret counts. With a limit of 5 and 5 characters, an insert is refused while an overwrite at
  // caret 2 goes through.
  if ((mInsertOn && lengthBefore < limit) || (!mInsertOn && mCursorPos < limit)) {
    const U16 one[2] = {ch, 0};
    // Behind the last character there is nothing to replace, so both modes append. Elsewhere "abc"
    // with the caret at 1 and a typed X becomes "aXbc" when inserting and "aXc" when overwriting.
    if (mCursorPos >= mEditText.length()) {
      mEditText.append(one);
    } else {
      if (!mInsertOn)
        mEditText.cut(mCursorPos, 1);
      mEditText.insert(mCursorPos, one);
    }
    mCursorPos++;
  } else {
    playDeniedSound();
  }
  mHistoryDirty = true;
  execConsoleCallback();
  return true;
}

// Returns true for a key that was used up. The order of the tests matters: Backspace works with
// any modifier, shift wins over ctrl, and a key that no branch returns for reaches the general
// rule at the end.
bool GuiTextEditCtrl::onKeyDown(const GuiEvent& event) {
  if (!mActive)
    return false;
  setUpdate();
  const U32 length = mEditText.length();
  const U8 key = event.keyCode;
  const bool shift = isShift(event), ctrl = isCtrl(event);

  if (key == kKeyBackspace) {
    saveUndoState();
    if (hasSelection()) {
      removeSelection();
      mHistoryDirty = true;
      execConsoleCallback();
    } else if (mCursorPos > 0) {
      mEditText.cut(mCursorPos - 1, 1);
      mHistoryDirty = true;
      mCursorPos--;
      execConsoleCallback();
    }
    return true;
  }

  if (shift) {
    switch (key) {
    case kKeyTab:
      if (mTabComplete) {
        Con::executef(this, 2, "onTabComplete", "1");
        return true;
      }
      break;
    case kKeyHome:
      mSelStart = 0;
      mSelEnd = mCursorPos;
      mCursorPos = 0;
      return true;
    case kKeyEnd:
      mSelStart = mCursorPos;
      mSelEnd = length;
      mCursorPos = length;
      return true;
    case kKeyLeft:
      if (mCursorPos > 0 && length > 0) {
        // A caret at the selection's end shrinks it; otherwise the start moves left. [2, 5) with
        // the caret at 5 becomes [2, 4), and with the caret at 2 it becomes [1, 5). No selection
        // and a caret at 4 gives [3, 4).
        if (mCursorPos == mSelEnd) {
          mCursorPos--;
          mSelEnd--;
          // An emptied selection has to be cleared, because its nonzero mSelEnd would still count
          // as a selection.
          if (mSelEnd == mSelStart)
            clearSelection();
        } else {
          const bool had = hasSelection();
          mCursorPos--;
          mSelStart = mCursorPos;
          if (!had)
            mSelEnd = mCursorPos + 1;
        }
      }
      return true;
    case kKeyRight:
      if (mCursorPos < length) {
        // hasSelection is needed because a cleared selection starts at 0, just like a caret at 0.
        // [2, 5) with the caret at 2 shrinks to [3, 5); with the caret at 5 the end grows instead.
        if (mCursorPos == mSelStart && hasSelection()) {
          mCursorPos++;
          mSelStart++;
          if (mSelStart == mSelEnd)
            clearSelection();
        } else {
          if (!hasSelection())
            mSelStart = mSelEnd = mCursorPos;
          mCursorPos++;
          mSelEnd++;
        }
      }
      return true;
    default:
      break;
    }
  } else if (ctrl) {
    // Emacs-style letters stand for the plain navigation keys.
    static const struct { char letter; U8 key; } kAliases[] = {
        {'a', kKeyHome}, {'b', kKeyLeft}, {'d', kKeyDelete}, {'e', kKeyEnd},
        {'f', kKeyRight}, {'n', kKeyDown}, {'p', kKeyUp}};
    for (const auto& alias : kAliases) {
      if (key == letter(alias.letter)) {
        // The alias is replayed as a fresh event that carries the plain key's code, so Ctrl+D
        // deletes one character, while Ctrl+Delete below empties the line.
        GuiEvent plain;
        plain.keyCode = alias.key;
        return onKeyDown(plain);
      }
    }
    if (key == kKeyDelete || key == letter('u')) {
      saveUndoState();
      mEditText.set("");
      mCursorPos = 0;
      clearSelection();
      execConsoleCallback();
      return true;
    }
    if (key == letter('c') || key == letter('x')) {
      copyOrCut(key == letter('x'));
      return true;
    }
    if (key == letter('v')) {
      paste();
      execConsoleCallback();
      return true;
    }
    if (key == letter('z')) {
      // Not while a drag holds the pointer in the control: the drag's caret and selection
      // would be swapped under it.
      if (!mMouseDragging)
        undo();
      return true;
    }
  } else {
    switch (key) {
    case kKeyEscape:
      if (mEscapeCommand && mEscapeCommand[0]) {
        Con::evaluate(mEscapeCommand, false);
        return true;
      }
      return Parent::onKeyDown(event);
    case kKeyReturn:
    case kKeyNumpadEnter:
      // When Return also moves the focus, validation runs first, so the commands below see the
      // text that it left.
      if (mProfile->mReturnTab)
        onLoseFirstResponder();
      // Stored before the scripts run, since they may clear or replace the text.
      storeHistory(true);
      mHistoryDirty = false;
      if (mAltConsoleCommand && mAltConsoleCommand[0]) {
        setThisControl(this);
        Con::evaluate(mAltConsoleCommand, false);
      }
      if (isMethod("onReturn"))
        Con::executef(this, 1, "onReturn");
      // The focus moves last, after the scripts have run for this control.
      if (mProfile->mReturnTab) {
        if (GuiCanvas* root = getRoot())
          root->tabNext();
      }
      return true;
    case kKeyUp:
      // An edited line is stored first so that browsing does not lose it. With two entries and the
      // index at 2, a typed line becomes entry 2; up shows entry 1 and down returns to the typed
      // line.
      if (mHistoryDirty) {
        storeHistory(false);
        mHistoryDirty = false;
      }
      mHistoryIndex--;
      if (mHistoryIndex >= 0 && mHistoryIndex <= mHistoryLast)
        setText(mHistory[mHistoryIndex]);
      else if (mHistoryIndex < 0)
        mHistoryIndex = 0;
      return true;
    case kKeyDown:
      if (mHistoryDirty) {
        storeHistory(false);
        mHistoryDirty = false;
      }
      mHistoryIndex++;
      // Past the newest entry the line is emptied and the index waits one beyond it. Without a
      // history mHistoryLast is -1, so the index becomes 0 and no slot is read.
      if (mHistoryIndex > mHistoryLast) {
        mHistoryIndex = mHistoryLast + 1;
        setText("");
      } else {
        setText(mHistory[mHistoryIndex]);
      }
      return true;
    case kKeyLeft:
      clearSelection();
      if (mCursorPos > 0)
        mCursorPos--;
      return true;
    case kKeyRight:
      clearSelection();
      if (mCursorPos < length)
        mCursorPos++;
      return true;
    case kKeyDelete:
      saveUndoState();
      if (hasSelection()) {
        mHistoryDirty = true;
        removeSelection();
        execConsoleCallback();
      } else if (mCursorPos < length) {
        mHistoryDirty = true;
        mEditText.cut(mCursorPos, 1);
        execConsoleCallback();
      }
      return true;
    case kKeyInsert:
      mInsertOn = !mInsertOn;
      return true;
    case kKeyHome:
      clearSelection();
      mCursorPos = 0;
      return true;
    case kKeyEnd:
      clearSelection();
      mCursorPos = length;
      return true;
    default:
      break;
    }
  }

  // The general rule.
  if (key == kKeyTab) {
    if (mTabComplete) {
      Con::executef(this, 2, "onTabComplete", "0");
      return true;
    }
    return Parent::onKeyDown(event);
  }
  // With shift or ctrl held these keys get this far; they go to the parent so that they are not
  // treated as characters.
  if (key == kKeyUp || key == kKeyDown || key == kKeyEscape)
    return Parent::onKeyDown(event);
  return handleCharacter(event, length);
}

// ---- Pointer -------------------------------------------------------------------------------------

S32 GuiTextEditCtrl::setCursorPos(const Point2I& screenPoint) {
  const Point2I ctrlOffset = localToGlobalCoord(Point2I(0, 0));
  const S32 x = screenPoint.x - ctrlOffset.x;
  setUpdate();
  if (x < 0)
    return -1;
  if (x >= mBounds.extent.x)
    return -2;
  const U32 length = mEditText.length();
  if (length == 0)
    return 0;
  GFont* font = mFont;
  if (!font)
    return S32(length);
  // mTextOffset.x is the screen x where the last drawing put the first character, so scrolling is
  // already accounted for.
  const S32 target = screenPoint.x - mTextOffset.x;
  U32 maskChar = 0;
  if (mPasswordText && mPasswordMask)
    maskChar = oneUTF8toUTF32(mPasswordMask);
  S32 width = 0;
  for (U32 i = 0; i < length; i++) {
    const U16 c = mPasswordText ? U16(maskChar) : mEditText.getChar(i);
    if (c && font->isValidChar(c))
      width += font->getCharInfo(c).advance;
    // The first character whose right edge lies beyond the point is taken. With advances of 8 and
    // a target of 20 the edges are 8, 16 and 24, which gives index 2.
    if (width > target)
      return S32(i);
  }
  return S32(length);
}

void GuiTextEditCtrl::onMouseDown(const GuiEvent& event) {
  mMouseDragging = false;
  if (event.mouseClickCount > 1)
    selectAllText();
  else
    clearSelection();
  const S32 pos = setCursorPos(event.mousePoint);
  // A press outside the control's width is turned into the nearer end of the text. On a double
  // click the whole text stays selected while the caret goes to the pointer.
  mCursorPos = pos == -1 ? 0 : pos == -2 ? mEditText.length() : U32(pos);
  // The press position is the fixed end of the selection for the whole drag.
  mMouseDragStart = S32(mCursorPos);
  mouseLock();
  mMouseDragging = true;
  setFirstResponder();
}

void GuiTextEditCtrl::onMouseDragged(const GuiEvent& event) {
  const S32 pos = setCursorPos(event.mousePoint);
  // Beside the control the caret is not placed by the pointer; mScrollDir makes onPreRender move
  // it one character per frame.
  if (pos == -1) {
    mScrollDir = -1;
  } else if (pos == -2) {
    mScrollDir = 1;
  } else {
    mScrollDir = 0;
    mCursorPos = U32(pos);
  }
  const S32 caret = S32(mCursorPos);
  // The ends are sorted so that the start never exceeds the end: a press at 6 with the caret now
  // at 2 selects [2, 6).
  S32 start = caret < mMouseDragStart ? caret : mMouseDragStart;
  const S32 end = caret < mMouseDragStart ? mMouseDragStart : caret;
  if (start < 0)
    start = 0;
  if (start == end) {
    clearSelection();
  } else {
    mSelStart = U32(start);
    mSelEnd = U32(end);
  }
  Parent::onMouseDragged(event);
}

void GuiTextEditCtrl::onMouseUp(const GuiEvent&) {
  mMouseDragging = false;
  mScrollDir = 0;
  mouseUnlock();
}

void GuiTextEditCtrl::getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) {
  showCursor = true;
  const Point2I at = localToGlobalCoord(Point2I(0, 0));
  const RectI screen(at, mBounds.extent);
  if (screen.pointInRect(lastEvent.mousePoint)) {
    // The cursor object is looked up on demand and kept; until one is found, the search is
    // repeated on each call inside the control.
    if (mEditCursor.isNull()) {
      GuiCursor* found = nullptr;
      if (Sim::findObject("TextEditCursor", found))
        mEditCursor = found;
    }
    cursor = mEditCursor;
  } else {
    cursor = nullptr;
  }
}

// ---- Frames --------------------------------------------------------------------------------------

void GuiTextEditCtrl::onPreRender() {
  if (!isFirstResponder())
    return;
  mNumFramesElapsed++;
  const U32 now = Platform::getVirtualMilliseconds();
  // Both limits must pass, more than 500 ms and at least 4 frames, so at a low frame rate the
  // caret does not flip on every frame. The unsigned difference stays right when the clock wraps.
  if (now - mTimeLastCursorFlipped > 500 && mNumFramesElapsed > 3) {
    mCursorOn = !mCursorOn;
    mTimeLastCursorFlipped = now;
    mNumFramesElapsed = 0;
    setUpdate();
  }
  if (mMouseDragging) {
    if (mScrollDir < 0 && mCursorPos > 0)
      mCursorPos--;
    else if (mScrollDir > 0 && mCursorPos < mEditText.length())
      mCursorPos++;
  }
}

void GuiTextEditCtrl::onRender(Point2I offset, const RectI&) {
  const RectI ctrlRect(offset, mBounds.extent);
  if (mProfile->mOpaque)
    dglDrawRectFill(ctrlRect, mProfile->mFillColor);
  if (mProfile->mBorder)
    renderBorder(ctrlRect, mProfile);
  drawText(ctrlRect, isFirstResponder());
}

const U16* GuiTextEditCtrl::shownText(U32* length) {
  const U32 n = mEditText.length();
  if (!mPasswordText) {
    *length = n;
    return mEditText.getPtr();
  }
  U16 mask[64];
  const U32 maskLength = convertUTF8toUTF16(mPasswordMask ? mPasswordMask : "", mask, 63);
  // The whole mask is repeated for each character: 4 characters with a mask of 2 units take 8
  // units and a terminator. An empty mask shows nothing.
  mShown.setSize(n * maskLength + 1);
  for (U32 i = 0; i < n; i++)
    memcpy(&mShown[i * maskLength], mask, maskLength * sizeof(U16));
  mShown[n * maskLength] = 0;
  *length = n * maskLength;
  return mShown.address();
}

void GuiTextEditCtrl::drawText(const RectI& rect, bool focused) {
  GFont* font = mFont;
  if (!font)
    return;
  // The caret is pulled back into the text before it serves as an index below.
  if (mCursorPos > mEditText.length())
    mCursorPos = mEditText.length();
  U32 shownLength;
  const U16* shown = shownText(&shownLength);

  // Caret and selection indexes count edit-text characters; a mask of several units per
  // character scales them into the shown text.
  const U32 unitsPerChar =
      mPasswordText && mEditText.length() ? shownLength / mEditText.length() : 1;
  const S32 inset = mProfile->mTextOffset.x ? mProfile->mTextOffset.x : 3;
  const S32 insetY = mProfile->mTextOffset.y;
  const S32 fontHeight = S32(font->getHeight());
  // The vertical inset cancels out: height 20, inset 2 and font height 12 give 2 + (20 - 4 - 12) /
  // 2 = 4, the same as plain centering.
  const S32 textTop = rect.point.y + insetY + (rect.extent.y - 2 * insetY - fontHeight) / 2;
  const S32 textWidth = S32(font->getStrNWidth(shown, shownLength));
  const bool fits = rect.extent.x - inset > textWidth;
  const S32 align = mProfile->mAlignment;  // 0 left, 1 right, 2 center
  S32 x = rect.point.x + inset;
  if (fits) {
    if (align == 1)
      x = rect.point.x + rect.extent.x - textWidth - inset;
    else if (align == 2)
      x = rect.point.x + (rect.extent.x - textWidth) / 2;
  }
  const ColorI& textColor = mActive ? mProfile->mFontColors[0] : mProfile->mFontColors[2];

  mTextOffset.y = textTop;
  if (mTextOffsetReset) {
    mTextOffset.x = x;
    mTextOffsetReset = false;
  }
  const S32 right = rect.point.x + rect.extent.x - inset;
  // Text that fits sits at its aligned position. Longer text keeps its scroll position between
  // frames, but right-aligned and centered text is pulled back when its end would leave a gap at
  // the right.
  if (fits)
    mTextOffset.x = x;
  else if ((align == 1 || align == 2) && mTextOffset.x + textWidth < right)
    mTextOffset.x = right - textWidth;

  Point2I caretTop(0, 0), caretBottom(0, 0);
  if (focused) {
    // Keep the caret in view, a quarter of the width at a time.
    const S32 caretX = S32(font->getStrNWidth(shown, mCursorPos * unitsPerChar));
    const U16 at = mEditText.getChar(mCursorPos);
    const S32 charWidth = at ? S32(font->getCharWidth(at)) : inset;
    const S32 quarter = rect.extent.x / 4;
    // One step is made per drawing. In a control 100 wide at x 0 with inset 3, `right` is 97 and a
    // quarter is 25. For text 200 wide at offset 3, a caret at 100 moves the offset to -22; a
    // caret at 190 is within a quarter of the end, so the text's end is aligned at 97 - 200 =
    // -103.
    if (mTextOffset.x + caretX + charWidth >= right) {
      if (caretX + quarter > textWidth)
        mTextOffset.x = right - textWidth;
      else
        mTextOffset.x -= quarter;
    } else if (mTextOffset.x + caretX < rect.point.x + inset) {
      if (caretX - quarter < 0)
        mTextOffset.x = rect.point.x + inset;
      else
        mTextOffset.x += quarter;
    }
    const S32 cx = mTextOffset.x + caretX;
    // A font as tall as the control or taller gets a caret of the control's full height.
    if (fontHeight < rect.extent.y) {
      caretTop.set(cx, textTop);
      caretBottom.set(cx, textTop + fontHeight);
    } else {
      caretTop.set(cx, rect.point.y);
      caretBottom.set(cx, rect.point.y + rect.extent.y);
    }
  }

  if (!focused)
    clearSelection();
  U32 selStart = mSelStart * unitsPerChar, selEnd = mSelEnd * unitsPerChar;
  // Replacing the text does not reset the selection, so its indexes may lie past the new end; they
  // must be dropped before they are used to address the shown text.
  if (selEnd > shownLength || selStart > shownLength || selStart > selEnd) {
    clearSelection();
    selStart = selEnd = 0;
  }

  Point2I pen = mTextOffset;
  const ColorI* table = mProfile->mFontColors;
  // The text is drawn in up to three runs, before, inside and after the selection, with the pen
  // carrying x from one to the next. "hello" with [1, 3) selected is drawn as "h", "el" and "lo".
  if (selStart > 0) {
    guiSetModulation(textColor);
    pen.x += S32(dglDrawTextN(font, pen, shown, selStart, table));
  }
  if (selEnd > 0) {
    const S32 selWidth = S32(font->getStrNWidth(shown + selStart, selEnd - selStart));
    dglDrawRectFill(Point2I(pen.x, rect.point.y),
                    Point2I(pen.x + selWidth, rect.point.y + rect.extent.y - 1),
                    mProfile->mFillColorHL);
    guiSetModulation(mProfile->mFontColors[1]);
    pen.x += S32(dglDrawTextN(font, pen, shown + selStart, selEnd - selStart, table));
  }
  // Without a selection both values are 0 and this run draws the whole text.
  const U32 rest = selEnd > 0 ? selEnd : selStart;
  if (rest < shownLength) {
    guiSetModulation(textColor);
    dglDrawTextN(font, pen, shown + rest, shownLength - rest, table);
  }
  if (focused && mCursorOn)
    dglDrawLine(caretTop, caretBottom, mProfile->mCursorColor);
}

// ---- Script methods ------------------------------------------------------------------------------

ConsoleMethod(GuiTextEditCtrl, getText, const char*, 2, 2, "") { return object->getEditText8(); }
ConsoleMethod(GuiTextEditCtrl, getCursorPos, S32, 2, 2, "") { return S32(object->getCursorPos()); }
ConsoleMethod(GuiTextEditCtrl, setCursorPos, void, 3, 3, "") {
  // The script's first argument is argv[2]; numbers outside the text are clamped by the call.
  object->setCursorPos(dAtoi(argv[2]));
}
ConsoleMethod(GuiTextEditCtrl, selectAllText, void, 2, 2, "") { object->selectAllText(); }
ConsoleMethod(GuiTextEditCtrl, forceValidateText, void, 2, 2, "") { object->validateText(); }
