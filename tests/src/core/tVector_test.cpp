// Vector: the growth rule (steps of 16, shrinking on resize) and the element moves.
#include <gtest/gtest.h>

#include "core/tVector.h"

namespace {

// Checks Vector<S32> through its public calls, comparing count, capacity and element order after
// each operation. makeRange fills a vector with 0 to n-1, so an element's value equals its
// starting index and a misplaced one is easy to spot, while expectElems compares a whole vector
// with a literal list. Capacity is expected in multiples of 16. The last test bypasses the class
// and drives VectorResize on a separate size, count and array pointer.
Vector<S32> makeRange(U32 n) {
  Vector<S32> v;
  for (U32 i = 0; i < n; i++)
    v.push_back(S32(i));
  return v;
}

void expectElems(const Vector<S32>& v, std::initializer_list<S32> want) {
  // A size mismatch returns from this helper only, which keeps the loop from indexing past v; the
  // calling test still runs its next step.
  ASSERT_EQ(v.size(), want.size());
  U32 i = 0;
  for (S32 w : want) {
    EXPECT_EQ(v[i], w) << "element " << i;
    i++;
  }
}

TEST(Vector, CapacityFollowsTheSixteenStepRule) {
  struct Case {
    const char* name;
    // The lambdas below capture nothing, so they convert to this plain pointer and act only on the
    // vector passed in.
    void (*run)(Vector<S32>&);
    U32 wantCount, wantCapacity;
  };
  // setSize, decrement and clear lower the count but keep storage, whereas resize and compact fit
  // it to the count again: setSize(40) holds 48, decrement(30) leaves 10 elements, and compact
  // brings the capacity to 16.
  const Case cases[] = {
      {"16 pushes", [](Vector<S32>& v) { for (int i = 0; i < 16; i++) v.push_back(i); }, 16, 16},
      {"17th push grows to 32", [](Vector<S32>& v) { for (int i = 0; i < 17; i++) v.push_back(i); }, 17, 32},
      {"resize(5) from capacity 64", [](Vector<S32>& v) { v.setSize(64); v.resize(5); }, 5, 16},
      {"resize(0) frees", [](Vector<S32>& v) { v.setSize(20); v.resize(0); }, 0, 0},
      {"setSize(3) keeps capacity", [](Vector<S32>& v) { v.setSize(10); v.setSize(3); }, 3, 16},
      {"reserve(40) keeps count", [](Vector<S32>& v) { v.setSize(10); v.setSize(3); v.reserve(40); }, 3, 48},
      {"reserve below capacity does nothing", [](Vector<S32>& v) { v.setSize(20); v.reserve(8); }, 20, 32},
      {"decrement floors at 0", [](Vector<S32>& v) { v.setSize(3); v.decrement(5); }, 0, 16},
      {"clear keeps storage", [](Vector<S32>& v) { v.setSize(40); v.clear(); }, 0, 48},
      {"compact cuts to 16s", [](Vector<S32>& v) { v.setSize(40); v.decrement(30); v.compact(); }, 10, 16},
      {"compact of empty frees", [](Vector<S32>& v) { v.setSize(40); v.clear(); v.compact(); }, 0, 0},
      {"pop on empty stays 0", [](Vector<S32>& v) { v.pop_back(); v.pop_front(); v.erase(0); v.erase_fast(0); }, 0, 0},
      {"increment(33)", [](Vector<S32>& v) { v.increment(33); }, 33, 48},
  };
  for (const Case& c : cases) {
    Vector<S32> v;
    c.run(v);
    EXPECT_EQ(v.size(), c.wantCount) << c.name;
    EXPECT_EQ(v.capacity(), c.wantCapacity) << c.name;
    // Comparing two bools demands null storage at capacity 0 and non-null storage at every other
    // capacity.
    EXPECT_EQ(v.address() == nullptr, c.wantCapacity == 0) << c.name;
  }
}

TEST(Vector, ElementMovesKeepOrderWhereSpecified) {
  Vector<S32> v = makeRange(5);  // 0 1 2 3 4
  v.erase(1);
  expectElems(v, {0, 2, 3, 4});
  // The last element fills the hole instead of the rest moving down: 4 lands at index 0.
  v.erase_fast(0);
  expectElems(v, {4, 2, 3});
  v.erase_fast(2);  // the last: nothing copied
  expectElems(v, {4, 2});
  v.push_front(9);
  expectElems(v, {9, 4, 2});
  // insert only opens a slot, so it is assigned before the contents are compared.
  v.insert(1);
  v[1] = 7;
  expectElems(v, {9, 7, 4, 2});
  v.pop_front();
  expectElems(v, {7, 4, 2});
  EXPECT_EQ(v.first(), 7);
  EXPECT_EQ(v.last(), 2);
  EXPECT_EQ(v.end() - v.begin(), 3);
}

TEST(Vector, PushFrontAcrossTheGrowthBoundaryKeepsEveryElement) {
  // Sixteen elements fill the capacity exactly, so push_front has to grow and shift in one call.
  Vector<S32> v = makeRange(16);
  v.push_front(-1);
  ASSERT_EQ(v.size(), 17u);
  EXPECT_EQ(v.capacity(), 32u);
  for (U32 i = 0; i < 17; i++)
    EXPECT_EQ(v[i], S32(i) - 1) << "element " << i;
}

TEST(Vector, PushBackOfOwnElementSurvivesGrowth) {
  Vector<S32> v = makeRange(16);
  v.push_back(v[3]);  // the reference points into storage that the push reallocates
  EXPECT_EQ(v.last(), 3);
}

TEST(Vector, AssignAndMergeSizeStorageToTheRoundedCount) {
  Vector<S32> a = makeRange(40);
  Vector<S32> b = makeRange(3);
  b = a;
  EXPECT_EQ(b.size(), 40u);
  EXPECT_EQ(b.capacity(), 48u);
  EXPECT_EQ(b[39], 39);

  Vector<S32> small = makeRange(3);
  small.reserve(100);  // capacity 112
  small = makeRange(2);
  EXPECT_EQ(small.capacity(), 16u) << "operator= shrinks too";

  Vector<S32> c = makeRange(10);
  c.merge(makeRange(10));
  EXPECT_EQ(c.size(), 20u);
  EXPECT_EQ(c.capacity(), 32u);
  EXPECT_EQ(c[10], 0);
  EXPECT_EQ(c[19], 9);
  c.merge(Vector<S32>());
  EXPECT_EQ(c.size(), 20u);
  // Source and destination are the same vector, and 40 elements do not fit in 32, so storage must
  // grow during the merge; index 39 repeats old index 19.
  c.merge(c);
  EXPECT_EQ(c.size(), 40u);
  EXPECT_EQ(c[39], 9);
}

TEST(Vector, VectorResizeDirect) {
  U32 size = 0, count = 0;
  void* array = nullptr;
  EXPECT_TRUE(VectorResize(&size, &count, &array, 1, 8));
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(count, 1u);
  ASSERT_NE(array, nullptr);
  // Asking for 0 elements releases the block, so nothing is left to free here.
  EXPECT_TRUE(VectorResize(&size, &count, &array, 0, 8));
  EXPECT_EQ(array, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(count, 0u);
}

}  // namespace
