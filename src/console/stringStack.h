// The interpreter's string stack (one instance, STR): every script string value, every argument
// vector and every native function's return text passes through it.
//
// Layout. One growable character buffer. The current string is always buffer + start, of length
// len, and every operation that sets it writes its terminator. The advance operations push the
// current start on the start-mark stack and begin a new, empty current string after the old one
// (optionally after a separator character); rewind pops the mark, so the older string now runs
// through the newer one (concatenation). An argument frame (pushFrame) records the mark depth,
// pushes a mark and reserves 512 bytes of return space; each argument is closed with push();
// getArgcArgv closes the frame and hands out pointers to the argument texts.
//
// Number arguments. pushNumber closes an argument that is the "%d" text of an integer without
// writing the text: it reserves kNumberSlot bytes and notes the value as pending. getArgcArgv
// writes the pending texts into their slots, unless its caller keeps them (a call of a script
// function, whose parameters take the numbers); such a caller writes them with formatArgs before
// anything reads argv's texts. Every mark pushed clears the pending note of its index.
// Constant arguments. pushConstArg closes an argument whose text lives outside the buffer for
// the whole call and is never written (a literal of the running block, an interned name): argv
// points at that text itself, so a literal passed to a native or a script function is not
// copied. Its slot in the buffer is one empty byte.
//
// Growth. Whenever an operation needs n bytes up to a position and n exceeds the size, the size
// becomes n + 2,048 (from 64 KiB on, at least 1.5 times the old size). While a native callback
// is running (inside a NativeCall, below) the old buffer is not freed but kept until the
// outermost native is done: the callback's argv points into it, and it may re-enter script that
// grows the stack. Outside native calls the buffer is reallocated in place. Pointers into the
// buffer handed to anyone else are valid until the next operation.
//
// Native calls. NativeCall is the one sequence every call out of the interpreter to native code
// follows: the current string moves past the argument texts (so the callback's nested work and
// return space never overwrite what its argv points to), the native depth rises; leave() brings
// the current string back to the frame's start, empty, for the result; the end of the scope frees
// the retired buffers once the outermost native is done (the result has been copied by then).
//
// Number results. The current string may be pending: the "%d" text of its noted number, not
// written yet (setPendingNumber; the interpreter makes one only for the result of a script
// function whose caller is the interpreter). The number reads take the note; every operation
// that reads or keeps the current string writes the text first, and every operation that
// replaces it drops the pending text unwritten.
//
// Bounds. The mark stack and the frame stack hold kMaxMarks and kMaxFrames entries. An operation
// that would overflow one, or pop a mark or frame that is not there, refuses (returns false and
// changes nothing); the interpreter then ends the run with an error. Arguments beyond kMaxArgs
// are dropped.
//
// Main thread only.
#ifndef KALVO_CONSOLE_STRINGSTACK_H
#define KALVO_CONSOLE_STRINGSTACK_H

#include "platform/platform.h"
#include "platform/types.h"

struct StringStack {
  enum : U32 {
    kMaxMarks = 1024,
    kMaxFrames = 1024,
    kMaxArgs = 20,            // arguments after the function name
    kReturnSpace = 512,       // reserved by pushFrame; largest return text kept in place
    kInitialSize = 10240,
    kInitialArgSize = 4096,
    kGrowSlack = 2048,
    kGeometricFrom = 65536,
    kNumberSlot = 12,         // "-2147483648" and its terminator
  };

  // Positions, for the interpreter and tests.
  U32 currentStart() const { return mStart; }
  U32 currentLen() {
    settle();
    return mLen;
  }
  U32 markCount() const { return mStartStackSize; }
  U32 frameCount() const { return mNumFrames; }
  U32 size() const { return mBufferSize; }
  U32 nativeDepth() const { return mNativeDepth; }

  // Number notes on (the fast path) or off (every number is read from its text).
  bool notesOn() const { return mUseNotes; }
  void setNotes(bool on) { mUseNotes = on; }
  // Marks argv as the vector a script call is about to run with, so the callee may take the
  // number notes getArgcArgv made for it; every run clears the mark as it starts.
  void setCallArgv(const char* const* argv) { mCallArgv = argv; }
  // True when argv is the marked vector; clears the mark either way.
  bool takeCallArgv(const char* const* argv) {
    const bool same = argv && argv == mCallArgv;
    mCallArgv = nullptr;
    return same;
  }
  // The number note of argument i (1-based) of the vector getArgcArgv made last: push() noted
  // it under the mark that keeps its start, which stays untouched until the next push.
  bool callNoted(U32 i) const { return mArgNoted[mCallBase + i]; }
  S32 callValue(U32 i) const { return mArgValue[mCallBase + i]; }
  // Argument i of that vector is a pending number (noted; its text not written).
  bool callPending(U32 i) const { return mArgKind[mCallBase + i] == kArgNumber; }
  // The same for a loop over that vector's arguments: entry i (1-based) of each array is argument
  // i's; valid until the next push.
  const U8* callKinds() const { return mArgKind + mCallBase; }
  const S32* callValues() const { return mArgValue + mCallBase; }
  static bool kindPending(U8 kind) { return kind == kArgNumber; }

  // Lowers the write floor to a byte about to be written (see the mirror below).
  void noteWrite(U32 offset) {
    if (offset < mWriteFloor)
      mWriteFloor = offset;
    mWriteSeq++;
  }
  // True when the current string is the noted number's text (see the number note below).
  bool numNoted() const {
    return mNumNoteSeq == mWriteSeq && mNumNoteStart == mStart && mUseNotes;
  }
  // Notes v as the number whose text the current string is; canonical: the text is v's own
  // "%d" text (not, say, "007").
  void noteNumber(S32 v, bool canonical = false) {
    mNumNoteSeq = mWriteSeq;
    mNumNoteStart = mStart;
    mNumNoteValue = v;
    mNumNoteCanonical = canonical;
  }
  // True when the current string is the "%d" text of a noted number, which *v receives.
  bool canonicalNumber(S32* v) const {
    *v = mNumNoteValue;
    return numNoted() && mNumNoteCanonical;
  }

  // Notes the current string as the text of owner at version.
  void setMirror(const void* owner, U64 version) {
    mMirrorOwner = owner;
    mMirrorVersion = version;
    mMirrorStart = mStart;
    mMirrorLen = mLen;
    mWriteFloor = U32_MAX;
  }
  // The current string is the "%d" text of v, which is written only when something reads it (see
  // Number results). Grows the buffer now, so writing the text never moves it.
  [[gnu::always_inline]] void setPendingNumber(S32 v) {
    validateBufferSize(mStart + kNumberSlot + 1);
    noteWrite(mStart);
    mBuffer[mStart] = 0;
    mLen = 0;
    noteNumber(v, true);
    mTextPending = true;
  }
  // Writes a pending current string's text (the note stays: the text is the noted number's).
  void settle() {
    if (mTextPending)
      writePendingText();
  }

  // True when the first length bytes of the current string are still the noted text of owner.
  bool mirrors(const void* owner, U64 version, U32 length) const {
    return owner == mMirrorOwner && version == mMirrorVersion && mStart == mMirrorStart &&
           length == mMirrorLen && mWriteFloor >= mStart + length;
  }
  // True when the note still holds for a text that ends at or below the current start.
  bool mirrorHoldsBelow() const {
    return mMirrorOwner && mMirrorStart + mMirrorLen <= mStart &&
           mWriteFloor >= mMirrorStart + mMirrorLen;
  }
  // Makes the first n bytes at the current start the current string (the bytes are there).
  void keepLen(U32 n) {
    settle();
    mLen = n;
    mBuffer[mStart + n] = 0;
    noteWrite(mStart + n);
  }

  // Allocates the buffers on first use (static construction never allocates).
  void ensure() {
    if (!mBuffer)
      initBuffers();
  }

  // Makes sure the buffer holds at least size bytes (the only place the buffer moves).
  void validateBufferSize(U32 size) {
    if (size > mBufferSize)
      growBuffer(size);
  }
  void validateArgBufferSize(U32 size);

  // Copies s (null gives "") as the current string; s may point into the buffer itself.
  [[gnu::always_inline]] void setStringValue(const char* s) {
    mTextPending = false;
    // Short texts from outside the buffer are copied byte by byte without measuring them first.
    if (s && (s < mBuffer || s >= mBuffer + mBufferSize) && mStart + kShortCopy < mBufferSize) {
      noteWrite(mStart);
      char* d = mBuffer + mStart;
      for (U32 n = 0; n < kShortCopy; n++) {
        const char c = s[n];
        d[n] = c;
        if (!c) {
          mLen = n;
          return;
        }
      }
    }
    setStringValueSlow(s);
  }
  void setStringValue(const char* s, U32 n);  // the first n bytes of s
  void setIntValue(U32 i);    // "%d" of the 32-bit value
  void setFloatValue(F64 v);  // "%g"
  const char* getStringValue() {
    settle();
    return mBuffer + mStart;
  }
  // The current string interned (case-insensitively).
  const char* getSTValue();
  U32 getIntValue() {
    if (numNoted())
      return U32(mNumNoteValue);
    settle();
    return U32(dAtoi(mBuffer + mStart));
  }
  F64 getFloatValue() {
    if (numNoted())
      return F64(F32(mNumNoteValue));
    settle();
    return F64(dAtof(mBuffer + mStart));
  }
  [[gnu::always_inline]] void setLen(U32 n) {
    if (n)
      settle();
    mTextPending = false;
    mLen = n;
    mBuffer[mStart + n] = 0;
    noteWrite(mStart + n);
  }

  // The advance operations; false (nothing changed) when the mark stack is full.
  bool advance() {
    if (mStartStackSize >= kMaxMarks)
      return false;
    settle();
    mArgKind[mStartStackSize] = kArgText;
    mStartOffsets[mStartStackSize++] = mStart;
    mStart += mLen;
    mLen = 0;
    return true;
  }
  bool advanceChar(char c) {
    if (mStartStackSize >= kMaxMarks)
      return false;
    settle();
    validateBufferSize(mStart + mLen + 2);
    noteWrite(mStart + mLen);
    mBuffer[mStart + mLen] = c;
    mArgKind[mStartStackSize] = kArgText;
    mStartOffsets[mStartStackSize++] = mStart;
    mStart += mLen + 1;
    mBuffer[mStart] = 0;
    mLen = 0;
    return true;
  }
  bool push() {
    settle();
    if (mStartStackSize < kMaxMarks) {
      mArgNoted[mStartStackSize] = numNoted();
      mArgValue[mStartStackSize] = mNumNoteValue;
    }
    return advanceChar(0);
  }
  // As setIntValue(v) then push(), but the text is left to getArgcArgv or formatArgs.
  [[gnu::always_inline]] bool pushNumber(S32 v) {
    const U32 mark = closeSlotArg(kArgNumber, kNumberSlot, true);
    if (mark >= kMaxMarks)
      return false;
    mArgValue[mark] = v;
    return true;
  }

  // As setStringValue(text) then push(), for a text that outlives the call and is never
  // written (a literal of the running code block, an interned name): the argument keeps an
  // empty slot and getArgcArgv hands out text itself, so the text is not copied.
  [[gnu::always_inline]] bool pushConstArg(const char* text) {
    const U32 mark = closeSlotArg(kArgConst, 1, false);
    if (mark >= kMaxMarks)
      return false;
    mArgConst[mark] = text;
    return true;
  }

  // The rewind operations; false (nothing changed) when no mark is there to pop.
  // The older string again, running through the newer one. Nothing separates the two but the
  // separator character of advanceChar, so the joined length is known without a scan.
  bool rewind() {
    if (mStartStackSize == 0)
      return false;
    settle();
    const U32 newer = mStart;
    mStart = mStartOffsets[--mStartStackSize];
    mLen = newer - mStart + mLen;
    return true;
  }
  // Ends the older string where the newer began and makes the older one current again.
  bool rewindTerminate() {
    if (mStartStackSize == 0)
      return false;
    settle();
    noteWrite(mStart);
    mBuffer[mStart] = 0;
    mStart = mStartOffsets[--mStartStackSize];
    mLen = U32(dStrlen(mBuffer + mStart));
    return true;
  }
  // Compares the older and the newer string ignoring case into *equal; the older one becomes
  // current, empty.
  bool compare(bool* equal);

  // Opens an argument frame; false (nothing changed) when the frame or mark stack is full.
  bool pushFrame() {
    if (mNumFrames >= kMaxFrames || mStartStackSize >= kMaxMarks)
      return false;
    // The current string ends when the frame closes (getArgcArgv empties it): a pending text
    // is never needed.
    mTextPending = false;
    mFrameOffsets[++mNumFrames] = mStartStackSize;
    mFrameArgKinds[mNumFrames] = kArgText;
    mArgKind[mStartStackSize] = kArgText;
    mStartOffsets[mStartStackSize++] = mStart;
    mStart += kReturnSpace;
    validateBufferSize(mStart + 1);
    noteWrite(mStart);
    mBuffer[mStart] = 0;
    mLen = 0;
    return true;
  }
  // Closes the newest frame: argv[0] = name, argv[1..] the argument texts (at most kMaxArgs),
  // argc their count + 1. argv must hold kMaxArgs + 1 pointers. The current string returns to
  // the frame's start, empty. False (nothing changed, argc 0) when no frame is open. With
  // keepNumbers, pending number arguments stay unwritten until formatArgs.
  // Inline: every call closes a frame, most with a handful of arguments.
  [[gnu::always_inline]] bool getArgcArgv(const char* name, U32* argc, const char** argv,
                                          bool keepNumbers = false) {
    // The current string above the last argument ends here, so a pending one is never written.
    mTextPending = false;
    const U32 depth = mFrameOffsets[mNumFrames];
    if (mStartStackSize <= depth) {
      // No frame is open (the sentinel), or the frame's own mark was popped.
      *argc = 0;
      argv[0] = name;
      return false;
    }
    const U8 kindsUsed = mFrameArgKinds[mNumFrames];
    mNumFrames--;
    U32 count = mStartStackSize - depth - 1;
    if (count > kMaxArgs)
      count = kMaxArgs;
    argv[0] = name;
    // Locals, so the stores into argv are not taken to change the buffer or the marks.
    char* const base = mBuffer;
    const U32* const starts = mStartOffsets + depth + 1;
    for (U32 i = 0; i < count; i++)
      argv[i + 1] = base + starts[i];
    mCallBase = depth;
    if (kindsUsed & kArgConst) {
      // Constant texts by pointer.
      const U8* const kinds = mArgKind + depth + 1;
      for (U32 i = 0; i < count; i++)
        if (kinds[i] == kArgConst)
          argv[i + 1] = mArgConst[depth + 1 + i];
    }
    if ((kindsUsed & kArgNumber) && !keepNumbers)
      formatArgs(count + 1, argv);
    *argc = count + 1;
    mStartStackSize = depth;
    mStart = mStartOffsets[depth];
    mLen = 0;
    noteWrite(mStart);
    mBuffer[mStart] = 0;
    return true;
  }
  // Writes the texts of the pending numbers of the vector getArgcArgv made last, into their
  // slots; argc and argv as it gave them, the buffer not grown since.
  void formatArgs(U32 argc, const char* const* argv);

  // Return space: up to kReturnSpace bytes at the current string, above that the arg buffer.
  char* getReturnBuffer(U32 size);
  // The next size bytes above the current string, reserved until clearFunctionOffset.
  char* getArgBuffer(U32 size);
  void clearFunctionOffset() { mFunctionOffset = 0; }

  // Frees the buffers kept alive for native callbacks (when no native call is in progress).
  void releaseRetired() {
    if (mRetired)
      releaseRetiredBuffers();
  }

  // A snapshot of the positions, restored when a run ends with an error.
  struct Mark {
    U32 start, len, startStackSize, numFrames;
  };
  Mark mark() const { return {mStart, mLen, mStartStackSize, mNumFrames}; }
  void restore(const Mark& m);

  // The native-call sequence (see Native calls above). The scope must end before the string
  // stack is used for anything but the call's result.
  class NativeCall {
  public:
    // argTop: the first byte past the argument texts (the current start before getArgcArgv).
    [[gnu::always_inline]] NativeCall(StringStack& stack, U32 argTop)
        : mStack(stack), mFrameStart(stack.mStart) {
      stack.mStart = argTop;
      stack.setLen(0);
      stack.mNativeDepth++;
    }
    // The callback has returned: the current string is the frame's start again (its text not
    // rewritten: a result may sit there).
    [[gnu::always_inline]] void leave() {
      if (mLeft)
        return;
      mLeft = true;
      mStack.mNativeDepth--;
      mStack.mTextPending = false;  // the native's own current string ends here
      mStack.mStart = mFrameStart;
    }
    [[gnu::always_inline]] ~NativeCall() {
      leave();
      if (mStack.mNativeDepth == 0)
        mStack.releaseRetired();
    }
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

  private:
    StringStack& mStack;
    const U32 mFrameStart;
    bool mLeft = false;
  };

private:
  char* mBuffer = nullptr;
  U32 mBufferSize = 0;
  char* mArgBuffer = nullptr;
  U32 mArgBufferSize = 0;
  // Frame f (1-based) at mFrameOffsets[f]; element 0 is a sentinel above every mark depth, so
  // closing a frame when none is open fails the same one check as a frame whose mark is gone.
  U32 mFrameOffsets[kMaxFrames + 1] = {U32_MAX};
  U32 mStartOffsets[kMaxMarks];
  U32 mNumFrames = 0;
  U32 mStart = 0;
  U32 mLen = 0;
  U32 mStartStackSize = 0;
  U32 mFunctionOffset = 0;
  // Native callbacks on the C stack; while above 0 a growth keeps the old buffer alive.
  U32 mNativeDepth = 0;

  // Mirror. The interpreter may note that the current string, as it stands, equals the text of
  // an owner (a variable) at a version. Every operation that writes a byte into the buffer
  // lowers the write floor to that byte's offset, so the note still holds while no byte below the
  // end of the noted text has been written, the owner's version is unchanged and the current
  // string starts where it did. A long variable read again into the same place is then not
  // copied, and text appended to its own value is appended to the variable instead of replacing
  // it whole.
  const void* mMirrorOwner = nullptr;
  U64 mMirrorVersion = 0;
  U32 mMirrorStart = 0;
  U32 mMirrorLen = 0;
  U32 mWriteFloor = 0;

  // Number note. setIntValue, and setFloatValue of a whole value it prints as an integer, note
  // the 32-bit integer the current string is the "%d" text of; the note holds while nothing has
  // been written since (the write sequence unchanged) and the current string starts there.
  // Reading the current string as a number, or a call's parameter taking an argument so noted,
  // then skips the parse (the value read is the one the parse would give). The sequence is
  // 64-bit, so it never wraps back onto the value of a stale note.
  U64 mWriteSeq = 0;
  U64 mNumNoteSeq = ~U64(0);
  U32 mNumNoteStart = 0;
  S32 mNumNoteValue = 0;
  bool mNumNoteCanonical = false;
  // The current string is the noted number's text, not written (see Number results).
  bool mTextPending = false;
  void writePendingText();
#if defined(KALVO_REFERENCE_PATHS)
  bool mUseNotes = false;  // off: every number is read from its text
#else
  bool mUseNotes = true;  // off: every number is read from its text
#endif
  // Per mark: the argument closed there was noted as integer text (argNoted) of argValue.
  bool mArgNoted[kMaxMarks];
  S32 mArgValue[kMaxMarks];
  // Per mark: how the argument closed there holds its text. kArgText: in its slot;
  // kArgNumber (pushNumber): not written yet, its slot kNumberSlot bytes; kArgConst
  // (pushConstArg): at mArgConst of the mark, its slot one empty byte. (Bits: a frame keeps
  // the union of its arguments' kinds.)
  enum : U8 { kArgText = 0, kArgNumber = 1, kArgConst = 2 };
  U8 mArgKind[kMaxMarks] = {};
  const char* mArgConst[kMaxMarks];
  // Per frame (as mFrameOffsets): the kinds of the arguments closed in it, or'ed.
  U8 mFrameArgKinds[kMaxFrames + 1] = {};
  // The mark index below argument 1 of the vector getArgcArgv made last (see callNoted); the
  // vector marked by setCallArgv.
  U32 mCallBase = 0;
  const char* const* mCallArgv = nullptr;
  enum : U32 { kShortCopy = 32 };
  // Buffers replaced while a native callback ran (see Growth).
  struct Retired {
    char* data;
    Retired* next;
  };
  Retired* mRetired = nullptr;
  void releaseRetiredBuffers();
  // Closes an argument of the given kind (its number note: noted) whose text is not in the
  // buffer yet, or never: an empty slot of slotSize bytes. The mark's index, or kMaxMarks
  // (nothing changed) when the mark stack is full.
  [[gnu::always_inline]] U32 closeSlotArg(U8 kind, U32 slotSize, bool noted) {
    const U32 mark = mStartStackSize;
    if (mark >= kMaxMarks)
      return kMaxMarks;
    mTextPending = false;
    validateBufferSize(mStart + slotSize + 1);
    noteWrite(mStart);
    mBuffer[mStart] = 0;
    mArgNoted[mark] = noted;
    mArgKind[mark] = kind;
    mFrameArgKinds[mNumFrames] |= kind;
    mStartOffsets[mark] = mStart;
    mStartStackSize = mark + 1;
    mStart += slotSize;
    mBuffer[mStart] = 0;
    mLen = 0;
    return mark;
  }
  void setStringValueSlow(const char* s);
  void initBuffers();
  void growBuffer(U32 size);
};

extern StringStack STR;

namespace Con {
// size bytes above the current string, reserved until the next run starts (argument texts that
// natives build for calls they make).
char* getArgBuffer(U32 size);
// "%d" / "%g" of the value in 32 bytes of argument space.
char* getIntArg(S32 arg);
char* getFloatArg(F64 arg);
}  // namespace Con

#endif
