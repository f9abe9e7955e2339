// Dynamic fields (see simFieldDictionary.h).
#include "console/simFieldDictionary.h"

#include "console/compiler.h"
#include "console/console.h"
#include "console/simBase.h"
#include "core/dataChunker.h"
#include "core/stream.h"
#include "platform/memory.h"
#include "platform/platform.h"

// Keeps an object's dynamic fields in a small chained hash table and turns them into persistence
// lines or a console listing. Storing and finding hash the name to a bucket, then compare pointers
// along its chain; copying, writing and listing walk the table through the iterator. Entry records
// move between the chains and one free list shared by the dictionaries, while each value text is a
// heap copy freed by the dictionary holding it.
SimFieldDictionary::Entry* SimFieldDictionary::mFreeList = nullptr;

namespace {

DataChunker& fieldChunker() {
  static DataChunker chunker(DataChunker::ChunkSize, __FILE__, __LINE__);
  return chunker;
}

// Size of a console dump line.
constexpr U32 kPrintLineSize = 4096;

// The escaped form of value in a dMalloc block (escapes take at most four bytes per byte).
char* escapedCopy(const char* value) {
  // The extra byte is the terminator: a value of 3 bytes gets 13. The caller frees the block with
  // dFree.
  char* out = static_cast<char*>(dMalloc(dStrlen(value) * 4 + 1));
  expandEscape(out, value);
  return out;
}

}  // namespace

// The record comes back uninitialised or with its old contents, so the caller must set all three
// fields.
SimFieldDictionary::Entry* SimFieldDictionary::allocEntry() {
  if (mFreeList) {
    Entry* entry = mFreeList;
    mFreeList = entry->next;
    return entry;
  }
  return static_cast<Entry*>(fieldChunker().alloc(sizeof(Entry)));
}

// Overwrites the link and leaves the value alone, so the caller must first free the value and
// unlink the entry.
void SimFieldDictionary::freeEntry(Entry* entry) {
  entry->next = mFreeList;
  mFreeList = entry;
}

SimFieldDictionary::SimFieldDictionary() {
  for (U32 i = 0; i < HashTableSize; i++)
    mHashTable[i] = nullptr;
}

SimFieldDictionary::~SimFieldDictionary() {
  for (U32 i = 0; i < HashTableSize; i++) {
    Entry* walk = mHashTable[i];
    while (walk) {
      // Read before freeEntry, which reuses the link for the free list.
      Entry* next = walk->next;
      dFree(walk->value);
      freeEntry(walk);
      walk = next;
    }
    mHashTable[i] = nullptr;
  }
}

U32 SimFieldDictionary::getHashValue(StringTableEntry slotName) {
  return _StringTable::hashString(slotName) % HashTableSize;
}

void SimFieldDictionary::setFieldValue(StringTableEntry slotName, const char* value) {
  if (!slotName)
    return;
  // link addresses the pointer that leads to the entry, either the bucket head or the previous
  // entry's next, so removing and appending need no special case for the head.
  Entry** link = &mHashTable[getHashValue(slotName)];
  while (*link && (*link)->slotName != slotName)
    link = &(*link)->next;
  Entry* found = *link;

  if (!value || !*value) {
    if (found) {
      mVersion++;
      dFree(found->value);
      *link = found->next;
      freeEntry(found);
    }
    return;
  }
  if (found) {
    dFree(found->value);
    found->value = dStrdup(value);
    return;
  }
  mVersion++;
  Entry* entry = allocEntry();
  entry->slotName = slotName;
  entry->value = dStrdup(value);
  entry->next = nullptr;
  *link = entry;  // link is the end of the chain
}

const char* SimFieldDictionary::getFieldValue(StringTableEntry slotName) {
  if (!slotName)
    return nullptr;
  for (Entry* walk = mHashTable[getHashValue(slotName)]; walk; walk = walk->next)
    if (walk->slotName == slotName)
      return walk->value;
  return nullptr;
}

void SimFieldDictionary::assignFrom(SimFieldDictionary* other) {
  // Counted even when other is null or this dictionary. Copying two new names adds three in total:
  // one here and one per added entry.
  mVersion++;
  // Copying onto itself would make setFieldValue free the very text it is about to duplicate.
  if (!other || other == this)
    return;
  for (SimFieldDictionaryIterator it(other); *it; ++it)
    setFieldValue((*it)->slotName, (*it)->value);
}

namespace {

bool isStaticField(SimObject* obj, StringTableEntry name) {
  const AbstractClassRep::FieldList& list = obj->getFieldList();
  for (U32 i = 0; i < list.size(); i++)
    if (list[i].fieldName == name)
      return true;
  return false;
}

}  // namespace

// The line is sized for the escaped value (four bytes per byte at most) rather than twice the
// value length, so a value full of control characters is written whole.
void SimFieldDictionary::writeFields(SimObject* obj, Stream& stream, U32 tabStop) {
  static const char kTab[] = "   ";
  for (SimFieldDictionaryIterator it(this); *it; ++it) {
    Entry* entry = *it;
    if (isStaticField(obj, entry->slotName))
      continue;
    if (!obj->writeField(entry->slotName, entry->value))
      continue;
    // The fixed text takes 8 bytes and the terminator one, so 16 covers them. A 5-byte value under
    // a 3-byte name gets 39 bytes and needs at most 32.
    const U32 size = dStrlen(entry->value) * 4 + dStrlen(entry->slotName) + 16;
    char* line = static_cast<char*>(dMalloc(size));
    char* escaped = escapedCopy(entry->value);
    dSprintf(line, size, "%s = \"%s\";\r\n", entry->slotName, escaped);
    // Runs tabStop + 1 times: a tabStop of 2 writes nine spaces.
    for (U32 t = 0; t <= tabStop; t++)
      stream.write(U32(sizeof(kTab) - 1), kTab);
    stream.write(U32(dStrlen(line)), line);
    dFree(escaped);
    dFree(line);
  }
}

namespace {

S32 compareFieldEntryNames(const void* a, const void* b) {
  // The sort passes pointers to the list's elements, which are themselves entry pointers, hence
  // the extra dereference.
  const SimFieldDictionary::Entry* ea = *static_cast<SimFieldDictionary::Entry* const*>(a);
  const SimFieldDictionary::Entry* eb = *static_cast<SimFieldDictionary::Entry* const*>(b);
  return dStricmp(ea->slotName, eb->slotName);
}

}  // namespace

// A line longer than the 4,096-byte buffer is cut.
void SimFieldDictionary::printFields(SimObject* obj) {
  Vector<Entry*> list;
  for (SimFieldDictionaryIterator it(this); *it; ++it)
    if (!isStaticField(obj, (*it)->slotName))
      list.push_back(*it);
  if (list.size())
    dQsort(list.address(), list.size(), sizeof(Entry*), compareFieldEntryNames);
  char line[kPrintLineSize];
  for (U32 i = 0; i < list.size(); i++) {
    char* escaped = escapedCopy(list[i]->value);
    dSprintf(line, sizeof(line), "  %s = \"%s\"", list[i]->slotName, escaped);
    dFree(escaped);
    // Passed as an argument, so a percent sign in a value is not read as a format.
    Con::printf("%s", line);
  }
}

// ---- Iterator -------------------------------------------------------------------------------------

SimFieldDictionaryIterator::SimFieldDictionaryIterator(SimFieldDictionary* dictionary)
    : mDictionary(dictionary) {
  operator++();
}

SimFieldDictionary::Entry* SimFieldDictionaryIterator::operator++() {
  if (!mDictionary)
    return mEntry;
  // Reads the current entry's link, so that entry must not be removed during a walk.
  if (mEntry)
    mEntry = mEntry->next;
  // The signed cast lets the starting index of -1 compare below 18. At the end the index stays at
  // 18, so further steps keep returning null.
  while (!mEntry && mHashIndex < S32(SimFieldDictionary::HashTableSize) - 1) {
    mHashIndex++;
    mEntry = mDictionary->mHashTable[mHashIndex];
  }
  return mEntry;
}
