// Scene states: render image lists, their sorting, the translucent BSP, drawing, projections and
// the visibility tests (sceneState.h). The fog part of a state is in sceneFog.cpp.
#include "scene/sceneState.h"

#include <math.h>

#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "scene/qvUtil.h"
#include "scene/sceneGraph.h"
#include "scene/sceneObject.h"
#include "scene/sceneHooks.h"
#include "scene/sceneSort_local.h"

namespace {

// The object of the last image drawn and whether it drew with the shape render state; reset at
// the start of each state's drawing.
SceneObject* g_pLastObj = nullptr;
bool g_lastWasShape = false;

F32 planeDistance(const PlaneF& plane, const Point3F& p) { return mDot(plane, p) + plane.d; }

// The world-space far corners of a frustum seen through a modelview: left-top, left-bottom,
// right-top, right-bottom.
void farCorners(const F64* frustum, F64 nearPlane, F64 farPlane, const MatrixF& modelview,
                Point3F* corners) {
  const F64 r = farPlane / nearPlane;
  const F32 f = F32(farPlane);
  corners[0].set(F32(frustum[0] * r), f, F32(frustum[3] * r));
  corners[1].set(F32(frustum[0] * r), f, F32(frustum[2] * r));
  corners[2].set(F32(frustum[1] * r), f, F32(frustum[3] * r));
  corners[3].set(F32(frustum[1] * r), f, F32(frustum[2] * r));
  MatrixF camToWorld = modelview;
  camToWorld.inverse();
  for (U32 i = 0; i < 4; i++) {
    Point3F world;
    camToWorld.mulP(corners[i], &world);
    corners[i] = world;
  }
}

// The image pool: pieces of csmPooledSize bytes handed out in address order from blocks of
// kPoolBlockImages, and all taken back at once when the last live piece is freed (the end of a
// frame: states own every image). A frame's images therefore lie in the order their objects were
// prepared, whatever order the sorted lists free them in. Blocks are kept for the whole run.
constexpr U32 kPoolBlockImages = 256;
// A block: this header, then its pieces. The chain hangs from a plain global pointer, so the
// blocks stay reachable for the whole run (nothing is destroyed at exit). A block starts on a
// cache line, so every piece (csmPooledSize a multiple of 64) starts 16 bytes into one: the
// image fields the state reads lie in the piece's first line (sceneState.h).
constexpr uintptr_t kCacheLine = 64;
static_assert(SceneRenderImage::csmPooledSize % kCacheLine == 0, "pieces keep their line offset");
struct ImageBlock {
  ImageBlock* next;
  U8 pad[8];  // pieces start 16 bytes into a line
};
ImageBlock* gFirstBlock = nullptr;
ImageBlock* gCurrentBlock = nullptr;  // null: start again at the first block
U32 gImagePiece = 0;                   // the next piece of the current block
U32 gLiveImages = 0;

ImageBlock* newImageBlock() {
  // The allocator aligns less than a line: the block is placed at the first line boundary of a
  // larger allocation (never freed, like every block).
  void* raw = ::operator new(sizeof(ImageBlock) +
                             SceneRenderImage::csmPooledSize * kPoolBlockImages + kCacheLine);
  const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + kCacheLine - 1) & ~(kCacheLine - 1);
  ImageBlock* block = reinterpret_cast<ImageBlock*>(at);
  block->next = nullptr;
  return block;
}

void* takeImagePiece() {
  if (!gCurrentBlock) {
    if (!gFirstBlock)
      gFirstBlock = newImageBlock();
    gCurrentBlock = gFirstBlock;
    gImagePiece = 0;
  } else if (gImagePiece == kPoolBlockImages) {
    if (!gCurrentBlock->next)
      gCurrentBlock->next = newImageBlock();
    gCurrentBlock = gCurrentBlock->next;
    gImagePiece = 0;
  }
  gLiveImages++;
  U8* pieces = reinterpret_cast<U8*>(gCurrentBlock + 1);
  return pieces + SceneRenderImage::csmPooledSize * gImagePiece++;
}

void giveImagePiece() {
  if (--gLiveImages == 0) {
    gCurrentBlock = nullptr;
    gImagePiece = 0;
  }
}

}  // namespace

void* SceneRenderImage::operator new(size_t size) {
  if (size > csmPooledSize)
    return ::operator new(size);
  return takeImagePiece();
}

void SceneRenderImage::operator delete(void* p, size_t size) {
  if (!p)
    return;
  if (size > csmPooledSize)
    ::operator delete(p);
  else
    giveImagePiece();
}

// ---- Life --------------------------------------------------------------------------------------

// The lists of the last root state, empty, with their storage. Root states are made and deleted
// one frame at a time; a root state made while another lives (a view drawn from inside a frame)
// finds the storage taken and starts from empty as before.
struct SceneState::ListStorage {
  Vector<RenderBSPNode> bsp;
  Vector<ZoneState> zones;
  Vector<SceneRenderImage*> images[5];
  Vector<SceneRenderImage*> overflow;
  Vector<SceneRenderImage*> leaf;
  Vector<SortEntry> sort;
  Vector<SortKeyEntry> keys;
  Vector<U32> walk;
  bool held = false;  // a root state has it
};

SceneState::ListStorage* SceneState::smListStorage = nullptr;

void SceneState::swapLists(ListStorage& storage) {
  mTranslucentBSP.swap(storage.bsp);
  mZoneStates.swap(storage.zones);
  Vector<SceneRenderImage*>* lists[5] = {&mRenderImages, &mTranslucentPlaneImages,
                                         &mTranslucentPointImages, &mTranslucentBeginImages,
                                         &mTranslucentEndImages};
  for (U32 i = 0; i < 5; i++)
    lists[i]->swap(storage.images[i]);
  mBSPOverflowImages.swap(storage.overflow);
  mLeafScratch.swap(storage.leaf);
  mSortScratch.swap(storage.sort);
  mKeyScratch.swap(storage.keys);
  mWalkScratch.swap(storage.walk);
}

SceneState::SceneState(SceneState* parent, U32 numZones, F64 left, F64 right, F64 bottom, F64 top,
                       F64 nearPlane, F64 farPlane, const RectI& viewport, const Point3F& camPos,
                       const MatrixF& modelview, F32 fogDistance, F32 visibleDistance,
                       const ColorF& fogColor, U32 numFogVolumes, const FogVolume* fogVolumes,
                       const TextureHandle& environmentMap, F32 visibleDistanceFactor)
    : mCamPosition(camPos), mNearPlane(nearPlane), mFarPlane(farPlane),
      mVisFactor(visibleDistanceFactor), mParent(parent), mFogColor(fogColor),
      mFogDistance(fogDistance), mVisibleDistance(visibleDistance), mNumFogVolumes(numFogVolumes),
      mFogVolumes(fogVolumes), mEnvironmentMap(environmentMap), mModelview(modelview) {
  mBaseZoneState.frustum[0] = left;
  mBaseZoneState.frustum[1] = right;
  mBaseZoneState.frustum[2] = bottom;
  mBaseZoneState.frustum[3] = top;
  mBaseZoneState.viewport = viewport;
  if (!parent) {
    // Made once and never freed, like the image pool: it lives for the whole run.
    if (!smListStorage)
      smListStorage = new ListStorage;
    if (!smListStorage->held) {
      swapLists(*smListStorage);
      smListStorage->held = true;
      mHoldsListStorage = true;
    }
  }
  mZoneStates.setSize(numZones);
  for (U32 i = 0; i < numZones; i++) {
    mZoneStates[i].render = false;
    mZoneStates[i].clipPlanesValid = false;
  }
  setupFog();
  mTranslucentBSP.reserve(64);
  mRenderImages.reserve(128);
  mTranslucentPlaneImages.reserve(128);
  mTranslucentPointImages.reserve(128);
  mTranslucentBeginImages.reserve(32);
  mTranslucentEndImages.reserve(32);
  mTranslucentBSP.push_back(RenderBSPNode{PlaneF(0, 0, 1, 0), nullptr, csmNoNode, csmNoNode,
                                          nullptr});
}

SceneState::~SceneState() {
  for (SceneState* sub : mSubsidiaries)
    delete sub;
  Vector<SceneRenderImage*>* lists[5] = {&mRenderImages, &mTranslucentPlaneImages,
                                         &mTranslucentPointImages, &mTranslucentEndImages,
                                         &mTranslucentBeginImages};
  for (Vector<SceneRenderImage*>* list : lists)
    for (SceneRenderImage* image : *list)
      delete image;
  if (mHoldsListStorage) {
    mTranslucentBSP.clear();
    mZoneStates.clear();
    for (Vector<SceneRenderImage*>* list : lists)
      list->clear();
    mBSPOverflowImages.clear();
    mLeafScratch.clear();
    mSortScratch.clear();
    mKeyScratch.clear();
    mWalkScratch.clear();
    swapLists(*smListStorage);
    smListStorage->held = false;
  }
}

// ---- Preparation -------------------------------------------------------------------------------

void SceneState::insertRenderImage(SceneRenderImage* image) {
  if (!image->isTranslucent) {
    mRenderImages.push_back(image);
    return;
  }
  switch (image->sortType) {
    case SceneRenderImage::Plane: mTranslucentPlaneImages.push_back(image); break;
    case SceneRenderImage::Point: mTranslucentPointImages.push_back(image); break;
    case SceneRenderImage::BeginSort: mTranslucentBeginImages.push_back(image); break;
    default: mTranslucentEndImages.push_back(image); break;
  }
}

void SceneState::insertTransformPortal(SceneObject* owner, U32 portalIndex, U32 globalZone,
                                       const Point3F& traverseStart, bool flipCull) {
  mTransformPortals.push_back(
      TransformPortal{owner, portalIndex, globalZone, traverseStart, flipCull});
}

void SceneState::setupClipPlanes(ZoneState& zone) {
  Point3F corners[4];
  farCorners(zone.frustum, mNearPlane, mFarPlane, mModelview, corners);
  qvOrientClipPlanes(zone.clipPlanes, mCamPosition, corners[0], corners[1], corners[2],
                     corners[3]);
  zone.clipPlanesValid = true;
}

bool SceneState::isObjectRendered(const SceneObject* obj) {
  // The oriented box is built once, on the first rendered zone.
  bool boxReady = false;
  QVOrientedBox box;
  for (const SceneObjectRef* ref = obj->getZoneRefHead(); ref; ref = ref->nextInObj) {
    if (ref->zone >= mZoneStates.size())
      continue;
    ZoneState& zs = mZoneStates[ref->zone];
    if (!zs.render)
      continue;
    if (!zs.clipPlanesValid)
      setupClipPlanes(zs);
    if (obj->isGlobalBounds())
      return true;
    if (!boxReady) {
      box = qvOrientedBox(obj->getObjBox(), obj->getScale(), obj->getRenderTransform());
      boxReady = true;
    }
    if (!qvBoxOutsideClipPlanes(box, zs.clipPlanes))
      return true;
  }
  return false;
}

void SceneState::insertShapeImage(SceneObject* obj, bool translucent, U32 textureSortKey) {
  SceneRenderImage* image = new SceneRenderImage;
  image->obj = obj;
  image->isTranslucent = translucent;
  image->sortType = translucent ? SceneRenderImage::Point : SceneRenderImage::Normal;
  image->textureSortKey = textureSortKey;
  if (translucent)
    setImageRefPoint(obj, image);
  insertRenderImage(image);
}

void SceneState::setImageRefPoint(SceneObject* obj, SceneRenderImage* image) const {
  Point3F p;
  obj->getRenderWorldTransform().mulP(mCamPosition, &p);
  const Point3F& scale = obj->getScale();
  p.set(p.x / scale.x, p.y / scale.y, p.z / scale.z);
  const Box3F& box = obj->getObjBox();
  p.x = p.x <= box.min.x ? box.min.x : (p.x > box.max.x ? box.max.x : p.x);
  p.y = p.y <= box.min.y ? box.min.y : (p.y > box.max.y ? box.max.y : p.y);
  p.z = p.z <= box.min.z ? box.min.z : (p.z > box.max.z ? box.max.z : p.z);
  p.set(p.x * scale.x, p.y * scale.y, p.z * scale.z);
  obj->getRenderTransform().mulP(p, &image->poly[0]);
}

// ---- Projections -------------------------------------------------------------------------------

void SceneState::setupProjection(const F64* frustum, const RectI& viewport) {
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  dglSetFrustum(frustum[0], frustum[1], frustum[2], frustum[3], mNearPlane, mFarPlane,
                dglIsOrtho());
  dglSetViewport(viewport);
  wiiglMatrixMode(GL_MODELVIEW);
}

void SceneState::setupZoneProjection(U32 zone) {
  if (zone >= mZoneStates.size()) {
    setupBaseProjection();
    return;
  }
  setupProjection(mZoneStates[zone].frustum, mZoneStates[zone].viewport);
}

void SceneState::setupBaseProjection() {
  setupProjection(mBaseZoneState.frustum, mBaseZoneState.viewport);
}

void SceneState::setupObjectProjection(const SceneObject* obj) {
  F64 frustum[4] = {1e10, -1e10, 1e10, -1e10};
  RectI viewport;
  bool any = false;
  for (const SceneObjectRef* ref = obj->getZoneRefHead(); ref; ref = ref->nextInObj) {
    if (ref->zone >= mZoneStates.size() || !mZoneStates[ref->zone].render)
      continue;
    const ZoneState& zs = mZoneStates[ref->zone];
    frustum[0] = zs.frustum[0] < frustum[0] ? zs.frustum[0] : frustum[0];
    frustum[1] = zs.frustum[1] > frustum[1] ? zs.frustum[1] : frustum[1];
    frustum[2] = zs.frustum[2] < frustum[2] ? zs.frustum[2] : frustum[2];
    frustum[3] = zs.frustum[3] > frustum[3] ? zs.frustum[3] : frustum[3];
    if (!any) {
      viewport = zs.viewport;
    } else {
      const S32 x0 = getMin(viewport.point.x, zs.viewport.point.x);
      const S32 y0 = getMin(viewport.point.y, zs.viewport.point.y);
      const S32 x1 = getMax(viewport.point.x + viewport.extent.x,
                            zs.viewport.point.x + zs.viewport.extent.x);
      const S32 y1 = getMax(viewport.point.y + viewport.extent.y,
                            zs.viewport.point.y + zs.viewport.extent.y);
      viewport = RectI(x0, y0, x1 - x0, y1 - y0);
    }
    any = true;
  }
  // No rendered zone: the frustum would still hold its start extremes; the view's own
  // projection is the one that makes sense.
  if (!any) {
    setupBaseProjection();
    return;
  }
  setupProjection(frustum, viewport);
}

// ---- Sorting and the translucent BSP -----------------------------------------------------------

void SceneState::sortRenderImages() {
  sceneSort::sortImages(mRenderImages, sceneSort::ByOpaque, mSortScratch, mKeyScratch);
  sceneSort::sortImages(mTranslucentPointImages, sceneSort::ByPoint, mSortScratch, mKeyScratch);
  sceneSort::sortImages(mTranslucentPlaneImages, sceneSort::ByPlane, mSortScratch, mKeyScratch);
}

U16 SceneState::newLeaf() {
  if (mTranslucentBSP.size() >= csmMaxBSPNodes)
    return csmNoNode;
  mTranslucentBSP.push_back(RenderBSPNode{PlaneF(0, 0, 1, 0), nullptr, csmNoNode, csmNoNode,
                                          nullptr});
  return U16(mTranslucentBSP.size() - 1);
}

// Walks the image down from `start` with an explicit work list (the tree is as deep as there are
// plane images). A straddler goes down both sides and is drawn on the side of the non-negative
// corner sum; the other side is still split by its plane.
// Work entries are node << 1 | flag (the rendered flag here, the second visit in renderNode).
void SceneState::insertIntoNode(U32 start, SceneRenderImage* image) {
  struct Work {
    U32 node;
    bool rendered;
  };
  Vector<U32>& work = mWalkScratch;
  work.clear();
  auto push = [&work](U32 node, bool flag) { work.push_back(node << 1 | (flag ? 1u : 0u)); };
  push(start, true);
  bool placed = false;
  while (!work.empty()) {
    const Work w = {work.last() >> 1, (work.last() & 1u) != 0};
    work.pop_back();
    RenderBSPNode* node = &mTranslucentBSP[w.node];
    if (node->frontIndex == csmNoNode) {
      if (mTranslucentBSP.size() + 2 > csmMaxBSPNodes)
        continue;  // no room to split: drawn with the late images if it was to be drawn here
      const U16 front = newLeaf();
      const U16 back = newLeaf();
      node = &mTranslucentBSP[w.node];  // the array may have moved
      node->plane = image->plane;
      node->frontIndex = front;
      node->backIndex = back;
      if (w.rendered) {
        node->planeImage = image;
        placed = true;
      }
      continue;
    }
    U32 inFront = 0;
    F32 sum = 0.0f;
    for (const Point3F& corner : image->poly) {
      const F32 d = planeDistance(node->plane, corner);
      sum += d;
      if (d >= 0.0f)
        inFront++;
    }
    if (inFront == 4) {
      push(node->frontIndex, w.rendered);
    } else if (inFront == 0) {
      push(node->backIndex, w.rendered);
    } else {
      // Popped last first: the front side is handled before the back side.
      const bool drawFront = sum >= 0.0f;
      const U32 front = node->frontIndex, back = node->backIndex;
      push(back, w.rendered && !drawFront);
      push(front, w.rendered && drawFront);
    }
  }
  if (!placed)
    mBSPOverflowImages.push_back(image);
}

void SceneState::buildTranslucentBSP() {
  for (SceneRenderImage* image : mTranslucentPlaneImages)
    insertIntoNode(0, image);
  for (SceneRenderImage* image : mTranslucentPointImages) {
    U32 node = 0;
    while (mTranslucentBSP[node].frontIndex != csmNoNode) {
      const RenderBSPNode& n = mTranslucentBSP[node];
      node = planeDistance(n.plane, image->poly[0]) >= 0.0f ? n.frontIndex : n.backIndex;
    }
    image->pNext = mTranslucentBSP[node].pointImages;
    mTranslucentBSP[node].pointImages = image;
  }
}

// Painter's order, far side first, with an explicit stack: phase 0 enters a node, phase 1 draws
// its plane image and goes on to its near side.
void SceneState::renderNode(U32 root) {
  struct Visit {
    U32 node;
    bool second;
  };
  Vector<U32>& stack = mWalkScratch;
  stack.clear();
  auto push = [&stack](U32 node, bool second) {
    stack.push_back(node << 1 | (second ? 1u : 0u));
  };
  push(root, false);
  while (!stack.empty()) {
    const Visit v = {stack.last() >> 1, (stack.last() & 1u) != 0};
    stack.pop_back();
    const RenderBSPNode& node = mTranslucentBSP[v.node];
    if (node.frontIndex == csmNoNode) {
      mLeafScratch.clear();
      for (SceneRenderImage* image = node.pointImages; image; image = image->pNext) {
        image->pointDist = (image->poly[0] - mCamPosition).lenSquared();
        mLeafScratch.push_back(image);
      }
      sceneSort::sortImages(mLeafScratch, sceneSort::ByLeafPoint, mSortScratch, mKeyScratch);
      for (SceneRenderImage* image : mLeafScratch)
        renderImage(image);
      continue;
    }
    const bool cameraInFront = planeDistance(node.plane, mCamPosition) >= 0.0f;
    const U32 farSide = cameraInFront ? node.backIndex : node.frontIndex;
    const U32 nearSide = cameraInFront ? node.frontIndex : node.backIndex;
    if (!v.second) {
      push(v.node, true);
      push(farSide, false);
    } else {
      if (node.planeImage)
        renderImage(node.planeImage);
      push(nearSide, false);
    }
  }
}

// ---- Drawing -----------------------------------------------------------------------------------

void SceneState::renderImage(SceneRenderImage* image) {
  const bool isShape = ShapeHooks::isShapeObject(image->obj);
  if (g_pLastObj && g_lastWasShape && !isShape)
    ShapeHooks::resetRenderState();
  image->obj->renderObject(this, image);
  g_pLastObj = image->obj;
  g_lastWasShape = isShape;
}

void SceneState::renderCurrentImages() {
  sortRenderImages();
  buildTranslucentBSP();

  if (mPortalOwner) {
    PlaneF plane;
    mPortalOwner->getWSPortalPlane(mPortalIndex, &plane);
    if (mFlipCull) {
      plane.x = -plane.x;
      plane.y = -plane.y;
      plane.z = -plane.z;
      plane.d = -plane.d;
    }
    const F64 equation[4] = {plane.x, plane.y, plane.z, plane.d};
    wiiglClipPlane(GL_CLIP_PLANE0, equation);
    wiiglEnable(GL_CLIP_PLANE0);
  }

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglLoadMatrix(&mModelview);

  g_pLastObj = nullptr;
  g_lastWasShape = false;
  // The objects lie all over memory: the next ones are fetched while one draws.
  const U32 opaque = mRenderImages.size();
  for (U32 i = 0; i < opaque; i++) {
    if (i + 4 < opaque)
      __builtin_prefetch(mRenderImages[i + 4]->obj);
    renderImage(mRenderImages[i]);
  }
  for (SceneRenderImage* image : mTranslucentBeginImages)
    renderImage(image);
  renderNode(0);
  for (SceneRenderImage* image : mTranslucentEndImages)
    renderImage(image);
  for (SceneRenderImage* image : mBSPOverflowImages)
    renderImage(image);
  if (g_pLastObj && g_lastWasShape)
    ShapeHooks::resetRenderState();

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  if (mPortalOwner)
    wiiglDisable(GL_CLIP_PLANE0);
}

void SceneGraph::traverseSceneTree(SceneState* state) {
  for (SceneState* sub : state->getSubStates())
    traverseSceneTree(sub);
  SceneState* parent = state->getParent();
  if (!parent) {
    state->renderCurrentImages();
    return;
  }
  RectI viewport;
  dglGetViewport(&viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  SceneObject* owner = state->getPortalOwner();
  if (owner)
    owner->openPortal(state->getPortalIndex(), state, parent);
  if (state->isFlipCull())
    wiiglCullFace(GL_FRONT);
  state->renderCurrentImages();
  if (state->isFlipCull())
    wiiglCullFace(GL_BACK);
  if (owner)
    owner->closePortal(state->getPortalIndex(), state, parent);
  dglSetViewport(viewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
}

ObjectSpaceDraw::ObjectSpaceDraw(SceneState* state, const SceneObject* obj) {
  dglGetViewport(&mViewport);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  state->setupObjectProjection(obj);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&obj->getTransform());
  const Point3F& scale = obj->getScale();
  wiiglScalef(scale.x, scale.y, scale.z);
}

ObjectSpaceDraw::~ObjectSpaceDraw() {
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(mViewport);
}
