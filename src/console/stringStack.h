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
// Growth. Whenever an operation needs n bytes up to a position and n exceeds the size, the size
// becomes n + 2,048 (from 64 KiB on, at least 1.5 times the old size). While a native callback is running (nativeDepth above 0) the old buffer is
// not freed but kept until the outermost native returns: the callback's argv points into it, and
// it may re-enter script that grows the stack. Outside native calls the buffer is reallocated
// in place. Pointers into the buffer handed to anyone else are valid until the next operation.
//
// Bounds. The mark stack and the frame stack hold kMaxMarks and kMaxFrames entries. An operation
// that would overflow one refuses (returns false and changes nothing); the interpreter then ends
// the run with an error. Arguments beyond kMaxArgs are dropped.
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
  };

  char* buffer = nullptr;
  U32 bufferSize = 0;
  char* argBuffer = nullptr;
  U32 argBufferSize = 0;
  U32 frameOffsets[kMaxFrames];
  U32 startOffsets[kMaxMarks];
  U32 numFrames = 0;
  U32 start = 0;
  U32 len = 0;
  U32 startStackSize = 0;
  U32 functionOffset = 0;
  // Native callbacks on the C stack; while above 0 a growth keeps the old buffer alive.
  U32 nativeDepth = 0;

  // Mirror. The interpreter may note that the current string, as it stands, equals the text of
  // an owner (a variable) at a version. Every operation that writes a byte into the buffer
  // lowers writeFloor to that byte's offset, so the note still holds while no byte below the end
  // of the noted text has been written, the owner's version is unchanged and the current string
  // starts where it did. A long variable read again into the same place is then not copied, and
  // text appended to its own value is appended to the variable instead of replacing it whole.
  const void* mirrorOwner = nullptr;
  U64 mirrorVersion = 0;
  U32 mirrorStart = 0;
  U32 mirrorLen = 0;
  U32 writeFloor = 0;
  void noteWrite(U32 offset) {
    if (offset < writeFloor)
      writeFloor = offset;
    writeSeq++;
  }

  // Number note. setIntValue, and setFloatValue of a whole value it prints as an integer, note
  // the 32-bit integer the current string is the "%d" text of; the note holds while nothing has
  // been written since (writeSeq unchanged) and the current string starts there. Reading the
  // current string as a number, or a call's parameter taking an argument so noted, then skips the
  // parse (the value read is the one the parse would give).
  U32 writeSeq = 0;
  U32 numNoteSeq = ~0u;
  U32 numNoteStart = 0;
  S32 numNoteValue = 0;
  bool numNoted() const { return numNoteSeq == writeSeq && numNoteStart == start && useNotes; }
#if defined(KALVO_REFERENCE_PATHS)
  bool useNotes = false;  // off: every number is read from its text
#else
  bool useNotes = true;  // off: every number is read from its text
#endif
  void noteNumber(S32 v) {
    numNoteSeq = writeSeq;
    numNoteStart = start;
    numNoteValue = v;
  }
  // Per mark: the argument closed there was noted as integer text (argNoted) of argValue.
  bool argNoted[kMaxMarks];
  S32 argValue[kMaxMarks];
  // Filled by getArgcArgv for argument i (1-based, as argv); used by a call only when callArgv is
  // the very argv it runs with (set by the interpreter right before the call, cleared by every
  // run as it starts).
  bool callNoted[kMaxArgs + 1];
  S32 callValue[kMaxArgs + 1];
  const char* const* callArgv = nullptr;
  // Notes the current string as the text of owner at version.
  void setMirror(const void* owner, U64 version) {
    mirrorOwner = owner;
    mirrorVersion = version;
    mirrorStart = start;
    mirrorLen = len;
    writeFloor = U32_MAX;
  }
  // True when the first length bytes of the current string are still the noted text of owner.
  bool mirrors(const void* owner, U64 version, U32 length) const {
    return owner == mirrorOwner && version == mirrorVersion && start == mirrorStart &&
           length == mirrorLen && writeFloor >= start + length;
  }
  // True when the note still holds for a text that ends at or below the current start.
  bool mirrorHoldsBelow() const {
    return mirrorOwner && mirrorStart + mirrorLen <= start && writeFloor >= mirrorStart + mirrorLen;
  }
  // Makes the first n bytes at the current start the current string (the bytes are there).
  void keepLen(U32 n) {
    len = n;
    buffer[start + n] = 0;
    noteWrite(start + n);
  }

  // Allocates the buffers on first use (static construction never allocates).
  void ensure() {
    if (!buffer)
      initBuffers();
  }

  // Makes sure the buffer holds at least size bytes (the only place the buffer moves).
  void validateBufferSize(U32 size) {
    if (size > bufferSize)
      growBuffer(size);
  }
  void validateArgBufferSize(U32 size);

  // Copies s (null gives "") as the current string; s may point into the buffer itself.
  void setStringValue(const char* s) {
    // Short texts from outside the buffer are copied byte by byte without measuring them first.
    if (s && (s < buffer || s >= buffer + bufferSize) && start + kShortCopy < bufferSize) {
      noteWrite(start);
      char* d = buffer + start;
      for (U32 n = 0; n < kShortCopy; n++) {
        const char c = s[n];
        d[n] = c;
        if (!c) {
          len = n;
          return;
        }
      }
    }
    setStringValueSlow(s);
  }
  void setStringValue(const char* s, U32 n);  // the first n bytes of s
  void setIntValue(U32 i);    // "%d" of the 32-bit value
  void setFloatValue(F64 v);  // "%g"
  const char* getStringValue() { return buffer + start; }
  // The current string interned (case-insensitively).
  const char* getSTValue();
  U32 getIntValue() { return numNoted() ? U32(numNoteValue) : U32(dAtoi(buffer + start)); }
  F64 getFloatValue() {
    return numNoted() ? F64(F32(numNoteValue)) : F64(dAtof(buffer + start));
  }
  void setLen(U32 n) {
    len = n;
    buffer[start + n] = 0;
    noteWrite(start + n);
  }

  // The advance operations; false (nothing changed) when the mark stack is full.
  bool advance() {
    if (startStackSize >= kMaxMarks)
      return false;
    startOffsets[startStackSize++] = start;
    start += len;
    len = 0;
    return true;
  }
  bool advanceChar(char c) {
    if (startStackSize >= kMaxMarks)
      return false;
    validateBufferSize(start + len + 2);
    noteWrite(start + len);
    buffer[start + len] = c;
    startOffsets[startStackSize++] = start;
    start += len + 1;
    buffer[start] = 0;
    len = 0;
    return true;
  }
  bool push() {
    if (startStackSize < kMaxMarks) {
      argNoted[startStackSize] = numNoted();
      argValue[startStackSize] = numNoteValue;
    }
    return advanceChar(0);
  }

  // The older string again, running through the newer one. Nothing separates the two but the
  // separator character of advanceChar, so the joined length is known without a scan.
  void rewind() {
    const U32 newer = start;
    start = startOffsets[--startStackSize];
    len = newer - start + len;
  }
  // Ends the older string where the newer began and makes the older one current again.
  void rewindTerminate() {
    noteWrite(start);
    buffer[start] = 0;
    start = startOffsets[--startStackSize];
    len = U32(dStrlen(buffer + start));
  }
  // Compares the older and the newer string ignoring case; the older one becomes current, empty.
  bool compare();

  // Opens an argument frame; false (nothing changed) when the frame or mark stack is full.
  bool pushFrame() {
    if (numFrames >= kMaxFrames || startStackSize >= kMaxMarks)
      return false;
    frameOffsets[numFrames++] = startStackSize;
    startOffsets[startStackSize++] = start;
    start += kReturnSpace;
    validateBufferSize(start + 1);
    noteWrite(start);
    buffer[start] = 0;
    len = 0;
    return true;
  }
  // Closes the newest frame: argv[0] = name, argv[1..] the argument texts (at most kMaxArgs),
  // argc their count + 1. argv must hold kMaxArgs + 1 pointers. The current string returns to
  // the frame's start, empty.
  void getArgcArgv(const char* name, U32* argc, const char** argv);

  // Return space: up to kReturnSpace bytes at the current string, above that the arg buffer.
  char* getReturnBuffer(U32 size);
  // The next size bytes above the current string, reserved until clearFunctionOffset.
  char* getArgBuffer(U32 size);
  void clearFunctionOffset() { functionOffset = 0; }

  // Frees the buffers kept alive for native callbacks (called when nativeDepth drops to 0).
  void releaseRetired() {
    if (retired)
      releaseRetiredBuffers();
  }

  // A snapshot of the positions, restored when a run ends with an error.
  struct Mark {
    U32 start, len, startStackSize, numFrames;
  };
  Mark mark() const { return {start, len, startStackSize, numFrames}; }
  void restore(const Mark& m);

private:
  enum : U32 { kShortCopy = 32 };
  // Buffers replaced while a native callback ran (see Growth).
  struct Retired {
    char* data;
    Retired* next;
  };
  Retired* retired = nullptr;
  void releaseRetiredBuffers();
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
