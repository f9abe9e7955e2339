// Mission markers: placed points for scripts and the mission editor, with a shape and a datablock
// like any shape object. `MissionMarker` is the plain marker, `WayPoint` a named point of a team
// whose client copies gather in the set "WayPointSet", and `SpawnSphere` a point with a radius and
// three weights that scripts read when they choose where to create objects.
//
// Markers are static shapes (StaticShapeObjectType | StaticObjectType), ghosted to every client
// whatever it can see, and part of the scene (drawn, found by queries) only while the mission
// is edited (`gEditingMission`) or the editor is on. They do nothing in the tick.
//
// Ghost update after ShapeBase's, each block behind a flag that is always written:
//   marker:       MarkerTransformMask [affine transform, scale as 3 F32]
//   way point:    then WayPointNameMask [string, at most 255 characters, interned with case],
//                 WayPointTeamMask [S32 team], WayPointHiddenMask [flag hidden]
//   spawn sphere: then SpawnSphereMask [F32 radius, sphereWeight, indoorWeight, outdoorWeight]
// F32 and S32 travel as four bytes, least significant first. Main thread only.
#ifndef KALVO_GAME_MISSION_MISSIONMARKER_H
#define KALVO_GAME_MISSION_MISSIONMARKER_H

#include "game/items/sphere.h"
#include "game/objects/shapeBase.h"

class MissionMarkerData : public ShapeBaseData {
  typedef ShapeBaseData Parent;

public:
  DECLARE_CONOBJECT(MissionMarkerData);
};

class MissionMarker : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum MaskBits : U32 {
    MarkerTransformMask = 0x04000000,
    NextFreeMarkerMask = 0x08000000,
  };

  MissionMarker();
  DECLARE_CONOBJECT(MissionMarker);

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  bool onNewDataBlock(GameBaseData* data) override;

  bool isAddedToScene() const { return mAddedToScene; }

protected:
  MissionMarkerData* mDataBlock = nullptr;
  bool mAddedToScene = false;
};

class WayPoint;

// A way point's team: its id, and the way point that owns the record once added on the server.
// Assigning the console type's text marks the owner's team bit, so the change reaches clients.
struct WayPointTeam {
  S32 mTeamId = 0;
  WayPoint* mWayPoint = nullptr;
};

extern S32 TypeWayPointTeam;

class WayPoint : public MissionMarker {
  typedef MissionMarker Parent;

public:
  enum MaskBits : U32 {
    WayPointNameMask = 0x08000000,
    WayPointTeamMask = 0x10000000,
    WayPointHiddenMask = 0x20000000,
  };

  DECLARE_CONOBJECT(WayPoint);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setHidden(bool hidden) override;

  StringTableEntry getWayPointName() const { return mName; }
  S32 getTeamId() const { return mTeam.mTeamId; }
  // Marks the team block dirty (the team type's assignment on a server way point).
  void teamChanged() { setMaskBits(WayPointTeamMask); }

  StringTableEntry mName = nullptr;  // the empty string once added
  WayPointTeam mTeam;
};

class SpawnSphere : public MissionMarker {
  typedef MissionMarker Parent;

public:
  enum MaskBits : U32 { SpawnSphereMask = 0x08000000 };

  DECLARE_CONOBJECT(SpawnSphere);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;

  // The shared octahedron sphere of the class (read by scripts' tools only; nothing draws it).
  static Sphere& sphere();

  F32 mRadius = 100.0f;
  F32 mSphereWeight = 100.0f;
  F32 mIndoorWeight = 100.0f;
  F32 mOutdoorWeight = 100.0f;
};

#endif
