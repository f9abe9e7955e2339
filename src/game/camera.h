// The observer camera: a shaped game object that a client flies through the world with its moves,
// or that orbits an object or a fixed point at a distance kept clear of obstacles. A game
// connection uses it as its control or camera object; the game view then looks through it. The
// camera itself draws nothing.
//
// Modes: 2 fly, 3 object orbit, 4 point orbit; 0 and 1 (from packet data) fly like 2.
// Rotation: x is the pitch (clamped to +-kPitchLimit), z the yaw (never wrapped), radians; the
// transform is rotation about z by the yaw times rotation about x by the pitch.
//
// Packet data (the controlling client's copy), after ShapeBase's:
//   position x y z (3 x F32, also the stream's compression point) | pitch F32 | yaw F32 |
//   mode int(3) | mode 3 or 4: min, max, current orbit distance (3 x F32) |
//   mode 3: flag observing, int(12) orbit object's ghost index | mode 4: compressed point
//   (scale 0.01) of the orbit position. A mode 3 camera whose orbit object has no ghost on the
//   connection is written as mode 4 at the object's world-box centre.
// Ghost update, after ShapeBase's:
//   flag controlling client and not the first update (nothing more follows) |
//   flag fov [F32] | flag moved [position x y z, pitch, yaw: 5 x F32]
//
// The camera keeps the ghostable flag every game object has (so that it can reach its client as
// control object); this system has no editor to switch it.
//
// Main thread only.
#ifndef KALVO_GAME_CAMERA_H
#define KALVO_GAME_CAMERA_H

#include "game/objects/shapeBase.h"
#include "math/mQuat.h"

enum : U32 { CameraObjectType = 0x1000 };

class CameraData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  DECLARE_CONOBJECT(CameraData);
  ~CameraData() override;
  static void initPersistFields();
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;
};

class Camera : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum CameraMode : S32 {
    StationaryMode = 0,
    FreeRotateMode = 1,
    FlyMode = 2,
    OrbitObjectMode = 3,
    OrbitPointMode = 4,
  };
  enum CameraMasks : U32 {
    MoveMask = 0x04000000,
    FovMask = 0x08000000,
  };

  static constexpr F32 kTickSec = 0.008f;
  static constexpr F32 kPitchLimit = 1.3962f;
  static constexpr F32 kCameraRadius = 0.05f;
  static constexpr F32 kRayReach = 2.5f;  // times the wanted distance
  // Terrain, interiors, water, static shapes, players, items, vehicles.
  static constexpr U32 kObstructionMask = 0x1E01C;

  Camera();
  ~Camera() override;
  DECLARE_CONOBJECT(Camera);
  static void initPersistFields();
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject* obj) override;
  // No editor here: the ghostable flag stays set either way.
  void onEditorEnable() override {}
  void onEditorDisable() override {}
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void setRenderTransform(const MatrixF& mat) override;
  void processTick(const Move* move) override;
  void interpolateTick(F32 delta) override;
  void writePacketData(GameConnection* connection, BitStream* stream) override;
  void readPacketData(GameConnection* connection, BitStream* stream) override;
  void getCameraTransform(F32* pos, MatrixF* mat) override;
  F32 getDamageFlash() const override;
  F32 getWhiteOut() const override;
  F32 getCameraFov() const override;
  F32 getDefaultCameraFov() const override;
  void setCameraFov(F32 fov) override;
  bool isValidCameraFov(F32 fov) const override;
  void renderImage(SceneState* state, SceneRenderImage* image) override;

  // rot by value: callers pass mRot itself.
  void setPosition(const Point3F& pos, Point3F rot);
  void setRenderPosition(const Point3F& pos, Point3F rot);
  // Builds the transform of pos and rot into mat and stores the rotation.
  void setPosition(const Point3F& pos, const Point3F& rot, MatrixF* mat);
  Point3F getPosition() const { return getTransform().getPosition(); }

  void setFlyMode();
  void setOrbitMode(GameBase* obj, const Point3F& pos, const AngAxisF& rot, F32 minDistance,
                    F32 maxDistance, F32 distance, bool observing);
  // Pulls the eye in mat back from the orbit point along its view direction by scale times the
  // orbit range, stopping kCameraRadius short of the first obstacle. Nothing when scale is 0.
  void validateEyePoint(F32 scale, MatrixF* mat);

  S32 getMode() const { return mMode; }
  const Point3F& getRotation() const { return mRot; }
  GameBase* getOrbitObject() const { return mOrbitObject; }
  const Point3F& getOrbitPosition() const { return mPosition; }
  bool isObserving() const { return mObservingClientObject; }
  F32 getMinOrbitDist() const { return mMinOrbitDist; }
  F32 getMaxOrbitDist() const { return mMaxOrbitDist; }
  F32 getCurOrbitDist() const { return mCurOrbitDist; }

  static F32 smMovementSpeed;  // units per second, "Camera::movementSpeed"

private:
  bool isOrbiting() const { return mMode == OrbitObjectMode || mMode == OrbitPointMode; }
  // The orbit object to forward view queries to: a shape whose datablock observes through it.
  ShapeBase* observedShape() const;
  // mPosition from the orbit object (render eye of a shape, else its world-box centre).
  void refreshOrbitPosition();
  void dropOrbitObject();
  void takeOrbitObject(GameBase* obj);

  Point3F mRot = Point3F(0, 0, 0);
  Point3F mDeltaPos = Point3F(0, 0, 100);
  Point3F mDeltaRot = Point3F(0, 0, 0);
  Point3F mPosStep = Point3F(0, 0, 0);  // previous tick minus last tick
  Point3F mRotStep = Point3F(0, 0, 0);
  GameBase* mOrbitObject = nullptr;  // cleared through the delete notification
  F32 mMinOrbitDist = 0;
  F32 mMaxOrbitDist = 0;
  F32 mCurOrbitDist = 0;
  Point3F mPosition = Point3F(0, 0, 0);  // the orbit position
  bool mObservingClientObject = false;
  S32 mMode = FlyMode;
};

#endif
