// The 3D view control: the render sequence, projection of points, the pick ray and the script
// methods. Script results are built in a 256-byte return buffer.
#include "gui/guiTSControl.h"

#include <math.h>

#include "console/console.h"
#include "console/consoleTypes.h"
#include "console/simBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "gui/guiCanvas.h"
#include "math/mConstants.h"
#include "platform/platform.h"

// Draws a 3D view inside a GUI control and maps points between world and screen. onRender picks
// the frame's camera, applies the field overrides and has setupProjection load the matrices and
// save copies of them. project and unproject work from those copies, so their answers belong to
// the last frame that set a projection. The picks build on this: updateRay unprojects the pointer
// and stores the ray ends, which are then cast through the service record that all views share.
IMPLEMENT_CONOBJECT(GuiTSCtrl);

S32 GuiTSCtrl::smFrameCount = 0;
GuiTSWorldServices GuiTSCtrl::smWorld = {};

namespace {

void identity(F64 m[16]) {
  // Indices 0, 5, 10 and 15, the multiples of 5, are the diagonal of a 4x4 matrix stored flat.
  for (int i = 0; i < 16; i++)
    m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

bool isLighting() {
  const GuiTSWorldServices& w = GuiTSCtrl::worldServices();
  return w.isLighting && w.isLighting();
}

}  // namespace

GuiTSCtrl::GuiTSCtrl() {
  // The matrix arrays have no initialiser in the class; filling them here gives project and
  // unproject defined input before the first frame.
  identity(mSaveModelview);
  identity(mSaveProjection);
}

GuiTSCtrl::~GuiTSCtrl() = default;

void GuiTSCtrl::initPersistFields() {
  Parent::initPersistFields();
  addField("applyFilterToChildren", TypeBool, Offset(mApplyFilterToChildren, GuiTSCtrl));
  addField("cameraZRot", TypeF32, Offset(mCameraZRot, GuiTSCtrl));
  addField("forceFOV", TypeF32, Offset(mForceFOV, GuiTSCtrl));
}

void GuiTSCtrl::consoleInit() {
  Con::addVariable("$TSControl::frameCount", TypeS32, &smFrameCount);
}

void GuiTSCtrl::setWorldServices(const GuiTSWorldServices* services) {
  // The record is copied, so the caller need not keep its own alive; null resets every entry to
  // null.
  smWorld = services ? *services : GuiTSWorldServices{};
}

bool GuiTSCtrl::processCameraQuery(CameraQuery*) { return false; }

void GuiTSCtrl::renderWorld(const RectI&) {}

void GuiTSCtrl::onPreRender() { setUpdate(); }

// ---- Rendering -------------------------------------------------------------------------------

bool GuiTSCtrl::setupProjection(Point2I offset, const RectI& updateRect,
                                const CameraQuery& query) {
  const F32 width = F32(mBounds.extent.x);
  const F32 height = F32(mBounds.extent.y);
  // The perspective bounds divide by the control's extent, and a near distance of 0 or less
  // (the stored query before any camera answered) has no frustum: such a frame sets nothing.
  if (!query.ortho && (query.nearPlane <= 0.0f || width <= 0.0f || height <= 0.0f))
    return false;

  F32 left, right, top, bottom;
  if (query.ortho) {
    left = -query.leftRight;
    right = query.leftRight;
    bottom = -query.topBottom;
    top = query.topBottom;
  } else {
    // wwidth and wheight are half the near window of the whole control, and the scales are
    // near-plane units per pixel. With near 0.1, a 90 degree fov and a 640x480 control, the halves
    // are 0.1 and 0.075 and both scales 0.0003125; redrawing only the right half (320 pixels in,
    // 320 wide) gives left 0 and right 0.1.
    const F32 wwidth = query.nearPlane * mTan(query.fov / 2.0f);
    const F32 wheight = wwidth * (height / width);
    const F32 hscale = wwidth * 2.0f / width;
    const F32 vscale = wheight * 2.0f / height;
    left = hscale * F32(updateRect.point.x - offset.x) - wwidth;
    right = hscale * F32(updateRect.point.x + updateRect.extent.x - offset.x) - wwidth;
    top = wheight - vscale * F32(updateRect.point.y - offset.y);
    bottom = wheight - vscale * F32(updateRect.point.y + updateRect.extent.y - offset.y);
  }

  dglSetViewport(updateRect);
  wiiglMatrixMode(GL_PROJECTION);
  wiiglLoadIdentity();
  F32 farPlane = query.farPlane;
  if (smWorld.getVisibleDistance) {
    F32 visible = 0.0f;
    if (smWorld.getVisibleDistance(&visible))
      farPlane = visible;
  }
  dglSetFrustum(left, right, bottom, top, query.nearPlane, farPlane, query.ortho);

  wiiglMatrixMode(GL_MODELVIEW);
  wiiglLoadIdentity();
  // Inverted on a copy: the query is const and holds camera to world, while the model-view needs
  // world to camera.
  MatrixF worldToCamera = query.cameraMatrix;
  worldToCamera.inverse();
  dglMultMatrix(&worldToCamera);

  // Read back only after both matrices are loaded, so that project and unproject use what the
  // world is drawn with.
  wiiglGetDoublev(GL_PROJECTION_MATRIX, mSaveProjection);
  wiiglGetDoublev(GL_MODELVIEW_MATRIX, mSaveModelview);
  // The bottom edge with a negative height: project then gives y growing down from the top.
  mSaveViewport[0] = updateRect.point.x;
  // A rectangle at y 100 and 480 high stores 580 and -480: its top edge, 1 in normalized
  // coordinates, maps to 580 - 480 = 100, and its bottom edge, -1, to 580.
  mSaveViewport[1] = updateRect.point.y + updateRect.extent.y;
  mSaveViewport[2] = updateRect.extent.x;
  mSaveViewport[3] = -updateRect.extent.y;
  return true;
}

void GuiTSCtrl::onRender(Point2I offset, const RectI& updateRect) {
  // While light maps are computed the whole frame is skipped: no children are drawn and the frame
  // is not counted.
  if (isLighting())
    return;

  // The working copy starts from the last answered camera, so a failed query falls back to it. The
  // overrides below go into the copy alone; storing them in mLastCameraQuery would add the roll
  // again on each frame without a new answer.
  CameraQuery query = mLastCameraQuery;
  if (processCameraQuery(&query))
    mLastCameraQuery = query;

  if (mForceFOV != 0.0f)
    query.fov = F32(F64(mForceFOV) * M_PI_D / 180.0);
  if (mCameraZRot != 0.0f) {
    const MatrixF roll(Point3F(0.0f, 0.0f, F32(F64(mCameraZRot) * M_PI_D / 180.0)));
    query.cameraMatrix.mul(roll);
  }
  mFrameCameraQuery = query;

  SimObjectPtr<GuiTSCtrl> self(this);
  if (setupProjection(offset, updateRect, query)) {
    renderWorld(updateRect);
    dglSetCanonicalState();
  }
  // renderWorld of a derived view may run script that deletes the control.
  if (self.isNull())
    return;
  // Despite its name, the flag decides whether the children are drawn at all.
  if (mApplyFilterToChildren)
    renderChildControls(offset, updateRect);
  smFrameCount++;
}

// ---- Points and the pick ray -----------------------------------------------------------------

bool GuiTSCtrl::project(const Point3F& world, Point3F* screen) {
  F64 x = 0.0, y = 0.0, z = 0.0;
  const bool ok = wiigluProject(world.x, world.y, world.z, mSaveModelview, mSaveProjection,
                                mSaveViewport, &x, &y, &z) != 0;
  if (!ok || z < 0.0 || z > 1.0) {
    screen->set(0.0f, 0.0f, 0.0f);
    return false;
  }
  screen->set(F32(x), F32(y), F32(z));
  return true;
}

bool GuiTSCtrl::unproject(const Point3F& screen, Point3F* world) {
  F64 x = 0.0, y = 0.0, z = 0.0;
  if (!wiigluUnProject(screen.x, screen.y, screen.z, mSaveModelview, mSaveProjection,
                       mSaveViewport, &x, &y, &z)) {
    world->set(0.0f, 0.0f, 0.0f);
    return false;
  }
  world->set(F32(x), F32(y), F32(z));
  return true;
}

void GuiTSCtrl::updateRay(S32 channel) {
  if (mRayLength <= 0.0f || !smWorld.getControlCameraTransform || !Canvas)
    return;
  MatrixF camera(true);
  if (!smWorld.getControlCameraTransform(0.0f, &camera))
    return;
  const Point3F cameraPos = camera.getPosition();
  const Point2I cursor = Canvas->getCursorPos(U32(channel));
  Point3F onNear;
  if (!unproject(Point3F(F32(cursor.x), F32(cursor.y), 0.0f), &onNear))
    return;
  // Only the direction of the near-plane point (depth 0) counts. After normalizing, the ray is
  // measured from the camera itself, so a length of 100 ends 100 units from the camera, whatever
  // the near distance.
  Point3F direction = onNear - cameraPos;
  mRayStart = cameraPos;
  direction.normalizeSafe();
  mRayEnd = mRayStart + direction * mRayLength;
}

bool GuiTSCtrl::getShapeOverMouse(U32 typeMask, GuiTSRayHit* hit) {
  if (mRayLength <= 0.0f)
    return false;
  // Uses pointer 0. If the ray cannot be rebuilt, the ends of the previous one stay in place and
  // are cast.
  updateRay(0);
  if (!smWorld.castRay || !smWorld.castRay(mRayStart, mRayEnd, typeMask, hit))
    return false;
  return hit->objectId != 0;
}

void GuiTSCtrl::rayToObjectSpace(const MatrixF& worldToObject, const Point3F& scale,
                                 const Point3F& worldStart, const Point3F& worldEnd,
                                 Point3F* start, Point3F* end) {
  worldToObject.mulP(worldStart, start);
  worldToObject.mulP(worldEnd, end);
  // With a scale of 2 on x, a transformed x of 10 becomes 5. No scale may be 0 here;
  // testShapeOverMouse checks that before it calls.
  start->set(start->x / scale.x, start->y / scale.y, start->z / scale.z);
  end->set(end->x / scale.x, end->y / scale.y, end->z / scale.z);
}

bool GuiTSCtrl::testShapeOverMouse(SimObject* object, S32 channel, GuiTSRayHit* hit) {
  if (mRayLength <= 0.0f || !object || !smWorld.getShape)
    return false;
  Box3F worldBox;
  MatrixF worldToObject(true);
  Point3F scale(1.0f, 1.0f, 1.0f);
  if (!smWorld.getShape(object, &worldBox, &worldToObject, &scale))
    return false;
  updateRay(channel);
  if (!worldBox.collideLine(mRayStart, mRayEnd))
    return false;
  // A zero scale would make the object-space ray infinite or NaN: nothing can be hit.
  if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f)
    return false;
  Point3F start, end;
  rayToObjectSpace(worldToObject, scale, mRayStart, mRayEnd, &start, &end);
  if (!smWorld.castShapeRay || !smWorld.castShapeRay(object, start, end, hit))
    return false;
  return hit->objectId != 0;
}

// Object 1234 hit at (1, 2.5, 0) with the normal (0, 0, 1) gives "1234 1 2.5 0 0 0 1".
const char* GuiTSCtrl::hitText(const GuiTSRayHit& hit) {
  char* ret = Con::getReturnBuffer(256);
  dSprintf(ret, 256, "%d %g %g %g %g %g %g", S32(hit.objectId), F64(hit.point.x),
           F64(hit.point.y), F64(hit.point.z), F64(hit.normal.x), F64(hit.normal.y),
           F64(hit.normal.z));
  return ret;
}

// ---- Pointer callbacks -----------------------------------------------------------------------

static void pointerCallback(GuiTSCtrl* ctrl, const char* name, const GuiEvent& event) {
  if (!ctrl->isMethod(name))
    return;
  char x[32], y[32];
  dSprintf(x, sizeof x, "%g", F64(event.mousePoint.x));
  dSprintf(y, sizeof y, "%g", F64(event.mousePoint.y));
  Con::executef(ctrl, 3, name, x, y);
}

void GuiTSCtrl::onMouseDown(const GuiEvent& event) { pointerCallback(this, "onMouseDown", event); }
void GuiTSCtrl::onMouseMove(const GuiEvent& event) { pointerCallback(this, "onMouseMove", event); }
void GuiTSCtrl::onRightMouseDown(const GuiEvent& event) {
  pointerCallback(this, "onRightMouseDown", event);
}

// ---- Script methods --------------------------------------------------------------------------

namespace {

const char* pointText(const Point3F& p) {
  char* ret = Con::getReturnBuffer(256);
  dSprintf(ret, 256, "%g %g %g", F64(p.x), F64(p.y), F64(p.z));
  return ret;
}

Point3F pointArg(const char* text) {
  // Numbers missing from the text stay 0: "1 2" gives (1, 2, 0).
  Point3F p(0.0f, 0.0f, 0.0f);
  dSscanf(text, "%g %g %g", &p.x, &p.y, &p.z);
  return p;
}

}  // namespace

// The name keeps its historical spelling: scripts call it so.
ConsoleMethod(GuiTSCtrl, setRayLenght, void, 3, 3, "") { object->setRayLength(dAtof(argv[2])); }

ConsoleMethod(GuiTSCtrl, getShapeOverMouse, const char*, 3, 3, "") {
  GuiTSRayHit hit;
  if (!object->getShapeOverMouse(U32(dAtoi(argv[2])), &hit))
    return "0";
  return GuiTSCtrl::hitText(hit);
}

ConsoleMethod(GuiTSCtrl, testShapeOverMouse, const char*, 3, 4, "") {
  if (object->getRayLength() <= 0.0f)
    return "0";
  SimObject* target = nullptr;
  if (!Sim::findObject(argv[2], target))
    return "0";
  S32 channel = argc > 3 ? dAtoi(argv[3]) : 0;
  // A pointer number outside 0 to 3 moves to the nearest end: -1 reads pointer 0 and 7 reads
  // pointer 3.
  channel = channel < 0 ? 0 : (channel > 3 ? 3 : channel);
  GuiTSRayHit hit;
  if (!object->testShapeOverMouse(target, channel, &hit))
    return "0";
  return GuiTSCtrl::hitText(hit);
}

// A failed projection answers an empty text rather than a point that means nothing.
ConsoleMethod(GuiTSCtrl, project, const char*, 3, 3, "") {
  Point3F screen;
  if (!object->project(pointArg(argv[2]), &screen))
    return "";
  return pointText(screen);
}

ConsoleMethod(GuiTSCtrl, unproject, const char*, 3, 3, "") {
  Point3F world;
  // The result is not checked: on failure unproject has zeroed the point, so script reads "0 0 0",
  // unlike the empty text of project.
  object->unproject(pointArg(argv[2]), &world);
  return pointText(world);
}
