// The resource manager's console functions.
#include "console/console.h"
#include "console/consoleConstructor.h"
#include "core/resManager.h"
#include "platform/platform.h"

ConsoleFunction(dumpResourceStats, void, 1, 1, "") {
  if (ResourceManager) ResourceManager->dumpLoadedResources();
}

ConsoleFunction(traceResources, void, 2, 2, "") { gTraceResources = dAtob(argv[1]); }

// The flag (second argument) is read and ignored.
ConsoleFunction(addResPath, void, 2, 3, "") {
  if (ResourceManager) ResourceManager->searchPath(argv[1]);
}

ConsoleFunction(removeResPath, void, 2, 2, "") {
  if (ResourceManager) ResourceManager->removePath(argv[1]);
}

// At most 511 characters of the list are used; empty pieces are skipped.
ConsoleFunction(setModPaths, void, 2, 2, "") {
  if (!ResourceManager) return;
  char buffer[512];
  dStrncpy(buffer, argv[1] ? argv[1] : "", sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = '\0';

  const char* pieces[256];
  U32 count = 0;
  char* p = buffer;
  for (;;) {
    char* semi = dStrchr(p, ';');
    if (semi) *semi = '\0';
    if (*p && count < sizeof(pieces) / sizeof(pieces[0])) pieces[count++] = p;
    if (!semi) break;
    p = semi + 1;
  }
  ResourceManager->setModPaths(count, pieces);
}

ConsoleFunction(getModPaths, const char*, 1, 1, "") {
  const char* list = ResourceManager ? ResourceManager->getModPaths() : nullptr;
  return list ? list : "";
}

// The shape meshes' shared scratch lists are emptied first (through their purge hooks).
ConsoleFunction(purgeResources, void, 1, 1, "") {
  ResourcePurgeHook::runAll();
  if (ResourceManager) ResourceManager->purge();
}
