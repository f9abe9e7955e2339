// InteriorResource: the loaded form of one ".dif" file -- the detail levels of one building, the
// interiors of its path-following sub-objects (doors) and the records it brings into a mission
// (triggers, path followers, force fields, AI nodes, game entities). Created by the resource
// manager through constructInteriorDIF (registered for ".dif" at start-up) and shared by every
// instance that names the file; it owns everything it points to.
//
// Container (little-endian, version 44): version, preview flag and PNG (read and dropped),
// detail levels, sub-object interiors, triggers, path followers, force fields, AI nodes (each a
// U32 count then records), vehicle flag (1: the vehicle-collision block of the first level
// follows, when there is one), game-entity flag (2: count, entities, a trailing U32; anything
// else ends the file). Records: docs/interior-files.md.
//
// A resource accepted by read() is consistent: every path follower names a sub-object interior
// and only existing triggers.
#ifndef KALVO_INTERIOR_INTERIORRES_H
#define KALVO_INTERIOR_INTERIORRES_H

#include "collision/polyhedron.h"
#include "core/resManager.h"
#include "core/tVector.h"
#include "math/mPoint.h"
#include "math/mQuat.h"
#include "platform/types.h"

class Stream;
class GBitmap;
class Interior;
class ForceField;

// Properties of a record: name and value in fixed fields of 32 bytes (at most 31 characters; a
// longer entry in a file is refused, not cut).
struct InteriorDictEntry {
  char name[32];
  char value[32];
};
class InteriorDict : public Vector<InteriorDictEntry> {
public:
  bool read(Stream& stream);
  bool write(Stream& stream) const;
};

class InteriorResTrigger {
public:
  bool read(Stream& stream);
  bool write(Stream& stream) const;

  char name[256] = {};
  const char* datablock = "";
  InteriorDict properties;
  Point3F offset = Point3F(0, 0, 0);
  Polyhedron polyhedron;
};

class InteriorPathFollower {
public:
  struct WayPoint {
    Point3F pos;
    QuatF rot;
    U32 msToNext;
    U32 smoothingType;
  };

  bool read(Stream& stream);
  bool write(Stream& stream) const;

  const char* name = "";
  const char* datablock = "";
  U32 interiorResIndex = 0;  // entry of subObjectInteriors
  U32 pathIndex = 0;         // not in the file
  Point3F offset = Point3F(0, 0, 0);
  Vector<U32> triggerIds;    // entries of triggers
  Vector<WayPoint> wayPoints;
  U32 totalMS = 0;
  InteriorDict properties;
};

class AISpecialNode {
public:
  bool read(Stream& stream);
  bool write(Stream& stream) const;

  const char* name = "";
  Point3F pos = Point3F(0, 0, 0);
};

class ItrGameEntity {
public:
  bool read(Stream& stream);
  bool write(Stream& stream) const;

  const char* datablock = "";
  const char* gameClass = "";  // the console class to create
  Point3F pos = Point3F(0, 0, 0);
  InteriorDict properties;
};

// A quaternion as four F32: x, y, z, w.
bool mathRead(Stream& stream, QuatF* q);
bool mathWrite(Stream& stream, const QuatF& q);

class InteriorResource : public ResourceInstance {
public:
  enum { kFileVersion = 44 };

  InteriorResource() {}
  ~InteriorResource() override;
  InteriorResource(const InteriorResource&) = delete;
  InteriorResource& operator=(const InteriorResource&) = delete;

  // False with the failing record's message; what was read stays and goes with the resource.
  bool read(Stream& stream);
  // The version-44 container; every written file reads back with read().
  bool write(Stream& stream) const;
  // The preview image of a ".dif" stream (the version and preview only), or null.
  static GBitmap* extractPreview(Stream& stream);

  Interior* getDetailLevel(U32 i) { return detailLevels[i]; }
  U32 getNumDetailLevels() const { return detailLevels.size(); }
  Interior* getSubObject(U32 i) { return subObjectInteriors[i]; }
  U32 getNumSubObjects() const { return subObjectInteriors.size(); }
  InteriorResTrigger* getTrigger(U32 i) { return triggers[i]; }
  U32 getNumTriggers() const { return triggers.size(); }
  InteriorPathFollower* getInteriorPathFollower(U32 i) { return pathFollowers[i]; }
  U32 getNumInteriorPathFollowers() const { return pathFollowers.size(); }
  ForceField* getForceField(U32 i) { return forceFields[i]; }
  U32 getNumForceFields() const { return forceFields.size(); }
  AISpecialNode* getSpecialNode(U32 i) { return aiSpecialNodes[i]; }
  U32 getNumSpecialNodes() const { return aiSpecialNodes.size(); }
  ItrGameEntity* getGameEntity(U32 i) { return gameEntities[i]; }
  U32 getNumGameEntities() const { return gameEntities.size(); }

  Vector<Interior*> detailLevels;
  Vector<Interior*> subObjectInteriors;
  Vector<InteriorResTrigger*> triggers;
  Vector<InteriorPathFollower*> pathFollowers;
  Vector<ForceField*> forceFields;
  Vector<AISpecialNode*> aiSpecialNodes;
  Vector<ItrGameEntity*> gameEntities;
  GBitmap* previewBitmap = nullptr;  // null after reading
};

// The ".dif" loader: a resource read from the stream, or null.
ResourceInstance* constructInteriorDIF(Stream& stream);

#endif
