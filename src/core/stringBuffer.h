// StringBuffer: an editable UTF-16 text with a cached UTF-8 copy.
//
// `buffer` holds the text followed by its terminating 0, so its count is the length plus one and
// never below 1. Every edit marks the UTF-8 copy dirty; `getPtr8` rebuilds it on demand and
// returns the same pointer while nothing changes. Indexes and counts are in UTF-16 units (one per
// character: the conversions keep to the Basic Multilingual Plane). Indexes past the end are
// clamped: insert appends, cut and substring stop at the end.
#ifndef KALVO_CORE_STRINGBUFFER_H
#define KALVO_CORE_STRINGBUFFER_H

#include "core/tVector.h"
#include "platform/types.h"

class StringBuffer {
public:
  Vector<U16> buffer;  // text + terminator
  Vector<char> buffer8;  // UTF-8 copy, valid when !dirty
  bool dirty;

  StringBuffer();
  StringBuffer(const char* utf8);
  StringBuffer(const StringBuffer& other);
  StringBuffer& operator=(const StringBuffer& other);

  void set(const StringBuffer* other);
  void set(const char* utf8);
  void set(const U16* text);

  void append(const StringBuffer& other);
  void append(const char* utf8);
  void append(const U16* text);

  void insert(U32 index, const StringBuffer& other);
  void insert(U32 index, const char* utf8);
  void insert(U32 index, const U16* text);

  StringBuffer substring(U32 start, U32 count) const;
  // The substring as a new[] UTF-8 text (released with delete[]).
  char* createSubstring8(U32 start, U32 count) const;
  void cut(U32 start, U32 count);

  // The unit at `index`; 0 (the terminator) for an index at or past the end.
  U16 getChar(U32 index) const;
  U32 length() const { return buffer.size() - 1; }

  // UTF-8 into out[0..size): see convertUTF16toUTF8. Size 0 writes nothing.
  void get(char* out, U32 size) const;
  // Up to `length` units, terminated at out[length - 1] at the latest. Length 0 writes nothing.
  void get(U16* out, U32 length) const;

  const U16* getPtr() const { return buffer.address(); }
  const char* getPtr8();

private:
  void setUnits(const U16* text, U32 count);
  void insertUnits(U32 index, const U16* text, U32 count);
};

#endif
