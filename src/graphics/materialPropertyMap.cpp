// The material property map (materialPropertyMap.h) and "addMaterialMapping".
#include "graphics/materialPropertyMap.h"

#include <string.h>

#include "console/console.h"
#include "console/simSet.h"
#include "core/stringTable.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(MaterialPropertyMap);

namespace {

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

// The token at p up to the next space (or the end), cut to MaxToken characters; returns where
// the text after the token starts (past the space).
const char* readToken(const char* p, char (&token)[MaterialPropertyMap::MaxToken + 1]) {
  // Characters beyond MaxToken are dropped but still passed over, so the returned position is
  // right for long tokens too. "chrome 0.5" gives the token "chrome" and returns "0.5".
  U32 n = 0;
  while (*p && *p != ' ') {
    if (n < MaterialPropertyMap::MaxToken)
      token[n++] = *p;
    p++;
  }
  token[n] = 0;
  return *p == ' ' ? p + 1 : p;
}

// The value after a prefix ("detail:" ...) matched ignoring case, or null.
const char* valueOf(const char* argument, const char* prefix) {
  const size_t n = strlen(prefix);
  // The result points into argument itself, past any blanks after the prefix; nothing is copied.
  return dStrnicmp(argument, prefix, n) == 0 ? skipBlanks(argument + n) : nullptr;
}

}  // namespace

MaterialPropertyMap::MaterialPropertyMap() {}
MaterialPropertyMap::~MaterialPropertyMap() {}

// The entry lies inside mMapEntries, so don't keep the pointer across addMapping, which may grow
// that vector.
const MaterialPropertyMap::MapEntry* MaterialPropertyMap::getMapEntry(
    StringTableEntry name) const {
  const S32 i = getIndexFromName(name);
  return i < 0 ? nullptr : &mMapEntries[U32(i)];
}

MaterialPropertyMap::MapEntry* MaterialPropertyMap::getNCMapEntry(StringTableEntry name) {
  const S32 i = getIndexFromName(name);
  return i < 0 ? nullptr : &mMapEntries[U32(i)];
}

const MaterialPropertyMap::MapEntry* MaterialPropertyMap::getMapEntryFromIndex(S32 index) const {
  return index >= 0 && U32(index) < mMapEntries.size() ? &mMapEntries[U32(index)] : nullptr;
}

// Searches in order and ignores case. addMapping looks a name up here before it appends, so names
// that differ only in case share one entry.
S32 MaterialPropertyMap::getIndexFromName(StringTableEntry name) const {
  if (!name)
    return -1;
  for (U32 i = 0; i < mMapEntries.size(); i++)
    if (mMapEntries[i].name && dStricmp(mMapEntries[i].name, name) == 0)
      return S32(i);
  return -1;
}

// The first argument is the material name and the rest are properties in any order. A name that is
// already mapped keeps its index, and also its reflectance, sound and colours unless the new
// arguments set them; the detail and environment names are cleared first.
bool MaterialPropertyMap::addMapping(S32 count, const char** arguments) {
  if (count < 1)
    return true;
  StringTableEntry name = StringTable->insert(arguments[0]);
  MapEntry* entry = getNCMapEntry(name);
  if (entry) {
    Con::warnf("Warning, overwriting material properties for: %s", name);
  } else {
    mMapEntries.increment();
    // The pointer stays good to the end of the method because nothing below appends another entry.
    entry = &mMapEntries.last();
    entry->reflectance = 0.0f;
    entry->sound = -1;
    entry->colors[0] = entry->colors[1] = ColorF{0.0f, 0.0f, 0.0f, 1.0f};
  }
  entry->name = name;
  entry->detailName = nullptr;
  entry->environmentName = nullptr;

  char token[MaxToken + 1];
  for (S32 i = 1; i < count; i++) {
    const char* argument = arguments[i];
    if (!argument[0])
      continue;
    // Each branch is chosen by its prefix; an argument that matches none is reported and skipped,
    // and the others still apply.
    if (const char* v = valueOf(argument, "detail:")) {
      // The whole rest is the name (a name with spaces stays whole, cut to MaxToken).
      const size_t n = strlen(v) < size_t(MaxToken) ? strlen(v) : size_t(MaxToken);
      memcpy(token, v, n);
      token[n] = 0;
      entry->detailName = StringTable->insert(token);
    } else if (const char* v = valueOf(argument, "environment:")) {
      // The name ends at the first space and the number follows: "environment:chrome 0.5" sets
      // environmentName to "chrome" and reflectance to 0.5.
      v = readToken(v, token);
      entry->environmentName = StringTable->insert(token);
      readToken(v, token);
      entry->reflectance = dAtof(token);
    } else if (const char* v = valueOf(argument, "color:")) {
      // Five numbers make two colours with the same red, green and blue: "color:0.2 0.4 0.6 1 0.5"
      // gives colors[0] alpha 1 and colors[1] alpha 0.5.
      F32 values[5] = {};
      for (F32& value : values) {
        // Blanks are skipped before each token, since readToken would return an empty token at a
        // second space.
        v = readToken(skipBlanks(v), token);
        value = dAtof(token);
      }
      entry->colors[0] = ColorF{values[0], values[1], values[2], values[3]};
      entry->colors[1] = ColorF{values[0], values[1], values[2], values[4]};
    } else if (const char* v = valueOf(argument, "sound:")) {
      readToken(v, token);
      entry->sound = dAtoi(token);
    } else {
      Con::warnf("Warning, misunderstood material parameter: %s in materialEntry %s", argument,
                 name);
    }
  }
  return true;
}

void materialPropertyMapCreate() {
  MaterialPropertyMap* map = new MaterialPropertyMap;
  // The map joins the root group only once it is registered; if that fails it is deleted here.
  if (!map->registerObject("MaterialPropertyMap")) {
    delete map;
    return;
  }
  Sim::getRootGroup()->addObject(map);
}

ConsoleFunction(addMaterialMapping, bool, 2, 99, "(material, property, ...)") {
  MaterialPropertyMap* map = nullptr;
  if (!Sim::findObject("MaterialPropertyMap", map) || !map) {
    Con::errorf("Error, cannot find the global material map object");
    return false;
  }
  // argv[0] is the function's own name, so the material name is argv[1]; the minimum of 2
  // arguments ensures that it is there.
  map->addMapping(argc - 1, argv + 1);
  return true;
}
