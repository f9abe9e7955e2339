// The directory names that directory listings and the resource manager's search paths skip.
#include "core/tVector.h"
#include "platform/platform.h"

namespace {
// Owned copies (dStrdup_r); empty at start.
Vector<char*>& excludeList() {
  static Vector<char*> list(__FILE__, __LINE__);
  return list;
}
}  // namespace

Vector<char*>& gPlatformDirectoryExcludeList = excludeList();

namespace Platform {

void addExcludedDirectory(const char* name) {
  if (!name)
    return;
  excludeList().push_back(dStrdup_r(name, __FILE__, __LINE__));
}

void clearExcludedDirectories() {
  Vector<char*>& list = excludeList();
  while (!list.empty()) {
    dFree(list.last());
    list.pop_back();
  }
}

bool isExcludedDirectory(const char* name) {
  if (!name)
    return false;
  for (char* entry : excludeList())
    if (dStrcmp(entry, name) == 0)
      return true;
  return false;
}

}  // namespace Platform
