// One shape file read by the ".dts" loader and, when it reads, taken through what works on a read
// shape's records: the text dump, breaking every sub-shape into parts (no tables, and tables of
// up to three depths from the input's last bytes), the parts' bounds, detail selection and
// polygon counts, and static lighting for an owner without lights. Oracles: no fault under the
// sanitizers, the dump fits its buffer's bound or stops cleanly, every part holds an object of
// the instance, and static lighting gives one colour per vertex with alpha 255.
#include <vector>

#include "core/memStream.h"
#include "fuzzHarness.h"
#include "scene/sceneObject.h"
#include "scene/sceneHooks.h"
#include "shapes/tsPartInstance.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "shape_parts: %s\n", what);
  abort();
}

F32 knob(const uint8_t* data, size_t size, size_t i) {
  return size ? F32(data[size - 1 - (i % size)]) / 255.0f : 0.5f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::vector<uint8_t> bytes(data, data + size);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  TSShape* shape = static_cast<TSShape*>(constructTSShape(stream));
  fuzz::verdict(shape != nullptr);
  if (!shape)
    return 0;
  {
    TSShapeInstance si(shape, false, nullptr);
    std::vector<char> text(1 << 20);
    MemStream out(U32(text.size()), text.data(), false, true);
    si.dump(out);

    F32 shatter[3], brk[3];
    for (int i = 0; i < 3; i++) {
      shatter[i] = knob(data, size, size_t(i));
      brk[i] = knob(data, size, size_t(i + 3));
    }
    TSPartInstance::smRandom.setSeed(S32(size));
    for (U32 ss = 0; ss < shape->subShapeFirstNode.size(); ss++) {
      for (int pass = 0; pass < 2; pass++) {
        Vector<TSPartInstance*> parts;
        TSPartInstance::breakShape(&si, S32(ss), parts, pass ? shatter : nullptr,
                                   pass ? brk : nullptr, 1 + S32(size % 3));
        F32 sizes[] = {40.0f, 20.0f, 5.0f};
        for (TSPartInstance* p : parts) {
          if (p->getMeshObjects().empty())
            fail("an empty part was kept");
          for (TSShapeInstance::MeshObjectInstance* mo : p->getMeshObjects())
            if (mo < si.mMeshObjects.address() ||
                mo >= si.mMeshObjects.address() + si.mMeshObjects.size())
              fail("a part holds an object of no instance");
          for (S32 od = -1; od <= p->getNumDetails(); od++)
            p->getPolyCount(od);
          p->selectCurrentDetail(30.0f);
          p->setDetailData(sizes, 3);
          p->selectCurrentDetail(3.0f);
          p->getDetailSize(2);
          delete p;
        }
      }
    }

    // A lighting table without lights: static lighting bakes black.
    static const LightingHooks::Table kNoLights{};
    LightingHooks::install(&kNoLights);
    SceneObject owner;
    si.setupStaticLighting(&owner, false);
    for (const TSShapeInstance::MeshObjectInstance& mo : si.mMeshObjects)
      for (const TSMeshInstance& mi : mo.meshList) {
        if (!mi.mesh)
          continue;
        if (!mi.lightInstance || mi.lightInstance->colors.size() != mi.mesh->vertexArray.size())
          fail("a lit mesh has no colour per vertex");
        for (const ColorI& c : mi.lightInstance->colors)
          if (c.alpha != 255)
            fail("a static colour's alpha is not 255");
      }
    si.resetStaticLighting();
    LightingHooks::install(nullptr);
  }
  delete shape;
  return 0;
}
