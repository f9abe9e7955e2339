#include "core/stringTable.h"

#include <new>

#include "platform/platform.h"
#include "sdk/os/os.h"

namespace {

constexpr U32 kInitialBuckets = 29;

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
// about 15,000), so chains would grow with the table. Buckets use FNV-1a over the letter-folded
// bytes instead: still case-insensitive, so texts differing only in case share a chain.
inline U32 bucketHash(const char* str, S32 len) {
  U64 h = 0xcbf29ce484222325ull;
  const U8* p = reinterpret_cast<const U8*>(str);
  for (S32 i = 0; i < len && p[i]; i++) {
    const U8 c = p[i] >= 'A' && p[i] <= 'Z' ? U8(p[i] + 32) : p[i];
    h = (h ^ c) * 0x100000001b3ull;
  }
  return U32(h ^ (h >> 32));
}
inline U32 bucketHash(const char* str) { return bucketHash(str, S32_MAX); }

inline bool sameText(const char* a, const char* b, bool caseSensitive) {
  return caseSensitive ? dStrcmp(a, b) == 0 : dStricmp(a, b) == 0;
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
    : numBuckets(kInitialBuckets), itemCount(0), memPool(DataChunker::ChunkSize, __FILE__, __LINE__) {
  buckets = static_cast<Node**>(dMalloc_r(sizeof(Node*) * numBuckets, __FILE__, __LINE__));
  for (U32 i = 0; i < numBuckets; i++)
    buckets[i] = nullptr;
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
  const U32 hash = bucketHash(str);
  Node** link = &buckets[hash % numBuckets];
  for (; *link; link = &(*link)->next)
    if ((*link)->hash == hash && sameText((*link)->val, str, caseSensitive))
      return (*link)->val;

  dsize_t len = dStrlen(str);
  if (len >= dsize_t(S32_MAX))
    OSPanic(__FILE__, __LINE__, "StringTable::insert: text of %zu bytes is too long", len);
  Node* node = static_cast<Node*>(memPool.alloc(sizeof(Node)));
  char* copy = static_cast<char*>(memPool.alloc(S32(len + 1)));
  dMemcpy(copy, str, len + 1);
  node->val = copy;
  node->next = nullptr;
  node->hash = hash;
  *link = node;  // the end of the chain

  if (++itemCount > 2 * numBuckets)
    resize(4 * numBuckets - 1);
  return copy;
}

const char* _StringTable::lookup(const char* str, bool caseSensitive) {
  const U32 hash = bucketHash(str);
  for (Node* n = buckets[hash % numBuckets]; n; n = n->next)
    if (n->hash == hash && sameText(n->val, str, caseSensitive))
      return n->val;
  return nullptr;
}

const char* _StringTable::lookupn(const char* str, S32 len, bool caseSensitive) {
  // The text is the first len characters, or fewer when str ends sooner; comparing only that many
  // keeps both reads inside their strings.
  S32 n = 0;
  while (n < len && str[n])
    n++;
  const U32 hash = bucketHash(str, n);
  for (Node* node = buckets[hash % numBuckets]; node; node = node->next) {
    if (node->hash != hash)
      continue;
    bool same = caseSensitive ? dStrncmp(node->val, str, dsize_t(n)) == 0
                              : dStrnicmp(node->val, str, dsize_t(n)) == 0;
    if (same && node->val[n] == 0)
      return node->val;
  }
  return nullptr;
}

void _StringTable::resize(U32 newSize) {
  // Visit buckets upward and each chain head to tail, pushing onto the front of one list (which
  // then holds the reverse visiting order); taking the list from the front and pushing each node
  // onto the front of its new chain restores the visiting order within every new chain.
  Node* list = nullptr;
  for (U32 i = 0; i < numBuckets; i++) {
    Node* n = buckets[i];
    while (n) {
      Node* next = n->next;
      n->next = list;
      list = n;
      n = next;
    }
  }
  buckets = static_cast<Node**>(dRealloc_r(buckets, sizeof(Node*) * newSize, __FILE__, __LINE__));
  for (U32 i = 0; i < newSize; i++)
    buckets[i] = nullptr;
  numBuckets = newSize;
  while (list) {
    Node* n = list;
    list = list->next;
    Node** head = &buckets[n->hash % numBuckets];
    n->next = *head;
    *head = n;
  }
}
