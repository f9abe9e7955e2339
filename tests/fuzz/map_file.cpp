// One input as a ".map" brush map (constructInteriorMAP on a memory stream). Oracles: every brush
// ends with a status the reader or the brush processing gives, every face names a listed texture,
// the dialect is one of the three; an accepted map is written, and what it writes reads without
// fault (its reading may refuse it: a texture named "(" written first reads as the Quake 3 form).
// The brushes are then ray cast and their poly lists built.
#include <vector>

#include "collision/convexBrush.h"
#include "collision/optimizedPolyList.h"
#include "core/memStream.h"
#include "fuzzHarness.h"
#include "interior/interiorMapRes.h"
#include "scene/sceneContainer.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "map_file: %s\n", what);
  abort();
}

void check(const InteriorMapResource& r) {
  if (r.mMapType > InteriorMapResource::Quake3 || r.mEntities.empty())
    fail("dialect out of range or no entity");
  for (const ConvexBrush* b : r.mBrushes) {
    if (b->mStatus > ConvexBrush::Malformed || b->mType > InteriorMapResource::Trigger)
      fail("brush status or type out of range");
    for (const OptimizedPolyList::Poly& p : b->mFaces.mPolyList)
      if (p.material >= r.mMaterials.size())
        fail("face texture outside the list");
  }
}

void query(InteriorMapResource& r) {
  for (ConvexBrush* b : r.mBrushes) {
    if (b->mStatus != ConvexBrush::Good)
      continue;
    RayInfo info;
    if (b->castRay(b->mBounds.min - Point3F(1, 1, 1), b->mBounds.max + Point3F(1, 1, 1), &info) &&
        !(info.t >= -0.01f && info.t <= 1.01f))
      fail("ray hit outside the segment");
    OptimizedPolyList list;
    b->getPolyList(&list);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  InteriorMapResource* r = static_cast<InteriorMapResource*>(constructInteriorMAP(stream));
  fuzz::verdict(r != nullptr);
  if (!r)
    return 0;
  check(*r);
  std::vector<uint8_t> out(size * 16 + 65536);
  MemStream ws(U32(out.size()), out.data(), false, true);
  if (!r->write(ws))
    fail("write failed");
  out.resize(ws.getPosition());
  MemStream back(U32(out.size()), out.data(), true, false);
  if (ResourceInstance* again = constructInteriorMAP(back)) {
    check(*static_cast<InteriorMapResource*>(again));
    delete again;
  }
  query(*r);
  delete r;
  return 0;
}
