// The spinning quad: a small placeable object, a textured square standing upright at its
// position (in its own x-z plane) that turns about the vertical axis at QuadRotateSpeed degrees
// a second of the platform's virtual clock. Made on the server, ghosted to clients, which load
// the texture and draw it; ObjColor travels with the object but the square is drawn white. While
// the texture is empty nothing is drawn and the square does not turn (the time still passes).
//
// Update (mask bit 1, the first update and every inspector apply): a flag, then the transform
// (writeAffineTransform), Texture (at most 255 characters), QuadSize and QuadRotateSpeed as raw
// F32 and ObjColor as 4 bytes. Main thread only.
#ifndef KALVO_FX_FXRENDEROBJECT_H
#define KALVO_FX_FXRENDEROBJECT_H

#include "graphics/textureHandle.h"
#include "scene/sceneObject.h"

class fxRenderObject : public SceneObject {
  typedef SceneObject Parent;

public:
  enum : U32 { UpdateMask = 0x1 };

  fxRenderObject();
  DECLARE_CONOBJECT(fxRenderObject);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void onEditorEnable() override {}
  void onEditorDisable() override {}
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modifyBaseState) override;

  // The turn after `seconds` more at `degreesPerSecond`: angle + fmod(speed x seconds, 360).
  static F32 advanceAngle(F32 angle, F32 degreesPerSecond, F32 seconds);

  F32 getAngle() const { return mAngle; }
  const TextureHandle& getTexture() const { return mTexture; }

  F32 quadSize = 5.0f;
  F32 quadRotateSpeed = 90.0f;
  StringTableEntry texture = nullptr;
  ColorI objColor = {255, 0, 0, 255};

private:
  void resetBox();

  U32 mLastRenderTime = 0;
  TextureHandle mTexture;
  F32 mAngle = 0.0f;
};

#endif
