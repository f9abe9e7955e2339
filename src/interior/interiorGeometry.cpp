// The render arrays of an interior (texture and light-map coordinates, and per winding position
// the index of each), built once after its block has been read. Coordinates are shared: two
// winding positions share a base coordinate exactly when they use the same point and the same
// texture plane pair, and a light-map coordinate exactly when they use the same point within the
// same surface. Surfaces flagged hidden get nothing.
#include "interior/interior.h"

#include <string.h>

#include "platform/platformAssert.h"

namespace {

// A chained hash map from a 64-bit key (point index, and plane-pair or surface index) to a
// coordinate's index. The pair keys are 64-bit so that point indices of 65,536 and more never
// collide with a neighbouring plane pair's or surface's. Nodes live in one vector (no allocation
// per insert); at least one bucket, whatever the winding count.
class KeyValueMap {
public:
  explicit KeyValueMap(U32 bucketCount) {
    mHeads.setSize(bucketCount ? bucketCount : 1);
    for (U32& h : mHeads)
      h = kNone;
  }
  // The value of key, or false when the map does not hold it.
  bool find(U64 key, U32* value) const {
    for (U32 n = mHeads[bucketOf(key)]; n != kNone; n = mNodes[n].next)
      if (mNodes[n].key == key) {
        *value = mNodes[n].value;
        return true;
      }
    return false;
  }
  void insert(U64 key, U32 value) {
    U32& head = mHeads[bucketOf(key)];
    mNodes.push_back({key, value, head});
    head = mNodes.size() - 1;
  }

private:
  static constexpr U32 kNone = 0xFFFFFFFFu;
  struct Node {
    U64 key;
    U32 value;
    U32 next;
  };
  U32 bucketOf(U64 key) const { return U32(key % mHeads.size()); }
  Vector<U32> mHeads;
  Vector<Node> mNodes;
};

Point2F texGenAt(const Interior::TexGenPlanes& t, const Point3F& p) {
  return Point2F(t.planeX.x * p.x + t.planeX.y * p.y + t.planeX.z * p.z + t.planeX.d,
                 t.planeY.x * p.x + t.planeY.y * p.y + t.planeY.z * p.z + t.planeY.d);
}

}  // namespace

void Interior::buildGeometry() {
  U32 drawn = 0;
  for (const Surface& s : surfaces)
    if (!(s.surfaceFlags & SurfaceHidden))
      drawn += s.windingCount;
  texCoords.clear();
  lightMapTexCoords.clear();
  texCoords.reserve(drawn);
  lightMapTexCoords.reserve(drawn);
  texCoordIndices.setSize(windings.size());
  lightMapTexCoordIndices.setSize(windings.size());
  // Positions of no drawn surface are never read; zero keeps the arrays reproducible.
  if (windings.size()) {
    memset(texCoordIndices.address(), 0, windings.size() * sizeof(U32));
    memset(lightMapTexCoordIndices.address(), 0, windings.size() * sizeof(U32));
  }

  KeyValueMap base(windings.size() / 2), lightMap(windings.size() / 2);
  for (U32 i = 0; i < surfaces.size(); i++) {
    const Surface& s = surfaces[i];
    if (s.surfaceFlags & SurfaceHidden)
      continue;
    for (U32 j = s.windingStart; j < s.windingStart + s.windingCount; j++) {
      const U32 w = windings[j];
      const Point3F& p = points[w].point;
      const U64 baseKey = (U64(s.texGenIndex) << 32) | w;
      if (!base.find(baseKey, &texCoordIndices[j])) {
        texCoordIndices[j] = texCoords.size();
        base.insert(baseKey, texCoords.size());
        texCoords.push_back(texGenAt(texGenEQs[s.texGenIndex], p));
      }
      const U64 lightMapKey = (U64(i) << 32) | w;
      if (!lightMap.find(lightMapKey, &lightMapTexCoordIndices[j])) {
        lightMapTexCoordIndices[j] = lightMapTexCoords.size();
        lightMap.insert(lightMapKey, lightMapTexCoords.size());
        lightMapTexCoords.push_back(texGenAt(lmTexGenEQs[i], p));
      }
    }
  }
  AssertFatal(texCoords.size() <= drawn && lightMapTexCoords.size() <= drawn,
              "Interior::buildGeometry: more coordinates than drawn winding positions");
  texCoords.compact();
  lightMapTexCoords.compact();
}
