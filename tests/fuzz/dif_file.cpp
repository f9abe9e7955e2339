// One input as a ".dif" interior resource (constructInteriorDIF on a memory stream) and as a
// floor plan (FloorPlanResource::read). Oracles: the frame allocator's mark is given back; an
// accepted resource is written (its preview kept), that writing reads back and gives the same
// bytes again; the ray and plane tests of its static meshes and force fields run on every
// accepted record; an accepted floor plan writes and reads back to the same bytes.
#include <vector>

#include "collision/concretePolyList.h"
#include "core/memStream.h"
#include "fuzzHarness.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "interior/floorPlanRes.h"
#include "interior/forceField.h"
#include "interior/interior.h"
#include "interior/interiorRes.h"
#include "interior/strukonSimpleMesh.h"
#include "scene/sceneContainer.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "dif_file: %s\n", what);
  abort();
}

template <class T> std::vector<uint8_t> written(const T& object, size_t size) {
  std::vector<uint8_t> out(size * 2 + 65536);
  MemStream stream(U32(out.size()), out.data(), false, true);
  if (!object.write(stream))
    return {};
  out.resize(stream.getPosition());
  return out;
}

void query(InteriorResource& r) {
  RayInfo info;
  for (Interior* level : r.detailLevels)
    for (StrukonSimpleMesh* m : level->staticMeshes) {
      m->castRay(m->bounds.min - Point3F(1, 1, 1), m->bounds.max + Point3F(1, 1, 1), &info);
      m->castPlanes(PlaneF(1, 0, 0, 0), PlaneF(0, 1, 0, 0), PlaneF(0, 0, 1, 0),
                    PlaneF(-1, 0, 0, 0));
    }
  for (ForceField* f : r.forceFields) {
    f->castRay(f->boundingBox.min, f->boundingBox.max, &info);
    ConcretePolyList list;
    f->buildPolyList(&list, f->boundingSphere);
  }
}

void resource(std::vector<uint8_t>& bytes) {
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  InteriorResource* r = static_cast<InteriorResource*>(constructInteriorDIF(stream));
  fuzz::verdict(r != nullptr);
  if (!r)
    return;
  MemStream again(U32(bytes.size()), bytes.data(), true, false);
  r->previewBitmap = InteriorResource::extractPreview(again);
  // Images the PNG writer cannot write (palettized light maps) make the write fail; nothing else.
  const std::vector<uint8_t> first = written(*r, bytes.size());
  if (!first.empty()) {
    MemStream back(U32(first.size()), const_cast<uint8_t*>(first.data()), true, false);
    InteriorResource* copy = static_cast<InteriorResource*>(constructInteriorDIF(back));
    if (!copy)
      fail("the written resource does not read back");
    MemStream preview(U32(first.size()), const_cast<uint8_t*>(first.data()), true, false);
    copy->previewBitmap = InteriorResource::extractPreview(preview);
    if (written(*copy, first.size()) != first)
      fail("writing the resource read back gives other bytes");
    delete copy;
  }
  query(*r);
  delete r;
}

void floorPlan(std::vector<uint8_t>& bytes) {
  FloorPlanResource plan;
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  if (!plan.read(stream))
    return;
  const std::vector<uint8_t> first = written(plan, bytes.size());
  FloorPlanResource back;
  MemStream in(U32(first.size()), const_cast<uint8_t*>(first.data()), true, false);
  if (first.empty() || !back.read(in) || written(back, first.size()) != first)
    fail("a floor plan does not survive writing and reading");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  if (!TextureManager::smTextureManagerActive)
    TextureManager::create();
  gDGLRender = false;  // static-mesh textures are recorded, not uploaded
  std::vector<uint8_t> bytes(data, data + size);
  const U32 mark = FrameAllocator::getWaterMark();
  resource(bytes);
  if (FrameAllocator::getWaterMark() != mark)
    fail("the frame allocator's mark moved");
  floorPlan(bytes);
  return 0;
}
