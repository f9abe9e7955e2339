// The shape data model: construction and destruction, lookups, the data init derives, the rest
// pose bounds, the material-list set-up and the resource loader.
#include "shapes/tsShape.h"

#include "core/stream.h"
#include "platform/consoleLink.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsMesh.h"

// Version of the data being parsed. importSequences sets it from the file, and readBody sets it
// again around the sequence records and then puts the earlier value back.
S32 TSShape::smReadVersion = -1;
F32 TSShape::smAlphaOutLastDetail = -1.0f;
F32 TSShape::smAlphaInBillboard = 0.15f;
F32 TSShape::smAlphaOutBillboard = 0.1f;
F32 TSShape::smAlphaInDefault = -1.0f;
F32 TSShape::smAlphaOutDefault = -1.0f;
// Detail levels with an index below this take over the next level's meshes in init; 0 leaves them
// all alone.
S32 TSShape::smNumSkipLoadDetails = 0;
// When false, importSequences appends its data without calling init, so links, flags and counts
// stay as they were until init is called.
bool TSShape::smInitOnRead = true;
bool TSShape::smTestSwapBytes = false;
TSShapeAlloc TSShape::alloc;

namespace {

// The scratch node transforms of computeBounds.
Vector<MatrixF> gTempNodeTransforms;

// "purgeResources" empties the meshes' per-load lists, which point into the last shape read.
ResourcePurgeHook gMeshListPurge(TSMesh::clearLoadLists);

}  // namespace

TSShape::TSShape() {}

TSShape::~TSShape() {
  delete materialList;
  materialList = nullptr;
  releaseBlock();
  clearBillboardDetails();
  resetAccelerators(0);
  // Nothing in the shape code sets vertexBuffer or textureCallbackKey, so there is neither a
  // device vertex buffer nor a texture callback to give back.
}

// The meshes live inside memoryBlock, so their destructors are called by hand and the memory is
// then freed once as a whole. Deleting a mesh singly would hand the allocator a pointer into the
// middle of the block.
void TSShape::releaseBlock() {
  if (memoryBlock) {
    // Decal slots hold decal meshes, which are not destroyed through the mesh destructor.
    for (U32 i = 0; i < decals.size(); i++) {
      const Decal& d = decals[i];
      // Emptying the slots makes the destructor loop below pass over them. This has to come first,
      // while the decal and mesh arrays are still readable.
      for (S32 j = 0; j < d.numMeshes; j++)
        meshes[U32(d.startMeshIndex + j)] = nullptr;
    }
    for (U32 i = 0; i < meshes.size(); i++)
      if (meshes[i])
        meshes[i]->~TSMesh();
    dFree(memoryBlock);
    memoryBlock = nullptr;
  }
  // Runs even without a block, so that no array is left pointing at freed memory and a second call
  // finds nothing to do.
  clearViews();
}

void TSShape::clearViews() {
  nodes.set(nullptr, 0);
  objects.set(nullptr, 0);
  decals.set(nullptr, 0);
  iflMaterials.set(nullptr, 0);
  objectStates.set(nullptr, 0);
  decalStates.set(nullptr, 0);
  subShapeFirstNode.set(nullptr, 0);
  subShapeFirstObject.set(nullptr, 0);
  subShapeFirstDecal.set(nullptr, 0);
  subShapeNumNodes.set(nullptr, 0);
  subShapeNumObjects.set(nullptr, 0);
  subShapeNumDecals.set(nullptr, 0);
  details.set(nullptr, 0);
  defaultRotations.set(nullptr, 0);
  defaultTranslations.set(nullptr, 0);
  firstTranslucentObject.set(nullptr, 0);
  meshes.set(nullptr, 0);
  alphaIn.set(nullptr, 0);
  alphaOut.set(nullptr, 0);
}

// ---- lookups ------------------------------------------------------------------------------------

S32 TSShape::findName(const char* name) const {
  // The comparison ignores case and the first match wins, so names that differ only in case
  // resolve to the lower index. Null entries in the table are skipped.
  if (!name)
    return -1;
  for (U32 i = 0; i < names.size(); i++)
    if (names[i] && dStricmp(names[i], name) == 0)
      return S32(i);
  return -1;
}

namespace {
// Returns the lowest index on duplicates. Passing -1 finds the first entry whose nameIndex is -1,
// not "no match", so callers should check a failed findName before using its result here.
template <class T> S32 findByName(const ToolVector<T>& list, S32 nameIndex) {
  for (U32 i = 0; i < list.size(); i++)
    if (list[i].nameIndex == nameIndex)
      return S32(i);
  return -1;
}
}  // namespace

S32 TSShape::findNode(S32 nameIndex) const { return findByName(nodes, nameIndex); }
S32 TSShape::findObject(S32 nameIndex) const { return findByName(objects, nameIndex); }
S32 TSShape::findDecal(S32 nameIndex) const { return findByName(decals, nameIndex); }

// The range is half open: a start of 4 with 3 meshes covers slots 4, 5 and 6. The sum is taken in
// 64 bits so that a large start plus count cannot wrap. init uses this to leave decal slots out of
// mesh set-up.
bool TSShape::meshInDecal(S32 slot) const {
  for (U32 d = 0; d < decals.size(); d++)
    if (slot >= decals[d].startMeshIndex && S64(slot) < S64(decals[d].startMeshIndex) + decals[d].numMeshes)
      return true;
  return false;
}

bool TSShape::meshInObject(S32 slot) const {
  for (U32 o = 0; o < objects.size(); o++)
    if (slot >= objects[o].startMeshIndex && S64(slot) < S64(objects[o].startMeshIndex) + objects[o].numMeshes)
      return true;
  return false;
}
S32 TSShape::findIflMaterial(S32 nameIndex) const { return findByName(iflMaterials, nameIndex); }
S32 TSShape::findDetail(S32 nameIndex) const { return findByName(details, nameIndex); }

S32 TSShape::findSequence(S32 nameIndex) const {
  for (U32 i = 0; i < sequences.size(); i++)
    if (sequences[i].nameIndex == nameIndex)
      return S32(i);
  return -1;
}

// ---- init ---------------------------------------------------------------------------------------

void TSShape::init() {
  // 1. Node links, children in index order.
  for (U32 i = 0; i < nodes.size(); i++)
    nodes[i].firstObject = nodes[i].firstChild = nodes[i].nextSibling = -1;
  for (U32 i = 0; i < nodes.size(); i++) {
    const S32 p = nodes[i].parentIndex;
    if (p < 0)
      continue;
    // New children go to the tail of the list. If nodes 1, 2 and 5 have parent 0, then node 0 gets
    // firstChild 1, and the sibling links run 1 to 2 to 5. The links were cleared in a separate
    // pass because a parent may have a higher index than its child.
    if (nodes[p].firstChild < 0) {
      nodes[p].firstChild = S32(i);
    } else {
      S32 c = nodes[p].firstChild;
      while (nodes[c].nextSibling >= 0)
        c = nodes[c].nextSibling;
      nodes[c].nextSibling = S32(i);
    }
  }
  // 2. Object links.
  for (U32 i = 0; i < objects.size(); i++) {
    // Clearing in the same pass is enough here: links only run from a lower object index to a
    // higher one, so this cannot wipe a link already made.
    objects[i].nextSibling = objects[i].firstDecal = -1;
    const S32 n = objects[i].nodeIndex;
    if (n < 0)
      continue;
    if (nodes[n].firstObject < 0) {
      nodes[n].firstObject = S32(i);
    } else {
      S32 o = nodes[n].firstObject;
      while (objects[o].nextSibling >= 0)
        o = objects[o].nextSibling;
      objects[o].nextSibling = S32(i);
    }
  }
  // 3. Decal links.
  for (U32 i = 0; i < decals.size(); i++) {
    decals[i].nextSibling = -1;
    // Needs a valid objectIndex. A negative value does not mean "unattached" here, as it does for
    // a node's parent or an object's node. Object links must be reset before this step, since it
    // relies on firstDecal being -1.
    Object& o = objects[decals[i].objectIndex];
    if (o.firstDecal < 0) {
      o.firstDecal = S32(i);
    } else {
      S32 d = o.firstDecal;
      while (decals[d].nextSibling >= 0)
        d = decals[d].nextSibling;
      decals[d].nextSibling = S32(i);
    }
  }
  // 4. The largest scale kind any sequence animates (uniform < aligned < arbitrary).
  shapeFlags = 0;
  for (U32 i = 0; i < sequences.size(); i++) {
    // Kinds are compared as plain numbers, so the result does not depend on sequence order: a
    // uniform and an arbitrary sequence together leave only the arbitrary bit set.
    const U32 kind = sequences[i].flags & ShapeAnyScale;
    if (kind && kind > (shapeFlags & ShapeAnyScale))
      shapeFlags = (shapeFlags & ~U32(ShapeAnyScale)) | kind;
  }
  // 5. Fades towards the next detail.
  for (U32 i = 0; i < details.size(); i++) {
    // A negative size marks a level that does not take part in fading, so the level before it is
    // treated as the last one.
    if (details[i].size < 0) {
      alphaIn[i] = alphaOut[i] = 0;
    } else if (i + 1 == details.size() || details[i + 1].size < 0) {
      alphaIn[i] = 0;
      alphaOut[i] = smAlphaOutLastDetail;
    } else if (details[i + 1].subShape < 0) {
      alphaIn[i] = smAlphaInBillboard;
      alphaOut[i] = smAlphaOutBillboard;
    } else {
      alphaIn[i] = smAlphaInDefault;
      alphaOut[i] = smAlphaOutDefault;
    }
  }
  // 6. Skipped details draw the next level's meshes.
  for (S32 dl = smallestVisibleDetail - 1; dl >= 0; dl--)
    if (dl < smNumSkipLoadDetails && U32(dl + 1) < details.size()) {
      // Going downwards lets one source level spread over several skipped ones. With a skip count
      // of 2 and smallestVisibleDetail 3, level 1 copies level 2, then level 0 copies level 1,
      // which by now holds level 2's values. The polygon counts below must come after this.
      details[dl].subShape = details[dl + 1].subShape;
      details[dl].objectDetail = details[dl + 1].objectDetail;
    }
  // 7. Polygon counts.
  for (U32 i = 0; i < details.size(); i++) {
    Detail& d = details[i];
    if (d.subShape < 0)
      continue;
    S32 count = 0;
    const S32 start = subShapeFirstObject[d.subShape];
    const S32 end = start + subShapeNumObjects[d.subShape];
    for (S32 o = start; o < end; o++) {
      const Object& obj = objects[o];
      // An object may have fewer meshes than there are detail levels; it then adds nothing to this
      // level's count.
      if (d.objectDetail >= 0 && d.objectDetail < obj.numMeshes)
        if (TSMesh* mesh = meshes[U32(obj.startMeshIndex + d.objectDetail)])
          count += mesh->getNumPolys();
    }
    d.polyCount = count;
  }
  // 8. Accelerators are built on request.
  resetAccelerators(details.size());
  // 9. Merge save slots: one run per object, as long as its longest merge list.
  totalVertexCount = 0;
  for (U32 i = 0; i < objects.size(); i++) {
    const Object& obj = objects[i];
    U32 longest = 0;
    for (S32 j = 0; j < obj.numMeshes; j++)
      if (TSMesh* mesh = meshes[U32(obj.startMeshIndex + j)]) {
        // All meshes of one object share the same start. If an object's merge lists hold 5 and 8
        // entries, both meshes start at the current total and the next object starts 8 slots
        // later.
        mesh->mergeSaveStart = U32(totalVertexCount);
        if (mesh->mergeTargets.size() > longest)
          longest = mesh->mergeTargets.size();
      }
    totalVertexCount += S32(longest);
  }
  // 10. Frame counts.
  S32 maxFrame = 0, maxMatFrame = 0;
  for (U32 i = 0; i < objectStates.size(); i++) {
    if (objectStates[i].frameIndex > maxFrame)
      maxFrame = objectStates[i].frameIndex;
    if (objectStates[i].materialFrameIndex > maxMatFrame)
      maxMatFrame = objectStates[i].materialFrameIndex;
  }
  // Indices count from 0, so a highest frame index of 3 gives 4 frames. A shape without object
  // states gets 1.
  frameCount = maxFrame + 1;
  materialFrameCount = maxMatFrame + 1;
  // 11, 12.
  initMaterialList();
  for (U32 i = 0; i < meshes.size(); i++)
    if (meshes[i] && !meshInDecal(S32(i)))
      meshes[i]->init();
}

// Finds, for each subshape, the first object with a translucent primitive. It only ever sets
// ShapeHasTranslucency, so init has to reset shapeFlags beforehand.
void TSShape::initMaterialList() {
  for (U32 s = 0; s < subShapeFirstObject.size(); s++) {
    const S32 start = subShapeFirstObject[s];
    const S32 end = start + subShapeNumObjects[s];
    // The end index stands for "nothing translucent" and remains when there is no material list or
    // no match.
    firstTranslucentObject[s] = end;
    if (!materialList)
      continue;
    bool found = false;
    for (S32 o = start; o < end && !found; o++) {
      const Object& obj = objects[o];
      for (S32 j = 0; j < obj.numMeshes && !found; j++) {
        const TSMesh* mesh = meshes[U32(obj.startMeshIndex + j)];
        if (!mesh)
          continue;
        for (U32 p = 0; p < mesh->drawPrims.size() && !found; p++) {
          const U32 word = mesh->drawPrims[p].materialWord;
          if (word & TSDrawPrimitive::NoMaterial)
            continue;
          const U32 index = word & TSDrawPrimitive::MaterialMask;
          // Primitives whose material index lies outside the list are ignored, as are auxiliary
          // maps below: neither can make an object count as translucent.
          if (index >= materialList->size())
            continue;
          const U32 flags = materialList->getFlags(index);
          if (flags & TSMaterialList::MaterialAuxiliaryMap)
            continue;
          if (flags & TSMaterialList::MaterialTranslucent) {
            shapeFlags |= ShapeHasTranslucency;
            firstTranslucentObject[s] = o;
            found = true;
          }
        }
      }
    }
  }
}

// A shape without a material list counts as success; otherwise the result is that of the list's
// own load.
bool TSShape::preloadMaterialList() {
  if (!materialList)
    return true;
  materialList->setTextureType(4);
  materialList->setClamp(true);
  // The shape's folder; a shape without a record (or at the top of the disc) names textures
  // alone.
  const char* folder = sourceResource ? sourceResource->path : nullptr;
  return materialList->load(folder);
}

void TSShape::computeBounds(S32 dl, Box3F& box) const {
  // A detail index out of range leaves the caller's box untouched, whereas a level without a
  // subshape returns the inverted box set below.
  if (dl < 0 || U32(dl) >= details.size())
    return;
  const S32 ss = details[dl].subShape;
  const S32 od = details[dl].objectDetail;
  // Starts inside out so that the first mesh replaces both corners. If no mesh contributes, min
  // stays above max, which callers can test for.
  box.min.set(1e31f, 1e31f, 1e31f);
  box.max.set(-1e31f, -1e31f, -1e31f);
  if (ss < 0)
    return;
  const S32 start = subShapeFirstNode[ss];
  const S32 count = subShapeNumNodes[ss];
  // This scratch array is shared by all calls, so two calls must not overlap even though the
  // method is const.
  gTempNodeTransforms.setSize(U32(count));
  for (S32 i = 0; i < count; i++) {
    const S32 n = start + i;
    QuatF q;
    MatrixF local;
    defaultRotations[n].getQuatF(&q)->setMatrix(&local);
    local.setPosition(defaultTranslations[n]);
    // Parents must come before their children in index order, because the parent's transform is
    // read from the scratch array here. A parent outside the subshape's start counts as no parent.
    const S32 parent = nodes[n].parentIndex;
    if (parent < 0 || parent < start)
      gTempNodeTransforms[i] = local;
    else
      gTempNodeTransforms[i].mul(gTempNodeTransforms[parent - start], local);
  }
  const S32 firstObject = subShapeFirstObject[ss];
  const S32 endObject = firstObject + subShapeNumObjects[ss];
  for (S32 o = firstObject; o < endObject; o++) {
    const Object& obj = objects[o];
    if (od < 0 || od >= obj.numMeshes)
      continue;
    const TSMesh* mesh = meshes[U32(obj.startMeshIndex + od)];
    if (!mesh)
      continue;
    MatrixF identity(true);
    // Objects attached to no node, or to one outside this subshape, are measured untransformed.
    const bool inRange = obj.nodeIndex >= start && obj.nodeIndex < start + count;
    const MatrixF& m = inRange ? gTempNodeTransforms[obj.nodeIndex - start] : identity;
    Box3F meshBox;
    mesh->computeBounds(m, meshBox, 0, nullptr, nullptr);
    box.min.setMin(meshBox.min);
    box.max.setMax(meshBox.max);
  }
}

// ---- resource ---------------------------------------------------------------------------------

ResourceInstance* constructTSShape(Stream& stream) {
  // On success the caller receives the new shape; when read fails, the half-filled shape is
  // destroyed here and null reports the failure.
  TSShape* shape = new TSShape;
  if (shape->read(&stream))
    return shape;
  delete shape;
  return nullptr;
}

// ResourceManager must already exist when this is called, and .dts files can be built through it
// only afterwards.
void registerShapeResourceConstructor() {
  ResourceManager->registerExtension(".dts", constructTSShape);
}

// Bytes are reckoned at 32 per vertex, so 1000 vertices give 32000.
void tsMeshVertexCount(U32* vertices, U32* bytes) {
  *vertices = U32(TSMesh::vertexCount);
  *bytes = U32(TSMesh::vertexCount) * 32;
}
