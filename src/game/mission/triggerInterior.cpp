// The interiors' door triggers: the table through which "magicButton" makes a `Trigger`.
#include "console/console.h"
#include "game/mission/trigger.h"
#include "interior/interiorChildren.h"
#include "interior/interiorRes.h"

namespace {

// The trigger is fully set up before it is registered; the caller gets null when registration
// fails.
SimObject* createInteriorTrigger(const char* datablock, const Polyhedron& polyhedron,
                                 const Point3F& scale, const MatrixF& transform, const char* name,
                                 const InteriorDict& properties) {
  Trigger* trigger = new Trigger;
  trigger->setDataField(StringTable->insert("dataBlock"), nullptr, datablock);
  // Applied ahead of the volume, scale and transform, so the placement passed in has the last word
  // over the properties.
  applyInteriorProperties(trigger, properties);
  trigger->setTriggerPolyhedron(polyhedron);
  trigger->setScale(scale);
  trigger->setTransform(transform);
  if (!trigger->registerObject()) {
    Con::warnf("magicButton: trigger %s could not be registered", name);
    // A trigger that failed to register still belongs to this function.
    delete trigger;
    return nullptr;
  }
  trigger->assignName(name);
  return trigger;
}

// At file scope because install is handed its address.
const InteriorChildHooks::Table kChildHooks = {createInteriorTrigger};

}  // namespace

void Trigger::installInteriorHooks() { InteriorChildHooks::install(&kChildHooks); }
