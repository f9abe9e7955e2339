// The scene relight as the game framework and the 3D views reach it: the lighting system lies
// above them and installs this table at start-up. Without it lightScene answers false at once
// (no callback runs) and nothing counts as lighting.
//
// lightScene(callback, flags): callback an interned script function name (or null), called by
// name without arguments when the relight ends; flags 1 force a relight without the cache, 2 the
// same, 4 give up when the cache cannot be used. True while a stepped relight runs. Main thread
// only.
#ifndef KALVO_GAME_SCENELIGHTINGHOOKS_H
#define KALVO_GAME_SCENELIGHTINGHOOKS_H

#include "platform/types.h"

namespace SceneLightingHooks {
struct Table {
  bool (*lightScene)(const char* callback, U32 flags);
  bool (*isLighting)();
};
inline const Table* gTable = nullptr;  // installed by the lighting system, or null
inline void install(const Table* table) { gTable = table; }

inline bool lightScene(const char* callback, U32 flags) {
  return gTable && gTable->lightScene && gTable->lightScene(callback, flags);
}
inline bool isLighting() { return gTable && gTable->isLighting && gTable->isLighting(); }
}  // namespace SceneLightingHooks

#endif
