#include "core/stringTable.h"

#include <bit>
#include <new>

#include "platform/platform.h"
#include "sdk/os/os.h"

namespace {

constexpr U32 kInitialBuckets = 29;
// From this bucket count (the 117,419-bucket step: 58,000 texts and more, whose nodes outgrow a
// 2 MiB cache) a new text always goes to the front of its chain.
constexpr U32 kFrontFrom = 100000;
// Texts this long or longer are refused: a node and its text are one chunker piece, whose size
// is an S32.
constexpr dsize_t kMaxLength = dsize_t(S32_MAX) - 64;

struct HashWeights {
  U8 w[256];
  constexpr HashWeights() : w() {
    for (U32 c = 0; c < 256; c++) {
      U32 l = (c >= 'A' && c <= 'Z') ? c + 32 : c;
      w[c] = U8((l * l) & 0xFF);
    }
  }
};
constexpr HashWeights kWeights;

// The bucket of a text. hashString is public and stable but weak: its shifted XOR gives names
// that differ in a few trailing digits only a few thousand values ("obj0".."obj999999" share
// about 15,000), so chains would grow with the table. Buckets use a hash of our own over the
// letter-folded bytes instead: still case-insensitive, so texts differing only in case share a
// chain.
//
// It is the hot path of every request by name, so it takes the text a word at a time: the length
// is found once (by the library's strlen); each step folds two 64-bit words and mixes them into
// the state with one 64 x 64 -> 128-bit multiply whose halves are XORed (every input bit reaches
// the middle bits of the product), so a 35-byte path costs three dependent multiplies where a byte
// at a time would cost 35. The last, partial step reads the final 16 bytes again, overlapping the
// previous step; texts under 16 bytes are read as two overlapping words or half words (or three
// single bytes). Those reads never leave the text, and with the length mixed in, every text maps
// to its own input of the mix. A final mix avalanches the state; the bucket takes its low 32 bits.
// Values are the same on every host (words are read little-endian); nothing stores them.
constexpr U64 kOnes = 0x0101010101010101ull;
constexpr U64 kHighBits = 0x8080808080808080ull;
// Odd constants with about half their bits set. kMix1 has five bytes above 0x7F, so no word of
// ASCII text equals it: a mix input of zero would drop the other word.
constexpr U64 kMix0 = 0xa0761d6478bd642full;
constexpr U64 kMix1 = 0xe7037ed1a0b428dbull;
constexpr U64 kMix2 = 0x8ebc6af09c88c6e3ull;
constexpr U64 kMix3 = 0x589965cc75374cc3ull;

// hash % d without a divide: m is 2^64 / d rounded up (from bucketMagic); exact for every
// 32-bit hash and divisor (the "fastmod" identity: the low 64 bits of m * hash are the scaled
// fraction hash / d, whose product with d carries the remainder into the high word).
inline U32 fastMod(U32 hash, U64 m, U32 d) {
  return U32((static_cast<unsigned __int128>(m * hash) * d) >> 64);
}
inline U64 bucketMagic(U32 d) { return ~U64(0) / d + 1; }

inline U8 foldByte(U8 c) { return c >= 'A' && c <= 'Z' ? U8(c + 32) : c; }

// Eight bytes with every 'A'..'Z' lowered and every other byte (0x80..0xFF included) kept. Adding
// to the low seven bits of each byte cannot carry into the next byte; a byte's top bit then tells
// "at least 'A'" and "above 'Z'", and bytes with their own top bit set are excluded. Zero bytes
// stay zero, so a partial word packed into the low bytes folds like a whole one.
inline U64 foldWord(U64 w) {
  const U64 low7 = w & ~kHighBits;
  const U64 atLeastA = low7 + (0x80 - 'A') * kOnes;
  const U64 aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const U64 upper = atLeastA & ~aboveZ & ~w & kHighBits;
  return w | (upper >> 2);  // 0x80 >> 2 is 0x20, the case bit
}

// The sizeof(W) bytes at p as one number whose lowest byte is p[0], whatever the host's byte
// order: a word (8 bytes) or a half word (4).
template <class W> inline U64 loadLittle(const U8* p) {
  static_assert(sizeof(W) == 8 || sizeof(W) == 4);
  W w;
  dMemcpy(&w, p, sizeof(w));
  if constexpr (std::endian::native == std::endian::big)
    w = sizeof(W) == 8 ? W(__builtin_bswap64(w)) : W(__builtin_bswap32(U32(w)));
  return w;
}
inline U64 loadWord(const U8* p) { return loadLittle<U64>(p); }
inline U64 loadHalf(const U8* p) { return loadLittle<U32>(p); }

// The two halves of the 128-bit product, XORed.
inline U64 mix(U64 a, U64 b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return U64(p) ^ U64(p >> 64);
}

// The bucket hash of the folded first len bytes of str (len exact: no terminator among them).
// Inlined into both callers: a call would cost a fifth of it.
[[gnu::always_inline]] inline U32 bucketHash(const char* str, dsize_t len) {
  const U8* p = reinterpret_cast<const U8*>(str);
  U64 h = kMix0 ^ mix(U64(len) ^ kMix1, kMix2);
  U64 a, b;
  if (len <= 16) {
    if (len >= 8) {
      a = loadWord(p);
      b = loadWord(p + len - 8);
    } else if (len >= 4) {
      a = loadHalf(p);
      b = loadHalf(p + len - 4);
    } else if (len > 0) {
      a = U64(p[0]) | U64(p[len / 2]) << 8 | U64(p[len - 1]) << 16;
      b = 0;
    } else {
      a = b = 0;
    }
  } else {
    dsize_t i = 0;
    for (; i + 16 < len; i += 16)
      h = mix(foldWord(loadWord(p + i)) ^ kMix1, foldWord(loadWord(p + i + 8)) ^ h);
    a = loadWord(p + len - 16);
    b = loadWord(p + len - 8);
  }
  h = mix(foldWord(a) ^ kMix1, foldWord(b) ^ h);
  h = mix(h ^ kMix3, h ^ kMix2 ^ U64(len));
  return U32(h);
}

inline bool sameWord(U64 u, U64 v) { return u == v || foldWord(u) == foldWord(v); }

// Whether the len bytes at a and b are equal, folding letter case unless caseSensitive. Words
// are compared whole first; only a word that differs is folded. A text of eight bytes or more
// ends with its last eight bytes, overlapping the words before; a shorter one goes byte by byte.
inline bool sameBytes(const char* a, const char* b, dsize_t len, bool caseSensitive) {
  if (caseSensitive)
    return dMemcmp(a, b, len) == 0;
  const U8* x = reinterpret_cast<const U8*>(a);
  const U8* y = reinterpret_cast<const U8*>(b);
  dsize_t i = 0;
  for (; i + 8 <= len; i += 8)
    if (!sameWord(loadWord(x + i), loadWord(y + i)))
      return false;
  if (i == len)
    return true;
  if (len >= 8)
    return sameWord(loadWord(x + len - 8), loadWord(y + len - 8));
  for (; i < len; i++)
    if (x[i] != y[i] && foldByte(x[i]) != foldByte(y[i]))
      return false;
  return true;
}

// A node's key: its bucket hash and its length in one word, so one compare rejects a node.
inline U64 nodeKey(U32 hash, dsize_t len) { return U64(hash) | U64(len) << 32; }

// A node holds the text the request names: same hash, same length, same bytes under the
// comparison. Equal lengths make this the same answer as dStricmp/dStrcmp == 0 on the whole texts.
// The text stored behind a node.
inline const char* textOf(const _StringTable::Node* n) {
  return reinterpret_cast<const char*>(n + 1);
}

inline bool holds(const _StringTable::Node* n, U64 key, const char* str, dsize_t len,
                  bool caseSensitive) {
  return n->key == key && sameBytes(textOf(n), str, len, caseSensitive);
}

// A bucket word: the head node in the low 48 bits, then the chain's node count (two bits, stuck
// at 3: "three or more") and its hash summary (14 bits, one set for the hash of each node).
constexpr U32 kCountShift = 48;
constexpr U32 kSummaryShift = 50;
constexpr U64 kNodeBits = (U64(1) << kCountShift) - 1;

// The summary bit of a hash: its top bits scaled to 0..13. The bucket is the hash modulo a
// number that is not a power of two, so they are about as varied among one bucket's hashes as
// among all.
inline U64 summaryBit(U32 hash) {
  return U64(1) << (kSummaryShift + U32((U64(hash >> 16) * 14) >> 16));
}
inline U32 countOf(U64 bucket) { return U32(bucket >> kCountShift) & 3; }
// The word with one more node counted (stuck at 3) and hash's summary bit set.
inline U64 counted(U64 bucket, U32 hash) {
  return (countOf(bucket) < 3 ? bucket + (U64(1) << kCountShift) : bucket) | summaryBit(hash);
}
inline _StringTable::Node* headOf(U64 bucket) {
  return reinterpret_cast<_StringTable::Node*>(uintptr_t(bucket & kNodeBits));
}

}  // namespace

// Computed at compile time: the same table the first hash would fill, with no first-use race.
const U8 qvHashTable[256] = {
#define W(i) kWeights.w[i]
#define W8(i) W(i), W(i + 1), W(i + 2), W(i + 3), W(i + 4), W(i + 5), W(i + 6), W(i + 7)
#define W64(i) W8(i), W8(i + 8), W8(i + 16), W8(i + 24), W8(i + 32), W8(i + 40), W8(i + 48), W8(i + 56)
    W64(0), W64(64), W64(128), W64(192)
#undef W64
#undef W8
#undef W
};

_StringTable* StringTable = nullptr;

_StringTable::_StringTable()
    : numBuckets(kInitialBuckets),
      bucketMod(bucketMagic(kInitialBuckets)),
      itemCount(0),
      memPool(DataChunker::ChunkSize, __FILE__, __LINE__) {
  buckets = static_cast<Bucket*>(dMalloc_r(sizeof(Bucket) * numBuckets, __FILE__, __LINE__));
  for (U32 i = 0; i < numBuckets; i++)
    buckets[i] = 0;
}

_StringTable::~_StringTable() { dFree(buckets); }

void _StringTable::create() {
  if (!StringTable)
    StringTable = new (__FILE__, __LINE__) _StringTable;
}

void _StringTable::destroy() {
  delete StringTable;
  StringTable = nullptr;
}

U32 _StringTable::hashString(const char* str) {
  U32 h = 0;
  for (const U8* p = reinterpret_cast<const U8*>(str); *p; p++)
    h = (h << 1) ^ qvHashTable[*p];
  return h;
}

U32 _StringTable::hashStringn(const char* str, S32 len) {
  U32 h = 0;
  const U8* p = reinterpret_cast<const U8*>(str);
  for (S32 i = 0; i < len && p[i]; i++)
    h = (h << 1) ^ qvHashTable[p[i]];
  return h;
}

const char* _StringTable::insert(const char* str, bool caseSensitive) {
  const dsize_t len = dStrlen(str);
  if (len >= kMaxLength)
    OSPanic(__FILE__, __LINE__, "StringTable::insert: text of %zu bytes is too long", len);
  const U32 hash = bucketHash(str, len);
  const U64 key = nodeKey(hash, len);
  Bucket* bucket = &buckets[fastMod(hash, bucketMod, numBuckets)];
  // Only a chain whose summary has this hash's bit needs walking; its end is where a case variant
  // of a text in it must go, after the spellings interned before.
  Node** link = nullptr;
  if (*bucket & summaryBit(hash)) {
    Node* n = headOf(*bucket);
    if (holds(n, key, str, len, caseSensitive))
      return textOf(n);
    for (; n->next; n = n->next)
      if (holds(n->next, key, str, len, caseSensitive))
        return textOf(n->next);
    link = &n->next;
  } else if ((countOf(*bucket) == 1 || countOf(*bucket) == 2) && numBuckets < kFrontFrom) {
    // A text found absent from the bucket alone. Behind a chain of one or two nodes it costs their
    // reads and keeps the older texts first (requests tend to come for texts in about the order
    // they were interned, so the older are more often still cached); in front of a longer chain
    // it costs none, where the walk would read three nodes or more. In a table too big for the
    // caches every node read is a miss, so there it always goes in front.
    link = &headOf(*bucket)->next;
    while (*link)
      link = &(*link)->next;
  }

  // One piece: the node, then the text (cell() finds the node from the text).
  static_assert(sizeof(Node) % sizeof(void*) == 0, "the text must follow the node directly");
  Node* node = static_cast<Node*>(memPool.alloc(S32(sizeof(Node) + len + 1)));
  char* copy = reinterpret_cast<char*>(node + 1);
  dMemcpy(copy, str, len + 1);
  node->key = key;
  node->cells = nullptr;
  if (link) {
    node->next = nullptr;
    *link = node;  // the end of the chain
    *bucket = counted(*bucket, hash);
  } else {
    pushFront(bucket, node);
  }

  if (++itemCount > 2 * numBuckets)
    resize(4 * numBuckets - 1);
  return copy;
}

// The stored text of exactly len bytes that str's first len bytes name, or null.
const char* _StringTable::find(const char* str, dsize_t len, bool caseSensitive) const {
  if (len >= kMaxLength)
    return nullptr;  // insert stores nothing this long
  const U32 hash = bucketHash(str, len);
  const U64 key = nodeKey(hash, len);
  const Bucket bucket = buckets[fastMod(hash, bucketMod, numBuckets)];
  if (!(bucket & summaryBit(hash)))
    return nullptr;
  for (const Node* n = headOf(bucket); n; n = n->next)
    if (holds(n, key, str, len, caseSensitive))
      return textOf(n);
  return nullptr;
}

const char* _StringTable::lookup(const char* str, bool caseSensitive) {
  return find(str, dStrlen(str), caseSensitive);
}

const char* _StringTable::lookupn(const char* str, S32 len, bool caseSensitive) {
  // The text is the first len characters, or fewer when str ends sooner; comparing only that many
  // keeps both reads inside their strings.
  S32 n = 0;
  while (n < len && str[n])
    n++;
  return find(str, dsize_t(n), caseSensitive);
}

void _StringTable::setCell(StringTableEntry entry, ValueCell which, void* value) {
  Node* node = nodeOf(entry);
  if (!node->cells) {
    if (!value)
      return;
    node->cells = static_cast<void**>(memPool.alloc(S32(sizeof(void*) * CellCount)));
    for (U32 i = 0; i < CellCount; i++)
      node->cells[i] = nullptr;
  }
  node->cells[which] = value;
}

void _StringTable::clearCells(ValueCell which) {
  for (U32 i = 0; i < numBuckets; i++)
    for (Node* n = headOf(buckets[i]); n; n = n->next)
      if (n->cells)
        n->cells[which] = nullptr;
}

void _StringTable::pushFront(Bucket* bucket, Node* node) {
  const U64 address = U64(uintptr_t(node));
  if (address & ~kNodeBits)
    OSPanic(__FILE__, __LINE__, "StringTable: node address %p needs more than 48 bits", node);
  node->next = headOf(*bucket);
  *bucket = (counted(*bucket, U32(node->key)) & ~kNodeBits) | address;
}

void _StringTable::resize(U32 newSize) {
  // The new chains hold their nodes in the order the old buckets visit them (buckets upward, each
  // chain head to tail), which keeps case variants (one hash, so one chain) in the order they
  // were interned. Pushing onto the front of the new chains in the reverse of that order gives
  // it: buckets downward, each chain tail to head (chains are short: reversed in place).
  // One pass, so each node is read once. At a million texts the nodes and the new array are far
  // beyond the caches: the head node of the bucket kAhead steps on is prefetched, and halfway
  // there (by then it has arrived) the new bucket it goes to, so the misses overlap.
  constexpr U32 kAhead = 16;
  Bucket* grown = static_cast<Bucket*>(dMalloc_r(sizeof(Bucket) * newSize, __FILE__, __LINE__));
  for (U32 i = 0; i < newSize; i++)
    grown[i] = 0;
  const U64 newMod = bucketMagic(newSize);
  for (U32 i = numBuckets; i-- > 0;) {
    if (i >= kAhead)
      __builtin_prefetch(headOf(buckets[i - kAhead]));
    if (i >= kAhead / 2)
      if (const Node* near = headOf(buckets[i - kAhead / 2]))
        __builtin_prefetch(&grown[fastMod(U32(near->key), newMod, newSize)], 1);
    Node* reversed = nullptr;
    for (Node* n = headOf(buckets[i]); n;) {
      Node* next = n->next;
      n->next = reversed;
      reversed = n;
      n = next;
    }
    while (reversed) {
      Node* n = reversed;
      reversed = reversed->next;
      pushFront(&grown[fastMod(U32(n->key), newMod, newSize)], n);
    }
  }
  dFree(buckets);
  buckets = grown;
  numBuckets = newSize;
  bucketMod = newMod;
}
