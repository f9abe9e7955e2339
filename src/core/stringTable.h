// The interned string table: one shared, permanent copy of every distinct text, so that names are
// compared and hashed by pointer.
//
// Identity rule: insert returns the same pointer for texts that compare equal under the requested
// comparison. Lookups ignore ASCII letter case unless the caller asks otherwise; the letter case of
// the text interned first is the one stored and returned. Texts that differ only in letter case can
// both be stored only when the later one is interned case-sensitively; they share a hash (the bucket
// hash folds case), so they share a chain, and a case-insensitive search returns whichever comes
// first in it. Such texts keep the order in which they were interned in their chain, across every
// resize. A text whose hash no node of its chain has goes to the end of a chain of up to two
// nodes and to the front of a longer one, so adding it never walks more than two nodes, and
// always to the front once the table has 100,000 buckets or more (there every node read is a
// cache miss); the order of texts of different hashes is otherwise undefined.
//
// Growth rule: 29 buckets at creation; when the count of distinct texts exceeds twice the bucket
// count, the table re-buckets into 4n - 1 buckets (29, 115, 459, 1835, 7339 ...). Entries are never
// removed.
//
// Each text is stored right behind its node, both carved from a DataChunker of 16,376-byte blocks
// as one piece, and lives until destroy(); an interned pointer stays valid across every resize. A
// text longer than a block is stored whole in a dedicated block. Interning null is a caller error.
// Main thread only; no lock.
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
    Node* next;  // next node of the same chain
    U64 key;     // the bucket hash of the text in the low 32 bits (so chains are walked and
                 // re-bucketed without reading the texts) and its length in bytes before the
                 // terminator in the high 32: one compare rejects a node
    void** cells;  // CellCount cells, or null while every cell is null
  };

  // Creates the table (29 empty buckets) and stores it in StringTable. Later calls do nothing.
  static void create();
  // Frees every node and copy and sets StringTable to null.
  static void destroy();

  // h = (h << 1) ^ qvHashTable[c] over the bytes up to the terminator, from 0. Stable: other
  // folders hash with it directly. The table's own buckets use a stronger case-folding hash.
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
  // Re-buckets every entry into newSize buckets; called by insert only.
  void resize(U32 newSize);

  // A bucket is one word: its chain's head node in the low 48 bits (user-space addresses of the
  // 64-bit hosts have no more; each node is checked as it is linked), then the chain's node
  // count (stuck at 3) and a summary of the hashes of its nodes. A request whose summary bit is
  // clear is answered "absent" from the bucket array alone, without reading a node (at a million
  // texts every node read is a cache miss); the word stays the size of a pointer, so lookups of
  // stored texts read no more than before.
  typedef U64 Bucket;

  // Makes node the head of *bucket.
  static void pushFront(Bucket* bucket, Node* node);

  Bucket* buckets;
  U32 numBuckets;
  U64 bucketMod;  // 2^64 / numBuckets rounded up: the bucket of a hash without a divide
  U32 itemCount;
  DataChunker memPool;
};

// The one instance; null before _StringTable::create and after destroy.
extern _StringTable* StringTable;

#endif
