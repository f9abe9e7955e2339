// The editable rich text control's keys, caret drawing and sizing.
#include "gui/guiMLTextEditCtrl.h"

#include "console/console.h"
#include "console/consoleTypes.h"
#include "core/unicode.h"
#include "graphics/dgl.h"
#include "platform/platform.h"

// Turns key presses into edits of a rich text buffer. The modifiers and the key code sort each
// press into a clipboard action, a caret move, a deletion or a character to insert. An edit
// removes the active selection first and then goes through the base class's insertChars or
// deleteChars. Caret moves read the base class's laid-out lines, so dirty text is laid out before
// they look. The caret, the selection and the x remembered for vertical moves are base class
// fields these methods share, and keys without a use here go on to the base class.
IMPLEMENT_CONOBJECT(GuiMLTextEditCtrl);

namespace {

enum : U8 {
  kKeyBackspace = 1, kKeyTab = 2, kKeyReturn = 3, kKeyEscape = 9, kKeyEnd = 13, kKeyHome = 14,
  kKeyLeft = 15, kKeyUp = 16, kKeyRight = 17, kKeyDown = 18, kKeyDelete = 21,
  kKeyC = 35, kKeyV = 54, kKeyX = 56,
};
constexpr U8 kShift = 0x03, kCtrl = 0x0C;

}  // namespace

GuiMLTextEditCtrl::GuiMLTextEditCtrl() {
  mEscapeCommand = StringTable->insert("");
  mIsEditCtrl = true;
  mActive = true;
  mVertMoveAnchorValid = false;
}

GuiMLTextEditCtrl::~GuiMLTextEditCtrl() = default;

void GuiMLTextEditCtrl::initPersistFields() {
  Parent::initPersistFields();
  typedef GuiMLTextEditCtrl C;
  addField("escapeCommand", TypeString, Offset(mEscapeCommand, C));
}

void GuiMLTextEditCtrl::resize(const Point2I& newPosition, const Point2I& newExtent) {
  Point2I extent = newExtent;
  // A layout asks for the height of its content. Raising that to the parent's height keeps the
  // empty area below a short text part of this control.
  if (GuiControl* parent = getParent())
    if (extent.y < parent->getExtent().y)
      extent.y = parent->getExtent().y;
  Parent::resize(newPosition, extent);
}

void GuiMLTextEditCtrl::onRender(Point2I offset, const RectI& updateRect) {
  Parent::onRender(offset, updateRect);
  if (!isFirstResponder())
    return;
  Point2I top, bottom;
  ColorI color;
  getCursorPositionAndColor(top, bottom, color);
  dglDrawLine(top + offset, bottom + offset, mProfile ? mProfile->mCursorColor : color);
}

void GuiMLTextEditCtrl::deleteSelection() {
  mSelectionActive = false;
  // The selection end is inclusive while deleteChars takes an end one past the last character,
  // hence the + 1: a selection of 3 to 5 removes [3, 6).
  deleteChars(mSelectionStart, mSelectionEnd + 1);
  mCursorPosition = mSelectionStart;
}

void GuiMLTextEditCtrl::insertAtCaret(const char* utf8) {
  // The count is in 16-bit characters, not bytes, so the text is decoded once just to measure it.
  insertChars(utf8, StringBuffer(utf8).length(), mCursorPosition);
}

bool GuiMLTextEditCtrl::handleMoveKeys(const GuiEvent& event) {
  if (event.modifier & kShift)
    return true;
  mSelectionActive = false;
  if (mDirty)
    reflow();
  const U32 length = getNumChars();
  switch (event.keyCode) {
    case kKeyLeft:
    case kKeyRight:
      mVertMoveAnchorValid = false;
      if (event.keyCode == kKeyLeft && mCursorPosition > 0)
        mCursorPosition--;
      else if (event.keyCode == kKeyRight && mCursorPosition < length)
        mCursorPosition++;
      setUpdate();
      break;
    case kKeyHome:
    case kKeyEnd:
    case kKeyUp:
    case kKeyDown: {
      Line* line = mLineList;
      // Stops at the first line whose end is not before the caret, so a caret exactly on a wrap
      // counts as the end of the upper line.
      while (line && line->next && line->textStart + line->len < mCursorPosition)
        line = line->next;
      if (!line)
        return true;
      if (event.keyCode == kKeyHome || event.keyCode == kKeyEnd) {
        mVertMoveAnchorValid = false;
        // A line's range can begin with the line feed or tags before its first atom. In "ab\ncd"
        // the second line starts at 2 but its atom at 3, and Home goes to 3.
        if (event.keyCode == kKeyHome)
          mCursorPosition = line->atomList ? line->atomList->textStart : line->textStart;
        else
          mCursorPosition = line->textStart + line->len;
        setUpdate();
        break;
      }
      if ((event.keyCode == kKeyUp && line == mLineList) ||
          (event.keyCode == kKeyDown && !line->next))
        return true;
      // The x is taken at the first vertical move only, so crossing a short line does not lose the
      // column.
      if (!mVertMoveAnchorValid) {
        Point2I top, bottom;
        ColorI color;
        getCursorPositionAndColor(top, bottom, color);
        mVertMoveAnchor = top.x;
        mVertMoveAnchorValid = true;
      }
      // Probes just outside the current line, above its top or below its bottom, and lets the hit
      // test choose the character nearest the remembered x.
      const Point2I probe(mVertMoveAnchor, event.keyCode == kKeyUp ? line->y - 1
                                                                   : line->y + line->height + 1);
      if (setCursorPosition(S32(getTextPosition(probe))))
        mVertMoveAnchorValid = false;
      break;
    }
    default:
      break;
  }
  ensureCursorOnScreen();
  return true;
}

bool GuiMLTextEditCtrl::onKeyDown(const GuiEvent& event) {
  setUpdate();
  const U8 key = event.keyCode;
  bool typed = false;  // rule 4: the key's character, or passed on
  // Control is tested before shift, so control with shift still cuts, copies and pastes.
  if (event.modifier & kCtrl) {
    if (key == kKeyC || key == kKeyX) {
      if (mSelectionActive) {
        copyToClipboard(mSelectionStart, mSelectionEnd + 1);
        mCursorPosition = mSelectionEnd + 1;
        if (key == kKeyX)
          deleteSelection();
      }
      return true;
    }
    if (key == kKeyV) {
      // The console's clipboard is always empty, so a paste inserts nothing.
      const char* clip = Con::executef(1, "getClipboard");
      if (clip && clip[0]) {
        if (mSelectionActive)
          deleteSelection();
        insertAtCaret(clip);
      }
      return true;
    }
    typed = true;
  } else if (event.modifier & kShift) {
    if (key == kKeyTab)
      return Parent::onKeyDown(event);
    typed = true;
  } else if (event.modifier) {
    typed = true;
  } else {
    switch (key) {
      case kKeyEnd:
      case kKeyHome:
      case kKeyLeft:
      case kKeyUp:
      case kKeyRight:
      case kKeyDown:
        return handleMoveKeys(event);
      case kKeyEscape:
        if (mEscapeCommand && mEscapeCommand[0]) {
          Con::evaluate(mEscapeCommand);
          return true;
        }
        return Parent::onKeyDown(event);
      case kKeyBackspace:
      case kKeyDelete:
        if (mSelectionActive) {
          deleteSelection();
        } else if (key == kKeyBackspace && mCursorPosition > 0) {
          deleteChars(mCursorPosition - 1, mCursorPosition);
          setUpdate();
        } else if (key == kKeyDelete && mCursorPosition < getNumChars()) {
          deleteChars(mCursorPosition, mCursorPosition + 1);
          setUpdate();
        }
        return true;
      case kKeyTab:
      case kKeyReturn:
        if (mSelectionActive)
          deleteSelection();
        insertAtCaret(key == kKeyTab ? "\t" : "\n");
        return true;
      default:
        typed = true;
        break;
    }
  }
  // A key that carries no character falls through to the base class.
  if (typed && event.ascii) {
    if (mSelectionActive)
      deleteSelection();
    // Zero-filled, so a character of up to three bytes is already terminated.
    char utf8[4] = {};
    oneUTF32toUTF8(event.ascii, utf8);
    insertAtCaret(utf8);
    mVertMoveAnchorValid = false;
    return true;
  }
  return Parent::onKeyDown(event);
}
