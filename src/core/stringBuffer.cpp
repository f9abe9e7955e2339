// StringBuffer; see stringBuffer.h.
#include "core/stringBuffer.h"

#include "core/frameAllocator.h"
#include "core/unicode.h"
#include "platform/platform.h"

// Keeps UTF-16 text in `buffer` and converts it to UTF-8 only when `getPtr8` is called.
// Replacements go through `setUnits` and insertions through `insertUnits`; these two and `cut` are
// where the text changes, and each leaves a terminator at the end and sets `dirty`. UTF-8 input is
// first converted into a temporary frame allocation, then handed on as units.
StringBuffer::StringBuffer() : dirty(true) {
  // `length()` is the size minus one, so an empty vector would wrap it to the largest U32.
  buffer.push_back(0);
}

StringBuffer::StringBuffer(const char* utf8) : dirty(true) {
  buffer.push_back(0);
  set(utf8);
}

StringBuffer::StringBuffer(const StringBuffer& other) : dirty(true) {
  buffer.push_back(0);
  set(&other);
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other) {
  if (this != &other) set(&other);
  return *this;
}

// `text` must lie outside `buffer`, because the resize comes before the copy and may move the
// storage.
void StringBuffer::setUnits(const U16* text, U32 count) {
  buffer.setSize(count + 1);
  if (count) dMemcpy(buffer.address(), text, count * sizeof(U16));
  buffer[count] = 0;
  buffer.compact();
  dirty = true;
}

void StringBuffer::insertUnits(U32 index, const U16* text, U32 count) {
  if (count == 0) return;
  const U32 len = length();
  if (index > len) index = len;
  // The source may lie inside our own storage (inserting a buffer into itself): copy it first.
  FrameTemp<U16> copy(count);
  dMemcpy(~copy, text, count * sizeof(U16));
  buffer.increment(count);
  // Fetched after the increment, which may reallocate. Inserting "XY" at 1 in "abc" moves three
  // units (b, c, 0) from 1 to 3, then fills 1 and 2: "aXYbc".
  U16* data = buffer.address();
  // Move the characters from `index` and the terminator up, from the end.
  dMemmove(data + index + count, data + index, (len - index + 1) * sizeof(U16));
  dMemcpy(data + index, ~copy, count * sizeof(U16));
  dirty = true;
}

void StringBuffer::set(const StringBuffer* other) {
  if (other == nullptr) {
    setUnits(nullptr, 0);
    return;
  }
  if (other == this) return;
  setUnits(other->getPtr(), other->length());
}

void StringBuffer::set(const char* utf8) {
  const U32 bytes = utf8 ? U32(dStrlen(utf8)) : 0;
  // A UTF-8 sequence takes at least one byte per unit it yields, so the byte count bounds the
  // units.
  FrameTemp<U16> tmp(bytes + 1);
  const U32 units = convertUTF8toUTF16(utf8, ~tmp, bytes);
  setUnits(~tmp, units);
}

void StringBuffer::set(const U16* text) { setUnits(text, dStrlen(text)); }

void StringBuffer::append(const StringBuffer& other) { insertUnits(length(), other.getPtr(), other.length()); }

void StringBuffer::append(const char* utf8) { insert(length(), utf8); }

void StringBuffer::append(const U16* text) { insertUnits(length(), text, dStrlen(text)); }

void StringBuffer::insert(U32 index, const StringBuffer& other) {
  insertUnits(index, other.getPtr(), other.length());
}

void StringBuffer::insert(U32 index, const char* utf8) {
  const U32 bytes = utf8 ? U32(dStrlen(utf8)) : 0;
  if (bytes == 0) return;
  FrameTemp<U16> tmp(bytes + 1);
  const U32 units = convertUTF8toUTF16(utf8, ~tmp, bytes);
  insertUnits(index, ~tmp, units);
}

void StringBuffer::insert(U32 index, const U16* text) { insertUnits(index, text, dStrlen(text)); }

StringBuffer StringBuffer::substring(U32 start, U32 count) const {
  StringBuffer result;
  const U32 len = length();
  if (start >= len || count == 0) return result;
  // Compared by subtraction because `start + count` could overflow; `start < len` holds here. With
  // length 5 and start 3, a huge count becomes 2.
  if (count > len - start) count = len - start;
  result.setUnits(getPtr() + start, count);
  return result;
}

char* StringBuffer::createSubstring8(U32 start, U32 count) const {
  const U32 len = length();
  if (start >= len || count == 0) {
    // Allocated even when empty, so the caller can release every result with delete[].
    char* empty = new char[1];
    empty[0] = '\0';
    return empty;
  }
  if (count > len - start) count = len - start;
  // The conversion takes no length and stops at a terminator, which a range inside the text lacks.
  FrameTemp<U16> tmp(count + 1);
  dMemcpy(~tmp, getPtr() + start, count * sizeof(U16));
  (~tmp)[count] = 0;
  return convertUTF16toUTF8(~tmp);
}

void StringBuffer::cut(U32 start, U32 count) {
  const U32 len = length();
  if (start >= len || count == 0) return;
  if (count > len - start) count = len - start;
  U16* data = buffer.address();
  // Move what follows the removed range, terminator included, down.
  dMemmove(data + start, data + start + count, (len - start - count + 1) * sizeof(U16));
  // Cutting 2 units at 1 from "abcde" leaves "ade", and the size drops from 6 to 4.
  buffer.decrement(count);
  buffer.compact();
  dirty = true;
}

U16 StringBuffer::getChar(U32 index) const {
  if (index >= length()) return 0;
  return buffer[index];
}

void StringBuffer::get(char* out, U32 size) const {
  if (out == nullptr || size == 0) return;
  convertUTF16toUTF8(getPtr(), out, size);
}

void StringBuffer::get(U16* out, U32 len) const {
  if (out == nullptr || len == 0) return;
  // The size includes the terminator, so a short text brings its own. "hello" with `len` 4 copies
  // "hell", then the last unit is overwritten: "hel".
  const U32 n = getMin(len, buffer.size());
  dMemcpy(out, getPtr(), n * sizeof(U16));
  out[len - 1] = 0;
}

const char* StringBuffer::getPtr8() {
  if (dirty || buffer8.size() == 0) {
    // A unit needs at most three UTF-8 bytes, so 4 units reserve 13 bytes; the size is trimmed
    // after conversion.
    const U32 size = length() * 3 + 1;
    buffer8.setSize(size);
    const U32 bytes = convertUTF16toUTF8(getPtr(), buffer8.address(), size);
    buffer8.setSize(bytes + 1);
    buffer8.compact();
    dirty = false;
  }
  return buffer8.address();
}
