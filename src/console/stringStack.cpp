// The string stack's buffers, conversions, argument frames and return space.
#include "console/stringStack.h"

#include "core/stringTable.h"
#include "platform/memory.h"

StringStack STR;

void StringStack::initBuffers() {
  mBufferSize = kInitialSize;
  mBuffer = static_cast<char*>(dMalloc_r(mBufferSize, __FILE__, __LINE__));
  mBuffer[0] = 0;
  mArgBufferSize = kInitialArgSize;
  mArgBuffer = static_cast<char*>(dMalloc_r(mArgBufferSize, __FILE__, __LINE__));
  mArgBuffer[0] = 0;
}

void StringStack::growBuffer(U32 size) {
  ensure();
  if (size <= mBufferSize)
    return;
  // n + 2,048, but at least half again the old size once the buffer is large, so a string
  // built up step by step moves the buffer a bounded number of times.
  U32 newSize = size + kGrowSlack;
  if (mBufferSize >= kGeometricFrom && newSize < mBufferSize + mBufferSize / 2)
    newSize = mBufferSize + mBufferSize / 2;
  if (mNativeDepth == 0) {
    mBuffer = static_cast<char*>(dRealloc_r(mBuffer, newSize, __FILE__, __LINE__));
  } else {
    // A native callback holds argv pointers into the old buffer (and may hold its return
    // space): keep it readable until the callback is done.
    char* fresh = static_cast<char*>(dMalloc_r(newSize, __FILE__, __LINE__));
    dMemcpy(fresh, mBuffer, mBufferSize);
    Retired* r = static_cast<Retired*>(dMalloc_r(sizeof(Retired), __FILE__, __LINE__));
    r->data = mBuffer;
    r->next = mRetired;
    mRetired = r;
    mBuffer = fresh;
  }
  mBufferSize = newSize;
}

void StringStack::releaseRetiredBuffers() {
  while (mRetired) {
    Retired* r = mRetired;
    mRetired = r->next;
    dFree(r->data);
    dFree(r);
  }
}

void StringStack::validateArgBufferSize(U32 size) {
  ensure();
  if (size <= mArgBufferSize)
    return;
  mArgBufferSize = size + kGrowSlack;
  if (mNativeDepth == 0) {
    mArgBuffer = static_cast<char*>(dRealloc_r(mArgBuffer, mArgBufferSize, __FILE__, __LINE__));
  } else {
    char* fresh = static_cast<char*>(dMalloc_r(mArgBufferSize, __FILE__, __LINE__));
    fresh[0] = 0;
    Retired* r = static_cast<Retired*>(dMalloc_r(sizeof(Retired), __FILE__, __LINE__));
    r->data = mArgBuffer;
    r->next = mRetired;
    mRetired = r;
    mArgBuffer = fresh;
  }
}

void StringStack::writePendingText() {
  mTextPending = false;
  // setPendingNumber made the room; the write floor is already at mStart and the note stays.
  mLen = U32(dFormatInt(mBuffer + mStart, mNumNoteValue));
}

void StringStack::setStringValueSlow(const char* s) {
  if (!s)
    s = "";
  setStringValue(s, U32(dStrlen(s)));
}

void StringStack::setStringValue(const char* s, U32 n) {
  ensure();
  mTextPending = false;
  // A growth keeps or reallocates the old buffer; a source inside it must be found again.
  const bool inside = s >= mBuffer && s < mBuffer + mBufferSize;
  const size_t offset = inside ? size_t(s - mBuffer) : 0;
  validateBufferSize(mStart + n + 1);
  if (inside)
    s = mBuffer + offset;
  noteWrite(mStart);
  if (s != mBuffer + mStart)
    dMemmove(mBuffer + mStart, s, n);
  mLen = n;
  mBuffer[mStart + n] = 0;
}

void StringStack::setIntValue(U32 i) {
  mTextPending = false;
  validateBufferSize(mStart + 32);
  noteWrite(mStart);
  mLen = U32(dFormatInt(mBuffer + mStart, S32(i)));
  noteNumber(S32(i), true);
}

void StringStack::setFloatValue(F64 v) {
  mTextPending = false;
  validateBufferSize(mStart + 32);
  noteWrite(mStart);
  // Whole values below 10^6 print as their integer, as "%g" gives them (see dFormatFloatG).
  if (v > -1e6 && v < 1e6 && v == F64(S32(v)) && !(v == 0 && __builtin_signbit(v))) {
    mLen = U32(dFormatInt(mBuffer + mStart, S32(v)));
    noteNumber(S32(v), true);
    return;
  }
  mLen = U32(dFormatFloatG(mBuffer + mStart, 32, v));
}

const char* StringStack::getSTValue() {
  settle();
  return StringTable->insert(mBuffer + mStart);
}

bool StringStack::compare(bool* equal) {
  if (mStartStackSize == 0)
    return false;
  settle();
  const U32 newer = mStart;
  mStart = mStartOffsets[--mStartStackSize];
  *equal = dStricmp(mBuffer + mStart, mBuffer + newer) == 0;
  mLen = 0;
  noteWrite(mStart);
  mBuffer[mStart] = 0;
  return true;
}

void StringStack::formatArgs(U32 argc, const char* const* argv) {
  for (U32 i = 1; i < argc; i++) {
    if (mArgKind[mCallBase + i] == kArgNumber) {
      noteWrite(U32(argv[i] - mBuffer));
      dFormatInt(const_cast<char*>(argv[i]), mArgValue[mCallBase + i]);
      mArgKind[mCallBase + i] = kArgText;
    }
  }
}

char* StringStack::getReturnBuffer(U32 size) {
  ensure();
  settle();
  if (size > kReturnSpace) {
    validateArgBufferSize(size);
    return mArgBuffer;
  }
  validateBufferSize(mStart + size + 1);
  noteWrite(mStart);
  return mBuffer + mStart;
}

char* StringStack::getArgBuffer(U32 size) {
  settle();
  validateBufferSize(mStart + mFunctionOffset + size + 1);
  noteWrite(mStart + mFunctionOffset);
  char* ret = mBuffer + mStart + mFunctionOffset;
  mFunctionOffset += size;
  return ret;
}

void StringStack::restore(const Mark& m) {
  mTextPending = false;
  mStart = m.start;
  mStartStackSize = m.startStackSize;
  mNumFrames = m.numFrames;
  // The run that ended with an error leaves no text behind.
  (void)m.len;
  setLen(0);
}
