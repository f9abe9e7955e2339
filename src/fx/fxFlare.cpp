// Shared flare drawing steps (fxFlare_local.h).
#include "fx/fxFlare_local.h"

#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/camera.h"
#include "game/gameConnection.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "platform/consoleLink.h"
#include "scene/sceneState.h"

namespace FxFlare {

// Steps shared by flare effects: string and byte stream helpers, texture loading, a visibility
// test, fade stepping and camera-facing drawing. A Scope sets up matrices and render state for its
// lifetime, so setBlend and drawQuad belong inside one. sightOpen yields the visibility flag that
// stepFade takes to move a fade between 0 and 1.
const char* intern(const char* name) { return StringTable->insert(name ? name : ""); }

TextureHandle loadTexture(const char* name) {
  return name && name[0] ? TextureHandle(name, 0, true) : TextureHandle();
}

Scope::Scope(SceneState* state, const MatrixF& transform, const Point3F& point, bool depthTest,
             bool noDepthWrites)
    : mNoDepthWrites(noDepthWrites) {
  // The destructor pops these two pushes in reverse order, so drawing inside the scope must leave
  // the matrix stacks balanced.
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPushMatrix();
  dglGetViewport(&mViewport);
  state->setupBaseProjection();
  wiiglPushMatrix();
  MatrixF at = transform;
  at.setPosition(point);
  dglMultMatrix(&at);
  MatrixF mv;
  dglGetModelview(&mv);
  // View space looks along +y, so a positive y translation means the point is ahead of the camera.
  mInFront = mv.m[7] > 0.0f;
  // Keeping only the translation drops rotation and scale, so a quad in the xz plane faces the
  // viewer.
  MatrixF facing(true);
  facing.m[3] = mv.m[3];
  facing.m[7] = mv.m[7];
  facing.m[11] = mv.m[11];
  facing.m[15] = mv.m[15];
  dglLoadMatrix(&facing);

  wiiglEnable(GL_BLEND);
  wiiglEnable(GL_TEXTURE_2D);
  if (noDepthWrites)
    wiiglDepthMask(0);
  if (depthTest)
    wiiglEnable(GL_DEPTH_TEST);
  else
    wiiglDisable(GL_DEPTH_TEST);
}

Scope::~Scope() {
  if (mNoDepthWrites)
    wiiglDepthMask(1);
  // These are fixed values, not the state found on entry.
  wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDisable(GL_TEXTURE_2D);
  wiiglDisable(GL_BLEND);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_PROJECTION);
  wiiglPopMatrix();
  wiiglMatrixMode(GL_MODELVIEW);
  dglSetViewport(mViewport);
}

void setBlend(S32 mode, const char* message) {
  switch (mode) {
    case 1:
      wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 2:
      wiiglBlendFunc(GL_ONE, GL_ONE);
      break;
    default:
      // An unknown mode prints the message on every call, then blends like mode 0.
      if (mode != 0)
        Con::printf("%s", message);
      wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
  }
}

F32 stepFade(F32 fade, bool visible, F32 dt, F32 fadeTime) {
  // A zero, negative or NaN fade time switches at once and avoids the division. Otherwise steps
  // clamp: 0.9 with dt 0.05 and fadeTime 0.25 gives 1.1, returned as 1.
  if (!(fadeTime > 0.0f))
    return visible ? 1.0f : 0.0f;
  if (visible && fade < 1.0f)
    return getMin(fade + dt / fadeTime, 1.0f);
  if (!visible && fade > 0.0f)
    return getMax(fade - dt / fadeTime, 0.0f);
  return fade;
}

F32 luminance(const ColorF& c) {
  return 0.212671f * c.red + 0.71516f * c.green + 0.072169f * c.blue;
}

// s is half the side length. The rotation, in degrees, stays on the current matrix, so a second
// call in the same scope adds to it.
void drawQuad(F32 s, F32 rotation) {
  if (rotation != 0.0f)
    wiiglRotatef(rotation, 0.0f, 1.0f, 0.0f);
  wiiglBegin(GL_QUADS);
  wiiglTexCoord2f(0, 0);
  wiiglVertex3f(-s, 0, s);
  wiiglTexCoord2f(1, 0);
  wiiglVertex3f(s, 0, s);
  wiiglTexCoord2f(1, 1);
  wiiglVertex3f(s, 0, -s);
  wiiglTexCoord2f(0, 1);
  wiiglVertex3f(-s, 0, -s);
  wiiglEnd();
}

bool sightOpen(SceneObject* self, Box3F& selfBox, const Point3F& point, bool flareTP, U32 mask,
               SceneObject* ignore) {
  GameConnection* connection = GameConnection::getConnectionToServer();
  if (!connection)
    return false;
  ShapeBase* control = connection->getControlObject();
  constexpr U32 kViewers = U32(CameraObjectType) | U32(PlayerObjectType) | U32(VehicleObjectType);
  if (!control || !(control->getTypeMask() & kViewers))
    return false;
  const bool firstPerson = control->isFirstPerson();
  if (!firstPerson && !flareTP)
    return false;
  MatrixF eyeMat(true);
  connection->getControlCameraTransform(0.0f, &eyeMat);
  const Point3F eye = eyeMat.getPosition();

  // The ray starts at the eye, so the viewer's own body could block it. No return may come between
  // here and the matching enable calls.
  if (firstPerson)
    control->disableCollision();
  if (ignore)
    ignore->disableCollision();
  const Box3F saved = selfBox;
  // The object has a unit box only during the cast; both world boxes are rebuilt after each change
  // to stay in step.
  selfBox = Box3F(Point3F(-0.5f, -0.5f, -0.5f), Point3F(0.5f, 0.5f, 0.5f), true);
  self->resetWorldBox();
  self->resetRenderWorldBox();
  RayInfo info;
  const bool hit = gClientContainer.castRay(eye, point, mask, &info);
  selfBox = saved;
  self->resetWorldBox();
  self->resetRenderWorldBox();
  if (ignore)
    ignore->enableCollision();
  if (firstPerson)
    control->enableCollision();
  return !hit;
}

void writeByte(BitStream* stream, bool value) { stream->write(U8(value ? 1 : 0)); }

bool readByte(BitStream* stream) {
  U8 b = 0;
  stream->read(&b);
  return b != 0;
}

const char* readInterned(BitStream* stream) {
  char buf[BitStream::StringBufferSize];
  stream->readString(buf);
  // Interning gives a pointer that outlives the stack buffer.
  return StringTable->insert(buf);
}

}  // namespace FxFlare
