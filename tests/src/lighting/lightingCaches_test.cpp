// The lighting code's ordered map, its two caches and the statistics' print.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lighting/lightingCaches.h"
#include "lightingTestEnv.h"

namespace {

typedef hash_multimap<U32, int> Map;

// The map is its own root node with key 0x7FFFFFFF. find() returns the node of a key and inserts
// one with value 0 when the key is absent, and next links the nodes, root included, in ascending
// unsigned order.
TEST(HashMultimap, FindInsertsLinksInOrderAndWalksAscending) {
  Map root;
  EXPECT_EQ(root.find(0x7FFFFFFF), &root) << "the root's own key";
  Map* zero = root.find(0);
  EXPECT_EQ(zero->value, 0);
  EXPECT_EQ(root.first(), zero) << "0 is linked first";
  // The keys come unsorted and lie on both sides of the root's key, with its neighbours 0x7FFFFFFE
  // and 0x80000000 among them, so new nodes must be linked before, between and after existing
  // ones.
  const std::vector<U32> keys = {0x80000000u, 5, 0xFFFFFFFFu, 3, 0x7FFFFFFEu, 17, 0x90000000u, 4};
  for (U32 k : keys) {
    Map* n = root.find(k);
    EXPECT_EQ(n->key, k);
    n->value = int(k & 0xFF);
    EXPECT_EQ(root.find(k), n) << "found again, not inserted twice";
  }
  std::vector<U32> want = keys;
  want.push_back(0);
  want.push_back(0x7FFFFFFF);
  std::sort(want.begin(), want.end());
  std::vector<U32> walked;
  // The walk starts at the node of key 0, because the root sits in the middle of the order and a
  // walk from it would miss the smaller keys.
  for (Map* n = zero; n; n = n->next)
    walked.push_back(n->key);
  EXPECT_EQ(walked, want);
  root.clear();
  EXPECT_EQ(root.first(), &root);
  EXPECT_EQ(root.next, nullptr);
}

TEST(LightingCaches, PairsMapToTheirEntryAndARecordChangeInvalidatesAnInteriorEntry) {
  LightInfo a, b;
  int objectA = 0, objectB = 0, interior = 0, other = 0;
  EXPECT_EQ(qvDTSDynamicLightingCache::qvFindCacheEntry(&objectA, &a),
            qvDTSDynamicLightingCache::qvFindCacheEntry(&objectA, &a));
  EXPECT_NE(lightingPairKey(&objectA, &a), lightingPairKey(&objectB, &a));
  EXPECT_NE(lightingPairKey(&objectA, &a), lightingPairKey(&objectA, &b));
  // The key covers the high bytes of the pointers too.
  EXPECT_NE(lightingPairKey(reinterpret_cast<void*>(0x100000000ull), &a),
            lightingPairKey(reinterpret_cast<void*>(0x200000000ull), &a));

  qvInteriorDynamicLightingCache::Map* e =
      qvInteriorDynamicLightingCache::qvFindCacheEntry(&objectA, &interior, &a);
  // Filled by hand, so that a later lookup shows whether the entry kept or dropped its contents.
  e->value.valid = true;
  e->list.push_back(7);
  EXPECT_TRUE(qvInteriorDynamicLightingCache::qvFindCacheEntry(&objectA, &interior, &a)->value.valid);
  a.mColor.red = 0.5f;  // same change count, another record
  e = qvInteriorDynamicLightingCache::qvFindCacheEntry(&objectA, &interior, &a);
  EXPECT_FALSE(e->value.valid);
  EXPECT_EQ(e->list.size(), 0u);
  // Without this the entry would still be invalid from the colour change, and the check for
  // another interior would pass for the wrong reason.
  e->value.valid = true;
  e = qvInteriorDynamicLightingCache::qvFindCacheEntry(&objectA, &other, &a);
  EXPECT_FALSE(e->value.valid) << "another interior";
  // The model name counts by its text, not its address.
  char n1[] = "QV - Near Linear (Lighting Pack)";
  // Two arrays guarantee two addresses for the same text; equal string literals could share one.
  char n2[] = "QV - Near Linear (Lighting Pack)";
  LightInfo x, y;
  x.mLightingModel = n1;
  y.mLightingModel = n2;
  EXPECT_EQ(lightRecordCRC(x), lightRecordCRC(y));
  y.mZones[1] = 3;
  EXPECT_NE(lightRecordCRC(x), lightRecordCRC(y));
}

class Statistics : public LightingTest {};

TEST_F(Statistics, PrintWritesTheCountersAndTimesPerItem) {
  // The counters are static, so values left by earlier code would otherwise show up in the print.
  qvStatistics::qvClear();
  qvStatistics::qvInteriorLexelCount = 12;
  // The time per item is the total divided by the count, here 10 / 4 = 2.5, and the undivided
  // total is printed on the line after it.
  qvStatistics::qvInteriorLexelIlluminationTime = 10;
  qvStatistics::qvInteriorLexelIlluminationCount = 4;
  qvStatistics::qvTerrainLexelTime = 3;  // count 0: divided by 1
  qvStatistics::qvStaticMeshCastRayCount = 9;
  tapOn();
  qvStatistics::qvPrint();
  tapOff();
  const std::vector<std::string>& l = tappedLines();
  // The checks below index up to l[24], so a shorter print must end the test here instead of
  // reading past the vector.
  ASSERT_EQ(l.size(), 25u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "  Lighting Pack lighting system stats:");
  EXPECT_EQ(l[2], "    Interior Lexel Count:                        12");
  EXPECT_EQ(l[3], "    Interior Lexel Illumination Count:           4");
  EXPECT_EQ(l[4], "    Interior Lexel Illumination Time (ms):       2.500000");
  EXPECT_EQ(l[5], "    Interior Lexel Illumination Time Total (ms): 10");
  EXPECT_EQ(l[20], "    Static Mesh Cast Ray Mesh Count:             9");
  EXPECT_EQ(l[23], "    Terrain Lexel Time (ms):                     3.000000");
  EXPECT_EQ(l[24], "    Terrain Lexel Time Total (ms):               3");
  qvStatistics::qvClear();
  EXPECT_EQ(qvStatistics::qvInteriorLexelCount, 0u);
  EXPECT_EQ(qvStatistics::qvTerrainLexelTime, 0u);
}

}  // namespace
