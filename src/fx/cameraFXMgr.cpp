// Camera effects and their manager (cameraFXMgr.h).
#include "fx/cameraFXMgr.h"

#include "math/mConstants.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"

// Runs timed disturbances of the camera: the manager's update advances its effects in turn and
// multiplies their matrices into one transform, and a shake makes its matrix from three sines that
// fade with elapsed time.
CameraFXManager gCamFXMgr;

void CameraShake::init() {
  mTimeOffset.x = 0.0f;
  mTimeOffset.y = gRandGen.randF();
  mTimeOffset.z = gRandGen.randF();
}

void CameraShake::fadeAmplitude() {
  F32 percentDone = mElapsedTime / mDuration;
  if (!(percentDone <= 1.0f))  // also a duration of 0 (p is then infinite or NaN)
    percentDone = 1.0f;
  // With a falloff of 10, halfway through the duration this is 1 + 0.5 x 10 = 6, squared 36, so
  // the amplitude is down to 1/36 of its start.
  F32 falloff = 1.0f + percentDone * mFalloff;
  falloff *= falloff;
  mAmp.x = mStartAmp.x / falloff;
  mAmp.y = mStartAmp.y / falloff;
  mAmp.z = mStartAmp.z / falloff;
}

void CameraShake::update(F32 dt) {
  Parent::update(dt);
  fadeAmplitude();
  Point3F offset;
  for (S32 a = 0; a < 3; a++)
    offset[a] = mAmp[a] * mSin(mFreq[a] * M_2PI_F * (mTimeOffset[a] + mElapsedTime));
  // Ten degrees of turn per unit of offset.
  const F32 toRadians = M_PI_F / 180.0f;
  const Point3F euler(offset.x * 10.0f * toRadians, offset.y * 10.0f * toRadians,
                      offset.z * 10.0f * toRadians);
  mCamFXTrans.set(euler);
  mCamFXTrans.setPosition(offset);
}

void CameraFXManager::addFX(CameraFX* fx) {
  if (fx)
    mFXList.push_back(fx);
}

void CameraFXManager::clear() {
  for (CameraFX* fx : mFXList)
    delete fx;
  mFXList.resize(0);  // frees the storage too
}

void CameraFXManager::update(F32 dt) {
  mCamFXTrans.identity();
  for (U32 i = 0; i < mFXList.size();) {
    CameraFX* fx = mFXList[i];
    fx->update(dt);
    mCamFXTrans.mul(fx->getTrans());
    if (fx->isExpired()) {
      // Erasing moves the next effect into slot i, so i stays put here.
      mFXList.erase(i);
      delete fx;
    } else {
      i++;
    }
  }
}
