// The spinning quad (fxRenderObject.h).
#include "fx/fxRenderObject.h"

#include "console/consoleTypes.h"
#include "core/bitStream.h"
#include "fx/fxFlare_local.h"
#include "graphics/dgl.h"
#include "graphics/textureManager.h"
#include "graphics/wiigl.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "scene/sceneState.h"

// Keeps the quad's box, its network state and its drawing in step. The fields are plain members,
// so an inspector edit reaches the clients only after inspectPostApply marks UpdateMask and
// packUpdate sends the whole set. unpackUpdate reads that set in the same order, loads the texture
// and rebuilds the box. The angle is advanced in renderObject alone and is not sent, so each
// drawing copy turns by itself.
IMPLEMENT_CO_NETOBJECT_V1(fxRenderObject);

namespace {
// StaticObjectType, StaticTSObjectType and StaticRenderedObjectType.
constexpr U32 kTypeBits = 0x1 | 0x1000000 | 0x4000000;
}  // namespace

fxRenderObject::fxRenderObject() {
  mNetworkFlags |= GhostableFlag;
  mTypeMask |= kTypeBits;
}

void fxRenderObject::initPersistFields() {
  Parent::initPersistFields();
  typedef fxRenderObject R;
  addField("QuadSize", TypeF32, Offset(quadSize, R));
  addField("QuadRotateSpeed", TypeF32, Offset(quadRotateSpeed, R));
  addField("Texture", TypeFilename, Offset(texture, R));
  addField("ObjColor", TypeColorI, Offset(objColor, R));
}

void fxRenderObject::resetBox() {
  const F32 h = quadSize * 0.5f;
  // The square has no thickness, so the box gets half a unit each way in y. A quadSize of 5 gives
  // -2.5 to 2.5 in x and z.
  mObjBox = Box3F(Point3F(-h, -0.5f, -h), Point3F(h, 0.5f, h), true);
  resetWorldBox();
  setRenderTransform(mObjToWorld);
}

bool fxRenderObject::onAdd() {
  if (!Parent::onAdd())
    return false;
  resetBox();
  addToScene();
  return true;
}

void fxRenderObject::onRemove() {
  removeFromScene();
  Parent::onRemove();
}

void fxRenderObject::inspectPostApply() {
  Parent::inspectPostApply();
  setMaskBits(UpdateMask);
}

bool fxRenderObject::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  // The scene can reach one object through several zones in a pass; the state key lets only the
  // first visit queue an image.
  if (isLastState(state, stateKey))
    return false;
  setLastState(state, stateKey);
  if (state->isObjectRendered(this)) {
    SceneRenderImage* image = new SceneRenderImage;
    image->obj = this;
    image->sortType = SceneRenderImage::Normal;
    state->insertRenderImage(image);
  }
  return false;
}

F32 fxRenderObject::advanceAngle(F32 angle, F32 degreesPerSecond, F32 seconds) {
  // Only the step is reduced, not the sum: 350 degrees plus half a second at 90 gives 395.
  return angle + mFmod(degreesPerSecond * seconds, 360.0f);
}

void fxRenderObject::renderObject(SceneState* state, SceneRenderImage*) {
  const U32 now = Platform::getVirtualMilliseconds();
  const F32 dt = F32(S32(now - mLastRenderTime)) * 0.001f;
  // Stored before the texture test, so time spent without a texture does not arrive later as one
  // large turn.
  mLastRenderTime = now;
  if (!mTexture.isValid())
    return;

  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  RectI viewport;
  dglGetViewport(&viewport);
  // This replaces the projection set up so far, which is why both matrices and the viewport are
  // saved first and put back at the end.
  state->setupBaseProjection();
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglPushMatrix();
  dglMultMatrix(&getTransform());
  mAngle = advanceAngle(mAngle, quadRotateSpeed, dt);
  wiiglRotatef(mAngle, 0.0f, 0.0f, 1.0f);

  wiiglEnable(GL_BLEND);
  wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  wiiglEnable(GL_TEXTURE_2D);
  wiiglBindTexture(GL_TEXTURE_2D, mTexture.getGLName());
  wiiglColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  FxFlare::drawQuad(quadSize * 0.5f, 0.0f);
  wiiglDisable(GL_BLEND);
  wiiglDisable(GL_TEXTURE_2D);

  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(viewport);
}

U32 fxRenderObject::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & UpdateMask)) {
    stream->writeAffineTransform(mObjToWorld);
    stream->writeString(texture ? texture : "", 255);
    stream->write(quadSize);
    stream->write(quadRotateSpeed);
    stream->write(objColor.red);
    stream->write(objColor.green);
    stream->write(objColor.blue);
    stream->write(objColor.alpha);
  }
  return retMask;
}

void fxRenderObject::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  MatrixF transform(true);
  stream->readAffineTransform(&transform);
  texture = stream->readSTString();
  stream->read(&quadSize);
  stream->read(&quadRotateSpeed);
  stream->read(&objColor.red);
  stream->read(&objColor.green);
  stream->read(&objColor.blue);
  stream->read(&objColor.alpha);
  setTransform(transform);
  // Dropping the old handle first means an empty name leaves no texture, which stops the drawing.
  mTexture = TextureHandle();
  if (texture && texture[0])
    mTexture = TextureHandle(texture, 0, true);
  // Runs after setTransform and the size read, because the world box depends on both.
  resetBox();
}
