// The shape viewer: a tool for looking at three-space shapes and their animations inside the
// running engine. Scripts load a shape into the client scene in front of the camera
// ("showShapeLoad"), add threads, pick sequences, play, stop and scrub them, watch the detail
// levels change with distance, and fly the camera or orbit the shape; the "show" console
// functions drive it. `ShowTSShape` is the client scene object owning one shape instance and its
// threads; `ShowTSCtrl` is the full-screen 3D view drawing the client scene from the viewer's
// camera. The viewer reaches the script GUI only through controls found by name ("showSet",
// "showDetailSlider", "threadList", "sequenceList", ...); a missing control skips its part.
//
// Units: the camera rotation is radians (pitch x, yaw z); movement speed is 25 units a second
// times "showMovementSpeed". `ShowInit` binds the viewer's console variables and places the
// camera at (10, 10, 10). Main thread only.
#ifndef KALVO_GAME_TOOLS_SHOWTSSHAPE_H
#define KALVO_GAME_TOOLS_SHOWTSSHAPE_H

#include "core/tVector.h"
#include "gui/guiTSControl.h"
#include "scene/sceneObject.h"

class TSShapeInstance;
class TSThread;

class ShowTSShape : public SceneObject {
  typedef SceneObject Parent;

public:
  enum : U32 { MaxShapeName = 256 };

  // Loads the shape named (a companion NAME.cs next to a ".dts" runs first when the disc holds
  // it); without a loadable shape the object has no instance and is to be deleted.
  explicit ShowTSShape(const char* shapeName);
  ~ShowTSShape() override;

  bool onAdd() override;
  void onRemove() override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;

  // The shape made current by the last add; null when none or when it was removed.
  static ShowTSShape* currentShow;

  bool shapeLoaded() const { return mShapeInstance != nullptr; }
  const char* getShapeName() const { return mShapeName; }
  TSShapeInstance* getShapeInstance() const { return mShapeInstance; }

  void newThread();
  void deleteThread(S32 th);
  // Every position change: terrain height (none here), the centre, the transform.
  void setPosition(const Point3F& p);
  void addGroundTransform(const MatrixF& ground);
  // Orbits this shape: minimum distance its radius, distance along the camera's forward axis.
  void orbitUs();
  // Every shape of "showSet", then the current shape's controls and the movement.
  static void advanceTime(U32 ms);
  void advanceTimeInstance(U32 ms);
  // False without a current shape or when not orbiting (the camera then flies freely).
  static bool handleMovement(F32 left, F32 right, F32 forward, F32 backward, F32 up, F32 down,
                             F32 speed);
  void render();
  static void reset() {}
  void resetInstance() {}

  S32 getCurrentDetail() const;
  S32 getNumDetails() const;
  S32 getThreadCount() const { return S32(mThreads.size()); }
  S32 getSequenceCount() const;
  const char* getSequenceName(S32 seq) const;
  S32 getThreadSequence(S32 th) const;
  F32 getThreadScale(S32 th) const { return mThreadScales[th]; }
  F32 getThreadPos(S32 th) const;
  bool getPlay(S32 th) const { return mPlaying[th]; }
  bool isThreadInTransition(S32 th) const;
  Point3F getFeetPosition() const { return mObjectTransform.getPosition(); }
  const Point3F& getCentre() const { return mCentre; }
  TSThread* getThread(S32 th) const { return mThreads[th]; }

  void setThreadSequence(S32 th, S32 seq);
  void transitionToSequence(S32 th, S32 seq, F32 pos, F32 duration, bool play);
  void setPlay(S32 th, bool on) { mPlaying[th] = on; }
  void setThreadScale(S32 th, F32 scale) { mThreadScales[th] = scale; }
  void setThreadPos(S32 th, F32 pos);
  void setAnimateRoot(bool on) { mAnimateRoot = on; }
  bool getAnimateRoot() const { return mAnimateRoot; }
  void setStickToGround(bool on) { mStickToGround = on; }
  bool getStickToGround() const { return mStickToGround; }
  const MatrixF& getObjectTransform() const { return mObjectTransform; }

private:
  TSShapeInstance* mShapeInstance = nullptr;
  char mShapeName[MaxShapeName];
  Vector<TSThread*> mThreads;
  Vector<bool> mPlaying;
  Vector<F32> mThreadScales;
  MatrixF mObjectTransform = MatrixF(true);
  Point3F mCentre = Point3F(0, 0, 0);
  F32 mTimeScale = 1.0f;
  bool mAnimateRoot = false;
  bool mStickToGround = true;
};

class ShowTSCtrl : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  ShowTSCtrl();
  ~ShowTSCtrl() override;
  DECLARE_CONOBJECT(ShowTSCtrl);

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool processCameraQuery(CameraQuery* query) override;
  void renderWorld(const RectI& updateRect) override;
};

// The module's camera and light state (read by the tests).
struct ShowState {
  Point3F camPos;
  Point3F camRot;  // x pitch, z yaw, radians
  MatrixF cameraMatrix;
  Point3F* orbitPos;  // the orbited centre, or null in free flight
  F32 orbitDist;
  F32 minOrbitDist;
  F32 maxOrbitASin;
  F32 initialShowDistance;
  bool keyboardControlsShape;
  F32 shapeLeftSpeed, shapeRightSpeed;
  F32 movement[6];  // forward, backward, up, down, left, right
  F32 movementSpeed;
};
ShowState& showState();

// The detail level and blend a slider value selects: trunc(v), blend 1 - (v - trunc(v)).
void showDetailFromSlider(F32 value, S32* detail, F32* blend);

void ShowInit();
void setOrbit(Point3F* pos, bool keepDistance);
void setOrbit(Point3F* pos, F32 distance);
void setDetailSlider();
void showUpdateThreadControl();
bool ShowProcessCameraQuery(CameraQuery* query);
void ShowRenderWorld();

#endif
