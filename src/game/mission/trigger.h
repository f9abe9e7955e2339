// Triggers: invisible convex volumes that tell scripts when game objects enter, stay in and
// leave them.
//
// A `Trigger` is a game object with a `TriggerData` datablock and a volume (missionVolume.h). It
// does not search for objects: moving objects call `potentialEnterObject` for every trigger their
// collision search meets (the trigger hands out its object box as a `BoxConvex` for that), and a
// new object found inside joins the list and raises the datablock's "onEnterTrigger". While the
// list is not empty the server copy counts its ticks in 8 ms steps; once the count exceeds
// `tickPeriodMS` (compared as unsigned, so a negative period never scans) it re-tests every
// listed object from the last to the first, raising "onLeaveTrigger" for those no longer inside,
// and then "onTickTrigger" when any remain: with the default 100, every 14th tick. A listed
// object that is deleted leaves at once. Callbacks may delete listed objects or the trigger
// itself: the scan re-reads the list at every step and stops when the trigger is gone.
//
// Ghosting: a trigger is ghosted only while the editor has it on (onEditorEnable: ghostable and
// scope-always), and a client copy only draws the volume's edges. Ghost update, after GameBase's
// part: the object-to-world transform (affine encoding), then the volume's wire form (scale and
// polyhedron); all of it in every update. Datablock packet: `tickPeriodMS` as 32 bits.
// Main thread only.
#ifndef KALVO_GAME_MISSION_TRIGGER_H
#define KALVO_GAME_MISSION_TRIGGER_H

#include "game/gameBase.h"
#include "game/mission/missionVolume.h"

enum MissionObjectTypes : U32 {
  TriggerObjectType = 0x20,
};

class TriggerData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(TriggerData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream* stream) override;
  void unpackData(BitStream* stream) override;

  S32 tickPeriodMS = 100;
};

class Trigger : public GameBase {
  typedef GameBase Parent;

public:
  Trigger();
  ~Trigger() override;
  DECLARE_CONOBJECT(Trigger);
  static void initPersistFields();
  // The interiors' door triggers (InteriorChildHooks; start-up, tests).
  static void installInteriorHooks();

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject* object) override;
  void onEditorEnable() override;
  void onEditorDisable() override;
  U32 packUpdate(NetConnection* connection, U32 mask, BitStream* stream) override;
  void unpackUpdate(NetConnection* connection, BitStream* stream) override;
  void setTransform(const MatrixF& mat) override;
  void buildConvex(const Box3F& box, Convex* convex) override;
  // Start and end in the volume's (unscaled object) space; tested against the object box.
  bool castRay(const Point3F& start, const Point3F& end, RayInfo* info) override;
  void renderObject(SceneState* state, SceneRenderImage* image) override;
  bool prepRenderImage(SceneState* state, U32 stateKey, U32 startZone, bool modify) override;
  bool onNewDataBlock(GameBaseData* data) override;
  void processTick(const Move* move) override;

  // Replaces the volume (unscaled object space): object box, transform and tester follow.
  void setTriggerPolyhedron(const Polyhedron& poly);
  const Polyhedron& getTriggerPolyhedron() const { return mPolyhedron; }
  // Tests a moving object and reports it when it is new and inside.
  void potentialEnterObject(GameBase* obj);
  bool testObject(GameBase* obj);
  U32 getNumTriggeringObjects() const { return mObjects.size(); }
  // The caller keeps index below getNumTriggeringObjects().
  GameBase* getObject(U32 index) const { return mObjects[index]; }
  TriggerData* getTriggerData() const { return mTriggerData; }
  U32 getScanClock() const { return mScanClockMS; }

private:
  // The datablock's callback `name` with this trigger's id (and the object's, when given).
  void callback(const char* name, const GameBase* obj);

  Polyhedron mPolyhedron;
  EarlyOutPolyList mClippedList;
  Vector<GameBase*> mObjects;  // in order of entry, each with a delete notification
  TriggerData* mTriggerData = nullptr;
  U32 mScanClockMS = 0;
  U32 mScanNext = 0;  // entries of mObjects a leave scan has still to visit (0 outside a scan)
  Convex* mConvexList;
};

#endif
