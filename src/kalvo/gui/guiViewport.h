// GuiViewport: the game's 3D view through one particular camera. Where the engine's game view
// looks through the connection's control object, a viewport looks through the `Camera` whose sim
// id its field "Camera" holds (0: none), so a screen can show the scene from a camera of its own.
// The world is drawn as the game view draws it (renderWorld and the screen filters are
// GameTSCtrl's).
//
// The camera is always the client copy: a server camera is resolved to its ghost over the local
// connection pair. The eye is the last object on the camera's control-object chain whose
// datablock asks to use its eye point, else the camera itself.
//
// Picking: `testShapeOverMouse` builds a ray of the view's ray length from the eye through the
// pointer of one of the four remote channels (unprojected through the last frame) and casts it
// against one shape object with that object's own ray cast, in its object space. The hit point
// and the hit normal are taken back to world space with the object's transform applied as to a
// point (the normal too: scripts read the normal that way, so it is kept). Every failure answers
// "0", a ray that is not finite included.
//
// Without a camera the view draws no world (not even from the camera of an earlier frame) and the
// ray keeps its last ends. Main thread only.
#ifndef KALVO_KALVO_GUI_GUIVIEWPORT_H
#define KALVO_KALVO_GUI_GUIVIEWPORT_H

#include "game/gameTSCtrl.h"

class Camera;
class ShapeBase;
class SimObject;

class GuiViewport : public GameTSCtrl {
  typedef GameTSCtrl Parent;

public:
  GuiViewport();
  ~GuiViewport() override;
  DECLARE_CONOBJECT(GuiViewport);
  static void initPersistFields();

  // The client copy of the camera the field names, or null (no such object, not a network
  // object, not ghosted, not a Camera).
  Camera* getCamera();
  // The object whose eye the view uses, or null without a camera.
  ShapeBase* getCameraController();
  // Near 0.1, far the current sky's visible distance (1000 without a sky), the eye's field of
  // view in radians. False without an eye: the query then has no frustum, so nothing of the
  // world is drawn this frame.
  bool processCameraQuery(CameraQuery* query) override;
  // Rebuilds the ray ends through the pointer of `channel` (0-3); leaves them as they are
  // without a ray length, an eye or an unprojection.
  void updateRay(U32 channel);
  // The pick behind the script method: true with the hit in world space (see the file comment).
  bool testShapeOverMouse(SimObject* target, U32 channel, bool exact, GuiTSRayHit* hit);

  S32 getCameraId() const { return mCameraId; }
  void setCameraId(S32 id) { mCameraId = id; }

private:
  S32 mCameraId = 0;
};

#endif
