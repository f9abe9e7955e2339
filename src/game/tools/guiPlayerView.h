// GuiPlayerView: a 3D view of one character shape, re-skinned on request and holding a weapon
// shape at its "mount0" node, before an orbit camera that a left drag turns (0.01 radian per
// pointer pixel) and a right drag moves nearer or farther (0.01 unit per pixel, kept between the
// shape's radius and 5). It draws only the two shapes, never the world.
//
// Re-skinning: a material named xbase.y takes the texture xSKIN.y (texture kind 4) when that
// exists, else its own name's; material names of 200 characters or more, and built names over
// 255, are left as they are. A missing "mount0" or "mountPoint" counts as the identity: the
// weapon then stands at the model's origin. The weapon of every model is the lamp shape
// ("lamp.dts") in the model's own folder.
//
// Main thread only.
#ifndef KALVO_GAME_TOOLS_GUIPLAYERVIEW_H
#define KALVO_GAME_TOOLS_GUIPLAYERVIEW_H

#include "gui/guiTSControl.h"

class TSShapeInstance;

class GuiPlayerView : public GuiTSCtrl {
  typedef GuiTSCtrl Parent;

public:
  enum : U32 { MaxMaterialName = 200, MaxSkinName = 255 };
  enum MouseMode : S32 { Idle = 0, Turning = 1, Zooming = 2 };

  GuiPlayerView();
  ~GuiPlayerView() override;
  DECLARE_CONOBJECT(GuiPlayerView);

  bool onWake() override;
  void onMouseUp(const GuiEvent& event) override;
  void onMouseDown(const GuiEvent& event) override;
  void onMouseDragged(const GuiEvent& event) override;
  void onMouseEnter(const GuiEvent& event) override;
  void onMouseLeave(const GuiEvent& event) override;
  void onRightMouseDown(const GuiEvent& event) override;
  void onRightMouseUp(const GuiEvent& event) override;
  void onRightMouseDragged(const GuiEvent& event) override;
  bool processCameraQuery(CameraQuery* query) override;
  void renderWorld(const RectI& updateRect) override;

  void setPlayerModel(const char* shapeName, const char* skinName);
  // 0..6 become the sequence; others are ignored.
  void setPlayerSeq(S32 seq);
  void getWeaponTransform(MatrixF* out) const;

  // The re-skinned texture name of a material: false (name left as it is) without "base.", for
  // names under 6 or from MaxMaterialName characters, and when the result would exceed
  // MaxSkinName characters.
  static bool skinnedName(const char* material, const char* skin, char out[MaxSkinName + 1]);

  TSShapeInstance* getModel() const { return mModel; }
  TSShapeInstance* getWeapon() const { return mWeapon; }
  F32 getOrbitDistance() const { return mOrbitDist; }
  F32 getMinOrbitDistance() const { return mMinOrbitDist; }
  S32 getSequence() const { return mSequence; }
  const Point3F& getRotation() const { return mCamRot; }

private:
  S32 mMouseState = Idle;
  TSShapeInstance* mModel = nullptr;
  TSShapeInstance* mWeapon = nullptr;
  Point3F mCamPos = Point3F(0, 0, 0);
  MatrixF mCamMatrix = MatrixF(true);
  Point3F mCamRot = Point3F(0, 0, 0);
  Point3F mOrbitPos = Point3F(0, 0, 0);
  F32 mMinOrbitDist = 1.0f;  // the radius once a model is set
  F32 mOrbitDist = 3.5f;
  S32 mWeaponMountPoint = -1;
  S32 mModelMount = -1;
  S32 mSequence = 0;
  Point2I mLastMousePoint = Point2I(0, 0);
};

#endif
