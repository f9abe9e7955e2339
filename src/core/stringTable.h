// The interned string table: one shared, permanent copy of every distinct text, so that names are
// compared and hashed by pointer.
//
// Identity rule: insert returns the same pointer for texts that compare equal under the requested
// comparison. Lookups ignore ASCII letter case unless the caller asks otherwise; the letter case of
// the text interned first is the one stored and returned. Texts that differ only in letter case can
// both be stored only when the later one is interned case-sensitively; they share a hash (the slot
// hash folds case), and texts of one hash are kept in the order they were interned, across every
// growth, so a case-insensitive search returns the spelling interned first.
//
// Growth rule (the reported counts): 29 buckets at creation; when the count of distinct texts
// exceeds twice the bucket count, the bucket count becomes 4n - 1 (29, 115, 459, 1835, 7339 ...).
// Entries are never removed.
//
// Layout: an open-addressed array of slots, each one word: a text's 32-bit slot hash in the high
// half and a 32-bit reference to its node in the low half (0: empty). A text's home is the top bits
// of its hash, and the array is kept sorted by hash (linear probing, a new text shifting the ones
// behind it up to the next empty slot), so a search reads the slots from the home on, compares
// hashes before touching any text, and stops at the first higher hash or empty slot, whether the
// text is present or not. The array doubles when three quarters of its homes are in use; doubling
// streams the old array in order into the new one (new homes are monotone in the hash), reading
// no node, so growth costs sequential reads and writes only. The array ends in an overflow tail
// whose last slot is always empty, so no scan checks bounds; the tail lengthens when a run of
// texts would reach its last slot (rare: a long run behind the last homes, such as many case
// spellings of one text).
//
// Each text is stored right behind its node, both carved from a DataChunker of 16,376-byte blocks
// as one piece, and lives until destroy(); an interned pointer stays valid across every growth. A
// text longer than a block is stored whole in a dedicated block. A node reference is the index of
// its block in the table's list of block starts and its offset in pointer-size units; the list is a
// few kilobytes at a million texts, so following a reference costs no cache miss of its own.
// Interning null is a caller error. Main thread only; no lock.
//
// Value cells: each stored text has two pointer cells that the layers above bind names with (the
// sim's global object of a name, the console's namespace of a name), reached from the interned
// pointer alone. Finding what a name is bound to then reads the node that interning the name has
// just brought into the cache (and the cells made beside it) instead of a second table that grows
// with the count; at a million names every such table read is a cache miss. The cells of a text
// are made on its first binding, from the same chunker, so texts never bound cost one pointer.
// The table never reads the cells; they start null.
#ifndef KALVO_CORE_STRINGTABLE_H
#define KALVO_CORE_STRINGTABLE_H

#include "core/dataChunker.h"
#include "platform/types.h"

// An interned string: a plain pointer, valid until the table is destroyed, never freed or changed
// by its users. Two entries are the same name exactly when the pointers are equal.
typedef const char* StringTableEntry;

// Character weights of the hash: entry c is (L(c) * L(c)) mod 256, where L(c) is c + 32 for the
// capitals 'A'..'Z' and c otherwise.
extern const U8 qvHashTable[256];

class _StringTable {
public:
  // The cells of a node (see the header comment).
  enum ValueCell { ObjectCell, NamespaceCell, CellCount };

  // A node, followed in memory by its text and the text's terminator.
  struct Node {
    void** cells;  // CellCount cells, or null while every cell is null
    U64 length;    // bytes of the text before the terminator
  };

  // Creates the table (29 nominal buckets, no text) and stores it in StringTable. Later calls do
  // nothing.
  static void create();
  // Frees every node and copy and sets StringTable to null.
  static void destroy();

  // h = (h << 1) ^ qvHashTable[c] over the bytes up to the terminator, from 0. Stable: other
  // folders hash with it directly. The table's own slots use a stronger case-folding hash.
  static U32 hashString(const char* str);
  // The same over at most len bytes (stopping at a terminator).
  static U32 hashStringn(const char* str, S32 len);

  // The interned copy of str, added when absent.
  StringTableEntry insert(const char* str, bool caseSensitive = false);
  // The interned copy of str, or null; never adds.
  StringTableEntry lookup(const char* str, bool caseSensitive = false);
  // As lookup, for the text of the first len characters of str (fewer at a terminator): a stored
  // text matches when it is exactly that long and its characters compare equal.
  StringTableEntry lookupn(const char* str, S32 len, bool caseSensitive = false);

  // The cell `which` of an interned text. entry must be a pointer this table returned (any other
  // pointer is a caller error: the node is found at a fixed offset before the text).
  static void* getCell(StringTableEntry entry, ValueCell which) {
    void** cells = nodeOf(entry)->cells;
    return cells ? cells[which] : nullptr;
  }
  void setCell(StringTableEntry entry, ValueCell which, void* value);
  // Sets the cell `which` of every text to null (a binding layer going away with names bound).
  void clearCells(ValueCell which);

  // The counts of the growth rule (see the header comment).
  U32 getBucketCount() const { return numBuckets; }
  U32 getItemCount() const { return itemCount; }

private:
  static Node* nodeOf(StringTableEntry entry) {
    return reinterpret_cast<Node*>(const_cast<char*>(entry) - sizeof(Node));
  }
  _StringTable();
  ~_StringTable();
  // The stored text equal to the first len bytes of str (no terminator among them), or null.
  const char* find(const char* str, dsize_t len, bool caseSensitive) const;
  // The node a non-empty slot refers to.
  Node* nodeAt(U64 slot) const;
  // The reference of a piece just carved from memPool (size bytes at p) outside the block of the
  // text before: records the block it lies in.
  U32 referToNewBlock(const void* p, dsize_t size);
  // Doubles the homes, streaming the slots over in order; called by insert only.
  void grow();
  // Lengthens the overflow tail (the last slot must stay empty); called by insert only.
  void lengthenTail();

  // A slot: hash << 32 | (node reference + 1); 0 is empty.
  typedef U64 Slot;

  Slot* slots;       // homeCount homes, then the overflow tail
  U32 slotCount;     // homes and tail
  U32 homeShift;     // the home of hash h is h >> homeShift: homeCount = 2^(32 - homeShift)
  U32 growAt;        // the text count past which the homes double
  U8** blockStarts;  // the data of memPool's blocks in the order they were made
  U32 blockCount;
  U32 blockCapacity;
  const U8* currentBlock;  // the data of memPool's current block, and its index in blockStarts
  U32 currentIndex;
  U32 numBuckets;
  U32 itemCount;
  DataChunker memPool;
};

// The one instance; null before _StringTable::create and after destroy.
extern _StringTable* StringTable;

#endif
