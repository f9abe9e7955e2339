// The lighting-model base and registry (lightingModel.h).
#include "scene/lightingModel.h"

#include "platform/platform.h"

namespace {

// Implements the base state of lighting models and the registry that finds them by name or index.
// Constructing a model enters it in this table and destroying it takes it out, while the stock and
// override pointers are set separately and need not be listed. Lookups that match no name fall
// through override, stock and the built-in model, so they never return null.
struct Registry {
  qvLightingModel* models[qvLightingModelManager::MaxModels];
  U32 count;
  qvLightingModel* stock;
  qvLightingModel* override;
};

// Zero-initialised before any dynamic initialisation runs; the function-local static keeps the
// first registration (from any file's static objects) from meeting an unconstructed table.
Registry& registry() {
  static Registry r = {};
  return r;
}

// The default until the lighting system installs its stock model: no light reaches anything.
class NoLightModel : public qvLightingModel {
public:
  // The Unlisted tag skips registration, so this model takes up no index and no name lookup can
  // match it.
  NoLightModel() : qvLightingModel("", Unlisted{}) {}
};

// Built on first use, so a default can be asked for even during static initialisation.
qvLightingModel* noLight() {
  static NoLightModel model;
  return &model;
}

}  // namespace

// Only the pointer is stored here. The derived part is not yet constructed, so the model must not
// be used through the registry until its constructor ends.
qvLightingModel::qvLightingModel(const char* name) {
  setName(name);
  qvLightingModelManager::qvRegisterLightingModel(this);
}

qvLightingModel::qvLightingModel(const char* name, Unlisted) { setName(name); }

qvLightingModel::~qvLightingModel() { qvLightingModelManager::qvUnregisterLightingModel(this); }

void qvLightingModel::setName(const char* name) {
  // The last byte is set by hand because a bounded copy need not terminate a long name. Looking up
  // a name longer than 63 characters by its full text finds no match.
  dStrncpy(mName, name ? name : "", NameSize - 1);
  mName[NameSize - 1] = 0;
}

void qvLightingModel::qvSetState(const LightInfo* light) {
  mStateSet = true;
  mLMStateSet = false;
  // Only the pointer is kept, so the light must outlive the state, until qvResetState.
  mLight = light;
}

void qvLightingModel::qvInitStateLM() { mLMStateSet = true; }

void qvLightingModel::qvResetState() {
  mStateSet = false;
  mLMStateSet = false;
  mLight = nullptr;
}

U32 qvLightingModelManager::qvGetLightingModelCount() { return registry().count; }

const char* qvLightingModelManager::qvGetLightingModelName(U32 index) {
  const Registry& r = registry();
  return index < r.count ? r.models[index]->getName() : "";
}

qvLightingModel* qvLightingModelManager::qvGetLightingModelAt(U32 index) {
  const Registry& r = registry();
  return index < r.count ? r.models[index] : nullptr;
}

void qvLightingModelManager::qvRegisterLightingModel(qvLightingModel* model) {
  Registry& r = registry();
  if (!model || r.count >= MaxModels)
    return;
  for (U32 i = 0; i < r.count; i++)
    if (r.models[i] == model)
      return;
  r.models[r.count++] = model;
}

void qvLightingModelManager::qvUnregisterLightingModel(qvLightingModel* model) {
  Registry& r = registry();
  for (U32 i = 0; i < r.count; i++)
    if (r.models[i] == model) {
      // Shifting keeps the order but lowers later indices: removing B from A, B, C moves C from 2
      // to 1.
      for (U32 k = i + 1; k < r.count; k++)
        r.models[k - 1] = r.models[k];
      r.count--;
      break;
    }
  // Tested even if the model was not in the table, so neither pointer can outlast its model.
  if (r.stock == model)
    r.stock = nullptr;
  if (r.override == model)
    r.override = nullptr;
}

// When two models share a name, the one registered first wins.
qvLightingModel* qvLightingModelManager::qvGetLightingModel(const char* name) {
  const Registry& r = registry();
  if (name && name[0])
    for (U32 i = 0; i < r.count; i++)
      if (!dStrcmp(r.models[i]->getName(), name))
        return r.models[i];
  return getDefaultModel();
}

void qvLightingModelManager::setStockModel(qvLightingModel* model) { registry().stock = model; }

void qvLightingModelManager::setDefaultModel(qvLightingModel* model) {
  registry().override = model;
}

qvLightingModel* qvLightingModelManager::getDefaultModel() {
  const Registry& r = registry();
  if (r.override)
    return r.override;
  return r.stock ? r.stock : noLight();
}
