// The 3D view control: the base of every control that shows the world (the game's view, shape
// viewers). Each frame it asks its owner for a camera (`processCameraQuery`), sets the viewport
// and a projection that covers exactly the part of the control being redrawn (with the whole
// control's aspect, so a partial redraw lines up with the rest of the picture), loads the
// inverse camera transform as the model-view, saves both matrices and the viewport for later
// projection of points, and calls `renderWorld`. It also turns pointer presses and moves into
// script callbacks and offers scripts a pick ray from the control camera through a remote's
// pointer.
//
// The base renders nothing: `processCameraQuery` answers false and `renderWorld` is empty.
//
// What the view needs of the world (the connection's control camera, the server container's ray
// cast, the shape objects, the lighting system, the client scene graph) sits above the GUI; it is
// reached through one record of services, `GuiTSWorldServices`, that those subsystems install.
// Unset, each answers "nothing": no control camera, no hit, no shape, not lighting, no scene
// graph (the query's own far distance).
//
// Invariants:
//   - the saved matrices and viewport describe the last frame whose projection was set
//     (identity matrices and the viewport (0, 0, 2, 2) before the first);
//   - a frame whose frustum cannot be built (a perspective near distance of 0 or less, as before
//     the first successful camera query, or an empty control) sets no projection and draws no
//     world, but still draws the children and counts the frame;
//   - the ray ends change only when a pick asks for them and the new ray can be built.
//
// Main thread only.
#ifndef KALVO_GUI_GUITSCONTROL_H
#define KALVO_GUI_GUITSCONTROL_H

#include "gui/guiControl.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class SimObject;

// What a 3D view asks of its camera each frame; filled by the overriding processCameraQuery.
struct CameraQuery {
  SimObject* object = nullptr;  // the camera object, may be none
  F32 nearPlane = 0.0f;
  F32 farPlane = 0.0f;
  F32 fov = 0.0f;  // radians, the full horizontal angle
  MatrixF cameraMatrix = MatrixF(true);  // camera to world
  F32 leftRight = 0.0f;  // orthographic half-width
  F32 topBottom = 0.0f;  // orthographic half-height
  bool ortho = false;
};

// One hit of a ray cast: the object's id (0: nothing that counts), the point and the normal.
struct GuiTSRayHit {
  U32 objectId = 0;
  Point3F point = Point3F(0.0f, 0.0f, 0.0f);
  Point3F normal = Point3F(0.0f, 0.0f, 0.0f);
};

// The world's services, installed by the subsystems that provide them; a null entry answers
// "nothing" (see the file comment).
struct GuiTSWorldServices {
  // The connection to the server's control-object camera transform at time offset `dt`; false
  // when there is no connection or no control camera.
  bool (*getControlCameraTransform)(F32 dt, MatrixF* transform);
  // The server container's ray cast from start to end over the objects of `typeMask`.
  bool (*castRay)(const Point3F& start, const Point3F& end, U32 typeMask, GuiTSRayHit* hit);
  // True when `object` is a shape object, with its world box, world-to-object matrix and scale.
  bool (*getShape)(SimObject* object, Box3F* worldBox, MatrixF* worldToObject, Point3F* scale);
  // The shape's own ray cast, in its object space (unscaled).
  bool (*castShapeRay)(SimObject* object, const Point3F& start, const Point3F& end,
                       GuiTSRayHit* hit);
  // True while the lighting system computes light maps.
  bool (*isLighting)();
  // The client scene graph's visible distance times its modifier; false when no client scene
  // graph exists.
  bool (*getVisibleDistance)(F32* distance);
};

class GuiTSCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiTSCtrl();
  ~GuiTSCtrl() override;
  DECLARE_CONOBJECT(GuiTSCtrl);
  static void initPersistFields();
  static void consoleInit();

  void onRender(Point2I offset, const RectI& updateRect) override;
  void onPreRender() override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseMove(const GuiEvent& event) override;
  void onRightMouseDown(const GuiEvent& event) override;

  // ---- New virtual operations, in slot order -------------------------------------------------
  // True when `query` now describes the camera; the base has none.
  virtual bool processCameraQuery(CameraQuery* query);
  // Draws the world into the prepared viewport and matrices; the base draws nothing.
  virtual void renderWorld(const RectI& updateRect);

  // A world point through the saved matrices and viewport: screen pixels, y down, and the depth.
  // False, with `screen` zeroed, when the mapping fails or the depth is outside 0..1.
  bool project(const Point3F& world, Point3F* screen);
  // The inverse of project; false, with `world` zeroed, when it fails.
  bool unproject(const Point3F& screen, Point3F* world);
  // Rebuilds the ray ends through the pointer of `channel` (0-3); leaves them when it cannot.
  void updateRay(S32 channel);

  void setRayLength(F32 length) { mRayLength = length; }
  F32 getRayLength() const { return mRayLength; }
  const Point3F& getRayStart() const { return mRayStart; }
  const Point3F& getRayEnd() const { return mRayEnd; }
  const CameraQuery& getLastCameraQuery() const { return mLastCameraQuery; }
  // The working query of the last rendered frame (after the field-of-view and roll overrides).
  const CameraQuery& getFrameCameraQuery() const { return mFrameCameraQuery; }
  const F64* getSavedModelview() const { return mSaveModelview; }
  const F64* getSavedProjection() const { return mSaveProjection; }
  const S32* getSavedViewport() const { return mSaveViewport; }

  // The picks behind the script methods: the hit, or false ("0").
  bool getShapeOverMouse(U32 typeMask, GuiTSRayHit* hit);
  bool testShapeOverMouse(SimObject* object, S32 channel, GuiTSRayHit* hit);

  // The ray ends taken into an object's space: through its world-to-object transform, then each
  // coordinate divided by the object's scale on that axis.
  static void rayToObjectSpace(const MatrixF& worldToObject, const Point3F& scale,
                               const Point3F& worldStart, const Point3F& worldEnd, Point3F* start,
                               Point3F* end);
  // A hit as the script methods answer it, "%d %g %g %g %g %g %g" (id, point, normal), in a
  // 256-byte return buffer.
  static const char* hitText(const GuiTSRayHit& hit);

  static void setWorldServices(const GuiTSWorldServices* services);
  static const GuiTSWorldServices& worldServices() { return smWorld; }

  // Frames rendered by all 3D views together ("$TSControl::frameCount").
  static S32 smFrameCount;

protected:
  // The projection of one frame (steps of the render sequence); false when the frustum cannot
  // be built and the frame draws no world.
  bool setupProjection(Point2I offset, const RectI& updateRect, const CameraQuery& query);

  bool mApplyFilterToChildren = true;
  F32 mCameraZRot = 0.0f;  // degrees
  F32 mForceFOV = 0.0f;    // degrees; 0 keeps the camera's

  CameraQuery mLastCameraQuery;
  CameraQuery mFrameCameraQuery;
  F64 mSaveModelview[16];
  F64 mSaveProjection[16];
  S32 mSaveViewport[4] = {0, 0, 2, 2};

  F32 mRayLength = 0.0f;
  Point3F mRayStart = Point3F(0.0f, 0.0f, 0.0f);
  Point3F mRayEnd = Point3F(0.0f, 0.0f, 0.0f);

private:
  static GuiTSWorldServices smWorld;
};

#endif
