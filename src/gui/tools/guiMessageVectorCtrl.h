// GuiMessageVectorCtrl: the view of a MessageVector, normally the only child of a GuiScrollCtrl.
// Each message is wrapped into physical lines to the control's width, split into pieces at the
// matches of address-like patterns (an `allowedMatches` word followed by "://", up to the next
// space, tab or line feed), and drawn in the profile's font with the text's colour codes; a match
// is drawn in `matchColor`, underlined one pixel below the baseline, and a press and release on
// the same match calls the script method "urlClickCallback" with its text as written.
//
// Positions are byte positions in the message text, ranges {start, end} inclusive; an empty line
// is {start, start - 1}. Widths are measured and text drawn per character (the font's UTF-8
// decoding) over the bytes of one range or piece alone: a multi-byte sequence cut by a range's
// end counts as replacement characters, and wrapping breaks only between characters.
//
// Layout invariants, kept after every insertion and deletion: the three lists hold one entry per
// message of the attached vector in its order; LineElement::firstLine is the sum of the line
// counts of the messages before it (updated from the changed message on, so an append costs the
// same at any length); the control is (total lines x line height) high, at least one line height.
// Every physical line has exactly one chain of pieces covering its range, no piece crossing a
// match's edge.
//
// It is a spectator of the vector: attach only while awake; sleeping detaches; a parent resize
// rebuilds the layout by detaching and attaching again.
//
// Main thread only.
#ifndef KALVO_GUI_TOOLS_GUIMESSAGEVECTORCTRL_H
#define KALVO_GUI_TOOLS_GUIMESSAGEVECTORCTRL_H

#include "gui/guiControl.h"
#include "gui/tools/messageVector.h"

class GFont;

class GuiMessageVectorCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  enum : U32 { kMaxMatches = 16, kMaxPatternChars = 499 };

  // A {start, end} byte range, end inclusive.
  struct TempLineBreak {
    S32 start;
    S32 end;
  };
  struct LineWrapping {
    S32 numLines;
    TempLineBreak* startEndPairs;  // new[], numLines entries
  };
  struct SpecialMarkers {
    S32 numSpecials;
    TempLineBreak* specials;  // new[] or null when there are none; in text order
  };
  struct LinePiece {
    LinePiece* nextPiece;  // the next piece of the same physical line
    LinePiece* nextLine;   // on a line's first piece: the next line's first piece
    S32 matchIndex;        // index into the message's SpecialMarkers, -1 for plain text
    S32 start;
    S32 end;
  };
  struct LineElement {
    U32 firstLine;
    LinePiece* firstPiece;  // the message's pieces, one array
    // The view's own messages: one block (from the view's MessagePool) holding the pieces, the
    // ranges, the matches (the other two lists point into it) and a copy of the text the layout
    // was made from, which drawing and hit tests read; both null for a layout made by the
    // create* functions.
    void* block;
    const char* text;
  };

  GuiMessageVectorCtrl();
  ~GuiMessageVectorCtrl() override;
  DECLARE_CONOBJECT(GuiMessageVectorCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void parentResized(const Point2I& oldParentExtent, const Point2I& newParentExtent) override;
  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  virtual void lineInserted(U32 position);
  virtual void lineDeleted(U32 position);
  virtual void vectorDeleted();

  // False when the vector is null or the control asleep; replaces an earlier attachment.
  bool attach(MessageVector* vector);
  void detach();
  bool isAttached() const { return mMessageVector != nullptr; }
  MessageVector* getVector() const { return mMessageVector; }

  // The spectator function handed to the vector: routes a message to the control.
  static void callbackRouter(void* spectator, MessageVector::MessageCode code, U32 argument);

  // The message and match under a local point; both -1 when there is none.
  void findSpecialFromCoord(const Point2I& point, S32* message, S32* match);

  // Layout views for tests and tools.
  U32 getNumMessages() const { return mLineElements.size(); }
  const LineWrapping& getWrapping(U32 message) const { return mLineWrappings[message]; }
  const SpecialMarkers& getMarkers(U32 message) const { return mSpecialMarkers[message]; }
  const LineElement& getElement(U32 message) const { return mLineElements[message]; }
  U32 getTotalLines() const { return mTotalLines; }
  S32 getLineHeight() const;

  // The layout steps over one text, for any width and patterns (the fuzz target and the tests
  // call them on a fixture font). Results are new[] arrays the caller frees with the free*
  // functions below.
  static void createSpecialMarkers(SpecialMarkers& out, const char* text,
                                   const StringTableEntry* patterns);
  static void createLineWrapping(LineWrapping& out, const char* text, GFont* font, S32 width,
                                 S32 continuedIndex);
  static void createLineElement(LineElement& out, const LineWrapping& wrapping,
                                const SpecialMarkers& markers);
  // The same steps into caller storage (capacities in the .cpp); each returns its count.
  static S32 buildSpecialMarkers(TempLineBreak* out, const char* text,
                                 const StringTableEntry* patterns);
  static S32 buildLineWrapping(TempLineBreak* out, const char* text, GFont* font, S32 width,
                               S32 continuedIndex);
  static S32 buildLineElement(LinePiece* out, const TempLineBreak* ranges, S32 numLines,
                              const TempLineBreak* specials, S32 numSpecials);
  static void freeLineWrapping(LineWrapping& wrapping);
  static void freeSpecialMarkers(SpecialMarkers& markers);
  static void freeLineElement(LineElement& element);
  // Width of the bytes [start, end] of text as the drawing advances over them (precise: up to
  // the last character's right pixel).
  static U32 rangeWidth(GFont* font, const char* text, S32 start, S32 end, bool precise);

protected:
  GFont* font() const;
  // Lays out message `position` from its text into one block and inserts it in the lists.
  void buildMessage(U32 position, const char* text);
  void freeMessage(U32 position);
  // firstLine of every message from `from` on, the total, and the control's height.
  void updateLayout(U32 from);

  S32 mLineSpacing = 0;
  S32 mLineContinuationIndent = 10;
  StringTableEntry mAllowedMatches[kMaxMatches];
  ColorI mSpecialColor = {0, 0, 255, 255};
  S32 mMaxColorIndex = 9;

  MessageVector* mMessageVector = nullptr;
  bool mMouseDown = false;
  S32 mMouseSpecialLine = -1;
  S32 mMouseSpecialRef = -1;
  U32 mTotalLines = 0;

  Vector<LineWrapping> mLineWrappings;
  Vector<SpecialMarkers> mSpecialMarkers;
  Vector<LineElement> mLineElements;
  // The blocks of the view's own messages (LineElement::block).
  MessagePool mBlockPool;
};

#endif
