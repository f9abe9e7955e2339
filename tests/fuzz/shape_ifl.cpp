// One ".ifl" frame list (the input, as a disc file) read by TSShape::readIflMaterials for a shape
// with one IFL material whose name uses a backslash. Oracles: one frame material a frame, each
// named without an extension or spaces and flagged as a frame; end times never go back and the
// first ends after one tick (1/30 s); the name table holds the slashed name.
#include <string.h>

#include "fuzzHarness.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShape.h"

namespace {

void fail(const char* what) {
  fprintf(stderr, "shape_ifl: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  fuzz::writeDiscFile("anims/fire.ifl", data, size);
  ResourceManager->searchPath("anims");
  {
    TSShape shape;
    TSShape::IflMaterial ifl = {0, 0, 0, 0, 0};
    shape.names.push_back(StringTable->insert("anims\\fire.ifl", false));
    shape.iflMaterials.set(&ifl, 1);
    shape.materialList = new TSMaterialList;
    shape.materialList->push_back(nullptr, TSMaterialList::MaterialIflPlaceholder);
    shape.readIflMaterials(nullptr);
    if (strcmp(shape.names[0], "anims/fire.ifl") != 0)
      fail("the name keeps its backslash");
    if (ifl.numFrames < 0 || U32(ifl.numFrames) != shape.iflFrameEndTimes.size() ||
        shape.materialList->size() != U32(1 + ifl.numFrames))
      fail("frames, end times and frame materials disagree");
    if (ifl.numFrames > 0 && ifl.firstFrame != 1)
      fail("the first frame is not the first appended material");
    F32 last = 0;
    for (S32 i = 0; i < ifl.numFrames; i++) {
      const char* name = shape.materialList->getMaterialName(1 + i);
      if (!name || !name[0] || strchr(name, '.') || strchr(name, ' ') || strchr(name, '\t'))
        fail("a frame name is empty or keeps an extension or a space");
      if (shape.materialList->getFlags(1 + i) != TSMaterialList::MaterialIflFrame)
        fail("a frame material is not flagged as a frame");
      if (!(shape.iflFrameEndTimes[i] >= last) || !(shape.iflFrameEndTimes[i] > 0.0333f))
        fail("an end time goes back or ends before the first tick");
      last = shape.iflFrameEndTimes[i];
    }
    fuzz::verdict(ifl.numFrames > 0);
    if (!(shape.shapeFlags & TSShape::ShapeIflRead))
      fail("the shape does not record the read");
    shape.iflMaterials.set(nullptr, 0);
  }
  fuzz::removeDiscFile("anims/fire.ifl");
  return 0;
}
