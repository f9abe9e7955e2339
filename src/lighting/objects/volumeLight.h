// volumeLight: a light object that also draws light shafts. A textured rectangle in its z = 0
// plane (the foot, Xextent by Yextent round the origin) is drawn opaque in the foot colour; from
// it translucent sheets fan out along +z, away from an imaginary source at (0, 0, -lpDistance),
// ShootDistance long, fading from the foot colour to the tail colour, blended additively
// (source alpha, one) without depth writes. There are SubdivideU + 1 sheets across x and
// SubdivideV + 1 across y, each drawn as two quads: 2(U + 1) + 2(V + 1) quads plus the foot (133
// with the defaults). SubdivideU 0 draws only the foot; SubdivideV 0 with SubdivideU above 0
// draws the x sheets only. Both counts are clamped to 0..kMaxSubdivisions wherever they are set
// (fields, methods, the wire), so a hostile value cannot make an endless loop.
//
// Everything particular to the shafts lives on the object and goes in every update, after the
// light object's: the affine transform, Texture (string, at most 255 characters, read back
// interned), lpDistance, ShootDistance, Xextent, Yextent (floats), SubdivideU, SubdivideV (32
// bits each) and FootColour, TailColour (colours). The object box is +-Xextent, +-Yextent,
// +-ShootDistance (full extents on both sides). Without a texture (or while disabled) nothing of
// the shafts is drawn. Main thread only.
#ifndef KALVO_LIGHTING_OBJECTS_VOLUMELIGHT_H
#define KALVO_LIGHTING_OBJECTS_VOLUMELIGHT_H

#include "lighting/objects/lightObject.h"

class volumeLight : public qvLightObject {
  typedef qvLightObject Parent;

public:
  enum : U32 { kMaxSubdivisions = 256 };

  volumeLight();
  ~volumeLight() override;
  DECLARE_CONOBJECT(volumeLight);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseState) override;
  void buildObjectBox() override;

  void setLtexture(const char* name);
  void setlpDistance(F32 value);
  void setShootDistance(F32 value);
  void setXextent(F32 value);
  void setYextent(F32 value);
  void setSubdivideU(S32 value);
  void setSubdivideV(S32 value);
  void setfootColour(const ColorF& colour);
  void settailColour(const ColorF& colour);

  // The foot and the shafts in object space (the caller has set up the matrices).
  void renderGL();
  // A count as the object holds it: below 0 becomes 0, above kMaxSubdivisions that.
  static U32 clampSubdivision(S32 value);

  const TextureHandle& getTexture() const { return mTextureHandle; }
  // Quads of the last renderGL, the foot included (0 before the first).
  U32 getLastQuadCount() const { return mLastQuads; }

  StringTableEntry mTexture = nullptr;  // interned; "" = none
  F32 mlpDistance = 8.0f;
  F32 mShootDistance = 15.0f;
  F32 mXextent = 6.0f;
  F32 mYextent = 6.0f;
  U32 mSubdivideU = 32;
  U32 mSubdivideV = 32;
  ColorF mFootColour = {1, 1, 1, 0.2f};
  ColorF mTailColour = {0, 0, 0, 0};

private:
  static bool setSubdivideUField(void* obj, const char* data);
  static bool setSubdivideVField(void* obj, const char* data);
  // After a change of an extent: the box and the render transform.
  void extentsChanged();
  void markConfig();

  TextureHandle mTextureHandle;
  U32 mLastQuads = 0;
};

#endif
