// LightInfo: one light of the world, as its owner registers it with the light manager
// (lighting/lightManager.h) and as the lighting models read it (lightingModel.h). A plain record
// with memberwise copy: the sun copies its record every frame, and the interior cache checksums
// an explicit serialisation of its fields (lighting/lightingCaches.cpp), so no field may be
// added without adding it there.
//
// Types: 0 point, 1 spot, 2 vector (directional; also the type of a fresh record), 3 ambient (the
// per-object ambient record), 4 static point, 5 static spot. "Static" means 4 and 5 (baked into
// light maps, occlusion-tested on dynamic objects); "vector-like" means 2 and 3.
//
// Directions: for a vector light `mDirection` is the way the light travels; for spots the cone's
// axis is -mDirection (the device's spot direction). Colours are 0..1 per channel.
//
// LightInfoList: a growable list of light pointers that are not owned. Main thread only.
#ifndef KALVO_SCENE_LIGHTINFO_H
#define KALVO_SCENE_LIGHTINFO_H

#include "core/stream.h"
#include "core/tVector.h"
#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"

struct LightInfo {
  enum Type : S32 {
    Point = 0,
    Spot = 1,
    Vector = 2,
    Ambient = 3,
    SGStaticPoint = 4,
    SGStaticSpot = 5,
  };

  LightInfo() { mLightingTransform.identity(); }

  bool isStatic() const { return mType == SGStaticPoint || mType == SGStaticSpot; }
  bool isVectorLike() const { return mType == Vector || mType == Ambient; }
  bool isSpot() const { return mType == Spot || mType == SGStaticSpot; }

  // The zone is one of the light's two zones.
  bool qvIsInZone(S32 zone) const { return mZones[0] == zone || mZones[1] == zone; }
  // False only for a zone-restricted light outside its zones.
  bool qvAllowDiffuseZoneLighting(S32 zone) const {
    return !mDiffuseRestrictZone || qvIsInZone(zone);
  }

  S32 mType = Vector;
  Point3F mPos = Point3F(0, 0, 0);  // for vector lights a far point (see qvSetupLights)
  Point3F mDirection = Point3F(0, 0, 1);
  ColorF mColor = {0, 0, 0, 1};    // diffuse
  ColorF mAmbient = {0, 0, 0, 1};  // used by vector and ambient lights
  F32 mRadius = 1.0f;              // range; the models derive their attenuation from it
  S32 mScore = 0;                  // the last score of the light manager
  F32 mSpotAngle = 90.0f;          // full cone angle, degrees
  bool mGroupAssigned = false;     // found through an object's light group (sticky)
  bool mCastsShadows = true;       // may cast dynamic object shadows
  F32 mShadowFadeScale = 1.5f;     // multiplies the shadow strength
  F32 mShadowRangeMin = 0.0f;
  F32 mShadowRangeMax = 50.0f;
  bool mDiffuseRestrictZone = false;  // lights only objects in its zones
  bool mAmbientRestrictZone = false;  // the same for the ambient part (light maps)
  S32 mZones[2] = {-1, -1};           // -1: none
  F32 mLocalAmbientAmount = 0.0f;     // share given as ambient in light maps
  bool mSmoothSpotLight = false;
  bool mDoubleSidedAmbient = false;
  bool mParticleDriven = false;  // the colour comes from a particle emitter
  // Name of the lighting model; null or empty: the default (stock) model. Not owned.
  const char* mLightingModel = nullptr;
  bool mUseNormals = true;
  MatrixF mLightingTransform;           // rotation of the owning light object
  PlaneF mSpotPlane = PlaneF(0, 0, 0, 0);  // through mPos, normal normalize(-mDirection)
  F32 mOcclusion = 1.0f;                 // visibility 0..1 from the occlusion test
  U32 mChangeCount = 0;                  // raised by the owner when the light changes
  bool mCacheable = false;               // interiors may keep the surfaces it reaches
};

class LightInfoList : public Vector<LightInfo*> {
public:
  // Appends; null is ignored.
  void qvRegisterLight(LightInfo* light) {
    if (light)
      push_back(light);
  }
  // Removes every occurrence; each gap takes the last entry (the order is not kept).
  void qvUnregisterLight(LightInfo* light) {
    for (U32 i = 0; i < size();) {
      if ((*this)[i] == light) {
        (*this)[i] = last();
        pop_back();
      } else {
        i++;
      }
    }
  }
};

#endif
