// The lighting-model registry (lightingModel.h).
#include "scene/lightingModel.h"

#include "platform/platform.h"

namespace {

// The default until the lighting system installs one: no light reaches anything.
qvLightingModel gNoLight("");

Vector<qvLightingModel*>& models() {
  static Vector<qvLightingModel*> list;
  return list;
}
qvLightingModel* gDefault = nullptr;

}  // namespace

void qvLightingModelManager::registerModel(qvLightingModel* model) {
  if (!model)
    return;
  for (qvLightingModel* m : models())
    if (m == model)
      return;
  models().push_back(model);
}

void qvLightingModelManager::unregisterModel(qvLightingModel* model) {
  Vector<qvLightingModel*>& list = models();
  for (U32 i = 0; i < list.size(); i++)
    if (list[i] == model) {
      list.erase(i);
      break;
    }
  if (gDefault == model)
    gDefault = nullptr;
}

const Vector<qvLightingModel*>& qvLightingModelManager::getModels() { return models(); }

void qvLightingModelManager::setDefaultModel(qvLightingModel* model) { gDefault = model; }

qvLightingModel* qvLightingModelManager::getDefaultModel() {
  return gDefault ? gDefault : &gNoLight;
}

qvLightingModel* qvLightingModelManager::getModel(const char* name) {
  if (name && name[0])
    for (qvLightingModel* m : models())
      if (m->getName() && !dStricmp(m->getName(), name))
        return m;
  return getDefaultModel();
}
