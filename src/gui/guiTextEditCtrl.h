// The single-line text editor: caret, selection, insert and overwrite modes, control-key
// shortcuts, a history of entered lines, a password mask, tab completion through script, and
// the scripts run on change ("command"), return ("altCommand", "onReturn"), escape
// ("escapeCommand") and when the focus leaves ("validate", "onValidate").
//
// The edit text is 16-bit (StringBuffer), one unit per character; the inherited display text
// (`getText()` of the text control, the "text" field) is what script set and does not follow
// typing. Keys arrive as GuiEvents from the canvas while the control is the first responder;
// the pointer places the caret, selects by dragging and selects all on a double click.
//
// Selection: [mSelStart, mSelEnd) with mSelEnd == 0 meaning none. Caret: 0..length.
// History: up to kMaxHistory entries of at most kHistoryChars characters; "historySize" <= 0
// means none, and the count is fixed when the control is added. A password control keeps no
// history. The platform clipboard holds nothing on this console: copy is a no-op, paste inserts
// nothing.
//
// Main thread only.
#ifndef KALVO_GUI_GUITEXTEDITCTRL_H
#define KALVO_GUI_GUITEXTEDITCTRL_H

#include "core/stringBuffer.h"
#include "gui/guiTextCtrl.h"

class AudioProfile;

class GuiTextEditCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  enum : U32 {
    kHistoryChars = 1023,  // characters kept per history entry
    kMaxHistory = 512,     // entries (each 2 KiB of 16-bit text)
    kGetTextBytes = 1024,  // "getText" result, cut on a UTF-8 boundary
  };
  // Key codes of the action maps' key names.
  enum : U8 {
    kKeyBackspace = 1, kKeyTab = 2, kKeyReturn = 3, kKeyEscape = 9, kKeyEnd = 13, kKeyHome = 14,
    kKeyLeft = 15, kKeyUp = 16, kKeyRight = 17, kKeyDown = 18, kKeyInsert = 20, kKeyDelete = 21,
    kKeyNumpadEnter = 86, kKeyA = 33,
  };
  enum : U8 { kModShift = 1 | 2, kModCtrl = 4 | 8 };

  GuiTextEditCtrl();
  ~GuiTextEditCtrl() override;
  DECLARE_CONOBJECT(GuiTextEditCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onStaticModified(const char* slotName) override;
  void getCursor(GuiCursor*& cursor, bool& showCursor, const GuiEvent& lastEvent) override;
  void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  const char* getScriptValue() override;
  void setScriptValue(const char* value) override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void setFirstResponder() override;
  void onLoseFirstResponder() override;
  bool onKeyDown(const GuiEvent& event) override;
  void setText(const char* text) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void setText(const U16* text);
  virtual void drawText(const RectI& rect, bool focused);

  // The change notification: "$ThisControl" and `command`, then the variable gets the text.
  void execConsoleCallback();
  void playDeniedSound();
  // Runs `validate` (with "$ThisControl" set) when it is not empty.
  void validateText();
  void selectAllText();
  void setCursorPos(S32 pos);

  const StringBuffer& getEditText() const { return mEditText; }
  // The edit text as UTF-8, cut to kGetTextBytes on a character boundary, in a return buffer.
  const char* getEditText8();
  U32 getCursorPos() const { return mCursorPos; }
  U32 getSelStart() const { return mSelStart; }
  U32 getSelEnd() const { return mSelEnd; }
  bool isInsertMode() const { return mInsertOn; }
  U32 getHistoryCount() const { return mHistoryLast + 1; }
  // The history entry `index` (0 oldest); null outside the stored ones.
  const U16* getHistoryEntry(U32 index) const;
  bool isCursorVisible() const { return mCursorOn; }
  const Point2I& getTextOrigin() const { return mTextOffset; }

protected:
  // The caret index under a screen point: -1 left of the control, -2 right of it.
  S32 setCursorPos(const Point2I& screenPoint);
  void saveUndoState();
  void undo();
  void storeHistory(bool moveIndex);
  void clearSelection() { mSelStart = mSelEnd = 0; }
  bool hasSelection() const { return mSelEnd != 0; }
  // Removes the selected characters and puts the caret at the selection's start.
  void removeSelection();
  bool handleCharacter(const GuiEvent& event, U32 lengthBefore);
  void copyOrCut(bool cut);
  void paste();
  // The text the control shows: the edit text, or the mask once per character.
  const U16* shownText(U32* length);
  U32 maxChars() const;

  StringTableEntry mValidateCommand;
  StringTableEntry mEscapeCommand;
  S32 mHistorySize = 0;
  bool mPasswordText = false;
  bool mTabComplete = false;
  AudioProfile* mDeniedSound = nullptr;
  bool mSinkAllKeyEvents = false;
  StringTableEntry mPasswordMask;

  StringBuffer mEditText;
  StringBuffer mUndoText;
  U32 mUndoSelStart = 0, mUndoSelEnd = 0, mUndoCursor = 0;
  U32 mSelStart = 0, mSelEnd = 0;
  U32 mCursorPos = 0;
  bool mInsertOn = true;
  bool mCursorOn = false;
  U32 mNumFramesElapsed = 0;
  U32 mTimeLastCursorFlipped = 0;
  Point2I mTextOffset = Point2I(0, 0);
  bool mTextOffsetReset = true;
  bool mMouseDragging = false;
  S32 mMouseDragStart = 0;
  S32 mScrollDir = 0;
  // The history: mHistoryCount slots of kHistoryChars + 2 units (text, terminator, spare).
  Vector<U16*> mHistory;
  S32 mHistoryLast = -1;
  S32 mHistoryIndex = 0;
  bool mHistoryDirty = false;
  SimObjectPtr<GuiCursor> mEditCursor;
  Vector<U16> mShown;  // the masked text of a password control, reused between frames

  static U32 smNumAwake;
};

#endif
