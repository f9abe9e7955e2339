// The material property map: per material name (material lists, terrain materials) a detail
// texture, an environment map with its strength, a sound number and two colours, filled by the
// script function "addMaterialMapping" and looked up by renderers and game objects.
//
// One instance is made at game set-up, registered under the object name "MaterialPropertyMap"
// and added to the root group; "addMaterialMapping" always works on the object of that name.
// Names are interned and compared ignoring case. Main thread only.
#ifndef KALVO_GRAPHICS_MATERIALPROPERTYMAP_H
#define KALVO_GRAPHICS_MATERIALPROPERTYMAP_H

#include "console/simBase.h"
#include "core/stream.h"  // ColorF
#include "core/tVector.h"
#include "platform/types.h"

class MaterialPropertyMap : public SimObject {
  typedef SimObject Parent;

public:
  enum { MaxToken = 255 };  // longest number or name token of a mapping argument

  struct MapEntry {
    StringTableEntry name;
    StringTableEntry detailName;       // null when none
    StringTableEntry environmentName;  // null when none
    F32 reflectance;                   // strength of the environment map
    S32 sound;                         // -1 when none
    ColorF colors[2];
  };

  MaterialPropertyMap();
  ~MaterialPropertyMap() override;
  DECLARE_CONOBJECT(MaterialPropertyMap);

  // The first entry of that name (ignoring case), or null.
  const MapEntry* getMapEntry(StringTableEntry name) const;
  MapEntry* getNCMapEntry(StringTableEntry name);
  // Null outside 0 .. count - 1.
  const MapEntry* getMapEntryFromIndex(S32 index) const;
  // -1 when the name is not mapped.
  S32 getIndexFromName(StringTableEntry name) const;
  U32 getCount() const { return mMapEntries.size(); }

  // arguments[0] is the material name, the rest "detail:", "environment:", "color:" or "sound:"
  // properties. Adds or overwrites the entry; true.
  bool addMapping(S32 count, const char** arguments);

private:
  Vector<MapEntry> mMapEntries;
};

// Creates the map object, registers it as "MaterialPropertyMap" and adds it to the root group
// (game set-up, after Sim::init).
void materialPropertyMapCreate();

#endif
