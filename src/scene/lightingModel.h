// Lighting models: how one light lights a vertex. Static shape lighting runs every light that
// reaches an object through its model: qvSetState(light), then qvCanIlluminate(world box) (false:
// the light is skipped), then qvLightingVertex per vertex, which writes the light's contribution
// into a colour that starts at (0, 0, 0, 0), then qvResetState.
//
// qvLightingModelManager is the registry: the lighting system registers its models (by name,
// compared without regard to case) and may install a default; a light whose model name is null,
// empty or unregistered uses the default. Until the lighting system installs one, the default is
// a model that reaches nothing and adds nothing. Models are not owned by the registry. Main thread
// only.
#ifndef KALVO_SCENE_LIGHTINGMODEL_H
#define KALVO_SCENE_LIGHTINGMODEL_H

#include "core/stream.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mPoint.h"

struct LightInfo;

class qvLightingModel {
public:
  explicit qvLightingModel(const char* name) : mName(name) {}
  virtual ~qvLightingModel() = default;
  const char* getName() const { return mName; }

  virtual void qvSetState(const LightInfo* light) {}
  virtual bool qvCanIlluminate(const Box3F& worldBox) { return false; }
  virtual void qvLightingVertex(const Point3F& point, const Point3F& normal, ColorF& colour) {}
  virtual void qvResetState() {}

private:
  const char* mName;
};

class qvLightingModelManager {
public:
  // Appends a model (a model already listed is not added again); removal takes it off the list
  // and, when it is the default, restores the built-in one.
  static void registerModel(qvLightingModel* model);
  static void unregisterModel(qvLightingModel* model);
  static const Vector<qvLightingModel*>& getModels();
  // Null restores the built-in default.
  static void setDefaultModel(qvLightingModel* model);
  static qvLightingModel* getDefaultModel();
  // The registered model of that name, else the default.
  static qvLightingModel* getModel(const char* name);
};

#endif
