// The string stack's buffers, conversions, argument frames and return space.
#include "console/stringStack.h"

#include "core/stringTable.h"
#include "platform/memory.h"

StringStack STR;

void StringStack::initBuffers() {
  bufferSize = kInitialSize;
  buffer = static_cast<char*>(dMalloc_r(bufferSize, __FILE__, __LINE__));
  buffer[0] = 0;
  argBufferSize = kInitialArgSize;
  argBuffer = static_cast<char*>(dMalloc_r(argBufferSize, __FILE__, __LINE__));
  argBuffer[0] = 0;
}

void StringStack::growBuffer(U32 size) {
  ensure();
  if (size <= bufferSize)
    return;
  // n + 2,048, but at least half again the old size once the buffer is large, so a string
  // built up step by step moves the buffer a bounded number of times.
  U32 newSize = size + kGrowSlack;
  if (bufferSize >= kGeometricFrom && newSize < bufferSize + bufferSize / 2)
    newSize = bufferSize + bufferSize / 2;
  if (nativeDepth == 0) {
    buffer = static_cast<char*>(dRealloc_r(buffer, newSize, __FILE__, __LINE__));
  } else {
    // A native callback holds argv pointers into the old buffer (and may hold its return
    // space): keep it readable until the callback is done.
    char* fresh = static_cast<char*>(dMalloc_r(newSize, __FILE__, __LINE__));
    dMemcpy(fresh, buffer, bufferSize);
    Retired* r = static_cast<Retired*>(dMalloc_r(sizeof(Retired), __FILE__, __LINE__));
    r->data = buffer;
    r->next = retired;
    retired = r;
    buffer = fresh;
  }
  bufferSize = newSize;
}

void StringStack::releaseRetiredBuffers() {
  while (retired) {
    Retired* r = retired;
    retired = r->next;
    dFree(r->data);
    dFree(r);
  }
}

void StringStack::validateArgBufferSize(U32 size) {
  ensure();
  if (size <= argBufferSize)
    return;
  argBufferSize = size + kGrowSlack;
  if (nativeDepth == 0) {
    argBuffer = static_cast<char*>(dRealloc_r(argBuffer, argBufferSize, __FILE__, __LINE__));
  } else {
    char* fresh = static_cast<char*>(dMalloc_r(argBufferSize, __FILE__, __LINE__));
    fresh[0] = 0;
    Retired* r = static_cast<Retired*>(dMalloc_r(sizeof(Retired), __FILE__, __LINE__));
    r->data = argBuffer;
    r->next = retired;
    retired = r;
    argBuffer = fresh;
  }
}

void StringStack::setStringValueSlow(const char* s) {
  if (!s)
    s = "";
  setStringValue(s, U32(dStrlen(s)));
}

void StringStack::setStringValue(const char* s, U32 n) {
  ensure();
  // A growth keeps or reallocates the old buffer; a source inside it must be found again.
  const bool inside = s >= buffer && s < buffer + bufferSize;
  const size_t offset = inside ? size_t(s - buffer) : 0;
  validateBufferSize(start + n + 1);
  if (inside)
    s = buffer + offset;
  noteWrite(start);
  if (s != buffer + start)
    dMemmove(buffer + start, s, n);
  len = n;
  buffer[start + n] = 0;
}

void StringStack::setIntValue(U32 i) {
  validateBufferSize(start + 32);
  noteWrite(start);
  len = U32(dFormatInt(buffer + start, S32(i)));
  noteNumber(S32(i));
}

void StringStack::setFloatValue(F64 v) {
  validateBufferSize(start + 32);
  noteWrite(start);
  // Whole values below 10^6 print as their integer, as "%g" gives them (see dFormatFloatG).
  if (v > -1e6 && v < 1e6 && v == F64(S32(v)) && !(v == 0 && __builtin_signbit(v))) {
    len = U32(dFormatInt(buffer + start, S32(v)));
    noteNumber(S32(v));
    return;
  }
  len = U32(dFormatFloatG(buffer + start, 32, v));
}

const char* StringStack::getSTValue() { return StringTable->insert(buffer + start); }

bool StringStack::compare() {
  const U32 newer = start;
  start = startOffsets[--startStackSize];
  const bool equal = dStricmp(buffer + start, buffer + newer) == 0;
  len = 0;
  noteWrite(start);
  buffer[start] = 0;
  return equal;
}

void StringStack::getArgcArgv(const char* name, U32* argc, const char** argv) {
  const U32 depth = frameOffsets[--numFrames];
  U32 count = startStackSize - depth - 1;
  if (count > kMaxArgs)
    count = kMaxArgs;
  argv[0] = name;
  for (U32 i = 0; i < count; i++) {
    argv[i + 1] = buffer + startOffsets[depth + 1 + i];
    // push() noted the argument under the mark that keeps its start.
    callNoted[i + 1] = argNoted[depth + 1 + i];
    callValue[i + 1] = argValue[depth + 1 + i];
  }
  *argc = count + 1;
  startStackSize = depth;
  start = startOffsets[depth];
  len = 0;
  noteWrite(start);
  buffer[start] = 0;
}

char* StringStack::getReturnBuffer(U32 size) {
  ensure();
  if (size > kReturnSpace) {
    validateArgBufferSize(size);
    return argBuffer;
  }
  validateBufferSize(start + size + 1);
  noteWrite(start);
  return buffer + start;
}

char* StringStack::getArgBuffer(U32 size) {
  validateBufferSize(start + functionOffset + size + 1);
  noteWrite(start + functionOffset);
  char* ret = buffer + start + functionOffset;
  functionOffset += size;
  return ret;
}

void StringStack::restore(const Mark& m) {
  start = m.start;
  startStackSize = m.startStackSize;
  numFrames = m.numFrames;
  // The run that ended with an error leaves no text behind.
  (void)m.len;
  setLen(0);
}
