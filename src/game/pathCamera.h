// The path camera: a shaped game object that moves on its own along a camera spline, tick by
// tick, forward or backward at the knots' speeds, optionally stopping at a target. It can serve
// as a connection's control or camera object: its eye is the camera. Scripts feed it knots and
// steer it; its datablock's "onNode" (server object only) hears of every knot it reaches.
//
// Knot window: at most kWindowSize knots; knot k of the window has the absolute number
// window base + k. Positions and targets are absolute knot times (position - window base is the
// knot time on the spline). States: 0 forward, 1 backward, 2 stop.
//
// Ghost update, after ShapeBase's (F32 / S32 as the stream's 32-bit little-endian values):
//   flag [state int(3)]          when the mask has PathMask, InitialUpdateMask or ScaleMask
//   flag [position F32]          when the mask has PathMask or ScaleMask
//   flag [flag target set [target F32]]   when the mask has PathMask or InitialUpdateMask
//   flag [window base S32, knot count S32 (1..20, else "Invalid packet."),
//         knots: position 3 x F32, rotation x y z w 4 x F32, speed F32, type int(2),
//         path int(1)]           when the mask has PathMask
//   flag controlling client and not the initial update (nothing follows)
//
// The path camera keeps the ghostable flag every game object has, like the observer camera, so
// it can reach its client as control or camera object; there is no editor to switch it.
//
// Main thread only.
#ifndef KALVO_GAME_PATHCAMERA_H
#define KALVO_GAME_PATHCAMERA_H

#include "game/cameraSpline.h"
#include "game/objects/shapeBase.h"

class PathCameraData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  DECLARE_CONOBJECT(PathCameraData);
  ~PathCameraData() override;
  static void initPersistFields();
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
};

class PathCamera : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum State : S32 { Forward = 0, Backward = 1, Stop = 2 };
  enum MaskBits : U32 { PathMask = NextFreeShapeMask };
  static constexpr S32 kWindowSize = 20;
  static constexpr S32 kTickMs = 8;

  PathCamera();
  ~PathCamera() override;
  DECLARE_CONOBJECT(PathCamera);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onEditorEnable() override {}
  void onEditorDisable() override {}
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 dt) override;
  void getCameraTransform(F32* pos, MatrixF* mat) override;
  void renderImage(SceneState* state, SceneRenderImage* image) override;

  void advancePosition(S32 ms);
  void setPosition(F32 pos);
  void setTarget(F32 pos);
  void setState(State state);
  void reset(F32 speed);
  void pushBack(CameraSpline::Knot* knot);
  void pushFront(CameraSpline::Knot* knot);
  void popFront();

  F32 getPathPosition() const { return mPosition; }
  S32 getState() const { return mState; }
  bool isTargetSet() const { return mTarget.set; }
  F32 getTarget() const { return mTarget.position; }
  S32 getWindowBase() const { return mNodeBase; }
  S32 getKnotCount() const { return mNodeCount; }
  CameraSpline& getSpline() { return mSpline; }

private:
  // The transform of the spline at knot time t of the window (rotation and position).
  void splineTransform(F32 t, MatrixF* mat);
  void onNode(S32 node);

  F32 mRenderPosition = 0;
  F32 mRenderDelta = 0;
  PathCameraData* mDataBlock = nullptr;
  CameraSpline mSpline;
  S32 mNodeBase = 0;
  S32 mNodeCount = 0;
  F32 mPosition = 0;
  S32 mState = Forward;
  struct {
    F32 position = 0;
    bool set = false;
  } mTarget;
};

#endif
