// The drawing side of fxLight (fxLight.h): the flare, a camera-facing quad at the animated light
// position sized by the distance ramp and faded by a line of sight from the control camera, and
// the editor icon while the mission is edited.
//
// The fade runs on the real-time clock over `FadeTime` seconds of rendered frames: one ray per
// flare per frame, cast whether the light is on the screen or not, so a light that comes back
// into view has the fade it earned while off the screen. A light behind the camera has size 0.
#include "fx/fxLight.h"

#include "fx/fxFlare_local.h"
#include "game/objects/shapeBase.h"
#include "graphics/dgl.h"
#include "graphics/wiigl.h"
#include "scene/sceneState.h"
#include "scene/simPath.h"

namespace {

constexpr U32 kFlareLosMask = U32(StaticObjectType) | FxFlare::kTerrainObjectType |
                              U32(InteriorObjectType) | U32(ShapeBaseObjectType) |
                              U32(PlayerObjectType) | U32(StaticTSObjectType);

}  // namespace

F32 fxLight::flareRampSize(const fxLightData& data, F32 d) {
  if (data.mConstantSizeOn)
    return data.mConstantSize;
  if (d <= data.mNearDistance)
    return data.mNearSize;
  if (d >= data.mFarDistance)
    return data.mFarSize;
  return data.mNearSize + (d - data.mNearDistance) * (data.mFarSize - data.mNearSize) /
                              (data.mFarDistance - data.mNearDistance);
}

bool fxLight::prepRenderImage(SceneState* state, U32 stateKey, U32, bool) {
  if (!mLightData || (!mLightData->mFlareOn && !gEditingMission))
    return false;
  prepSingleRenderImage(state, stateKey, SceneRenderImage::EndSort, true);
  return false;
}

void fxLight::renderObject(SceneState* state, SceneRenderImage*) {
  mLastFlareSize = 0.0f;
  if (!mLightData || !mEnable || !mLightData->mLightOn)
    return;
  const fxLightData& d = *mLightData;
  if (d.mFlareOn ? !mFlareTextureHandle.isValid() : !mIconTextureHandle.isValid())
    return;

  const U32 now = FxKeys::realMilliseconds();
  const F32 dt = F32(now - mLastRenderTime) / 1000.0f;
  mLastRenderTime = now;

  FxFlare::Scope scope(state, getRenderTransform(), mAnimationPosition, false);
  FxFlare::setBlend(d.mBlendMode, "fxLight: Invalid Blend Mode Selected!");

  F32 size;
  const ColorF* colour;
  U32 texture;
  if (d.mFlareOn) {
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    size = scope.inFront()
               ? flareRampSize(d, (state->getCameraPosition() - mAnimationPosition).len())
               : 0.0f;
    mFlareFade = FxFlare::stepFade(mFlareFade, TestLOS(mAnimationPosition, nullptr), dt,
                                   d.mFadeTime);
    size *= mFlareFade;
    if (d.mLinkFlareSize)
      size *= FxFlare::luminance(mAnimationColour);
    texture = mFlareTextureHandle.getGLName();
    colour = d.mLinkFlare ? &mAnimationColour : &d.mFlareColour;
  } else {
    wiiglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    wiiglTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    size = mIconSize * 0.5f;
    texture = mIconTextureHandle.getGLName();
    colour = nullptr;
  }
  if (size > 0.0f) {
    wiiglBindTexture(GL_TEXTURE_2D, texture);
    if (colour)
      wiiglColor3f(colour->red, colour->green, colour->blue);
    FxFlare::drawQuad(size, mAnimationRotation);
    mLastFlareSize = size;
  }
}

bool fxLight::TestLOS(const Point3F& point, SceneObject* ignore) {
  return FxFlare::sightOpen(this, mObjBox, point, mLightData && mLightData->mFlareTP,
                            kFlareLosMask, ignore);
}
