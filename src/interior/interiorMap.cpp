// InteriorMap and InteriorMapConvex (interiorMap.h): adding, textures and texture planes, the
// ghost update, drawing, ray casts and collision convexes.
#include "interior/interiorMap.h"

#include <string.h>

#include "collision/abstractPolyList.h"
#include "collision/convexBrush.h"
#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mRandom.h"
#include "net/netConnection.h"
#include "platform/consoleLink.h"
#include "platform/fileStream.h"
#include "platform/platform.h"
#include "scene/sceneContainer.h"
#include "scene/sceneState.h"

// Places the brushes of a shared map resource in the world as one network object. onAdd loads the
// resource, then the textures, then converts the texture planes with the texture sizes, and from
// the brushes builds the object box; each step needs the one before. Drawing, ray casts and convex
// queries all walk the resource's brush list afterwards and do nothing when there is no resource.
// Convex queries hand out one proxy per brush, which refers back to its brush by list position.
// Since the resource is shared between objects, its one-time changes are guarded by a flag kept in
// the resource itself.
IMPLEMENT_CO_NETOBJECT_V1(InteriorMap);

namespace {

// Textures of the faces: the general kind (mip chain, reduction, held), not clamped.
constexpr TextureHandleType kMapTextureKind = 4;
// Size taken for a texture that could not be loaded, in texels.
constexpr F32 kMissingTextureSize = 16.0f;
// Seed of the global generator for every draw, so that whatever draws after the brushes sees the
// same numbers each frame.
constexpr U32 kRenderSeed = 1978;
// The texture index of faces made by splitting a brush: no texture, never drawn.
constexpr U32 kSplitFace = U32(-2);

// Shared filter of render and buildConvex. castRay does not use it, so a ray can also hit portals
// and triggers.
bool drawnOrSolid(const ConvexBrush* brush) {
  return brush->mType != InteriorMapResource::Portal &&
         brush->mType != InteriorMapResource::Trigger;
}

}  // namespace

// ---- the convex --------------------------------------------------------------------------------

Box3F InteriorMapConvex::getBoundingBox() const {
  return getBoundingBox(mObject->getTransform(), mObject->getScale());
}

Box3F InteriorMapConvex::getBoundingBox(const MatrixF& mat, const Point3F& scale) const {
  // Works on a copy, as box must stay in unscaled object space. The scale goes first and the
  // matrix second, the same order in which vertices are transformed when drawing.
  Box3F scaled = box;
  scaled.min.convolve(scale);
  scaled.max.convolve(scale);
  mat.mul(scaled);
  return scaled;
}

Point3F InteriorMapConvex::support(const Point3F&) const { return Point3F(0, 0, 0); }

// Leaves the feature as it was passed in: no vertices, edges or faces are added.
void InteriorMapConvex::getFeatures(const MatrixF&, const Point3F&, ConvexFeature*) {}

void InteriorMapConvex::getPolyList(AbstractPolyList* list) {
  // Transform and object are set before the brush adds its faces, since the brush itself knows
  // nothing of where the map is placed.
  list->setTransform(&mObject->getTransform(), mObject->getScale());
  list->setObject(mObject);
  InteriorMapResource* res = pOwner->getResource();
  // The index is a position in the shared brush list, which removeBrush can shorten, so it is
  // checked on each call.
  if (res && brushIndex < res->mBrushes.size())
    res->mBrushes[brushIndex]->getPolyList(list);
}

void InteriorMapConvex::addEdge(U32 a, U32 b, U32 base, ConvexFeature* cf) {
  // The smaller vertex comes first, so that an edge shared by two faces compares equal whichever
  // way each face runs. With base 10, both (5, 2) and (2, 5) give the edge (12, 15).
  const S32 lo = S32(base + getMin(a, b)), hi = S32(base + getMax(a, b));
  for (U32 i = base; i < cf->mEdgeList.size(); i++)
    if (cf->mEdgeList[i].vertex[0] == lo && cf->mEdgeList[i].vertex[1] == hi)
      return;
  ConvexFeature::Edge edge;
  edge.vertex[0] = lo;
  edge.vertex[1] = hi;
  cf->mEdgeList.push_back(edge);
}

// ---- the object --------------------------------------------------------------------------------

InteriorMap::InteriorMap()
    : mFileName(StringTable->insert("")),
      mFilePath(StringTable->insert("")),
      mTexPath(StringTable->insert("")),
      mConvexList(new Convex) {
  mTypeMask |= U32(StaticObjectType) | U32(InteriorMapObjectType) | U32(StaticRenderedObjectType);
  mNetworkFlags |= GhostableFlag;
  mObjBox = Box3F(Point3F(0, 0, 0), Point3F(0, 0, 0), true);
}

InteriorMap::~InteriorMap() {
  // The convex list, texture array and white texture belong to this object and are deleted. The
  // resource may be in use by other objects, so only the hold on it is given up.
  delete mConvexList;
  mConvexList = nullptr;
  delete[] mTextures;
  delete mWhiteTexture;
  mInteriorRes.unlock();
}

void InteriorMap::initPersistFields() {
  Parent::initPersistFields();
  addField("File", TypeFilename, Offset(mFileName, InteriorMap));
}

// Splits the directory from the file name, keeping its separator: "data/maps/a.map" gives
// "data/maps/". A backslash is looked for only if the name has no forward slash.
bool InteriorMap::setPath(const char* file) {
  mFileName = StringTable->insert(file ? file : "");
  const char* slash = strrchr(mFileName, '/');
  if (!slash)
    slash = strrchr(mFileName, '\\');
  char path[1024];
  if (slash) {
    // The length counts the separator and is capped at 1023, which leaves room for the terminator.
    const size_t n = getMin(size_t(slash - mFileName) + 1, sizeof(path) - 1);
    memcpy(path, mFileName, n);
    path[n] = '\0';
  } else {
    // The working directory is "/" on the disc: no second separator after it.
    const char* cwd = Platform::getWorkingDirectory();
    const size_t len = strlen(cwd);
    dSprintf(path, sizeof(path), "%s%s", cwd, len && cwd[len - 1] == '/' ? "" : "/");
  }
  mFilePath = StringTable->insert(path, true);
  // Filled only while empty, so a later call with another file changes mFilePath but not the
  // directory textures are read from.
  if (!mTexPath[0])
    mTexPath = mFilePath;
  return true;
}

bool InteriorMap::loadTextures() {
  // The array itself marks the work as done. Even a resource without materials gets a zero-length
  // array, so a second call returns here.
  if (mTextures)
    return true;
  InteriorMapResource* res = mInteriorRes;
  const U32 count = res ? res->mMaterials.size() : 0;
  mTextures = new TextureHandle[count];
  mTextureCount = count;
  char name[8192];
  for (U32 i = 0; i < count; i++) {
    // mTexPath already ends in a separator when it comes from setPath, so the two parts are joined
    // without one.
    dSprintf(name, sizeof(name), "%s%s", mTexPath, res->mMaterials[i]);
    mTextures[i].set(name, kMapTextureKind, false);
  }
  return true;
}

bool InteriorMap::calcTexgenDiv() {
  InteriorMapResource* res = mInteriorRes;
  if (!res)
    return false;
  // Another object has already converted this shared resource. Dividing a second time would shrink
  // the texture coordinates again, so this counts as success and changes nothing.
  if (res->mTexGensDivided)
    return true;
  if (res->mMapType != InteriorMapResource::Quake && res->mMapType != InteriorMapResource::Valve220)
    return false;

  for (U32 i = 0; i < res->mMaterials.size(); i++) {
    F32 w = kMissingTextureSize, h = kMissingTextureSize;
    const TextureHandle* t = i < mTextureCount ? &mTextures[i] : nullptr;
    if (t && t->getWidth() != 0) {
      w = F32(t->getWidth());
      h = F32(t->getHeight());
    }
    // Faces are matched by material index, so each face is divided once, by the size of its own
    // texture. Split faces match no material and keep their planes here.
    for (ConvexBrush* brush : res->mBrushes)
      for (U32 f = 0; f < brush->mFaces.mPolyList.size(); f++) {
        if (brush->mFaces.mPolyList[f].material != i)
          continue;
        ConvexBrush::TexInfo& info = brush->mTexInfos[f];
        info.texDiv[0] = w;
        info.texDiv[1] = h;
        // The base class operator divides only the x, y, z axis, so the offset d is divided
        // separately. An offset of 32 texels becomes 0.25 with a texture 128 wide, or 2 with the
        // size of 16 taken for a missing one.
        info.texGens[0].Point3F::operator/=(w);
        info.texGens[0].d /= w;
        info.texGens[1].Point3F::operator/=(h);
        info.texGens[1].d /= h;
      }
  }
  for (ConvexBrush* brush : res->mBrushes)
    for (ConvexBrush::TexInfo& info : brush->mTexInfos) {
      // The geometry was scaled down, so the axes grow by the same factor to keep the texture in
      // place; d is not multiplied by a position and stays. With scale 32, a point at 64 moves to
      // 2 and an axis of 1/128 becomes 1/4: both give 0.5.
      info.texGens[0].Point3F::operator*=(res->mGeometryScale);
      info.texGens[1].Point3F::operator*=(res->mGeometryScale);
    }
  return true;
}

bool InteriorMap::onAdd() {
  if (!Parent::onAdd())
    return false;
  setPath(mFileName);

  // The name may come from a server: only paths inside the disc are looked up.
  mInteriorRes.unlock();
  if (ResourceManager && Platform::isRelativeDiscPath(mFileName))
    mInteriorRes = ResourceManager->load(mFileName, true);
  if (!mInteriorRes) {
    Con::errorf("Unable to load interior: %s", mFileName);
    NetConnection::setLastError("Unable to load interior: %s", mFileName);
    return false;
  }
  mLoaded = true;

  InteriorMapResource* res = mInteriorRes;
  // The flag is still clear only for the first object to add this resource. This test must come
  // before calcTexgenDiv sets it, or the brushes would never be scaled.
  if (res->mGeometryScale != 1.0f && !res->mTexGensDivided)
    for (ConvexBrush* brush : res->mBrushes)
      brush->setScale(res->mGeometryScale);

  // Must precede calcTexgenDiv, which reads the texture sizes and would otherwise take the missing
  // size for every material.
  loadTextures();
  res->mTexGensDivided = calcTexgenDiv();

  // Starts inside out, so that the first corner replaces both limits. Brushes whose status is not
  // Good do not contribute.
  Box3F box(Point3F(1e10f, 1e10f, 1e10f), Point3F(-1e10f, -1e10f, -1e10f), true);
  for (const ConvexBrush* brush : res->mBrushes) {
    if (brush->mStatus != ConvexBrush::Good)
      continue;
    Point3F corners[2];
    brush->mTransform.mulP(brush->mBounds.min, &corners[0]);
    brush->mTransform.mulP(brush->mBounds.max, &corners[1]);
    for (Point3F& p : corners) {
      p.convolveInverse(brush->mScale);
      box.min.setMin(p);
      box.max.setMax(p);
    }
  }
  mObjBox = box;

  if (!mWhiteTexture)
    mWhiteTexture = new TextureHandle("common/lighting/whiteAlpha255", kMapTextureKind);

  // Comes after mObjBox is set, as the world box is derived from it, and before the object enters
  // the scene.
  resetWorldBox();
  setRenderTransform(mObjToWorld);
  addToScene();
  return true;
}

void InteriorMap::onRemove() {
  // The proxies registered in this list point back here through mObject and pOwner, so they go
  // before the object leaves the scene.
  mConvexList->nukeList();
  removeFromScene();
  Parent::onRemove();
}

void InteriorMap::inspectPostApply() {
  Parent::inspectPostApply();
  // Marks transform, scale and file name for sending again, as one group.
  setMaskBits(PlacementMask);
}

U32 InteriorMap::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // unpackUpdate must read the same fields in the same order and widths. A clear flag means that
  // nothing of its group follows.
  if (stream->writeFlag(mask & PlacementMask)) {
    stream->writeAffineTransform(mObjToWorld);
    stream->write(mObjScale.x);
    stream->write(mObjScale.y);
    stream->write(mObjScale.z);
    stream->writeString(mFileName, 255);
  }
  if (stream->writeFlag(mask & RenderModeMask))
    stream->write(mRenderMode);
  return retMask;
}

void InteriorMap::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    stream->readAffineTransform(&mat);
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    setTransform(mat);
    setScale(scale);
    resetWorldBox();
    setRenderTransform(mObjToWorld);
    // Only stores the name; looking up and loading the file is left to onAdd.
    mFileName = stream->readSTString();
  }
  if (stream->readFlag())
    stream->read(&mRenderMode);
}

// ---- drawing -----------------------------------------------------------------------------------

bool InteriorMap::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  prepSingleRenderImage(state, stateKey, SceneRenderImage::Normal, false);
  return false;
}

void InteriorMap::renderObject(SceneState* state, SceneRenderImage*) {
  const F32 white[4] = {1, 1, 1, 1};
  wiiglMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  // Unlit, the textures modulate the current colour, which the objects drawn before may have
  // left at anything (black in a plain scene): the faces show their textures as they are.
  wiiglColor4f(1, 1, 1, 1);

  // setupBaseProjection changes the projection, so matrix and viewport are saved here and put back
  // at the end for the objects drawn next.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  RectI viewport;
  dglGetViewport(&viewport);
  state->setupBaseProjection();

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&mObjToWorld);
  // Issued after the object's matrix, so vertices are scaled first and then rotated and moved.
  wiiglScalef(mObjScale.x, mObjScale.y, mObjScale.z);
  render();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPopMatrix();

  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  // Leaves modelview as the current matrix mode, whatever was popped last.
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

bool InteriorMap::render() {
  gRandGen.setSeed(S32(kRenderSeed));
  InteriorMapResource* res = mInteriorRes;
  if (!res)
    return true;
  const U32 whiteName = mWhiteTexture ? mWhiteTexture->getGLName() : 0;

  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, whiteName);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Material index of the bound texture, to skip repeated binds. It is -1 once the white texture
  // stands in for a missing one, and starts at -2, which no face reaching the test can have,
  // because split faces are skipped first.
  S32 bound = -2;
  for (ConvexBrush* brush : res->mBrushes) {
    if (!drawnOrSolid(brush))
      continue;
    wiiglPushMatrix();
    // Multiplied onto the object's matrix, so the push and pop around each brush keep its
    // transform from reaching the next.
    dglMultMatrix(&brush->mTransform);
    for (U32 f = 0; f < brush->mFaces.mPolyList.size(); f++) {
      const U32 index = brush->mFaces.mPolyList[f].material;
      if (index == kSplitFace)
        continue;
      if (S32(index) != bound) {
        const TextureHandle* t = index < mTextureCount ? &mTextures[index] : nullptr;
        if (t && t->getWidth() != 0) {
          wiiglBindTexture(GL_TEXTURE_2D, t->getGLName());
          bound = S32(index);
        } else {
          wiiglBindTexture(GL_TEXTURE_2D, whiteName);
          bound = -1;
        }
      }
      brush->renderFace(f, false);
    }
    wiiglPopMatrix();
  }

  // Unit 1 is reset before unit 0, so that unit 0 is the active one on return. Both are left with
  // texturing off and in replace mode.
  wiiglActiveTextureARB(GL_TEXTURE0_ARB + 1);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglActiveTextureARB(GL_TEXTURE0_ARB);
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglDisable(GL_TEXTURE_2D);
  return true;
}

// ---- collision ---------------------------------------------------------------------------------

bool InteriorMap::castRay(const Point3F& start, const Point3F& end, RayInfo* info) {
  InteriorMapResource* res = mInteriorRes;
  if (!res)
    return false;
  // Keeps the nearest hit: with hits at 0.6 and 0.25 the second wins. As 1 is the starting value
  // and the test is strict, a hit exactly at the end of the ray does not count.
  F32 best = 1.0f;
  Point3F normal(0, 0, 1);
  for (ConvexBrush* brush : res->mBrushes) {
    RayInfo hit;
    if (brush->castRay(start, end, &hit) && hit.t < best) {
      best = hit.t;
      normal = hit.normal;
    }
  }
  if (!(best >= 0.0f && best < 1.0f))
    return false;
  info->t = best;
  info->normal = normal;
  // Interpolated along the ray: from z = 10 to z = 0, a hit at 0.25 lies at z = 7.5. Start, end
  // and point share the same space.
  info->point = start + (end - start) * best;
  info->material = U32(-1);
  info->object = this;
  return true;
}

void InteriorMap::buildConvex(const Box3F& box, Convex* convex) {
  InteriorMapResource* res = mInteriorRes;
  if (!res)
    return;
  // Brush bounds are in unscaled object space, so the world box goes through the inverse matrix
  // and is then divided by the scale. With scale 2, a limit of 10 becomes 5.
  Box3F local = box;
  mWorldToObj.mul(local);
  local.min.convolveInverse(mObjScale);
  local.max.convolveInverse(mObjScale);

  mConvexList->collectGarbage();
  CollisionWorkingList& wl = convex->getWorkingList();
  for (U32 i = 0; i < res->mBrushes.size(); i++) {
    const ConvexBrush* brush = res->mBrushes[i];
    if (!drawnOrSolid(brush) || !brush->mBounds.isOverlapped(local))
      continue;
    bool found = false;
    // The working list is a ring with wl as its head, so reaching wl again ends the search. A
    // brush already listed is not added twice.
    for (CollisionWorkingList* itr = wl.wLink.mNext; itr != &wl && !found;
         itr = itr->wLink.mNext) {
      const Convex* c = itr->mConvex;
      // The type is tested first, because the casts are valid only for convexes of this class.
      // Owner and index together identify the brush, as other maps use the same indices.
      found = c->getType() == InteriorMapConvexType &&
              static_cast<const InteriorMapConvex*>(c)->pOwner == this &&
              static_cast<const InteriorMapConvex*>(c)->brushIndex == i;
    }
    if (found)
      continue;
    InteriorMapConvex* cp = new InteriorMapConvex;
    cp->mObject = this;
    cp->pOwner = this;
    cp->brushIndex = i;
    cp->box = brush->mBounds;
    // Registered with this object's list, which onRemove clears, as well as added to the caller's
    // working list.
    mConvexList->registerObject(cp);
    convex->addToWorkingList(cp);
  }
}

// ---- tool queries ------------------------------------------------------------------------------

void InteriorMap::removeBrush(S32 index) {
  InteriorMapResource* res = mInteriorRes;
  if (!res || index < 0 || U32(index) >= res->mBrushes.size())
    return;
  // Changes the shared resource, so every object using it loses the brush. Later brushes move down
  // by one: after removing 2 of 0 to 4, the old 3 and 4 are 2 and 3.
  delete res->mBrushes[U32(index)];
  res->mBrushes.erase(U32(index));
}

// Takes a brush's mID, not its position, and returns the position of the first match, or -1 if
// there is none.
S32 InteriorMap::getBrushIndex(U32 id) const {
  const InteriorMapResource* res = mInteriorRes;
  if (res)
    for (U32 i = 0; i < res->mBrushes.size(); i++)
      if (res->mBrushes[i]->mID == id)
        return S32(i);
  return -1;
}

U32 InteriorMap::getTextureCount() const {
  const InteriorMapResource* res = mInteriorRes;
  return mLoaded && res ? res->mMaterials.size() : 0;
}

const char* InteriorMap::getTextureName(S32 index) const {
  // The count is 0 until loading has succeeded, so passing this test also means the resource
  // exists.
  if (index < 0 || U32(index) >= getTextureCount())
    return "";
  const InteriorMapResource* res = mInteriorRes;
  return res->mMaterials[U32(index)];
}

Point2I InteriorMap::getTextureSize(S32 index) const {
  // Checked against the loaded texture array, not the resource's name list. The size is the
  // handle's own, without the 16 x 16 that calcTexgenDiv takes for a missing texture.
  if (index < 0 || U32(index) >= mTextureCount)
    return Point2I(0, 0);
  const TextureHandle& t = mTextures[U32(index)];
  return Point2I(S32(t.getWidth()), S32(t.getHeight()));
}
