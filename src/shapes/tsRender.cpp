// The shape render path: the cross-fade between two detail levels, one detail's walk over its
// mesh and decal objects, the per-draw static record (smRenderData) around every walk, the tint
// and fog set-up owners call before drawing, and the shadow walk.
//
// Owners drive it per frame: select the detail, set the translucency filters, setupFog and
// setupTintColor, animate, then render(objectScale). The scene calls resetRenderState between a
// shape image and one of another kind.
#include "graphics/dgl.h"
#include "graphics/gBitmap.h"
#include "graphics/wiigl.h"
#include "graphics/wiiglDevice.h"
#include "scene/sceneHooks.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsLastDetail.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

// Draws a shape instance: the outer render turns the intra-detail value into one detail or a blend
// of two, and the inner one walks that detail's mesh objects, then its decals. Both walks pass
// through smRenderData, a single static record that setStatics fills from the instance and
// clearStatics closes, so one walk must end before another starts. The objects read lighting,
// balloon and transform state from it. The filters smNoRenderTranslucent and
// smNoRenderNonTranslucent narrow the object range and must hold still during a walk, since merge
// vertices are saved and restored over that range.
TSShapeInstance::RenderData TSShapeInstance::smRenderData;
U8 TSShapeInstance::smLightingStatus = 1;

namespace {

// setupFog writes four bytes for each of these 64 pixels, 256 in total, so the fog bitmap must
// hold at least that many.
constexpr S32 kFogPixels = 8 * 8;

// The object range of a sub-shape under the translucency filters: [start, end).
void objectRange(const TSShape& shape, S32 ss, S32* start, S32* end) {
  // The solid objects of a sub-shape come first. With first object 4, six objects and first
  // translucent 8, the full range is [4, 10), without translucents [4, 8) and without solids [8,
  // 10); with both filters on, start equals end and nothing is drawn.
  const S32 first = shape.subShapeFirstObject[U32(ss)];
  const S32 translucent = shape.firstTranslucentObject[U32(ss)];
  *start = TSShapeInstance::smNoRenderNonTranslucent ? translucent : first;
  *end = TSShapeInstance::smNoRenderTranslucent ? translucent
                                                : first + shape.subShapeNumObjects[U32(ss)];
}

// Leaves the matrix stack as the walk found it; clearing the pointer makes the next walk push its
// first node matrix afresh.
void popObjectTransform() {
  if (TSShapeInstance::smRenderData.currentObjectTransform) {
    wiiglPopMatrix();
    TSShapeInstance::smRenderData.currentObjectTransform = nullptr;
  }
}

// Pushes the node transform of an object when it differs from the one pushed now.
void useObjectTransform(const MatrixF* transform) {
  TSShapeInstance::RenderData& rd = TSShapeInstance::smRenderData;
  // The comparison is by address, so a run of objects on one node shares a single push.
  if (transform == rd.currentObjectTransform)
    return;
  // The old matrix comes off first, so node transforms replace one another instead of accumulating
  // and the stack grows by one level at most.
  if (rd.currentObjectTransform)
    wiiglPopMatrix();
  if (transform) {
    wiiglPushMatrix();
    dglMultMatrix(transform);
  }
  rd.currentObjectTransform = transform;
}

}  // namespace

TSMeshInstance::~TSMeshInstance() { delete lightInstance; }

// ---- the cross-fade ------------------------------------------------------------------------------

void TSShapeInstance::render(const Point3F* objectScale) {
  const S32 dl = mCurrentDetailLevel;
  if (dl < 0 || !mShape || U32(dl) >= mShape->details.size())
    return;
  dglSetRenderPrimType(3);
  const F32 intra = mCurrentIntraDetailLevel;
  const F32 alphaIn = U32(dl) < mShape->alphaIn.size() ? mShape->alphaIn[U32(dl)] : 0.0f;
  const F32 alphaOut = U32(dl) < mShape->alphaOut.size() ? mShape->alphaOut[U32(dl)] : 0.0f;
  const F32 saved = getAlphaAlwaysValue();
  // Forgets the state of the shape drawn before, so the first loadRenderState below starts afresh
  // and a second detail can build on it.
  resetRenderState();

  const U32 next = U32(dl) + 1;
  const bool hasNext = next < mShape->details.size() && mShape->details[next].size > 0.0f;
  // With alphaIn and alphaOut both 0.25, an intra value above 0.5 draws this detail alone, one
  // above 0.25 fades the next detail in, and 0.25 or less fades this one out.
  if (intra > alphaIn + alphaOut) {
    render(dl, intra, objectScale);
  } else if (intra > alphaOut) {
    if (hasNext) {
      // At intra 0.375 with both ranges 0.25 the next detail gets (0.5 - 0.375) / 0.25, half the
      // saved alpha. alphaIn cannot be zero here, because then no intra value would pass both
      // tests.
      setAlphaAlways(saved * (alphaIn + alphaOut - intra) / alphaIn);
      render(S32(next), 0.0f, objectScale);
    }
    setAlphaAlways(saved);
    render(dl, intra, objectScale);
  } else {
    if (hasNext)
      render(S32(next), 0.0f, objectScale);
    // At intra 0.125 with alphaOut 0.25 this detail is down to half the saved alpha; the test
    // keeps a zero alphaOut from dividing.
    setAlphaAlways(alphaOut > 0.0f ? saved * intra / alphaOut : 0.0f);
    render(dl, intra, objectScale);
    setAlphaAlways(saved);
  }
  dglSetRenderPrimType(0);
}

// ---- one detail ------------------------------------------------------------------------------------

void TSShapeInstance::render(S32 dl, F32 intraDL, const Point3F* objectScale) {
  if (dl < 0 || !mShape || U32(dl) >= mShape->details.size() || !getRenderState(dl))
    return;
  const TSShape::Detail& detail = mShape->details[U32(dl)];
  const S32 ss = detail.subShape;
  const S32 od = detail.objectDetail;
  setStatics(dl, intraDL, objectScale);

  // A negative sub-shape has no objects to walk: the detail is drawn as a billboard, or not at all
  // when translucents are filtered out.
  if (ss < 0) {
    if (!smNoRenderTranslucent && U32(dl) < mShape->billboardDetails.size())
      if (TSLastDetail* billboard = mShape->billboardDetails[U32(dl)])
        billboard->render(this, getAlphaAlwaysValue(), true);
    clearStatics();
    return;
  }

  remapIflMaterials();

  smRenderData.currentObjectTransform = nullptr;
  S32 start, end;
  objectRange(*mShape, ss, &start, &end);
  if (start < end)
    loadRenderState(dl, intraDL);
  for (S32 i = start; i < end; i++)
    mMeshObjects[U32(i)].render(*this, od, mMaterialList, false);
  popObjectTransform();
  LightingHooks::resetExposureRendering();

  const S32 numDecals = mShape->subShapeNumDecals[U32(ss)];
  // Decals count as translucent: the translucent filter drops them, and they follow the mesh
  // objects.
  if (numDecals > 0 && smRenderData.renderDecals && !smNoRenderTranslucent) {
    TSDecalMesh::initDecalMaterials();
    smRenderData.currentObjectTransform = nullptr;
    const S32 firstDecal = mShape->subShapeFirstDecal[U32(ss)];
    for (S32 i = firstDecal; i < firstDecal + numDecals; i++)
      if (i >= 0 && U32(i) < mDecalObjects.size())
        mDecalObjects[U32(i)].render(*this, od, mMaterialList, false);
    popObjectTransform();
    TSDecalMesh::resetDecalMaterials();
  }
  LightingHooks::resetExposureRendering();
  clearStatics();
}

void TSShapeInstance::remapIflMaterials() {
  if (!mMaterialList)
    return;
  for (const IflMaterialInstance& ifl : mIflMaterialInstances) {
    // The current frame becomes a remap of one slot: with firstFrame 10 and frame 3, materialSlot
    // is pointed at entry 13. A negative frame or an index outside the list leaves the slot as it
    // was.
    const S32 slot = ifl.iflMaterial->materialSlot;
    const S32 from = ifl.iflMaterial->firstFrame + ifl.frame;
    if (ifl.frame >= 0 && slot >= 0 && U32(slot) < mMaterialList->size() && from >= 0 &&
        U32(from) < mMaterialList->size())
      mMaterialList->remap(U32(slot), U32(from));
  }
}

void TSShapeInstance::renderObjects(S32 od, const Vector<MeshObjectInstance*>& objects,
                                    const Vector<DecalObjectInstance*>& decals,
                                    const Point3F* objectScale) {
  // Works like the detail walk but over the caller's lists, so the translucency filters do not
  // narrow the mesh objects here; decals still obey smNoRenderTranslucent.
  if (!mShape || od < 0)
    return;
  // The first detail drawing this object detail supplies the statics (merge vertices) and the
  // render state; an object detail no detail draws gets neither.
  S32 dl = -1;
  for (U32 i = 0; i < mShape->details.size() && dl < 0; i++)
    if (mShape->details[i].subShape >= 0 && mShape->details[i].objectDetail == od)
      dl = S32(i);
  const F32 intra = mCurrentIntraDetailLevel;
  setStatics(dl, intra, objectScale);
  remapIflMaterials();
  smRenderData.currentObjectTransform = nullptr;
  if (!objects.empty() && getRenderState(dl))
    loadRenderState(dl, intra);
  for (MeshObjectInstance* mo : objects)
    mo->render(*this, od, mMaterialList, false);
  popObjectTransform();
  LightingHooks::resetExposureRendering();
  if (!decals.empty() && smRenderData.renderDecals && !smNoRenderTranslucent) {
    TSDecalMesh::initDecalMaterials();
    smRenderData.currentObjectTransform = nullptr;
    for (DecalObjectInstance* d : decals)
      d->render(*this, od, mMaterialList, false);
    popObjectTransform();
    TSDecalMesh::resetDecalMaterials();
  }
  LightingHooks::resetExposureRendering();
  clearStatics();
}

// ---- the static record ---------------------------------------------------------------------------

void TSShapeInstance::forEachDetailMesh(S32 dl, void (TSMesh::*op)()) {
  // An out-of-range detail is ignored, which lets renderObjects pass -1 through setStatics and
  // clearStatics.
  if (!mShape || dl < 0 || U32(dl) >= mShape->details.size())
    return;
  const TSShape::Detail& detail = mShape->details[U32(dl)];
  if (detail.subShape < 0)
    return;
  S32 start, end;
  objectRange(*mShape, detail.subShape, &start, &end);
  for (S32 i = start; i < end; i++)
    if (TSMesh* mesh = mMeshObjects[U32(i)].getMesh(detail.objectDetail))
      (mesh->*op)();
}

void TSShapeInstance::setStatics(S32 dl, F32 intraDL, const Point3F* objectScale) {
  ObjectInstance::smTransforms = mNodeTransforms.empty() ? nullptr : mNodeTransforms.address();
  RenderData& rd = smRenderData;
  rd.objectScale = objectScale;
  rd.detailLevel = dl;
  rd.intraDetailLevel = intraDL;
  rd.alwaysAlpha = mAlphaAlways;
  rd.alwaysAlphaValue = mAlphaAlways ? mAlphaAlwaysValue : 1.0f;
  rd.balloonShape = mBalloonShape;
  rd.balloonValue = mBalloonShape ? mBalloonValue : 1.0f;
  rd.staticLit = mStaticLightingState == 2 || mStaticLightingState == 3;
  rd.useOverride = mUseOverrideTexture;
  rd.override = mOverrideTexture;
  // The save buffers must have their size before saveMergeVerts runs below; without a shape or
  // vertices they shrink to zero.
  const U32 slots = mShape && mShape->totalVertexCount > 0 ? U32(mShape->totalVertexCount) : 0;
  TSMesh::smSaveVerts.setSize(slots);
  TSMesh::smSaveTVerts.setSize(slots);
  forEachDetailMesh(dl, &TSMesh::saveMergeVerts);
}

void TSShapeInstance::clearStatics() {
  ObjectInstance::smTransforms = nullptr;
  smRenderData.override = TextureHandle();
  // The detail is read back from the record, not passed in: a nested setStatics would make this
  // restore the wrong meshes.
  const S32 dl = smRenderData.detailLevel;
  forEachDetailMesh(dl, &TSMesh::restoreMergeVerts);
}

// ---- fog -------------------------------------------------------------------------------------------

void TSShapeInstance::setupFog(F32 fogAmount, const ColorF& fogColor) {
  const F32 now[4] = {fogColor.red, fogColor.green, fogColor.blue, fogAmount};
  if (now[0] != mLastFogColour[0] || now[1] != mLastFogColour[1] ||
      now[2] != mLastFogColour[2] || now[3] != mLastFogColour[3]) {
    if (mFogBitmap) {
      // Components are expected in 0 to 1 and are truncated: 0.5 gives 127, 1.0 gives 255.
      const U8 px[4] = {U8(S32(255.0f * now[0])), U8(S32(255.0f * now[1])),
                        U8(S32(255.0f * now[2])), U8(S32(255.0f * now[3]))};
      U8* bits = mFogBitmap->getWritableBits();
      for (S32 i = 0; i < kFogPixels; i++)
        for (S32 c = 0; c < 4; c++)
          bits[i * 4 + c] = px[c];
      if (mFogTexture && mFogTexture->isValid())
        mFogTexture->refresh();
    }
  }
  for (S32 c = 0; c < 4; c++)
    mLastFogColour[c] = now[c];
  // Copied even when the fog is unchanged, as the record is shared and another instance may have
  // stored its own colour since.
  smRenderData.fogColor = {fogColor.red, fogColor.green, fogColor.blue, fogAmount};
}

void TSShapeInstance::setupFog(F32, TextureHandle*, Point4F& s, Point4F& t) {
  smRenderData.fogTexGenS = s;
  smRenderData.fogTexGenT = t;
}

// ---- queries ---------------------------------------------------------------------------------------

bool TSShapeInstance::hasTranslucency() const {
  if (!mShape || mShape->details.empty() || mShape->details[0].subShape < 0)
    return false;
  const U32 ss = U32(mShape->details[0].subShape);
  // Translucent objects fill the end of the range: with first object 4 and six objects, a first
  // translucent index of 10 means there are none.
  return mShape->subShapeFirstObject[ss] + mShape->subShapeNumObjects[ss] !=
         mShape->firstTranslucentObject[ss];
}

bool TSShapeInstance::hasSolid() const {
  if (!mShape || mShape->details.empty() || mShape->details[0].subShape < 0)
    return false;
  const U32 ss = U32(mShape->details[0].subShape);
  return mShape->firstTranslucentObject[ss] != mShape->subShapeFirstObject[ss];
}

// ---- objects -------------------------------------------------------------------------------------

void TSShapeInstance::MeshObjectInstance::render(const TSShapeInstance& owner, S32 od,
                                                 TSMaterialList* materials, bool preload) {
  if (visible <= 0.01f || od < 0 || U32(od) >= meshList.size())
    return;
  TSMeshInstance& mi = meshList[U32(od)];
  TSMesh* mesh = mi.mesh;
  if (!mesh)
    return;
  if (!preload)
    useObjectTransform(getTransform());

  const bool staticLit = TSShapeInstance::smRenderData.staticLit != 0;
  // The kept display lists hold for one combination of material list, frames and static lighting;
  // a change in one of them resets the lists and recomputes the material facts below.
  if (mi.builtWith != materials || mi.builtFrame != frame || mi.builtMatFrame != matFrame ||
      mi.builtStaticLit != staticLit || mi.displayLists.lists.empty()) {
    const U32 count = materials ? materials->size() : 0;
    mi.displayLists.reset(count);
    mi.builtWith = materials;
    mi.builtFrame = frame;
    mi.builtMatFrame = matFrame;
    mi.builtStaticLit = staticLit;
    // Sharing is allowed just for the shape's own material list at frame 0 and material frame 0.
    mi.shareLists = owner.usesShapeMaterialList() && materials == owner.getShape()->materialList &&
                    frame == 0 && matFrame == 0;
    mi.materialsDiffer = false;
    S32 firstUsed = -1;
    U32 firstFlags = 0;
    for (U32 i = 0; i < count; i++) {
      if (!mesh->hasMaterial(i))
        continue;
      const U32 flags = materials->getFlags(i);
      if (firstUsed < 0) {
        firstUsed = S32(i);
        firstFlags = flags;
      } else if (flags != firstFlags) {
        mi.materialsDiffer = true;
        break;
      }
    }
    mi.firstMaterial = mi.materialsDiffer ? mi.firstMaterial : firstUsed;
  }

  if (visible > 0.99f) {
    const RenderData& rd = TSShapeInstance::smRenderData;
    const bool balloon = rd.balloonShape && !preload;
    if (balloon) {
      // The balloon scale sits in its own push, so the node matrix recorded by useObjectTransform
      // stays valid for the next object.
      wiiglPushMatrix();
      wiiglScalef(rd.balloonValue, rd.balloonValue, rd.balloonValue);
    }
    mesh->render(&mi, frame, matFrame, preload);
    if (balloon)
      wiiglPopMatrix();
  } else {
    // The fade is static state of TSMesh; clearing it afterwards keeps the next object from
    // inheriting this visibility.
    TSMesh::setFade(visible);
    mesh->render(&mi, frame, matFrame, preload);
    TSMesh::clearFade();
  }
}

void TSShapeInstance::DecalObjectInstance::render(const TSShapeInstance&, S32 od,
                                                  TSMaterialList* materials, bool) {
  TSDecalMesh* decal = getDecalMesh(od);
  // A decal depends on its target: it disappears once the target is hidden, and a negative frame
  // switches it off.
  if (!targetObject || targetObject->visible <= 0.01f || !decal || frame < 0)
    return;
  useObjectTransform(getTransform());
  decal->render(targetObject->frame, frame, materials);
}

S32 TSShapeInstance::MeshObjectInstance::getSizeVB(S32 index) {
  // The mesh of object detail 0 stands for the object: 2 vertex frames, 3 texture-coordinate
  // frames and 10 vertices give 60.
  TSMesh* mesh = getMesh(0);
  if (!mesh || mesh->getMeshType() != TSMesh::StandardMeshType || mesh->vertsInFrame <= 0)
    return 0;
  (void)index;  // vertex buffers are not used on this console
  return mesh->vertexFrames * mesh->texCoordFrames * mesh->vertsInFrame;
}

bool TSShapeInstance::MeshObjectInstance::hasMergeIndices() const {
  const TSMesh* mesh = getMesh(0);
  return mesh && mesh->getMeshType() == TSMesh::StandardMeshType && !mesh->mergeTargets.empty();
}

// ---- shadows ---------------------------------------------------------------------------------------

void TSShapeInstance::MeshObjectInstance::renderShadow(S32 od, const MatrixF& mat, S32 dim,
                                                       U32* bits, TSMaterialList* materials) {
  if (visible <= 0.01f || od < 0 || U32(od) >= meshList.size() || !meshList[U32(od)].mesh)
    return;
  MatrixF m(mat);
  // The node transform is folded into the matrix itself, not pushed on the stack; without a node
  // the caller's matrix serves unchanged.
  if (const MatrixF* node = getTransform())
    m.mul(mat, *node);
  meshList[U32(od)].mesh->renderShadow(&meshList[U32(od)], frame, m, dim, bits, materials);
}

void TSShapeInstance::renderShadow(S32 dl, const MatrixF& mat, S32 dim, U32* bits) {
  if (dl < 0 || !mShape || U32(dl) >= mShape->details.size())
    return;
  const TSShape::Detail& detail = mShape->details[U32(dl)];
  if (detail.subShape < 0)
    return;
  // No intra detail or object scale applies to a shadow, but the walk still needs the node
  // transforms and the save buffers.
  setStatics(dl, 0.0f, nullptr);
  smRenderData.currentObjectTransform = nullptr;
  const U32 ss = U32(detail.subShape);
  const S32 first = mShape->subShapeFirstObject[ss];
  const S32 end = first + mShape->subShapeNumObjects[ss];
  for (S32 i = first; i < end; i++)
    mMeshObjects[U32(i)].renderShadow(detail.objectDetail, mat, dim, bits, mMaterialList);
  popObjectTransform();
  clearStatics();
}
