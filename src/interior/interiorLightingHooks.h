// What the interiors need of the lighting system, which lies above them: one table the lighting
// system installs at start-up. Without it (or without an entry) each call does nothing, so
// interiors draw without detail maps and a texture reload does not relight the scene.
//
// Detail maps: each interior owns one opaque detail mapping the lighting system makes and frees;
// the interior prepares it with its material list, enables it before its surfaces (texCoords and
// stride: the vertex array of two-float coordinates both detail stages use), binds one material's
// detail map before that material's surfaces, and disables it after. Main thread only.
#ifndef KALVO_INTERIOR_INTERIORLIGHTINGHOOKS_H
#define KALVO_INTERIOR_INTERIORLIGHTINGHOOKS_H

#include "platform/types.h"

class MaterialList;

namespace InteriorLightingHooks {
struct Table {
  // Relights the mission once the light-map textures are back (the texture manager's event 1).
  void (*relightScene)();
  void* (*createDetailMapping)();
  void (*destroyDetailMapping)(void* mapping);
  void (*initDetailMapping)(void* mapping, MaterialList* materials);
  // Whether the mapping's detail stage is on (the preference, the device's units, the materials).
  bool (*detailMappingEnabled)(void* mapping);
  void (*enableDetailMapping)(void* mapping, void* texCoords, U32 stride);
  void (*bindDetailMap)(void* mapping, U32 material);
  void (*disableDetailMapping)(void* mapping);
};
inline const Table* gTable = nullptr;  // installed by the lighting system, or null
inline void install(const Table* table) { gTable = table; }

inline void relightScene() {
  if (gTable && gTable->relightScene)
    gTable->relightScene();
}
// Null without the lighting system: the interior then has no detail mapping.
inline void* createDetailMapping() {
  return gTable && gTable->createDetailMapping ? gTable->createDetailMapping() : nullptr;
}
inline void destroyDetailMapping(void* mapping) {
  if (mapping && gTable && gTable->destroyDetailMapping)
    gTable->destroyDetailMapping(mapping);
}
inline void initDetailMapping(void* mapping, MaterialList* materials) {
  if (mapping && gTable && gTable->initDetailMapping)
    gTable->initDetailMapping(mapping, materials);
}
inline bool detailMappingEnabled(void* mapping) {
  return mapping && gTable && gTable->detailMappingEnabled && gTable->detailMappingEnabled(mapping);
}
inline void enableDetailMapping(void* mapping, void* texCoords, U32 stride) {
  if (mapping && gTable && gTable->enableDetailMapping)
    gTable->enableDetailMapping(mapping, texCoords, stride);
}
inline void bindDetailMap(void* mapping, U32 material) {
  if (mapping && gTable && gTable->bindDetailMap)
    gTable->bindDetailMap(mapping, material);
}
inline void disableDetailMapping(void* mapping) {
  if (mapping && gTable && gTable->disableDetailMapping)
    gTable->disableDetailMapping(mapping);
}
}  // namespace InteriorLightingHooks

#endif
