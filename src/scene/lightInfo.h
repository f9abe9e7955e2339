// LightInfo: one light as the light manager hands it to drawing code. The lighting system fills
// it; the scene layer owns only the record of an object's ambient light
// (SceneObject::LightingInfo::smAmbientLight). The least the scene layer needs: the kind, the
// colours and the placement, and the name of the lighting model that lights with it (null or
// empty: the default model; see lightingModel.h).
#ifndef KALVO_SCENE_LIGHTINFO_H
#define KALVO_SCENE_LIGHTINFO_H

#include "core/stream.h"
#include "math/mPoint.h"

struct LightInfo {
  enum Type { Point = 0, Spot = 1, Vector = 2, Ambient = 3 };

  LightInfo()
      : mType(Ambient), mPos(0, 0, 0), mDirection(0, 0, -1), mColor{0, 0, 0, 1},
        mAmbient{0, 0, 0, 1}, mRadius(1.0f) {}

  Type mType;
  Point3F mPos;
  Point3F mDirection;
  ColorF mColor;
  ColorF mAmbient;
  F32 mRadius;
  const char* mLightingModel = nullptr;
};

#endif
