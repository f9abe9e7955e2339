// One interior detail-level block read from a memory stream by Interior::read, and the same bytes
// as a vehicle-collision block. Oracles: the frame allocator's mark is given back; a block that
// reads is written, that writing reads back, and writing it again gives the same bytes; the hull
// poly lists of an accepted block can be rebuilt (its tables are consistent); the queries over an
// accepted block (ray casts, point zones, hull searches, poly lists, convexes, zone scans, light
// poly lists, scoping) finish without fault and give the frame allocator's mark back.
#include <vector>

#include "collision/concretePolyList.h"
#include "core/memStream.h"
#include "fuzzHarness.h"
#include "interior/interior.h"
#include "interior/interiorConvex.h"
#include "math/mMatrix.h"
#include "scene/sceneContainer.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "dif_block: %s\n", what);
  abort();
}

// The block written into a buffer of the input's size plus room; empty when the write fails.
std::vector<uint8_t> written(const Interior& it, size_t size) {
  std::vector<uint8_t> out(size * 2 + 65536);
  MemStream stream(U32(out.size()), out.data(), false, true);
  if (!it.write(stream))
    return {};
  out.resize(stream.getPosition());
  return out;
}

// The convexes of the first hulls of a kind: support, features and the poly list.
void convexes(Interior& it, bool vehicle) {
  const U32 n = vehicle ? it.vehicleConvexHulls.size() : it.convexHulls.size();
  for (U32 i = 0; i < n && i < 4; i++) {
    InteriorConvex c;
    c.pInterior = &it;
    c.hullId = vehicle ? -S32(i) - 1 : S32(i);
    c.support(Point3F(1, 0.5f, -0.25f));
    ConvexFeature cf;
    c.getFeatures(MatrixF(true), Point3F(-0.3f, 1, 0.2f), &cf);
    ConcretePolyList list;
    c.getPolyList(&list);
  }
}

// Every query over an accepted interior, with boxes and rays around its bounding box.
void queries(Interior& it) {
  const Box3F& bb = it.getBoundingBox();
  const Point3F centre = (bb.min + bb.max) * 0.5f;
  RayInfo info;
  it.castRay(bb.min - Point3F(1, 1, 1), bb.max + Point3F(1, 1, 1), &info);
  it.castRay(Point3F(bb.min.x, bb.max.y, centre.z), Point3F(bb.max.x, bb.min.y, centre.z), &info);
  it.castRay(centre, centre, &info);
  Interior::smLightingCastRays = true;
  it.castRay(Point3F(centre.x, centre.y, bb.max.z + 1), Point3F(centre.x, centre.y, bb.min.z - 1),
             &info);
  Interior::smLightingCastRays = false;
  it.getZoneForPoint(centre);

  const Box3F near(centre - Point3F(2, 2, 2), centre + Point3F(2, 2, 2));
  std::vector<U16> hulls(it.convexHulls.size() + it.vehicleConvexHulls.size() + 1);
  U32 count = 0;
  it.getIntersectingHulls(bb, hulls.data(), &count);
  count = 0;
  it.getIntersectingVehicleHulls(bb, hulls.data(), &count);
  ConcretePolyList list;
  it.buildPolyList(&list, near, MatrixF(Point3F(0.3f, 0.2f, 0.1f)), Point3F(1, 1, 1));
  convexes(it, false);
  convexes(it, true);

  std::vector<U16> zones(it.getNumZones() + 1);
  count = 0;
  it.scanZones(near, MatrixF(true), zones.data(), &count);
  std::vector<U32> surfaces(it.getSurfaceCount() + 1);
  count = 0;
  it.buildLightPolyList(surfaces.data(), &count, near, MatrixF(true), Point3F(1, 1, 1));
  if (it.getNumZones() != 0) {
    bool flags[Interior::kMaxZones] = {};
    it.scopeZones(0, centre, flags);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  const U32 mark = FrameAllocator::getWaterMark();
  {
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    Interior vehicle;
    vehicle.readVehicleCollision(stream);
    vehicle.processVehicleHullPolyLists();
    convexes(vehicle, true);
  }
  Interior it;
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  const bool ok = it.read(stream);
  if (FrameAllocator::getWaterMark() != mark)
    fail("the frame allocator's mark moved");
  fuzz::verdict(ok);
  if (!ok)
    return 0;
  // Light maps the PNG writer cannot write (palettized images) make the write fail; nothing else.
  const std::vector<uint8_t> first = written(it, size);
  if (!first.empty()) {
    Interior again;
    MemStream back(U32(first.size()), const_cast<uint8_t*>(first.data()), true, false);
    if (!again.read(back))
      fail("the written block does not read back");
    if (written(again, first.size()) != first)
      fail("writing the block read back gives other bytes");
  }
  queries(it);
  it.processHullPolyLists();
  queries(it);
  if (FrameAllocator::getWaterMark() != mark)
    fail("the frame allocator's mark moved in a query");
  return 0;
}
