// The sun: fields, direction, registration with the light manager and the ghost update.
#include "terrain/sun.h"

#include "console/consoleTypes.h"
#include "console/simSet.h"
#include "core/bitStream.h"
#include "math/mMathFn.h"
#include "math/mathUtils.h"
#include "scene/sceneHooks.h"
#include "terrain/envStream_local.h"

// Turns two angles and a pair of colours edited on the server into a directional light on each
// client. The server limits the values in conformLight, derives the direction while packing the
// update and sends both. The client stores them in mLight and, each time it is asked to register,
// hands the light manager a filtered copy held in mRegisteredLight. Membership of the client light
// set runs from onAdd to onRemove.
IMPLEMENT_CO_NETOBJECT_V1(Sun);

namespace {

constexpr U32 kSunObjectType = 0x2;
constexpr U32 kSunSlot = 0;  // the light manager's special slot the terrain and water read

void clampColor(ColorF& c) {
  c.red = mClampF(c.red, 0.0f, 1.0f);
  c.green = mClampF(c.green, 0.0f, 1.0f);
  c.blue = mClampF(c.blue, 0.0f, 1.0f);
  c.alpha = mClampF(c.alpha, 0.0f, 1.0f);
}

}  // namespace

Sun::Sun() {
  mTypeMask |= kSunObjectType;
  mNetworkFlags |= GhostableFlag | ScopeAlwaysFlag;
  mLight.mType = LightInfo::Vector;
  mLight.mDirection = Point3F(0.0f, 0.707f, -0.707f);
  mLight.mColor = ColorF{0.7f, 0.7f, 0.7f, 1.0f};
  mLight.mAmbient = ColorF{0.3f, 0.3f, 0.3f, 1.0f};
  mLight.mCastsShadows = true;
  mLight.mZones[0] = 0;
  mLight.mDoubleSidedAmbient = true;
  mLight.mUseNormals = true;
}

void Sun::initPersistFields() {
  Parent::initPersistFields();
  addGroup("Misc");
  addField("azimuth", TypeF32, Offset(mAzimuth, Sun));
  addField("elevation", TypeF32, Offset(mElevation, Sun));
  addField("color", TypeColorF, Offset(mLight.mColor, Sun));
  addField("ambient", TypeColorF, Offset(mLight.mAmbient, Sun));
  addField("castsShadows", TypeBool, Offset(mLight.mCastsShadows, Sun));
  endGroup("Misc");
}

// Azimuth 0 and elevation 35 point towards the sun at about (0, 0.819, 0.574), so the result is
// (0, -0.819, -0.574), a light travelling downwards. Angles outside the limits stop at the limit
// and do not wrap: azimuth 370 counts as 359.
Point3F Sun::lightDirection(F32 azimuth, F32 elevation) {
  F32 yaw = mDegToRad(mClampF(azimuth, 0.0f, 359.0f));
  F32 pitch = mDegToRad(mClampF(elevation, -360.0f, 360.0f));
  Point3F towardsSun;
  MathUtils::getVectorFromAngles(towardsSun, yaw, pitch);
  return -towardsSun;
}

void Sun::conformLight() {
  mLight.mDirection.normalizeSafe();
  clampColor(mLight.mColor);
  clampColor(mLight.mAmbient);
}

bool Sun::onAdd() {
  if (!Parent::onAdd())
    return false;
  if (isClientObject()) {
    if (Sim::gLightSet)
      Sim::gLightSet->addObject(this);
  } else {
    conformLight();
  }
  return true;
}

void Sun::onRemove() {
  if (isClientObject() && Sim::gLightSet)
    Sim::gLightSet->removeObject(this);
  Parent::onRemove();
}

// The colours must be limited before the mask bit is set, because packUpdate sends them as they
// stand.
void Sun::inspectPostApply() {
  conformLight();
  setMaskBits(InitialMask);
}

void Sun::registerLights(LightManager* manager, bool relighting) {
  // Starting from a fresh copy keeps the filter from acting on its own earlier result. The copy is
  // a member, so the pointer passed on outlives this call.
  mRegisteredLight = mLight;
  LightingHooks::getFilteredLightColor(&mRegisteredLight.mColor, &mRegisteredLight.mAmbient,
                                       mRegisteredLight.mZones[0]);
  if (relighting) {
    // Relighting ignores the castsShadows field for this copy; mLight keeps the edited value.
    mRegisteredLight.mCastsShadows = true;
    LightingHooks::registerGlobalLight(manager, &mRegisteredLight);
  } else {
    LightingHooks::setSpecialLight(manager, kSunSlot, &mRegisteredLight);
  }
}

U32 Sun::packUpdate(NetConnection* connection, U32 mask, BitStream* stream) {
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & InitialMask)) {
    // The angles themselves are not sent. Computing the direction here means an edit of azimuth or
    // elevation takes effect with the next InitialMask update.
    mLight.mDirection = lightDirection(mAzimuth, mElevation);
    envStream::writePoint(stream, mLight.mDirection);
    envStream::writeColor(stream, mLight.mColor, 4);
    envStream::writeColor(stream, mLight.mAmbient, 4);
    stream->writeFlag(mLight.mCastsShadows);
  }
  return retMask;
}

void Sun::unpackUpdate(NetConnection* connection, BitStream* stream) {
  Parent::unpackUpdate(connection, stream);
  // The reads must keep the order and the colour argument 4 of packUpdate, or every later value in
  // the packet shifts.
  if (stream->readFlag()) {
    envStream::readPoint(stream, &mLight.mDirection);
    envStream::readColor(stream, &mLight.mColor, 4);
    envStream::readColor(stream, &mLight.mAmbient, 4);
    mLight.mCastsShadows = stream->readFlag();
  }
}
