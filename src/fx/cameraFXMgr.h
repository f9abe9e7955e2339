// Camera effects: short timed disturbances of the view. A `CameraFX` is one effect with an
// elapsed time, a duration (seconds) and a transform; `CameraShake` shakes along and about the
// three axes with one sine per axis whose amplitude dies away. The global manager `gCamFXMgr`
// owns the running effects, advances them once per frame and multiplies their transforms, in
// the order they were added, into one camera offset that the camera code applies to its view.
//
// Shake step: p = min(elapsed / duration, 1); amplitude = start amplitude / (1 + p falloff)^2;
// offset.a = amplitude.a sin(2 pi frequency.a (phase.a + elapsed)); the transform is the rotation
// of the Euler angles offset x 10 degrees with the offset as its translation. The x phase is 0,
// the y and z phases are drawn from gRandGen by `init` (y first).
//
// An effect that expires in an update still counts in that update's product and is deleted
// right after it; so a duration of 0 applies exactly once. Main thread only.
#ifndef KALVO_FX_CAMERAFXMGR_H
#define KALVO_FX_CAMERAFXMGR_H

#include "core/tVector.h"
#include "math/mMatrix.h"

class CameraFX {
public:
  CameraFX() : mCamFXTrans(true) {}
  virtual ~CameraFX() = default;

  // Advances the effect by dt seconds and rebuilds its transform.
  virtual void update(F32 dt) { mElapsedTime += dt; }
  bool isExpired() const { return mElapsedTime >= mDuration; }
  const MatrixF& getTrans() const { return mCamFXTrans; }
  void setDuration(F32 seconds) { mDuration = seconds; }
  F32 getElapsedTime() const { return mElapsedTime; }
  F32 getDuration() const { return mDuration; }

protected:
  F32 mElapsedTime = 0.0f;
  F32 mDuration = 1.0f;
  MatrixF mCamFXTrans;
};

class CameraShake : public CameraFX {
  typedef CameraFX Parent;

public:
  void update(F32 dt) override;

  void setFrequency(const Point3F& frequency) { mFreq = frequency; }
  // The amplitude at the start (world units per axis).
  void setAmplitude(const Point3F& amplitude) { mStartAmp = amplitude; }
  void setFalloff(F32 falloff) { mFalloff = falloff; }
  // Draws the y and z phases from gRandGen (y first); call once after setting the parameters.
  void init();
  // The amplitude step of `update` on its own.
  void fadeAmplitude();

  const Point3F& getFrequency() const { return mFreq; }
  const Point3F& getStartAmplitude() const { return mStartAmp; }
  const Point3F& getAmplitude() const { return mAmp; }
  const Point3F& getTimeOffset() const { return mTimeOffset; }
  F32 getFalloff() const { return mFalloff; }

private:
  Point3F mFreq = Point3F(0.0f, 0.0f, 0.0f);
  Point3F mStartAmp = Point3F(0.0f, 0.0f, 0.0f);
  Point3F mAmp = Point3F(0.0f, 0.0f, 0.0f);
  Point3F mTimeOffset = Point3F(0.0f, 0.0f, 0.0f);
  F32 mFalloff = 10.0f;
};

class CameraFXManager {
public:
  CameraFXManager() : mCamFXTrans(true) {}
  // Effects still running at exit are left to the end of the process: the engine heap they
  // came from may already be gone when static objects are destroyed (`clear` first to free
  // them).
  ~CameraFXManager() = default;
  CameraFXManager(const CameraFXManager&) = delete;
  CameraFXManager& operator=(const CameraFXManager&) = delete;

  // Appends fx to the end of the list; the manager owns it from now on.
  void addFX(CameraFX* fx);
  // Removes and deletes every effect.
  void clear();
  // Advances every effect by dt seconds in insertion order, rebuilds the combined transform and
  // deletes the effects that expired.
  void update(F32 dt);
  const MatrixF& getTrans() const { return mCamFXTrans; }
  U32 getCount() const { return mFXList.size(); }
  // Effect i in insertion order (i < getCount()); the manager keeps owning it.
  const CameraFX* getFX(U32 i) const { return i < mFXList.size() ? mFXList[i] : nullptr; }

private:
  Vector<CameraFX*> mFXList;  // insertion order
  MatrixF mCamFXTrans;
};

extern CameraFXManager gCamFXMgr;

#endif
