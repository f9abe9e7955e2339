// Part instances (tsPartInstance.h): breaking a shape into parts, the parts' bounds, detail
// selection, polygon counts and drawing.
#include "shapes/tsPartInstance.h"

#include "graphics/dgl.h"
#include "math/mMathFn.h"
#include "shapes/tsMesh.h"

// The seed a default-constructed generator gets third at start-up (after the global generator
// and the platform's), given explicitly so that the order of static initialisation across files
// moves neither this seed nor theirs.
MRandomR250 TSPartInstance::smRandom(2525);

// init deletes mPolyCounts before it clears it, so the pointer must already be null when a
// constructor gets there.
TSPartInstance::TSPartInstance(TSShapeInstance* source) { init(source); }

TSPartInstance::TSPartInstance(TSShapeInstance* source, S32 objectIndex) {
  init(source);
  addObject(objectIndex);
}

// The polygon counts are the only thing freed here. The mesh and decal pointers refer into the
// source shape, and the cutoff table given to setDetailData is not released.
TSPartInstance::~TSPartInstance() { delete[] mPolyCounts; }

void TSPartInstance::init(TSShapeInstance* source) {
  mSourceShape = source;
  mSizeCutoffs = nullptr;
  delete[] mPolyCounts;
  mPolyCounts = nullptr;
  mNumDetails = 0;
  mCurrentObjectDetail = 0;
  mCurrentIntraDetail = 1.0f;
  mDetailBudgetRecord = nullptr;
}

// Stores pointers to the source's own elements, so the source must outlive the part and must not
// resize those arrays meanwhile. An object with visibility below 0.01 is left out together with
// its decals.
void TSPartInstance::addObject(S32 objectIndex) {
  if (!mSourceShape || objectIndex < 0 || U32(objectIndex) >= mSourceShape->mMeshObjects.size())
    return;
  TSShapeInstance::MeshObjectInstance& mo = mSourceShape->mMeshObjects[U32(objectIndex)];
  if (mo.visible < 0.01f)
    return;
  mMeshObjects.push_back(&mo);
  const TSShape* shape = mSourceShape->getShape();
  // The decal chain is bounded by the decal count, so a chain that loops cannot hang.
  S32 d = shape->objects[U32(objectIndex)].firstDecal;
  for (U32 steps = 0; d >= 0 && U32(d) < shape->decals.size() && steps < shape->decals.size();
       steps++) {
    TSShapeInstance::DecalObjectInstance& decal = mSourceShape->mDecalObjects[U32(d)];
    // A decal with a negative frame is skipped, but the walk still goes on to its siblings.
    if (decal.frame >= 0)
      mDecalObjects.push_back(&decal);
    d = shape->decals[U32(d)].nextSibling;
  }
}

// ---- breaking ------------------------------------------------------------------------------------

void TSPartInstance::breakShape(TSShapeInstance* shape, S32 subShape,
                                Vector<TSPartInstance*>& partList, F32* probShatter,
                                F32* probBreak, S32 probDepth) {
  const TSShape* s = shape ? shape->getShape() : nullptr;
  if (!s || subShape < 0 || U32(subShape) >= s->subShapeFirstNode.size())
    return;
  breakShape(shape, nullptr, s->subShapeFirstNode[U32(subShape)], partList, probShatter,
             probBreak, probDepth);
  // Objects that addObject turned away can leave parts without meshes; those are deleted and the
  // rest get their bounds. The loop runs over the whole list, so parts the caller already had in
  // it are treated the same way.
  for (S32 i = 0; i < S32(partList.size()); i++) {
    TSPartInstance* part = partList[U32(i)];
    if (part->mMeshObjects.empty()) {
      partList.erase(U32(i));
      delete part;
      // After the erase the next part has moved into slot i, so stepping back keeps it from being
      // skipped.
      i--;
    } else {
      part->updateBounds();
    }
  }
}

void TSPartInstance::breakShape(TSShapeInstance* shape, TSPartInstance* currentPart, S32 node,
                                Vector<TSPartInstance*>& partList, F32* probShatter,
                                F32* probBreak, S32 probDepth) {
  const TSShape* s = shape->getShape();
  if (node < 0 || U32(node) >= s->nodes.size())
    return;
  // This level's chances are read before the pointers move on. With probDepth 3 and chances a, b,
  // c, the start node uses a, its children b, and all deeper levels c. The tables advance only if
  // both are given.
  const F32 ps = probShatter ? *probShatter : 1.0f;
  const F32 pb = probBreak ? *probBreak : 1.0f;
  if (probDepth > 1 && probShatter && probBreak) {
    probShatter++;
    probBreak++;
    probDepth--;
  }
  const TSShape::Node& n = s->nodes[U32(node)];
  // Sibling chains are bounded by their array's size (init links them; a loop cannot hang).
  const U32 maxObjects = s->objects.size();
  const U32 maxNodes = s->nodes.size();

  // Shattering gives each object of the node a part of its own, and the children start without a
  // part to join. A null shatter table always takes this path and draws no random number, so it
  // does not advance the shared generator.
  if (!probShatter || smRandom.randF() < ps) {
    U32 steps = 0;
    for (S32 o = n.firstObject; o >= 0 && U32(o) < maxObjects && steps < maxObjects; steps++) {
      partList.push_back(new TSPartInstance(shape, o));
      o = s->objects[U32(o)].nextSibling;
    }
    steps = 0;
    for (S32 c = n.firstChild; c >= 0 && U32(c) < maxNodes && steps < maxNodes; steps++) {
      breakShape(shape, nullptr, c, partList, probShatter, probBreak, probDepth);
      c = s->nodes[U32(c)].nextSibling;
    }
    return;
  }

  // Breaking drops the parent's part, so this node opens a new one. Otherwise the node's objects
  // join the parent's part, and a null part, as at the start node, also leads to a new one.
  if (!probBreak || smRandom.randF() < pb)
    currentPart = nullptr;
  if (!currentPart) {
    currentPart = new TSPartInstance(shape);
    partList.push_back(currentPart);
  }
  U32 steps = 0;
  for (S32 o = n.firstObject; o >= 0 && U32(o) < maxObjects && steps < maxObjects; steps++) {
    currentPart->addObject(o);
    o = s->objects[U32(o)].nextSibling;
  }
  steps = 0;
  for (S32 c = n.firstChild; c >= 0 && U32(c) < maxNodes && steps < maxNodes; steps++) {
    // Handing the part down lets a child that does not break off add its objects to it.
    breakShape(shape, currentPart, c, partList, probShatter, probBreak, probDepth);
    c = s->nodes[U32(c)].nextSibling;
  }
}

// ---- bounds ----------------------------------------------------------------------------------------

void TSPartInstance::updateBounds() {
  // The node transforms are read through the source's static set-up, so it must be in place before
  // the loop and cleared only after the last mesh.
  mSourceShape->setStatics(0, 0.0f, nullptr);
  // The box starts inside out, so the first mesh replaces both corners whatever its position.
  mBounds.min.set(1e31f, 1e31f, 1e31f);
  mBounds.max.set(-1e31f, -1e31f, -1e31f);
  const MatrixF identity(true);
  for (TSShapeInstance::MeshObjectInstance* mo : mMeshObjects) {
    const TSMesh* mesh = mo->getMesh(0);
    if (!mesh)
      continue;
    const MatrixF* node = mo->getTransform();
    Box3F box;
    mesh->computeBounds(node ? *node : identity, box, mo->frame, nullptr, nullptr);
    mBounds.min.setMin(box.min);
    mBounds.max.setMax(box.max);
  }
  mSourceShape->clearStatics();
  // The radius is half the box's diagonal: corners (0, 0, 0) and (2, 4, 4) give the centre (1, 2,
  // 2) and the radius 3.
  mCenter = (mBounds.min + mBounds.max) * 0.5f;
  const Point3F half = mBounds.max - mCenter;
  mRadius = half.len();
}

// ---- drawing -----------------------------------------------------------------------------------

void TSPartInstance::render(S32 od, const Point3F* objectScale) {
  // Detail selection returns -1 for a part too small to show, and such a part draws nothing.
  if (od < 0 || !mSourceShape)
    return;
  mSourceShape->renderObjects(od, mMeshObjects, mDecalObjects, objectScale);
}

// ---- detail selection --------------------------------------------------------------------------

void TSPartInstance::setDetailData(F32* sizeCutoffs, S32 numDetails) {
  // Only the pointer and the count are compared. Changing the values inside the same table goes
  // unnoticed, but getDetailSize and the selection read them afresh. The table is not copied, so
  // it must stay alive while set.
  if (sizeCutoffs == mSizeCutoffs && numDetails == mNumDetails)
    return;
  mSizeCutoffs = sizeCutoffs;
  mNumDetails = numDetails;
  delete[] mPolyCounts;
  mPolyCounts = nullptr;
}

// The sizes must run from large to small, as the first one below pixelSize wins. With 200, 100 and
// 50, a size of 120 gives detail 1, and exactly 50 gives -1 because the comparison is strict.
S32 TSPartInstance::detailFromTable(F32 pixelSize, const F32* sizes, S32 numSizes) {
  for (S32 i = 0; i < numSizes; i++)
    if (pixelSize > sizes[i])
      return i;
  return -1;
}

F32 TSPartInstance::modelviewPixelSize(bool ignoreScale) const {
  MatrixF mv;
  dglGetModelview(&mv);
  Point3F c;
  mv.mulP(mCenter, &c);
  F32 distance = c.len();
  if (!ignoreScale) {
    F32 longest = 0;
    for (S32 r = 0; r < 3; r++) {
      Point3F row;
      mv.getRow(r, &row);
      const F32 l = row.len();
      if (l > longest)
        longest = l;
    }
    // Dividing the distance by the scale stands in for enlarging the radius: at scale 2, a part 10
    // units away counts as 5 away and so appears twice as large. The longest matrix row is taken
    // as the scale.
    if (longest > 0)
      distance /= longest;
  }
  return dglProjectRadius(distance, mRadius) * dglGetPixelScale() *
         TSShapeInstance::smDetailAdjust;
}

// A part without its own cutoffs lets the source shape choose and copies the answer, so the
// source's current detail changes as well.
S32 TSPartInstance::selectCurrentDetail(bool ignoreScale) {
  if (mSizeCutoffs)
    return selectCurrentDetail(mSizeCutoffs, mNumDetails, ignoreScale);
  mSourceShape->selectCurrentDetail(ignoreScale);
  mCurrentObjectDetail = mSourceShape->getCurrentDetail();
  mCurrentIntraDetail = mSourceShape->getCurrentIntraDetail();
  return mCurrentObjectDetail;
}

S32 TSPartInstance::selectCurrentDetail(F32 pixelSize) {
  if (mSizeCutoffs)
    return selectCurrentDetail(pixelSize, mSizeCutoffs, mNumDetails);
  mSourceShape->selectCurrentDetail(pixelSize);
  mCurrentObjectDetail = mSourceShape->getCurrentDetail();
  mCurrentIntraDetail = mSourceShape->getCurrentIntraDetail();
  return mCurrentObjectDetail;
}

S32 TSPartInstance::selectCurrentDetail2(F32 adjustedDistance) {
  if (mSizeCutoffs) {
    // The size comes from the radius of the whole shape, not from the part's own mRadius as in
    // modelviewPixelSize.
    const F32 pixelSize =
        dglProjectRadius(adjustedDistance, mSourceShape->getShape()->radius) *
        dglGetPixelScale() * TSShapeInstance::smDetailAdjust;
    return selectCurrentDetail(pixelSize, mSizeCutoffs, mNumDetails);
  }
  mSourceShape->selectCurrentDetail2(adjustedDistance);
  mCurrentObjectDetail = mSourceShape->getCurrentDetail();
  mCurrentIntraDetail = mSourceShape->getCurrentIntraDetail();
  return mCurrentObjectDetail;
}

S32 TSPartInstance::selectCurrentDetail(F32* sizes, S32 numSizes, bool ignoreScale) {
  return selectCurrentDetail(modelviewPixelSize(ignoreScale), sizes, numSizes);
}

// Selection by table sets only the object detail; mCurrentIntraDetail keeps its earlier value.
S32 TSPartInstance::selectCurrentDetail(F32 pixelSize, F32* sizes, S32 numSizes) {
  mCurrentObjectDetail = sizes ? detailFromTable(pixelSize, sizes, numSizes) : -1;
  return mCurrentObjectDetail;
}

F32 TSPartInstance::getDetailSize(S32 dl) const {
  if (dl < 0)
    return 0;
  if (mSizeCutoffs)
    return dl < mNumDetails ? mSizeCutoffs[dl] : 0;
  const TSShape* shape = mSourceShape->getShape();
  // Details past smallestVisibleDetail report 0, the same answer as an index outside the table.
  return dl <= shape->smallestVisibleDetail && U32(dl) < shape->details.size()
             ? shape->details[U32(dl)].size
             : 0;
}

// ---- polygon counts ------------------------------------------------------------------------------

void TSPartInstance::computePolyCount() {
  // Without cutoffs the count follows the shape: a smallestVisibleDetail of 2 means details 0 to
  // 2, so three entries.
  if (!mSizeCutoffs)
    mNumDetails = mSourceShape->getShape()->smallestVisibleDetail + 1;
  delete[] mPolyCounts;
  const S32 n = mNumDetails > 0 ? mNumDetails : 0;
  // At least one entry is allocated even for no details, and the non-null pointer marks the counts
  // as done for the getters. Objects added later are not counted until the table is rebuilt.
  mPolyCounts = new S32[n ? U32(n) : 1u];
  for (S32 od = 0; od < n; od++) {
    S32 count = 0;
    for (TSShapeInstance::MeshObjectInstance* mo : mMeshObjects)
      if (const TSMesh* mesh = mo->getMesh(od))
        count += mesh->getNumPolys();
    mPolyCounts[od] = count;
  }
}

S32 TSPartInstance::getPolyCount(S32 od) {
  if (!mPolyCounts)
    computePolyCount();
  return od >= 0 && od < mNumDetails ? mPolyCounts[od] : 0;
}

S32 TSPartInstance::getNumDetails() {
  // For a part without cutoffs mNumDetails is filled in by computePolyCount, so the counts must be
  // built before it is returned.
  if (!mPolyCounts)
    computePolyCount();
  return mNumDetails;
}
