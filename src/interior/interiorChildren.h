// The objects an interior resource brings into the mission with it ("magicButton", server
// only): game entities, doors (a pathed interior with its group, its path of markers and its
// triggers). Triggers belong to a later layer: it installs `InteriorChildHooks` at start-up;
// without the table a door's triggers are skipped with a warning.
#ifndef KALVO_INTERIOR_INTERIORCHILDREN_H
#define KALVO_INTERIOR_INTERIORCHILDREN_H

#include "core/stringTable.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class InteriorDict;
class Polyhedron;
class SimObject;

namespace InteriorChildHooks {
struct Table {
  // A registered trigger of datablock `datablock` over `polyhedron` (object space), with the
  // scale and transform, named `name`, the properties applied to its persistent fields; null
  // when it does not register (the table reports why).
  SimObject* (*createTrigger)(const char* datablock, const Polyhedron& polyhedron,
                              const Point3F& scale, const MatrixF& transform, const char* name,
                              const InteriorDict& properties);
};
extern const Table* gTable;  // installed by the mission objects, or null
inline void install(const Table* table) { gTable = table; }
}  // namespace InteriorChildHooks

// Applies the properties to the persistent fields of the object's class; a name that is not a
// field is skipped with "magicButton: <class> has no field <name>" (no dynamic fields are made).
void applyInteriorProperties(SimObject* object, const InteriorDict& properties);

#endif
