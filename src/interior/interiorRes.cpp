// The ".dif" container: its reader and writer, the preview, the loader and the checks that tie
// the records together (path followers to sub-object interiors and triggers).
#include "interior/interiorRes.h"

#include <string.h>

#include <initializer_list>

#include "core/stream.h"
#include "graphics/gBitmap.h"
#include "graphics/materialList.h"
#include "interior/forceField.h"
#include "interior/interior.h"
#include "interior/interior_local.h"
#include "platform/consoleLink.h"

namespace {

using itrio::destroyAll;

// Each record takes at least these bytes in the file: counts are checked against the bytes left
// before the tables of pointers are sized.
constexpr U32 kMinBlockBytes = 4;
// These are lower bounds, 30 bytes for a trigger for instance. A value set too high would refuse
// valid files, while one set too low only weakens the check.
constexpr U32 kMinTriggerBytes = 2 + 4 * 4 + 12;
constexpr U32 kMinFollowerBytes = 2 + 4 + 12 + 4 * 4;
constexpr U32 kMinForceFieldBytes = 4;
constexpr U32 kMinSpecNodeBytes = 1 + 12;
constexpr U32 kMinEntityBytes = 2 + 12 + 4;

// A count that cannot be read or exceeds the bytes left fails the list at its entry 0.
bool countFits(Stream& s, U32* n, U32 entryBytes) {
  // The count is read first, so the position already lies behind it and only the bytes of the
  // entries are compared.
  if (!s.read(n))
    return false;
  const U32 size = s.getStreamSize(), at = s.getPosition();
  // The product is taken in 64 bits: 0x40000000 entries of 4 bytes would wrap to 0 in 32 bits and
  // pass. A position at or past the end leaves 0 bytes, so only an empty list fits.
  return U64(*n) * entryBytes <= (at < size ? size - at : 0);
}

// "count, null entries, then create and read each"; the index of a failed entry in *failed.
template <class T> bool readList(Stream& s, Vector<T*>& list, U32 entryBytes, U32* failed) {
  U32 n = 0;
  *failed = 0;
  if (!countFits(s, &n, entryBytes))
    return false;
  // Entries are nulled before any is created, so after a failure the destructor finds either an
  // object or null in each slot.
  list.setSize(n);
  for (U32 i = 0; i < n; i++)
    list[i] = nullptr;
  for (U32 i = 0; i < n; i++) {
    // The new record goes into the list before it is read, so a record that fails halfway is still
    // owned and freed with the resource.
    list[i] = new T;
    if (!list[i]->read(s)) {
      *failed = i;
      return false;
    }
  }
  return true;
}

// A list with its failure message; placeholders get the entry's index.
template <class T>
bool readListOrSay(Stream& s, Vector<T*>& list, U32 entryBytes, const char* message) {
  U32 failed = 0;
  if (readList(s, list, entryBytes, &failed))
    return true;
  // The message is a format string that needs one %d for the index.
  Con::errorf(message, S32(failed));
  return false;
}

template <class T> bool writeList(Stream& s, const Vector<T*>& list, const char* message) {
  // The count goes out as a U32 ahead of the entries, the layout readList expects.
  if (!s.write(U32(list.size())))
    return false;
  for (U32 i = 0; i < list.size(); i++)
    if (!list[i]->write(s)) {
      Con::errorf(message, S32(i));
      return false;
    }
  return true;
}

}  // namespace

// Also cleans up after a failed read, when the lists may be only partly filled.
InteriorResource::~InteriorResource() {
  destroyAll(detailLevels);
  destroyAll(subObjectInteriors);
  destroyAll(triggers);
  destroyAll(pathFollowers);
  destroyAll(forceFields);
  destroyAll(aiSpecialNodes);
  destroyAll(gameEntities);
  delete previewBitmap;
}

// Reads the container front to back without seeking, so each record must use up exactly its own
// bytes or everything after it is misread.
bool InteriorResource::read(Stream& stream) {
  U32 version = 0;
  if (!stream.read(&version))
    return false;
  if (version != U32(kFileVersion)) {
    Con::errorf("InteriorResource::read: incompatible file version found.");
    return false;
  }
  bool hasPreview = false;
  if (!stream.read(&hasPreview))
    return false;
  if (hasPreview) {
    // The preview is decoded although it isn't kept: no length is read for it, and decoding is
    // what moves the stream on to the detail levels.
    GBitmap dropped;
    if (!dropped.readPNG(stream)) {
      Con::errorf("InteriorResource::read: the preview is not a readable PNG");
      return false;
    }
  }
  // The lists are read in file order, and the first failure stops the chain, so later lists stay
  // empty.
  if (!readListOrSay(stream, detailLevels, kMinBlockBytes,
                     "Unable to read detail level %d in interior resource") ||
      !readListOrSay(stream, subObjectInteriors, kMinBlockBytes,
                     "Unable to read subobject %d in interior resource") ||
      !readListOrSay(stream, triggers, kMinTriggerBytes,
                     "Unable to read trigger %d in interior resource") ||
      !readListOrSay(stream, pathFollowers, kMinFollowerBytes,
                     "Unable to read child %d in interior resource") ||
      !readListOrSay(stream, forceFields, kMinForceFieldBytes,
                     "Unable to read field %d in interior resource") ||
      !readListOrSay(stream, aiSpecialNodes, kMinSpecNodeBytes,
                     "Unable to read SpecNode %d in interior resource"))
    return false;

  U32 vehicleFlag = 0;
  if (!stream.read(&vehicleFlag))
    return false;
  // A set flag with no detail level has no block behind it. write() produces exactly that for a
  // resource without levels.
  if (vehicleFlag == 1 && detailLevels.size() != 0 &&
      !detailLevels[0]->readVehicleCollision(stream)) {
    Con::errorf("InteriorResource::read: the vehicle-collision block cannot be read");
    return false;
  }

  // Surfaces of the placeholder material are never drawn.
  for (Interior* level : detailLevels) {
    const MaterialList* materials = level->getMaterialList();
    for (U32 i = 0; materials && i < level->surfaces.size(); i++) {
      const char* name = materials->getMaterialName(level->surfaces[i].textureIndex);
      // Matches the name anywhere in the material's name, so a path prefix doesn't matter.
      // renderARB and renderLights then skip the flagged surfaces.
      if (name && strstr(name, "WALL_STUCCO_128X128"))
        level->surfaces[i].surfaceFlags |= Interior::SurfaceHidden;
    }
  }

  U32 entityFlag = 0;
  if (!stream.read(&entityFlag))
    return false;
  if (entityFlag == 2) {
    U32 trailing = 0;
    // The value after the entities is not used, but it has to be present for the file to be
    // accepted.
    if (!readListOrSay(stream, gameEntities, kMinEntityBytes,
                       "Unable to read GameEnt %d in interior resource") ||
        !stream.read(&trailing))
      return false;
  }

  // Path followers name a sub-object interior and existing triggers.
  for (U32 i = 0; i < pathFollowers.size(); i++) {
    const InteriorPathFollower& f = *pathFollowers[i];
    // Valid indices end one below the list size: with 2 sub-objects, index 2 is refused. The
    // accessors do no range check, so bad references have to be stopped here.
    bool ok = f.interiorResIndex < subObjectInteriors.size();
    for (U32 t : f.triggerIds)
      ok = ok && t < triggers.size();
    if (!ok) {
      Con::errorf("InteriorResource::read: path follower %d names a missing sub-object or trigger",
                  S32(i));
      return false;
    }
  }
  return itrio::streamGood(stream);
}

// Writes in the order read() expects. Since read() leaves previewBitmap null, a file that is
// loaded and written again has no preview unless one is set.
bool InteriorResource::write(Stream& stream) const {
  bool ok = stream.write(U32(kFileVersion)) && stream.write(previewBitmap != nullptr);
  if (ok && previewBitmap)
    ok = previewBitmap->writePNG(stream);
  if (!ok)
    return false;

  // The three level lists report without an index.
  struct Levels {
    const Vector<Interior*>* list;
    const char* message;
  };
  for (const Levels& l : {Levels{&detailLevels, "Unable to write detail level to stream"},
                          Levels{&subObjectInteriors, "Unable to write subobject to stream"}}) {
    if (!stream.write(U32(l.list->size())))
      return false;
    for (const Interior* it : *l.list)
      if (!it->write(stream)) {
        Con::errorf("%s", l.message);
        return false;
      }
  }
  if (!stream.write(U32(triggers.size())))
    return false;
  for (const InteriorResTrigger* t : triggers)
    if (!t->write(stream)) {
      Con::errorf("Unable to write trigger to stream");
      return false;
    }
  if (!writeList(stream, pathFollowers, "Unable to write child %d in interior resource") ||
      !writeList(stream, forceFields, "Unable to write field %d in interior resource") ||
      !writeList(stream, aiSpecialNodes, "Unable to write SpecNode %d in interior resource"))
    return false;

  // The vehicle flag is 1 even without detail levels; the block itself then stays out, and read()
  // allows for that.
  if (!stream.write(U32(1)))
    return false;
  if (detailLevels.size() != 0 && !detailLevels[0]->writeVehicleCollision(stream))
    return false;
  if (gameEntities.size() != 0) {
    if (!stream.write(U32(2)) ||
        !writeList(stream, gameEntities, "Unable to write GameEnt %d in interior resource"))
      return false;
  }
  // This zero has two roles. After entities it is the trailing value; without them it is the
  // entity flag itself, and as it isn't 2, the reader ends there.
  return stream.write(U32(0));
}

// Expects the stream at the start of the file and stops after the image, so no level is loaded.
// The caller owns the returned bitmap.
GBitmap* InteriorResource::extractPreview(Stream& stream) {
  U32 version = 0;
  bool hasPreview = false;
  if (!stream.read(&version))
    return nullptr;
  if (version != U32(kFileVersion)) {
    Con::errorf("InteriorResource::read: incompatible file version found.");
    return nullptr;
  }
  // A file without a preview gives null with no message, as that is a normal case.
  if (!stream.read(&hasPreview) || !hasPreview)
    return nullptr;
  GBitmap* bitmap = new GBitmap;
  if (!bitmap->readPNG(stream)) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

// On success the caller receives the resource; on failure it is deleted here along with whatever
// was already read.
ResourceInstance* constructInteriorDIF(Stream& stream) {
  InteriorResource* resource = new InteriorResource;
  if (resource->read(stream))
    return resource;
  delete resource;
  return nullptr;
}
