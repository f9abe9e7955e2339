// `GuiBitmapExCtrl`: the bitmap control's image drawn as one textured quad that can be turned,
// mirrored, scaled about an anchor, tinted, blended with chosen factors and textured through an
// offset and a texture-coordinate transform; its colour can fade to a target over frame time.
//
// Geometry: the anchor is the control's centre minus `pivot` (pixels, half extents rounded
// down); the quad's corners are (pivot -+ half extent) x scale from the anchor, each truncated
// toward zero to whole pixels, so at scale 1 the quad covers the control (a 101-pixel control
// draws 100 pixels). The spin turns the quad about its own centre, clockwise on the screen.
//
// Colour: four floats, clamped to 0..1 only where the draw converts them. A fade adds frame time
// x speed to its progress t (clamped to 0..1) and blends the current colour toward the target by
// t every frame; at t = 1 the colour is the target exactly and the fade ends. Waking cancels a
// fade.
//
// Texture matrix: loaded with the identity before every draw, then (only when a UV angle, pivot
// or scale is not at its default) translate(-centre), scale, rotate, translate(centre),
// translate(-pivot.x, +pivot.y), each multiplied on the right; after the draw it is the identity
// again, so no later draw inherits it.
//
// Main thread only.
#ifndef KALVO_GUI_GUIBITMAPEXCTRL_H
#define KALVO_GUI_GUIBITMAPEXCTRL_H

#include "core/stream.h"
#include "gui/guiBitmapCtrl.h"

class GuiBitmapExCtrl : public GuiBitmapCtrl {
  typedef GuiBitmapCtrl Parent;

public:
  GuiBitmapExCtrl();
  ~GuiBitmapExCtrl() override;
  DECLARE_CONOBJECT(GuiBitmapExCtrl);
  static void initPersistFields();
  static void consoleInit();
  // The fourteen script methods with usage texts; run again by the wave-animated control's
  // set-up, which replaces them with the same entries.
  static void registerScriptMethods();

  void onRender(Point2I offset, const RectI& updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;

  void setAngle(F32 angle);
  F32 getAngle() const { return mAngle; }
  void setFlip(S32 x, S32 y);
  U32 getFlip() const { return U32(mFlip.x) | (U32(mFlip.y) << 1); }
  void setPivot(S32 x, S32 y);
  void setPivot(const Point2I& pivot) { setPivot(pivot.x, pivot.y); }
  const Point2I& getPivot() const { return mPivot; }
  // Components of 0 or less become 1.
  void setScale(F32 x, F32 y);
  // Taken as it is.
  void setScale(const Point2F& scale);
  const Point2F& getScale() const { return mScale; }
  // With `markUpdate` false the colour is stored without a redraw mark (the script method).
  void setColor(const ColorF& color, bool markUpdate = true);
  const ColorF& getColor() const { return mColor; }
  void addAlpha(F32 delta);
  void setFadetoColor(const ColorF& target, F32 speed);
  bool isFadingtoColor() const { return mFadeSpeed > 0.0f; }

  // The quad of a control at `offset` with `extent`, `pivot` and `scale` (see the header).
  static RectI quadRect(const Point2I& offset, const Point2I& extent, const Point2I& pivot,
                        const Point2F& scale);
  // Loads the device's texture matrix for this control's UV fields and returns to the
  // model-view mode.
  void loadTextureMatrix() const;

protected:
  // The image for the base's state (its own image when loaded, else the normal one), remembered
  // as the current image; null when that is not loaded.
  TextureObject* chooseImage();
  // Draws the quad, the border and the children (steps shared with the wave-animated control).
  void renderQuad(Point2I offset, const RectI& updateRect);

  F32 mAngle = 0.0f;
  ColorF mColor = {1.0f, 1.0f, 1.0f, 1.0f};
  Point2I mFlip = Point2I(0, 0);
  Point2I mPivot = Point2I(0, 0);
  Point2F mScale = Point2F(1.0f, 1.0f);
  S32 mSrcBlend = 0x0302;  // SRC ALPHA
  S32 mDstBlend = 0x0303;  // ONE MINUS SRC ALPHA
  ColorF mFadeTarget = {1.0f, 1.0f, 1.0f, 1.0f};
  F32 mFadeSpeed = 0.0f;
  F32 mFadeProgress = 0.0f;
  Point2F mUVOffset = Point2F(0.0f, 0.0f);
  Point2F mUVCenter = Point2F(0.5f, 0.5f);
  F32 mUVAngle = 0.0f;
  Point2F mUVPivot = Point2F(0.0f, 0.0f);
  Point2F mUVScale = Point2F(1.0f, 1.0f);
};

#endif
