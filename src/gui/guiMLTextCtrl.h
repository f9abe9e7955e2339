// The rich text control: a text buffer with markup tags in angle brackets (fonts, colours,
// shadows, margins, justification, clipping, tab stops, bitmaps the text flows around, links
// and line tags), laid out ("reflow") into lines of atoms, each atom a run of text in one style.
//
// Layout records live in the layout store (`mViewChunker`, emptied at the start of every
// layout); fonts and bitmaps live in the resource store (`mResourceChunker`) and their lists,
// reused by later layouts and released only when the control sleeps or is destroyed. Every
// record is reached only through the control's lists; records holding a counted handle are
// constructed in place and destroyed before their store is emptied.
//
// Positions are indexes of 16-bit characters in the buffer; coordinates are pixels relative to
// the control's top-left corner. Tags are ASCII: a tag holding any other character is text, so a
// tag's length in characters is its length in bytes.
//
// Layout invariants: the blocker list always ends with the right-edge blocker (x = the width at
// layout time, height 8,388,607); every atom belongs to exactly one line once the layout ends;
// a line's atoms share one baseline.
//
// Main thread only.
#ifndef KALVO_GUI_GUIMLTEXTCTRL_H
#define KALVO_GUI_GUIMLTEXTCTRL_H

#include "core/dataChunker.h"
#include "core/resManager.h"
#include "core/stringBuffer.h"
#include "graphics/gFont.h"
#include "graphics/textureHandle.h"
#include "gui/guiControl.h"

class AudioProfile;

class GuiMLTextCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  struct Font {
    char* faceName;  // the control's own copy, terminated
    U32 faceNameLen;
    U32 size;
    Resource<GFont> fontRes;
    Font* next;
  };
  struct Bitmap {
    char* bitmapName;  // the control's own copy, terminated
    U32 bitmapNameLen;
    TextureHandle bitmapHandle;
    Bitmap* next;
  };
  struct Style {
    ColorI color;
    ColorI shadowColor;
    ColorI linkColor;
    ColorI linkColorHL;
    Point2I shadowOffset;
    Font* font;
    bool used;    // an atom refers to this style: changing it needs a copy
    Style* next;  // the style stack below this one
  };
  struct LinkTarget {
    bool mouseDown;
    U32 textStart;  // the target text, after "a:"
    U32 len;
    bool noUnderline;  // targets beginning with "gamelink"
  };
  struct Atom {
    U32 textStart;
    U32 len;
    S32 xStart;
    S32 yStart;  // top
    S32 width;
    U32 baseLine;
    U32 descent;
    Style* style;
    bool isClipped;  // "..." is drawn after it
    LinkTarget* url;
    Atom* next;
  };
  struct Line {
    S32 y;
    S32 height;
    S32 divStyle;
    U32 textStart;
    U32 len;
    Atom* atomList;
    Line* next;
  };
  struct BitmapRef {
    RectI rect;
    BitmapRef* nextBlocker;  // meaningful during a layout only (the right edge is the layout's)
    Bitmap* bitmap;
    BitmapRef* next;
  };
  struct LineTag {
    U32 id;
    S32 y;
    LineTag* next;
  };

  GuiMLTextCtrl();
  ~GuiMLTextCtrl() override;
  DECLARE_CONOBJECT(GuiMLTextCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  void resize(const Point2I& newPosition, const Point2I& newExtent) override;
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
  bool onKeyDown(const GuiEvent& event) override;
  // Lays the text out now (clears the dirty flag).
  virtual void reflow();

  // ---- Text ----------------------------------------------------------------------------------
  // The first min(byteCount, maxChars) bytes of the UTF-8 text (maxChars compared unsigned, so a
  // negative one is no limit); caret 0, no selection, dirty, the parent scroll control at the top.
  void setText(const char* text, U32 byteCount);
  // Appends unless byteCount is maxChars or more (unsigned); with `reformat` as setText does.
  void addText(const char* text, U32 byteCount, bool reformat);
  // The text as UTF-8 into buffer[0..size), always terminated, never splitting a character;
  // returns the bytes written before the terminator.
  U32 getText(char* buffer, U32 size) const;
  const char* getTextContent();
  U32 getNumChars() const { return mTextBuffer.length(); }
  // Clamps into 0..length; true when the position had to be clamped.
  bool setCursorPosition(S32 position);
  U32 getCursorPosition() const { return mCursorPosition; }
  // Inserts `count` characters of the UTF-8 text at `position` as the edit control types them,
  // under maxChars counted in characters (0 or negative: no limit); refused insertions play the
  // denied sound.
  void insertChars(const char* text, U32 count, U32 position);
  void deleteChars(U32 start, U32 end);
  // The text without control characters and markup, at most 63 bytes, in a console return
  // buffer; null for null.
  static const char* stripControlChars(const char* text);

  // ---- Selection, hit tests, caret, scrolling ------------------------------------------------
  bool isSelectionActive() const { return mSelectionActive; }
  U32 getSelectionStart() const { return mSelectionStart; }
  U32 getSelectionEnd() const { return mSelectionEnd; }  // inclusive
  void clearSelection();
  Atom* findHitAtom(const Point2I& localPoint);
  U32 getTextPosition(const Point2I& localPoint);
  void getCursorPositionAndColor(Point2I& cursorTop, Point2I& cursorBottom, ColorI& color);
  void ensureCursorOnScreen();
  void scrollToTag(U32 id);
  void scrollToTop();
  void scrollToBottom();
  void copyToClipboard(U32 start, U32 end);
  void setAlpha(F32 alpha) { mAlpha = alpha; }
  bool isDirty() const { return mDirty; }

  // The current layout (tests and the drawing).
  const Line* getLines() const { return mLineList; }
  const BitmapRef* getPlacedBitmaps() const { return mBitmapList; }
  const U16* getTextPtr() const { return mTextBuffer.getPtr(); }

  S32 mLineSpacing = 2;  // stored and saved; the layout does not use it
  bool mAllowColorChars = false;
  S32 mMaxBufferSize = -1;  // "maxChars"
  AudioProfile* mDeniedSound = nullptr;
  StringTableEntry mInitialText;

protected:
  // Drawing one segment [start, end) of an atom.
  void drawAtomText(bool selected, U32 start, U32 end, Atom* atom, Line* line, Point2I offset);
  void freeResources();
  void freeLineBuffers();
  void scrollParent(const RectI& rect);

  StringBuffer mTextBuffer;
  DataChunker mViewChunker;
  DataChunker mResourceChunker;
  bool mDirty = true;
  F32 mAlpha = 1.0f;

  Font* mFontList = nullptr;
  Bitmap* mBitmapRefList = nullptr;

  Line* mLineList = nullptr;
  BitmapRef* mBitmapList = nullptr;
  LineTag* mTagList = nullptr;

  U32 mCursorPosition = 0;
  bool mSelectionActive = false;
  U32 mSelectionStart = 0;
  U32 mSelectionEnd = 0;
  U32 mSelectionAnchor = 0;
  Point2I mSelectionAnchorDropped = Point2I(0, 0);
  S32 mVertMoveAnchor = 0;
  bool mVertMoveAnchorValid = false;
  LinkTarget* mHitURL = nullptr;
  bool mIsEditCtrl = false;

private:
  friend class GuiMLTextLayout;
  void markTextChanged();
};

#endif
