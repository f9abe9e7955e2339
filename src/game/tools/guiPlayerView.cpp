// The player view control (guiPlayerView.h).
#include "game/tools/guiPlayerView.h"

#include "platform/platform.h"
#include "console/console.h"
#include "core/resManager.h"
#include "graphics/dgl.h"
#include "graphics/textureHandle.h"
#include "graphics/wiigl.h"
#include "math/mRandom.h"
#include "shapes/tsMaterialList.h"
#include "shapes/tsShapeInstance.h"

// Shows a character shape with a weapon in its hand, seen by a camera that circles the shape. The
// mouse handlers change only the angles and the distance; processCameraQuery turns these into a
// camera matrix, and renderWorld draws the two shapes. setPlayerModel replaces both shapes, which
// the control owns, and moves the orbit to the new shape's centre. Since waking puts the orbit
// back to the origin, the model has to be set after that for the camera to circle it.
IMPLEMENT_CONOBJECT(GuiPlayerView);

namespace {
constexpr F32 kMaxOrbitDistance = 5.0f;
constexpr TextureHandleType kSkinTextureKind = 4;
// The weapon every model holds: the lamp shape in the model's own folder (the demo disc's
// world/lamp.dts beside its crate).
constexpr const char* kWeaponShape = "lamp.dts";

// A node's transform of an animated instance; the identity for a missing node (-1 or out of
// range).
MatrixF nodeTransform(const TSShapeInstance* instance, S32 node) {
  if (node < 0 || U32(node) >= instance->mNodeTransforms.size())
    return MatrixF(true);
  return instance->mNodeTransforms[U32(node)];
}
}  // namespace

// onMouseDown ignores presses while the control is inactive.
GuiPlayerView::GuiPlayerView() { mActive = true; }

GuiPlayerView::~GuiPlayerView() {
  delete mModel;
  delete mWeapon;
}

bool GuiPlayerView::onWake() {
  if (!GuiControl::onWake())
    return false;
  mCamMatrix.identity();
  mCamPos.set(0.0f, 1.75f, 1.25f);
  // This position lasts only until the next camera query, which works it out again from the
  // rotation, orbit centre and distance.
  mCamMatrix.setPosition(mCamPos);
  mCamRot.set(0.0f, 0.0f, 3.9f);
  mOrbitPos.set(0.0f, 0.0f, 0.0f);
  mOrbitDist = 3.5f;
  return true;
}

void GuiPlayerView::onMouseDown(const GuiEvent& event) {
  if (!isActive() || !isVisible() || !isAwake())
    return;
  mMouseState = Turning;
  mLastMousePoint = event.mousePoint;
  mouseLock();
}

void GuiPlayerView::onMouseUp(const GuiEvent&) {
  mouseUnlock();
  mMouseState = Idle;
}

void GuiPlayerView::onMouseDragged(const GuiEvent& event) {
  if (mMouseState != Turning)
    return;
  // Moves are measured from the previous event, so the last point must be updated each time. A
  // drag of 50 pixels to the right adds 0.5 to z.
  mCamRot.x += 0.01f * F32(event.mousePoint.y - mLastMousePoint.y);
  mCamRot.z += 0.01f * F32(event.mousePoint.x - mLastMousePoint.x);
  mLastMousePoint = event.mousePoint;
}

void GuiPlayerView::onRightMouseDown(const GuiEvent& event) {
  mMouseState = Zooming;
  mLastMousePoint = event.mousePoint;
  mouseLock();
}

void GuiPlayerView::onRightMouseUp(const GuiEvent&) {
  mouseUnlock();
  mMouseState = Idle;
}

void GuiPlayerView::onRightMouseDragged(const GuiEvent& event) {
  if (mMouseState != Zooming)
    return;
  // Not limited here; the next camera query brings the distance into range.
  mOrbitDist += 0.01f * F32(event.mousePoint.y - mLastMousePoint.y);
  mLastMousePoint = event.mousePoint;
}

void GuiPlayerView::onMouseEnter(const GuiEvent&) { Con::executef(this, 1, "onMouseEnter"); }
void GuiPlayerView::onMouseLeave(const GuiEvent&) { Con::executef(this, 1, "onMouseLeave"); }

bool GuiPlayerView::skinnedName(const char* material, const char* skin,
                                char out[MaxSkinName + 1]) {
  const U32 length = dStrlen(material);
  if (length < 6 || length >= MaxMaterialName)
    return false;
  const char* base = dStrstr(material, "base.");
  if (!base)
    return false;
  const U32 before = U32(base - material);
  const char* after = base + 5;
  // For "rbase.torso" and the skin "blue" this is 1 + 4 + 1 + 5 = 11, the length of "rblue.torso".
  // The check comes before the printing, so a name is never cut short.
  const U32 total = before + dStrlen(skin) + 1 + dStrlen(after);
  if (total > MaxSkinName)
    return false;
  dSprintf(out, MaxSkinName + 1, "%.*s%s.%s", S32(before), material, skin, after);
  return true;
}

void GuiPlayerView::setPlayerModel(const char* shapeName, const char* skinName) {
  // Each model starts at a random angle: factors from 0 to 1 give -4.14 to -1, about half a turn.
  mCamRot.z = 3.14f * gRandGen.randF() - 4.14f;
  delete mModel;
  delete mWeapon;
  // Cleared before loading, so a shape that fails to load leaves an empty view instead of pointers
  // to deleted instances.
  mModel = mWeapon = nullptr;
  mModelMount = mWeaponMountPoint = -1;

  Resource<TSShape> shape;
  if (ResourceManager)
    shape = ResourceManager->load(shapeName);
  if (!shape)
    return;
  mModel = new TSShapeInstance(shape, true, nullptr);
  // The loop below writes textures into the material list. The instance needs its own copy, or the
  // new skin would show on everything sharing the shape's list.
  if (!mModel->ownMaterialList())
    mModel->cloneMaterialList();
  if (TSMaterialList* materials = mModel->getMaterialList()) {
    for (U32 i = 0; i < materials->size(); i++) {
      const char* name = materials->getMaterialName(i);
      char skinned[MaxSkinName + 1];
      if (!name || !skinnedName(name, skinName, skinned))
        continue;
      TextureHandle texture(skinned, kSkinTextureKind, false);
      materials->getMaterial(i) =
          texture.isValid() ? texture : TextureHandle(name, kSkinTextureKind, false);
    }
  }
  mOrbitPos = shape->center;
  mMinOrbitDist = shape->radius;

  // The folder is kept with its slash: "world/crate.dts" gives 6 characters and so
  // "world/lamp.dts". Without a slash the weapon's name stands alone.
  const char* slash = dStrrchr(shapeName, '/');
  char weaponName[1024];
  dSprintf(weaponName, sizeof(weaponName), "%.*s%s", slash ? S32(slash - shapeName + 1) : 0,
           shapeName, kWeaponShape);
  // The manager is not null here, because the shape came from it. If the weapon is missing, the
  // model is shown without one.
  Resource<TSShape> weapon = ResourceManager->load(weaponName);
  if (!weapon)
    return;
  mModelMount = shape->findNode("mount0");
  mWeaponMountPoint = weapon->findNode("mountPoint");
  mWeapon = new TSShapeInstance(weapon, true, nullptr);
}

void GuiPlayerView::setPlayerSeq(S32 seq) {
  if (U32(seq) <= 6)
    mSequence = seq;
}

void GuiPlayerView::getWeaponTransform(MatrixF* out) const {
  if (!mModel || !mWeapon) {
    out->identity();
    return;
  }
  *out = nodeTransform(mModel, mModelMount);
  // Moves the weapon so that its mount point falls on the model's mount node; only the position of
  // the weapon's node is used, not its rotation. With an unrotated mount at (0, 0, 1) and a mount
  // point of (0, 0.2, 0), the weapon is placed at (0, -0.2, 1), which brings its mount point to
  // (0, 0, 1).
  Point3F mountPoint;
  nodeTransform(mWeapon, mWeaponMountPoint).getColumn(3, &mountPoint);
  Point3F at = -mountPoint;
  out->mulP(at);
  out->setPosition(at);
}

bool GuiPlayerView::processCameraQuery(CameraQuery* query) {
  // The stored distance itself is corrected, so a drag that went too far leaves no excess to be
  // undone by the next one.
  if (mOrbitDist < mMinOrbitDist)
    mOrbitDist = mMinOrbitDist;
  else if (mOrbitDist > kMaxOrbitDistance)
    mOrbitDist = kMaxOrbitDistance;
  const MatrixF x(Point3F(mCamRot.x, 0.0f, 0.0f));
  const MatrixF z(Point3F(0.0f, 0.0f, mCamRot.z));
  // The x rotation applies first and the z rotation after it, so sideways drags turn about the
  // upright axis however far the view is tilted.
  mCamMatrix.mul(z, x);
  Point3F forward;
  mCamMatrix.getColumn(1, &forward);
  // The camera stands behind the centre along its own view. With no rotation, a centre of (0, 0,
  // 1) and a distance of 3.5 put it at (0, -3.5, 1). The product above overwrote the whole matrix,
  // so the position is set last.
  mCamPos = mOrbitPos - forward * mOrbitDist;
  mCamMatrix.setPosition(mCamPos);
  query->nearPlane = 0.1f;
  query->farPlane = 2100.0f;
  query->fov = 0.8975714f;
  query->cameraMatrix = mCamMatrix;
  return true;
}

void GuiPlayerView::renderWorld(const RectI& updateRect) {
  if (!mModel)
    return;
  // Only depth is cleared, so what is already on the screen stays behind the shapes.
  wiiglClear(GL_DEPTH_BUFFER_BIT);
  wiiglMatrixMode(GL_MODELVIEW);
  wiiglEnable(GL_DEPTH_TEST);
  wiiglDepthFunc(GL_LEQUAL);
  // Must come before getWeaponTransform, which reads the mount node from the animated model.
  mModel->animate();
  mModel->render();
  if (mWeapon) {
    MatrixF mount;
    getWeaponTransform(&mount);
    mWeapon->animate();
    // The push and pop keep the mount's transform from anything drawn later.
    wiiglPushMatrix();
    dglMultMatrix(&mount);
    mWeapon->render();
    wiiglPopMatrix();
  }
  wiiglDisable(GL_DEPTH_TEST);
  dglSetClipRect(updateRect);
  dglSetCanonicalState();
}

ConsoleMethod(GuiPlayerView, setModel, void, 4, 4, "(shape, skin)") {
  object->setPlayerModel(argv[2], argv[3]);
}

ConsoleMethod(GuiPlayerView, setSeq, void, 3, 3, "(index)") {
  // Text that is not a number reads as 0 and selects sequence 0.
  object->setPlayerSeq(dAtoi(argv[2]));
}
