// The six lighting models and the script functions that list them (lightingModels.h).
#include "lighting/lightingModels.h"

#include <math.h>

#include "console/console.h"
#include "graphics/wiigl.h"
#include "lighting/lightManager.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "scene/lightInfo.h"

namespace {

// Below this a colour contributes less than one 8-bit step.
constexpr F32 kOneStep = 0.0039215f;
// The light-map path's own cut-off, a touch below kOneStep: qvLightingLM drops a sample whose
// attenuation is at or below it.
constexpr F32 kLightMapStep = 0.00392f;
constexpr F32 kNoLimit = 1000000.0f;

// The negated test sends NaN to 0 as well, since NaN > 0 is false.
inline F32 clamp01(F32 v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Normalises when the vector is not zero; returns the length.
F32 normaliseSafe(Point3F& v) {
  // A zero vector stays as it is and returns 0, so nothing is divided by zero.
  const F32 len = v.len();
  if (len > 0.0f)
    v /= len;
  return len;
}

// The point of the box closest to p (each axis clamped).
Point3F closestPoint(const Box3F& box, const Point3F& p) {
  return Point3F(mClampF(p.x, box.min.x, box.max.x), mClampF(p.y, box.min.y, box.max.y),
                 mClampF(p.z, box.min.z, box.max.z));
}

inline ColorF scaled(const ColorF& c, F32 v) {
  return ColorF{c.red * v, c.green * v, c.blue * v, c.alpha * v};
}

// The vector-like lights' diffuse scale: the more ambient, the less diffuse.
F32 vectorDiffuseScale(const ColorF& ambient) {
  return clamp01(1.0f - (ambient.red + ambient.green + ambient.blue) / 3.0f);
}

}  // namespace

// The numbers are kept free of any radius; qvSetState turns them into the terms of one light. The
// full name is put together in the body, so the base starts with an empty one.
qvLightingModelGLBase::qvLightingModelGLBase(const char* shortName, F32 constant,
                                             F32 linearOverR, F32 quadOverR2)
    : qvLightingModel(""), mConstant(constant), mLinearOverR(linearOverR),
      mQuadOverR2(quadOverR2) {
  char name[NameSize];
  dSprintf(name, sizeof(name), "QV - %s (Lighting Pack)", shortName);
  setName(name);
}

// Loads one light into the model. It has to come before the scoring, range and lighting calls,
// which read the terms set here. For Near Linear Fast Falloff and radius 20 the linear term is 10
// / 20 = 0.5.
void qvLightingModelGLBase::qvSetState(const LightInfo* light) {
  qvLightingModel::qvSetState(light);
  const F32 r = light->mRadius;
  const F32 o = light->mOcclusion;
  mDiffuse = ColorF{light->mColor.red * o, light->mColor.green * o, light->mColor.blue * o, 1};
  mAmbientColor = ColorF{light->mAmbient.red, light->mAmbient.green, light->mAmbient.blue, 1};
  mDevicePosition[0] = light->mPos.x;
  mDevicePosition[1] = light->mPos.y;
  mDevicePosition[2] = light->mPos.z;
  mDevicePosition[3] = 1.0f;
  // A vector light's mDirection runs along its rays, so the negated one points to the light. A
  // spot's mDirection points back against the beam, so the same negation gives the way the beam
  // runs.
  mDeviceDirection[0] = -light->mDirection.x;
  mDeviceDirection[1] = -light->mDirection.y;
  mDeviceDirection[2] = -light->mDirection.z;
  mDeviceDirection[3] = 0.0f;
  mConstantAttenuation = mConstant;
  mLinearAttenuation = r > 0.0f ? mLinearOverR / r : 0.0f;
  mQuadraticAttenuation = r > 0.0f ? mQuadOverR2 / (r * r) : 0.0f;
}

// Loads the state into GL light slot index. For a vector-like light the diffuse scale is written
// back into mDiffuse, so one qvSetState goes with one call; a second would scale the colour again.
void qvLightingModelGLBase::qvLightingGL(S32 index) {
  if (!mLight)
    return;
  const GLenum gl = GLenum(GL_LIGHT0 + index);
  static const F32 kZero[4] = {0, 0, 0, 0};
  if (mLight->isVectorLike()) {
    const F32 k = vectorDiffuseScale(mAmbientColor);
    mDiffuse.red *= k;
    mDiffuse.green *= k;
    mDiffuse.blue *= k;
    wiiglLightfv(gl, GL_POSITION, mDeviceDirection);
    wiiglLightfv(gl, GL_DIFFUSE, &mDiffuse.red);
    wiiglLightfv(gl, GL_AMBIENT, &mAmbientColor.red);
    wiiglLightfv(gl, GL_SPECULAR, kZero);
    LightManager::qvSetAmbientSelfIllumination(mLight, &mDiffuse.red, &mAmbientColor.red);
    wiiglLightf(gl, GL_SPOT_CUTOFF, 180.0f);
    wiiglLightf(gl, GL_CONSTANT_ATTENUATION, 0.0f);
    wiiglLightf(gl, GL_QUADRATIC_ATTENUATION, 0.0f);
    wiiglLightf(gl, GL_LINEAR_ATTENUATION, 1.0f);
    return;
  }
  wiiglLightfv(gl, GL_POSITION, mDevicePosition);
  if (mLight->isSpot())
    wiiglLightfv(gl, GL_SPOT_DIRECTION, mDeviceDirection);
  wiiglLightfv(gl, GL_DIFFUSE, &mDiffuse.red);
  wiiglLightfv(gl, GL_AMBIENT, kZero);
  wiiglLightfv(gl, GL_SPECULAR, kZero);
  // GL wants half the cone angle, so a 90 degree spot gives 45. The value 180 means no cone.
  wiiglLightf(gl, GL_SPOT_CUTOFF, mLight->isSpot() ? 0.5f * mLight->mSpotAngle : 180.0f);
  wiiglLightf(gl, GL_CONSTANT_ATTENUATION, mConstantAttenuation);
  wiiglLightf(gl, GL_QUADRATIC_ATTENUATION, mQuadraticAttenuation);
  wiiglLightf(gl, GL_LINEAR_ATTENUATION, mLinearAttenuation);
}

// Works out the cone once per light, so samples need no cos call. A 90 degree spot gives cos 45 =
// 0.707 and a range of 0.293. Inner and outer cosine are equal, so the factor rises from the edge
// right up to the axis.
void qvLightingModelGLBase::qvInitStateLM() {
  qvLightingModel::qvInitStateLM();
  const F32 angle = mLight ? mLight->mSpotAngle : 0.0f;
  mSpotCos = F32(cos(0.5 * F64(angle) * M_PI_D / 180.0));
  mSpotRange = 1.0f - mSpotCos;
  mInnerSpotCos = mSpotCos;
}

F32 qvLightingModelGLBase::smoothedSpotFactor(F32 s) const {
  // A cone of angle 0 has no range: the sample passed the cone test, so it is fully inside.
  F32 f = mSpotRange > 0.0f ? clamp01((s - mInnerSpotCos) / mSpotRange) : 1.0f;
  // Darkens the outer part of the cone: f = 0.5 becomes 0.5 * 0.6 = 0.3. From about 0.83 up the
  // minimum is 1 and f stays.
  if (mLight->mSmoothSpotLight)
    f *= getMin(1.2f * f, 1.0f);
  return f;
}

// Lights one light-map sample, after qvSetState and qvInitStateLM. diffuse and ambient are
// overwritten, not added to, and an early return leaves them as they were, so the caller has to
// set them first.
void qvLightingModelGLBase::qvLightingLM(const Point3F& point, Point3F normal, ColorF& diffuse,
                                         ColorF& ambient, Point3F& lightDirection) {
  if (!mLight)
    return;
  const LightInfo& l = *mLight;
  const bool vector = l.mType == LightInfo::Vector;
  Point3F L = vector ? -l.mDirection : l.mPos - point;
  lightDirection = L;
  // Only the sign counts here, so neither vector needs unit length yet. Most back-facing samples
  // end before the square root.
  F32 nl = mDot(normal, L);
  if (nl <= 0.0f) {
    if (!l.mDoubleSidedAmbient)
      return;
    if (!(l.mLocalAmbientAmount >= kLightMapStep || vector))
      return;
  }
  F32 att = 1.0f;
  F32 s = 1.0f;
  if (!vector) {
    const F32 d2 = L.lenSquared();
    const F32 d = mSqrt(d2);
    const F32 a = mConstantAttenuation + mLinearAttenuation * d + mQuadraticAttenuation * d2;
    att = a > 0.0f ? 1.0f / a : 0.0f;
    if (att <= kLightMapStep)
      return;
    if (d != 0.0f)
      L /= d;
    lightDirection = L;
    if (l.mType == LightInfo::SGStaticSpot) {
      s = mDot(L, l.mDirection);
      if (s < mSpotCos)
        return;
    }
  }
  if (nl > 0.0f && l.mUseNormals) {
    normaliseSafe(normal);
    nl = mDot(normal, L);
  }
  const F32 f = clamp01(nl);
  if (l.mType == LightInfo::SGStaticSpot)
    s = smoothedSpotFactor(s);
  const F32 g = att * s;
  if (f > 0.0f) {
    F32 v = g;
    if (l.mUseNormals)
      v *= f;
    // The local ambient amount splits the light. With g = 0.8, f = 0.5 and an amount of 0.25 the
    // diffuse scale is 0.8 * 0.5 * 0.75 = 0.3 and the ambient scale below is 0.8 * 0.25 = 0.2.
    v = clamp01(v * (1.0f - l.mLocalAmbientAmount));
    diffuse = scaled(l.mColor, v);
  }
  if (!(l.mDoubleSidedAmbient || f > 0.0f))
    return;
  ambient = vector ? l.mAmbient : scaled(l.mColor, clamp01(g * l.mLocalAmbientAmount));
}

// Overwrites out with this one light. It works from mColor, so the occlusion in mDiffuse plays no
// part, and it derives the cone from the angle with a hard edge, so qvInitStateLM need not have
// run.
void qvLightingModelGLBase::qvLightingVertex(const Point3F& point, const Point3F& normalIn,
                                             ColorF& out) {
  if (!mLight)
    return;
  const LightInfo& l = *mLight;
  Point3F n = normalIn;
  normaliseSafe(n);
  Point3F L = l.mPos - point;
  const F32 d = normaliseSafe(L);
  Point3F V = point - l.mPos;
  normaliseSafe(V);
  F32 att = 1.0f;
  if (!l.isVectorLike()) {
    const F32 a = mConstantAttenuation + mLinearAttenuation * d + mQuadraticAttenuation * d * d;
    if (a > 0.0f)
      att = 1.0f / a;
  }
  F32 spot = 1.0f;
  if (l.isSpot()) {
    F32 sd = mDot(V, -l.mDirection);
    if (sd < 0.0f)
      sd = 0.0f;
    if (sd < F32(cos(0.5 * F64(mDegToRad(l.mSpotAngle)))))
      spot = 0.0f;
  }
  ColorF diffuse = l.mColor;
  ColorF ambientTerm = {0, 0, 0, 1};
  if (l.isVectorLike()) {
    const F32 k = vectorDiffuseScale(l.mAmbient);
    diffuse = ColorF{l.mColor.red * k, l.mColor.green * k, l.mColor.blue * k, l.mColor.alpha};
    ambientTerm = l.mAmbient;
  }
  const F32 e = getMax(mDot(L, n), 0.0f);
  const F32 m = att * spot;
  out.red = (ambientTerm.red + diffuse.red * e) * m;
  out.green = (ambientTerm.green + diffuse.green * e) * m;
  out.blue = (ambientTerm.blue + diffuse.blue * e) * m;
  out.alpha = 1.0f;
}

// The terms come from the last qvSetState, so that call must have been for the same light. The
// result is not held to 1: the stock model with radius 10 scores 1 / 0.25 = 4 at distance 5. The
// floor on a caps it at a million.
F32 qvLightingModelGLBase::qvScoreLight(const LightInfo* light, const SphereF& sphere) {
  if (light->isVectorLike())
    return 0.5f;
  const F32 d2 = (light->mPos - sphere.center).lenSquared();
  const F32 d = mLinearAttenuation > 0.0f ? mSqrt(d2) : 0.0f;
  F32 a = mConstantAttenuation + mLinearAttenuation * d + mQuadraticAttenuation * d2;
  if (a < 1e-6f)
    a = 1e-6f;
  return 1.0f / a;
}

// Tests the nearest point of the box, where the light is strongest. One colour channel reaching a
// full step there is enough. With the light inside the box a stays 1 and only the colour decides.
bool qvLightingModelGLBase::qvCanIlluminate(const Box3F& box) {
  if (!mLight)
    return false;
  if (mLight->isVectorLike())
    return true;
  const F32 d2 = (mLight->mPos - closestPoint(box, mLight->mPos)).lenSquared();
  F32 a = 1.0f;
  if (d2 > 0.0f) {
    a = mConstantAttenuation + mQuadraticAttenuation * d2;
    if (mLinearAttenuation > 0.0f)
      a += mLinearAttenuation * mSqrt(d2);
  }
  if (a <= 0.0f)
    return false;
  const ColorF& c = mLight->mColor;
  return c.red / a >= kOneStep || c.green / a >= kOneStep || c.blue / a >= kOneStep;
}

// Solves the attenuation for the distance where it falls to a tenth, or to kOneStep (1 /
// 255.00447). Inverse Square with radius 10 gives sqrt((10 - 1) / 0.01) = 30 for a tenth. The six
// models have a linear or a quadratic term, not both, so each can be solved alone.
F32 qvLightingModelGLBase::qvGetMaxRadius(bool tenPercent, bool) {
  if (mLight && mLight->isVectorLike())
    return kNoLimit;
  const F32 t = (tenPercent ? 10.0f : 255.00447f) - mConstantAttenuation;
  if (t <= 0.0f)
    return 0.0f;
  if (mLinearAttenuation > 0.0f)
    return t / mLinearAttenuation;
  if (mQuadraticAttenuation > 0.0f)
    return mSqrt(t / mQuadraticAttenuation);
  return mConstantAttenuation > 0.0f ? kNoLimit : 0.0f;
}

// ---- the advanced model ------------------------------------------------------------------------

qvLightingModelAdvanced::qvLightingModelAdvanced()
    : qvLightingModelGLBase("Original Advanced", 0.0f, 6.0f, 0.0f) {}

// qvLightingLM compares with and divides by this square. With radius 0 its distance test drops
// each point-light sample before the division.
void qvLightingModelAdvanced::qvInitStateLM() {
  qvLightingModelGLBase::qvInitStateLM();
  const F32 r = mLight ? mLight->mRadius : 0.0f;
  mRadiusSquared = r * r;
}

// Falls off as 1 - d^2 / r^2 in place of the attenuation terms, reaching 0 exactly at the radius.
// With r = 10 and d = 5, g is 0.75; a normal term of 0.5 and an ambient amount of 0.2 then give a
// diffuse scale of 0.3 and an ambient scale of 0.15.
void qvLightingModelAdvanced::qvLightingLM(const Point3F& point, Point3F normal, ColorF& diffuse,
                                           ColorF& ambient, Point3F& lightDirection) {
  if (!mLight)
    return;
  const LightInfo& l = *mLight;
  const bool vector = l.mType == LightInfo::Vector;
  Point3F L;
  F32 d2 = 0.0f;
  if (!vector) {
    L = l.mPos - point;
    d2 = L.lenSquared();
    if (d2 >= mRadiusSquared)
      return;
    normaliseSafe(L);
  } else {
    L = -l.mDirection;
  }
  lightDirection = L;
  F32 s = 1.0f;
  if (l.mType == LightInfo::SGStaticSpot) {
    s = mDot(L, l.mDirection);
    if (s < mSpotCos)
      return;
  }
  normaliseSafe(normal);
  const F32 nl = mDot(normal, L);
  // Without mUseNormals a sample facing away gets full diffuse too. nl is kept apart because the
  // ambient test below still needs it.
  F32 f = clamp01(l.mUseNormals ? nl : 1.0f);
  F32 g = 1.0f;
  if (!vector) {
    g = getMax(0.0f, 1.0f - d2 / mRadiusSquared);
    if (l.mType == LightInfo::SGStaticSpot)
      g *= smoothedSpotFactor(s);
  }
  f *= g;
  diffuse = scaled(l.mColor, clamp01(f * (1.0f - l.mLocalAmbientAmount)));
  if (!(l.mDoubleSidedAmbient || nl > 0.0f))
    return;
  // Vector lights take their ambient from mColor here, where the base model uses mAmbient.
  ambient = scaled(l.mColor, clamp01(g * l.mLocalAmbientAmount));
}

// Colour does not count here. The strict comparison matches qvLightingLM, which drops samples at
// the radius itself.
bool qvLightingModelAdvanced::qvCanIlluminate(const Box3F& box) {
  if (!mLight)
    return false;
  if (mLight->isVectorLike())
    return true;
  const F32 d2 = (mLight->mPos - closestPoint(box, mLight->mPos)).lenSquared();
  return d2 < mLight->mRadius * mLight->mRadius;
}

// The falloff distance can pass the radius: with radius 12 the linear term is 0.5, so a tenth is
// reached at 10 / 0.5 = 20.
F32 qvLightingModelAdvanced::qvGetMaxRadius(bool tenPercent, bool byAttenuation) {
  if (byAttenuation)
    return qvLightingModelGLBase::qvGetMaxRadius(tenPercent, byAttenuation);
  return mLight ? mLight->mRadius : 0.0f;
}

// ---- the six instances, in index order -----------------------------------------------------------

namespace {

// Makes itself the registry's default while it is being built, so no separate start-up call is
// needed.
class StockModel : public qvLightingModelGLBase {
public:
  StockModel() : qvLightingModelGLBase("Original Stock", 0.0f, 0.0f, 1.0f) {
    qvLightingModelManager::setStockModel(this);
  }
};

// Built in table order in this one file, so the registry's indices are the table's.
StockModel gStock;
qvLightingModelAdvanced gAdvanced;
// At its radius this one gives 1 / (1 + 1) = 0.5 of the light, the fast version below 1 / (1 +
// 10), about 0.09.
qvLightingModelGLBase gInverseSquare("Inverse Square", 1.0f, 0.0f, 1.0f);
qvLightingModelGLBase gInverseSquareFastFalloff("Inverse Square Fast Falloff", 1.0f, 0.0f, 10.0f);
qvLightingModelGLBase gNearLinear("Near Linear", 1.0f, 1.0f, 0.0f);
qvLightingModelGLBase gNearLinearFastFalloff("Near Linear Fast Falloff", 1.0f, 10.0f, 0.0f);

}  // namespace

const char* qvLightingModels::qvGetStockLightingModelName() { return gStock.getName(); }
const char* qvLightingModels::qvGetAdvancedLightingModelName() { return gAdvanced.getName(); }

ConsoleFunction(qvLightingModelCount, S32, 1, 1, "") {
  return S32(qvLightingModelManager::qvGetLightingModelCount());
}

// argv[0] is the function's own name, so the index is argv[1].
ConsoleFunction(qvLightingModelName, const char*, 2, 2, "") {
  return qvLightingModelManager::qvGetLightingModelName(U32(dAtoi(argv[1])));
}
