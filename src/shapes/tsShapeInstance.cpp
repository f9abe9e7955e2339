// Shape instances: construction (the fog bitmap, the instance records, the first pose, the
// collision-name check), material lists and re-skinning, the preferences of shape rendering, the
// small settings, destruction, and the scene's shape hooks.
#include "shapes/tsShapeInstance.h"

#include <new>

#include "console/console.h"
#include "graphics/gBitmap.h"
#include "graphics/textureManager.h"
#include "net/netStringTable.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "scene/sceneHooks.h"
#include "scene/sceneObject.h"
#include "shapes/detailManager.h"
#include "shapes/tsDecalMesh.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsPartInstance.h"

F32 TSShapeInstance::smDetailAdjust = 1.0f;
F32 TSShapeInstance::smScreenError = 5.0f;
S32 TSShapeInstance::smNumSkipRenderDetails = 0;
bool TSShapeInstance::smNoRenderTranslucent = false;
bool TSShapeInstance::smNoRenderNonTranslucent = false;
const MatrixF* TSShapeInstance::ObjectInstance::smTransforms = nullptr;

namespace {
// Fog texture names of instances made from a bare shape: "fog_texture1", "fog_texture2", ...
S32 gFogTextureCounter = 1;
constexpr U32 kNoMaterialBit = 0x10000000;
constexpr U32 kMaterialIndexMask = 0x0FFFFFFF;
constexpr U32 kMeshUsesDetailMap = 0x40000000;
constexpr U32 kMeshUsesLightMap = 0x08000000;
constexpr U32 kSkinPathSize = 256;
}  // namespace

const MatrixF* TSShapeInstance::ObjectInstance::getTransform() const {
  return nodeIndex < 0 || !smTransforms ? nullptr : smTransforms + nodeIndex;
}

// ---- construction ------------------------------------------------------------------------------

TSShapeInstance::TSShapeInstance(const Resource<TSShape>& shape, bool loadMaterials,
                                 SceneObject* owner) {
  mShapeResource = shape;
  construct(static_cast<TSShape*>(mShapeResource), loadMaterials, owner, nullptr);
}

TSShapeInstance::TSShapeInstance(TSShape* shape, bool loadMaterials, SceneObject* owner) {
  char name[32];
  dSprintf(name, sizeof(name), "fog_texture%d", gFogTextureCounter++);
  construct(shape, loadMaterials, owner, name);
}

void TSShapeInstance::construct(TSShape* shape, bool loadMaterials, SceneObject* owner,
                                const char* fogName) {
  mOwner = owner;
  // The 8 x 8 fog bitmap starts mid-grey and half transparent; the first fog set-up rewrites it
  // (the last fog colour and amount, 128, are values no set-up writes).
  mFogBitmap = new GBitmap(8, 8, false, GBitmap::RGBA);
  dMemset(mFogBitmap->getWritableBits(), 0x80, 8 * 8 * 4);
  mFogTexture = new TextureHandle;
  if (TextureManager::smTextureManagerActive)
    mFogTexture->set(fogName, static_cast<const GBitmap*>(mFogBitmap), false);
  for (F32& c : mLastFogColour)
    c = 128.0f;
  buildInstanceData(shape, loadMaterials, owner);
}

void TSShapeInstance::buildInstanceData(TSShape* shape, bool loadMaterials, SceneObject* owner) {
  mInstanceDataBuilt = false;
  mShape = shape;
  mOwner = owner;
  mDebrisRefCount = 0;
  mEnvironmentMapOn = false;
  mEnvironmentMapAlpha = 0;
  mAlphaIsReflectance = true;
  mStaticLightingState = 0;
  // The version of this shape's own file (not of whatever file was read last).
  mMaxEnvironmentMapDL = 1;
  if (shape && shape->readVersion >= 23)
    mMaxEnvironmentMapDL = shape->smallestVisibleDetail / 2;
  mTriggerStates = 0;
  mNodeCallback = nullptr;
  mNodeCallbackData = 0;
  mCurrentDetailLevel = 0;
  mCurrentIntraDetailLevel = 1.0f;
  mAlphaAlways = false;
  mAlphaAlwaysValue = 1.0f;
  mBalloonShape = false;
  mBalloonValue = 1.0f;
  mUseOverrideTexture = false;
  mMaterialList = nullptr;
  mOwnMaterialList = false;
  mDetailBudgetRecord = nullptr;
  mScaleCurrentlyAnimated = false;
  mMaxDetailMapDL = -1;
  mMaxLightMapDL = -1;
  if (!shape)
    return;

  if (loadMaterials)
    setMaterialList(shape->materialList);

  mNodeTransforms.setSize(shape->nodes.size());
  for (MatrixF& m : mNodeTransforms)
    m.identity();

  mMeshObjects.setSize(shape->objects.size());
  for (U32 i = 0; i < shape->objects.size(); i++) {
    const TSShape::Object& obj = shape->objects[i];
    MeshObjectInstance* mo = new (&mMeshObjects[i]) MeshObjectInstance;
    mo->nodeIndex = obj.nodeIndex;
    mo->object = &obj;
    const S32 n = obj.numMeshes > 0 ? obj.numMeshes : 0;
    mo->meshList.setSize(U32(n));
    for (S32 j = 0; j < n; j++) {
      TSMeshInstance* mi = new (&mo->meshList[U32(j)]) TSMeshInstance;
      mi->mesh = shape->meshes[U32(obj.startMeshIndex + j)];
    }
  }

  mDecalObjects.setSize(shape->decals.size());
  for (U32 i = 0; i < shape->decals.size(); i++) {
    const TSShape::Decal& dec = shape->decals[i];
    DecalObjectInstance* d = new (&mDecalObjects[i]) DecalObjectInstance;
    d->targetObject = &mMeshObjects[U32(dec.objectIndex)];
    d->nodeIndex = d->targetObject->nodeIndex;
    d->decalObject = &dec;
    if (dec.numMeshes != 0) {
      d->decalMeshes = &shape->meshes[U32(dec.startMeshIndex)];
      // A decal mesh without a target mesh cannot be drawn: its slot is cleared (once, by the
      // first instance). The mesh lives in the shape's block, so nothing is freed.
      for (S32 j = 0; j < dec.numMeshes; j++) {
        if (d->decalMeshes[j] && !d->targetObject->getMesh(j))
          d->decalMeshes[j] = nullptr;
        else if (TSDecalMesh* decal = d->getDecalMesh(j))
          decal->targetMesh = d->targetObject->getMesh(j);
      }
    }
    d->frame = shape->decalStates[i].frameIndex;
  }

  if (loadMaterials)
    for (U32 i = 0; i < shape->iflMaterials.size(); i++)
      mIflMaterialInstances.push_back(IflMaterialInstance{&shape->iflMaterials[i], -1});

  if (loadMaterials && mMaterialList) {
    markDetailMaps(0);
    markDetailMaps(1);
  }

  delete[] mDirtyFlags;
  const U32 subShapes = shape->subShapeFirstNode.size();
  mDirtyFlags = new U32[subShapes ? subShapes : 1];
  for (U32 i = 0; i < (subShapes ? subShapes : 1); i++)
    mDirtyFlags[i] = 0;
  mCurrentDetailLevel = 0;
  mGroundThread = nullptr;

  animateSubtrees(true);
  checkCollisionNames();
  mInstanceDataBuilt = true;

  if (loadMaterials) {
    mRenderStates.setSize(shape->details.size());
    for (TSShapeRenderState*& state : mRenderStates)
      state = nullptr;
    calculateRenderStates();
    // The billboards photograph this instance, so its render states must exist first.
    shape->setupBillboardDetails(this);
  }
  // Display lists need the device, which exists while the texture manager does.
  if (loadMaterials && mMaterialList && mMaterialList->size() > 0 && StringTable &&
      TextureManager::smTextureManagerActive)
    precompileDisplayLists(owner);
}

// Detail 0 walked once with the pre-compile flag, so that its display lists exist before the
// first frame.
void TSShapeInstance::precompileDisplayLists(SceneObject* owner) {
  resetRenderState();
  clearOverrideTexture();
  setEnvironmentMapOn(true, 1.0f);
  TSMesh::overrideFadeVal = 1.0f;
  setAlphaAlways(1.0f);
  setupFog(0.0f, ColorF{1.0f, 1.0f, 1.0f, 1.0f});
  animate();
  // With an owner the instance is lit once without lights (state 3). Without one the record's
  // static-lit switch is forced on for the duration, which setStatics then replaces with the
  // instance's own state (so the lists compiled here are the ones later draws share). A mesh
  // instance without a colour record never binds a colour array.
  const U8 savedStaticLit = smRenderData.staticLit;
  if (owner)
    setupStaticLighting(owner, true);
  else
    smRenderData.staticLit = 1;
  const Point3F unitScale(1.0f, 1.0f, 1.0f);
  setStatics(0, 0.0f, &unitScale);
  if (!mShape->details.empty() && mShape->details[0].subShape >= 0) {
    const TSShape::Detail& detail = mShape->details[0];
    const U32 ss = U32(detail.subShape);
    loadRenderState(0, 0.0f);
    const S32 first = mShape->subShapeFirstObject[ss];
    const S32 translucent = mShape->firstTranslucentObject[ss];
    const S32 start = smNoRenderNonTranslucent ? translucent : first;
    const S32 end = smNoRenderTranslucent ? translucent : first + mShape->subShapeNumObjects[ss];
    for (S32 i = start; i < end; i++)
      mMeshObjects[U32(i)].render(*this, detail.objectDetail, mMaterialList, true);
    resetRenderState();
  }
  if (owner)
    resetStaticLighting();
  else
    smRenderData.staticLit = savedStaticLit;
  clearStatics();
  smRenderData.objectScale = nullptr;
}

// Marks the meshes whose materials use a detail map (kind 0) or a light map (kind 1) and notes the
// highest detail level that has one.
void TSShapeInstance::markDetailMaps(S32 kind) {
  S32& last = kind == 0 ? mMaxDetailMapDL : mMaxLightMapDL;
  const U32 meshFlag = kind == 0 ? kMeshUsesDetailMap : kMeshUsesLightMap;
  last = -1;
  for (U32 dl = 0; dl < mShape->details.size(); dl++) {
    const TSShape::Detail& detail = mShape->details[dl];
    if (detail.subShape < 0)
      continue;
    const S32 first = mShape->subShapeFirstObject[U32(detail.subShape)];
    const S32 count = mShape->subShapeNumObjects[U32(detail.subShape)];
    for (S32 o = first; o < first + count; o++) {
      TSMesh* mesh = mMeshObjects[U32(o)].getMesh(detail.objectDetail);
      if (!mesh)
        continue;
      for (const TSDrawPrimitive& prim : mesh->drawPrims) {
        if (prim.materialWord & kNoMaterialBit)
          continue;
        const U32 mat = prim.materialWord & kMaterialIndexMask;
        if (mat >= mMaterialList->size())
          continue;
        const U32 map = kind == 0 ? mMaterialList->getDetailMapIndex(mat)
                                  : mMaterialList->getLightMapIndex(mat);
        if (map != U32(-1)) {
          mesh->setFlags(meshFlag);
          if (S32(dl) > last)
            last = S32(dl);
        }
      }
    }
  }
}

// Collision details ("Collision-1" .. "Collision-16") should hold only objects named Col... or
// LOSCol...; another name is reported and otherwise accepted.
void TSShapeInstance::checkCollisionNames() {
  for (S32 n = 1; n <= 16; n++) {
    char name[32];
    dSprintf(name, sizeof(name), "Collision-%d", n);
    const S32 dl = mShape->findDetail(name);
    if (dl < 0)
      continue;
    const TSShape::Detail& detail = mShape->details[U32(dl)];
    if (detail.subShape < 0)
      continue;
    const S32 first = mShape->subShapeFirstObject[U32(detail.subShape)];
    const S32 count = mShape->subShapeNumObjects[U32(detail.subShape)];
    for (S32 o = first; o < first + count; o++) {
      const TSShape::Object& obj = mShape->objects[U32(o)];
      if (obj.numMeshes <= detail.objectDetail)
        continue;
      const char* objName = mShape->getName(obj.nameIndex);
      if (!objName)
        objName = "";
      if (dStrnicmp(objName, "Col", 3) == 0 || dStrnicmp(objName, "LOSCol", 6) == 0)
        continue;
      const char* path = resourcePath();
      Con::errorf("%s.dts - Collision mesh names should start with Col or LOSCol, encountered "
                  "'%s' in detail level %d",
                  path ? path : "", objName, dl);
    }
  }
}

// ---- destruction -------------------------------------------------------------------------------

TSShapeInstance::~TSShapeInstance() {
  for (MeshObjectInstance& mo : mMeshObjects) {
    for (TSMeshInstance& mi : mo.meshList) {
      if (mi.skinBuffer)
        wiiFreeDeviceMem2(mi.skinBuffer);
      mi.~TSMeshInstance();
    }
    mo.~MeshObjectInstance();
  }
  mMeshObjects.clear();
  while (!mThreadList.empty())
    destroyThread(mThreadList.last());
  setMaterialList(nullptr);
  if (mFogTexture) {
    // A registered fog texture owns the bitmap; an empty handle leaves it to the instance.
    const bool registered = mFogTexture->isValid();
    delete mFogTexture;
    mFogTexture = nullptr;
    if (!registered)
      delete mFogBitmap;
  } else {
    delete mFogBitmap;
  }
  mFogBitmap = nullptr;
  delete[] mDirtyFlags;
  mDirtyFlags = nullptr;
  for (DecalObjectInstance& d : mDecalObjects)
    d.~DecalObjectInstance();
  if (smScratchOwner == this)
    smScratchOwner = nullptr;
}

// ---- materials ---------------------------------------------------------------------------------

void TSShapeInstance::setMaterialList(TSMaterialList* list) {
  for (MeshObjectInstance& mo : mMeshObjects)
    for (TSMeshInstance& mi : mo.meshList)
      if (mi.builtWith && mi.builtWith == mMaterialList)
        mi.builtWith = nullptr;
  if (mOwnMaterialList)
    delete mMaterialList;
  mMaterialList = list;
  mOwnMaterialList = false;
  mUseShapeMaterialList = mShape && list == mShape->materialList;
  if (list && StringTable) {
    if (mUseShapeMaterialList)
      mShape->readIflMaterials(resourcePath());
    list->setTextureType(4);
    list->setClamp(true);
    list->load(resourcePath());
    for (U32 i = 0; i < list->size(); i++) {
      const U32 flags = list->getFlags(i);
      if (flags & (TSMaterialList::MaterialAuxiliaryMap | TSMaterialList::MaterialNoEnvironmentMap))
        continue;
      if (list->getReflectanceMapIndex(i) != i) {
        mAlphaIsReflectance = false;
        break;
      }
    }
  }
  calculateRenderStates();
}

void TSShapeInstance::cloneMaterialList() {
  if (mOwnMaterialList)
    return;
  TSMaterialList* old = mMaterialList;
  mMaterialList = old ? new TSMaterialList(old) : new TSMaterialList;
  mOwnMaterialList = true;
  for (MeshObjectInstance& mo : mMeshObjects)
    for (TSMeshInstance& mi : mo.meshList)
      if (mi.builtWith && mi.builtWith == old)
        mi.builtWith = mMaterialList;
  calculateRenderStates();
}

bool TSShapeInstance::makeSkinPath(char* buffer, U32 size, const char* directory,
                                   const char* name, const char* oldSkin, const char* newSkin,
                                   bool* fits) {
  const char* found = nullptr;
  U32 oldLength = 0;
  if (oldSkin) {
    oldLength = dStrlen(oldSkin);
    for (const char* p = dStrstr(name, oldSkin); p; p = dStrstr(p + 1, oldSkin))
      if (p[oldLength] == '.') {
        found = p;
        break;
      }
  }
  const char* dir = directory ? directory : "";
  const char* slash = directory ? "/" : "";
  S32 length;
  if (found)
    length = dSprintf(buffer, size, "%s%s%.*s%s.%s", dir, slash, S32(found - name), name,
                      newSkin ? newSkin : "", found + oldLength + 1);
  else
    length = dSprintf(buffer, size, "%s%s%s", dir, slash, name);
  const bool ok = length >= 0 && U32(length) < size;
  if (!ok && size)
    buffer[0] = 0;
  if (fits)
    *fits = ok;
  return found != nullptr && ok;
}

void TSShapeInstance::reSkin(const StringHandle& newBase) {
  for (MeshObjectInstance& mo : mMeshObjects)
    for (TSMeshInstance& mi : mo.meshList)
      if (mi.builtWith && mi.builtWith == mMaterialList)
        mi.builtWith = nullptr;
  const char* newSkin = "base";
  if (newBase.isValidString()) {
    newSkin = gNetStringTable ? gNetStringTable->lookupString(newBase.getIndex()) : nullptr;
    if (!newSkin)
      return;
  }
  if (!mOwnMaterialList)
    cloneMaterialList();
  const char* directory = resourcePath();
  for (U32 i = 0; i < mMaterialList->size(); i++) {
    const char* name = mMaterialList->getMaterialName(i);
    if (!name)
      continue;
    char path[kSkinPathSize];
    bool fits = true;
    const bool found = makeSkinPath(path, sizeof(path), directory, name, "base", newSkin, &fits);
    if (!fits)
      continue;  // a path beyond the buffer: the material keeps its texture
    if (!found) {
      mMaterialList->getMaterial(i) = TextureHandle(path, 4, false);
      continue;
    }
    TextureHandle skinned(path, 4, false);
    if (skinned.getGLName() != 0) {
      mMaterialList->getMaterial(i) = skinned;
    } else {
      makeSkinPath(path, sizeof(path), directory, name, nullptr, nullptr, &fits);
      if (fits)
        mMaterialList->getMaterial(i) = TextureHandle(path, 4, false);
    }
    mUseShapeMaterialList = false;
  }
  calculateRenderStates();
}

void TSShapeInstance::setOverrideTexture(const TextureHandle& texture) {
  mOverrideTexture = texture;
  mUseOverrideTexture = true;
}

void TSShapeInstance::clearOverrideTexture() {
  mOverrideTexture = TextureHandle();
  mUseOverrideTexture = false;
}

void TSShapeInstance::setEnvironmentMap(const TextureHandle& texture) { mEnvironmentMap = texture; }

// ---- preferences and the scene's shape hooks ----------------------------------------------------

namespace {

// Objects that draw with the shape render state: shape-base objects, static shapes,
// projectiles, explosions and debris, by their type bits.
constexpr U32 kShapeDrawingTypes = 0x800 | 0x1000000 | 0x40000 | 0x80000 | 0x400000;
bool hookIsShapeObject(SceneObject* obj) {
  return obj && (obj->getTypeMask() & kShapeDrawingTypes) != 0;
}
// The detail pass runs when the detail manager exists (the shell's start-up makes it).
void hookBeginDetailPass() {
  if (DetailManager* detail = DetailManager::get())
    detail->begin();
}
void hookEndDetailPass() {
  if (DetailManager* detail = DetailManager::get())
    detail->end();
}
const ShapeHooks::Table kShapeHooks = {hookIsShapeObject, TSShapeInstance::resetRenderState,
                                       hookBeginDetailPass, hookEndDetailPass};

}  // namespace

void TSShapeInstance::init() {
  Con::addVariable("$pref::TS::detailAdjust", TypeF32, &smDetailAdjust);
  Con::addVariable("$pref::TS::skipLoadDLs", TypeS32, &TSShape::smNumSkipLoadDetails);
  Con::addVariable("$pref::TS::skipRenderDLs", TypeS32, &smNumSkipRenderDetails);
  Con::addVariable("$pref::TS::screenError", TypeF32, &smScreenError);
  Con::addVariable("$pref::TS::UseTriangles", TypeBool, &TSMesh::smUseTriangles);
  ShapeHooks::install(&kShapeHooks);
  smRenderData.fogMapTexture = 1;
  smRenderData.renderDecals = 1;
}

// The scratch arrays are emptied here, at program exit.
void TSShapeInstance::destroy() { freeScratch(); }
