// The render image sorts: the packed-key form against the plain merge sort on the same lists, for
// every rule, on list lengths either side of the insertion-sort limit and on the inputs where the
// packed key is not exact (sort keys whose signed difference does not order them as numbers,
// NaN distances and areas, -0 against +0). A stable sort's order is unique, so the two must agree
// image for image.
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "math/mRandom.h"
#include "scene/sceneSort_local.h"
#include "scene/sceneState.h"

namespace {

enum KeyKind { SmallKeys, FewKeys, WrappingKeys, WideKeys };
enum FloatKind { Spread, FewValues, WithNaN, SignedZeros };

struct Case {
  const char* what;
  U32 n;
  KeyKind keys;
  FloatKind floats;
};

U32 makeKey(MRandomLCG& r, KeyKind kind) {
  switch (kind) {
    case SmallKeys: return U32(r.randI()) & 1023;
    case FewKeys: return U32(r.randI()) & 3;
    case WrappingKeys: return (U32(r.randI()) & 7) - 4;  // -4 .. 3 as U32: close, signed
    case WideKeys: return (U32(r.randI()) & 1) ? 0x90000000u : 5u;
  }
  return 0;
}

F32 makeFloat(MRandomLCG& r, FloatKind kind, U32 i) {
  switch (kind) {
    case Spread: return 100.0f * r.randF();
    case FewValues: return F32(U32(r.randI()) & 3);
    case WithNaN: return i % 7 == 3 ? NAN : F32(U32(r.randI()) & 3);
    case SignedZeros: return (U32(r.randI()) & 1) ? -0.0f : ((U32(r.randI()) & 1) ? 0.0f : 1.0f);
  }
  return 0.0f;
}

TEST(SceneSort, PackedKeysOrderAsThePlainMergeSort) {
  const Case cases[] = {
      {"two images", 2, SmallKeys, Spread},
      {"at the insertion limit", 32, FewKeys, FewValues},
      {"just past it", 33, FewKeys, FewValues},
      {"a frame's worth", 5000, SmallKeys, Spread},
      {"many equal keys (stability)", 3000, FewKeys, FewValues},
      {"keys around zero, ordered by their signed difference", 500, WrappingKeys, FewValues},
      {"keys farther apart than 2^31", 500, WideKeys, FewValues},
      {"NaN distances and areas", 500, SmallKeys, WithNaN},
      {"-0 equal to +0", 500, FewKeys, SignedZeros},
  };
  const sceneSort::Rule rules[] = {sceneSort::ByOpaque, sceneSort::ByPoint, sceneSort::ByPlane,
                                   sceneSort::ByLeafPoint};
  const char* ruleNames[] = {"opaque", "point", "plane", "leaf point"};
  MRandomLCG r(7);
  Vector<SceneState::SortEntry> entries;
  Vector<SceneState::SortKeyEntry> keys;
  for (const Case& c : cases) {
    std::vector<SceneRenderImage> images(c.n);
    for (U32 i = 0; i < c.n; i++) {
      SceneRenderImage& img = images[i];
      img.sortType = 1 + (U32(r.randI()) & 3);
      img.textureSortKey = makeKey(r, c.keys);
      img.polyArea = makeFloat(r, c.floats, i);
      img.pointDist = makeFloat(r, c.floats, i);
      img.tieBreaker = (U32(r.randI()) & 1) != 0;
    }
    for (U32 k = 0; k < 4; k++) {
      Vector<SceneRenderImage*> fast, plain;
      for (SceneRenderImage& img : images) {
        fast.push_back(&img);
        plain.push_back(&img);
      }
      sceneSort::sortImages(fast, rules[k], entries, keys);
      sceneSort::sortImagesPlain(plain, rules[k], entries);
      U32 firstDiff = c.n;
      for (U32 i = 0; i < c.n && firstDiff == c.n; i++)
        if (fast[i] != plain[i])
          firstDiff = i;
      EXPECT_EQ(firstDiff, c.n) << c.what << ", by " << ruleNames[k] << ": expected image "
                                << (firstDiff < c.n ? plain[firstDiff] - images.data() : 0)
                                << " at " << firstDiff << ", got "
                                << (firstDiff < c.n ? fast[firstDiff] - images.data() : 0);
    }
  }
}

}  // namespace
