// Lighting models: how one light (lightInfo.h) lights the device, a light-map sample and a
// vertex, how it scores for an object and how far it reaches. The concrete models live in the
// lighting system (lighting/lightingModels.h); the scene layer keeps the base class and the
// registry, since shape static lighting (below the lighting system) looks models up by name.
//
// Calling order: qvSetState(light), then any of qvLightingGL, qvScoreLight, qvCanIlluminate,
// qvGetMaxRadius, qvGetModelInfo, or qvInitStateLM followed by qvLightingLM per sample, then
// qvResetState. A model is shared: between qvSetState and qvResetState it belongs to one caller.
//
// qvLightingModelManager is the registry. Every model registers itself when constructed (in
// construction order, which is the index order scripts see) and leaves when destroyed. Lookup
// is by the full name, exact and case-sensitive; a null, empty or unknown name gives the default
// model: the one installed with setDefaultModel (tests), else the stock model of the lighting
// system, else a built-in model that reaches nothing and adds nothing. The list is a fixed
// table in a function-local static, so models that are static objects of other files may
// register during static initialisation whatever the order of the files; it never allocates.
// Models are not owned. Main thread only.
#ifndef KALVO_SCENE_LIGHTINGMODEL_H
#define KALVO_SCENE_LIGHTINGMODEL_H

#include "core/stream.h"
#include "math/mBox.h"
#include "math/mPoint.h"
#include "math/mSphere.h"

struct LightInfo;

class qvLightingModel {
public:
  enum : U32 { NameSize = 64 };

  // Registers the model under `name` (cut to 63 characters).
  explicit qvLightingModel(const char* name);
  virtual ~qvLightingModel();
  qvLightingModel(const qvLightingModel&) = delete;
  qvLightingModel& operator=(const qvLightingModel&) = delete;

  const char* getName() const { return mName; }

  // The base stores the light and marks the state set (the light-map state cleared).
  virtual void qvSetState(const LightInfo* light);
  // Sets device light GL_LIGHT0 + light (already enabled by the caller) from the state.
  virtual void qvLightingGL(S32 light) {}
  // Marks the light-map state set; models derive their spot cosines here.
  virtual void qvInitStateLM();
  // One light-map sample: overwrites diffuse and ambient when the light reaches the point and
  // leaves them untouched when it does not; lightDirection gets the direction to the light.
  virtual void qvLightingLM(const Point3F& point, Point3F normal, ColorF& diffuse,
                            ColorF& ambient, Point3F& lightDirection) {}
  // The light's contribution at a vertex, written into colour.
  virtual void qvLightingVertex(const Point3F& point, const Point3F& normal, ColorF& colour) {}
  // Clears both state flags and the light.
  virtual void qvResetState();
  // 1 / attenuation at the sphere's centre (the base: 0).
  virtual F32 qvScoreLight(const LightInfo* light, const SphereF& sphere) { return 0.0f; }
  virtual bool qvCanIlluminate(const Box3F& box) { return false; }
  // The distance at which the light falls to 10 % (tenPercent) or to 1/255.
  virtual F32 qvGetMaxRadius(bool tenPercent, bool byAttenuation) { return 0.0f; }
  // (constant, linear, quadratic) attenuation.
  virtual Point3F qvGetModelInfo() { return Point3F(0, 0, 0); }

protected:
  struct Unlisted {};
  // A model that is not entered into the registry (the built-in default).
  qvLightingModel(const char* name, Unlisted);
  void setName(const char* name);

  bool mStateSet = false;
  bool mLMStateSet = false;
  const LightInfo* mLight = nullptr;
  char mName[NameSize];
};

class qvLightingModelManager {
public:
  enum : U32 { MaxModels = 32 };

  static U32 qvGetLightingModelCount();
  // The full name of model `index`, or "" when index is not below the count.
  static const char* qvGetLightingModelName(U32 index);
  static qvLightingModel* qvGetLightingModelAt(U32 index);
  // Appends (a listed model is not added twice; beyond MaxModels nothing is added).
  static void qvRegisterLightingModel(qvLightingModel* model);
  // Removes the model, keeping the order of the others; the default falls back when it was it.
  static void qvUnregisterLightingModel(qvLightingModel* model);
  // The first model of that exact name; the default for null, empty or unknown names.
  static qvLightingModel* qvGetLightingModel(const char* name);

  // The stock model, installed by the lighting system.
  static void setStockModel(qvLightingModel* model);
  // An override of the default (tests); null removes it.
  static void setDefaultModel(qvLightingModel* model);
  static qvLightingModel* getDefaultModel();

  // Shorter names of the above for the scene layer's users.
  static qvLightingModel* getModel(const char* name) { return qvGetLightingModel(name); }
  static void registerModel(qvLightingModel* model) { qvRegisterLightingModel(model); }
  static void unregisterModel(qvLightingModel* model) { qvUnregisterLightingModel(model); }
};

#endif
