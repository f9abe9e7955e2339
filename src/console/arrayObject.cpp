// The Array script class: pairs, cursor, set-like operations, the twelve sort commands.
#include "console/arrayObject.h"

#include "console/console.h"
#include "console/consoleConstructor.h"
#include "core/mixWord.h"
#include "core/stringTable.h"
#include "platform/memory.h"
#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

IMPLEMENT_CONOBJECT(Array);

bool Array::sIncreasing = true;

namespace {

// The four comparisons of the sorts. The direction comes from Array::sIncreasing, set by the
// sort command for the length of one qsort call (main thread only).
S32 direction(S32 result) { return Array::sIncreasing ? result : -result; }

S32 compareText(const char* a, const char* b) { return direction(dStricmp(a, b)); }

// Single-precision difference: equal numbers and a NaN difference both give 0.
S32 compareNumber(const char* a, const char* b) {
  const F32 diff = dAtof(a) - dAtof(b);
  return direction(diff < 0.0f ? -1 : diff > 0.0f ? 1 : 0);
}

const Array::Element& elem(const void* p) { return *static_cast<const Array::Element*>(p); }

S32 cmpValueText(const void* a, const void* b) { return compareText(elem(a).value, elem(b).value); }
S32 cmpKeyText(const void* a, const void* b) { return compareText(elem(a).key, elem(b).key); }
S32 cmpValueNumber(const void* a, const void* b) {
  return compareNumber(elem(a).value, elem(b).value);
}
S32 cmpKeyNumber(const void* a, const void* b) { return compareNumber(elem(a).key, elem(b).key); }

}  // namespace

Array::Array() : cursor(0) {}

// The interned texts belong to the string table; only the list is freed (by the Vector).
Array::~Array() = default;

S32 Array::getIndexFromValue(StringTableEntry value) const {
  const S32 n = S32(pairs.size());
  const S32 start = cursor < 0 ? 0 : cursor;
  for (S32 i = start; i < n; i++)
    if (pairs[i].value == value)
      return i;
  for (S32 i = 0; i < start && i < n; i++)
    if (pairs[i].value == value)
      return i;
  return -1;
}

S32 Array::getIndexFromKey(StringTableEntry key) const {
  const S32 n = S32(pairs.size());
  const S32 start = cursor < 0 ? 0 : cursor;
  for (S32 i = start; i < n; i++)
    if (pairs[i].key == key)
      return i;
  for (S32 i = 0; i < start && i < n; i++)
    if (pairs[i].key == key)
      return i;
  return -1;
}

StringTableEntry Array::getKey(S32 index) const {
  return index >= 0 && index < S32(pairs.size()) ? pairs[index].key : nullptr;
}

StringTableEntry Array::getValue(S32 index) const {
  return index >= 0 && index < S32(pairs.size()) ? pairs[index].value : nullptr;
}

void Array::setKey(StringTableEntry key, S32 index) {
  if (index >= 0 && index < S32(pairs.size()))
    pairs[index].key = key;
}

void Array::setValue(StringTableEntry value, S32 index) {
  if (index >= 0 && index < S32(pairs.size()))
    pairs[index].value = value;
}

U32 Array::countValue(StringTableEntry value) const {
  U32 n = 0;
  for (const Element& e : pairs)
    n += e.value == value;
  return n;
}

U32 Array::countKey(StringTableEntry key) const {
  U32 n = 0;
  for (const Element& e : pairs)
    n += e.key == key;
  return n;
}

void Array::push_back(StringTableEntry key, StringTableEntry value) {
  pairs.push_back(Element{key, value});
}

void Array::push_front(StringTableEntry key, StringTableEntry value) {
  pairs.push_front(Element{key, value});
}

void Array::insert(StringTableEntry key, StringTableEntry value, S32 index) {
  // Clamping to 0..count-1 has no valid place in an empty list: the pair is appended there
  // (otherwise it would be written to a place the list does not have).
  if (pairs.empty()) {
    push_back(key, value);
    return;
  }
  // Clamped in floating point, then truncated, so a place past the end is before the last pair.
  const F32 last = F32(pairs.size() - 1);
  F32 clamped = F32(index);
  clamped = clamped < 0.0f ? 0.0f : clamped > last ? last : clamped;
  const U32 at = U32(clamped);
  pairs.insert(at);
  pairs[at] = Element{key, value};
}

void Array::pullCursorIn() {
  if (cursor >= S32(pairs.size()))
    cursor = S32(pairs.size()) - 1;
}

void Array::pop_back() {
  if (pairs.empty())
    return;
  pairs.pop_back();
  pullCursorIn();
}

void Array::pop_front() {
  if (pairs.empty())
    return;
  pairs.pop_front();
  pullCursorIn();
}

void Array::erase(S32 index) {
  if (index >= 0 && index < S32(pairs.size()))
    pairs.erase(U32(index));
}

void Array::empty() {
  pairs.clear();
  cursor = 0;
}

namespace {

// Interned texts sit at near-even strides in the string table's blocks, so the address is mixed:
// both the top bits (the partition) and the low bits (the set slot) spread.
U64 mixAddress(StringTableEntry t) { return mixWord(U64(uintptr_t(t))); }

// An open-addressed set of texts, kept as their mixed addresses: mixWord is a bijection that maps
// only 0 to 0, so two non-null texts are equal exactly when their hashes are, and 0 marks a free
// slot. At most two thirds full (fewer slots keep a set of 10^4 texts small in cache and in
// freshly touched memory), slots chosen by the low hash bits.
struct SeenSet {
  U64* slots;
  U32 mask;
  // Slots for count texts: a power of two, at least 16 and 1.5 * count.
  static U32 slotsFor(U32 count) {
    U32 size = 16;
    while (size < count + count / 2)
      size *= 2;
    return size;
  }
  // Empties the set and sizes it for up to count texts (the block holds slotsFor(count) or more).
  void reset(U32 count) {
    const U32 size = slotsFor(count);
    mask = size - 1;
    dMemset(slots, 0, sizeof(U64) * size);
  }
  // True when the text of hash h (not 0) was not in the set; it is now. A slot whose hash differs
  // from h in the bits of staleBits counts as free: one set serves each hash partition in turn
  // without being cleared between them, the partition being the top bits.
  bool insert(U64 h, U64 staleBits = 0) {
    U32 at = U32(h) & mask;
    for (;; at = (at + 1) & mask) {
      const U64 s = slots[at];
      if (s == h)
        return false;
      if (!s || ((s ^ h) & staleBits))
        break;
    }
    slots[at] = h;
    return true;
  }
};

U64* newSlots(U32 count) {
  return static_cast<U64*>(dMalloc_r(sizeof(U64) * count, __FILE__, __LINE__));
}

// Up to this many pairs one set of all texts (at most 2 MiB) stays about within the processor's
// second-level cache, and one pass beats recording the pairs; above it the texts are first split
// by hash into partitions of at most about kPartTexts each, and each partition is decided with
// its own set (at most 256 KiB), so no pass probes a table far beyond the caches (at most 128
// partitions, staged in 24 KiB: past about two million pairs they grow beyond kPartTexts).
constexpr U32 kDirectPairs = 131072;
constexpr U32 kPartTexts = 16384;
constexpr U32 kMaxPartBits = 7;

// A partition's texts are recorded in pair order in a chain of chunks taken from one pool, so
// one pass places every record without counting the partitions first. Records go in blocks of
// kBlockRecords (three cache lines: the texts' hashes, then the pairs' 32-bit indices, so no
// padding). Each partition collects its next block in a staging block that stays in the
// first-level cache, and a full block is written to its chunk in whole lines past the caches:
// dozens of partitions' record streams are more than the processor tracks, and plain stores
// would each first read the line they fill.
constexpr U32 kBlockRecords = 16;
struct alignas(64) Block {
  U64 hash[kBlockRecords];
  U32 index[kBlockRecords];
};
static_assert(sizeof(Block) == 192, "a block is three whole cache lines");
constexpr U32 kChunkBlocks = 32;
constexpr U32 kChunkRecords = kBlockRecords * kChunkBlocks;
constexpr U32 kAheadBlocks = 4;
struct alignas(64) Chunk {
  Block block[kChunkBlocks];
  Chunk* next;
};

struct Partition {
  Chunk* tail;
  U32 blocks;  // blocks written to tail
  U32 count;   // records written to the chunks
};

// Writes a staged block to its place; the line-sized writes bypass the caches where the
// processor has such stores (the record pass ends with a fence before they are read).
void writeBlock(Block* to, const Block& from) {
#if defined(__SSE2__)
  const __m128i* src = reinterpret_cast<const __m128i*>(&from);
  __m128i* dst = reinterpret_cast<__m128i*>(to);
  for (U32 k = 0; k < sizeof(Block) / sizeof(__m128i); k++)
    _mm_stream_si128(dst + k, _mm_load_si128(src + k));
#else
  *to = from;
#endif
}

// The text that de-duplication compares: the key's, or the value's.
template <bool kByKey> StringTableEntry textOf(const Array::Element& e) {
  return kByKey ? e.key : e.value;
}

// Keeps the first pair of each text in list[0..n), in order, with one set of every text in one
// pass; returns how many stay. Interned texts are equal exactly when their pointers are. Null
// cannot be a set slot's value, so it is tracked apart.
template <bool kByKey> U32 keepFirstInOneSet(Array::Element* list, U32 n) {
  bool seenNull = false;
  U32 out = 0;
  SeenSet seen{newSlots(SeenSet::slotsFor(n)), 0};
  seen.reset(n);
  for (U32 j = 0; j < n; j++) {
    const StringTableEntry t = textOf<kByKey>(list[j]);
    const bool fresh = t ? seen.insert(mixAddress(t)) : !seenNull;
    seenNull |= !t;
    if (fresh)
      list[out++] = list[j];
  }
  dFree(seen.slots);
  return out;
}

// The same by hash partitions, for lists past kDirectPairs. Kept out of line so that the one-set
// loop is laid out as on its own.
template <bool kByKey> [[gnu::noinline]] U32 keepFirstByPartition(Array::Element* list, U32 n) {
  bool seenNull = false;
  U32 out = 0;
  // Partitioned, in three passes: each pair's text and index are recorded into its partition
  // (top hash bits), in pair order; each partition's records are run through a small set, and
  // the first record of each text sets its pair's bit in `keep`; the kept pairs are then moved
  // down in order. A null text is decided in the first pass.
  U32 bits = 1;
  while (bits < kMaxPartBits && (n >> bits) > kPartTexts)
    bits++;
  const U32 parts = 1u << bits;
  const U32 shift = 64 - bits;
  // Every partition starts with a chunk, and its last chunk may be partly filled, so parts chunks
  // beyond n's share suffice. One block more staged per partition; the start is aligned to a line.
  const U32 chunkCount = (n + kChunkRecords - 1) / kChunkRecords + parts;
  const dsize_t poolBytes = sizeof(Chunk) * chunkCount + sizeof(Block) * parts + 64;
  void* poolBlock = dMalloc_r(poolBytes, __FILE__, __LINE__);
  Block* staged = reinterpret_cast<Block*>((uintptr_t(poolBlock) + 63) & ~uintptr_t(63));
  Chunk* pool = reinterpret_cast<Chunk*>(staged + parts);
  Chunk* nextFree = pool;
  Partition part[1u << kMaxPartBits];
  U32 stagedFill[1u << kMaxPartBits];
  for (U32 b = 0; b < parts; b++) {
    Chunk* c = nextFree++;
    c->next = nullptr;
    part[b] = Partition{c, 0, 0};
    stagedFill[b] = 0;
  }
  Chunk* const heads = pool;  // partition b's first chunk is pool + b
  auto blockFor = [&nextFree](Partition& q) -> Block* {
    if (q.blocks == kChunkBlocks) {
      Chunk* c = nextFree++;
      c->next = nullptr;
      q.tail->next = c;
      q.tail = c;
      q.blocks = 0;
    }
    return &q.tail->block[q.blocks++];
  };
  const U32 words = (n + 63) / 64;
  U64* keep = static_cast<U64*>(dMalloc_r(sizeof(U64) * words, __FILE__, __LINE__));
  dMemset(keep, 0, sizeof(U64) * words);
  for (U32 j = 0; j < n; j++) {
    // The pairs are fetched 16 lines ahead (a line holds four): at a million pairs this
    // measured faster than leaving the stream to the processor's own prefetch.
    if ((j & 3) == 0)
      __builtin_prefetch(list + j + 64);
    const StringTableEntry t = textOf<kByKey>(list[j]);
    if (!t) {
      if (!seenNull)
        keep[j >> 6] |= U64(1) << (j & 63);
      seenNull = true;
      continue;
    }
    const U64 h = mixAddress(t);
    const U32 b = U32(h >> shift);
    Block& s = staged[b];
    const U32 f = stagedFill[b];
    s.hash[f] = h;
    s.index[f] = j;
    if (f + 1 < kBlockRecords) {
      stagedFill[b] = f + 1;
      continue;
    }
    stagedFill[b] = 0;
    writeBlock(blockFor(part[b]), s);
    part[b].count += kBlockRecords;
  }
#if defined(__SSE2__)
  _mm_sfence();
#endif
  for (U32 b = 0; b < parts; b++) {
    if (stagedFill[b]) {
      *blockFor(part[b]) = staged[b];
      part[b].count += stagedFill[b];
    }
  }
  U32 largest = 0;
  for (U32 b = 0; b < parts; b++)
    largest = part[b].count > largest ? part[b].count : largest;
  SeenSet seen{newSlots(SeenSet::slotsFor(largest)), 0};
  seen.reset(largest);
  const U64 partitionBits = ~U64(0) << shift;
  for (U32 b = 0; b < parts; b++) {
    U32 left = part[b].count;
    for (Chunk* c = heads + b; left; c = c->next) {
      for (U32 k = 0; k < kChunkBlocks && left; k++) {
        const Block& r = c->block[k];
        const U32 fill = left < kBlockRecords ? left : kBlockRecords;
        left -= fill;
        // The records come from memory (they were written past the caches), and the processor's
        // own prefetch stops at page ends while a chunk spans two pages and links on to another,
        // so the block kAheadBlocks on is fetched while this one is decided.
        const Block* ahead = k + kAheadBlocks < kChunkBlocks ? &c->block[k + kAheadBlocks]
                             : c->next ? &c->next->block[k + kAheadBlocks - kChunkBlocks]
                                       : nullptr;
        if (ahead) {
          const char* line = reinterpret_cast<const char*>(ahead);
          for (U32 l = 0; l < sizeof(Block); l += 64)
            __builtin_prefetch(line + l);
        }
        for (U32 i = 0; i < fill; i++) {
          if (seen.insert(r.hash[i], partitionBits)) {
            const U32 j = r.index[i];
            keep[j >> 6] |= U64(1) << (j & 63);
          }
        }
      }
    }
  }
  dFree(seen.slots);
  dFree(poolBlock);
  // The leading pairs that all stay are not rewritten (their cache lines stay clean).
  U32 w = 0;
  while (w + 1 < words && keep[w] == ~U64(0))
    w++;
  out = w * 64;
  for (; w < words; w++) {
    for (U64 m = keep[w]; m; m &= m - 1)
      list[out++] = list[w * 64 + U32(__builtin_ctzll(m))];
  }
  dFree(keep);
  return out;
}

// Keeps the first pair of each text (the key's, or the value's), in order.
template <bool kByKey> void keepFirstOfEachText(Vector<Array::Element>& pairs) {
  const U32 n = pairs.size();
  if (n < 2)
    return;
  pairs.setSize(n <= kDirectPairs ? keepFirstInOneSet<kByKey>(pairs.address(), n)
                                  : keepFirstByPartition<kByKey>(pairs.address(), n));
}

}  // namespace

void Array::unique(bool useKey) {
  if (useKey)
    keepFirstOfEachText<true>(pairs);
  else
    keepFirstOfEachText<false>(pairs);
}

void Array::uniqueValue() { unique(false); }
void Array::uniqueKey() { unique(true); }

void Array::duplicate(const Array* other) {
  // With other == this the emptying empties the source too, so the array stays empty.
  empty();
  for (U32 i = 0; i < other->pairs.size(); i++)
    pairs.push_back(other->pairs[i]);
  cursor = other->cursor;
}

void Array::crop(const Array* other) {
  // From the end, so an erase never moves a pair still to be checked; with other == this the
  // pair being checked is itself a key of other, so the array empties.
  for (S32 i = S32(pairs.size()) - 1; i >= 0; i--) {
    if (other->countKey(pairs[i].key) != 0)
      pairs.erase(U32(i));
  }
}

void Array::append(const Array* other) {
  // Only the pairs present at the start: appending an array to itself doubles it once.
  const U32 n = other->pairs.size();
  for (U32 i = 0; i < n; i++)
    pairs.push_back(other->pairs[i]);
}

void Array::sort(bool valueSort, bool numeric, bool ascending) {
  sIncreasing = ascending;
  Con::printf("sort is numeric=%d, ascending=%d, value=%d", numeric ? 1 : 0, ascending ? 1 : 0,
              valueSort ? 1 : 0);
  if (pairs.size() < 2)
    return;
  S32 (*compare)(const void*, const void*) =
      numeric ? (valueSort ? cmpValueNumber : cmpKeyNumber)
              : (valueSort ? cmpValueText : cmpKeyText);
  dQsort(pairs.address(), pairs.size(), sizeof(Element), compare);
}

S32 Array::moveFirst() {
  cursor = 0;
  return cursor;
}

S32 Array::moveLast() {
  cursor = S32(pairs.size()) - 1;
  return cursor;
}

S32 Array::moveNext() {
  if (cursor >= S32(pairs.size()) - 1)
    return -1;
  return ++cursor;
}

S32 Array::movePrev() {
  if (cursor <= 0)
    return -1;
  return --cursor;
}

void Array::echo() const {
  Con::printf("Array Listing:");
  Con::printf("Index   Key       Value");
  for (U32 i = 0; i < pairs.size(); i++)
    Con::printf("%d    [%s]    =>    %s", S32(i), pairs[i].key, pairs[i].value);
}

// ---- Script methods --------------------------------------------------------------------------

namespace {

StringTableEntry intern(const char* text) { return StringTable->insert(text, false); }

// A key or value for a script: cut to 255 characters in a 256-byte return buffer.
const char* textResult(StringTableEntry text) {
  if (!text)
    return "";
  char* ret = Con::getReturnBuffer(256);
  dSprintf(ret, 256, "%s", text);
  return ret;
}

// The other array of duplicate, crop and append, by name or id; null unless it is an Array.
Array* findArray(const char* name) { return dynamic_cast<Array*>(Sim::findObject(name)); }

}  // namespace

ConsoleMethod(Array, getIndexFromValue, S32, 3, 3, "") {
  return object->getIndexFromValue(intern(argv[2]));
}
ConsoleMethod(Array, getIndexFromKey, S32, 3, 3, "") {
  return object->getIndexFromKey(intern(argv[2]));
}
ConsoleMethod(Array, getValue, const char*, 3, 3, "") {
  return textResult(object->getValue(dAtoi(argv[2])));
}
ConsoleMethod(Array, getKey, const char*, 3, 3, "") {
  return textResult(object->getKey(dAtoi(argv[2])));
}
ConsoleMethod(Array, setKey, void, 4, 4, "") { object->setKey(intern(argv[2]), dAtoi(argv[3])); }
ConsoleMethod(Array, setValue, void, 4, 4, "") {
  object->setValue(intern(argv[2]), dAtoi(argv[3]));
}
ConsoleMethod(Array, count, S32, 2, 2, "") { return S32(object->count()); }
ConsoleMethod(Array, countValue, S32, 3, 3, "") { return S32(object->countValue(intern(argv[2]))); }
ConsoleMethod(Array, countKey, S32, 3, 3, "") { return S32(object->countKey(intern(argv[2]))); }
ConsoleMethod(Array, add, void, 4, 4, "") { object->push_back(intern(argv[2]), intern(argv[3])); }
ConsoleMethod(Array, push_back, void, 4, 4, "") {
  object->push_back(intern(argv[2]), intern(argv[3]));
}
ConsoleMethod(Array, push_front, void, 4, 4, "") {
  object->push_front(intern(argv[2]), intern(argv[3]));
}
ConsoleMethod(Array, insert, void, 5, 5, "") {
  object->insert(intern(argv[2]), intern(argv[3]), dAtoi(argv[4]));
}
ConsoleMethod(Array, pop_back, void, 2, 2, "") { object->pop_back(); }
ConsoleMethod(Array, pop_front, void, 2, 2, "") { object->pop_front(); }
ConsoleMethod(Array, erase, void, 3, 3, "") { object->erase(dAtoi(argv[2])); }
ConsoleMethod(Array, empty, void, 2, 2, "") { object->empty(); }
ConsoleMethod(Array, uniqueValue, void, 2, 2, "") { object->uniqueValue(); }
ConsoleMethod(Array, uniqueKey, void, 2, 2, "") { object->uniqueKey(); }

ConsoleMethod(Array, duplicate, bool, 3, 3, "") {
  Array* other = findArray(argv[2]);
  if (!other)
    return false;
  object->duplicate(other);
  return true;
}
ConsoleMethod(Array, crop, bool, 3, 3, "") {
  Array* other = findArray(argv[2]);
  if (!other)
    return false;
  object->crop(other);
  return true;
}
ConsoleMethod(Array, append, bool, 3, 3, "") {
  Array* other = findArray(argv[2]);
  if (!other)
    return false;
  object->append(other);
  return true;
}

// The twelve sorts: value or key, text or number; the plain names take an optional "descending".
ConsoleMethod(Array, sort, void, 2, 3, "") { object->sort(true, false, argc < 3 || !dAtob(argv[2])); }
ConsoleMethod(Array, sorta, void, 2, 2, "") { object->sort(true, false, true); }
ConsoleMethod(Array, sortd, void, 2, 2, "") { object->sort(true, false, false); }
ConsoleMethod(Array, sortk, void, 2, 3, "") {
  object->sort(false, false, argc < 3 || !dAtob(argv[2]));
}
ConsoleMethod(Array, sortka, void, 2, 2, "") { object->sort(false, false, true); }
ConsoleMethod(Array, sortkd, void, 2, 2, "") { object->sort(false, false, false); }
ConsoleMethod(Array, sortn, void, 2, 3, "") { object->sort(true, true, argc < 3 || !dAtob(argv[2])); }
ConsoleMethod(Array, sortna, void, 2, 2, "") { object->sort(true, true, true); }
ConsoleMethod(Array, sortnd, void, 2, 2, "") { object->sort(true, true, false); }
ConsoleMethod(Array, sortnk, void, 2, 3, "") {
  object->sort(false, true, argc < 3 || !dAtob(argv[2]));
}
ConsoleMethod(Array, sortnka, void, 2, 2, "") { object->sort(false, true, true); }
ConsoleMethod(Array, sortnkd, void, 2, 2, "") { object->sort(false, true, false); }

ConsoleMethod(Array, moveFirst, S32, 2, 2, "") { return object->moveFirst(); }
ConsoleMethod(Array, moveLast, S32, 2, 2, "") { return object->moveLast(); }
ConsoleMethod(Array, moveNext, S32, 2, 2, "") { return object->moveNext(); }
ConsoleMethod(Array, movePrev, S32, 2, 2, "") { return object->movePrev(); }
ConsoleMethod(Array, getCurrent, S32, 2, 2, "") { return object->getCurrent(); }
ConsoleMethod(Array, echo, void, 2, 2, "") { object->echo(); }
