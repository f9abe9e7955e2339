// Array: the scripts' general container, an ordered list of key/value text pairs with a cursor.
//
// Identity rule: every text stored or searched for is interned first (case-insensitive lookup),
// and searches compare the interned pointers. So key and value matches ignore letter case, and a
// stored text keeps the letter case under which it was first interned anywhere in the program.
//
// Cursor rule: the cursor is a plain index that only the move operations, `empty`, `duplicate`
// and the pops change; it may point past the end after `erase` or `crop` (searches then start
// from 0). The pops pull it back to count - 1 (-1 when the list becomes empty).
//
// Sorts use the C library's quicksort and are not stable: pairs that compare equal may change
// places. Text sorts compare case-insensitively (dStricmp); numeric sorts read texts as 32-bit
// floats (non-numbers are 0) and compare their difference in single precision.
//
// Main thread only, like every console object.
#ifndef KALVO_CONSOLE_ARRAYOBJECT_H
#define KALVO_CONSOLE_ARRAYOBJECT_H

#include "console/simBase.h"
#include "core/tVector.h"

class Array : public SimObject {
  typedef SimObject Parent;

public:
  struct Element {
    StringTableEntry key;
    StringTableEntry value;
  };

  // The direction of the sort in progress, read by the comparison functions.
  static bool sIncreasing;

  Array();
  ~Array() override;
  DECLARE_CONOBJECT(Array);

  // Index of a pair with that value (key), searching from the cursor (0 when below 0) to the end,
  // then from 0 up to the cursor; -1 if none. The texts must be interned.
  S32 getIndexFromValue(StringTableEntry value) const;
  S32 getIndexFromKey(StringTableEntry key) const;
  // The text at index; null outside 0..count-1.
  StringTableEntry getKey(S32 index) const;
  StringTableEntry getValue(S32 index) const;
  // Ignored outside 0..count-1.
  void setKey(StringTableEntry key, S32 index);
  void setValue(StringTableEntry value, S32 index);

  U32 count() const { return pairs.size(); }
  U32 countValue(StringTableEntry value) const;
  U32 countKey(StringTableEntry key) const;

  void push_back(StringTableEntry key, StringTableEntry value);
  void push_front(StringTableEntry key, StringTableEntry value);
  // The index is clamped to 0..count-1 (past the end inserts before the last pair); into an empty
  // array the pair is appended.
  void insert(StringTableEntry key, StringTableEntry value, S32 index);
  void pop_back();
  void pop_front();
  void erase(S32 index);
  void empty();
  void uniqueValue();
  void uniqueKey();

  // Operations with a second array (which may be this one).
  void duplicate(const Array* other);
  void crop(const Array* other);
  void append(const Array* other);

  // Sorts the whole list by value (valueSort) or key, as text or as number, in either direction.
  void sort(bool valueSort, bool numeric, bool ascending);

  S32 moveFirst();
  S32 moveLast();
  S32 moveNext();
  S32 movePrev();
  S32 getCurrent() const { return cursor; }

  void echo() const;

private:
  // Removes every later pair whose key (useKey) or value equals an earlier one's.
  void unique(bool useKey);
  void pullCursorIn();

  S32 cursor;
  Vector<Element> pairs;
};


#endif
