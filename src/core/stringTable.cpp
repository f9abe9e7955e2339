#include "core/stringTable.h"

#include <bit>
#include <new>

#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "sdk/os/os.h"

namespace {

constexpr U32 kInitialBuckets = 29;
// 64 homes at creation (the top 6 bits of a hash), growing at 48 texts.
constexpr U32 kInitialShift = 32 - 6;
// Overflow slots behind the homes at creation: texts whose homes are the last ones run past them.
constexpr U32 kInitialTail = 16;
// Texts this long or longer are refused: a node and its text are one chunker piece, whose size
// is an S32.
constexpr dsize_t kMaxLength = dsize_t(S32_MAX) - 64;
// A node reference: block index << kUnitBits | offset in the block in pointer-size units. A
// standard block has fewer than 2^12 units on hosts with 4- or 8-byte pointers.
constexpr U32 kUnitBits = 12;
constexpr U32 kUnitMask = (1u << kUnitBits) - 1;
constexpr U32 kUnit = U32(sizeof(void*));
// Block indices run below this, so reference + 1 fits in 32 bits.
constexpr U32 kMaxBlocks = (1u << (32 - kUnitBits)) - 1;
static_assert(DataChunker::ChunkSize / sizeof(void*) <= kUnitMask, "offsets must fit the unit field");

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

// The slot hash of a text. hashString is public and stable but weak: its shifted XOR gives names
// that differ in a few trailing digits only a few thousand values ("obj0".."obj999999" share
// about 15,000), so runs of one hash would grow with the table. Slots use a hash of our own over
// the letter-folded bytes instead: still case-insensitive, so texts differing only in case share a
// hash.
//
// It is the hot path of every request by name, so it takes the text a word at a time: the length
// is found once (by the library's strlen); each step folds two 64-bit words and mixes them into
// the state with one 64 x 64 -> 128-bit multiply whose halves are XORed (every input bit reaches
// the middle bits of the product), so a 35-byte path costs three dependent multiplies where a byte
// at a time would cost 35. The last, partial step reads the final 16 bytes again, overlapping the
// previous step; texts under 16 bytes are read as two overlapping words or half words (or three
// single bytes). Those reads never leave the text, and with the length mixed in, every text maps
// to its own input of the mix. A final mix avalanches the state; the slot takes its low 32 bits (homes its top bits).
// Values are the same on every host (words are read little-endian); nothing stores them.
constexpr U64 kOnes = 0x0101010101010101ull;
constexpr U64 kHighBits = 0x8080808080808080ull;
// Odd constants with about half their bits set. kMix1 has five bytes above 0x7F, so no word of
// ASCII text equals it: a mix input of zero would drop the other word.
constexpr U64 kMix0 = 0xa0761d6478bd642full;
constexpr U64 kMix1 = 0xe7037ed1a0b428dbull;
constexpr U64 kMix2 = 0x8ebc6af09c88c6e3ull;
constexpr U64 kMix3 = 0x589965cc75374cc3ull;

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

// The slot hash of the folded first len bytes of str (len exact: no terminator among them).
// Inlined into both callers: a call would cost a fifth of it.
[[gnu::always_inline]] inline U32 slotHash(const char* str, dsize_t len) {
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

// The text stored behind a node.
inline const char* textOf(const _StringTable::Node* n) {
  return reinterpret_cast<const char*>(n + 1);
}

inline U32 hashOf(U64 slot) { return U32(slot >> 32); }

// A slot whose hash equals the request's holds its text when the lengths and the bytes under the
// comparison are equal: the same answer as dStricmp/dStrcmp == 0 on the whole texts.
inline bool holds(const _StringTable::Node* n, const char* str, dsize_t len, bool caseSensitive) {
  return n->length == len && sameBytes(textOf(n), str, len, caseSensitive);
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
    : slotCount((1u << (32 - kInitialShift)) + kInitialTail),
      homeShift(kInitialShift),
      growAt((1u << (32 - kInitialShift)) / 4 * 3),
      blockStarts(nullptr),
      blockCount(0),
      blockCapacity(0),
      currentBlock(nullptr),
      currentIndex(0),
      numBuckets(kInitialBuckets),
      itemCount(0),
      memPool(DataChunker::ChunkSize, __FILE__, __LINE__) {
  slots = static_cast<Slot*>(dMalloc_r(sizeof(Slot) * slotCount, __FILE__, __LINE__));
  dMemset(slots, 0, sizeof(Slot) * slotCount);
}

_StringTable::~_StringTable() {
  dFree(slots);
  dFree(blockStarts);
}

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

_StringTable::Node* _StringTable::nodeAt(Slot slot) const {
  const U32 ref = U32(slot) - 1;
  return reinterpret_cast<Node*>(blockStarts[ref >> kUnitBits] + (ref & kUnitMask) * kUnit);
}

U32 _StringTable::referToNewBlock(const void* p, dsize_t size) {
  // A piece larger than a block has a dedicated block that starts with it; any other piece lies
  // in the chunker's current block, new since the last text (value cells may have started it).
  const bool dedicated = size > DataChunker::ChunkSize;
  const U8* start = dedicated ? static_cast<const U8*>(p) : memPool.getCurrentBlock()->data;
  if (blockCount == kMaxBlocks)
    OSPanic(__FILE__, __LINE__, "StringTable: more than %u blocks of texts", kMaxBlocks);
  if (blockCount == blockCapacity) {
    blockCapacity = blockCapacity ? 2 * blockCapacity : 64;
    blockStarts = static_cast<U8**>(
        dRealloc_r(blockStarts, sizeof(U8*) * blockCapacity, __FILE__, __LINE__));
  }
  blockStarts[blockCount] = const_cast<U8*>(start);
  const U32 index = blockCount++;
  if (!dedicated) {
    currentBlock = start;
    currentIndex = index;
  }
  return (index << kUnitBits | U32((static_cast<const U8*>(p) - start) / kUnit)) + 1;
}

const char* _StringTable::insert(const char* str, bool caseSensitive) {
  const dsize_t len = dStrlen(str);
  if (len >= kMaxLength)
    OSPanic(__FILE__, __LINE__, "StringTable::insert: text of %zu bytes is too long", len);
  const U32 hash = slotHash(str, len);
  const Slot key = Slot(hash) << 32;
  // Past the lower hashes displaced into this home's run, then through the texts of this hash in
  // the order they were interned; the new text goes behind them, before the first higher hash.
  U32 at = hash >> homeShift;
  while (slots[at] && slots[at] < key)
    at++;
  for (; slots[at] && hashOf(slots[at]) == hash; at++) {
    const Node* n = nodeAt(slots[at]);
    if (holds(n, str, len, caseSensitive))
      return textOf(n);
  }

  // One piece: the node, then the text (getCell finds the node from the text).
  static_assert(sizeof(Node) % sizeof(void*) == 0, "the text must follow the node directly");
  const dsize_t size = sizeof(Node) + len + 1;
  Node* node = static_cast<Node*>(memPool.alloc(S32(size)));
  const U32 ref = size <= DataChunker::ChunkSize && memPool.getCurrentBlock()->data == currentBlock
                      ? (currentIndex << kUnitBits |
                         U32((reinterpret_cast<const U8*>(node) - currentBlock) / kUnit)) + 1
                      : referToNewBlock(node, size);
  char* copy = reinterpret_cast<char*>(node + 1);
  dMemcpy(copy, str, len + 1);
  node->cells = nullptr;
  node->length = len;

  // The run from the insertion point up to the next empty slot moves up by one, in one pass (a
  // few slots: a loop costs less than a call). The last slot stays empty.
  for (Slot carry = key | ref; carry; at++) {
    if (at == slotCount - 1)
      lengthenTail();
    const Slot displaced = slots[at];
    slots[at] = carry;
    carry = displaced;
  }

  if (++itemCount > 2 * numBuckets)
    numBuckets = 4 * numBuckets - 1;
  if (itemCount > growAt)
    grow();
  return copy;
}

// The stored text of exactly len bytes that str's first len bytes name, or null.
const char* _StringTable::find(const char* str, dsize_t len, bool caseSensitive) const {
  if (len >= kMaxLength)
    return nullptr;  // insert stores nothing this long
  const U32 hash = slotHash(str, len);
  const Slot key = Slot(hash) << 32;
  const Slot* s = &slots[hash >> homeShift];
  while (*s && *s < key)
    s++;
  for (; *s && hashOf(*s) == hash; s++) {
    const Node* n = nodeAt(*s);
    if (holds(n, str, len, caseSensitive))
      return textOf(n);
  }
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
  for (U32 i = 0; i < slotCount; i++)
    if (slots[i])
      if (Node* n = nodeAt(slots[i]); n->cells)
        n->cells[which] = nullptr;
}

void _StringTable::lengthenTail() {
  const U32 homes = 1u << (32 - homeShift);
  const U32 tail = slotCount - homes;
  if (tail > U32_MAX / 2 - homes)
    OSPanic(__FILE__, __LINE__, "StringTable: overflow tail of %u slots is full", tail);
  const U32 newCount = homes + 2 * tail;
  slots = static_cast<Slot*>(dRealloc_r(slots, sizeof(Slot) * newCount, __FILE__, __LINE__));
  dMemset(&slots[slotCount], 0, sizeof(Slot) * (newCount - slotCount));
  slotCount = newCount;
}

void _StringTable::grow() {
  // Every text keeps its place in the hash order, at its new home or just behind the text before
  // it, so the slots are read and written once each, in address order, and no node is read. The
  // texts run past the new homes by no more than they ran past the old ones (a new home is at
  // most twice the old one plus one), so the tail keeps its length and its last slot stays empty.
  if (homeShift == 1)
    OSPanic(__FILE__, __LINE__, "StringTable: more than 2^31 slots");
  const U32 newShift = homeShift - 1;
  const U32 tail = slotCount - (1u << (32 - homeShift));
  const U32 newCount = (1u << (32 - newShift)) + tail;
  Slot* grown = static_cast<Slot*>(dMalloc_r(sizeof(Slot) * newCount, __FILE__, __LINE__));
  U32 out = 0;
  for (U32 i = 0; i < slotCount; i++) {
    const Slot s = slots[i];
    if (!s)
      continue;
    const U32 home = hashOf(s) >> newShift;
    while (out < home)
      grown[out++] = 0;
    grown[out++] = s;
  }
  AssertFatal(out < newCount, "StringTable::grow: texts ran into the last slot");
  while (out < newCount)
    grown[out++] = 0;
  dFree(slots);
  slots = grown;
  slotCount = newCount;
  homeShift = newShift;
  growAt = (1u << (32 - newShift)) / 4 * 3;
}
