// GuiViewport: its camera, eye, camera query, pick ray and the shape test (guiViewport.h).
#include "kalvo/gui/guiViewport.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "game/camera.h"
#include "game/clientObject.h"
#include "gui/guiCanvas.h"
#include "math/mConstants.h"
#include "scene/sceneContainer.h"
#include "scene/sceneGraph.h"

IMPLEMENT_CONOBJECT(GuiViewport);

namespace {

constexpr F32 kNearPlane = 0.1f;
constexpr F32 kFarWithoutSky = 1000.0f;
// A chain of control objects is short; the bound only guards a cycle, which no legal set-up
// makes.
constexpr U32 kMaxChain = 64;

bool finite(const Point3F& p) { return isfinite(p.x) && isfinite(p.y) && isfinite(p.z); }

}  // namespace

GuiViewport::GuiViewport() = default;
GuiViewport::~GuiViewport() = default;

void GuiViewport::initPersistFields() {
  Parent::initPersistFields();
  addField("Camera", TypeS32, Offset(mCameraId, GuiViewport));
}

Camera* GuiViewport::getCamera() {
  NetObject* object = dynamic_cast<NetObject*>(Sim::findObject(SimObjectId(mCameraId)));
  if (!object)
    return nullptr;
  if (!object->isGhost())
    return GetClientObject<Camera>(object);
  return dynamic_cast<Camera*>(object);
}

ShapeBase* GuiViewport::getCameraController() {
  ShapeBase* eye = getCamera();
  if (!eye)
    return nullptr;
  U32 steps = 0;
  for (ShapeBase* obj = eye->getControlObject(); obj && steps < kMaxChain;
       obj = obj->getControlObject(), steps++) {
    if (obj->useObjsEyePoint())
      eye = obj;
  }
  return eye;
}

bool GuiViewport::processCameraQuery(CameraQuery* query) {
  ShapeBase* eye = getCameraController();
  if (!eye) {
    // The base would draw this frame with the previous frame's camera: a query without a
    // frustum draws no world.
    query->nearPlane = 0.0f;
    query->ortho = false;
    return false;
  }
  F32 thirdPerson = 0.0f;
  eye->getCameraTransform(&thirdPerson, &query->cameraMatrix);
  query->object = eye;
  query->nearPlane = kNearPlane;
  query->farPlane = (gClientSceneGraph && gClientSceneGraph->getCurrentSky())
                        ? gClientSceneGraph->getVisibleDistance()
                        : kFarWithoutSky;
  query->fov = F32(F64(eye->getCameraFov()) * M_PI_D / 180.0);
  query->ortho = false;
  return true;
}

void GuiViewport::updateRay(U32 channel) {
  if (mRayLength <= 0.0f || !Canvas)
    return;
  ShapeBase* eye = getCameraController();
  if (!eye)
    return;
  F32 thirdPerson = 0.0f;
  MatrixF camera(true);
  eye->getCameraTransform(&thirdPerson, &camera);
  const Point3F origin = camera.getPosition();
  const Point2I cursor = Canvas->getCursorPos(channel);
  Point3F onNear;
  if (!unproject(Point3F(F32(cursor.x), F32(cursor.y), 0.0f), &onNear))
    return;
  Point3F direction = onNear - origin;
  const F32 length = direction.len();
  if (length > 0.0001f)
    direction /= length;
  mRayStart = origin;
  mRayEnd = origin + direction * mRayLength;
}

bool GuiViewport::testShapeOverMouse(SimObject* target, U32 channel, bool exact,
                                     GuiTSRayHit* hit) {
  if (mRayLength <= 0.0f)
    return false;
  ShapeBase* shape = dynamic_cast<ShapeBase*>(target);
  if (!shape)
    return false;
  // Without a camera the ray keeps its last ends, but nothing is tested along them.
  if (!getCameraController())
    return false;
  updateRay(channel);
  // A degenerate projection unprojects to infinities or NaN: such a ray hits nothing.
  if (!finite(mRayStart) || !finite(mRayEnd))
    return false;
  if (!shape->getWorldBox().collideLine(mRayStart, mRayEnd))
    return false;
  Point3F start, end;
  rayToObjectSpace(shape->getWorldTransform(), shape->getScale(), mRayStart, mRayEnd, &start,
                   &end);
  // A scale of 0 on an axis leaves nothing to hit.
  if (!finite(start) || !finite(end))
    return false;
  RayInfo info;
  info.material = 0;
  info.flag = exact;
  if (!shape->castRay(start, end, &info))
    return false;
  const MatrixF& toWorld = shape->getTransform();
  toWorld.mulP(info.point, &hit->point);
  toWorld.mulP(info.normal, &hit->normal);
  hit->objectId = info.object ? info.object->getId() : shape->getId();
  return true;
}

// ---- Script methods --------------------------------------------------------------------------

ConsoleMethod(GuiViewport, testShapeOverMouse, const char*, 3, 5,
              "(shape [, channel [, exact]]) \"0\" or \"id px py pz nx ny nz\"") {
  if (object->getRayLength() <= 0.0f)
    return "0";
  SimObject* target = Sim::findObject(argv[2]);
  S32 channel = argc > 3 ? dAtoi(argv[3]) : 0;
  channel = channel < 0 ? 0 : (channel > 3 ? 3 : channel);
  const bool exact = argc > 4 ? dAtob(argv[4]) : false;
  GuiTSRayHit hit;
  if (!object->testShapeOverMouse(target, U32(channel), exact, &hit))
    return "0";
  return GuiTSCtrl::hitText(hit);
}
