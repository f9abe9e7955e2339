// The sorts of a state's render image lists: the plain merge sort and the packed-key radix sort
// (sceneSort_local.h).
#include "scene/sceneSort_local.h"

#include <string.h>

namespace sceneSort {

namespace {

typedef SceneState::SortEntry SortEntry;
typedef SceneState::SortKeyEntry KeyEntry;

// ---- The plain form ----------------------------------------------------------------------------

// The sorts run over a compact copy of each image's keys, not over the images themselves: a
// frame's images are spread over the pool and each comparison of the pointers would touch two of
// them.

// Sort type ascending, then sort key as the signed difference of the two keys.
inline S32 cmpOpaque(const SortEntry* ea, const SortEntry* eb) {
  if (ea->major != eb->major)
    return ea->major < eb->major ? -1 : 1;
  return S32(ea->minor - eb->minor);
}

inline S32 cmpPoint(const SortEntry* ea, const SortEntry* eb) {
  return S32(ea->minor - eb->minor);
}

// Largest area first (the area travels in dist); equal areas compare equal.
inline S32 cmpPlane(const SortEntry* ea, const SortEntry* eb) {
  if (ea->dist > eb->dist)
    return -1;
  if (ea->dist < eb->dist)
    return 1;
  return 0;
}

// Farthest first; at equal distances the tie breaker first.
inline S32 cmpLeafPoint(const SortEntry* ea, const SortEntry* eb) {
  if (ea->dist > eb->dist)
    return -1;
  if (ea->dist < eb->dist)
    return 1;
  if (ea->tie == eb->tie)
    return 0;
  return ea->tie ? -1 : 1;
}

// A top-down merge sort: halves of n / 2 (rounded down) and the rest, sorted in turn and merged
// through `tmp`, the left element taken while it compares at most equal. Stable, and inlined
// with the comparison (the C library's sort calls it through a pointer).
template <class Less>
void mergeSort(SortEntry* b, U32 n, SortEntry* tmp, Less cmp) {
  if (n <= 1)
    return;
  U32 n1 = n / 2, n2 = n - n1;
  SortEntry* b1 = b;
  SortEntry* b2 = b + n1;
  mergeSort(b1, n1, tmp, cmp);
  mergeSort(b2, n2, tmp, cmp);
  SortEntry* t = tmp;
  while (n1 > 0 && n2 > 0) {
    if (cmp(b1, b2) <= 0) {
      *t++ = *b1++;
      n1--;
    } else {
      *t++ = *b2++;
      n2--;
    }
  }
  // What is left of the second half is in place already.
  for (U32 i = 0; i < n1; i++)
    t[i] = b1[i];
  const U32 merged = n - n2;
  for (U32 i = 0; i < merged; i++)
    b[i] = tmp[i];
}

// ---- The fast form -----------------------------------------------------------------------------

// Lists up to this long are sorted by insertion: a radix pass's counts cost more than that.
constexpr U32 kInsertionMax = 32;

// An F32 as a U32 whose unsigned order is the number's order (NaN excluded by the caller); -0
// becomes +0, which it equals.
inline U32 orderedBits(F32 f) {
  if (f == 0.0f)
    f = 0.0f;
  U32 u;
  memcpy(&u, &f, sizeof(u));
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Stable by key ascending, in place.
void insertionSort(KeyEntry* a, U32 n) {
  for (U32 i = 1; i < n; i++) {
    const KeyEntry e = a[i];
    U32 j = i;
    for (; j > 0 && a[j - 1].key > e.key; j--)
      a[j] = a[j - 1];
    a[j] = e;
  }
}

// A stable least-significant-byte-first radix sort of `a` by key, over the bytes in which some
// key differs from another (`varying`: the bits that are not alike in every key), through `tmp`
// (n entries). Returns where the sorted entries are (`a` or `tmp`).
KeyEntry* radixSort(KeyEntry* a, KeyEntry* tmp, U32 n, U64 varying) {
  U32 shifts[8];
  U32 passes = 0;
  for (U32 shift = 0; shift < 64; shift += 8)
    if ((varying >> shift) & 0xFFu)
      shifts[passes++] = shift;
  U32 counts[8][256];
  memset(counts, 0, sizeof(counts[0]) * passes);
  for (U32 i = 0; i < n; i++) {
    const U64 key = a[i].key;
    for (U32 p = 0; p < passes; p++)
      counts[p][(key >> shifts[p]) & 0xFFu]++;
  }
  KeyEntry* src = a;
  KeyEntry* dst = tmp;
  for (U32 p = 0; p < passes; p++) {
    U32* offsets = counts[p];
    U32 sum = 0;
    for (U32 d = 0; d < 256; d++) {
      const U32 c = offsets[d];
      offsets[d] = sum;
      sum += c;
    }
    const U32 shift = shifts[p];
    for (U32 i = 0; i < n; i++)
      dst[offsets[(src[i].key >> shift) & 0xFFu]++] = src[i];
    KeyEntry* t = src;
    src = dst;
    dst = t;
  }
  return src;
}

// The rule's key of one image; false where no key is exact (a NaN distance or area).
inline bool packKey(const SceneRenderImage* img, Rule rule, U64* key) {
  switch (rule) {
    case ByOpaque: *key = U64(img->sortType) << 32 | img->textureSortKey; return true;
    case ByPoint: *key = img->textureSortKey; return true;
    case ByPlane:
      if (img->polyArea != img->polyArea)
        return false;
      *key = ~orderedBits(img->polyArea);  // largest first
      return true;
    case ByLeafPoint:
      if (img->pointDist != img->pointDist)
        return false;
      // Farthest first, then the tie breaker first.
      *key = U64(~orderedBits(img->pointDist)) << 1 | (img->tieBreaker ? 0u : 1u);
      return true;
  }
  return false;
}

}  // namespace

void sortImagesPlain(Vector<SceneRenderImage*>& list, Rule rule, Vector<SortEntry>& scratch) {
  const U32 n = list.size();
  if (n < 2)
    return;
  // The entries, then as many again for the merges.
  scratch.setSize(2 * n);
  for (U32 i = 0; i < n; i++) {
    SceneRenderImage* img = list[i];
    SortEntry& e = scratch[i];
    e.major = img->sortType;
    e.minor = img->textureSortKey;
    e.dist = rule == ByPlane ? img->polyArea : img->pointDist;
    e.tie = img->tieBreaker ? 1 : 0;
    e.image = img;
  }
  SortEntry* entries = scratch.address();
  SortEntry* tmp = entries + n;
  // Lambdas, so that each sort is instantiated with its comparison inlined.
  typedef const SortEntry* E;
  switch (rule) {
    case ByOpaque: mergeSort(entries, n, tmp, [](E a, E b) { return cmpOpaque(a, b); }); break;
    case ByPoint: mergeSort(entries, n, tmp, [](E a, E b) { return cmpPoint(a, b); }); break;
    case ByPlane: mergeSort(entries, n, tmp, [](E a, E b) { return cmpPlane(a, b); }); break;
    case ByLeafPoint:
      mergeSort(entries, n, tmp, [](E a, E b) { return cmpLeafPoint(a, b); });
      break;
  }
  for (U32 i = 0; i < n; i++)
    list[i] = entries[i].image;
}

void sortImages(Vector<SceneRenderImage*>& list, Rule rule, Vector<SortEntry>& entries,
                Vector<KeyEntry>& keys) {
#if defined(KALVO_REFERENCE_PATHS)
  constexpr bool kPlainOnly = true;
#else
  constexpr bool kPlainOnly = false;
#endif
  if (kPlainOnly) {
    sortImagesPlain(list, rule, entries);
    return;
  }
  const U32 n = list.size();
  if (n < 2)
    return;
  keys.setSize(2 * n);
  KeyEntry* a = keys.address();
  U64 anyBits = 0, allBits = ~U64(0);
  U32 minKey = 0xFFFFFFFFu, maxKey = 0;
  for (U32 i = 0; i < n; i++) {
    SceneRenderImage* img = list[i];
    U64 key;
    if (!packKey(img, rule, &key)) {
      sortImagesPlain(list, rule, entries);
      return;
    }
    a[i].key = key;
    a[i].image = img;
    anyBits |= key;
    allBits &= key;
    const U32 sortKey = img->textureSortKey;
    minKey = sortKey < minKey ? sortKey : minKey;
    maxKey = sortKey > maxKey ? sortKey : maxKey;
  }
  // Sort keys farther apart than that do not order by their signed difference as numbers do.
  if ((rule == ByOpaque || rule == ByPoint) && maxKey - minKey > 0x7FFFFFFFu) {
    sortImagesPlain(list, rule, entries);
    return;
  }
  const KeyEntry* sorted = a;
  if (n <= kInsertionMax)
    insertionSort(a, n);
  else
    sorted = radixSort(a, a + n, n, anyBits ^ allBits);
  for (U32 i = 0; i < n; i++)
    list[i] = sorted[i].image;
}

}  // namespace sceneSort
