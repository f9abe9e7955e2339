// Mission paths: `Path`, a group whose `Marker` members are the waypoints of one path.
//
// A path has no id until its first update (normally from "pathOnMissionLoadDone", which rebuilds
// the server path table from every path in "MissionGroup", level by level). From then on each
// marker that joins, leaves or is edited updates its entry in gServerPathManager, which forwards
// it to the clients that have the paths (pathManager.h). A path whose id lies beyond the server
// table (the table was cleared since) takes a new id at its next update.
//
// Markers are ordered by "seqNum", which joining a group renumbers to the group's member count
// (1, 2, 3 ... in joining order). They are ghosted and drawn (small green wire wedges) only while
// the mission-editor flag `gEditingMission` is set; nothing in the game sets it, so in play they
// exist on the server only. Main thread only.
#ifndef KALVO_SCENE_SIMPATH_H
#define KALVO_SCENE_SIMPATH_H

#include "console/simSet.h"
#include "scene/sceneObject.h"

// Set by a mission editor; false throughout play.
extern bool gEditingMission;

class Path : public SimGroup {
  typedef SimGroup Parent;

public:
  enum : U32 { NoPathIndex = 0xFFFFFFFFu };

  Path();
  ~Path() override;
  DECLARE_CONOBJECT(Path);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  using Parent::addObject;
  void addObject(SimObject* obj) override;
  void removeObject(SimObject* obj) override;

  // Members that are not markers first, then markers by ascending "seqNum".
  void sortMarkers();
  // Takes an id when it has none (or a stale one), then hands its markers to the server table.
  void updatePath();
  U32 getPathIndex() const { return mPathIndex; }
  void clearPathIndex() { mPathIndex = NoPathIndex; }

private:
  U32 mPathIndex = NoPathIndex;
  // Reached only through its field "isLooping" (by offset), which the compiler does not see.
  [[maybe_unused]] bool mIsLooping = true;
};

class Marker : public SceneObject {
  typedef SceneObject Parent;

public:
  enum SmoothingType : S32 { SmoothingTypeLinear = 0, SmoothingTypeSpline = 1 };
  enum KnotType : S32 { KnotTypeNormal = 0, KnotTypePositionOnly = 1, KnotTypeKink = 2 };
  enum : U32 { MarkerObjectType = 64 };

  Marker();
  ~Marker() override;
  DECLARE_CONOBJECT(Marker);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onGroupAdd() override;
  void inspectPostApply() override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  // The transform only.
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone,
                       bool modifyBaseZoneState) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;

  S32 mSeqNum = 0;
  S32 mKnotType = KnotTypeNormal;
  S32 mMSToNext = 1000;
  S32 mSmoothingType = SmoothingTypeSpline;
};

#endif
