// Decal meshes: the record in the shape file's areas, its writer, and the decal pass's set-up
// and reset (decals are loaded and kept but not drawn on this console).
#include "shapes/tsDecalMesh.h"

#include <initializer_list>
#include <new>

#include "graphics/wiigl.h"
#include "shapes/tsShape.h"
#include "shapes/tsShapeInstance.h"

F32 TSDecalMesh::smSavedFade = 1.0f;
// Starts at the kNoFog value; while it stays 8, resetDecalMaterials leaves the fog fields of
// smRenderData untouched.
S32 TSDecalMesh::smSavedFogMethod = 8;
F32 TSDecalMesh::smSavedAlwaysAlpha = 1.0f;

namespace {

constexpr S32 kNoFog = 8;

// A count read from the 32-bit area that must fit the elements still in an area.
bool countFits(S32 count, U64 perElement, U32 left) {
  // The sign test comes first because the cast would turn -1 into a huge count, and the product is
  // taken in 64 bits so a large count cannot wrap round and pass.
  return count >= 0 && U64(count) * perElement <= left;
}

}  // namespace

void TSDecalMesh::render(S32, S32, TSMaterialList*) {}

void TSDecalMesh::initDecalMaterials() {}

void TSDecalMesh::resetDecalMaterials() {
  wiiglDisableClientState(GL_VERTEX_ARRAY);
  wiiglDisableClientState(GL_NORMAL_ARRAY);
  wiiglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  wiiglDisable(GL_POLYGON_OFFSET_FILL);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglDepthMask(1);
  wiiglDisable(GL_CULL_FACE);
  TSMesh::setOverrideFade(smSavedFade);
  if (smSavedFogMethod != kNoFog) {
    TSShapeInstance::smRenderData.alwaysAlphaValue = smSavedAlwaysAlpha;
    TSShapeInstance::smRenderData.fogMethod = smSavedFogMethod;
  }
}

// Returns null only when the shape area gives no room; a bad record is reported through
// alloc.failed() and still returns a pointer. Skipped records and passes without a destination
// share one static scratch, which the next such call overwrites.
TSDecalMesh* TSDecalMesh::assembleDecal(bool skip) {
  TSShapeAlloc& alloc = TSShape::alloc;
  static TSDecalMesh scratch;
  constexpr S32 words = S32((sizeof(TSDecalMesh) + 3) / 4);
  TSDecalMesh* decal;
  alloc.alignPointer();
  if (skip || !alloc.allocShape32(0)) {
    scratch = TSDecalMesh();
    alloc.allocShape32(words);
    decal = &scratch;
  } else {
    void* room = alloc.allocShape32(words);
    if (!room)
      return nullptr;
    decal = new (room) TSDecalMesh;
  }
  // Skip mode spans just this record's contents. The early returns in assemble also come back
  // here, so it is cleared on failure too.
  alloc.setSkipMode(skip);
  decal->assemble(skip);
  alloc.setSkipMode(false);
  return decal;
}

// Reads in file order, drawing on the 32-bit and 16-bit areas in step, so every count is checked
// before its data is taken. On failure the record is left partly filled.
void TSDecalMesh::assemble(bool skip) {
  TSShapeAlloc& alloc = TSShape::alloc;
  const S32 version = TSShape::smReadVersion;
  if (version < 20) {
    alloc.checkGuard();
    alloc.getPointer32(15);
  }

  const S32 numPrims = alloc.get32();
  if (alloc.failed() || !countFits(numPrims, 2, alloc.left16()) ||
      !countFits(numPrims, 1, alloc.left32())) {
    alloc.fail();
    return;
  }
  const S16* pairs = alloc.getPointer16(2 * numPrims);
  const S32* words = alloc.getPointer32(numPrims);
  // Two 32-bit words a primitive: the two 16-bit fields share one, the material word fills the
  // other.
  TSDrawPrimitive* prims =
      reinterpret_cast<TSDrawPrimitive*>(alloc.allocShape32(2 * numPrims));
  // A skipped record reserves nothing: its pointers must not be written through.
  if (prims && !skip)
    for (S32 i = 0; i < numPrims; i++) {
      prims[i].firstIndex = pairs[2 * i];
      prims[i].indexCount = pairs[2 * i + 1];
      prims[i].materialWord = U32(words[i]);
    }
  alloc.align32();
  primitives.set(prims, U32(numPrims));

  const S32 numIndices = alloc.get32();
  if (alloc.failed() || !countFits(numIndices, 1, alloc.left16())) {
    alloc.fail();
    return;
  }
  indices.set(alloc.copyToShape16(numIndices), U32(numIndices));
  alloc.align32();
  for (S32 i = 0; i < numPrims; i++) {
    // Checked against the source pairs, since prims may be null. Read as unsigned 16-bit values,
    // their sum cannot overflow 32 bits: first 30 with count 6 needs 36 indices, and 35 fails.
    const U32 first = U16(pairs[2 * i]), count = U16(pairs[2 * i + 1]);
    if (first + count > U32(numIndices)) {
      alloc.fail();
      return;
    }
  }

  if (version < 20) {
    alloc.getPointer32(3);
    alloc.checkGuard();
  }

  const S32 numFrames = alloc.get32();
  // From version 19 a frame takes nine words, one start and two four-float planes, so 10 frames
  // need 90 words left.
  if (alloc.failed() || !countFits(numFrames, version >= 19 ? 9 : 1, alloc.left32())) {
    alloc.fail();
    return;
  }
  // Asking for zero words gives the read position without moving it, so the starts can be checked
  // in the source after the copy consumes them.
  const S32* starts = alloc.getPointer32(0);
  startPrimitive.set(alloc.copyToShape32(numFrames), U32(numFrames));
  for (S32 i = 0; i < numFrames; i++)
    if (starts[i] < 0 || starts[i] > numPrims) {
      alloc.fail();
      return;
    }
  if (version >= 19) {
    texgenS.set(alloc.copyToShape32(4 * numFrames), U32(numFrames));
    texgenT.set(alloc.copyToShape32(4 * numFrames), U32(numFrames));
  } else {
    texgenS.set(nullptr, 0);
    texgenT.set(nullptr, 0);
  }
  materialIndex = alloc.get32();
  alloc.checkGuard();
  if (alloc.failed())
    return;
  // -1 is accepted as well as a real index; the upper bound needs smReadContext.materialCount set
  // before decals are read.
  if (materialIndex < -1 || (materialIndex >= 0 &&
                             U32(materialIndex) >= TSMesh::smReadContext.materialCount))
    alloc.fail();
}

// Writes the newest layout whatever version was read. Pairs and material words are interleaved
// here but go to separate areas, where assemble finds each as one run.
void TSDecalMesh::disassemble() const {
  TSShapeAlloc& alloc = TSShape::alloc;
  alloc.set32(S32(primitives.size()));
  for (U32 i = 0; i < primitives.size(); i++) {
    alloc.set16(primitives[i].firstIndex);
    alloc.set16(primitives[i].indexCount);
    alloc.set32(S32(primitives[i].materialWord));
  }
  alloc.set32(S32(indices.size()));
  alloc.copyToBuffer16(reinterpret_cast<const S16*>(indices.address()), S32(indices.size()));
  alloc.set32(S32(startPrimitive.size()));
  alloc.copyToBuffer32(startPrimitive.address(), S32(startPrimitive.size()));
  // One plane of each per frame: a record read below version 19 has none, written as zeros
  // so the version-25 record stays whole.
  for (const ToolVector<Point4F>* planes : {&texgenS, &texgenT})
    for (U32 i = 0; i < startPrimitive.size(); i++) {
      const Point4F p = i < planes->size() ? (*planes)[i] : Point4F(0, 0, 0, 0);
      const F32 values[4] = {p.x, p.y, p.z, p.w};
      alloc.copyToBuffer32(reinterpret_cast<const S32*>(values), 4);
    }
  alloc.set32(materialIndex);
  alloc.setGuard();
}
