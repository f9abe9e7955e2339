// The six lighting models (the base class and the registry are scene/lightingModel.h).
//
// All six derive from qvLightingModelGLBase, which keeps the state of one light between
// qvSetState and qvResetState: its attenuation terms, the diffuse colour (colour x occlusion),
// the ambient colour, the device position (position, 1) and direction (-direction, 0), and, after
// qvInitStateLM, the spot cosines. They differ in their attenuation (r = the light's radius; a
// term that needs r is 0 when r <= 0):
//
//   index  short name                    constant  linear  quadratic
//   0      "Original Stock"              0         0       1 / r^2
//   1      "Original Advanced"           0         6 / r   0
//   2      "Inverse Square"              1         0       1 / r^2
//   3      "Inverse Square Fast Falloff" 1         0       10 / r^2
//   4      "Near Linear"                 1         1 / r   0
//   5      "Near Linear Fast Falloff"    1         10 / r  0
//
// The advanced model also reaches exactly to the radius (qvCanIlluminate: d^2 < r^2) and has its
// own light-map rule. Full names are "QV - <short name> (Lighting Pack)"; the stock model is the
// registry's default. The models are static objects built in table order at start-up.
#ifndef KALVO_LIGHTING_LIGHTINGMODELS_H
#define KALVO_LIGHTING_LIGHTINGMODELS_H

#include "scene/lightingModel.h"

class qvLightingModelGLBase : public qvLightingModel {
public:
  // Attenuation: constant, then linear = linearOverR / r and quadratic = quadOverR2 / r^2.
  qvLightingModelGLBase(const char* shortName, F32 constant, F32 linearOverR, F32 quadOverR2);

  void qvSetState(const LightInfo* light) override;
  void qvLightingGL(S32 light) override;
  void qvInitStateLM() override;
  void qvLightingLM(const Point3F& point, Point3F normal, ColorF& diffuse, ColorF& ambient,
                    Point3F& lightDirection) override;
  void qvLightingVertex(const Point3F& point, const Point3F& normal, ColorF& colour) override;
  F32 qvScoreLight(const LightInfo* light, const SphereF& sphere) override;
  bool qvCanIlluminate(const Box3F& box) override;
  F32 qvGetMaxRadius(bool tenPercent, bool byAttenuation) override;
  Point3F qvGetModelInfo() override {
    return Point3F(mConstantAttenuation, mLinearAttenuation, mQuadraticAttenuation);
  }

protected:
  // The spot factor of a static spot sample (s = L . direction) after the cone test: 0 at the
  // cone's edge, 1 inside the inner cone, eased when the light is smooth.
  F32 smoothedSpotFactor(F32 s) const;

  F32 mConstantAttenuation = 0, mLinearAttenuation = 0, mQuadraticAttenuation = 0;
  F32 mSpotCos = 0, mSpotRange = 0, mInnerSpotCos = 0;
  ColorF mDiffuse = {0, 0, 0, 1};
  ColorF mAmbientColor = {0, 0, 0, 1};
  F32 mDevicePosition[4] = {0, 0, 0, 1};
  F32 mDeviceDirection[4] = {0, 0, 0, 0};

private:
  F32 mConstant, mLinearOverR, mQuadOverR2;
};

class qvLightingModelAdvanced : public qvLightingModelGLBase {
public:
  qvLightingModelAdvanced();
  void qvInitStateLM() override;
  void qvLightingLM(const Point3F& point, Point3F normal, ColorF& diffuse, ColorF& ambient,
                    Point3F& lightDirection) override;
  bool qvCanIlluminate(const Box3F& box) override;
  F32 qvGetMaxRadius(bool tenPercent, bool byAttenuation) override;

private:
  F32 mRadiusSquared = 0;
};

namespace qvLightingModels {
// The full names of the stock and the advanced model (light objects fill a light's model name).
const char* qvGetStockLightingModelName();
const char* qvGetAdvancedLightingModelName();
}  // namespace qvLightingModels

#endif
