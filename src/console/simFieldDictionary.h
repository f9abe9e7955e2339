// The dynamic fields of one sim object: names that are not static fields of its class, each
// holding a text.
//
// Layout: 19 buckets of singly linked entries and a version counter. A name's bucket is a hash
// of the name's text (the string table's hash, which ignores case like the interning itself)
// modulo 19, so the iteration order (bucket 0 to 18, each chain from its head) depends only on
// the names and the order they were first set, never on where the strings happen to live: the
// persistence text comes out the same from run to run. Within a chain entries stay in the order
// they were first set (new ones are appended).
//
// Invariants: a name occurs at most once; no entry holds an empty value (setting "" removes the
// entry). The version grows by one per added or removed entry and once per `assignFrom`;
// replacing a value leaves it alone.
//
// Entries are 3-word records recycled through one global free list and carved from a chunker
// that is never emptied; only the value copies are allocated per set. Main thread only.
#ifndef KALVO_CONSOLE_SIMFIELDDICTIONARY_H
#define KALVO_CONSOLE_SIMFIELDDICTIONARY_H

#include "core/stringTable.h"
#include "platform/types.h"

class SimObject;
class Stream;

class SimFieldDictionary {
public:
  enum { HashTableSize = 19 };

  struct Entry {
    StringTableEntry slotName;  // interned, compared by pointer
    char* value;                // heap copy owned by the entry
    Entry* next;
  };

  SimFieldDictionary();
  ~SimFieldDictionary();
  SimFieldDictionary(const SimFieldDictionary&) = delete;
  SimFieldDictionary& operator=(const SimFieldDictionary&) = delete;

  // slotName must be interned. Stores, replaces, or (empty or null value) removes.
  void setFieldValue(StringTableEntry slotName, const char* value);
  // The value, or null when absent.
  const char* getFieldValue(StringTableEntry slotName);
  // Copies every entry of other (iteration order); existing names are overwritten.
  void assignFrom(SimFieldDictionary* other);

  // The persistence lines of the dynamic fields (static field names and refused fields skipped).
  void writeFields(SimObject* obj, Stream& stream, U32 tabStop);
  // The console listing of the "dump" method: sorted by name ignoring case.
  void printFields(SimObject* obj);

  U32 getVersion() const { return mVersion; }
  // The bucket a name falls in (stable from run to run).
  static U32 getHashValue(StringTableEntry slotName);

  static Entry* allocEntry();
  static void freeEntry(Entry* entry);

private:
  friend class SimFieldDictionaryIterator;

  Entry* mHashTable[HashTableSize];
  U32 mVersion = 0;

  static Entry* mFreeList;
};

class SimFieldDictionaryIterator {
public:
  // Positioned on the first entry; a null dictionary is at its end at once.
  explicit SimFieldDictionaryIterator(SimFieldDictionary* dictionary);
  // The next entry (or null at the end).
  SimFieldDictionary::Entry* operator++();
  SimFieldDictionary::Entry* operator*() { return mEntry; }

private:
  SimFieldDictionary* mDictionary;
  S32 mHashIndex = -1;
  SimFieldDictionary::Entry* mEntry = nullptr;
};

#endif
